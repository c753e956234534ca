/*
 * Covers the saved-state block. A 4-byte "VC2!" tag comes first, then a little-endian 32-bit
 * length, the XML text and a final zero byte. The root ORVANEV3_STATE with version 3 holds, in
 * order, PARAMS, USER_PROFILES and ADAPTIVE_HIT_LEARN. Loads of older forms reset the parameters
 * to the starting preset, a bare parameter tree empties slots and fingerprints, and a block that
 * holds no readable document changes nothing. Recall records everything a save should carry so
 * that a later load can be checked against it. The save, load, documentOf and makeBlock helpers
 * come from the shared support header.
 */
#include "support/StateTestSupport.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace orvane::test;

namespace
{
// Shorthand for reading one parameter's plain value by id.
float plain (KavriProcessor& processor, const char* id)
{
    return orvane::params::readPlain (processor.apvts, id);
}

/** A processor with something in every corner of its state. */
void fillEverything (KavriProcessor& processor, int seed)
{
    // Four kinds of slot record result. Slot 0 gets seed's parameters and fingerprints and is
    // renamed after saving. Slot 2 gets seed+1 values under its default name. Slot 3 gets only a
    // name. The live state ends on seed+2, so it differs from every slot.
    processor.adaptiveHit->replaceFingerprints (someFingerprints (seed));
    changeEveryParameter (processor, seed);
    processor.saveUserProfile (0);
    processor.renameUserProfile (0, "Battle set " + juce::String (seed));

    processor.adaptiveHit->replaceFingerprints (someFingerprints (seed + 1));
    changeEveryParameter (processor, seed + 1);
    processor.saveUserProfile (2);

    // The name holds <, &, >, both quote marks and escaped UTF-8 bytes, so a recall proves the XML
    // writer escapes them and the reader restores them.
    processor.renameUserProfile (3, juce::String::fromUTF8 ("N\xc3\xa4me <&> \"quoted\" 'x' \xf0\x9f\x8e\xa4"));

    processor.adaptiveHit->replaceFingerprints (someFingerprints (seed + 2));
    changeEveryParameter (processor, seed + 2);
}

// A record of what a save must preserve: parameter values; each slot's name, snapshot tree, learn
// tree and their two saved flags; and the live fingerprints.
struct Recall
{
    std::map<juce::String, float> parameters;
    std::array<juce::String, 5> names;
    std::array<juce::ValueTree, 5> snapshots, learned;
    std::array<bool, 5> snapshotSaved {}, learnedSaved {};
    orvane::HitFingerprintSet fingerprints;

    explicit Recall (KavriProcessor& processor)
        : parameters (parameterValues (processor))
        , fingerprints (processor.adaptiveHit->readFingerprints())
    {
        for (size_t i = 0; i < 5; ++i)
        {
            names[i] = processor.getUserProfileName ((int) i);
            // ValueTree::createCopy makes deep copies, so later changes to the processor's trees
            // cannot alter what was recorded here.
            snapshots[i] = processor.userProfiles[i].createCopy();
            learned[i] = processor.userProfileLearn[i].createCopy();
            snapshotSaved[i] = processor.userProfileSaved[i];
            learnedSaved[i] = processor.userProfileLearnSaved[i];
        }
    }

    // Each parameter and each slot field gets its own expectation, so a failure names the id or
    // slot that differs.
    void expectRestoredIn (KavriProcessor& processor) const
    {
        const auto now = parameterValues (processor);
        // Goes over the recorded ids. at() throws if the processor no longer reports one of them.
        for (const auto& [id, value] : parameters)
            EXPECT_EQ (now.at (id), value) << id;

        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (processor.getUserProfileName ((int) i), names[i]) << "slot " << i;
            EXPECT_EQ (processor.userProfileSaved[i], snapshotSaved[i]) << "slot " << i;
            EXPECT_EQ (processor.userProfileLearnSaved[i], learnedSaved[i]) << "slot " << i;
            EXPECT_TRUE (sameTree (processor.userProfiles[i], snapshots[i])) << "slot " << i;
            EXPECT_TRUE (sameTree (processor.userProfileLearn[i], learned[i])) << "slot " << i;
        }

        EXPECT_EQ (processor.adaptiveHit->readFingerprints(), fingerprints);
    }
};
} // namespace

//==============================================================================
TEST (StateLayout, FreshProcessorWritesTheContainerAndDocumentShape)
{
    KavriProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Nine bytes is the smallest possible block: 4 for the tag, 4 for the length and the final
    // zero.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // Bytes 4..7 are combined little-endian. The length counts only the XML text, not the 8-byte
    // header or the final zero, so a 1000-byte block gives 991.
    const auto length =
        (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text between header and final zero must begin with the XML declaration, stay on one line
    // and contain no zero byte.
    const auto text = std::string ((const char*) bytes + 8, block.getSize() - 9);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text.substr (0, 80);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "written on one line";
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto document = documentOf (block);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "ORVANEV3_STATE");
    EXPECT_EQ (document->getStringAttribute ("version"), "3");
    // Exactly three children, in this fixed order: parameters, profiles, fingerprints.
    ASSERT_EQ (document->getNumChildElements(), 3);

    const auto* parameters = document->getChildElement (0);
    EXPECT_EQ (parameters->getTagName(), "PARAMS");
    // One PARAM per parameter id, 94 in all. Both id lists are sorted case-sensitively before
    // comparing, so the order of writing does not matter.
    ASSERT_EQ (parameters->getNumChildElements(), 94);
    juce::StringArray ids;
    for (const auto* parameter : parameters->getChildIterator())
    {
        EXPECT_EQ (parameter->getTagName(), "PARAM");
        EXPECT_TRUE (parameter->hasAttribute ("value"));
        ids.add (parameter->getStringAttribute ("id"));
    }
    ids.sort (false);
    auto expectedIds = orvane::parameterIds();
    expectedIds.sort (false);
    EXPECT_EQ (ids, expectedIds);

    const auto* profiles = document->getChildElement (1);
    EXPECT_EQ (profiles->getTagName(), "USER_PROFILES");
    // A fresh processor has no slot worth a record, so USER_PROFILES is present but empty.
    EXPECT_EQ (profiles->getNumChildElements(), 0);

    const auto* learned = document->getChildElement (2);
    EXPECT_EQ (learned->getTagName(), "ADAPTIVE_HIT_LEARN");
    // All three HIT records are written even when nothing is learned. They carry classes 1..3,
    // count 0, and six attributes in a fixed order.
    ASSERT_EQ (learned->getNumChildElements(), 3);
    const juce::StringArray attributeOrder { "class", "count", "transient", "lowRatio", "highRatio", "zcr" };
    for (int i = 0; i < 3; ++i)
    {
        const auto* hit = learned->getChildElement (i);
        EXPECT_EQ (hit->getTagName(), "HIT");
        ASSERT_EQ (hit->getNumAttributes(), 6);
        for (int a = 0; a < 6; ++a)
            EXPECT_EQ (hit->getAttributeName (a), attributeOrder[a]);
        EXPECT_EQ (hit->getStringAttribute ("class"), juce::String (i + 1));
        EXPECT_EQ (hit->getStringAttribute ("count"), "0");
    }
}

TEST (StateLayout, ProfilesAreWrittenInSlotOrderOnlyWhenWorthSaving)
{
    KavriProcessor processor;
    // A slot is written if it was saved or carries a non-default name. Slot 1 is saved under its
    // default name and slot 4 only renamed. Records come out in ascending slot order, whatever the
    // order of the calls.
    processor.renameUserProfile (4, "Last");
    processor.saveUserProfile (1);
    processor.renameUserProfile (3, "Profile 4"); // the default name, typed in: not worth a record

    const auto document = documentOf (save (processor));
    const auto* profiles = document->getChildByName ("USER_PROFILES");
    ASSERT_EQ (profiles->getNumChildElements(), 2);

    const auto* saved = profiles->getChildElement (0);
    EXPECT_EQ (saved->getStringAttribute ("slot"), "1");
    EXPECT_EQ (saved->getStringAttribute ("name"), "Profile 2");
    // A saved slot holds PARAMS followed by ADAPTIVE_HIT_LEARN, while a name-only slot has no
    // children.
    ASSERT_EQ (saved->getNumChildElements(), 2);
    EXPECT_EQ (saved->getChildElement (0)->getTagName(), "PARAMS");
    EXPECT_EQ (saved->getChildElement (0)->getNumChildElements(), 94);
    EXPECT_EQ (saved->getChildElement (1)->getTagName(), "ADAPTIVE_HIT_LEARN");

    const auto* renamed = profiles->getChildElement (1);
    EXPECT_EQ (renamed->getStringAttribute ("slot"), "4");
    EXPECT_EQ (renamed->getStringAttribute ("name"), "Last");
    EXPECT_EQ (renamed->getNumChildElements(), 0);
}

//==============================================================================
TEST (StateRecall, SaveChangeEverythingLoadRestoresEverythingExactly)
{
    KavriProcessor processor;
    // Seeds 10 and 50 make two different full states. The load must overwrite the second one,
    // including slots 1 and 4, which were empty when the block was made, and the extra rename of
    // slot 2.
    fillEverything (processor, 10);
    const Recall before (processor);
    const auto block = save (processor);

    fillEverything (processor, 50);
    processor.saveUserProfile (1);
    processor.saveUserProfile (4);
    processor.renameUserProfile (2, "Other");

    load (processor, block);
    before.expectRestoredIn (processor);

    // Loading into a fresh processor as well shows that the restore does not depend on what the
    // processor held before.
    KavriProcessor fresh;
    load (fresh, block);
    before.expectRestoredIn (fresh);

    // And what is loaded is saved again unchanged.
    const auto again = save (fresh);
    // MemoryBlock equality is byte for byte, header and final zero included, so any change in
    // number text or attribute order fails here.
    EXPECT_EQ (again, block);
}

TEST (StateRecall, FingerprintRealsComeBackBitForBit)
{
    // The values include subnormals, FLT_MIN, FLT_MAX, negative zero and 16777217 (which a float
    // cannot hold exactly). Each is written as text and must come back as the identical bit
    // pattern.
    const float awkward[] = { 0.1f,      1.0f / 3.0f, 1.0e-7f,  1.0e-40f /* subnormal */,
                              FLT_MIN,   FLT_MAX,     -2.5e-6f, 123456.79f,
                              0.999999f, 7.0e-45f,    -0.0f,    16777217.0f };

    // Three passes start at 0, 4 and 8. Each fills the four reals of three records from
    // consecutive values, wrapping past the twelfth with modulo.
    for (size_t start = 0; start < std::size (awkward); start += 4)
    {
        orvane::HitFingerprintSet set;
        for (size_t k = 0; k < 3; ++k)
        {
            set[k].count = (int) k + 1;
            set[k].transient = awkward[(start + k) % std::size (awkward)];
            set[k].lowRatio = awkward[(start + k + 1) % std::size (awkward)];
            set[k].highRatio = awkward[(start + k + 2) % std::size (awkward)];
            set[k].zcr = awkward[(start + k + 3) % std::size (awkward)];
        }

        KavriProcessor processor;
        processor.adaptiveHit->replaceFingerprints (set);
        const auto block = save (processor);

        // The text itself reads back to the same float with the C library's own reader.
        const auto document = documentOf (block);
        const auto* hit = document->getChildByName ("ADAPTIVE_HIT_LEARN")->getChildElement (0);
        // strtod reads the attribute text independently of the processor's own reader. This shows
        // the written text is exact by itself, not only the round trip through the processor.
        EXPECT_EQ ((float) std::strtod (hit->getStringAttribute ("transient").toRawUTF8(), nullptr), set[0].transient);

        KavriProcessor other;
        load (other, block);
        const auto loaded = other.adaptiveHit->readFingerprints();
        for (size_t k = 0; k < 3; ++k)
        {
            // memcmp compares each record's raw bytes. 0.0 against -0.0, or a difference in the
            // lowest bits, would fail here, while float == treats the zeros as equal.
            EXPECT_EQ (std::memcmp (&loaded[k], &set[k], sizeof (set[k])), 0) << "record " << k << ", start " << start;
            EXPECT_EQ (std::signbit (loaded[k].transient), std::signbit (set[k].transient));
        }
    }
}

TEST (StateRecall, CustomNamedSlotThatWasNeverSavedKeepsOnlyItsName)
{
    KavriProcessor processor;
    // Renaming trims the blanks. The slot was never saved, so its record carries only slot and
    // name.
    processor.renameUserProfile (2, "  Warm-up  ");
    const auto block = save (processor);

    const auto document = documentOf (block);
    const auto* profile = document->getChildByName ("USER_PROFILES")->getChildElement (0);
    ASSERT_NE (profile, nullptr);
    EXPECT_EQ (profile->getStringAttribute ("slot"), "2");
    EXPECT_EQ (profile->getStringAttribute ("name"), "Warm-up");
    EXPECT_EQ (profile->getNumChildElements(), 0);

    KavriProcessor other;
    // Slot 2 of the receiving processor holds a snapshot before the load. The name-only record
    // clears both saved flags, so loading that slot afterwards reports it empty.
    other.saveUserProfile (2);
    load (other, block);
    EXPECT_EQ (other.getUserProfileName (2), "Warm-up");
    EXPECT_FALSE (other.userProfileSaved[2]);
    EXPECT_FALSE (other.userProfileLearnSaved[2]);
    EXPECT_EQ (other.loadUserProfile (2), "Warm-up is empty");
}

TEST (StateRecall, VenueChangedByTheStateKeepsTheSavedLoudness)
{
    // A fresh processor sits at "Home"; the saved one was at "Stage" with its own Loud setting.
    KavriProcessor saved;
    // Loudness is written after the venue, so the block holds 0.61 rather than the 0.09 the
    // listener gives venue 0.
    orvane::params::writePlain (saved.apvts, "venue", 0.0f);
    orvane::params::writePlain (saved.apvts, "loudness", 0.61f);
    const auto block = save (saved);

    KavriProcessor host;
    ASSERT_EQ (plain (host, "venue"), 1.0f);
    load (host, block);
    EXPECT_EQ (plain (host, "venue"), 0.0f);
    EXPECT_FLOAT_EQ (plain (host, "loudness"), 0.61f);

    // A state without "loudness" still gets the venue's starting value from the listener.
    KavriProcessor bare;
    // The document is a bare PARAMS root with no ORVANEV3_STATE wrapper, which the loader takes as
    // a parameter tree.
    load (bare, makeDocumentBlock ("<PARAMS><PARAM id=\"venue\" value=\"0\"/></PARAMS>"));
    EXPECT_FLOAT_EQ (plain (bare, "loudness"), 0.09f);
}

//==============================================================================
TEST (StateMigration, OlderFormsAreReadThenResetToMixClean)
{
    // A root tag, the text of its version attribute, and whether the parameters are expected to be
    // reset to the starting preset instead of taken from the document.
    struct Case
    {
        const char* root;
        const char* versionAttribute;
        bool migrated;
    };

    // The root tag matches regardless of case, but the attribute name "version" must match
    // exactly. A numeric version of 3 or more, such as "3.0" or "4", keeps the document's
    // parameters. Below 3, absent, non-numeric, a mis-cased attribute name or a different root all
    // count as an older form.
    const Case cases[] = {
        { "ORVANEV3_STATE", " version=\"3\"", false },
        { "ORVANEV3_STATE", " version=\"3.0\"", false },
        { "ORVANEV3_STATE", " version=\"4\"", false },
        { "orvanev3_state", " version=\"3\"", false },
        { "ORVANEV3_STATE", " version=\"2.9\"", true },
        { "ORVANEV3_STATE", "", true },
        { "ORVANEV3_STATE", " version=\"abc\"", true },
        { "ORVANEV3_STATE", " Version=\"3\"", true },
        { "ORVANEV2_STATE", "", true },
        { "OrvaneV2_State", " version=\"3\"", true },
    };

    // Left untouched, so its parameters are the starting preset that migrated loads are compared
    // with.
    KavriProcessor mixClean;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.root) + c.versionAttribute);
        KavriProcessor processor;
        load (processor,
              makeDocumentBlock (
                  std::string ("<") + c.root + c.versionAttribute + ">"
                  + "<PARAMS><PARAM id=\"smack\" value=\"0.93\"/><PARAM id=\"chainmode\" value=\"1\"/></PARAMS>"
                  + "<USER_PROFILES><PROFILE slot=\"1\" name=\"Kept\"><PARAMS><PARAM id=\"smack\" "
                    "value=\"0.5\"/></PARAMS>"
                  + "<ADAPTIVE_HIT_LEARN><HIT class=\"2\" count=\"3\" transient=\"0.25\"/></ADAPTIVE_HIT_LEARN>"
                  + "</PROFILE></USER_PROFILES>"
                  + "<ADAPTIVE_HIT_LEARN><HIT class=\"1\" count=\"4\" lowRatio=\"0.75\"/></ADAPTIVE_HIT_LEARN>" + "</"
                  + c.root + ">"));

        if (c.migrated)
        {
            // Every parameter equals the preset, so smack 0.93 and chainmode 1 from the document
            // were discarded.
            EXPECT_EQ (parameterValues (processor), parameterValues (mixClean));
        }
        else
        {
            EXPECT_FLOAT_EQ (plain (processor, "smack"), 0.93f);
            EXPECT_EQ (plain (processor, "chainmode"), 1.0f);
        }

        // Slots and fingerprints survive either way.
        EXPECT_EQ (processor.getUserProfileName (1), "Kept");
        // Profiles and top-level fingerprints are read in every case, migrated or not. Class 1
        // with count 4 sets bit 0 of learnedMask, giving 1.
        EXPECT_TRUE (processor.userProfileSaved[1]);
        EXPECT_TRUE (processor.userProfileLearnSaved[1]);
        const auto fingerprints = processor.adaptiveHit->readFingerprints();
        EXPECT_EQ (fingerprints[0].count, 4);
        EXPECT_EQ (fingerprints[0].lowRatio, 0.75f);
        EXPECT_EQ (processor.adaptiveHit->learnedMask.load(), 1);
    }
}

TEST (StateMigration, BareParameterTreeSetsParametersAndEmptiesSlotsAndFingerprints)
{
    KavriProcessor processor;
    fillEverything (processor, 3);
    const auto before = parameterValues (processor);

    // A root named PARAMS is read as a bare parameter tree. Only the ids it names change, while
    // every slot and all fingerprints are reset.
    load (processor, makeDocumentBlock (
                         "<PARAMS><PARAM id=\"smack\" value=\"0.125\"/><PARAM id=\"air\" value=\"0.5\"/></PARAMS>"));

    EXPECT_EQ (plain (processor, "smack"), 0.125f);
    EXPECT_EQ (plain (processor, "air"), 0.5f);
    const auto after = parameterValues (processor);
    for (const auto& [id, value] : before)
    {
        if (id != "smack" && id != "air")
        {
            EXPECT_EQ (after.at (id), value) << id << " is not named by the tree and keeps its value";
        }
    }

    for (int slot = 0; slot < 5; ++slot)
    {
        EXPECT_EQ (processor.getUserProfileName (slot), "Profile " + juce::String (slot + 1));
        EXPECT_FALSE (processor.userProfileSaved[(size_t) slot]);
        EXPECT_FALSE (processor.userProfileLearnSaved[(size_t) slot]);
    }

    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), orvane::HitFingerprintSet {});
    EXPECT_EQ (processor.adaptiveHit->learnedMask.load(), 0);
}

//==============================================================================
TEST (StateFailure, BlocksThatDoNotHoldADocumentChangeNothing)
{
    // A well-formed document. makeBlock wraps it in the header, and the cases below damage either
    // the header or the XML.
    const auto valid = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ORVANEV3_STATE version=\"3\">"
                                    "<PARAMS><PARAM id=\"smack\" value=\"0.9\"/></PARAMS></ORVANEV3_STATE>");

    // The block is taken by value, so each case edits its own copy and validBlock stays intact.
    auto withByte = [] (juce::MemoryBlock block, size_t index, unsigned char value)
    {
        static_cast<unsigned char*> (block.getData())[index] = value;
        return block;
    };

    auto truncated = [] (const juce::MemoryBlock& block, size_t size)
    { return juce::MemoryBlock (block.getData(), size); };

    // Three hundred nested elements, which the load must refuse like the other cases.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";

    const auto validBlock = makeBlock (valid);

    // Each case must leave the saved state byte-identical: empty or 8-byte blocks, a wrong tag, a
    // length of 0 or with the top bit set, a zero byte where the text starts, and lengths or block
    // ends that cut the document. The XML faults are a mismatched end tag, two roots, trailing
    // text, unquoted or duplicate attributes, undeclared or DOCTYPE entities, deep nesting,
    // invalid UTF-8 and an unterminated comment.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty block", juce::MemoryBlock() },
        { "8 bytes", truncated (validBlock, 8) },
        { "wrong magic", withByte (validBlock, 0, 'W') },
        { "length field 0", makeBlock (valid, 0) },
        { "negative length field", makeBlock (valid, 0x80000000u) },
        { "length field -1", makeBlock (valid, 0xffffffffu) },
        { "zero byte at offset 8", withByte (validBlock, 8, 0) },
        { "not XML", makeBlock ("just some text") },
        { "unclosed root", makeBlock (valid.substr (0, valid.size() - 17)) },
        { "length field cuts the document", makeBlock (valid, (juce::uint32) valid.size() - 5) },
        { "document cut by the block end", truncated (validBlock, validBlock.getSize() - 10) },
        { "mismatched end tag", makeDocumentBlock ("<ORVANEV3_STATE><PARAMS></params></ORVANEV3_STATE>") },
        { "two roots", makeDocumentBlock ("<PARAMS/><PARAMS/>") },
        { "text after the root", makeDocumentBlock ("<PARAMS/>trailing") },
        { "unquoted attribute", makeDocumentBlock ("<PARAMS><PARAM id=smack value=\"1\"/></PARAMS>") },
        { "duplicate attribute", makeDocumentBlock ("<PARAMS><PARAM id=\"smack\" id=\"air\" value=\"1\"/></PARAMS>") },
        { "unknown entity", makeDocumentBlock ("<PARAMS><PARAM id=\"sm&ack;\" value=\"1\"/></PARAMS>") },
        { "document type with entities",
          makeDocumentBlock (
              "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><PARAMS><PARAM id=\"smack\" value=\"&a;\"/></PARAMS>") },
        { "nesting 300 deep", makeDocumentBlock (deep) },
        { "invalid UTF-8", makeDocumentBlock ("<PARAMS><PARAM id=\"smack\" value=\"\xff\"/></PARAMS>") },
        { "unterminated comment", makeDocumentBlock ("<PARAMS><!-- x </PARAMS>") },
    };

    KavriProcessor processor;
    fillEverything (processor, 7);
    const auto before = save (processor);
    // The learn request is set after the state is captured. A refused block must not withdraw it
    // the way a successful load does.
    processor.adaptiveHit->requestLearn (2);

    for (const auto& [what, block] : cases)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (save (processor), before) << what;
    }

    EXPECT_EQ (processor.adaptiveHit->learnRequest.load(), 2) << "a refused block withdraws nothing";

    // A null pointer with a positive size, and a valid pointer with a negative size, are both
    // ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (before.getData(), -5);
    EXPECT_EQ (save (processor), before);
}

TEST (StateFailure, LengthFieldLargerThanTheBlockReadsTheBytesPresent)
{
    const auto text = std::string ("<PARAMS><PARAM id=\"smack\" value=\"0.375\"/></PARAMS>");
    KavriProcessor processor;

    // The length field claims 2^30 bytes, far past the block's end. The reader uses only the bytes
    // present and still parses the document.
    load (processor, makeBlock (text, 1u << 30));
    EXPECT_EQ (plain (processor, "smack"), 0.375f);

    // No zero byte at the end either.
    auto block = makeBlock ("<PARAMS><PARAM id=\"smack\" value=\"0.5\"/></PARAMS>", 1u << 30);
    // Passing one byte less drops the final zero, so the text must be read without its terminator.
    processor.setStateInformation (block.getData(), (int) block.getSize() - 1);
    EXPECT_EQ (plain (processor, "smack"), 0.5f);
}

//==============================================================================
TEST (StateRules, ProfileRecordsAreReadByTheirRules)
{
    // One USER_PROFILES body, plus the slot, name and two saved flags expected after loading it.
    struct Case
    {
        const char* profiles;
        int slot;
        const char* name;
        bool snapshot;
        bool learned;
    };

    const std::string snapshot = "<PARAMS><PARAM id=\"smack\" value=\"0.5\"/></PARAMS>";
    const std::string learn = "<ADAPTIVE_HIT_LEARN><HIT class=\"1\" count=\"1\"/></ADAPTIVE_HIT_LEARN>";

    // The slot attribute is read as a number and lands in 0..4: missing or "two" gives 0, 2.7
    // gives 2, 9 gives 4 and -3 gives 0. Attribute names must match exactly, but the PROFILE tag
    // matches in any case. Names follow the rename rules. The first child counts as the snapshot
    // whatever its tag. The second counts as learn data only if named ADAPTIVE_HIT_LEARN, in any
    // case. A later record for the same slot renames it and keeps the earlier flags.
    const Case cases[] = {
        { "<PROFILE name=\"No slot\"/>", 0, "No slot", false, false },
        { "<PROFILE slot=\"9\" name=\"High\"/>", 4, "High", false, false },
        { "<PROFILE slot=\"-3\" name=\"Low\"/>", 0, "Low", false, false },
        { "<PROFILE slot=\"2.7\" name=\"Fraction\"/>", 2, "Fraction", false, false },
        { "<PROFILE slot=\"two\" name=\"Word\"/>", 0, "Word", false, false },
        { "<PROFILE slot=\"3\"/>", 3, "Profile 4", false, false },
        { "<PROFILE slot=\"3\" name=\"   \"/>", 3, "Profile 4", false, false },
        { "<PROFILE slot=\"1\" name=\"  Padded  \"/>", 1, "Padded", false, false },
        { "<PROFILE slot=\"1\" name=\"0123456789012345678901234567890123456789\"/>", 1,
          "012345678901234567890123456789", false, false },
        { "<PROFILE Slot=\"4\" name=\"Exact attribute names\"/>", 0, "Exact attribute names", false, false },
        { "<profile slot=\"4\" name=\"Any case\"/>", 4, "Any case", false, false },
        { "<PROFILE slot=\"2\" name=\"Full\">SNAP LEARN</PROFILE>", 2, "Full", true, true },
        { "<PROFILE slot=\"2\" name=\"Lower\">SNAP <adaptive_hit_learn/></PROFILE>", 2, "Lower", true, true },
        { "<PROFILE slot=\"2\" name=\"Snapshot only\">SNAP</PROFILE>", 2, "Snapshot only", true, false },
        { "<PROFILE slot=\"2\" name=\"Learn first\">LEARN</PROFILE>", 2, "Learn first", true, false },
        { "<PROFILE slot=\"2\" name=\"Other second\">SNAP<OTHER/></PROFILE>", 2, "Other second", true, false },
        { "<PROFILE slot=\"2\" name=\"First\">SNAP LEARN</PROFILE><PROFILE slot=\"2\" name=\"Second\"/>", 2, "Second",
          true, true },
        { "<OTHER slot=\"2\" name=\"Ignored\">SNAP</OTHER>", 2, "Profile 3", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.profiles);
        auto profiles = juce::String (c.profiles).replace ("SNAP", snapshot).replace ("LEARN", learn).toStdString();

        KavriProcessor processor;
        // The neighbouring slot is renamed beforehand and must be back at its default name
        // afterwards. A load resets slots the document does not mention.
        processor.renameUserProfile ((c.slot + 1) % 5, "Replaced by the load");
        load (processor, makeDocumentBlock ("<ORVANEV3_STATE version=\"3\"><USER_PROFILES>" + profiles
                                            + "</USER_PROFILES></ORVANEV3_STATE>"));

        EXPECT_EQ (processor.getUserProfileName (c.slot), c.name);
        EXPECT_EQ (processor.userProfileSaved[(size_t) c.slot], c.snapshot);
        EXPECT_EQ (processor.userProfileLearnSaved[(size_t) c.slot], c.learned);
        EXPECT_EQ (processor.getUserProfileName ((c.slot + 1) % 5), "Profile " + juce::String ((c.slot + 1) % 5 + 1));
    }
}

TEST (StateRules, FingerprintRecordsAreReadByTheirRules)
{
    struct Case
    {
        const char* hits;
        orvane::HitFingerprintSet expected;
        int mask;
    };

    // Class is clamped to 1..3, and a missing or mis-cased attribute counts as 1. A later record
    // of the same class replaces the earlier one whole. Counts are read as integers, so "1e3"
    // gives 1, and a negative count becomes 0. Unreadable or non-finite reals become 0.
    // learnedMask sets bit k when record k has a positive count: classes 1 and 3 give 5.
    const Case cases[] = {
        { "", {}, 0 },
        { "<HIT class=\"2\" count=\"3\" transient=\"0.5\" lowRatio=\"0.25\" highRatio=\"0.125\" zcr=\"2\"/>",
          { { {}, { 3, 0.5f, 0.25f, 0.125f, 2.0f }, {} } },
          2 },
        { "<HIT class=\"0\" count=\"1\"/><HIT class=\"7\" count=\"2\"/>", { { { 1 }, {}, { 2 } } }, 5 },
        { "<HIT count=\"4\"/>", { { { 4 }, {}, {} } }, 1 },
        { "<HIT class=\"3\" count=\"-4\" transient=\"0.5\"/>", { { {}, {}, { 0, 0.5f } } }, 0 },
        { "<HIT class=\"1\" count=\"2\" transient=\"x\" lowRatio=\"nan\" highRatio=\"-inf\" zcr=\"1e999\"/>",
          { { { 2 }, {}, {} } },
          1 },
        { "<HIT class=\"1\" count=\"2\" transient=\"0.5\"/><HIT class=\"1\" count=\"5\"/>", { { { 5 }, {}, {} } }, 1 },
        { "<hit class=\"2\" count=\"1\"/><MISS class=\"3\" count=\"1\"/>", { { {}, { 1 }, {} } }, 2 },
        { "<HIT Class=\"2\" count=\"1\"/>", { { { 1 }, {}, {} } }, 1 },
        { "<HIT class=\"2\" count=\"1e3\"/>", { { {}, { 1 }, {} } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hits);
        KavriProcessor processor;
        // Starting from a non-empty set shows that the loaded records replace it entirely; the
        // empty case yields all zeros and mask 0.
        processor.adaptiveHit->replaceFingerprints (someFingerprints (1));
        // The wrapper is written in lower case to show that the fingerprint element matches
        // regardless of case.
        load (processor, makeDocumentBlock (std::string ("<ORVANEV3_STATE version=\"3\"><adaptive_hit_learn>") + c.hits
                                            + "</adaptive_hit_learn></ORVANEV3_STATE>"));

        EXPECT_EQ (processor.adaptiveHit->readFingerprints(), c.expected);
        EXPECT_EQ (processor.adaptiveHit->learnedMask.load(), c.mask);
    }

    // Of two fingerprint sets the later one counts, whole.
    KavriProcessor processor;
    load (processor,
          makeDocumentBlock (
              "<ORVANEV3_STATE version=\"3\">"
              "<ADAPTIVE_HIT_LEARN><HIT class=\"1\" count=\"1\"/><HIT class=\"2\" count=\"1\"/></ADAPTIVE_HIT_LEARN>"
              "<ADAPTIVE_HIT_LEARN><HIT class=\"3\" count=\"2\"/></ADAPTIVE_HIT_LEARN>"
              "</ORVANEV3_STATE>"));
    // Only the later set remains: class 3 with count 2. Classes 1 and 2 from the first set are
    // dropped.
    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), (orvane::HitFingerprintSet { { {}, {}, { 2 } } }));
}

TEST (StateRules, DocumentPartsAreAppliedByTheirRules)
{
    KavriProcessor processor;
    fillEverything (processor, 5);
    const auto before = parameterValues (processor);

    // No profiles, no fingerprints, and a second parameter tree under another name.
    load (processor,
          makeDocumentBlock ("<ORVANEV3_STATE version=\"3\">"
                             "<PARAMS><PARAM id=\"smack\" value=\"0.25\"/><PARAM id=\"unknown\" value=\"3\"/></PARAMS>"
                             "<EXTRA><PARAM id=\"air\" value=\"0.75\"/></EXTRA>"
                             "</ORVANEV3_STATE>"));

    // Both trees are applied: smack from PARAMS and air from EXTRA. The unknown id is skipped, and
    // gate, named by neither, keeps its earlier value.
    EXPECT_EQ (plain (processor, "smack"), 0.25f);
    EXPECT_EQ (plain (processor, "air"), 0.75f);
    EXPECT_EQ (parameterValues (processor).at ("gate"), before.at ("gate"));

    // The document has no USER_PROFILES or ADAPTIVE_HIT_LEARN. Every slot still returns to its
    // default name and unsaved state, and the fingerprints are emptied.
    for (int slot = 0; slot < 5; ++slot)
    {
        EXPECT_EQ (processor.getUserProfileName (slot), "Profile " + juce::String (slot + 1));
        EXPECT_FALSE (processor.userProfileSaved[(size_t) slot]);
    }

    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), orvane::HitFingerprintSet {});

    // Whatever the tree was called, the parameters are saved as "PARAMS" and recalled.
    KavriProcessor named;
    // A root named user_profiles that holds PARAM children is read as a parameter tree. The next
    // save writes the parameters as the first child under the tag PARAMS.
    load (named, makeDocumentBlock ("<user_profiles><PARAM id=\"smack\" value=\"0.625\"/></user_profiles>"));
    const auto block = save (named);
    EXPECT_EQ (documentOf (block)->getChildElement (0)->getTagName(), "PARAMS");
    KavriProcessor recalled;
    load (recalled, block);
    EXPECT_EQ (plain (recalled, "smack"), 0.625f);
}

TEST (StateRules, UnreadableParameterValuesNeverReachTheParameters)
{
    KavriProcessor processor;
    // The expected results: nan, -inf and "abc" read as 0, 1e999 and 1e300 as 1, and " +0.5", with
    // its leading blank and plus sign, as 0.5.
    load (processor,
          makeDocumentBlock ("<PARAMS>"
                             "<PARAM id=\"smack\" value=\"nan\"/><PARAM id=\"air\" value=\"1e999\"/>"
                             "<PARAM id=\"width\" value=\"-inf\"/><PARAM id=\"gate\" value=\"abc\"/>"
                             "<PARAM id=\"chainmode\" value=\"1e300\"/><PARAM id=\"loudness\" value=\" +0.5\"/>"
                             "</PARAMS>"));

    for (const auto& id : orvane::parameterIds())
        EXPECT_TRUE (std::isfinite (plain (processor, id.toRawUTF8()))) << id;

    EXPECT_EQ (plain (processor, "smack"), 0.0f);
    EXPECT_EQ (plain (processor, "gate"), 0.0f);
    EXPECT_EQ (plain (processor, "width"), 0.0f);
    EXPECT_EQ (plain (processor, "air"), 1.0f);
    EXPECT_EQ (plain (processor, "chainmode"), 1.0f);
    EXPECT_EQ (plain (processor, "loudness"), 0.5f);

    // Every saved value's text must also parse as finite, so nothing unreadable is written back
    // out.
    const auto document = documentOf (save (processor));
    for (const auto* parameter : document->getChildByName ("PARAMS")->getChildIterator())
        EXPECT_TRUE (std::isfinite (std::strtod (parameter->getStringAttribute ("value").toRawUTF8(), nullptr)))
            << parameter->getStringAttribute ("id") << " saved as " << parameter->getStringAttribute ("value");
}

/*
 * Exercises the five user profile slots. saveUserProfile stores every parameter and the
 * adaptive-hit fingerprints in a slot, and loadUserProfile puts both back, each returning a status
 * string. Names go through renameUserProfile or setUserProfileName and come back cleaned. Slot
 * indices outside 0..4 address the nearest slot. A load also withdraws pending clear and learn
 * requests on the adaptive-hit engine. changeEveryParameter, parameterValues and someFingerprints
 * come from the shared state test support.
 */
#include "support/StateTestSupport.h"

using namespace orvane::test;

namespace
{
// The name a slot shows until renamed. Slot 0 is "Profile 1", so status strings number slots from
// one: saving slot 2 reports "Profile 3".
juce::String defaultName (int slot)
{
    return "Profile " + juce::String (slot + 1);
}
} // namespace

TEST (ProfileSlots, SaveThenLoadBringsEveryParameterBack)
{
    KavriProcessor processor;
    // The second call uses a different seed before loading, so the later equality proves the
    // values really came back from the slot.
    changeEveryParameter (processor, 21);
    // chainmode is written on its own besides changeEveryParameter and is read back as a choice
    // after the load.
    orvane::params::writePlain (processor.apvts, "chainmode", 1.0f);
    const auto saved = parameterValues (processor);

    EXPECT_EQ (processor.saveUserProfile (2), "Saved to Profile 3");
    changeEveryParameter (processor, 22);
    orvane::params::writePlain (processor.apvts, "chainmode", 0.0f);

    EXPECT_EQ (processor.loadUserProfile (2), "Loaded Profile 3");
    EXPECT_EQ (parameterValues (processor), saved);
    EXPECT_EQ (orvane::params::readChoice (processor.apvts, "chainmode", 1), 1);

    // Nothing was learned when the slot was saved: the engine's records are all unlearned.
    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), orvane::HitFingerprintSet {});
    EXPECT_EQ (processor.adaptiveHit->learnedMask.load(), 0);

    // The slot itself is untouched by LOAD, and presets leave slots alone.
    EXPECT_TRUE (processor.userProfileSaved[2]);
    // The preset changes the parameters but not the slot, so slot 2 still restores the saved
    // values afterwards.
    processor.loadMixCleanPreset();
    EXPECT_EQ (processor.loadUserProfile (2), "Loaded Profile 3");
    EXPECT_EQ (parameterValues (processor), saved);
}

TEST (ProfileSlots, LoadBringsBackTheFingerprintsSavedWithTheSlotAndWithdrawsRequests)
{
    KavriProcessor processor;
    const auto learned = someFingerprints (4);
    // The fingerprints are set before saving so the slot stores them alongside the parameters.
    processor.adaptiveHit->replaceFingerprints (learned);
    processor.renameUserProfile (1, "Session");
    EXPECT_EQ (processor.saveUserProfile (1), "Saved to Session");
    EXPECT_EQ (processor.getUserProfileName (1), "Session") << "SAVE keeps the name";

    ASSERT_TRUE (processor.userProfileLearnSaved[1]);
    const auto& tree = processor.userProfileLearn[1];
    EXPECT_EQ (tree.getType().toString(), "ADAPTIVE_HIT_LEARN");
    // The stored tree holds one HIT child per class, in order, with class attributes 1 to 3. Each
    // child's count and zcr equal the record at the same index.
    ASSERT_EQ (tree.getNumChildren(), 3);
    for (int k = 0; k < 3; ++k)
    {
        const auto hit = tree.getChild (k);
        EXPECT_EQ (hit.getType().toString(), "HIT");
        EXPECT_EQ ((int) hit["class"], k + 1);
        EXPECT_EQ ((int) hit["count"], learned[(size_t) k].count);
        EXPECT_EQ ((float) (double) hit["zcr"], learned[(size_t) k].zcr);
    }

    // Different fingerprints plus a pending clear and a learn request for class 3 are what the
    // load has to undo.
    processor.adaptiveHit->replaceFingerprints (someFingerprints (5));
    processor.adaptiveHit->requestClear();
    processor.adaptiveHit->requestLearn (3);

    EXPECT_EQ (processor.loadUserProfile (1), "Loaded Session");
    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), learned);
    // Both requests are withdrawn by the load. As a result, the next analysed block neither clears
    // the restored fingerprints nor sets a class to learn.
    EXPECT_FALSE (processor.adaptiveHit->clearRequest.load());
    EXPECT_EQ (processor.adaptiveHit->learnRequest.load(), 0);

    // The withdrawn clear never lands.
    processor.adaptiveHit->beginAnalysedBlock();
    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), learned);
    EXPECT_EQ (processor.adaptiveHit->learnClass, 0);
}

TEST (ProfileSlots, SnapshotWithoutFingerprintsClearsTheLearnedOnes)
{
    // A slot as an older version saved it: parameters only.
    KavriProcessor processor;
    // The PROFILE has PARAMS but no ADAPTIVE_HIT_LEARN child. Loading that slot therefore empties
    // the fingerprints set after the document was read.
    load (processor, makeDocumentBlock ("<ORVANEV3_STATE version=\"3\"><USER_PROFILES><PROFILE slot=\"0\" name=\"Old\">"
                                        "<PARAMS><PARAM id=\"smack\" value=\"0.75\"/></PARAMS>"
                                        "</PROFILE></USER_PROFILES></ORVANEV3_STATE>"));
    processor.adaptiveHit->replaceFingerprints (someFingerprints (9));
    ASSERT_NE (processor.adaptiveHit->learnedMask.load(), 0);

    EXPECT_EQ (processor.loadUserProfile (0), "Loaded Old");
    EXPECT_EQ (orvane::params::readPlain (processor.apvts, "smack"), 0.75f);
    EXPECT_EQ (processor.adaptiveHit->readFingerprints(), orvane::HitFingerprintSet {});
    EXPECT_EQ (processor.adaptiveHit->learnedMask.load(), 0);
}

TEST (ProfileSlots, LoadingAnEmptySlotChangesNothing)
{
    KavriProcessor processor;
    processor.renameUserProfile (3, "Named but empty");
    processor.adaptiveHit->replaceFingerprints (someFingerprints (2));
    changeEveryParameter (processor, 8);
    const auto parameters = parameterValues (processor);
    const auto fingerprints = processor.adaptiveHit->readFingerprints();

    // Each pair is a slot index and its expected status. 7 lands on slot 4 and -2 on slot 0. A
    // named but never-saved slot reports its custom name.
    const std::pair<int, const char*> cases[] = {
        { 0, "Profile 1 is empty" }, { 4, "Profile 5 is empty" },  { 3, "Named but empty is empty" },
        { 7, "Profile 5 is empty" }, { -2, "Profile 1 is empty" },
    };

    for (const auto& [slot, status] : cases)
    {
        EXPECT_EQ (processor.loadUserProfile (slot), status);
        EXPECT_EQ (parameterValues (processor), parameters);
        EXPECT_EQ (processor.adaptiveHit->readFingerprints(), fingerprints);
    }
}

TEST (ProfileSlots, RenameStoresTrimmedCutNeverEmptyNames)
{
    // Names are trimmed at both ends and cut to 30 characters, then trimmed again. An empty or
    // all-blank result falls back to the slot's default name. For example, the first 30 characters
    // of "abcdefghijklmnopqrstuvwxyz123 tail" end in a blank, so 29 are stored. Escaped UTF-8
    // input is stored unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "  Warm up  ", "Warm up" },
        { "0123456789012345678901234567890123456789", "012345678901234567890123456789" },
        { "", "Profile 2" },
        { " \t\n ", "Profile 2" },
        { "abcdefghijklmnopqrstuvwxyz123 tail", "abcdefghijklmnopqrstuvwxyz123" }, // cut ends on a blank
        { "\xc3\xa4\xc3\xb6\xc3\xbc", "\xc3\xa4\xc3\xb6\xc3\xbc" },
    };

    for (const auto& [typed, stored] : cases)
    {
        KavriProcessor processor;
        const auto expected = juce::String::fromUTF8 (stored);
        EXPECT_EQ (processor.renameUserProfile (1, juce::String::fromUTF8 (typed)), "Renamed slot to " + expected);
        EXPECT_EQ (processor.getUserProfileName (1), expected);
        EXPECT_LE (processor.getUserProfileName (1).length(), 30);
    }
}

TEST (ProfileSlots, SlotIndicesOutsideTheRangeAddressTheNearestSlot)
{
    KavriProcessor processor;
    // Slot 9 lands on 4 and 0 stays 0. The names are then read back through both in-range and
    // out-of-range indices, and saving slot 12 marks slot 4 as saved.
    processor.setUserProfileName (9, "Fifth");
    processor.setUserProfileName (0, "First");

    EXPECT_EQ (processor.getUserProfileName (4), "Fifth");
    EXPECT_EQ (processor.getUserProfileName (7), "Fifth");
    EXPECT_EQ (processor.getUserProfileName (-1), "First");
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_EQ (processor.getUserProfileName (slot), defaultName (slot));

    EXPECT_EQ (processor.saveUserProfile (12), "Saved to Fifth");
    EXPECT_TRUE (processor.userProfileSaved[4]);
}

TEST (ProfileSlots, LoadKeepsTheSavedLoudnessWhenItChangesTheVenue)
{
    KavriProcessor processor;
    // The listener's value for venue 0 is overwritten with 0.44 before saving. Moving to venue 1
    // then writes 0.28. The load restores venue 0, and loudness still ends at 0.44, so the slot's
    // value wins over the listener's write on the venue change.
    orvane::params::writePlain (processor.apvts, "venue", 0.0f);
    orvane::params::writePlain (processor.apvts, "loudness", 0.44f);
    processor.saveUserProfile (0);

    orvane::params::writePlain (processor.apvts, "venue", 1.0f);
    ASSERT_FLOAT_EQ (orvane::params::readPlain (processor.apvts, "loudness"), 0.28f);

    processor.loadUserProfile (0);
    EXPECT_EQ (orvane::params::readPlain (processor.apvts, "venue"), 0.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (processor.apvts, "loudness"), 0.44f);
}

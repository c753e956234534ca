#include "PluginProcessor.h"

#include "StateValues.h"
#include "StateXml.h"

#include <optional>
#include <utility>

namespace
{
constexpr auto currentRootTag = "ORVANEV3_STATE";
constexpr auto previousRootTag = "ORVANEV2_STATE";
constexpr auto profilesTag = "USER_PROFILES";
constexpr auto profileTag = "PROFILE";
constexpr auto learnTag = "ADAPTIVE_HIT_LEARN";
constexpr auto currentVersion = 3;
} // namespace

void KavriProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (currentRootTag);
    root.setAttribute ("version", juce::String (currentVersion));

    if (auto parameters = apvts.copyState().createXml())
        root.addChildElement (parameters.release());

    auto* profiles = root.createNewChildElement (profilesTag);

    for (int slot = 0; slot < numProfileSlots; ++slot)
    {
        const auto index = (size_t) slot;
        const auto hasSnapshot = userProfileSaved[index] && userProfiles[index].isValid();
        const auto name = getUserProfileName (slot);

        // A slot with nothing but its default name is left out.
        if (name == defaultProfileName (slot) && ! hasSnapshot)
            continue;

        auto* profile = profiles->createNewChildElement (profileTag);
        profile->setAttribute ("slot", slot);
        profile->setAttribute ("name", name);

        if (! hasSnapshot)
            continue;

        if (auto slotParameters = userProfiles[index].createXml())
            profile->addChildElement (slotParameters.release());

        if (userProfileLearnSaved[index] && userProfileLearn[index].isValid())
            if (auto learned = userProfileLearn[index].createXml())
                profile->addChildElement (learned.release());
    }

    if (adaptiveHit != nullptr)
        if (auto learned = orvane::state::fingerprintsToTree (adaptiveHit->readFingerprints()).createXml())
            root.addChildElement (learned.release());

    copyXmlToBinary (root, destData);
}

void KavriProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using orvane::state::isNamed;

    // A block that does not hold a well-formed document changes nothing.
    const auto document = orvane::state::readStateBlock (data, sizeInBytes);
    if (document == nullptr)
        return;

    const auto& root = *document;
    const auto isCurrentForm = isNamed (root.getTagName(), currentRootTag);
    const auto isPreviousForm = isNamed (root.getTagName(), previousRootTag);

    // Versions compare by their integer part ("2.9" is older, "3.0" is not); a missing or
    // unreadable version counts as older.
    const auto needsMigration =
        isPreviousForm
        || (isCurrentForm
            && ! (root.hasAttribute ("version")
                  && orvane::state::parseReal (root.getStringAttribute ("version")) >= currentVersion));

    // From here on the document is applied: the slots start over, whatever the document holds.
    for (int slot = 0; slot < numProfileSlots; ++slot)
    {
        const auto index = (size_t) slot;
        userProfiles[index] = {};
        userProfileSaved[index] = false;
        userProfileLearn[index] = {};
        userProfileLearnSaved[index] = false;
        userProfileNames[index] = defaultProfileName (slot);
    }

    if (! isCurrentForm && ! isPreviousForm)
    {
        // A bare parameter tree: no profiles, no fingerprints (so the learned ones go), no
        // migration.
        orvane::state::applyParameterTree (apvts, juce::ValueTree::fromXml (root));

        if (adaptiveHit != nullptr)
            adaptiveHit->replaceFingerprints ({});

        publishParameterValuesToLv2Host();
        return;
    }

    const auto readProfiles = [this] (const juce::XmlElement& profiles)
    {
        for (const auto* profile : profiles.getChildIterator())
        {
            if (! isNamed (profile->getTagName(), profileTag))
                continue;

            const auto slot = juce::jlimit (0, numProfileSlots - 1,
                                            profile->hasAttribute ("slot")
                                                ? orvane::state::parseInteger (profile->getStringAttribute ("slot"))
                                                : -1);
            const auto index = (size_t) slot;

            setUserProfileName (slot, profile->hasAttribute ("name") ? profile->getStringAttribute ("name")
                                                                     : defaultProfileName (slot));

            // The first child is the parameter snapshot; fingerprints can only follow it.
            auto isFirst = true;

            for (const auto* item : profile->getChildIterator())
            {
                const auto wasFirst = std::exchange (isFirst, false);

                if (! wasFirst && ! isNamed (item->getTagName(), learnTag))
                    continue;

                auto tree = juce::ValueTree::fromXml (*item);
                if (! tree.isValid())
                    continue;

                if (wasFirst)
                {
                    orvane::state::makeParameterValuesSafe (tree);
                    userProfiles[index] = tree;
                    userProfileSaved[index] = true;
                }
                else
                {
                    userProfileLearn[index] = tree;
                    userProfileLearnSaved[index] = true;
                }
            }
        }
    };

    std::optional<orvane::HitFingerprintSet> learned;

    for (const auto* child : root.getChildIterator())
    {
        if (isNamed (child->getTagName(), profilesTag))
        {
            readProfiles (*child);
        }
        else if (isNamed (child->getTagName(), learnTag))
        {
            if (adaptiveHit != nullptr)
                learned = orvane::state::fingerprintsFromTree (juce::ValueTree::fromXml (*child));
        }
        else
        {
            // Normally "PARAMS"; any other element is offered as a parameter tree too.
            const auto tree = juce::ValueTree::fromXml (*child);
            if (tree.isValid())
                orvane::state::applyParameterTree (apvts, tree);
        }
    }

    // The fingerprints go over as one unit, which also withdraws any clear or learn request
    // made before this load. A document without them forgets the learned ones straight away,
    // so a state saved before the next analysed block cannot carry the old ones along.
    if (adaptiveHit != nullptr)
        adaptiveHit->replaceFingerprints (learned.value_or (orvane::HitFingerprintSet {}));

    if (needsMigration)
        loadMixCleanPreset();

    // An LV2 host learns the restored values only from the plug-in; see the function.
    publishParameterValuesToLv2Host();
}

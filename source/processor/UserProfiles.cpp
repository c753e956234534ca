#include "PluginProcessor.h"

#include "StateValues.h"

juce::String KavriProcessor::getUserProfileName (int slot) const
{
    slot = juce::jlimit (0, numProfileSlots - 1, slot);
    const auto name = userProfileNames[(size_t) slot].trim();
    return name.isEmpty() ? defaultProfileName (slot) : name;
}

void KavriProcessor::setUserProfileName (int slot, const juce::String& name)
{
    slot = juce::jlimit (0, numProfileSlots - 1, slot);
    auto cleaned = name.trim().substring (0, maxProfileNameLength).trim();
    userProfileNames[(size_t) slot] = cleaned.isEmpty() ? defaultProfileName (slot) : cleaned;
}

juce::String KavriProcessor::saveUserProfile (int slot)
{
    slot = juce::jlimit (0, numProfileSlots - 1, slot);
    const auto index = (size_t) slot;

    userProfiles[index] = apvts.copyState().createCopy();
    userProfileSaved[index] = userProfiles[index].isValid();

    userProfileLearn[index] = {};
    userProfileLearnSaved[index] = false;

    if (adaptiveHit != nullptr)
    {
        // Unlearned classes are stored too (count 0), so loading the slot later brings back
        // exactly this set, empty classes included.
        userProfileLearn[index] = orvane::state::fingerprintsToTree (adaptiveHit->readFingerprints());
        userProfileLearnSaved[index] = true;
    }

    return "Saved to " + getUserProfileName (slot);
}

juce::String KavriProcessor::loadUserProfile (int slot)
{
    slot = juce::jlimit (0, numProfileSlots - 1, slot);
    const auto index = (size_t) slot;
    const auto name = getUserProfileName (slot);

    if (! userProfileSaved[index] || ! userProfiles[index].isValid())
        return name + " is empty";

    // A copy: the parameters keep the tree they are given and write into it.
    orvane::state::applyParameterTree (apvts, userProfiles[index].createCopy());

    if (adaptiveHit != nullptr)
    {
        // As one unit, withdrawing any earlier clear or learn request. A snapshot saved without
        // fingerprints forgets the learned ones at once rather than at the next analysed block,
        // so nothing saved in between can carry them along.
        const auto hasFingerprints = userProfileLearnSaved[index] && userProfileLearn[index].isValid();
        adaptiveHit->replaceFingerprints (hasFingerprints
                                              ? orvane::state::fingerprintsFromTree (userProfileLearn[index])
                                              : orvane::HitFingerprintSet {});
    }

    return "Loaded " + name;
}

juce::String KavriProcessor::renameUserProfile (int slot, const juce::String& text)
{
    setUserProfileName (slot, text);
    return "Renamed slot to " + getUserProfileName (slot);
}

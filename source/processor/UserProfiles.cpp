#include "PluginProcessor.h"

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

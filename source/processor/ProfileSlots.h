#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace orvane
{
/**
    The five user profile slots, kept side by side: slot i's parameter snapshot, its learned
    Adaptive Hit fingerprints and its name. Message thread only; saved with the plug-in's state.
*/
struct ProfileSlots
{
    static constexpr int numProfileSlots = 5;
    static constexpr int maxProfileNameLength = 30;

    std::array<juce::ValueTree, numProfileSlots> userProfiles;     // the parameter snapshot of each slot
    std::array<bool, numProfileSlots> userProfileSaved {};         // slot i holds a snapshot
    std::array<juce::ValueTree, numProfileSlots> userProfileLearn; // fingerprints stored with slot i
    std::array<bool, numProfileSlots> userProfileLearnSaved {};    // slot i holds fingerprints
    std::array<juce::String, numProfileSlots> userProfileNames;    // "Profile 1" .. "Profile 5" at first
};
} // namespace orvane

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{
/** The 94 host parameters, in the order the host lists them. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Number of parameters in the layout. */
constexpr int numParameters = 94;

/** The parameter identifiers in layout order. */
const juce::StringArray& parameterIds();

/** The 19 choices of the anti-feedback notch frequency parameters. */
const juce::StringArray& notchFrequencyChoices();

/**
    Reads and writes parameters by identifier, in plain (unnormalised) units.

    Presets, profile loads, captures and the venue listener all write through here, so every
    code-driven change reaches the host the same way. Unknown identifiers are skipped.
*/
namespace params
{
    /** The parameter with this identifier, or nullptr. */
    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** Current plain value; 0 for an unknown identifier. */
    float readPlain (const juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** A bool parameter is on above 0.5. */
    bool readBool (const juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** A choice index: the stored value rounded and clamped to 0..maxIndex. */
    int readChoice (const juce::AudioProcessorValueTreeState& state, juce::StringRef id, int maxIndex);

    /** Converts a plain value with the parameter's own range and notifies the host.
        Returns false when the layout has no such identifier. */
    bool writePlain (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue);

    /** Writes the parameter's own default value (its Default column). */
    bool writeDefault (juce::AudioProcessorValueTreeState& state, juce::StringRef id);
} // namespace params
} // namespace orvane

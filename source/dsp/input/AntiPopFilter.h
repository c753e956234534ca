// Anti-pop high-pass: takes the subsonic thump of plosives and handling out of the voice.
// Chain: the first processing stage, Live Performance chain only, before the gate.
// Units: cutoff in Hz (35..110), blend 0..1 ("antipoppct").
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
/**
    The anti-pop high-pass in front of the gate: takes out the subsonic thump of plosives
    and mic handling, blended with the dry block by "antipoppct".
*/
class AntiPopFilter final
{
public:
    AntiPopFilter() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** 35 Hz, or 70 Hz behind a pop filter (it lets more low thump through); 20 Hz higher on
        stage, where the PA turns handling noise into boom. */
    static float cutoffFor (bool popFilter, bool stageVenue) noexcept;

    /** Filters the block in place; blend 1 is fully filtered, 0 leaves the audio as it was
        (the filter state still follows the input). */
    void process (juce::AudioBuffer<float>& block, float cutoffHz, float blend, juce::AudioBuffer<float>& dry);

private:
    juce::dsp::StateVariableTPTFilter<float> filter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AntiPopFilter)
};
} // namespace orvane

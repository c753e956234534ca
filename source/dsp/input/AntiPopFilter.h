// Anti-pop high-pass: takes the subsonic thump of plosives and handling out of the voice.
// Chain: the first processing stage, Live Performance chain only, before the gate.
// Units: cutoff in Hz (35..110), blend 0..1 ("antipoppct").
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvane
{
/**
    The anti-pop high-pass in front of the gate: takes out the subsonic thump of plosives
    and mic handling, blended with the dry signal by "antipoppct".

    A second-order state-variable (TPT) high-pass with the damping of a Butterworth
    (resonance 1 / sqrt 2), computed as the framework's StateVariableTPTFilter computes it,
    with both channels side by side in one register.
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

    /** Filters the first two channels of the block in place at cutoffHz (designed afresh
        every block); blend 1 is fully filtered, 0 leaves the audio as it was (the filter
        state still follows the input). */
    void process (juce::AudioBuffer<float>& block, float cutoffHz, float blend) noexcept;

    /** The same, for callers that still hand over a dry work buffer: the blend is now formed
        sample by sample and needs none. */
    void process (juce::AudioBuffer<float>& block, float cutoffHz, float blend, juce::AudioBuffer<float>&) noexcept
    {
        process (block, cutoffHz, blend);
    }

private:
    void setCutoff (float cutoffHz) noexcept;

    double sampleRate = 44100.0;
    float g = 0.0f, h = 1.0f, gPlusR2 = 0.0f; // warped gain, normalisation, g + damping
    float s1[2] {}, s2[2] {};                 // integrator states, left and right

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AntiPopFilter)
};
} // namespace orvane

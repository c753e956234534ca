// The analog-style section bank of the voice tone: 26 double sections with gliding
// coefficients and a soft tanh, for the voice curve, cupped-grip correction, sibilance key and
// feedback notches. Chain: inside the voice EQ loop. Units: Hz, dB, drive and mix factors.
#pragma once

#include "dsp/blocks/Biquad.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvane
{
/**
    A bank of analog-style second-order sections for the voice tone: 13 filters, each as a
    left (even index) and right (odd index) section. Every section glides its coefficients,
    drive and mix toward the last design per sample, so per-block redesigns never click, and
    softly saturates its output (tanh) by its drive, blended in by its mix.

    Sections: 0-3 the two voice high-passes, 4-5 low body 96 Hz, 6-7 low-mid 400 Hz, 8-9
    presence, 10-11 air shelf, 12-17 the cupped-grip correction, 18-19 the sibilance key,
    20-25 the three anti-feedback notches.
*/
class AnalogEqEngine final
{
public:
    static constexpr int numSections = 26;

    enum Filter : int
    {
        highPass1 = 0,
        highPass2 = 2,
        lowBody = 4,
        lowMid = 6,
        presence = 8,
        air = 10,
        cup1 = 12,
        cup2 = 14,
        cup3 = 16,
        sibilanceKey = 18,
        notch1 = 20,
        notch2 = 22,
        notch3 = 24
    };

    struct Section
    {
        BiquadCoefficients target, current;
        double s1 = 0.0, s2 = 0.0;
        double driveTarget = 1.0, drive = 1.0;
        double mixTarget = 0.0, mix = 0.0;
        double inverseDrive = 1.0;
        bool gliding = false; // false once current values have arrived at the targets

        /** One sample through the section: glide, filter (transposed direct form II), saturate. */
        double process (double x) noexcept;
    };

    AnalogEqEngine() = default;

    /** Every section back to identity with cleared state; the fixed cup and sibilance sections
        designed at once, the notches off. */
    void prepare (double sampleRate);

    /** Clears the filter states, keeping designs and glides. */
    void reset() noexcept;

    /** Sets the target of both sections of a filter (its left and right section). With
        immediately, the current values jump there too (for designs made at prepare time). */
    void setFilter (int firstSection, const BiquadCoefficients& coefficients, double drive, double mix,
                    bool immediately = false) noexcept;

    /** Designs the three notches: peaks at max(30, f) Hz, Q max(q, 0.2), gain depthDb; a notch
        with frequency 0 or with enabled false is bypassed (mix 0). */
    void setFeedbackNotches (float f1, float f2, float f3, float q, float depthDb, bool enabled) noexcept;

    float processLive (int channel, float x) noexcept;
    float processCup (int channel, float x) noexcept;
    float processFeedbackNotches (int channel, float x) noexcept;

    /** The pair versions the driver's sample loop uses: the left and right sections of each
        filter run side by side, one stereo sample at a time. */
    void processLivePair (double& left, double& right) noexcept { runPair (highPass1, air, left, right); }
    void processCupPair (double& left, double& right) noexcept { runPair (cup1, cup3, left, right); }
    void processNotchPair (double& left, double& right) noexcept { runPair (notch1, notch3, left, right); }

    Section& section (int index) noexcept { return sections[(size_t) index]; }
    const Section& section (int index) const noexcept { return sections[(size_t) index]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    float runChannel (int first, int last, int channel, float x) noexcept;
    void runPair (int first, int last, double& left, double& right) noexcept;

    double sampleRate = 44100.0;
    std::array<Section, numSections> sections {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEqEngine)
};
} // namespace orvane

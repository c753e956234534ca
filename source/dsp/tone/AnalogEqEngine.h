// The analog-style section bank of the voice tone: 26 double sections with gliding
// coefficients and a soft tanh, for the voice curve, cupped-grip correction, sibilance key and
// feedback notches. Chain: inside the voice EQ, run filter by filter over each block. Units: Hz,
// dB, drive and mix factors; samples as interleaved left/right doubles.
#pragma once

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DesignMemo.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvane
{
/**
    A bank of analog-style second-order sections for the voice tone: 13 filters, each as a
    left (even index) and right (odd index) section. Every section glides its coefficients,
    drive and mix toward the last design per sample, so per-block redesigns never click, and
    softly saturates its output (tanh) by its drive, blended in by its mix.

    The block versions run one filter over the whole block before the next, its left and right
    section side by side in one register: each filter's recursion is a chain of dependent
    operations per sample, and the saturation of the pair fills the time the chain waits. Where
    the processor has AVX2, two settled, saturating filters in a row run together in four lanes,
    the second a few frames behind the first, with a four-wide tanh; such a filter on its own
    and the settled sibilance key run two frames at a time (the key's envelope a few frames
    behind). Every sample sees the same operations as in the one-sample process, so all of them
    give the same result. (The key of a quiet frame is the one exception in its arithmetic, not
    in its result: only its level rounded to float reaches the envelope, and that level is taken
    from a fast tanh wherever a bound shows it is the same float.)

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

    /** The sibilance control's running values: the key envelope and where and how hard it ducks. */
    struct SibilanceControl
    {
        float envelope = 0.0f;
        float threshold = 0.075f, slope = 2.8f;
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

    /** One sample of one channel through the voice curve (sections 0-11), the cupped-grip
        correction (12-17) or the notches (20-25). */
    float processLive (int channel, float x) noexcept;
    float processCup (int channel, float x) noexcept;
    float processFeedbackNotches (int channel, float x) noexcept;

    /**
        Runs the filters from firstFilter to lastFilter (their even section numbers) over
        numFrames stereo frames, stored as interleaved left/right doubles, from in to out (the
        same memory or apart, not overlapping otherwise): the first filter over every frame,
        then the next over its output, and so on.
    */
    void processBlock (int firstFilter, int lastFilter, const double* in, double* out, int numFrames) noexcept;

    void processLiveBlock (const double* in, double* out, int numFrames) noexcept
    {
        processBlock (highPass1, air, in, out, numFrames);
    }
    void processCupBlock (const double* in, double* out, int numFrames) noexcept
    {
        processBlock (cup1, cup3, in, out, numFrames);
    }
    void processNotchBlock (const double* in, double* out, int numFrames) noexcept
    {
        processBlock (notch1, notch3, in, out, numFrames);
    }

    /**
        The sibilance control over numFrames interleaved frames, in place: each frame runs
        through the key sections (18/19, leaving the frame itself alone), the envelope follows
        the mean magnitude of the two keys (rising by 0.16, falling by 0.012 of the difference)
        and, above the threshold, the frame is scaled by 1 - (envelope - threshold) x slope,
        held to 0.62..1.
    */
    void processSibilance (double* frames, int numFrames, SibilanceControl& control) noexcept;

    /** Whether the block runs may take the four-lane kernels where the processor has them (the
        default) or only the two-lane ones every x86-64 runs; both give the same samples. */
    void allowWideKernels (bool allowed) noexcept;

    /** How far (relative) the sibilance key's fast tanh is taken to lie at most from
        sectionTanh: a quiet frame's level comes from the fast tanh only where that bound leaves
        no doubt about the float it rounds to. Tests raise it to send more frames down the
        exact path. */
    void setKeyTanhTolerance (double relative) noexcept { keyTanhTolerance = relative; }

    Section& section (int index) noexcept { return sections[(size_t) index]; }
    const Section& section (int index) const noexcept { return sections[(size_t) index]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    float runChannel (int first, int last, int channel, float x) noexcept;
    /** Two or three filters from firstFilter on, each settled at mix 0: only their states move. */
    void runBypassed (int firstFilter, int count, const double* in, int numFrames) noexcept;

    /** True when both sections of the filter hold their designs (no glide) and saturate (mix not 0). */
    bool settledSaturating (int filter) const noexcept;

    double sampleRate = 44100.0;
    std::array<Section, numSections> sections {};
    bool wideKernels = false;
    double keyTanhTolerance = 0x1p-41;
    std::array<DesignMemo<BiquadCoefficients, 4>, 3> notchDesigns; // the notches' last designs and their inputs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEqEngine)
};
} // namespace orvane

// The linear-phase EQ: the voice tone curve and the user trims as one 257-tap FIR with a dry
// path delayed alike. Chain: after the voice EQ loop, in Mix / Master or with "lineareq".
// Units: 128 samples of latency, trims in dB, blend 0..1 ("eqpct").
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane
{
struct PieceView;
struct ToneTargets;

/**
    The linear-phase EQ: one 257-tap symmetric FIR with the magnitude of the voice tone curve
    and the three user trims, plus a dry path delayed by the same 128 samples so that the
    "eqpct" blend never combs.

    The FIR runs as a direct-form convolution of our own rather than the framework's: the
    framework swaps a new response in on its loader thread, so the block a swap lands in (and
    with it the audio) could differ between two bounces of the same take. Here a new response
    is designed on the audio thread into storage sized in prepare and faded in over 50 ms of
    samples, which gives the same output for the same input every time, whatever the block
    sizes. A redesign asked for during a fade waits until the fade has finished.

    Until a tone curve is designed the FIR is a unit impulse at tap 128, a pure 128-sample
    delay, so the latency is real from the first block.
*/
class LinearPhaseEqEngine final
{
public:
    static constexpr int numTaps = 257;
    static constexpr int latencySamples = (numTaps - 1) / 2;
    static constexpr int numDesignPoints = 512;
    static constexpr double crossfadeSeconds = 0.05;

    /** What a design is made from: the user trims and the tone curve's settings. */
    struct Target
    {
        float eqLowDb = 0.0f, eqMidDb = 0.0f, eqHighDb = 0.0f;
        float highPassHz = 68.0f, lowMidDb = 0.0f, presenceHz = 2600.0f, presenceQ = 0.78f, presenceDb = 0.0f,
              airHz = 8000.0f, airDb = 0.0f, lowBodyDb = 0.0f;

        /** One piece's target: the user trims from the chain's view of it and the piece's
            tone curve. */
        static Target from (const PieceView& piece, const ToneTargets& tone) noexcept;
    };

    using Taps = std::array<double, numTaps>;

    LinearPhaseEqEngine() = default;

    /** Sizes everything and installs the identity response. Message thread, audio stopped. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the FIR's history and the dry ring; the next target is designed at once. */
    void reset() noexcept;

    /** Once per block while the mode runs: designs a new response when any input moved past
        its threshold (or a design is due) and no fade is running. */
    void setTarget (const Target& target) noexcept;

    /** Filters a block in place and blends it with its latency-aligned dry signal;
        eqMix 1 is wet only. The block must not be longer than the prepared size. */
    void process (juce::AudioBuffer<float>& block, float eqMix, juce::AudioBuffer<float>& dryCopy) noexcept;

    /** Called for every block in which the mode does not run, so that coming back starts
        from a cleared dry history. */
    void markInactive() noexcept { wasActive = false; }

    /** The newest response (the one faded to), and how many designs were made since prepare. */
    const std::array<float, numTaps>& getResponse() const noexcept { return responses[(size_t) newest]; }
    int getDesignCount() const noexcept { return designCount; }

    /** The design itself, for any sample rate: the three-band trim FIR, the magnitude of
        trims times tone sections on 512 points, and the frequency-sampled FIR.

        It runs on the audio thread whenever the target moves, so it is arranged to be cheap:
        the trim FIR is linear in the three band gains, so its response is the same sum of the
        three bands' responses, which prepare evaluates once; the tone sections' magnitudes
        come from their coefficients and tabled cosines and sines; the magnitude is even, so
        the frequency sampling is the real part of one 512-point transform of real data, done
        as a 256-point complex FFT. */
    struct Designer
    {
        static constexpr int numHalfPoints = numDesignPoints / 2 + 1; // w_0 .. w_256 = pi
        static constexpr int fftSize = numDesignPoints / 2;

        void prepare (double sampleRate);
        void design (const Target& target, Taps& out) noexcept;

        /** Step 2 alone: the trim FIR c for these band gains in dB. */
        void trimFir (double lowDb, double midDb, double highDb, Taps& out) const noexcept;

        double sampleRate = 44100.0;
        Taps lowPass1 {}, lowPass2 {}; // the 220 Hz and 3600 Hz crossovers (or 0.45 x rate)
        std::array<double, numDesignPoints> cosTable {}, sinTable {}; // of w_j = 2 pi j / 512

        // The responses of the trim bands' FIRs (LP1, LP2 - LP1, d - LP2) at w_0 .. w_256.
        std::array<std::array<double, numHalfPoints>, 3> bandRe {}, bandIm {};
        std::array<double, numHalfPoints> cos2 {}, sin2 {}; // of 2 w_j, for the sections

        // Scratch: the magnitude target M_j on the same points (M_512-j = M_j), the running
        // products of the sections' squared numerator and denominator, and the FFT's data.
        std::array<double, numHalfPoints> magnitude {}, numerator {}, denominator {};
        std::array<double, fftSize> fftRe {}, fftIm {};
        std::array<std::uint8_t, fftSize> bitReversed {};

    private:
        void frequencySample (Taps& out) noexcept;
    };

private:
    static bool movedPast (const Target& a, const Target& b) noexcept;
    void install (const Taps& taps, bool fade) noexcept;
    void convolve (const float* taps, const float* history, float* out, int n) const noexcept;

    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    Designer designer;
    Taps designed {};
    Target cached;
    bool redesign = true;
    bool hasDesign = false;
    int designCount = 0;

    // Two responses: the newest, and the one it fades from.
    std::array<std::array<float, numTaps>, 2> responses {};
    int newest = 0;
    int fadeLength = 1, fadeRemaining = 0;

    // Per channel: the last numTaps - 1 input samples followed by the current block.
    std::array<std::vector<float>, 2> history;
    std::vector<float> fadeScratch;

    juce::AudioBuffer<float> ring; // delayed dry path
    juce::int64 written = 0;       // W: samples appended since the mode became active
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearPhaseEqEngine)
};
} // namespace orvane

// Three-band compressor-limiter: lows, mids and highs compressed (and on stage limited) on
// their own and summed with their own gains, blended by "dynpct".
// Chain: after the transient shaper, before the air exciter. Units: Hz, dB, ratio, ms.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "dsp/blocks/Biquad.h"
#include "dsp/dynamics/CompressorLanes.h"

namespace orvane
{
struct PieceView;

/**
    Three-band compressor-limiter: two Butterworth crossovers split the voice into lows, mids
    and highs, each band is compressed (and, on stage, limited) on its own, and the bands are
    summed back with their own gains. The crossovers are not phase-compensated, by design of
    the sound: the sum is not a perfect reconstruction around the crossover frequencies.

    The band compressors and limiters compute what the framework's peak compressor and its
    two-stage limiter (with its output gain of about +5.6 dB and hard clip at full scale)
    compute, with the three bands and two channels side by side in float lanes and the
    crossovers in double; only the gain law's power is approximated (see lanes::power).
*/
class MultibandDynamics final
{
public:
    enum Band
    {
        low,
        mid,
        high,
        numBands
    };

    /** What one block's settings are made of (amounts after the mapping and hit offsets). */
    struct Inputs
    {
        bool mixMasterChain = true;
        bool voiceMode = false;
        bool homeVenue = true; // "venue" is Home (the Mix / Master chain counts as Home too)
        int lookahead = 1;     // Limiter Speed: 0 Punch, 1 Balanced, 2 Clamp
        float loud = 0.0f, sub = 0.0f, detail = 0.0f, smack = 0.0f, beast = 0.0f, air = 0.0f, smart = 0.0f;
    };

    struct CompressorSettings
    {
        float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 1.0f;
    };

    struct LimiterSettings
    {
        float thresholdDb = 0.0f, releaseMs = 50.0f;
    };

    struct Settings
    {
        bool limitersEnabled = false;
        double crossoverLowHz = 160.0, crossoverHighHz = 2900.0;
        std::array<CompressorSettings, numBands> compressors {};
        std::array<LimiterSettings, numBands> limiters {};
        std::array<float, numBands> bandGains { 1.0f, 1.0f, 1.0f };
    };

    static constexpr double crossoverQ = 0.707;

    MultibandDynamics() = default;

    /** Prepares every filter, compressor and limiter for stereo at the sample rate. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the crossover states. */
    void reset() noexcept;

    /** The per-block settings tables for the chain, voice mode and macros. */
    static Settings settingsFor (const Inputs& inputs) noexcept;

    /** What one piece's settings are made of, read from the chain's view of it. */
    static Inputs inputsFor (const PieceView& piece) noexcept;

    /** Redesigns the crossovers and sets the compressors, limiters and band gains; no allocation. */
    void apply (const Settings& settings) noexcept;

    /** Splits, compresses, limits (when enabled) and recombines the first two channels in
        place, any number of samples. A mono block is split as if its right channel were its
        left. */
    void process (juce::AudioBuffer<float>& block) noexcept;

    const Settings& getSettings() const noexcept { return current; }

    /** Whether the bands' gain law may take two frames at once in eight lanes where the
        processor has AVX2 (the default) or only the four-lane form every x86-64 runs; both give
        the same samples. */
    void allowWideKernels (bool allowed) noexcept { wideKernels = allowed && simd::hasAvx2(); }

private:
    using Float4 = lanes::Float4;
    using Double2 = lanes::Double2;

    /** One crossover section for both channels (left and right lanes). */
    using Section = BiquadSection<Double2>;

    /** The envelopes and coefficients of one compressor per band and channel: lanes A are
        low left, low right, mid left, mid right; lanes B are high left, high right, twice. */
    struct BandCompressors
    {
        lanes::CompressorLanes a, b;
        Float4 envelopeA {}, envelopeB {};
        void set (int band, const lanes::CompressorDesign& design) noexcept;
    };

    struct Kernel;

    // The framework's limiter: a fixed first compressor, then a very fast one at the limiter's
    // threshold, an output gain that ramps over 1 ms to a new target, and a clip at full scale.
    static constexpr float limiterFirstThresholdDb = -10.0f, limiterFirstRatio = 4.0f;
    static constexpr float limiterFirstAttackMs = 2.0f, limiterFirstReleaseMs = 200.0f;
    static constexpr float limiterSecondRatio = 1000.0f, limiterSecondAttackMs = 0.001f;
    static constexpr double limiterGainRampSeconds = 0.001;

    static float limiterOutputGain (float thresholdDb) noexcept;

    double sampleRate = 44100.0;
    Section lowPass1, highPass1, lowPass2, highPass2; // the crossovers, left and right
    BandCompressors compressors;
    BandCompressors limiterFirst, limiterSecond; // the two compressors in series of each band limiter
    std::array<lanes::LinearRamp, numBands> limiterOutputGains;
    Settings current;
    double designedLowHz = -1.0, designedHighHz = -1.0;
    bool dynamicsApplied = false; // false until the first settings after prepare are handed on
    bool wideKernels = simd::hasAvx2();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandDynamics)
};
} // namespace orvane

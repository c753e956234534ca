// The glue compressor that ties the voice together, and the body / loudness makeup gain.
// Chain: makeup after the air exciter; glue after width, before the reverbs.
// Units: threshold dB, ratio, attack and release ms, gains linear.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/dynamics/CompressorLanes.h"

namespace orvane
{
struct PieceView;

/**
    The broadband glue compressor after the width stage: a gentle, slow compressor that ties
    the voice together. Its settings follow the loud (and, on stage, smart) amounts.

    It computes what the framework's peak compressor computes (per-channel peak ballistics,
    gain (level / threshold)^(1 / ratio - 1) above threshold), the two channels side by side;
    only the power is approximated (see lanes::power).
*/
class GlueCompressor final
{
public:
    /** With the multiband stage running, "dynpct" at or above this hands the job to it. */
    static constexpr float multibandHandOver = 0.35f;
    /** The glue's share of "dynpct" while the multiband stage also runs. */
    static constexpr float weightBesideMultiband = 0.35f;

    struct Settings
    {
        float thresholdDb = -18.0f, ratio = 1.65f, attackMs = 28.0f, releaseMs = 148.0f;
    };

    GlueCompressor() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** Threshold 3.7 Loud - 20.5 dB; ratio 1.12 + 0.28 Loud (Mix / Master) or
        1.26 + 0.62 Loud + 0.17 SmartL (Live Performance). */
    static Settings settingsFor (float loud, float smart, bool mixMasterChain) noexcept;

    /** Whether the glue runs after a multiband stage that did (or did not) run. */
    static bool runsBeside (bool multibandRan, float dynamicsMix) noexcept;

    /** Its blend weight: "dynpct" x on-factor, times 0.35 beside the multiband stage. */
    static float blendWeight (float dynamicsMix, float onFactor, bool multibandRan) noexcept;

    /** Takes the settings; the coefficients are recomputed only when a value changed. */
    void apply (const Settings& settings) noexcept;

    /** Compresses the first two channels in place. */
    void process (juce::AudioBuffer<float>& block) noexcept;

private:
    double sampleRate = 44100.0;
    lanes::CompressorLanes compressor; // every lane the same compressor
    lanes::Float4 envelope {};         // left, right, left, right
    Settings applied;
    bool settingsApplied = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlueCompressor)
};

/** The body / loudness makeup gain that follows the air exciter. */
struct MakeupGain
{
    /** The per-microphone weight, indexed by "mic" (0 "Flat" .. 14); 0 outside the list. */
    static float microphoneWeight (int mic) noexcept;

    struct Inputs
    {
        bool voiceMode = false;
        bool popFilter = false;
        int mic = 0;
        float loud = 0.0f, sub = 0.0f;
        float makeupScale = 0.0f; // "makeuppct"

        /** The makeup's inputs for one piece, read from the chain's view of it. */
        static Inputs from (const PieceView& piece) noexcept;
    };

    /** G = 1 + clamp01 ("makeuppct") (m B - 1). */
    static float gainFor (const Inputs& inputs) noexcept;
};
} // namespace orvane

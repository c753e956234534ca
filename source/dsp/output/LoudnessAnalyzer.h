// The loudness meter: K-weighted integrated loudness over the last four minutes and the
// short-term follower the loudness match reads. Chain: after auto-gain, before the match;
// measures only. Units: LUFS.
#pragma once

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/FloatLanes.h"
#include "dsp/blocks/ElapsedTime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orvane
{
/**
    The plug-in's loudness meter: K-weighted integrated loudness over the last four minutes
    (600 gating blocks of 0.4 s, absolute gate at -70 LUFS, relative gate 10 LU below the
    absolute-gated level). The short-term follower is ShortTermLoudness, below.

    The channels' mean squares are summed as ITU-R BS.1770 sums them, so a stereo signal
    reads what standard meters read; a mono buffer counts as one channel.

    Everything is sized at construction and prepare: measuring never allocates.
*/
class LoudnessAnalyzer final
{
public:
    static constexpr int historySize = 600;
    static constexpr float silenceLufs = -70.0f;

    LoudnessAnalyzer() = default;

    /** Designs the K-weighting for the rate and clears the history (back to -70). */
    void prepare (double sampleRate);

    /** K-weights the block (the first two channels) into the gating sums; every completed
        gating block updates the integrated loudness. */
    void process (const juce::AudioBuffer<float>& block) noexcept;

    /** The integrated loudness as of the last completed gating block, -70 before any. */
    float getIntegratedLufs() const noexcept { return integratedLufs; }

    int getGatingBlockLength() const noexcept { return blockLength; }
    int getFilledBlocks() const noexcept { return filled; }

private:
    void completeGatingBlock() noexcept;

    double sampleRate = 44100.0;
    int blockLength = 17640;
    double sum = 0.0;
    int count = 0;
    std::array<float, historySize> history {};
    std::array<double, historySize> historyEnergy {}; // each entry's mean square, kept so gating needs no pow
    int writeIndex = 0;
    int filled = 0;
    float integratedLufs = silenceLufs;

    /** One K-weighting stage in float, as the meter was voiced (the coefficients rounded to
        float): the left channel in lane 0, the right in lane 1. */
    using Section = BiquadSection<FloatLanes>;

    static void design (Section& section, const BiquadCoefficients& c) noexcept;

    // Stage 1 (38 Hz high-pass) and stage 2 (+4 dB shelf at 1.5 kHz).
    std::array<Section, 2> kWeighting {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessAnalyzer)
};

/**
    The short-term follower the loudness match reads: the unweighted loudness of each analysis
    window (a fixed duration, carried across the chain's pieces), followed 22 % of the way per
    reference block of 512 samples at 48 kHz. So it moves with time, not with the host's
    blocks.

    Within a window the reading already counts what has been heard of it: the piece that
    completes the window commits the step, the pieces before it read the same step taken with
    the window so far. A reading that waited for the window to end would reach the loudness
    match one window late in small host blocks, and let every hit through a little louder than
    in blocks of a whole window.
*/
class ShortTermLoudness final
{
public:
    /** Back to -70 LUFS, with no window in progress. */
    void reset() noexcept;

    /** Adds a piece (the first two channels, their mean squares summed) and returns the
        reading with the window so far; the piece that completes an analysis window commits
        it. */
    float measure (const juce::AudioBuffer<float>& piece, bool completesWindow, double sampleRate) noexcept;

    float getLufs() const noexcept { return lufs; }

    /** Drops the window in progress and keeps the reading. */
    void forgetWindow() noexcept { window.clear(); }

private:
    WindowMean window;
    float lufs = LoudnessAnalyzer::silenceLufs;
};
} // namespace orvane

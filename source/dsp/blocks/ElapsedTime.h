// Steps and windows by elapsed time. The chain's slow smoothings, holds and per-block analyses
// are tuned on a reference block of 512 samples at 48 kHz (about 10.7 ms); whatever blocks the
// host actually sends, and at whatever rate, they move by the time a piece spans, so a master
// sounds the same at 32 samples as at 4096 and at 44.1 kHz as at 192 kHz.
// Units: samples, Hz, shares 0..1.
#pragma once

#include <cmath>

namespace orvane
{
namespace referenceblock
{
    /** The block the per-block steps are tuned on: 512 samples at 48 kHz. */
    constexpr double seconds = 512.0 / 48000.0;

    /** How many reference blocks numSamples span at sampleRate (exactly 1 for 512 at 48 kHz). */
    inline double elapsed (int numSamples, double sampleRate) noexcept
    {
        return (double) numSamples * 48000.0 / (512.0 * (sampleRate > 0.0 ? sampleRate : 48000.0));
    }

    /** The length of an analysis window at sampleRate: the reference block, in whole samples. */
    inline int windowSamples (double sampleRate) noexcept
    {
        const auto samples = (int) std::lround (seconds * sampleRate);
        return samples > 1 ? samples : 1;
    }
} // namespace referenceblock

/**
    The share of the way a smoothing that moves by perBlock of the difference in every reference
    block moves in `blocks` reference blocks: 1 - (1 - perBlock)^blocks. One reference block
    gives perBlock itself, exactly.
*/
template <typename T>
T stepShare (T perBlock, double blocks) noexcept
{
    if (blocks == 1.0)
        return perBlock;
    return T (1) - (T) std::pow (1.0 - (double) perBlock, blocks);
}

/**
    stepShare for one perBlock share, remembering the last duration it was asked for: most
    pieces of a run of host blocks are equally long, and the power is then computed once. The
    same duration gives the same share to the bit, so nothing moves.
*/
template <typename T>
class StepShareMemo
{
public:
    explicit constexpr StepShareMemo (T perBlockShare) noexcept
        : perBlock (perBlockShare)
        , share (perBlockShare)
    {
    }

    T operator() (double blocks) noexcept
    {
        if (blocks != lastBlocks)
        {
            share = stepShare (perBlock, blocks);
            lastBlocks = blocks;
        }
        return share;
    }

private:
    T perBlock;
    double lastBlocks = 1.0; // stepShare (perBlock, 1) is perBlock itself
    T share;
};

/**
    The grid of fixed-length analysis windows that the chain's per-block analyses (hit
    detection, short-term level, correlation, ducking, auto-gain levels) measure over. It
    counts the samples processed since prepare; the driver cuts every host block where a window
    ends, so a window's result is known at the end of the piece that completes it and applies
    from there, whatever the host's block sizes.
*/
class AnalysisWindow final
{
public:
    void prepare (double sampleRate) noexcept
    {
        length = referenceblock::windowSamples (sampleRate);
        filled = 0;
    }

    void reset() noexcept { filled = 0; }

    /** Samples until the current window is complete. */
    int remaining() const noexcept { return length - filled; }

    /** Whether a piece of numSamples starting now completes the window. */
    bool completedBy (int numSamples) const noexcept { return numSamples >= remaining(); }

    /** Counts a processed piece; it must not cross the end of the window. */
    void advance (int numSamples) noexcept
    {
        filled += numSamples;
        if (filled >= length)
            filled = 0;
    }

    int getLength() const noexcept { return length; }

private:
    int length = 512;
    int filled = 0;
};

/** A mean carried over the pieces of one analysis window. */
struct WindowMean
{
    double sum = 0.0;
    int count = 0;

    void add (double valueSum, int numSamples) noexcept
    {
        sum += valueSum;
        count += numSamples;
    }

    /** The mean so far (0 with nothing added). */
    double mean() const noexcept { return count > 0 ? sum / count : 0.0; }

    void clear() noexcept { *this = {}; }
};
} // namespace orvane

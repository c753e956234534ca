// The true-peak measurement: a stereo signal reconstructed at sixteen times its rate by a
// windowed-sinc interpolator, and the largest magnitude of the reconstruction. Measures only.
// Units: linear magnitudes (1 = full scale); the reconstruction lags the input by
// latencySamples samples.
#pragma once

#include <array>

namespace orvane
{
/**
    Reconstructs a stereo signal at sixteen positions per sample (a Kaiser-windowed sinc cut off
    at the Nyquist frequency, 96 taps per position) and reports the largest magnitude, streaming
    across calls. The meter reads its output with it, the limiter holds its output under the
    ceiling with it, and an offline measurement can use it the same way.

    It works in two passes over each piece. The first estimates four of the sixteen positions
    per sample (the samples themselves, the half-sample points with the full interpolator, and
    the quarter points from those with a short one), which a band-limited signal can overshoot
    between by at most 1 / cos (pi / 8), about 0.69 dB. The second computes all sixteen
    positions with the full interpolator only where the first came within 0.9 dB of the
    largest magnitude found so far (or of the level a caller asks about): near the peaks, and
    so a small share of the samples of most material. Both passes take the AVX2 path where the
    processor has it; every path sums each tap in the same order, so the results are the same
    to the bit on every machine.

    The reconstruction between two samples needs the samples that follow them: every figure
    lags the input by latencySamples samples. flush() measures what is still owed once the
    input ends (the reconstruction of the last samples, with silence after them).
*/
class TruePeakDetector final
{
public:
    static constexpr int oversampling = 16;
    static constexpr int tapsPerPhase = 96;

    /** How many samples the measured interval trails the newest sample given: the
        interpolator's half window, and one more sample on either side for the first pass. */
    static constexpr int latencySamples = tapsPerPhase / 2 + 1;

    TruePeakDetector();

    /** Clears the history. The detector works in pieces of its own size, so any block size
        is accepted; the sample rate does not change the reconstruction (it is designed
        relative to the rate). */
    void prepare (double sampleRate, int maximumBlockSize) noexcept;
    void reset() noexcept;

    /** Takes numSamples samples of left and right (right null: a mono signal) and returns the
        largest reconstructed magnitude of both channels over the intervals they complete.
        A caller that only needs to know whether that passes floor (a meter whose reading
        already stands higher) gives it: a result above floor is then still exact, and one at
        or under it means the signal did not pass floor, at a fraction of the cost. */
    float process (const float* left, const float* right, int numSamples, float floor = 0.0f) noexcept;

    /** The largest reconstructed magnitude over what the input so far still owes: the last
        latencySamples intervals and the ringing after them, as if silence followed. Leaves
        the detector reset. */
    float flush() noexcept;

    /** Takes the samples into the history without measuring them, for a caller that needs
        no figure for a while but must be able to measure the samples that follow. */
    void skip (const float* left, const float* right, int numSamples) noexcept;

    /**
        The same input, with one figure per sample: peaks[i] is the largest reconstructed
        magnitude of both channels over the interval that ends latencySamples before sample i
        (from the sample before it, exclusive, to it, inclusive). Exact (all sixteen positions)
        wherever it may reach 0.9 dB under level or more; elsewhere the four-position estimate,
        which is then under level, or 0 where no sample nearby is large enough to reach level.
    */
    void localPeaks (const float* left, const float* right, int numSamples, float* peaks, float level) noexcept;

private:
    static constexpr int chunkSize = 256;
    static constexpr int historyLength = tapsPerPhase + 3;

    enum class Threshold
    {
        runningMaximum, // the meter: near the largest value found in the call, or the floor given
        fixedLevel      // the limiter: near a level given
    };

    /** One piece of at most chunkSize samples; writes per-sample figures when peaks is given. */
    float processChunk (const float* left, const float* right, int numSamples, float* peaks, Threshold threshold,
                        float level, float runningMaximum) noexcept;

    /** Moves the last historyLength samples of a piece of n to the front of the lines. */
    void keepHistoryAfter (int n) noexcept;

    // The input, after the history of the previous piece, per channel.
    alignas (32) std::array<float, historyLength + chunkSize + 8> lineLeft {}, lineRight {};
    alignas (32) std::array<float, chunkSize + 8> coarseLeft {}, coarseRight {};
    alignas (32) std::array<float, chunkSize + 12> mids {}; // the first pass's half-sample points

    // The intervals the second pass measures (each by the start of its window, one entry per
    // channel), and their figures.
    static constexpr int exactBatch = 4;
    std::array<const float*, 2 * chunkSize> windows {};
    std::array<float, 2 * chunkSize> exact {};
};
} // namespace orvane

// The limiter's last step: a short look-ahead gain that keeps the clipped signal's true peak
// (its reconstruction between the samples) under the ceiling. Chain: inside the limiter, after
// the oversampled clip and before the "limpct" blend. Units: linear gains; delay in samples.
#pragma once

#include <juce_core/juce_core.h>

#include "dsp/output/TruePeakDetector.h"

#include <array>
#include <vector>

namespace orvane
{
/**
    Holds the true peak of a stereo signal under a ceiling by lowering its gain, ahead of time,
    where the signal reconstructed between its samples would pass it.

    The detector gives each sample the largest reconstructed magnitude of both channels over
    the interval up to it. Where that passes the ceiling, the gain the interval needs is
    ceiling / peak. The gain applied is the least of those needs over a window that reaches
    attackSeconds ahead of the sample and holdSeconds either side of it, recovering with
    releaseSeconds where the needs go away, and averaged over attackSeconds: so it slides down
    in a straight line before an over, stays at or under every need around it, and comes back
    smoothly. Both channels take the same gain, so the stereo image stays.

    Where nothing passes the ceiling the gain is exactly 1, and the signal comes out as it went
    in, only later. The delay (the detector's and the look-ahead) is carried whether or not the
    hold is engaged, so engaging it moves nothing in time.
*/
class TruePeakHold final
{
public:
    static constexpr double attackSeconds = 0.001;
    static constexpr double holdSeconds = 0.00005;
    static constexpr double releaseSeconds = 0.02;

    TruePeakHold() = default;

    /** Sizes the delay and the look-ahead for the rate; any block size is accepted. */
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** The delay at a sample rate, in whole samples: the detector's and the look-ahead's. */
    static int latencyAt (double sampleRate) noexcept;

    /** The delay at the prepared rate (0 before prepare). */
    int getLatencySamples() const noexcept { return delay; }

    /** Delays the samples in place by the latency and, when holding, keeps their true peak at
        or under ceiling (a linear gain). right may be null (a mono signal). Not holding, the
        detector still hears the signal, so holding can start at any block. */
    void process (float* left, float* right, int numSamples, float ceiling, bool holding) noexcept;

    /** The gain applied to the last sample processed, for tests. */
    float getCurrentGain() const noexcept { return lastGain; }

private:
    struct Timing
    {
        int attack = 1; // the gain's averaging length, samples
        int hold = 0;   // samples either side of an over that the gain stays under its need
        int delay = 0;
    };
    static Timing timingAt (double sampleRate) noexcept;

    void clearGainState() noexcept;
    /** Takes the next sample's need and returns the sum the gain averages over the attack
        (attack itself while nothing is under 1): the gain is that sum / attack, at most 1. */
    double nextAverageSum (float need) noexcept;

    static constexpr int chunkSize = 256;

    TruePeakDetector detector;
    std::array<float, chunkSize> peaks {};

    // The signal's delay line, one per channel.
    std::vector<float> lineLeft, lineRight;
    int linePosition = 0;

    // The least need over the window: a queue of (sample, need) whose needs rise front to back.
    std::vector<float> queueNeed;
    std::vector<juce::int64> queueSample;
    int queueFront = 0, queueSize = 0;
    juce::int64 sampleCount = 0;

    // The release and the average.
    double release = 1.0; // in double: in float, the last steps toward 1 would round away
    double releaseCoefficient = 0.0;
    std::vector<float> averageLine;
    int averagePosition = 0;
    double averageSum = 0.0;
    int belowOne = 0; // entries of the average under 1: none, and the gain is exactly 1

    int attack = 1, window = 1, delay = 0;
    float lastGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakHold)
};
} // namespace orvane

// ANALYZE (5 s) and CALIBRATE (4 s): one-shot measurements of the conditioned input that set
// parameters when they complete. Chain: before the parameter snapshot; they never touch audio.
// Units: levels in dB (floored at -100), ceiling in dB, gate / loud / smart 0..1.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace orvane
{
/** The parameters a completed CALIBRATE writes, in the order it writes them (the values come
    from CalibrateResults::writtenValues, in the same order). */
inline constexpr const char* calibrateWrites[] { "gate", "loudness", "smart" };

/** The parameters a completed ANALYZE writes, in the order it writes them (the values come
    from AnalyzeResults::writtenValues, in the same order). */
inline constexpr const char* analyzeWrites[] { "limiterceiling", "transientattack", "transientsustain", "punchknobon",
                                               "limiteron",      "loudnessmatch",   "outputtarget" };

/** What a completed CALIBRATE sets and shows. */
struct CalibrateResults
{
    float gate = 0.0f;  // written to "gate"
    float loud = 0.0f;  // written to "loudness"
    float smart = 0.0f; // written to "smart"
    float floorDb = -100.0f;
    float peakDb = -100.0f;

    /** The plain values written to calibrateWrites, in its order. */
    std::array<float, std::size (calibrateWrites)> writtenValues() const noexcept { return { gate, loud, smart }; }
};

/** What a completed ANALYZE sets and shows. */
struct AnalyzeResults
{
    float rmsDb = -100.0f;
    float peakDb = -100.0f;
    float programLufs = -100.0f; // estimated from the RMS level
    float ceilingDb = -1.1f;     // written to "limiterceiling"
    float attack = 0.0f;         // written to "transientattack"
    float sustain = 0.0f;        // written to "transientsustain"
    int outputTarget = 2;        // written to "outputtarget"

    /** The plain values written to analyzeWrites, in its order: the ceiling, the transient
        shaper's attack and sustain, its switch, the limiter's, loudness matching, the target. */
    std::array<float, std::size (analyzeWrites)> writtenValues() const noexcept
    {
        return { ceilingDb, attack, sustain, 1.0f, 1.0f, 1.0f, (float) outputTarget };
    }
};

/** The CALIBRATE results from what the capture measured: RMS of the louder channel, its
    peak, and the noise floor the tracker settled on (1.0 when it never got set). */
CalibrateResults calibrateResultsFor (double rms, float peak, float floor) noexcept;

/** The ANALYZE results from the measured RMS and peak levels (dB, floored at -100) and the
    chain the processor runs. */
AnalyzeResults analyzeResultsFor (float rmsDb, float peakDb, bool mixMasterChain) noexcept;

/** What CALIBRATE accumulates: the peak, RMS and noise floor of the louder channel. */
struct CalibrateMeasure
{
    static constexpr double seconds = 4.0;

    float peak = 0.0f;
    double sumSquares = 0.0;
    int count = 0;
    float floor = 1.0f;     // 1.0: not yet set
    float envelope = -1.0f; // below 0: not yet set

    void add (const float* left, const float* right, int numSamples) noexcept;
    CalibrateResults results() const noexcept;
};

/** What ANALYZE accumulates: the RMS level of the mid signal and the peak of both channels. */
struct AnalyzeMeasure
{
    static constexpr double seconds = 5.0;

    double sumSquares = 0.0;
    int count = 0;
    float peak = 0.0f;

    void add (const float* left, const float* right, int numSamples) noexcept;
    AnalyzeResults results (bool mixMasterChain) const noexcept;
};

/**
    One capture of the conditioned input: counts Measure::seconds of samples down from the
    block that starts it, whatever the block sizes, and hands each block (cut at the end of the
    count) to its measurement. Audio thread only.
*/
template <typename Measure>
class LevelCapture
{
public:
    static constexpr double seconds = Measure::seconds;

    /** Starts, or restarts, a capture of seconds x sampleRate samples (truncated, at least one). */
    void start (double sampleRate) noexcept
    {
        totalSamples = remainingSamples = lengthInSamples (sampleRate, seconds);
        measure = Measure {};
    }

    void stop() noexcept { remainingSamples = 0; }

    bool isRunning() const noexcept { return remainingSamples > 0; }
    int getTotalSamples() const noexcept { return totalSamples; }
    float getProgress() const noexcept { return 1.0f - (float) remainingSamples / (float) std::max (totalSamples, 1); }

    /** Measures the block while running; true when this block completed the capture. */
    bool process (const float* left, const float* right, int numSamples) noexcept
    {
        if (remainingSamples <= 0)
            return false;

        const auto n = std::min (std::max (numSamples, 0), remainingSamples);
        measure.add (left, right, n);
        remainingSamples -= n;
        return remainingSamples == 0;
    }

    const Measure& getMeasure() const noexcept { return measure; }

private:
    static int lengthInSamples (double sampleRate, double lengthSeconds) noexcept
    {
        const auto samples = std::isfinite (sampleRate) ? sampleRate * lengthSeconds : 0.0;
        return samples >= 1.0 ? (int) std::min (samples, (double) std::numeric_limits<int>::max()) : 1;
    }

    int totalSamples = 0;
    int remainingSamples = 0;
    Measure measure;
};

using CalibrateCapture = LevelCapture<CalibrateMeasure>;
using AnalyzeCapture = LevelCapture<AnalyzeMeasure>;

/**
    The parameters a completed capture writes, found once so the audio thread never looks
    one up by name. Writes go through the host like a user's change; an identifier the
    layout lacks is skipped and the others are still written.
*/
class CaptureParameters
{
public:
    explicit CaptureParameters (juce::AudioProcessorValueTreeState& state);

    void write (const CalibrateResults& results) const noexcept;
    void write (const AnalyzeResults& results) const noexcept;

    /** The chain the processor is set to right now ("chainmode" below 0.5: Mix / Master). */
    bool mixMasterChain() const noexcept;

private:
    std::array<juce::RangedAudioParameter*, std::size (calibrateWrites)> calibrateTargets {};
    std::array<juce::RangedAudioParameter*, std::size (analyzeWrites)> analyzeTargets {};
    const std::atomic<float>* chainMode = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CaptureParameters)
};
} // namespace orvane

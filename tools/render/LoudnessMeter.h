#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include "dsp/output/TruePeakDetector.h"

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace orvane::render
{
/** Loudness figures of a whole programme; silence reads as minus infinity. */
struct LoudnessFigures
{
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double loudnessRangeLu = 0.0;
    double truePeakDbtp = -std::numeric_limits<double>::infinity();
    double samplePeakDbfs = -std::numeric_limits<double>::infinity();
};

/**
    Measures a programme to ITU-R BS.1770 / EBU R128 with libebur128: integrated loudness,
    loudness range, true peak and sample peak over everything added: the reference the
    renderer's own meter is held to in the tests.

    Each channel counts with its BS.1770 weight as a front channel, so a mono file reads as
    one loudspeaker and a stereo file as two.
*/
class LoudnessMeter final
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    /** False when libebur128 refused the channel count or sample rate. */
    bool isValid() const noexcept { return state != nullptr; }

    int getNumChannels() const noexcept { return channels; }

    /** Adds frames [start, start + numFrames) of the first getNumChannels() channels (the last
        channel stands in for missing ones). */
    void addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    LoudnessFigures getFigures() const;

private:
    ebur128_state* state = nullptr;
    int channels = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};

/**
    The renderer's own meter, ITU-R BS.1770-4 / EBU R128 over a stream, at the cost of two
    filters per channel and sample: K-weighting in double precision, the energy summed in
    100 ms segments, and from those the 400 ms gating blocks every 100 ms (integrated
    loudness, absolute and relative gate), the 3 s short-term windows every second (loudness
    range, EBU Tech 3342) and every 100 ms (the picture's curve). Its figures match
    libebur128's to a few thousandths of a LU. Sample peak by the samples; the true peak by
    the chain's own detector (a 16x reconstruction, which a 4x meter such as libebur128's
    reads low on clipped masters), per segment too. The figures are read once the whole
    programme has been added.
*/
class ProgrammeMeter final
{
public:
    ProgrammeMeter (int numChannels, double sampleRate);
    ~ProgrammeMeter();

    bool isValid() const noexcept { return sampleRate >= 1.0; }
    int getNumChannels() const noexcept { return channels; }

    /** Adds frames [start, start + numFrames) of the first getNumChannels() channels. */
    void addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    LoudnessFigures getFigures() const;

    /** The reading every 100 ms: the short-term loudness (3 s ending there) and the highest
        true peak of the 100 ms, both in dB; minus infinity for silence. */
    struct Step
    {
        double endSeconds = 0.0;
        double shortTermLufs = 0.0;
        double truePeakDbtp = 0.0;
    };

    std::vector<Step> getSteps() const;

private:
    void addSegment (int start, int numFrames, const juce::AudioBuffer<float>& buffer);

    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    int channels;
    double sampleRate;
    int segmentFrames;
    std::array<Biquad, 2> shelf, highPass;
    std::array<double, 2> samplePeak { 0.0, 0.0 };
    double segmentEnergy = 0.0, segmentTruePeak = 0.0;
    int inSegment = 0;
    std::vector<double> energies; // K-weighted sums of squares of each whole segment, channels added
    std::vector<float> truePeaks; // the highest true peak of each whole segment
    double overallTruePeak = 0.0;
    mutable orvane::TruePeakDetector truePeak; // flushed once, when the figures are read
    mutable double flushedTruePeak = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgrammeMeter)
};

/** 20 log10 of a linear peak; minus infinity for zero. */
double linearToDecibels (double linear);
} // namespace orvane::render

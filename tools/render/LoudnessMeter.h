#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <limits>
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
    loudness range, true peak and sample peak over everything added, or only what a
    narrower set of measures asks for.

    Each channel counts with its BS.1770 weight as a front channel, so a mono file reads as
    one loudspeaker and a stereo file as two.
*/
class LoudnessMeter final
{
public:
    enum class Measures
    {
        programme, // integrated, loudness range, true peak, sample peak
        running    // short-term loudness and the true peak of the latest frames
    };

    LoudnessMeter (int numChannels, double sampleRate, Measures measures = Measures::programme);
    ~LoudnessMeter();

    /** False when libebur128 refused the channel count or sample rate. */
    bool isValid() const noexcept { return state != nullptr; }

    int getNumChannels() const noexcept { return channels; }

    /** Adds frames [start, start + numFrames) of the first getNumChannels() channels (the last
        channel stands in for missing ones). */
    void addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    LoudnessFigures getFigures() const;

    /** The loudness of the last 3 s (running measures); minus infinity while too quiet. */
    double getShortTermLufs() const;

    /** The highest true peak, linear, of the frames the last addFrames() call added. */
    double getLatestTruePeak() const;

private:
    ebur128_state* state = nullptr;
    int channels = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};

/** 20 log10 of a linear peak; minus infinity for zero. */
double linearToDecibels (double linear);
} // namespace orvane::render

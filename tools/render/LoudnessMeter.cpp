#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

namespace orvane::render
{
double linearToDecibels (double linear)
{
    if (! (linear > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 (linear);
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, Measures measures)
    : channels (numChannels)
{
    if (numChannels < 1 || ! (sampleRate >= 1.0))
        return;

    const auto mode = measures == Measures::programme
                          ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK
                          : EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK;
    state = ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate), mode);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (state == nullptr || numFrames <= 0)
        return;

    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* src = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = src[i];
    }

    ebur128_add_frames_float (state, interleaved.data(), (size_t) numFrames);
}

LoudnessFigures LoudnessMeter::getFigures() const
{
    LoudnessFigures figures;
    if (state == nullptr)
        return figures;

    // libebur128 answers minus infinity for a programme that never passes the absolute gate.
    auto value = 0.0;
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
        figures.loudnessRangeLu = value;

    auto truePeak = 0.0;
    auto samplePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }

    figures.truePeakDbtp = linearToDecibels (truePeak);
    figures.samplePeakDbfs = linearToDecibels (samplePeak);
    return figures;
}

double LoudnessMeter::getShortTermLufs() const
{
    auto value = -std::numeric_limits<double>::infinity();
    if (state != nullptr)
        ebur128_loudness_shortterm (state, &value);
    return value;
}

double LoudnessMeter::getLatestTruePeak() const
{
    auto peak = 0.0, value = 0.0;
    for (int ch = 0; state != nullptr && ch < channels; ++ch)
        if (ebur128_prev_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            peak = std::max (peak, value);
    return peak;
}
} // namespace orvane::render

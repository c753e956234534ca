#include "dsp/input/AntiPopFilter.h"

#include "dsp/blocks/FloatLanes.h"
#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float baseCutoffHz = 35.0f;
} // namespace

void AntiPopFilter::prepare (double newSampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);
    sampleRate = newSampleRate;
    setCutoff (baseCutoffHz);
    reset();
}

void AntiPopFilter::reset() noexcept
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
}

float AntiPopFilter::cutoffFor (bool popFilter, bool stageVenue) noexcept
{
    const auto cutoff = (popFilter ? 70.0f : baseCutoffHz) + (stageVenue ? 20.0f : 0.0f);
    return juce::jlimit (35.0f, 110.0f, cutoff);
}

void AntiPopFilter::setCutoff (float cutoffHz) noexcept
{
    // The framework's state-variable design, with its types: the warped gain and the damping
    // are rounded to float, the normalisation is formed in double from them.
    const auto resonance = (float) (1.0 / std::sqrt (2.0));
    const auto r2 = (float) (1.0 / resonance);
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));
    gPlusR2 = g + r2;
}

void AntiPopFilter::process (juce::AudioBuffer<float>& block, float cutoffHz, float blend) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    setCutoff (cutoffHz);

    const auto a = clamp01 (blend);
    const auto fullyFiltered = a >= 0.999f;

    const auto stereo = numChannels > 1;
    auto* left = block.getWritePointer (0);
    auto* right = stereo ? block.getWritePointer (1) : left;

    // Both channels in one register. A mono block runs through both lanes from the left
    // state, so the lanes agree and the right channel's own state is left alone.
    auto z1 = FloatLanes::pair (s1[0], s1[stereo ? 1 : 0]);
    auto z2 = FloatLanes::pair (s2[0], s2[stereo ? 1 : 0]);
    const auto gain = FloatLanes::broadcast (g);
    const auto norm = FloatLanes::broadcast (h);
    const auto damping = FloatLanes::broadcast (gPlusR2);
    const auto wet = FloatLanes::broadcast (a);
    const auto dryWeight = FloatLanes::broadcast (1.0f - a);

    const auto run = [&] (auto mixDry)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = loadPair (left, right, i);
            const auto highPass = norm * (x - z1 * damping - z2);
            const auto bandStep = highPass * gain;
            const auto bandPass = bandStep + z1;
            z1 = bandStep + bandPass;
            const auto lowStep = bandPass * gain;
            const auto lowPass = lowStep + z2;
            z2 = lowStep + lowPass;

            // The blend of a dry copy, formed in place: wet x filtered + (1 - wet) x dry.
            const auto y = mixDry ? highPass * wet + x * dryWeight : highPass;
            storePair (y, left, right, i);
        }
    };

    if (fullyFiltered)
        run (std::false_type {});
    else
        run (std::true_type {});

    s1[0] = z1.lane0();
    s2[0] = z2.lane0();
    if (stereo)
    {
        s1[1] = z1.lane1();
        s2[1] = z2.lane1();
    }

    // The framework filter flushes tiny states to zero after every block; so does this one.
    for (auto* state : { &s1[0], &s1[1], &s2[0], &s2[1] })
        juce::dsp::util::snapToZero (*state);
}
} // namespace orvane

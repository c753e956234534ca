#include "dsp/input/TransientShaper.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/Biquad.h"
#include "dsp/chain/MacroMapping.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float defaultBandHz = 160.0f;
    constexpr double detectorQ = 0.707;
    constexpr float envelopeFloor = 4.0e-6f;
    constexpr int chunkSize = 64; // samples detected per pass, on the stack

    // Controls fall back to these when the shaper is switched off, so its envelopes and gain
    // keep their usual speeds while they settle.
    constexpr float idleSnap = 0.58f;
    constexpr float idleSmooth = 0.4f;
    constexpr float idleCeiling = 0.62f;

    float onePole (double timeMs, double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-1.0 / (timeMs * sampleRate / 1000.0)));
    }

    /** The ceiling control's curve c, from which both the boost scale and its limit follow. */
    float ceilingCurve (float ceiling, bool punchOn) noexcept
    {
        const auto value = punchOn ? ceiling : idleCeiling;
        return value < 0.0f ? 0.0f : std::pow (std::min (value, 1.0f), 0.72f);
    }
} // namespace

float TransientShaper::attackAmount (float attack, bool mixMasterChain) noexcept
{
    const auto l = logCurve (attack);
    const auto amount = clamp01 (1.16 * std::pow (std::min (std::pow (l, 0.54), 1.0), 0.82));
    return (float) amount * (mixMasterChain ? 0.4f : 1.0f);
}

float TransientShaper::sustainAmount (float sustain, bool mixMasterChain) noexcept
{
    return (float) std::pow (clamp01 (logCurve (sustain)), mixMasterChain ? 0.85 : 0.72);
}

float TransientShaper::boostLimitDb (float ceiling, bool punchOn, bool mixMasterChain) noexcept
{
    const auto c = ceilingCurve (ceiling, punchOn);
    return mixMasterChain ? 2.2f + 2.0f * c : 3.5f + 3.9f * c;
}

void TransientShaper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    detector.setCoefficients (bilinear::lowPass (sampleRate, defaultBandHz, detectorQ));
    designedBandHz = defaultBandHz;
    reset();
}

void TransientShaper::reset() noexcept
{
    detector.reset();
    for (auto& channel : channels)
    {
        channel.fastEnvelope = 0.0f;
        channel.slowEnvelope = 0.0f;
        channel.gainDb = 0.0f;
    }
}

void TransientShaper::process (juce::AudioBuffer<float>& block, const TransientSettings& settings) noexcept
{
    const auto mixMaster = settings.mixMasterChain;
    const auto punchOn = settings.punchOn;
    const auto attack = punchOn ? settings.attack : 0.0f;
    const auto sustain = punchOn ? settings.sustain : 1.0f;
    const auto active = punchOn && (attack > 1.0e-5f || sustain < 0.999f);

    const auto attackAmt = attackAmount (attack, mixMaster);
    const auto sustainAmt = sustainAmount (sustain, mixMaster);
    const auto sustainCoeff = onePole (5.0 + 195.0 * sustainAmt, sampleRate);

    const auto bandHz = juce::jlimit (70.0f, 340.0f, punchOn ? settings.bandHz : defaultBandHz);
    if (std::abs (bandHz - designedBandHz) > 0.2f)
    {
        detector.setCoefficients (bilinear::lowPass (sampleRate, bandHz, detectorQ));
        designedBandHz = bandHz;
    }

    const auto snapValue = punchOn ? settings.snap : idleSnap;
    const auto p = snapValue < 0.0f ? 0.0f : std::pow (std::min (snapValue, 1.0f), 0.62f);
    const auto attackCoeff = onePole (2.4 - 2.2 * p, sampleRate);
    const auto releaseCoeff = onePole (38.0 - 31.5 * p, sampleRate);

    const auto smoothValue = punchOn ? settings.smooth : idleSmooth;
    const auto slewMs = smoothValue < 0.0f ? 2.8 : 2.8 + 23.2 * std::pow (std::min (smoothValue, 1.0f), 0.88f);
    const auto slewCoeff = onePole (slewMs, sampleRate);

    const auto c = ceilingCurve (settings.ceiling, punchOn);
    const auto boostScale = mixMaster ? 2.05f + 1.8f * c : 3.35f + 3.1f * c;
    const auto upperDb = boostLimitDb (settings.ceiling, punchOn, mixMaster);
    const auto lowerDb = mixMaster ? -2.8f : -4.2f;

    const auto cutScale = mixMaster ? 3.2f : 5.5f;
    const auto cutDepth = mixMaster ? 0.12f : 0.18f + 0.42f * attackAmt;
    const auto sustainCut = cutScale * (1.0f - sustainAmt) * cutDepth;

    const auto numChannels = juce::jmin (block.getNumChannels(), (int) channels.size());
    const auto numSamples = block.getNumSamples();

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // The detector runs a chunk ahead for both channels; the envelopes and the gain follow.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, numSamples - start);
        float detected[2][chunkSize];
        detector.process (left + start, right != nullptr ? right + start : nullptr, detected[0], detected[1], n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& state = channels[(size_t) ch];
            auto* samples = (ch == 0 ? left : right) + start;
            auto e1 = state.fastEnvelope;
            auto e2 = state.slowEnvelope;
            auto g = state.gainDb;

            for (int i = 0; i < n; ++i)
            {
                const auto x = samples[i];
                const auto d = std::abs (detected[ch][i]);
                auto targetDb = 0.0f;

                if (active)
                {
                    e1 += (d - e1) * (e1 < d ? attackCoeff : releaseCoeff);
                    e2 += (d - e2) * sustainCoeff;

                    if (e1 > envelopeFloor || e2 > envelopeFloor)
                    {
                        // m: how far the fast envelope leads the slow one, i.e. how much this is an onset.
                        const auto m = juce::jlimit (0.0f, 1.0f, 0.5f * std::max (e1 - e2, 0.0f) / (e2 + 2.5e-5f));
                        const auto b0 = juce::jlimit (0.0f, 1.0f, e2 / (e1 + 1.0e-6f));
                        const auto b1 = 1.0f - 0.8f * std::min (2.0f * m, 1.0f);
                        const auto cut = sustainCut * b1 * b0;
                        targetDb = juce::jlimit (lowerDb, upperDb, m * attackAmt * boostScale - cut);
                    }
                }
                else
                {
                    e1 -= e1 * releaseCoeff;
                    e2 -= e2 * sustainCoeff;
                }

                g += (targetDb - g) * slewCoeff;
                samples[i] = x * juce::Decibels::decibelsToGain (g);
            }

            state.fastEnvelope = e1;
            state.slowEnvelope = e2;
            state.gainDb = g;
        }
    }
}
} // namespace orvane

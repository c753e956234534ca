#include "dsp/colour/Enhancers.h"

#include "dsp/blocks/FastTanh.h"
#include "dsp/blocks/Biquad.h"

#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr double airCutoffHz = 9800.0;
    constexpr double airQ = 0.707;
    constexpr double airEnvelopeSeconds = 0.026;
    constexpr double subSmootherRc = 0.00102680607; // about 155 Hz
    constexpr double kickDecaySeconds = 0.075;
    constexpr double kickPhaseStepNumerator = 314.159271; // 2 pi x 50 Hz
    constexpr int chunkSize = 64;                         // samples shaped per pass, on the stack
} // namespace

//==============================================================================
void AirExciter::prepare (double sampleRate)
{
    highPass.setCoefficients (bilinear::highPass (sampleRate, airCutoffHz, airQ));
    envelopeCoefficient = (float) (1.0 - std::exp (-1.0 / (airEnvelopeSeconds * juce::jmax (sampleRate, 1.0))));
    reset();
}

void AirExciter::reset() noexcept
{
    highPass.reset();
    envelopes = {};
}

float AirExciter::amountFor (const Inputs& in) noexcept
{
    const auto e = in.eqOn ? clamp01 (in.eqPct) : 1.0f;
    const auto v = in.voiceMode ? 0.72f : (in.popFilter ? 0.62f : 0.82f);
    const auto w = in.voiceMode ? 0.48f : 1.0f;
    const auto u = juce::jlimit (0.55f, 1.0f, 1.0f - 2.4f * in.cupped);
    return juce::jlimit (0.0f, 0.3f, (0.19f * in.air + 0.03f) * e * w * v * u);
}

float AirExciter::driveFor (float air) noexcept
{
    return 4.6f * air + 1.75f;
}

float AirExciter::levelGain (float envelope) noexcept
{
    const auto g = juce::jmin (1.0f, 340.0f * std::sqrt (juce::jmax (0.0f, envelope)));
    return g < levelGainFloor ? levelGainFloor : g;
}

void AirExciter::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    const auto alpha = envelopeCoefficient;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // The filter and the follower are recursions; the shaper runs four samples at a time
    // over each chunk they produced.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto m = juce::jmin (chunkSize, numSamples - start);
        float h[2][chunkSize], g[chunkSize], t[chunkSize];
        highPass.process (left + start, right != nullptr ? right + start : nullptr, h[0], h[1], m);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = (ch == 0 ? left : right) + start;
            auto env = envelopes[(size_t) ch];
            for (int i = 0; i < m; ++i)
            {
                env += alpha * (h[ch][i] * h[ch][i] - env);
                g[i] = amount * levelGain (env);
            }
            envelopes[(size_t) ch] = env;

            fastTanhScaled (h[ch], t, drive, m);
            for (int i = 0; i < m; ++i)
                x[i] += g[i] * (t[i] - 0.94f * h[ch][i]);
        }
    }
}

//==============================================================================
void SubHarmonics::prepare (double sampleRate) noexcept
{
    const auto dt = 1.0 / juce::jmax (1.0, sampleRate);
    coefficient = (float) (dt / (dt + subSmootherRc));
    reset();
}

void SubHarmonics::reset() noexcept
{
    smoothed = {};
}

float SubHarmonics::driveFor (float sub) noexcept
{
    return 3.4f * sub + 1.18f;
}

float SubHarmonics::amountFor (float sub, bool mixMasterChain) noexcept
{
    return (0.045f * sub + 0.01f) * (mixMasterChain ? 0.45f : 1.0f);
}

void SubHarmonics::process (juce::AudioBuffer<float>& block, float amount, float drive) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto s = smoothed[(size_t) ch];
        auto* x = block.getWritePointer (ch);

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const auto m = juce::jmin (chunkSize, numSamples - start);
            float smooth[chunkSize], t[chunkSize];
            for (int i = 0; i < m; ++i)
            {
                s += coefficient * (x[start + i] - s);
                smooth[i] = s;
            }
            fastTanhScaled (smooth, t, drive, m);
            for (int i = 0; i < m; ++i)
                x[start + i] += amount * (t[i] - smooth[i]);
        }

        smoothed[(size_t) ch] = s;
    }
}

//==============================================================================
void KickSubPulse::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    decayPerSample = std::exp (-1.0 / juce::jmax (1.0, kickDecaySeconds * sampleRate));
    reset();
}

void KickSubPulse::reset() noexcept
{
    phase = 0.0;
    envelope = 0.0f;
}

float KickSubPulse::levelFor (float sub) noexcept
{
    return 0.06f * juce::jmin (1.0f, 0.35f + 0.65f * sub);
}

void KickSubPulse::process (juce::AudioBuffer<float>& block, float punch, float mixCurve, float sub) noexcept
{
    const auto target = clamp01 (punch * mixCurve);
    const auto level = levelFor (sub);
    const auto step = kickPhaseStepNumerator / juce::jmax (1.0, sampleRate);
    const auto numSamples = block.getNumSamples();
    auto* left = block.getNumChannels() > 0 ? block.getWritePointer (0) : nullptr;
    auto* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;

    if (left == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += step;
        if (phase > juce::MathConstants<double>::twoPi)
            phase -= juce::MathConstants<double>::twoPi;

        envelope = juce::jmax ((float) (envelope * decayPerSample), target);
        if (envelope == 0.0f)
            continue; // nothing to add; the phase runs on regardless

        const auto p = (float) std::sin (phase) * envelope * level;
        left[i] += p;
        if (right != nullptr)
            right[i] += p;
    }
}

void KickSubPulse::decay (int numSamples) noexcept
{
    envelope = (float) (envelope * std::pow (decayPerSample, (double) juce::jmax (0, numSamples)));
}
} // namespace orvane

#include "dsp/dynamics/GlueCompressor.h"

#include "dsp/blocks/Units.h"

#include <iterator>

namespace orvane
{
void GlueCompressor::prepare (double sampleRate, int maximumBlockSize)
{
    compressor.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    settingsApplied = false;
    apply (Settings {});
    compressor.reset();
}

void GlueCompressor::reset() noexcept
{
    compressor.reset();
}

GlueCompressor::Settings GlueCompressor::settingsFor (float loud, float smart, bool mixMasterChain) noexcept
{
    const auto smartL = mixMasterChain ? 0.0f : smart;
    Settings s;
    s.attackMs = 28.0f;
    s.releaseMs = 148.0f;
    s.thresholdDb = 3.7f * loud - 20.5f;
    s.ratio = mixMasterChain ? 1.12f + 0.28f * loud : 1.26f + 0.62f * loud + 0.17f * smartL;
    return s;
}

bool GlueCompressor::runsBeside (bool multibandRan, float dynPct) noexcept
{
    return ! (multibandRan && dynPct >= multibandHandOver);
}

float GlueCompressor::blendWeight (float dynPct, float onFactor, bool multibandRan) noexcept
{
    return clamp01 (dynPct) * onFactor * (multibandRan ? weightBesideMultiband : 1.0f);
}

void GlueCompressor::apply (const Settings& settings) noexcept
{
    if (settingsApplied && settings.thresholdDb == applied.thresholdDb && settings.ratio == applied.ratio
        && settings.attackMs == applied.attackMs && settings.releaseMs == applied.releaseMs)
        return;

    applied = settings;
    settingsApplied = true;
    compressor.setThreshold (settings.thresholdDb);
    compressor.setRatio (settings.ratio);
    compressor.setAttack (settings.attackMs);
    compressor.setRelease (settings.releaseMs);
}

void GlueCompressor::process (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = (size_t) juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    auto audio = juce::dsp::AudioBlock<float> (block).getSubsetChannelBlock (0, numChannels);
    compressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
}

//==============================================================================
float MakeupGain::microphoneWeight (int mic) noexcept
{
    // In "mic" order: Flat, SM7B, D5, SM58, PGA58, e835, DPA 2028, d:facto, V7, Beta 58, OM7,
    // KSM 9, e945, EM-89D, D7.
    static constexpr float weights[] = { 0.0f,  0.10f, 0.0f,  0.05f, 0.04f, 0.06f, 0.03f, 0.02f,
                                         0.06f, 0.06f, 0.05f, 0.07f, 0.05f, 0.04f, 0.0f };
    return mic >= 0 && mic < (int) std::size (weights) ? weights[mic] : 0.0f;
}

float MakeupGain::gainFor (const Inputs& in) noexcept
{
    const auto weight = microphoneWeight (in.mic);
    const auto b = in.voiceMode ? 1.04f + 0.18f * in.loud : 1.02f + 0.2f * in.loud + 0.08f * in.sub;
    const auto m = in.voiceMode ? 1.0f + 0.05f * weight + (in.popFilter ? -0.0033f : 0.0f)
                                : 1.02f + 0.07f * in.sub + 0.05f * in.loud + 0.04f * juce::jmax (0.0f, weight);
    return 1.0f + clamp01 (in.makeupPct) * (m * b - 1.0f);
}
} // namespace orvane

#include "dsp/dynamics/GlueCompressor.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

#include "dsp/blocks/Units.h"

#include <iterator>

namespace orvane
{
MakeupGain::Inputs MakeupGain::Inputs::from (const PieceView& piece) noexcept
{
    const auto& s = piece.snapshot;
    Inputs in;
    in.voiceMode = s.voiceMode;
    in.popFilter = s.popFilter;
    in.mic = s.mic;
    in.loud = piece.amounts.loud;
    in.sub = piece.amounts.sub;
    in.makeupScale = s.makeupScale;
    return in;
}

void GlueCompressor::prepare (double newSampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize); // any block length is processed as it comes
    sampleRate = newSampleRate;
    settingsApplied = false;
    apply (Settings {});
    reset();
}

void GlueCompressor::reset() noexcept
{
    envelope = lanes::Float4 {};
}

namespace
{
    /** The glue's ratio in one chain: a line in the loud and smart amounts (Smart listens only
        in the Live chain). */
    struct GlueRatio
    {
        float base, perLoud, perSmart;
    };

    constexpr GlueRatio mixMasterRatio { 1.12f, 0.28f, 0.0f };
    constexpr GlueRatio liveRatio { 1.26f, 0.62f, 0.17f };
} // namespace

GlueCompressor::Settings GlueCompressor::settingsFor (float loud, float smart, bool mixMasterChain) noexcept
{
    const auto& ratio = mixMasterChain ? mixMasterRatio : liveRatio;
    Settings s;
    s.attackMs = 28.0f;
    s.releaseMs = 148.0f;
    s.thresholdDb = 3.7f * loud - 20.5f;
    s.ratio = ratio.base + ratio.perLoud * loud + ratio.perSmart * smart;
    return s;
}

bool GlueCompressor::runsBeside (bool multibandRan, float dynamicsMix) noexcept
{
    return ! (multibandRan && dynamicsMix >= multibandHandOver);
}

float GlueCompressor::blendWeight (float dynamicsMix, float onFactor, bool multibandRan) noexcept
{
    return clamp01 (dynamicsMix) * onFactor * (multibandRan ? weightBesideMultiband : 1.0f);
}

void GlueCompressor::apply (const Settings& settings) noexcept
{
    if (settingsApplied && settings.thresholdDb == applied.thresholdDb && settings.ratio == applied.ratio
        && settings.attackMs == applied.attackMs && settings.releaseMs == applied.releaseMs)
        return;

    applied = settings;
    settingsApplied = true;
    compressor.setAll (lanes::CompressorDesign::make (sampleRate, settings.thresholdDb, settings.ratio,
                                                      settings.attackMs, settings.releaseMs));
}

void GlueCompressor::process (juce::AudioBuffer<float>& block) noexcept
{
    using lanes::Float4;

    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // A mono block runs as left = right and leaves the right channel's envelope as it was.
    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : left;
    const auto rightEnvelope = envelope[1];

    // Frames in pairs, lanes left, right, next left, next right: the envelope steps frame by
    // frame, the gain law (where the time goes) takes both frames at once.
    const auto& c = compressor;
    auto env = envelope;
    auto i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        const auto x = Float4 { left[i], right[i], left[i + 1], right[i + 1] };
        const auto level = lanes::absolute (x);
        const auto first = lanes::follow (env, level, c);
        const auto second = lanes::follow (__builtin_shufflevector (first, first, 0, 1, 0, 1), level, c);
        env = __builtin_shufflevector (second, second, 2, 3, 2, 3);

        const auto both = __builtin_shufflevector (first, second, 0, 1, 6, 7);
        if (lanes::allBelow (both, c))
            continue; // every gain 1: the frames stay as they are
        const auto y = lanes::gainFor (both, c) * x;
        left[i] = y[0];
        left[i + 1] = y[2];
        if (numChannels > 1)
        {
            right[i] = y[1];
            right[i + 1] = y[3];
        }
    }
    if (i < numSamples)
    {
        const auto x = Float4 { left[i], right[i], left[i], right[i] };
        env = lanes::follow (env, lanes::absolute (x), c);
        const auto y = lanes::gainFor (env, c) * x;
        left[i] = y[0];
        if (numChannels > 1)
            right[i] = y[1];
    }

    if (numChannels == 1)
        env[1] = env[3] = rightEnvelope;
    envelope = env;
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
    return 1.0f + clamp01 (in.makeupScale) * (m * b - 1.0f);
}
} // namespace orvane

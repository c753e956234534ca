/*
 * Builds the per-block reverb settings from the parameter snapshot and macro amounts, and runs two
 * ModernReverb engines, the Live room and the Flavour hall, as sends that add their tails into the
 * same block. The free functions turn those settings into each engine's decay, wet level, ducking
 * and reported tail length. prepare() must run before process(). Each engine gets its voicing
 * there and is cleared only after setSettings(). process() clamps the targets, hands them to each
 * engine that runs, and lets it add its tail in place, Live first.
 */
#include "dsp/space/ReverbStage.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
ReverbBlockSettings ReverbBlockSettings::from (const ParameterSnapshot& s, const MacroAmounts& amounts,
                                               bool mixMasterChain) noexcept
{
    ReverbBlockSettings r;
    r.mixMasterChain = mixMasterChain;
    r.reverbMix = s.reverbMix;
    r.liveAmount = amounts.live;
    r.flavourAmount = amounts.flavour;
    r.flavourRaw = amounts.flavourRaw;
    r.liveWidth = amounts.revLiveWidth;
    r.flavourWidth = amounts.revFlavourWidth;
    r.decayScale = amounts.revDecayScale;
    r.lowCutScale = amounts.revLowCutScale;
    r.dampingScale = amounts.revDampingScale;
    r.liveDecay = s.revLiveDecay;
    r.livePredelayMs = s.revLivePreDelayMs;
    r.liveDamping = s.revLiveDamping;
    r.liveLowCut = s.revLiveLowCut;
    r.liveHighCut = s.revLiveHiCut;
    r.liveDuck = s.revDuckLive;
    r.flavourDecay = s.revFlavourDecay;
    r.flavourPredelayMs = s.revFlavourPreDelayMs;
    r.flavourDamping = s.revFlavourDamping;
    r.flavourLowCut = s.revFlavourLowCut;
    r.flavourHighCut = s.revFlavourHiCut;
    r.flavourDuck = s.revDuckFlavour;
    return r;
}

// Adds the duck level and the reverb switch factor, which the snapshot overload leaves at their
// defaults.
ReverbBlockSettings ReverbBlockSettings::from (const PieceView& piece) noexcept
{
    auto r = from (piece.snapshot, piece.amounts, piece.flags.mixMasterChain);
    r.duckLevel = piece.context.duckLevel;
    r.reverbFactor = piece.switches.factor (ModuleSwitches::reverb);
    return r;
}

namespace
{
    // The same 0.0001 floor that ModernReverb::process uses for a silent wet level.
    constexpr float activeAmount = 0.0001f;
} // namespace

// Spells out the plain engine defaults explicitly, so tail and voicing code can read them by name.
ModernReverb::Settings liveReverbSettings() noexcept
{
    ModernReverb::Settings s;
    s.maximumDecaySeconds = 8.0f;
    s.maximumFeedback = 0.93f;
    s.dampingScale = 1.0f;
    s.decayScale = 1.0f;
    s.loopGain = 0.962f;
    s.toneOffsetHz = 0.0f;
    s.monoShare = 0.7f;
    s.spread = 0.3f;
    s.widthOffset = 0.0f;
    return s;
}

// A longer, brighter and wider voicing. Its decayScale of 1.28 stretches every requested decay.
ModernReverb::Settings flavourReverbSettings() noexcept
{
    ModernReverb::Settings s;
    s.maximumDecaySeconds = 45.0f;
    s.maximumFeedback = 0.972f;
    s.dampingScale = 1.14f;
    s.decayScale = 1.28f;
    s.loopGain = 0.974f;
    s.toneOffsetHz = 7000.0f;
    s.monoShare = 0.58f;
    s.spread = 0.42f;
    s.widthOffset = 0.15f;
    return s;
}

// The RMS of channel 0 is scaled by 4 in voice mode and by 6 otherwise. For example, a mean square
// of 0.01 gives an RMS of 0.1, so 0.4 or 0.6. A NaN, for example from a negative mean square,
// yields the 0.96 ceiling.
float reverbDuckLevel (double channel0MeanSquare, bool voiceMode) noexcept
{
    const auto rms = std::sqrt (channel0MeanSquare);
    const auto level = rms * (voiceMode ? 4.0 : 6.0);
    return std::isnan (level) ? 0.96f : (float) std::clamp (level, 0.0, 0.96);
}

// Two power curves that meet at 0.08 when the knob is at 0.2. For example, 0.1 gives 0.08 x
// 0.5^2.2 ≈ 0.017, and 1.0 gives 1.0.
float flavourLevel (float flavourKnob) noexcept
{
    const auto x = (double) flavourKnob;
    if (x < 0.2)
        return (float) (0.08 * std::pow (std::min (1.0, std::max (0.0, x) / 0.2), 2.2));

    return (float) (0.08 + 0.92 * std::pow (std::min (1.0, (x - 0.2) / 0.8), 1.65));
}

namespace
{
    float liveDecaySeconds (const ReverbBlockSettings& s) noexcept
    {
        return std::clamp (s.liveDecay * s.decayScale, 0.3f, 8.0f);
    }

    float flavourDecaySeconds (const ReverbBlockSettings& s) noexcept
    {
        const auto k = s.mixMasterChain ? 0.96f : 0.91f;
        // decayScale has a floor of 0.96 on the mix chain and 0.91 otherwise. For example, a scale
        // of 0.5 with a 10 s decay gives 9.6 s.
        return std::clamp (std::max (k, s.decayScale) * s.flavourDecay, 0.3f, 45.0f);
    }

    bool liveRuns (const ReverbBlockSettings& s) noexcept
    {
        return s.liveAmount > activeAmount;
    }

    bool flavourRuns (const ReverbBlockSettings& s) noexcept
    {
        // A negative raw Flavour value turns the hall off whatever its amount.
        return s.flavourRaw >= 0.0f && s.flavourAmount > activeAmount;
    }
} // namespace

double reverbTailSeconds (const ReverbBlockSettings& s) noexcept
{
    // Written as negated comparisons so a NaN factor or mix also reports no tail.
    if (! (s.reverbFactor > 0.0f) || ! (clamp01 (s.reverbMix) > 0.0f))
        return 0.0;

    auto tail = 0.0;
    if (liveRuns (s))
        tail = (double) liveDecaySeconds (s) * liveReverbSettings().decayScale
               + std::clamp (s.livePredelayMs, 0.0f, 120.0f) / 1000.0;
    // The longer of the two tails wins. For example, a 10 s Flavour decay with 60 ms predelay
    // gives 10 x 1.28 + 0.06 = 12.86 s.
    if (flavourRuns (s))
        tail = std::max (tail, (double) flavourDecaySeconds (s) * flavourReverbSettings().decayScale
                                   + std::clamp (s.flavourPredelayMs, 0.0f, 120.0f) / 1000.0);
    return tail;
}

float liveReverbWet (const ReverbBlockSettings& s) noexcept
{
    // Ducking is capped at 0.995, so a full duck still leaves 0.5 % of the level. For example,
    // liveDuck 1 at a duck level of 0.5 halves the wet.
    const auto duck = 1.0f - std::min (0.995f, clamp01 (s.liveDuck) * s.duckLevel);
    const auto chainLevel = s.mixMasterChain ? 0.024f : 0.034f;
    return duck * s.liveAmount * chainLevel * s.reverbFactor * clamp01 (s.reverbMix);
}

float flavourReverbWet (const ReverbBlockSettings& s) noexcept
{
    // The mix chain keeps at least 28 % of the hall under the voice; the live chain may duck it away.
    const auto q = s.mixMasterChain ? 0.42f : 0.88f;
    // With a duck level of 0.96 and a duck amount of 1, the mix chain keeps about 60 % of the hall
    // and the live chain about 15 %.
    const auto cap = s.mixMasterChain ? 0.72f : 0.995f;
    const auto duck = 1.0f - std::min (cap, q * s.duckLevel * clamp01 (s.flavourDuck));
    const auto chainLevel = s.mixMasterChain ? 0.105f : 0.118f;
    return duck * flavourLevel (s.flavourRaw) * chainLevel * s.reverbFactor * clamp01 (s.reverbMix);
}

void ReverbStage::prepare (double sampleRate, int maximumBlockSize)
{
    live.prepare (sampleRate, maximumBlockSize, liveReverbSize);
    live.setSettings (liveReverbSettings());
    live.reset();

    flavour.prepare (sampleRate, maximumBlockSize, flavourReverbSize);
    flavour.setSettings (flavourReverbSettings());
    flavour.reset();
}

void ReverbStage::reset() noexcept
{
    live.reset();
    flavour.reset();
}

void ReverbStage::process (juce::AudioBuffer<float>& buffer, const ReverbBlockSettings& s) noexcept
{
    // Wraps at most the first two channels, since the engines only add to channels 0 and 1.
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        (size_t) std::min (buffer.getNumChannels(), 2),
                                        (size_t) buffer.getNumSamples());

    if (liveRuns (s))
    {
        live.setParameters (liveDecaySeconds (s), std::clamp (s.livePredelayMs, 0.0f, 120.0f),
                            std::clamp (s.liveDamping * s.dampingScale, 1200.0f, 18000.0f),
                            std::clamp (s.liveLowCut * s.lowCutScale, 20.0f, 2600.0f),
                            std::clamp (s.liveHighCut, 2600.0f, 20000.0f));
        live.process (block, liveReverbWet (s), s.liveWidth);
    }

    // Flavour runs after Live on the same block, so its send also carries the Live tail added just
    // before.
    if (flavourRuns (s))
    {
        flavour.setParameters (flavourDecaySeconds (s), std::clamp (s.flavourPredelayMs, 0.0f, 120.0f),
                               std::clamp (s.dampingScale * s.flavourDamping, 1200.0f, 18000.0f),
                               std::clamp (s.lowCutScale * s.flavourLowCut, 20.0f, 2600.0f),
                               std::clamp (s.flavourHighCut, 2600.0f, 20000.0f));
        flavour.process (block, flavourReverbWet (s), s.flavourWidth);
    }
}
} // namespace orvane

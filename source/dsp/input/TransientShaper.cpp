#include "dsp/input/TransientShaper.h"

#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DecibelGains.h"
#include "dsp/blocks/FloatLanes.h"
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

    // Below this many dB, 10^(g / 20) is within 1.2e-8 of 1: nearer than half the float spacing
    // just below 1 (3e-8), so the gain rounds to exactly 1. (The gain state never reaches
    // exactly 0 once moved: with denormals flushed its last step underflows first.)
    constexpr float unityBelowDb = 1.0e-7f;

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

    /** How hard the shaper works in one chain: the share of the attack amount it takes, the
        sustain curve's power, the boost limit and scale (lines in the ceiling curve), the
        lowest gain and the sustain cut (its scale, and its depth as a line in the attack amount). */
    struct ShaperTuning
    {
        float attackScale;
        double sustainPower;
        float boostLimitDb, boostLimitDbPerCeiling;
        float boostScale, boostScalePerCeiling;
        float lowestDb;
        float cutScale, cutDepth, cutDepthPerAttack;
    };

    constexpr ShaperTuning mixMasterTuning { 0.4f, 0.85, 2.2f, 2.0f, 2.05f, 1.8f, -2.8f, 3.2f, 0.12f, 0.0f };
    constexpr ShaperTuning liveTuning { 1.0f, 0.72, 3.5f, 3.9f, 3.35f, 3.1f, -4.2f, 5.5f, 0.18f, 0.42f };

    const ShaperTuning& tuningFor (bool mixMasterChain) noexcept
    {
        return mixMasterChain ? mixMasterTuning : liveTuning;
    }
} // namespace

TransientSettings TransientSettings::from (const PieceView& piece) noexcept
{
    const auto& s = piece.snapshot;
    TransientSettings settings;
    settings.punchOn = s.knobs.punchOn;
    settings.attack = s.knobs.transientAttack;
    settings.sustain = s.knobs.transientSustain;
    settings.bandHz = s.transientBandHz;
    settings.snap = s.transientSnap;
    settings.ceiling = s.transientCeiling;
    settings.smooth = s.transientSmooth;
    settings.mixMasterChain = piece.flags.mixMasterChain;
    return settings;
}

float TransientShaper::attackAmount (float attack, bool mixMasterChain) noexcept
{
    const auto l = logCurve (attack);
    const auto amount = clamp01 (1.16 * std::pow (std::min (std::pow (l, 0.54), 1.0), 0.82));
    return (float) amount * tuningFor (mixMasterChain).attackScale;
}

float TransientShaper::sustainAmount (float sustain, bool mixMasterChain) noexcept
{
    return (float) std::pow (clamp01 (logCurve (sustain)), tuningFor (mixMasterChain).sustainPower);
}

float TransientShaper::boostLimitDb (float ceiling, bool punchOn, bool mixMasterChain) noexcept
{
    const auto c = ceilingCurve (ceiling, punchOn);
    const auto& tuning = tuningFor (mixMasterChain);
    return tuning.boostLimitDb + tuning.boostLimitDbPerCeiling * c;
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

TransientShaper::Ballistics TransientShaper::ballisticsFor (const TransientSettings& settings,
                                                            double sampleRate) noexcept
{
    Ballistics b;
    const auto mixMaster = settings.mixMasterChain;
    const auto punchOn = settings.punchOn;
    const auto attack = punchOn ? settings.attack : 0.0f;
    const auto sustain = punchOn ? settings.sustain : 1.0f;
    b.active = punchOn && (attack > 1.0e-5f || sustain < 0.999f);

    b.attackAmount = attackAmount (attack, mixMaster);
    const auto sustainAmt = sustainAmount (sustain, mixMaster);
    b.sustainCoeff = onePole (5.0 + 195.0 * sustainAmt, sampleRate);

    const auto snapValue = punchOn ? settings.snap : idleSnap;
    const auto p = snapValue < 0.0f ? 0.0f : std::pow (std::min (snapValue, 1.0f), 0.62f);
    b.attackCoeff = onePole (2.4 - 2.2 * p, sampleRate);
    b.releaseCoeff = onePole (38.0 - 31.5 * p, sampleRate);

    const auto smoothValue = punchOn ? settings.smooth : idleSmooth;
    const auto slewMs = smoothValue < 0.0f ? 2.8 : 2.8 + 23.2 * std::pow (std::min (smoothValue, 1.0f), 0.88f);
    b.slewCoeff = onePole (slewMs, sampleRate);

    const auto c = ceilingCurve (settings.ceiling, punchOn);
    const auto& tuning = tuningFor (mixMaster);
    b.boostScale = tuning.boostScale + tuning.boostScalePerCeiling * c;
    b.upperDb = boostLimitDb (settings.ceiling, punchOn, mixMaster);
    b.lowerDb = tuning.lowestDb;

    const auto cutDepth = tuning.cutDepth + tuning.cutDepthPerAttack * b.attackAmount;
    b.sustainCut = tuning.cutScale * (1.0f - sustainAmt) * cutDepth;
    return b;
}

void TransientShaper::process (juce::AudioBuffer<float>& block, const TransientSettings& settings) noexcept
{
    // The ballistics cost a dozen library calls and move only with the controls.
    const auto& b = ballistics.get ({ settings.mixMasterChain ? 1.0 : 0.0, settings.punchOn ? 1.0 : 0.0,
                                      (double) settings.attack, (double) settings.sustain, (double) settings.snap,
                                      (double) settings.smooth, (double) settings.ceiling, sampleRate },
                                    [&] { return ballisticsFor (settings, sampleRate); });
    const auto active = b.active;
    const auto attackAmt = b.attackAmount;
    const auto sustainCoeff = b.sustainCoeff, attackCoeff = b.attackCoeff, releaseCoeff = b.releaseCoeff,
               slewCoeff = b.slewCoeff;
    const auto boostScale = b.boostScale, upperDb = b.upperDb, lowerDb = b.lowerDb, sustainCut = b.sustainCut;

    const auto punchOn = settings.punchOn;
    const auto bandHz = juce::jlimit (70.0f, 340.0f, punchOn ? settings.bandHz : defaultBandHz);
    if (std::abs (bandHz - designedBandHz) > 0.2f)
    {
        detector.setCoefficients (bilinear::lowPass (sampleRate, bandHz, detectorQ));
        designedBandHz = bandHz;
    }

    const auto numChannels = juce::jmin (block.getNumChannels(), (int) channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    const auto* rightIn = right != nullptr ? right : left;

    // Left in lane 0, right in lane 1. A mono block runs its own signal through lane 1 as well
    // and keeps only lane 0's envelopes and gain, so the right channel's state stays as it
    // was; the right detector section follows the mono signal, as a stereo section fed the
    // left input for its missing right one does.
    auto e1 = FloatLanes::pair (channels[0].fastEnvelope, channels[1].fastEnvelope);
    auto e2 = FloatLanes::pair (channels[0].slowEnvelope, channels[1].slowEnvelope);
    auto g = FloatLanes::pair (channels[0].gainDb, channels[1].gainDb);

    const auto k = [] (float value) { return FloatLanes::broadcast (value); };
    const auto zero = FloatLanes::zero();
    const auto one = k (1.0f);
    const auto attackLanes = k (attackCoeff), releaseLanes = k (releaseCoeff);
    const auto sustainLanes = k (sustainCoeff), slewLanes = k (slewCoeff);
    const auto attackLanesAmount = k (attackAmt), boostLanes = k (boostScale), cutLanes = k (sustainCut);
    const auto lowerLanes = k (lowerDb), upperLanes = k (upperDb), floorLanes = k (envelopeFloor);

    // The detector, a copy for the block so its state stays in registers.
    auto band = detector;
    const auto detect = [&] (int i) { return band.process (loadPair (left, rightIn, i)); };

    // The detector, the envelopes and the gain in dB run sample by sample in one loop (three
    // recursions side by side); the gains are then converted and applied for the chunk.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, numSamples - start);
        float gains[2][chunkSize];

        // Switched off with the gain back within unityBelowDb of 0 dB, a channel's gain only
        // shrinks and is exactly 1: the envelopes still decay, the audio is left as it is.
        const bool atUnity[2] = { ! active && std::abs (g.lane0()) < unityBelowDb,
                                  ! active && std::abs (g.lane1()) < unityBelowDb };

        if (active)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto d = lanesAbs (detect (start + i));
                e1 = e1 + (d - e1) * select (lessThan (e1, d), attackLanes, releaseLanes);
                e2 = e2 + (d - e2) * sustainLanes;

                // m: how far the fast envelope leads the slow one, i.e. how much this is an onset.
                const auto m = lanesClamp (zero, one, k (0.5f) * lanesMax (e1 - e2, zero) / (e2 + k (2.5e-5f)));
                const auto b0 = lanesClamp (zero, one, e2 / (e1 + k (1.0e-6f)));
                const auto b1 = one - k (0.8f) * lanesMin (k (2.0f) * m, one);
                const auto cut = cutLanes * b1 * b0;
                const auto shaped = lanesClamp (lowerLanes, upperLanes, m * attackLanesAmount * boostLanes - cut);
                const auto audible = greaterThan (e1, floorLanes) | greaterThan (e2, floorLanes);

                g = g + (select (audible, shaped, zero) - g) * slewLanes;
                storePair (g, gains[0], gains[1], i);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                detect (start + i); // the detector's state moves on all the same
                e1 = e1 - e1 * releaseLanes;
                e2 = e2 - e2 * sustainLanes;
                g = g + (zero - g) * slewLanes;
                storePair (g, gains[0], gains[1], i);
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (atUnity[ch])
                continue;

            auto* samples = (ch == 0 ? left : right) + start;
            auto* gain = gains[ch];
            decibelsToGains (gain, gain, n);
            for (int i = 0; i < n; ++i)
                samples[i] *= gain[i];
        }
    }

    detector = band;
    channels[0] = { e1.lane0(), e2.lane0(), g.lane0() };
    if (right != nullptr)
        channels[1] = { e1.lane1(), e2.lane1(), g.lane1() };
}
} // namespace orvane

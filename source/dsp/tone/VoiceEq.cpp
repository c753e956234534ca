/*
 * Runs the voice tone path in double-precision stereo chunks: an optional cupped branch, the
 * analog tone bank, feedback notches and de-essing, then the float user trims or a wildcard EQ,
 * and a dry/wet blend. design must run before process each block, because it sets every filter's
 * coefficients, glides the cupped factor and sets the sibilance threshold and slope that
 * processChunk uses. The settings and design structs are filled from the chain's view of one
 * piece. Each filter design is cached and rebuilt only when its keyed inputs change.
 */
#include "dsp/tone/VoiceEq.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

#include "dsp/blocks/ElapsedTime.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace orvane
{
VoiceEqSettings VoiceEqSettings::from (const PieceView& piece) noexcept
{
    const auto& s = piece.snapshot;
    const auto& flags = piece.flags;
    VoiceEqSettings settings;
    settings.eqOn = s.eqOn;
    settings.eqPathActive = flags.eqPathActive;
    // The wildcard EQ needs both the wildcard-only flag and the EQ switch.
    settings.wildcardEq = flags.wildcardOnly && s.eqOn;
    // When linear phase runs, processChunk skips the analog tone and the trims and forces the
    // blend to 1. The linear-phase engine designs the tone and trims from the same values.
    settings.linearPhaseActive = piece.plan.linearPhaseEq;
    settings.liveChain = ! flags.mixMasterChain;
    settings.antiFeedbackActive = flags.antiFeedbackActive;
    settings.voiceMode = s.voiceMode;
    settings.eqMix = s.eqMix;
    return settings;
}

VoiceEqDesign VoiceEqDesign::from (const PieceView& piece) noexcept
{
    const auto& s = piece.snapshot;
    const auto& flags = piece.flags;
    VoiceEqDesign design;
    design.eqLowDb = s.eqLowDb;
    design.eqMidDb = s.eqMidDb;
    design.eqHighDb = s.eqHighDb;
    for (size_t k = 0; k < 3; ++k)
        design.notchHz[k] = notchFrequencyHz (s.feedbackNotches[k]);
    design.stageVenue = ! flags.homeVenue;
    design.antiFeedbackActive = flags.antiFeedbackActive;
    design.cupped = s.cupped;
    design.mixMasterChain = flags.mixMasterChain;
    design.air = piece.amounts.air;
    design.smart = piece.amounts.smart;
    design.elapsedBlocks = piece.context.elapsedBlocks;
    return design;
}

namespace
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    BiquadCoefficients fromFramework (const std::array<float, 6>& design) noexcept
    {
        return BiquadCoefficients::fromSinglePrecision (design);
    }

    float gainFactor (double db) noexcept
    {
        return juce::Decibels::decibelsToGain ((float) db);
    }
} // namespace

VoiceEq::VoiceEq() = default;

void VoiceEq::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    analog.prepare (sampleRate);
    for (auto* b : { &userLow, &userMid, &userHigh, &wildcardHighPass, &wildcardPresence, &wildcardAir })
    {
        b->setCoefficients ({});
        b->reset();
    }

    // Starting at 0 keeps the cup branch off until design has glided the factor above 0.001.
    cuppedFactor = 0.0f;
    // The cupped factor's step per reference block (512 samples at 48 kHz): a 5.12 s glide.
    cuppedShare = StepShareMemo<float> ((float) (1.0 - std::exp (-1.0 / (0.01 * 48000.0))));
    sibilance.envelope = 0.0f;
}

void VoiceEq::reset() noexcept
{
    analog.reset();
    for (auto* b : { &userLow, &userMid, &userHigh, &wildcardHighPass, &wildcardPresence, &wildcardAir })
        b->reset();
    sibilance.envelope = 0.0f;
}

void VoiceEq::design (const ToneTargets& t, const VoiceEqDesign& d) noexcept
{
    const auto sr = sampleRate;

    // Each design is made again only when its inputs move (see DesignMemo).
    const auto& highPass = highPassDesign.get (
        { sr, t.highPassHz }, [&] { return cookbook::highPass (sr, t.highPassHz, ToneTargets::highPassQ); });
    analog.setFilter (AnalogEqEngine::highPass1, highPass, 1.1, 1.0);
    // The second high-pass reuses the first section's design. Its last argument is 0 when
    // ToneTargets does not ask for a second high-pass.
    analog.setFilter (AnalogEqEngine::highPass2, highPass, 1.1, t.secondHighPass() ? 1.0 : 0.0);
    analog.setFilter (
        AnalogEqEngine::lowBody,
        lowBodyDesign.get ({ sr, t.lowBodyDb }, [&]
                           { return cookbook::peak (sr, ToneTargets::lowBodyHz, ToneTargets::lowBodyQ, t.lowBodyDb); }),
        1.04, t.lowBodyActive() ? 1.0 : 0.0);
    analog.setFilter (
        AnalogEqEngine::lowMid,
        lowMidDesign.get ({ sr, t.lowMidDb },
                          [&] { return cookbook::peak (sr, ToneTargets::lowMidHz, ToneTargets::lowMidQ, t.lowMidDb); }),
        1.05, 1.0);
    analog.setFilter (
        AnalogEqEngine::presence,
        presenceDesign.get ({ sr, t.presenceHz, t.presenceDb },
                            [&] { return cookbook::peak (sr, t.presenceHz, ToneTargets::presenceQ, t.presenceDb); }),
        1.09, 1.0);
    analog.setFilter (AnalogEqEngine::air,
                      airDesign.get ({ sr, t.airHz, t.airDb },
                                     [&] { return cookbook::highShelf (sr, t.airHz, ToneTargets::airSlope, t.airDb); }),
                      1.06, 1.0);

    const auto stage = d.stageVenue;
    // A stage venue passes larger values for the fourth and fifth arguments. The depth is 0
    // whenever anti-feedback is off.
    analog.setFeedbackNotches (d.notchHz[0], d.notchHz[1], d.notchHz[2], stage ? 16.0f : 14.0f,
                               d.antiFeedbackActive ? (stage ? -8.0f : -6.5f) : 0.0f, d.antiFeedbackActive);

    // User trims and the wildcard EQ: the framework's designs, as plain arrays.
    // Corners the rate cannot hold (the 6.2 kHz shelf at 11.025 kHz, the air shelf at 8 kHz)
    // would make the framework's designs unstable: they are held below Nyquist.
    const auto corner = [sr] (double hz) { return (float) cornerWithinNyquist (hz, sr); };

    userLow.setCoefficients (userLowDesign.get (
        { sr, d.eqLowDb },
        [&] { return fromFramework (Designs::makeLowShelf (sr, corner (120.0), 0.75f, gainFactor (d.eqLowDb))); }));
    userMid.setCoefficients (userMidDesign.get (
        { sr, d.eqMidDb },
        [&] { return fromFramework (Designs::makePeakFilter (sr, corner (1250.0), 0.9f, gainFactor (d.eqMidDb))); }));
    userHigh.setCoefficients (userHighDesign.get (
        { sr, d.eqHighDb },
        [&] { return fromFramework (Designs::makeHighShelf (sr, corner (6200.0), 0.72f, gainFactor (d.eqHighDb))); }));

    wildcardHighPass.setCoefficients (
        wildcardHighPassDesign.get ({ sr, t.highPassHz },
                                    [&]
                                    {
                                        // For example, a 68 Hz tone high-pass gives 68 * 0.84 - 6
                                        // = 51.12 Hz, which is inside the 40 to 125 Hz range.
                                        const auto hz = corner (std::clamp (t.highPassHz * 0.84 - 6.0, 40.0, 125.0));
                                        return fromFramework (Designs::makeHighPass (sr, hz));
                                    }));
    wildcardPresence.setCoefficients (wildcardPresenceDesign.get (
        { sr, t.presenceHz, t.presenceDb },
        [&]
        {
            // The presence boost is 0.6 of the tone's, held to plus or minus 6 dB. For example, 12
            // dB becomes 7.2 dB and is then clamped to 6 dB.
            return fromFramework (Designs::makePeakFilter (sr, corner (t.presenceHz), 0.9f,
                                                           gainFactor (std::clamp (0.6 * t.presenceDb, -6.0, 6.0))));
        }));
    wildcardAir.setCoefficients (
        wildcardAirDesign.get ({ sr, d.air, t.airDb },
                               [&]
                               {
                                   // The air corner follows d.air, and d.air is part of this cache
                                   // key. For example, air 1 gives 10350 Hz. The shelf gain is
                                   // 0.56 of airDb, held between -4 and 6.2 dB.
                                   const auto hz = corner (std::clamp (3000.0 * d.air + 7350.0, 7200.0, 11200.0));
                                   return fromFramework (Designs::makeHighShelf (
                                       sr, hz, 0.76f, gainFactor (std::clamp (0.56 * t.airDb, -4.0, 6.2))));
                               }));

    // This is a one-pole glide toward 1 when cupped and toward 0 when not, with the share taken
    // from the elapsed block count.
    cuppedFactor += ((d.cupped ? 1.0f : 0.0f) - cuppedFactor) * cuppedShare (d.elapsedBlocks);

    if (d.mixMasterChain)
        sibilance.threshold = 0.075f - 0.012f * d.air;
    else
        sibilance.threshold = 0.08f - 0.02f * d.smart;
    sibilance.slope = 2.8f + 1.4f * d.smart;
}

double VoiceEq::inputEnergySum (const juce::AudioBuffer<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    if (block.getNumChannels() == 0 || n == 0)
        return 0.0;

    const auto* left = block.getReadPointer (0);
    const auto* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += ((double) left[i] * left[i] + (double) right[i] * right[i]) * 0.5;
    return sum;
}

void VoiceEq::process (juce::AudioBuffer<float>& block, const VoiceEqSettings& s) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();
    if (numChannels == 0 || n == 0)
        return;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    // Chunks keep each pass inside the fixed work buffers. The last chunk takes the remainder, so
    // n = 0 never reaches processChunk.
    for (int start = 0; start < n; start += chunkFrames)
        processChunk (left + start, right != nullptr ? right + start : nullptr, juce::jmin (chunkFrames, n - start), s);
}

void VoiceEq::processChunk (float* left, float* right, int n, const VoiceEqSettings& s) noexcept
{
    const auto cup = s.eqPathActive && s.liveChain && cuppedFactor > 0.001f;
    const auto tone = s.eqPathActive && ! s.linearPhaseActive;
    const auto notches = s.eqPathActive && s.antiFeedbackActive;
    const auto sibilant = s.eqPathActive && ! s.voiceMode;
    // The dry/wet blend is forced to 1 under linear phase, where eqMix is not applied here.
    const auto blend = s.linearPhaseActive ? 1.0f : clamp01 (s.eqMix);

    // The dry input as double pairs; a mono block feeds its one channel to both sides.
    const auto* dryRight = right != nullptr ? right : left;
    auto* w = work.data();
    for (int i = 0; i < n; ++i)
        _mm_store_pd (w + 2 * i, _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, dryRight[i], left[i])));

    if (cup)
    {
        auto* branch = cupBranch.data();
        analog.processCupBlock (w, branch, n);
        const auto c = _mm_set1_pd ((double) cuppedFactor);
        const auto rest = _mm_set1_pd (1.0 - (double) cuppedFactor);
        // Each frame becomes cuppedFactor times the cup branch plus the rest times the input,
        // applied to both channels at once.
        for (int i = 0; i < n; ++i)
            _mm_store_pd (w + 2 * i, _mm_add_pd (_mm_mul_pd (c, _mm_load_pd (branch + 2 * i)),
                                                 _mm_mul_pd (rest, _mm_load_pd (w + 2 * i))));
    }

    auto* outL = trimmedLeft.data();
    auto* outR = trimmedRight.data();
    const auto toFloat = [&]
    {
        for (int i = 0; i < n; ++i)
        {
            outL[i] = (float) w[2 * i];
            outR[i] = (float) w[2 * i + 1];
        }
    };

    // The wildcard path skips the analog tone, the notches and the de-esser and runs its three
    // float filters on the converted input.
    if (s.wildcardEq)
    {
        toFloat();
        wildcardHighPass.process (outL, outR, outL, outR, n);
        wildcardPresence.process (outL, outR, outL, outR, n);
        wildcardAir.process (outL, outR, outL, outR, n);
    }
    else
    {
        if (s.eqPathActive)
        {
            if (tone)
                analog.processLiveBlock (w, w, n);
            if (notches)
                analog.processNotchBlock (w, w, n);
            if (sibilant)
                analog.processSibilance (w, n, sibilance);
        }
        toFloat();
    }

    // The three trims in one loop: each frame goes through low, mid and high as before.
    if (tone)
        FloatStereoBiquad::processCascade<3> ({ &userLow, &userMid, &userHigh }, outL, outR, n);

    if (s.eqOn)
    {
        for (int i = 0; i < n; ++i)
        {
            // For example, blend 0.25 keeps the dry sample plus a quarter of the difference. With
            // the EQ switch off, the output is left as processed, without this blend.
            outL[i] = left[i] + (outL[i] - left[i]) * blend;
            outR[i] = dryRight[i] + (outR[i] - dryRight[i]) * blend;
        }
    }

    // The result replaces the caller's samples. A mono block gets only the left output back.
    std::copy (outL, outL + n, left);
    if (right != nullptr)
        std::copy (outR, outR + n, right);
}
} // namespace orvane

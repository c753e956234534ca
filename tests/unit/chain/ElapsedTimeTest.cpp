// Every slow step of the chain that used to move once per block moves by elapsed time: a step
// response reaches 63 % at the same moment whether the host sends 32, 512 or 4096 samples at a
// time, at 44.1, 48, 96 or 192 kHz.

#include <gtest/gtest.h>

#include "dsp/analysis/AdaptiveHitState.h"
#include "dsp/analysis/HitClassifier.h"
#include "dsp/blocks/ElapsedTime.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/OutputStage.h"
#include "dsp/tone/VoiceEq.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double referenceRate = 48000.0;
constexpr double referenceBlockSeconds = 512.0 / referenceRate;
constexpr double step63 = 1.0 - 0.36787944117144233; // 1 - 1/e

/**
    One quantity's step response, driven in host blocks of blockSize at rate: the block calls
    advance(n) on blocks of n samples, cut where an analysis window ends as the chain cuts
    them (windowed measurements need that; per-piece steps do not care), and reached() tells
    when the response has gone 63 % of the way.
*/
struct StepResponse
{
    std::string name;
    double maxSeconds;
    std::function<std::function<bool (int n, bool completesWindow)> (double rate)> start;
};

/** The time (s) at which the response first reaches 63 %: the end of the block that gets there. */
double timeTo63 (const StepResponse& response, int blockSize, double rate)
{
    auto advance = response.start (rate);
    orvane::AnalysisWindow window;
    window.prepare (rate);

    const auto limit = (long long) (response.maxSeconds * rate);
    for (long long done = 0; done < limit;)
    {
        // One host block, cut where windows end.
        for (int left = blockSize; left > 0;)
        {
            const auto n = std::min (left, window.remaining());
            const auto completes = window.completedBy (n);
            window.advance (n);
            done += n;
            left -= n;
            if (advance (n, completes))
                return (double) done / rate;
        }
    }
    return -1.0;
}

const std::vector<StepResponse>& responses()
{
    static const std::vector<StepResponse> all {
        { "module switch fade", 0.5,
          [] (double rate)
          {
              auto switches = std::make_shared<orvane::ModuleSwitches>();
              switches->initialise ({ false, false, false, false });
              return [switches, rate] (int n, bool)
              {
                  switches->step ({ true, true, true, true }, n, rate);
                  return switches->factor (orvane::ModuleSwitches::reverb) >= step63;
              };
          } },
        { "cupped-grip glide", 20.0,
          [] (double rate)
          {
              auto voice = std::make_shared<orvane::VoiceEq>();
              voice->prepare (rate);
              return [voice, rate] (int n, bool)
              {
                  orvane::VoiceEqDesign design;
                  design.cupped = true;
                  design.mixMasterChain = false;
                  design.elapsedBlocks = orvane::referenceblock::elapsed (n, rate);
                  voice->design ({}, design);
                  return voice->getCuppedFactor() >= step63;
              };
          } },
        { "loudness match", 10.0,
          [] (double rate)
          {
              auto match = std::make_shared<orvane::LoudnessMatch>();
              return [match, rate] (int, bool completes)
              {
                  orvane::MatchSettings s;
                  s.targetIndex = 3; // -16 LUFS, assisted: settles at 0.42 x 10 LU = 4.2 dB
                  s.integratedLufs = s.shortTermLufs = -26.0f;
                  s.completesWindow = completes;
                  s.windowBlocks = orvane::referenceblock::elapsed (orvane::referenceblock::windowSamples (rate), rate);
                  return match->step (s) >= step63 * 4.2f;
              };
          } },
        { "hit modulation, following", 1.0,
          [] (double rate)
          {
              auto state = std::make_shared<orvane::BlockContext::HitModulation>();
              return [state, rate] (int n, bool)
              {
                  orvane::HitOffsets targets;
                  targets.sub = 1.0f;
                  return orvane::stepHitModulation (*state, true, targets, orvane::referenceblock::elapsed (n, rate))
                             .sub
                         >= step63;
              };
          } },
        { "hit modulation, fading", 2.0,
          [] (double rate)
          {
              auto state = std::make_shared<orvane::BlockContext::HitModulation>();
              state->sub = 1.0f;
              return [state, rate] (int n, bool)
              {
                  return orvane::stepHitModulation (*state, false, {}, orvane::referenceblock::elapsed (n, rate)).sub
                         <= 1.0f - step63;
              };
          } },
        { "short-term loudness", 1.0,
          [] (double rate)
          {
              auto follower = std::make_shared<orvane::ShortTermLoudness>();
              // A steady level 50 LU over the start: 63 % of the way is 31.6 LU up.
              auto level = std::make_shared<juce::AudioBuffer<float>> (2, 8192);
              for (int ch = 0; ch < 2; ++ch)
                  juce::FloatVectorOperations::fill (level->getWritePointer (ch), 0.1f, 8192);
              return [follower, level, rate] (int n, bool completes)
              {
                  juce::AudioBuffer<float> piece (level->getArrayOfWritePointers(), 2, 0, n);
                  const auto lufs = follower->measure (piece, completes, rate);
                  const auto target = 10.0 * std::log10 (2.0 * 0.01) - 0.691;
                  return lufs >= -70.0 + step63 * (target + 70.0);
              };
          } },
        { "auto-gain release", 1.0,
          [] (double rate)
          {
              auto gain = std::make_shared<orvane::OutputAutoGain>();
              // Turn it down by a few dB first (a loud path), then let it relax.
              juce::AudioBuffer<float> block (2, 48000);
              block.clear();
              gain->process (block, 0.0001 * 48000, 0.01 * 48000, 48000.0);
              const auto start = gain->getGain();
              return [gain, start, rate] (int n, bool)
              {
                  gain->relax (n, rate);
                  return (gain->getGain() - start) >= step63 * (1.0f - start);
              };
          } },
        { "held hit confidence", 1.0,
          [] (double rate)
          {
              // A held kick loses 0.03 of confidence per reference block: from 1 to 0.37 in 21
              // reference blocks, as long as its hold lasts (held here for the whole test).
              auto state = std::make_shared<orvane::AdaptiveHitState>();
              state->prepare (rate);
              state->currentClass = 1;
              state->confidence = 1.0f;
              auto silence = std::make_shared<std::vector<float>> (8192, 0.0f);
              return [state, silence, rate] (int n, bool completes)
              {
                  state->holdSamples = (int) rate; // keep it held
                  if (state->isAtWindowStart())
                      state->beginAnalysedBlock();
                  state->analyse (silence->data(), silence->data(), n, completes);
                  return state->confidence <= 1.0f - step63;
              };
          } },
    };
    return all;
}
} // namespace

TEST (ElapsedTime, StepResponsesReach63PercentAtTheSameTimeWhateverTheBlocksAndRate)
{
    for (const auto& response : responses())
    {
        const auto reference = timeTo63 (response, 512, referenceRate);
        ASSERT_GT (reference, 0.0) << response.name << " never reached 63 %";

        for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const auto blockSize : { 32, 512, 4096 })
            {
                // Each response is read at the end of every piece, and the chain never makes a
                // piece longer than an analysis window: both readings lie within a window of
                // the moment itself.
                const auto t = timeTo63 (response, blockSize, rate);
                EXPECT_NEAR (t, reference, referenceBlockSeconds + 1.0e-9)
                    << response.name << " at " << rate << " Hz in blocks of " << blockSize;
            }
    }
}

TEST (ElapsedTime, OneReferenceBlockStepsExactlyAsDesigned)
{
    // 512 samples at 48 kHz are one reference block: the designed per-block figures, bit for bit.
    EXPECT_EQ (orvane::referenceblock::elapsed (512, 48000.0), 1.0);
    EXPECT_EQ (orvane::stepShare (0.22f, 1.0), 0.22f);
    EXPECT_EQ (orvane::referenceblock::windowSamples (48000.0), 512);
    EXPECT_EQ (orvane::referenceblock::windowSamples (96000.0), 1024);
    EXPECT_EQ (orvane::referenceblock::windowSamples (44100.0), 470); // 470.4 rounded

    // Two halves of a reference block move as far as the whole one.
    const auto half = orvane::stepShare (0.08, 0.5);
    EXPECT_NEAR (1.0 - (1.0 - half) * (1.0 - half), 0.08, 1.0e-12);
}

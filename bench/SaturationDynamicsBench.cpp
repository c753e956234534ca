// Cost of each saturation, enhancer and dynamics stage on its own, as a realtime factor (audio
// seconds per CPU second) at 48 kHz stereo in blocks of 256, on a fixed percussive take.

#include <benchmark/benchmark.h>

#include "dsp/blocks/DryCopy.h"
#include "dsp/colour/Enhancers.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/colour/Saturation.h"

#include <cmath>
#include <functional>

namespace
{
// Measures saturation, enhancer, blend and dynamics stages one at a time on a fixed percussive
// take in 256-sample blocks. take() builds one second of alternating kick and snap hits. runStage
// restores the take before each timed iteration, slices it into blocks and hands each block to a
// stage lambda. Each benchmark prepares its stage and any dry buffer outside the loop. Stages that
// blend with the unprocessed signal copy each block to dry first, then process it, then blend
// back.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int takeLength = 48000;

juce::AudioBuffer<float> take()
{
    juce::AudioBuffer<float> audio (2, takeLength);
    juce::Random random (99);
    const auto spacing = (int) (sampleRate / 8.0);
    for (int i = 0; i < takeLength; ++i)
    {
        // Hits fall every 6000 samples (125 ms): i = 13000 is hit 2, so a kick 1000 samples in.
        const auto t = (double) (i % spacing) / sampleRate;
        const auto hit = i / spacing;
        // Even-numbered hits are a decaying 60 Hz kick and odd ones a noise snap, with peaks of
        // 0.8 and 0.4.
        const auto kick = hit % 2 == 0 ? 0.8 * std::exp (-t * 30.0) * std::sin (2.0 * 3.14159265 * 60.0 * t) : 0.0;
        const auto snap = hit % 2 == 1 ? 0.4 * std::exp (-t * 60.0) * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        // A noise floor of up to ±0.002 lies under every sample.
        const auto value = (float) (kick + snap + 0.002 * (random.nextDouble() * 2.0 - 1.0));
        audio.setSample (0, i, value);
        audio.setSample (1, i, 0.9f * value);
    }
    return audio;
}

/** Runs one stage over the take in 256-sample blocks per iteration. */
void runStage (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& stage)
{
    // Denormals are flushed to zero for the whole run, so decaying tails don't skew the timings.
    juce::ScopedNoDenormals noDenormals;
    const auto input = take();
    juce::AudioBuffer<float> work (2, takeLength);

    for (auto _ : state)
    {
        // The restore copy is untimed and gives every iteration the same unprocessed take.
        state.PauseTiming();
        work.makeCopyOf (input, true);
        state.ResumeTiming();

        for (int start = 0; start < takeLength; start += blockSize)
        {
            // The block refers into work at offset start, so stages write in place: 187 full
            // blocks and a last one of 128 samples.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, takeLength - start));
            stage (block);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    // kIsRate divides the audio seconds by the CPU time: 50 one-second iterations in 0.5 CPU
    // seconds report 100.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * takeLength / sampleRate, benchmark::Counter::kIsRate);
}

void bodySaturation (benchmark::State& state)
{
    orvane::BodySaturator body;
    body.prepare (sampleRate);
    // The generic lambda converts to the std::function, and block is deduced as
    // AudioBuffer<float>&.
    runStage (state, [&] (auto& block) { body.process (block, 0.1f, 1.8f); });
}

void beastSaturation (benchmark::State& state)
{
    orvane::BeastSaturator beast;
    // This prepare takes the block size, not the sample rate.
    beast.prepare (blockSize);
    // The drive is worked out once before timing, so only process is measured.
    const auto drive = orvane::BeastSaturator::driveFor (2, 0.6f, 0.4f, 0.5f);
    runStage (state, [&] (auto& block) { beast.process (block, drive); });
}

void saturationBlend (benchmark::State& state)
{
    juce::AudioBuffer<float> dry (2, blockSize);
    runStage (state,
              [&] (auto& block)
              {
                  // Copying and blending with nothing in between measures the cost of the dry path
                  // alone.
                  orvane::copyToDry (block, dry);
                  orvane::blendWithDry (block, dry, 0.15f);
              });
}

void multibandDynamics (benchmark::State& state, bool liveChain)
{
    orvane::MultibandDynamics multiband;
    multiband.prepare (sampleRate, blockSize);
    orvane::MultibandDynamics::Inputs in;
    // The live case, registered with true, turns the Mix-Master chain off.
    in.mixMasterChain = ! liveChain;
    in.loud = in.sub = in.detail = 0.5f;
    juce::AudioBuffer<float> dry (2, blockSize);
    runStage (state,
              [&] (auto& block)
              {
                  orvane::copyToDry (block, dry);
                  // settingsFor and apply run on every block inside the timing, so their cost
                  // counts along with process.
                  multiband.apply (orvane::MultibandDynamics::settingsFor (in));
                  multiband.process (block);
                  orvane::blendWithDry (block, dry, 0.58f);
              });
}

void airExciter (benchmark::State& state)
{
    orvane::AirExciter exciter;
    exciter.prepare (sampleRate);
    runStage (state, [&] (auto& block) { exciter.process (block, 0.1f, 4.0f); });
}

void subHarmonics (benchmark::State& state)
{
    orvane::SubHarmonics sub;
    sub.prepare (sampleRate);
    runStage (state, [&] (auto& block) { sub.process (block, 0.02f, 2.9f); });
}

void kickSubPulse (benchmark::State& state)
{
    orvane::KickSubPulse pulse;
    pulse.prepare (sampleRate);
    runStage (state, [&] (auto& block) { pulse.process (block, 0.7f, 0.74f, 0.5f); });
}

void makeupGain (benchmark::State& state)
{
    runStage (state,
              [&] (auto& block)
              {
                  // gainFor is evaluated on every block inside the timing, then one vector
                  // multiply is done per channel.
                  const auto gain = orvane::MakeupGain::gainFor ({ false, false, 3, 0.5f, 0.5f, 0.62f });
                  for (int ch = 0; ch < 2; ++ch)
                      juce::FloatVectorOperations::multiply (block.getWritePointer (ch), gain, block.getNumSamples());
              });
}

void glueCompressor (benchmark::State& state)
{
    orvane::GlueCompressor glue;
    glue.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> dry (2, blockSize);
    runStage (state,
              [&] (auto& block)
              {
                  orvane::copyToDry (block, dry);
                  // The settings are rebuilt and applied on every block, so that cost is timed
                  // along with process and the blend.
                  glue.apply (orvane::GlueCompressor::settingsFor (0.5f, 0.0f, true));
                  glue.process (block);
                  orvane::blendWithDry (block, dry, 0.2f);
              });
}
} // namespace

BENCHMARK (bodySaturation)->Name ("stage/body saturation")->Unit (benchmark::kMillisecond);
BENCHMARK (beastSaturation)->Name ("stage/Beast saturation (4x)")->Unit (benchmark::kMillisecond);
BENCHMARK (saturationBlend)->Name ("stage/satpct dry copy and blend")->Unit (benchmark::kMillisecond);
// BENCHMARK_CAPTURE passes liveChain, and Name replaces the generated name.
BENCHMARK_CAPTURE (multibandDynamics, mix, false)->Name ("stage/multiband Mix-Master")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (multibandDynamics, live, true)
    ->Name ("stage/multiband Live (limiters)")
    ->Unit (benchmark::kMillisecond);
BENCHMARK (airExciter)->Name ("stage/air exciter")->Unit (benchmark::kMillisecond);
BENCHMARK (makeupGain)->Name ("stage/makeup gain")->Unit (benchmark::kMillisecond);
BENCHMARK (subHarmonics)->Name ("stage/sub harmonics")->Unit (benchmark::kMillisecond);
BENCHMARK (kickSubPulse)->Name ("stage/kick sub pulse (sounding)")->Unit (benchmark::kMillisecond);
BENCHMARK (glueCompressor)->Name ("stage/glue compressor")->Unit (benchmark::kMillisecond);

// Cost of each dynamics stage on its own (the multiband in both chains, the makeup gain, the
// glue compressor with its blend), as a realtime factor (audio seconds per CPU second) at
// 48 kHz stereo in blocks of 256, on the percussive take.

#include "support/BenchSupport.h"

#include "dsp/blocks/DryCopy.h"
#include "dsp/dynamics/GlueCompressor.h"
#include "dsp/dynamics/MultibandDynamics.h"

namespace
{
using namespace orvane::bench;
// Measures each dynamics stage on its own over the percussive take in 256-sample blocks. Each
// benchmark prepares its stage and a dry buffer before timing. It then gives runTake a lambda
// that, per block, copies the input to dry, rebuilds and applies the settings, processes, and
// blends the dry signal back. Only the makeup gain benchmark skips the dry buffer: it multiplies
// each channel by a gain computed per block.
constexpr int blockSize = 256;

void multibandDynamics (benchmark::State& state, bool liveChain)
{
    orvane::MultibandDynamics multiband;
    multiband.prepare (benchRate, blockSize);
    orvane::MultibandDynamics::Inputs in;
    // liveChain true, used by the live registration, turns the Mix-Master chain off.
    in.mixMasterChain = ! liveChain;
    in.loud = in.sub = in.detail = 0.5f;
    juce::AudioBuffer<float> dry (2, blockSize);
    runTake (state, percussiveTake(), blockSize,
             [&] (auto& block)
             {
                 orvane::copyToDry (block, dry);
                 // Settings are rebuilt and applied on every block, so their cost counts along
                 // with process and the blend.
                 multiband.apply (orvane::MultibandDynamics::settingsFor (in));
                 multiband.process (block);
                 orvane::blendWithDry (block, dry, 0.58f);
             });
}

void makeupGain (benchmark::State& state)
{
    runTake (state, percussiveTake(), blockSize,
             [&] (auto& block)
             {
                 // gainFor runs on every block inside the timing, followed by one vector multiply
                 // per channel.
                 const auto gain = orvane::MakeupGain::gainFor ({ false, false, 3, 0.5f, 0.5f, 0.62f });
                 for (int ch = 0; ch < 2; ++ch)
                     juce::FloatVectorOperations::multiply (block.getWritePointer (ch), gain, block.getNumSamples());
             });
}

void glueCompressor (benchmark::State& state)
{
    orvane::GlueCompressor glue;
    glue.prepare (benchRate, blockSize);
    juce::AudioBuffer<float> dry (2, blockSize);
    runTake (state, percussiveTake(), blockSize,
             [&] (auto& block)
             {
                 orvane::copyToDry (block, dry);
                 // The glue settings are rebuilt per block inside the timing, just like the
                 // multiband's.
                 glue.apply (orvane::GlueCompressor::settingsFor (0.5f, 0.0f, true));
                 glue.process (block);
                 orvane::blendWithDry (block, dry, 0.2f);
             });
}
} // namespace

// BENCHMARK_CAPTURE passes the liveChain flag; Name replaces the generated name.
BENCHMARK_CAPTURE (multibandDynamics, mix, false)->Name ("stage/multiband Mix-Master")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (multibandDynamics, live, true)
    ->Name ("stage/multiband Live (limiters)")
    ->Unit (benchmark::kMillisecond);
BENCHMARK (makeupGain)->Name ("stage/makeup gain")->Unit (benchmark::kMillisecond);
BENCHMARK (glueCompressor)->Name ("stage/glue compressor")->Unit (benchmark::kMillisecond);

// Cost of each saturation and enhancer stage on its own, as a realtime factor (audio seconds
// per CPU second) at 48 kHz stereo in blocks of 256, on the percussive take.

#include "support/BenchSupport.h"

#include "dsp/blocks/DryCopy.h"
#include "dsp/colour/Enhancers.h"
#include "dsp/colour/Saturation.h"

namespace
{
using namespace orvane::bench;
// Measures each saturation and enhancer stage on its own. Each benchmark prepares its stage
// outside the timing. It then passes runTake a fresh percussive take, the 256-sample block size
// and a lambda that processes one block in place. The registrations at the end set the names each
// result is reported under.
constexpr int blockSize = 256;

void bodySaturation (benchmark::State& state)
{
    orvane::BodySaturator body;
    body.prepare (benchRate);
    runTake (state, percussiveTake(), blockSize, [&] (auto& block) { body.process (block, 0.1f, 1.8f); });
}

void beastSaturation (benchmark::State& state)
{
    orvane::BeastSaturator beast;
    // This prepare takes the block size, not the sample rate.
    beast.prepare (blockSize);
    // The drive is computed once before timing, so only process is measured.
    const auto drive = orvane::BeastSaturator::driveFor (2, 0.6f, 0.4f, 0.5f);
    runTake (state, percussiveTake(), blockSize, [&] (auto& block) { beast.process (block, drive); });
}

void saturationBlend (benchmark::State& state)
{
    // Allocated once at the block size, outside the timed work.
    juce::AudioBuffer<float> dry (2, blockSize);
    runTake (state, percussiveTake(), blockSize,
             [&] (auto& block)
             {
                 // Copying and blending with no stage in between measures the cost of the dry path
                 // alone.
                 orvane::copyToDry (block, dry);
                 orvane::blendWithDry (block, dry, 0.15f);
             });
}

void airExciter (benchmark::State& state)
{
    orvane::AirExciter exciter;
    exciter.prepare (benchRate);
    runTake (state, percussiveTake(), blockSize, [&] (auto& block) { exciter.process (block, 0.1f, 4.0f); });
}

void subHarmonics (benchmark::State& state)
{
    orvane::SubHarmonics sub;
    sub.prepare (benchRate);
    runTake (state, percussiveTake(), blockSize, [&] (auto& block) { sub.process (block, 0.02f, 2.9f); });
}

void kickSubPulse (benchmark::State& state)
{
    orvane::KickSubPulse pulse;
    pulse.prepare (benchRate);
    runTake (state, percussiveTake(), blockSize, [&] (auto& block) { pulse.process (block, 0.7f, 0.74f, 0.5f); });
}
} // namespace

// Name replaces the function name in reports, and Unit reports the times in milliseconds.
BENCHMARK (bodySaturation)->Name ("stage/body saturation")->Unit (benchmark::kMillisecond);
BENCHMARK (beastSaturation)->Name ("stage/Beast saturation (4x)")->Unit (benchmark::kMillisecond);
BENCHMARK (saturationBlend)->Name ("stage/satpct dry copy and blend")->Unit (benchmark::kMillisecond);
BENCHMARK (airExciter)->Name ("stage/air exciter")->Unit (benchmark::kMillisecond);
BENCHMARK (subHarmonics)->Name ("stage/sub harmonics")->Unit (benchmark::kMillisecond);
BENCHMARK (kickSubPulse)->Name ("stage/kick sub pulse (sounding)")->Unit (benchmark::kMillisecond);

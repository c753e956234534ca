// Cost of the space stages on their own, as a realtime factor (audio seconds per CPU second,
// one thread) at 48 kHz stereo: each reverb in the blocks the stage gets, with its parameters
// set once per block as the chain does, and the width stage in blocks of 256.

#include "support/BenchSupport.h"

#include "dsp/space/ReverbStage.h"
#include "dsp/space/WidthStage.h"

namespace
{
using namespace orvane::bench;

void reverbCost (benchmark::State& state, bool flavour)
{
    const auto blockSize = (int) state.range (0);

    orvane::ModernReverb reverb;
    reverb.prepare (benchRate, blockSize, flavour ? orvane::flavourReverbSize : orvane::liveReverbSize);
    reverb.setSettings (flavour ? orvane::flavourReverbSettings() : orvane::liveReverbSettings());
    reverb.reset();

    runTake (state, burstTake(), blockSize,
             [&] (juce::AudioBuffer<float>& buffer)
             {
                 juce::dsp::AudioBlock<float> block (buffer);
                 if (flavour)
                     reverb.setParameters (2.56f, 14.0f, 7200.0f, 220.0f, 19800.0f);
                 else
                     reverb.setParameters (1.6f, 10.5f, 7200.0f, 105.0f, 19850.0f);
                 reverb.process (block, flavour ? 0.02f : 0.015f, 0.6f);
             });
}

void liveReverb (benchmark::State& state)
{
    reverbCost (state, false);
}

void flavourReverb (benchmark::State& state)
{
    reverbCost (state, true);
}

void widthStage (benchmark::State& state)
{
    constexpr int blockSize = 256;
    orvane::WidthStage stage;
    stage.prepare (benchRate);
    juce::AudioBuffer<float> dry (2, blockSize);
    orvane::WidthSettings settings;
    settings.amount = 0.6f;
    runTake (state, busyProgramme(), blockSize,
             [&] (juce::AudioBuffer<float>& block) { stage.process (block, settings, dry); });
}
} // namespace

BENCHMARK (liveReverb)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (flavourReverb)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (widthStage)->Name ("stage/width")->Unit (benchmark::kMicrosecond);

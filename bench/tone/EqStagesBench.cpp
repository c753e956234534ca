// Cost of the EQ stages on their own (realtime factor: audio seconds per CPU second, 48 kHz
// stereo): the voice EQ sample loop as the Mix / Master chain runs it (cupped and tone
// sections handed to the linear-phase EQ, sibilance control only) and as the Live chain runs
// it (every section, notches, trims), and the linear-phase FIR against the framework's
// convolution with the same 257-tap response, across block sizes.

#include "support/BenchSupport.h"

#include "dsp/tone/LinearPhaseEqEngine.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/tone/VoiceEq.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace orvane::bench;
constexpr double rate = benchRate;

orvane::LinearPhaseEqEngine::Target mixCleanTarget()
{
    orvane::LinearPhaseEqEngine::Target t;
    t.eqLowDb = -2.0f;
    t.eqMidDb = 1.3f;
    t.eqHighDb = 1.4f;
    t.highPassHz = 76.0f;
    t.lowMidDb = -0.6f;
    t.presenceDb = 1.1f;
    t.airHz = 8500.0f;
    t.airDb = 1.0f;
    t.lowBodyDb = 0.8f;
    return t;
}

void voiceEqLoop (benchmark::State& state, bool liveChain)
{
    orvane::VoiceEq eq;
    eq.prepare (rate);

    orvane::MacroKnobs knobs;
    knobs.mixMasterChain = ! liveChain;
    const auto amounts = orvane::mapMacros (knobs);
    orvane::VoiceToneInputs inputs;
    inputs.mixMasterChain = ! liveChain;
    inputs.mic = 3;
    orvane::VoiceEqDesign design;
    design.mixMasterChain = ! liveChain;
    design.antiFeedbackActive = liveChain;
    design.cupped = liveChain;
    design.notchHz[0] = 1000.0f;
    design.eqLowDb = -2.0f;

    orvane::VoiceEqSettings settings;
    settings.liveChain = liveChain;
    settings.linearPhaseActive = ! liveChain;
    settings.antiFeedbackActive = liveChain;
    settings.eqMix = 0.9f;

    const auto tone = orvane::computeToneTargets (inputs, amounts);
    for (int i = 0; i < 200; ++i) // let the cupped factor arrive
        eq.design (tone, design);

    runTake (state, noiseTake (0.3f), (int) state.range (0),
             [&] (juce::AudioBuffer<float>& block)
             {
                 eq.design (tone, design);
                 eq.process (block, settings);
             });
}

void linearPhaseFir (benchmark::State& state)
{
    orvane::LinearPhaseEqEngine engine;
    const auto blockSize = (int) state.range (0);
    engine.prepare (rate, blockSize);
    engine.setTarget (mixCleanTarget());
    juce::AudioBuffer<float> dry (2, blockSize);
    runTake (state, noiseTake (0.3f), blockSize,
             [&] (juce::AudioBuffer<float>& block) { engine.process (block, 0.9f, dry); });
}

void frameworkConvolution (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    orvane::LinearPhaseEqEngine::Designer designer;
    designer.prepare (rate);
    orvane::LinearPhaseEqEngine::Taps taps {};
    designer.design (mixCleanTarget(), taps);

    juce::AudioBuffer<float> response (2, orvane::LinearPhaseEqEngine::numTaps);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < orvane::LinearPhaseEqEngine::numTaps; ++k)
            response.setSample (ch, k, (float) taps[(size_t) k]);

    juce::dsp::Convolution convolution;
    convolution.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ rate, (juce::uint32) blockSize, 2 });

    runTake (state, noiseTake (0.3f), blockSize,
             [&] (juce::AudioBuffer<float>& block)
             {
                 juce::dsp::AudioBlock<float> audio (block);
                 convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
             });
}
} // namespace

BENCHMARK_CAPTURE (voiceEqLoop, MixMaster, false)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (voiceEqLoop, Live, true)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK (linearPhaseFir)->Arg (32)->Arg (64)->Arg (256)->Arg (1024)->Arg (2048)->Unit (benchmark::kMillisecond);
BENCHMARK (frameworkConvolution)->Arg (32)->Arg (64)->Arg (256)->Arg (1024)->Arg (2048)->Unit (benchmark::kMillisecond);

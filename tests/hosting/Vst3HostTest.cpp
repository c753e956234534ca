// Loads the built VST3 through the framework's VST3 hosting, as a DAW would, and checks what
// the host sees: identity, parameters, buses, audio, state recall into a second instance and
// within one, and the host's bypass switch.

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace
{
juce::File builtVst3Bundle()
{
    // <bundle>.vst3/Contents/x86_64-linux/<binary>.so
    return juce::File (ORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto bundle = builtVst3Bundle();
        ASSERT_TRUE (bundle.isDirectory()) << "missing " << bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The plug-in's own parameters; the VST3 wrapper adds a host bypass of its own.
    static juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter())
                result.add (p);
        return result;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F (Vst3Host, IdentityBusesAndParameters)
{
    EXPECT_EQ (description.name, "Orvane v3");
    EXPECT_FALSE (description.isInstrument);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (instance->acceptsMidi());

    const auto params = pluginParameters (*instance);
    ASSERT_EQ (params.size(), 94);
    EXPECT_EQ (params.getFirst()->getName (64), "Chain Mode");
    EXPECT_EQ (params.getLast()->getName (64), "Output");
    EXPECT_EQ (params[72]->getName (64), "Venue");
}

TEST_F (Vst3Host, ProcessesABlock)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    constexpr int blockSize = 512;
    instance->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = 0.25f * std::sin ((float) i * 0.05f);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, -s);
    }

    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    bool finite = true;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            finite = finite && std::isfinite (buffer.getSample (ch, i));

    EXPECT_TRUE (finite);
    instance->releaseResources();
}

TEST_F (Vst3Host, StateRecallIntoASecondInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    // Move every parameter well away from where a new instance starts, as a session would.
    const auto firstParams = pluginParameters (*first);
    const auto move = [] (juce::AudioProcessorParameter& p, int salt)
    {
        const auto fresh = p.getValue();
        const auto steps = p.getNumSteps();
        if (steps >= 2 && steps < 100)
        {
            const auto index = juce::roundToInt (fresh * (float) (steps - 1));
            p.setValueNotifyingHost ((float) ((index + 1) % steps) / (float) (steps - 1));
            return;
        }
        auto moved = 0.3f + 0.4f * std::fmod (0.37f * (float) salt, 1.0f);
        if (std::abs (moved - fresh) < 0.05f)
            moved = fresh < 0.5f ? fresh + 0.3f : fresh - 0.3f;
        p.setValueNotifyingHost (moved);
    };

    for (int i = 0; i < firstParams.size(); ++i)
        move (*firstParams[i], i);

    // Changing the venue moved the loudness inside the plug-in; set it again afterwards, as a
    // user would, so the host's view and the plug-in agree before saving.
    move (*firstParams[13], 13);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in snaps values to their intervals (1 Hz, 0.01 s...), so the first host's cache
    // can sit up to half a step away; a parameter that did not arrive would be 0.05 or more off.
    const auto secondParams = pluginParameters (*second);
    ASSERT_EQ (secondParams.size(), firstParams.size());
    for (int i = 0; i < firstParams.size(); ++i)
        EXPECT_NEAR (secondParams[i]->getValue(), firstParams[i]->getValue(), 5.0e-3f)
            << "parameter " << i << " (" << firstParams[i]->getName (64) << ")";

    // Saving the recalled instance gives the same bytes back: nothing drifted on the way.
    juce::MemoryBlock recalled;
    second->getStateInformation (recalled);
    EXPECT_TRUE (recalled == state);
}

// What a host does when it reopens a project after the user (or automation) moved controls:
// set values, recall the saved state, read the values back. Every one must be what was saved,
// switches included (they used to keep the host's number on the same side of 0.5).
TEST_F (Vst3Host, RecallGivesBackExactlyWhatWasSavedAfterTheHostMovedControls)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto params = pluginParameters (*instance);
    std::vector<float> saved;
    for (auto* p : params)
        saved.push_back (p->getValue());

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    juce::Random random (0x47801c1);
    for (auto* p : params)
    {
        // A switch is moved without changing its meaning: the hard case.
        const auto isSwitch = p->getNumSteps() == 2;
        const auto r = random.nextFloat();
        p->setValue (isSwitch ? (p->getValue() >= 0.5f ? 0.5f + 0.49f * r : 0.49f * r) : r);
    }

    instance->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (params[i]->getValue(), saved[(size_t) i], 1.0e-6f) << params[i]->getName (64);
}

// With the insert switched off, the host drives the bypass parameter the wrapper adds and keeps
// compensating the latency the plug-in reported: the audio must come out exactly that late,
// never early, and switching between the host's bypass and the plug-in's own "bypass" must not
// move it either.
TEST_F (Vst3Host, HostBypassKeepsTheReportedLatency)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);

    juce::AudioProcessorParameter* ownBypass = nullptr;
    for (auto* p : pluginParameters (*instance))
        if (p->getName (64) == "Bypass")
            ownBypass = p;
    ASSERT_NE (ownBypass, nullptr);

    constexpr int blockSize = 256;
    constexpr int numBlocks = 40;
    instance->prepareToPlay (48000.0, blockSize);

    // A new instance (Mix Clean) runs the linear-phase EQ (128 samples) and carries the delay
    // of its two 4x oversamplers (the framework's half-band IIR figure, rounded up, each) and
    // of the limiter's true-peak hold (its 96-tap reconstruction's half window and one sample
    // either side, then 1 ms of look-ahead less a sample and 0.05 ms of hold, at 48 kHz). The
    // framework's host learns that only later (the plug-in's own message thread tells it), so
    // the value is computed here, not taken from the host's copy.
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                false);
    const auto truePeakHold =
        (96 / 2 + 1) + (int) std::lround (0.001 * 48000.0) - 1 + (int) std::lround (0.00005 * 48000.0);
    const auto latency = 128 + 2 * (int) std::ceil ((double) oversampler.getLatencyInSamples()) + truePeakHold;

    juce::AudioBuffer<float> input (2, blockSize * numBlocks);
    juce::Random random (11);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto s = 0.3f * std::sin ((float) i * 0.031f) + 0.05f * (random.nextFloat() - 0.5f);
        input.setSample (0, i, s);
        input.setSample (1, i, 0.8f * s);
    }

    // The first blocks are host-bypassed only; then the two switches take turns.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        const auto useOwn = b >= 8 && b % 2 == 0;
        hostBypass->setValue (useOwn ? 0.0f : 1.0f);
        ownBypass->setValue (useOwn ? 1.0f : 0.0f);

        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
        instance->processBlock (block, midi);
    }

    // Parameter changes reach the plug-in with the block they are sent with; allow one block.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = blockSize; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                << "channel " << ch << " sample " << i;

    instance->releaseResources();
}
} // namespace

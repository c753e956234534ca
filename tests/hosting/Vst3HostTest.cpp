// Loads the built VST3 through the framework's VST3 hosting, as a DAW would, and checks what
// the host sees: identity, parameters, buses, audio, and state recall into a second instance.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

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
} // namespace

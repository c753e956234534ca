// What hosts see of the processor beyond its own parameters: the normalised values they read
// back after a recall, the program name each format gets, the values an LV2 host is told, and
// the host's own bypass switch.

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "support/StateTestSupport.h"

#include <memory>
#include <vector>

namespace
{
using drivertest::percussiveTake;
using orvane::test::load;
using orvane::test::save;

/** A processor as the given plug-in wrapper creates it. */
std::unique_ptr<KavriProcessor> createFor (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<KavriProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** A normalised value a host might send that means the same as the given one: the same side
    of 0.5 for a switch (its plain value does not change), anything for the others. */
float sameMeaningHostValue (const juce::AudioProcessorParameter& parameter, float value, juce::Random& random)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? 0.5f + 0.49f * random.nextFloat() : 0.49f * random.nextFloat();

    return random.nextFloat();
}

//==============================================================================
// A host hands its normalised values to the parameters, then recalls a project and reads the
// values back: it must get exactly what was saved. Before, a switch whose on/off state already
// agreed with the state kept the host's number (say 0.3 for "off"), and a value set without
// telling the listeners (the framework's tree never heard of it) was not restored at all.
TEST (HostRecall, EveryParameterReadsBackExactlyWhatWasSaved)
{
    struct Case
    {
        const char* what;
        bool viaProfileSlot;
        bool hostTellsListeners; // as the plug-in wrappers do
    };

    for (const auto& c : { Case { "state", false, true }, Case { "profile slot", true, true },
                           Case { "state, values set silently", false, false },
                           Case { "profile slot, values set silently", true, false } })
    {
        KavriProcessor processor;
        const auto& parameters = processor.getParameters();

        // Half the switches on, half off, so both sides are checked.
        for (int i = 0; i < parameters.size(); ++i)
            if (dynamic_cast<juce::AudioParameterBool*> (parameters[i]) != nullptr)
                parameters[i]->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);

        std::vector<float> saved;
        for (auto* parameter : parameters)
            saved.push_back (parameter->getValue());

        const auto block = save (processor);
        if (c.viaProfileSlot)
            processor.saveUserProfile (2);

        juce::Random random (0x71ac749);
        for (auto* parameter : parameters)
        {
            const auto hostValue = sameMeaningHostValue (*parameter, parameter->getValue(), random);
            parameter->setValue (hostValue);
            if (c.hostTellsListeners)
                parameter->sendValueChangedMessageToListeners (hostValue);
        }

        if (c.viaProfileSlot)
            processor.loadUserProfile (2);
        else
            load (processor, block);

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), saved[(size_t) i], 1.0e-6f)
                << c.what << ": " << parameters[i]->getName (64);
    }
}

//==============================================================================
TEST (HostProgramName, NamedForVst3HostsOnly)
{
    KavriProcessor direct;
    EXPECT_EQ (direct.getProgramName (0), "");

    EXPECT_EQ (createFor (juce::AudioProcessor::wrapperType_LV2)->getProgramName (0), "");
    EXPECT_EQ (createFor (juce::AudioProcessor::wrapperType_Standalone)->getProgramName (0), "");

    auto vst3 = createFor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (vst3->getProgramName (0), "Default");
    EXPECT_EQ (vst3->getNumPrograms(), 1);
}

//==============================================================================
/** Counts the parameter values reported to the processor's listeners, as the LV2 wrapper
    hears them (it sends the host a patch:Set for each). */
struct ReportedValues final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        reported[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> reported;
};

// The LV2 wrapper reports only values that change inside the plug-in and ignores a host's
// request for them, so the host knows a value only if the plug-in announces it: every one,
// once it is prepared (the Mix Clean values, not the declared defaults) and after every recall
// (even values the recall did not change). Other wrappers are left alone: to them a report
// looks like a user's edit.
TEST (Lv2HostValues, EveryValueIsAnnouncedWhenPreparedAndAfterARecall)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
                                juce::AudioProcessor::wrapperType_Undefined })
    {
        const auto isLv2 = wrapper == juce::AudioProcessor::wrapperType_LV2;
        auto processor = createFor (wrapper);
        const auto block = save (*processor);

        ReportedValues listener;
        processor->addListener (&listener);

        processor->prepareToPlay (48000.0, 256);
        EXPECT_EQ (listener.reported.size(), isLv2 ? 94u : 0u) << "wrapper " << (int) wrapper;

        listener.reported.clear();
        load (*processor, block); // changes nothing
        EXPECT_EQ (listener.reported.size(), isLv2 ? 94u : 0u) << "wrapper " << (int) wrapper;

        const auto& parameters = processor->getParameters();
        for (const auto& [index, value] : listener.reported)
            EXPECT_EQ (value, parameters[index]->getValue()) << parameters[index]->getName (64);

        processor->removeListener (&listener);
        processor->releaseResources();
    }
}

//==============================================================================
constexpr double testRate = 48000.0;
constexpr int blockSize = 256;

juce::AudioBuffer<float> delayedBy (const juce::AudioBuffer<float>& input, int delaySamples)
{
    juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
    out.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        out.copyFrom (ch, delaySamples, input, ch, 0, input.getNumSamples() - delaySamples);
    return out;
}

enum class Bypass
{
    none,
    host,
    parameter
};

/** Runs the take in host blocks, choosing per block how it is bypassed. */
template <typename ChooseBypass>
juce::AudioBuffer<float> runWith (KavriProcessor& processor, const juce::AudioBuffer<float>& take,
                                  ChooseBypass&& choose)
{
    juce::AudioBuffer<float> out (take);
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < take.getNumSamples(); start += blockSize, ++index)
    {
        const auto mode = choose (index);
        drivertest::set (processor, "bypass", mode == Bypass::parameter ? 1.0f : 0.0f);

        const auto n = juce::jmin (blockSize, take.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);

        if (mode == Bypass::host)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    return out;
}

// The framework's own bypassed processing passes audio undelayed while the host keeps
// compensating the reported latency: the track came out as early as the latency.
TEST (HostBypass, DelaysByTheReportedLatency)
{
    struct Case
    {
        const char* what;
        bool linearPhaseEq;
        int expectedLatency;
    };

    const auto carried = drivertest::carriedLatency (testRate);
    for (const auto& c : { Case { "Mix Clean (linear-phase EQ)", true, drivertest::linearPhaseLatency + carried },
                           Case { "EQ off", false, carried } })
    {
        KavriProcessor processor;
        drivertest::set (processor, "eqon", c.linearPhaseEq ? 1.0f : 0.0f);
        processor.prepareToPlay (testRate, blockSize);

        const auto take = percussiveTake (2, 40 * blockSize, testRate);
        const auto out = runWith (processor, take, [] (int) { return Bypass::host; });

        EXPECT_EQ (processor.getLatencySamples(), c.expectedLatency) << c.what;
        EXPECT_EQ (drivertest::maxDifference (out, delayedBy (take, c.expectedLatency)), 0.0f) << c.what;
        EXPECT_GT (processor.outputPeakLeft.load(), 0.0f) << c.what;
    }
}

TEST (HostBypass, GivesWhatTheBypassParameterGives)
{
    const auto take = percussiveTake (2, 24 * blockSize, testRate);

    KavriProcessor byHost, byParameter;
    byHost.prepareToPlay (testRate, blockSize);
    byParameter.prepareToPlay (testRate, blockSize);

    // The two switches may also alternate: one path, one delay line, no jump.
    KavriProcessor alternating;
    alternating.prepareToPlay (testRate, blockSize);

    const auto hostOut = runWith (byHost, take, [] (int) { return Bypass::host; });
    const auto parameterOut = runWith (byParameter, take, [] (int) { return Bypass::parameter; });
    const auto alternatingOut =
        runWith (alternating, take, [] (int i) { return i % 3 == 0 ? Bypass::parameter : Bypass::host; });

    EXPECT_EQ (drivertest::maxDifference (hostOut, parameterOut), 0.0f);
    EXPECT_EQ (drivertest::maxDifference (alternatingOut, parameterOut), 0.0f);
    EXPECT_EQ (byHost.outputPeakLeft.load(), byParameter.outputPeakLeft.load());
}

// Switching the host's bypass on in the middle of processing must continue exactly where the
// processed signal's timeline is: every bypassed sample is the input of the latency earlier,
// the first ones after the switch included, and the latency never changes.
TEST (HostBypass, TogglingNeverShiftsTheAudio)
{
    KavriProcessor processor;
    processor.prepareToPlay (testRate, blockSize);
    const auto latency = drivertest::linearPhaseLatency + drivertest::carriedLatency (testRate);
    ASSERT_EQ (processor.getLatencySamples(), latency);

    const auto take = percussiveTake (2, 48 * blockSize, testRate);
    const auto isHostBypassed = [] (int index) { return (index / 3) % 2 == 1; };
    const auto out =
        runWith (processor, take, [&] (int i) { return isHostBypassed (i) ? Bypass::host : Bypass::none; });
    const auto expected = delayedBy (take, latency);

    EXPECT_EQ (processor.getLatencySamples(), latency);

    for (int index = 0; index * blockSize < take.getNumSamples(); ++index)
    {
        if (! isHostBypassed (index))
            continue;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = index * blockSize; i < (index + 1) * blockSize; ++i)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "block " << index << " sample " << i;
    }
}
} // namespace

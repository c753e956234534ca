// The processor's frame as a host sees it: fixed answers, accepted bus layouts, the venue
// listener and the preset a new instance starts from.

#include <gtest/gtest.h>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with one bus per listed channel set, in order. An empty list gives that side no
// bus at all, which the "no input bus" and "no output bus" cases rely on.
juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout result;
    for (const auto& in : inputs)
        result.inputBuses.add (in);
    for (const auto& out : outputs)
        result.outputBuses.add (out);
    return result;
}

TEST (ProcessorShell, FixedAnswers)
{
    KavriProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvane v3");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0); // Mix Clean's hall rings on (ReverbChainTest)
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The state is captured as XML text first, so any parameter change made by the program calls
    // would show as a different string. With a single program, setCurrentProgram (5) and
    // changeProgramName must leave the index, the name and the state as they were.
    const auto before = processor.apvts.copyState().toXmlString();
    processor.setCurrentProgram (5);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);

    // These are ASSERTs because the getBus (…, 0) calls below dereference the returned bus and
    // would crash if no bus existed.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorShell, BusLayouts)
{
    // One layout under test: a label printed when the expectation fails, the layout itself, and
    // whether isBusesLayoutSupported should accept it.
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout buses;
        bool accepted;
    };

    // The table gives the rule. The input may be mono, stereo, disabled or absent. The output must
    // exist and be mono or stereo. LCR and quad outputs are refused, and so is a 5.1 input.
    const Case cases[] = {
        { "stereo in, stereo out", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono in, stereo out", layout ({ Set::mono() }, { Set::stereo() }), true },
        { "stereo in, mono out", layout ({ Set::stereo() }, { Set::mono() }), true },
        { "mono in, mono out", layout ({ Set::mono() }, { Set::mono() }), true },
        { "disabled input", layout ({ Set::disabled() }, { Set::stereo() }), true },
        { "no input bus", layout ({}, { Set::stereo() }), true },
        { "no output bus", layout ({ Set::stereo() }, {}), false },
        { "disabled output", layout ({ Set::stereo() }, { Set::disabled() }), false },
        { "LCR output", layout ({ Set::stereo() }, { Set::createLCR() }), false },
        { "quad output", layout ({ Set::stereo() }, { Set::quadraphonic() }), false },
        { "5.1 input", layout ({ Set::create5point1() }, { Set::stereo() }), false },
    };

    KavriProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.buses), c.accepted) << c.what;

    // The framework refuses what the processor rejects and applies what it accepts.
    EXPECT_TRUE (processor.setBusesLayout (layout ({ Set::mono() }, { Set::stereo() })));
    // One input channel shows the mono input was applied. The refused LCR layout then leaves the
    // two-channel stereo output from the accepted call in place.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_FALSE (processor.setBusesLayout (layout ({ Set::stereo() }, { Set::createLCR() })));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, VenueSetsTheLoudMacro)
{
    KavriProcessor processor;
    auto& state = processor.apvts;

    // Venue 0 writes loudness 0.09, and venue 1 writes 0.28 even though loudness was 0.5 just
    // before. The listener therefore sets an absolute value, not an offset from the current one.
    orvane::params::writePlain (state, "venue", 0.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.09f);

    orvane::params::writePlain (state, "loudness", 0.5f);
    orvane::params::writePlain (state, "venue", 1.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.28f);

    // The user may move it afterwards, and nothing else moves it.
    orvane::params::writePlain (state, "loudness", 0.61f);
    // Writing 1.0 to unrelated parameters, bypass and mic among them, checks that only a venue
    // change triggers the listener's loudness write.
    for (const auto* other : { "smack", "outputtarget", "chainmode", "mic", "bypass" })
        orvane::params::writePlain (state, other, 1.0f);
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.61f);
}

TEST (ProcessorShell, NewInstanceStartsFromMixClean)
{
    // Construction alone applies the starting preset, so every read here sees the preset's value
    // rather than the layout default noted beside it.
    KavriProcessor processor;
    const auto& state = processor.apvts;

    // Where the preset and the layout defaults differ, the preset wins.
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "loudness"), 0.24f);  // default 0.32
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "width"), 0.0f);      // default 0.1
    EXPECT_FLOAT_EQ (orvane::params::readPlain (state, "outputgain"), 0.0f); // default -1.5
    EXPECT_TRUE (orvane::params::readBool (state, "lineareq"));              // default off
    EXPECT_TRUE (orvane::params::readBool (state, "punchknobon"));           // default off
    EXPECT_EQ (orvane::params::readChoice (state, "output", 2), 0);          // default -3 dB
    EXPECT_EQ (orvane::params::readChoice (state, "venue", 1), 1);
    EXPECT_EQ (orvane::params::readChoice (state, "mic", 14), 3);
}
} // namespace

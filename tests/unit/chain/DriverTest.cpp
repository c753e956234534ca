#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/chain/ChainDriver.h"
#include "dsp/chain/ChannelConditioning.h"
#include "dsp/blocks/DryCopy.h"
#include "dsp/tone/LinearPhaseEqEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using drivertest::maxDifference;
using drivertest::percussiveTake;
using drivertest::run;
using drivertest::set;

namespace
{
constexpr double testRate = 48000.0;
constexpr int preparedSize = 256;

/** A processor prepared the way a host prepares it, at 48 kHz with 256-sample blocks. */
class PreparedProcessor : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (testRate, preparedSize); }

    /** Mix / Master with every stage that acts switched off and the linear-phase EQ fully dry
        (voice mode keeps the sibilance control out): the chain is then a pure delay of the
        linear-phase EQ's 128 samples, the oversamplers' few and the true-peak hold's, apart from
        the final low-pass and the limiter's filters. */
    void makePureDelay()
    {
        set (processor, "chainmode", 0.0f);
        set (processor, "eqon", 1.0f);
        set (processor, "eqpct", 0.0f);
        set (processor, "voicemode", 1.0f);
        set (processor, "gateknobon", 0.0f);
        set (processor, "punchknobon", 0.0f);
        set (processor, "inputgain", 0.0f);
        set (processor, "flavourknobon", 0.0f);
        drivertest::neutraliseSaturationAndDynamics (processor);
    }

    KavriProcessor processor;
};

juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& input, int delaySamples)
{
    juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
    out.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        out.copyFrom (ch, delaySamples, input, ch, 0, input.getNumSamples() - delaySamples);
    return out;
}

struct LatencyCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++changes;
    }
    int changes = 0;
};
} // namespace

//==============================================================================
struct OneSidedCase
{
    const char* name;
    float leftLevel, rightLevel;
    int expectedSource; // channel both sides should equal afterwards, or -1 for untouched
};

class OneSidedStereo : public ::testing::TestWithParam<OneSidedCase>
{
};

TEST_P (OneSidedStereo, FollowsTheOnePercentRule)
{
    const auto& c = GetParam();
    auto buffer = percussiveTake (2, 512, testRate);
    buffer.applyGain (0, 0, 512, c.leftLevel);
    buffer.copyFrom (1, 0, buffer, 0, 0, 512);
    buffer.applyGain (1, 0, 512, c.rightLevel / juce::jmax (c.leftLevel, 1.0e-9f));
    if (c.leftLevel == 0.0f)
    {
        buffer.copyFrom (0, 0, percussiveTake (1, 512, testRate), 0, 0,
                         512); // a live left side is needed for the ratio
        buffer.applyGain (0, 0, 512, 0.0f);
    }
    const juce::AudioBuffer<float> before (buffer);

    orvane::conditionChannels (buffer, 2);

    if (c.expectedSource < 0)
    {
        EXPECT_EQ (maxDifference (buffer, before), 0.0f) << c.name;
    }
    else
    {
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), before.getSample (c.expectedSource, i)) << c.name << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), before.getSample (c.expectedSource, i)) << c.name << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Conditioning, OneSidedStereo,
                          ::testing::Values (OneSidedCase { "right at 0.5% of left", 1.0f, 0.005f, 0 },
                                             OneSidedCase { "right at 2% of left", 1.0f, 0.02f, -1 },
                                             OneSidedCase { "left at 0.5% of right", 0.005f, 1.0f, 1 },
                                             OneSidedCase { "left at 2% of right", 0.02f, 1.0f, -1 },
                                             OneSidedCase { "balanced", 1.0f, 0.9f, -1 }));

TEST (Conditioning, SilenceStaysUntouched)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 1.0e-9f); // below the 1e-7 floor: not a recording
    const juce::AudioBuffer<float> before (buffer);
    orvane::conditionChannels (buffer, 2);
    EXPECT_EQ (maxDifference (buffer, before), 0.0f);
}

TEST (Conditioning, MonoInputLeavesTheWholeChainAsDualMono)
{
    KavriProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (testRate, preparedSize);
    set (processor, "chainmode", 1.0f);     // Live chain: anti-pop, gate and shaper all act
    set (processor, "flavourknobon", 0.0f); // the reverb tail is stereo by design

    auto take = percussiveTake (2, 4096, testRate);
    take.clear (1, 0, 4096);
    take.addFrom (1, 0, take, 0, 0, 4096, -0.5f); // junk on the unused input channel
    const auto out = run (processor, take, preparedSize);

    EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.1f);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
}

//==============================================================================
TEST_F (PreparedProcessor, BypassPassesTheConditionedInputAndMetersMove)
{
    set (processor, "eqon", 0.0f); // only the oversamplers' and the true-peak hold's delay to keep
    set (processor, "bypass", 1.0f);

    auto take = percussiveTake (2, 1024, testRate);
    take.clear (1, 0, 1024); // one-sided: conditioning makes it dual mono
    auto conditioned = take;
    conditioned.copyFrom (1, 0, take, 0, 0, 1024);
    const auto latency = drivertest::carriedLatency (testRate);
    const auto expected = delayed (conditioned, latency);

    juce::MidiBuffer midi;
    processor.processBlock (take, midi);

    EXPECT_EQ (processor.getLatencySamples(), latency);
    EXPECT_EQ (maxDifference (take, expected), 0.0f); // the input as it came, DC and all
    EXPECT_FLOAT_EQ (processor.outputPeakLeft.load(), expected.getMagnitude (0, 0, 1024));
    EXPECT_FLOAT_EQ (processor.outputPeakRight.load(), expected.getMagnitude (1, 0, 1024));
}

TEST_F (PreparedProcessor, BypassKeepsTheReportedLatencyAndDelaysByIt)
{
    makePureDelay();
    set (processor, "bypass", 1.0f);

    const auto take = percussiveTake (2, 4096, testRate);
    const auto out = run (processor, take, preparedSize);
    const auto latency = drivertest::linearPhaseLatency + drivertest::carriedLatency (testRate);

    EXPECT_EQ (processor.getLatencySamples(), latency);
    EXPECT_EQ (maxDifference (out, delayed (take, latency)), 0.0f);
    EXPECT_GT (processor.outputPeakLeft.load(), 0.0f);
}

TEST_F (PreparedProcessor, TogglingBypassNeverShiftsTheAudio)
{
    makePureDelay();
    const auto take = percussiveTake (2, 48 * preparedSize, testRate);
    juce::AudioBuffer<float> out (take);
    juce::MidiBuffer midi;

    // Into and out of bypass at block boundaries and with odd block lengths.
    const int blockLengths[] = { 256, 100, 256, 37, 256, 256, 200, 256 };
    const auto latency = drivertest::linearPhaseLatency + drivertest::carriedLatency (testRate);
    const auto expected = delayed (take, latency);
    std::array<double, 33> errorAtLag {}; // processed blocks against the delayed input, lags -16..16
    int start = 0, index = 0;
    while (start < take.getNumSamples())
    {
        const auto n = juce::jmin (blockLengths[index % 8], take.getNumSamples() - start);
        const auto bypassed = (index / 3) % 2 == 1;
        set (processor, "bypass", bypassed ? 1.0f : 0.0f);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
        EXPECT_EQ (processor.getLatencySamples(), latency);

        if (bypassed)
        {
            // Bypassed: exactly the input, delayed by the reported latency.
            for (int i = start; i < start + n; ++i)
                ASSERT_NEAR (out.getSample (0, i), expected.getSample (0, i), 1.0e-5f) << "sample " << i;
        }
        else if (start >= 256)
        {
            for (int lag = -16; lag <= 16; ++lag)
                for (int i = start; i < start + n; ++i)
                    errorAtLag[(size_t) (lag + 16)] +=
                        juce::square ((double) out.getSample (0, i) - expected.getSample (0, i - lag));
        }

        start += n;
        ++index;
    }

    // Processed: the audio lines up with the input delayed by the reported latency.
    const auto bestLag = (int) (std::min_element (errorAtLag.begin(), errorAtLag.end()) - errorAtLag.begin()) - 16;
    EXPECT_EQ (bestLag, 0);
}

TEST (DriverLatency, ReportedByPrepareForTheCurrentSettings)
{
    // A host that reads the latency once, right after prepare, must already see what the
    // first block will need.
    const auto carried = drivertest::carriedLatency (testRate);
    KavriProcessor mixClean;
    mixClean.prepareToPlay (48000.0, 256);
    EXPECT_EQ (mixClean.getLatencySamples(), drivertest::linearPhaseLatency + carried);

    LatencyCounter counter;
    mixClean.addListener (&counter);
    run (mixClean, percussiveTake (2, 1024, 48000.0), 256);
    EXPECT_EQ (counter.changes, 0);
    mixClean.removeListener (&counter);

    KavriProcessor live;
    live.loadBeatboxTightPreset(); // Live Performance, "lineareq" off
    live.prepareToPlay (48000.0, 256);
    EXPECT_EQ (live.getLatencySamples(), carried);
}

TEST_F (PreparedProcessor, LatencyIsReportedOncePerChange)
{
    LatencyCounter counter;
    processor.addListener (&counter);

    const auto take = percussiveTake (2, preparedSize, testRate);
    const auto runBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            run (processor, take, preparedSize);
    };

    // Prepared in Mix Clean, the processor already reports the linear-phase EQ's 128 and the
    // delay carried in every block (the oversamplers' and the true-peak hold's); without the
    // EQ, that alone.
    const auto withoutEq = drivertest::carriedLatency (testRate);
    const auto withEq = drivertest::linearPhaseLatency + withoutEq;
    EXPECT_EQ (processor.getLatencySamples(), withEq);

    set (processor, "chainmode", 1.0f);
    set (processor, "lineareq", 0.0f);
    runBlocks (3);
    EXPECT_EQ (processor.getLatencySamples(), withoutEq);
    EXPECT_EQ (counter.changes, 1);

    set (processor, "lineareq", 1.0f);
    runBlocks (4);
    EXPECT_EQ (processor.getLatencySamples(), withEq);
    EXPECT_EQ (counter.changes, 2);

    set (processor, "lineareq", 0.0f);
    set (processor, "chainmode", 0.0f); // Mix / Master with EQ on needs the linear-phase EQ too
    runBlocks (4);
    EXPECT_EQ (processor.getLatencySamples(), withEq);
    EXPECT_EQ (counter.changes, 2);

    set (processor, "eqon", 0.0f);
    runBlocks (4);
    EXPECT_EQ (processor.getLatencySamples(), withoutEq);
    EXPECT_EQ (counter.changes, 3);

    processor.removeListener (&counter);
}

//==============================================================================
namespace
{
/** Both chains with everything that acts today engaged, so state and coefficients matter. */
void engageEverything (KavriProcessor& processor, bool liveChain)
{
    set (processor, "chainmode", liveChain ? 1.0f : 0.0f);
    set (processor, "lineareq", 1.0f);
    set (processor, "eqpct", 0.7f);
    set (processor, "gateknobon", 1.0f);
    set (processor, "gate", 0.4f);
    set (processor, "punchknobon", 1.0f);
    set (processor, "transientattack", 0.8f);
    set (processor, "transientsustain", 0.3f);
    set (processor, "antipoppct", 0.6f);
    set (processor, "inputgain", 3.0f);
    set (processor, "venue", 0.0f);
    // The loudness match steps once per block by design (the live chain's target offset
    // would glide differently with every host block size); Custom holds it at 0 dB.
    set (processor, "outputtarget", 0.0f);
    set (processor, "liveknobon", 1.0f);
    set (processor, "live", 0.5f);
    // Reverb ducking follows each block's level, so it alone may change with the host's blocks.
    set (processor, "revducklive", 0.0f);
    set (processor, "revduckflavour", 0.0f);
}
} // namespace

class BlockSizes : public ::testing::TestWithParam<bool>
{
};

// The stages that work sample by sample give the same output whatever the host's block size.
// The once-per-block steps (module switch fades, cupped factor, loudness match, Adaptive Hit
// smoothing) step once per piece by design and follow the host's block sizes, so they are
// held at rest here: every switch on, "cupped" off, the settings constant.
TEST_P (BlockSizes, SampleAccurateStagesIgnoreTheHostBlockSize)
{
    const auto liveChain = GetParam();
    const auto take = percussiveTake (2, 12000, testRate);

    const auto render = [&] (int hostBlock)
    {
        KavriProcessor processor;
        engageEverything (processor, liveChain);
        processor.prepareToPlay (testRate, preparedSize);
        return run (processor, take, hostBlock);
    };

    const auto reference = render (preparedSize);
    EXPECT_GT (reference.getMagnitude (0, 0, 12000), 0.1f);

    for (const auto hostBlock : { 1, 37, 255, 1000, 4096 })
        EXPECT_LT (maxDifference (render (hostBlock), reference), 1.0e-5f) << "host block " << hostBlock;
}

INSTANTIATE_TEST_SUITE_P (Chains, BlockSizes, ::testing::Values (false, true),
                          [] (const auto& testInfo)
                          { return testInfo.param ? std::string ("Live") : std::string ("MixMaster"); });

// The knobs are mapped again only when one of them moved: a knob turned between two blocks
// must still reach the very next block, in either direction and back to where it was.
TEST (MacroMapping, AKnobTurnedBetweenBlocksReachesTheNextBlock)
{
    const auto take = percussiveTake (2, 40 * preparedSize, testRate);
    for (const auto* id : { "smack", "sub", "loudness" })
    {
        KavriProcessor steady, turned;
        for (auto* p : { &steady, &turned })
            p->prepareToPlay (testRate, preparedSize);

        auto a = take, b = take;
        juce::MidiBuffer midi;
        auto firstDifferent = -1;
        for (int block = 0; block < 40; ++block)
        {
            // Turned up at block 10, back at block 25.
            if (block == 10)
                set (turned, id, 0.95f);
            if (block == 25)
                set (turned, id,
                     steady.apvts.getParameter (id)->convertFrom0to1 (steady.apvts.getParameter (id)->getValue()));
            juce::AudioBuffer<float> pa (a.getArrayOfWritePointers(), 2, block * preparedSize, preparedSize);
            juce::AudioBuffer<float> pb (b.getArrayOfWritePointers(), 2, block * preparedSize, preparedSize);
            steady.processBlock (pa, midi);
            turned.processBlock (pb, midi);
            if (firstDifferent < 0 && maxDifference (pa, pb) > 0.0f)
                firstDifferent = block;
        }
        EXPECT_EQ (firstDifferent, 10) << id;
    }
}

TEST (SampleRates, ARateChangeMatchesAFreshProcessor)
{
    const auto take44 = percussiveTake (2, 8000, 44100.0);

    for (const auto rate : { 22050.0, 96000.0, 192000.0 })
    {
        const auto take = percussiveTake (2, 9000, rate);

        KavriProcessor reused;
        engageEverything (reused, true);
        reused.prepareToPlay (44100.0, 512);
        run (reused, take44, 512);
        reused.releaseResources();
        reused.prepareToPlay (rate, 300);

        KavriProcessor fresh;
        engageEverything (fresh, true);
        fresh.prepareToPlay (rate, 300);

        const auto a = run (reused, take, 300);
        const auto b = run (fresh, take, 300);
        EXPECT_EQ (maxDifference (a, b), 0.0f) << "rate " << rate;
        EXPECT_GT (b.getMagnitude (0, 0, 9000), 0.1f);
    }
}

//==============================================================================
TEST (NonFiniteInput, OneBadBlockDoesNotSilenceTheChain)
{
    for (const auto liveChain : { false, true })
    {
        auto take = percussiveTake (2, 8192, testRate);
        auto cleaned = take;

        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        for (int k = 0; k < 3; ++k)
        {
            take.setSample (k % 2, 600 + 50 * k, bad[k]);
            cleaned.setSample (k % 2, 600 + 50 * k, 0.0f);
        }

        KavriProcessor hit, reference;
        for (auto* p : { &hit, &reference })
        {
            engageEverything (*p, liveChain);
            p->prepareToPlay (testRate, preparedSize);
        }

        const auto out = run (hit, take, preparedSize);
        const auto expected = run (reference, cleaned, preparedSize);

        EXPECT_EQ (maxDifference (out, expected), 0.0f) << (liveChain ? "Live" : "Mix / Master");
        EXPECT_GT (out.getMagnitude (0, 4096, 4096), 0.1f) << "the chain still sounds after the bad samples";
    }
}

//==============================================================================
TEST (ModuleSwitchFade, FollowsTheTwentyMillisecondFade)
{
    orvane::ChainDriver chain ({});
    orvane::ParameterSnapshot snapshot;
    snapshot.reverbOn = true;
    chain.prepare (testRate, 48, snapshot);
    EXPECT_EQ (chain.getSwitches().factor (orvane::ModuleSwitches::reverb), 1.0f);

    snapshot.reverbOn = false;
    juce::AudioBuffer<float> block (2, 48);
    block.clear();

    // 512 / (0.02 x 48000) = 8/15 of the way per 512 samples at 48 kHz, by elapsed time: a
    // block of 48 samples leaves (7/15)^(48/512) of the distance.
    const auto kept = std::pow (7.0 / 15.0, 48.0 / 512.0);
    auto expected = 1.0;
    int blocksUntilOff = 0;
    for (int k = 1; k <= 200; ++k)
    {
        chain.process (block, snapshot);
        expected *= kept;
        ASSERT_NEAR (chain.getSwitches().factor (orvane::ModuleSwitches::reverb), expected, 1.0e-5) << "block " << k;
        if (blocksUntilOff == 0 && ! chain.getSwitches().isRunning (orvane::ModuleSwitches::reverb, false))
            blocksUntilOff = k;
    }

    // A fade, not a step; fully off (0.001) after about 95 ms.
    EXPECT_EQ (blocksUntilOff, (int) std::ceil (std::log (0.001) / std::log (kept)));
    EXPECT_EQ (chain.getSwitches().factor (orvane::ModuleSwitches::dynamics), 1.0f);
}

TEST (ModuleSwitchFade, ElapsedTimeSetsTheStep)
{
    struct Case
    {
        int blockSize;
        double rate;
        double alpha;
    } cases[] = {
        { 512, 48000.0, 8.0 / 15.0 },                        // the reference block
        { 1024, 48000.0, 1.0 - std::pow (7.0 / 15.0, 2.0) }, // two of them
        { 240, 48000.0, 1.0 - std::pow (7.0 / 15.0, 240.0 / 512.0) },
        { 1024, 96000.0, 8.0 / 15.0 }, // the same 10.7 ms at twice the rate
        { 1, 44100.0, 1.0 - std::pow (7.0 / 15.0, 48000.0 / (512.0 * 44100.0)) },
    };

    for (const auto& c : cases)
    {
        orvane::ModuleSwitches switches;
        switches.initialise ({ true, true, true, true });
        switches.step ({ true, false, true, true }, c.blockSize, c.rate);
        EXPECT_NEAR (switches.factor (orvane::ModuleSwitches::saturation), 1.0 - c.alpha, 1.0e-6)
            << c.blockSize << " samples at " << c.rate << " Hz";
        EXPECT_EQ (switches.factor (orvane::ModuleSwitches::width), 1.0f);
    }
}

//==============================================================================
TEST (DryCopy, GrowsNeverShrinksAndKeepsSilence)
{
    juce::AudioBuffer<float> dry (1, 16);
    auto block = percussiveTake (2, 300, testRate);

    orvane::copyToDry (block, dry);
    EXPECT_EQ (dry.getNumChannels(), 2);
    EXPECT_EQ (dry.getNumSamples(), 300);
    EXPECT_EQ (maxDifference (dry, block), 0.0f);

    juce::AudioBuffer<float> small (2, 10);
    small.clear(); // flagged silent
    orvane::copyToDry (small, dry);
    EXPECT_EQ (dry.getNumSamples(), 300);
    EXPECT_TRUE (dry.hasBeenCleared());
    EXPECT_EQ (dry.getMagnitude (0, 300), 0.0f);
}

//==============================================================================
TEST (LinearPhaseEq, TheFirstBlockIsAlreadyDelayedBy128Samples)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        orvane::LinearPhaseEqEngine engine;
        juce::AudioBuffer<float> dry;
        engine.prepare (rate, 512);

        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        block.setSample (0, 0, 1.0f);
        block.setSample (1, 10, -0.5f);
        engine.process (block, 1.0f, dry);

        EXPECT_NEAR (block.getSample (0, 128), 1.0f, 1.0e-5f) << rate;
        EXPECT_NEAR (block.getSample (1, 138), -0.5f, 1.0e-5f) << rate;
        EXPECT_NEAR (block.getMagnitude (0, 0, 128), 0.0f, 1.0e-5f) << rate;
        EXPECT_NEAR (block.getMagnitude (0, 129, 383), 0.0f, 1.0e-5f) << rate;
    }
}

TEST (LinearPhaseEq, TheDryPathIsAlignedWithTheWetPath)
{
    orvane::LinearPhaseEqEngine engine;
    juce::AudioBuffer<float> dry;
    engine.prepare (testRate, 256);

    const auto take = percussiveTake (2, 2048, testRate);
    auto dryOnly = take;
    for (int start = 0; start < 2048; start += 256)
    {
        juce::AudioBuffer<float> piece (dryOnly.getArrayOfWritePointers(), 2, start, 256);
        engine.process (piece, 0.0f, dry);
    }

    // The first 128 samples blend against the undelayed dry copy; from then on it is the
    // input delayed by exactly the wet path's latency.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (dryOnly.getSample (0, i), take.getSample (0, i)) << i;
    EXPECT_EQ (maxDifference (dryOnly, delayed (take, 128), 128), 0.0f);
}

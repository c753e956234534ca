#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "LoudnessMeter.h"
#include "MasterJob.h"
#include "Passes.h"
#include "processor/PluginProcessor.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
/** The take through the whole chain with a saved state, primed as the default render primes:
    what a master must be, byte for byte, whatever passes found its settings. */
juce::MemoryBlock fullRender (const juce::File& input, const juce::File& state, const juce::File& output,
                              const OfflineSettings& offline, const OutputFormat& format)
{
    juce::String error;
    auto source = AudioFileSource::open (input, error);
    EXPECT_NE (source, nullptr) << error;
    if (source == nullptr)
        return {};

    KavriProcessor processor;
    const auto saved = bytesOf (state);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    auto sink = AudioFileSink::create (output, format, source->getSampleRate(), 2, error);
    EXPECT_NE (sink, nullptr) << error;
    PassPlayer player (*source, offline, true);
    PassReadings readings;
    EXPECT_TRUE (player.playChain (processor, *sink, false, {}, readings).wasOk());
    EXPECT_TRUE (sink->commit (source->getLengthInFrames() + offline.tailFrames).wasOk());
    return bytesOf (output);
}
} // namespace

// The passes after the first run only the output section over what the first recorded; the
// master they settle on is what the whole chain gives with the chosen settings, bit for bit,
// and the saved state gives it again. A table of takes and presets, in float and in 16-bit
// dithered files, at odd block sizes and with a tail; the quiet take also needs "inputgain",
// which runs the whole chain again.
TEST (Replay, TheMasterIsTheWholeChainWithTheChosenSettings)
{
    struct Case
    {
        const char* name;
        float gain;
        bool mono;
        double rate;
        juce::StringArray options;
        int blockSize;
        double tail;
        int bits;
    };
    const Case cases[] {
        { "groove, Mix Clean", 1.0f, false, 48000.0, {}, 512, 0.0, 32 },
        { "hot, Streaming Safe, 16-bit", 3.0f, false, 48000.0, { "--preset", "Streaming Safe" }, 512, 0.0, 16 },
        { "mono at 44.1 kHz, odd blocks, a tail", 0.7f, true, 44100.0, { "--preset", "YT Punch" }, 333, 0.7, 24 },
        { "quiet, Beatbox Tight", 0.25f, false, 48000.0, { "--preset", "Beatbox Tight" }, 1024, 0.0, 32 },
    };

    ScratchFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto take = generateDemoGroove (c.rate, 6.0);
        take.applyGain (c.gain);
        if (c.mono)
            take.setSize (1, take.getNumSamples(), true);
        writeWav (folder / "take.wav", take, c.rate);

        RenderOptions options;
        ASSERT_TRUE (parseCommandLine (c.options).ok());
        options = parseCommandLine (c.options).options;
        options.blockSize = c.blockSize;
        options.tailSeconds = c.tail;
        options.saveStateFile = (folder / "master.state").getFullPathName();
        KavriProcessor reference;
        ProcessorConfig config;
        ASSERT_TRUE (buildConfig (options, reference, config).wasOk());
        const OutputFormat format { OutputFormat::Container::wav, c.bits };

        Job job;
        job.input = folder / "take.wav";
        job.output = folder / "master.wav";
        job.state = folder / "master.state";
        auto outcome = masterFile ({ options, config, format }, job, {});
        ASSERT_TRUE (outcome.error.isEmpty()) << outcome.error;
        ASSERT_TRUE (AtomicFile::write (job.state, outcome.state.getData(), outcome.state.getSize()).wasOk());
        EXPECT_TRUE (outcome.report.target.reached) << outcome.report.target.shortfall;
        EXPECT_LT (outcome.chainPasses, outcome.report.target.passes) << "the output section ran alone";

        const auto expected = fullRender (job.input, job.state, folder / "full.wav",
                                          { c.blockSize, (juce::int64) std::llround (c.tail * c.rate), 2 }, format);
        EXPECT_GT (expected.getSize(), 0u);
        EXPECT_TRUE (expected == bytesOf (job.output));
    }
}

// A take rendered from memory the default way, as a test of the whole chain gets it.
TEST (Replay, ATakeInMemoryIsMasteredAsAFileIs)
{
    const auto take = generateDemoGroove (48000.0, 5.0);
    juce::AudioBuffer<float> master;
    const auto outcome = masterTake (take, 48000.0, {}, master);
    ASSERT_TRUE (outcome.error.isEmpty()) << outcome.error;
    ASSERT_EQ (master.getNumSamples(), take.getNumSamples());
    EXPECT_TRUE (outcome.report.target.reached);

    LoudnessMeter meter (2, 48000.0);
    meter.addFrames (master, 0, master.getNumSamples());
    EXPECT_NEAR (meter.getFigures().integratedLufs, outcome.report.output.integratedLufs, 0.01);
}

/*
 * Renders files end to end, mostly through runInProcess with --quiet, and checks what the written
 * masters hold. The tests check that repeat renders give the same bytes and that the output length
 * is the input plus the tail in each container. They also check that an existing target is
 * replaced only when a render is committed, and that non-finite input samples are counted and
 * silenced. The rest cover saved states that load back, the demo groove and demo folder, and
 * 16-bit dither statistics. Each test gets its own ScratchFolder and writes its inputs as 32-bit
 * float WAV.
 */
#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "LoudnessMeter.h"
#include "processor/PluginProcessor.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
// The rate for the generated grooves and for the sink in the unfinished-render test.
constexpr double rate = 48000.0;
} // namespace

// Same input, same options: the same bytes, whatever the chain does (here with the linear-phase
// EQ, whose impulse response the chain may swap while running, and with dithered 16-bit output).
TEST (RenderFiles, RenderingTwiceGivesBitIdenticalFiles)
{
    ScratchFolder folder;
    const auto input = folder / "groove.wav";
    writeWav (input, generateDemoGroove (rate, 3.0));

    // The empty set uses the defaults; the last set adds an odd block size, a tail and 16-bit
    // output, so any dither noise must repeat exactly between runs for the bytes to match.
    const juce::StringArray optionSets[] {
        {},
        { "--set", "lineareq=on", "--preset", "YT Punch" },
        { "--preset", "Beatbox Tight", "--block", "100", "--tail", "0.5", "-b", "16" },
    };

    for (const auto& options : optionSets)
    {
        SCOPED_TRACE (options.joinIntoString (" ").toStdString());
        // Both renders write the same master.wav, and its bytes are read back after each run.
        juce::MemoryBlock renders[2];
        for (auto& render : renders)
        {
            auto arguments = options;
            arguments.addArray (
                { "--quiet", "-o", (folder / "master.wav").getFullPathName(), input.getFullPathName() });
            const auto run = runInProcess (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            render = bytesOf (folder / "master.wav");
        }
        // Two failed reads would both give empty blocks that compare equal, so an empty result has
        // to count as a failure.
        EXPECT_GT (renders[0].getSize(), 0u);
        EXPECT_TRUE (renders[0] == renders[1]);
    }
}

TEST (RenderFiles, OutputHasTheInputLengthPlusTheTailInEveryFormat)
{
    struct Case
    {
        int channels, frames;
        double sampleRate, tailSeconds;
        const char* extension;
        const char* bitDepth;
    };

    // Worked example for the second case: 1.5 s at 44100 Hz is 66150 frames, so 12345 input frames
    // give 78495. The fifth case gives 4097 + 19200 = 23297. The one-frame case checks the
    // shortest input.
    const Case cases[] {
        { 2, 48000, 48000.0, 0.0, ".wav", "24" },  { 1, 12345, 44100.0, 1.5, ".wav", "32" },
        { 2, 777, 96000.0, 0.25, ".flac", "16" },  { 1, 1, 22050.0, 0.0, ".aiff", "24" },
        { 2, 4097, 192000.0, 0.1, ".flac", "24" },
    };

    ScratchFolder folder;
    for (const auto& c : cases)
    {
        const auto label = juce::String (c.channels) + " ch, " + juce::String (c.frames) + " frames at "
                           + juce::String (c.sampleRate) + " Hz, tail " + juce::String (c.tailSeconds) + " s, "
                           + c.bitDepth + "-bit " + c.extension;
        SCOPED_TRACE (label.toStdString());

        const auto input = folder / "take.wav";
        // Every case reuses take.wav and writes a master with its own extension, so a case can
        // overwrite files left by an earlier one.
        const auto output = folder.get().getChildFile (juce::String ("master") + c.extension);
        writeWav (input, makeNoise (c.channels, c.frames, 0.25f), c.sampleRate);

        const auto run = runInProcess ({ "--quiet", "--tail", juce::String (c.tailSeconds), "-b", c.bitDepth, "-o",
                                         output.getFullPathName(), input.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto result = readAudio (output);
        EXPECT_EQ (result.sampleRate, c.sampleRate);
        // Mono inputs also come out with two channels.
        EXPECT_EQ (result.audio.getNumChannels(), 2);
        // llround turns the tail into whole frames before it is added to the input length.
        EXPECT_EQ (result.audio.getNumSamples(), c.frames + (int) std::llround (c.tailSeconds * c.sampleRate));
    }
}

// A render that does not finish must leave no partial file and must not touch an existing
// file of the same name; one that finishes replaces it.
TEST (RenderFiles, AnUnfinishedRenderLeavesTheTargetAsItWas)
{
    ScratchFolder folder;
    const auto target = folder / "master.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier master"));

    const auto input = makeNoise (2, 20000, 0.5f);
    // With finish false, the progress callback returns true for blocks one to four and false on
    // the fifth (++blocks reaches 5), which cancels the render before the sink is committed. With
    // finish true it never stops, and the sink is committed.
    const auto render = [&] (bool finish)
    {
        juce::String error;
        auto sink = AudioFileSink::create (target, { OutputFormat::Container::wav, 24 }, rate, 2, error);
        ASSERT_NE (sink, nullptr) << error;

        KavriProcessor processor;
        BufferSource source (input, rate);
        auto blocks = 0;
        // A block size of 512 with no tail frames, so the committed length is just the input
        // length.
        const auto result = renderOffline (processor, source, *sink, { 512, 0, 2 },
                                           [&] (juce::int64, juce::int64) { return finish || ++blocks < 5; });
        EXPECT_EQ (result.cancelled, ! finish);
        if (finish)
        {
            EXPECT_TRUE (sink->commit (input.getNumSamples()).wasOk());
        }
    };

    render (false);
    // The cancelled render must leave the earlier text file byte for byte as it was.
    EXPECT_EQ (target.loadFileAsString(), "an earlier master");
    EXPECT_TRUE (folder.partialFiles().isEmpty()) << folder.partialFiles().joinIntoString (", ");

    render (true);
    // After the commit, the target holds the 20000 rendered frames in place of the text.
    EXPECT_EQ (readAudio (target).audio.getNumSamples(), input.getNumSamples());
    EXPECT_TRUE (folder.partialFiles().isEmpty()) << folder.partialFiles().joinIntoString (", ");
}

TEST (RenderFiles, NonFiniteInputSamplesAreReadAsSilenceAndReported)
{
    ScratchFolder folder;
    auto audio = makeNoise (2, 4800, 0.25f);
    audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 200, std::numeric_limits<float>::infinity());
    {
        // Written with the framework directly: the renderer's own writer would clean the samples.
        auto* stream = new juce::FileOutputStream (folder / "damaged.wav");
        // The writer lives only inside this block, so the file is finished and closed before the
        // renderer reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream, rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // Without -o the master is written beside the input as damaged-master.wav, which is read back
    // below.
    const auto run = runInProcess ({ "--quiet", "--report", "json", (folder / "damaged.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A single input gives one JSON object on standard output; trim strips the line break after
    // it.
    const auto report = juce::JSON::parse (run.out.trim());
    EXPECT_TRUE (std::isfinite ((double) report["input"]["integrated_lufs"]));
    auto counted = false;
    for (const auto& warning : *report["warnings"].getArray())
        counted = counted || warning.toString().startsWith ("2 input samples were not finite");
    EXPECT_TRUE (counted) << run.out;

    const auto master = readAudio (folder / "damaged-master.wav").audio;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < master.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (master.getSample (ch, i)));
}

TEST (RenderFiles, SavedStateLoadsBackWithTheSameParameters)
{
    ScratchFolder folder;
    const auto state = (folder / "my.state").getFullPathName();

    // Only --save-state is given, with no input, and the run still exits 0 after writing the
    // state.
    const auto save = runInProcess ({ "--quiet", "--preset", "Minimal", "--set", "smack=0.7", "--set", "venue=Stage",
                                      "--set", "mic=Shure SM7B", "--save-state", state });
    ASSERT_EQ (save.exitCode, 0) << save.err;

    // With --report json, --list-params prints one JSON object per parameter per line, each with
    // an id and a value.
    const auto load = runInProcess ({ "--state", state, "--list-params", "--report", "json" });
    ASSERT_EQ (load.exitCode, 0) << load.err;

    std::map<juce::String, double> values;
    for (const auto& line : juce::StringArray::fromLines (load.out.trim()))
    {
        const auto parameter = juce::JSON::parse (line);
        values[parameter["id"].toString()] = (double) parameter["value"];
    }

    // This checks that every parameter was listed.
    EXPECT_EQ (values.size(), 94u);
    EXPECT_NEAR (values["smack"], 0.7, 1e-6);
    // Choice parameters that were set by name read back here as numbers.
    EXPECT_EQ (values["venue"], 0.0);
    // Choosing "Stage" moves "loudness" to the stage starting point of 0.09.
    EXPECT_NEAR (values["loudness"], 0.09, 1e-6);
    EXPECT_EQ (values["mic"], 1.0);
    // From the Minimal preset.
    EXPECT_EQ (values["reverbon"], 0.0);
    EXPECT_NEAR (values["makeuppct"], 0.65, 1e-6);
}

TEST (RenderFiles, DemoGrooveIsARepeatableTwentySecondStereoTake)
{
    const auto groove = generateDemoGroove();
    EXPECT_EQ (groove.getNumChannels(), 2);
    // With no arguments the groove is 20 s of stereo at 48 kHz, and its peak sits at -6 dB within
    // 0.01 dB.
    EXPECT_EQ (groove.getNumSamples(), 20 * 48000);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (groove.getMagnitude (0, groove.getNumSamples())), -6.0f, 0.01f);

    const auto again = generateDemoGroove();
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (groove.getReadPointer (ch), again.getReadPointer (ch),
                                sizeof (float) * (size_t) groove.getNumSamples()),
                   0);

    // A raw take: well below streaming loudness, with real dynamics, and not dual mono.
    LoudnessMeter meter (2, 48000.0);
    meter.addFrames (groove, 0, groove.getNumSamples());
    const auto figures = meter.getFigures();
    EXPECT_GT (figures.integratedLufs, -30.0);
    EXPECT_LT (figures.integratedLufs, -18.0);

    auto difference = 0.0;
    // Any nonzero sum of sample differences between the channels shows they are not identical.
    for (int i = 0; i < groove.getNumSamples(); ++i)
        difference += std::abs (groove.getSample (0, i) - groove.getSample (1, i));
    EXPECT_GT (difference, 0.0);
}

TEST (RenderFiles, DemoFolderWritesTheGrooveBesideItsMaster)
{
    ScratchFolder folder;
    const auto demo = folder / "demo";
    // With no inputs, --demo-dir writes the groove and a master of it, both 20 s long.
    const auto run = runInProcess ({ "--quiet", "--demo-dir", demo.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains (demoGrooveFileName)) << run.out;
    EXPECT_EQ (readAudio (demo.getChildFile (demoGrooveFileName)).audio.getNumSamples(), 20 * 48000);
    EXPECT_EQ (readAudio (demo.getChildFile ("demo-groove-master.wav")).audio.getNumSamples(), 20 * 48000);

    // Inputs take precedence over the demo.
    const auto input = folder / "take.wav";
    writeWav (input, makeNoise (1, 480, 0.1f));
    const auto withInput =
        runInProcess ({ "--quiet", "--demo-dir", (folder / "unused").getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (withInput.exitCode, 0) << withInput.err;
    // The demo folder must not even be created when an input is given, and the input's master goes
    // beside it as take-master.wav.
    EXPECT_FALSE ((folder / "unused").exists());
    EXPECT_TRUE ((folder / "take-master.wav").existsAsFile());
}

// 16-bit masters are dithered: the dither must neither vanish nor shift the signal by a DC offset.
TEST (RenderFiles, SixteenBitOutputIsDitheredAroundZero)
{
    ScratchFolder folder;
    // 48000 frames of stereo silence, so every nonzero sample in the master comes from dither
    // alone.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    writeWav (folder / "silence.wav", silence);

    for (const auto* extension : { ".wav", ".flac" })
    {
        SCOPED_TRACE (extension);
        const auto output = folder.get().getChildFile (juce::String ("master") + extension);
        const auto run = runInProcess (
            { "--quiet", "-b", "16", "-o", output.getFullPathName(), (folder / "silence.wav").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto master = readAudio (output).audio;
        // One 16-bit step is 2^-15 of full scale, so dividing a sample by it gives its value in
        // steps.
        constexpr auto lsb = 1.0 / 32768.0;
        auto sum = 0.0;
        auto nonZero = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < master.getNumSamples(); ++i)
            {
                const auto steps = master.getSample (ch, i) / lsb;
                // The 1e-6 allows for float rounding when a step of exactly one is read back.
                ASSERT_LE (std::abs (steps), 1.0 + 1e-6) << "TPDF dither spans one step either side";
                sum += steps;
                nonZero += steps != 0.0 ? 1 : 0;
            }
        }
        const auto count = 2.0 * master.getNumSamples();
        // The mean is taken over all 96000 samples of both channels.
        EXPECT_NEAR (sum / count, 0.0, 0.02) << "mean in steps";
        // Rounded TPDF noise of +-1 step is non-zero with probability 1/4.
        EXPECT_NEAR (nonZero / count, 0.25, 0.02);
    }
}

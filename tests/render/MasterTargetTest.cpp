#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "LoudnessMeter.h"
#include "ProcessorSetup.h"
#include "TargetSearch.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <thread>

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
constexpr double rate = 48000.0;

// What the output targets promise, as their names and the README state them.
constexpr double youTubeLufs = -14.0, youTubeCeiling = -1.0;
constexpr double streamingLufs = -16.0, streamingCeiling = -1.2;

LoudnessFigures measure (const juce::File& file)
{
    const auto content = readAudio (file);
    LoudnessMeter meter (content.audio.getNumChannels(), content.sampleRate);
    meter.addFrames (content.audio, 0, content.audio.getNumSamples());
    return meter.getFigures();
}

juce::var onlyReport (const RunResult& run)
{
    const auto lines = juce::StringArray::fromLines (run.out.trim());
    EXPECT_EQ (lines.size(), 1) << run.out;
    return juce::JSON::parse (lines[0]);
}

juce::String warningsOf (const juce::var& report)
{
    juce::StringArray all;
    if (const auto* warnings = report["warnings"].getArray())
        for (const auto& warning : *warnings)
            all.add (warning.toString());
    return all.joinIntoString ("\n");
}

juce::AudioBuffer<float> groove (double seconds, float gain)
{
    auto audio = generateDemoGroove (rate, seconds);
    audio.applyGain (gain);
    return audio;
}

juce::AudioBuffer<float> hardClipped (juce::AudioBuffer<float> audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, juce::jlimit (-1.0f, 1.0f, audio.getSample (ch, i)));
    return audio;
}

juce::AudioBuffer<float> monoOf (const juce::AudioBuffer<float>& stereo)
{
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    return mono;
}
} // namespace

// Generated takes mastered with Mix Clean ("YouTube -14 LUFS", -1 dB ceiling): each lands within
// 0.5 LU of the target under the ceiling (checked on the file with libebur128), or says what
// stopped it; silence and a take too short to measure say so, after a pass or two. Any chain
// that behaves like a mastering chain passes this: the quiet extreme is 40 dB down, beyond
// the +36 dB that inputgain, outputgain and the loudness match give together.
TEST (MasterTarget, GeneratedTakesLandOnTheTargetOrNameTheBound)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        const char* expect; // "reached", or a fragment of the warning
    };

    const auto recorded = groove (3.0, 1.0f);
    const Case cases[] {
        { "as recorded", recorded, "reached" },
        { "quiet", groove (3.0, 0.1f), "reached" },
        { "hot and clipped", hardClipped (groove (3.0, 4.0f)), "reached" },
        { "mono", monoOf (recorded), "reached" },
        { "far too quiet", groove (3.0, 0.01f), "are at their maximum" },
        { "silence", juce::AudioBuffer<float> (2, (int) (2.0 * rate)), "the take is silent" },
        { "shorter than 400 ms", groove (0.3, 4.0f), "too short for an integrated loudness" },
    };

    ScratchFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto audio = c.audio;
        if (juce::String (c.name) == "silence")
            audio.clear();
        const auto input = folder / "take.wav";
        writeWav (input, audio);

        const auto run = runInProcess ({ "--quiet", "--report", "json", "-o", (folder / "master.wav").getFullPathName(),
                                         input.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto report = onlyReport (run);
        const auto& target = report["target"];
        ASSERT_TRUE (target.isObject()) << run.out;
        EXPECT_DOUBLE_EQ ((double) target["lufs"], youTubeLufs);
        EXPECT_DOUBLE_EQ ((double) target["ceiling_dbtp"], youTubeCeiling);
        EXPECT_LE ((int) target["passes"], SearchSetup().maximumPasses);

        const auto master = measure (folder / "master.wav");
        EXPECT_LE (master.truePeakDbtp, youTubeCeiling) << "the ceiling holds whatever else happens";

        if (juce::String (c.expect) == "reached")
        {
            EXPECT_TRUE ((bool) target["reached"]) << run.out;
            EXPECT_NEAR (master.integratedLufs, youTubeLufs, TargetSearch::toleranceLu);
            EXPECT_NEAR ((double) target["offset_lu"], master.integratedLufs - youTubeLufs, 0.001);
        }
        else
        {
            EXPECT_FALSE ((bool) target["reached"]) << run.out;
            EXPECT_TRUE (warningsOf (report).contains (c.expect)) << warningsOf (report);
            EXPECT_EQ (report["warnings"].size(), 1) << "one warning says what stopped it:\n" << warningsOf (report);
            EXPECT_LE ((int) target["passes"], 4);
        }
    }
}

// The target comes from "outputtarget" (its ceiling lowered by a lower "limiterceiling") or
// from the command line; "Custom" and --no-target give the DAW bounce, byte for byte: what
// the offline host renders with the same settings.
TEST (MasterTarget, TheTargetFollowsTheSettingsAndNoTargetIsTheDawBounce)
{
    ScratchFolder folder;
    const auto input = folder / "take.wav";
    writeWav (input, groove (3.0, 1.0f));

    struct Case
    {
        juce::StringArray options;
        double lufs, ceiling; // NaN: no target
    };
    const auto none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { { "--preset", "Streaming Safe" }, streamingLufs, streamingCeiling },
        { { "--preset", "Streaming Safe", "--set", "limiterceiling=-1.5" }, streamingLufs, -1.5 },
        { { "--target-lufs", "-18", "--ceiling-dbtp", "-2" }, -18.0, -2.0 },
        { { "--set", "outputtarget=Custom" }, none, none },
        { { "--no-target", "--preset", "YT Punch" }, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" ").toStdString());
        auto arguments = c.options;
        arguments.addArray ({ "--quiet", "--report", "json", "-o", (folder / "master.wav").getFullPathName(),
                              input.getFullPathName() });
        const auto run = runInProcess (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto report = onlyReport (run);

        if (std::isnan (c.lufs))
        {
            EXPECT_TRUE (report["target"].isVoid()) << run.out;

            // The same settings through the host loop alone.
            RenderOptions options;
            options.presetName = c.options.contains ("YT Punch") ? "YT Punch" : "";
            if (c.options.contains ("outputtarget=Custom"))
                options.assignments.push_back ({ "outputtarget", "Custom" });
            KavriProcessor reference, processor;
            ProcessorConfig config;
            ASSERT_TRUE (buildConfig (options, reference, config).wasOk());
            applyConfig (processor, config);

            const auto audio = readAudio (input).audio;
            BufferSource source (audio, rate);
            BufferSink sink (2);
            ASSERT_TRUE (renderOffline (processor, source, sink, {}).status.wasOk());
            writeWholeFile (folder / "bounce.wav", sink.audio, rate, { OutputFormat::Container::wav, 24 });
            EXPECT_TRUE (bytesOf (folder / "bounce.wav") == bytesOf (folder / "master.wav"));
            continue;
        }

        EXPECT_DOUBLE_EQ ((double) report["target"]["lufs"], c.lufs);
        EXPECT_NEAR ((double) report["target"]["ceiling_dbtp"], c.ceiling, 1e-6);
        const auto master = measure (folder / "master.wav");
        EXPECT_NEAR (master.integratedLufs, c.lufs, TargetSearch::toleranceLu);
        EXPECT_LE (master.truePeakDbtp, c.ceiling);
    }
}

// The settings the search chose go into the report and the saved state; that state, loaded and
// rendered as a DAW would (no target), gives the master again but for its start: the renderer
// primes the chain so the first bar is as loud as the rest, a DAW starts it from rest (the
// whole chain primed with the state gives the master byte for byte: ReplayTest).
TEST (MasterTarget, ChosenSettingsRoundTripThroughTheSavedState)
{
    ScratchFolder folder;
    const auto input = folder / "take.wav";
    writeWav (input, groove (3.0, 0.5f));
    const auto state = folder / "master.state";

    const auto run = runInProcess ({ "--quiet", "--report", "json", "--save-state", state.getFullPathName(), "-o",
                                     (folder / "master.wav").getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto settings = onlyReport (run)["target"]["settings"];
    ASSERT_TRUE (settings.isObject()) << run.out;

    KavriProcessor loaded;
    const auto block = bytesOf (state);
    loaded.setStateInformation (block.getData(), (int) block.getSize());
    for (const auto* id : { "inputgain", "outputgain", "limiterceiling" })
        EXPECT_NEAR (orvane::params::readPlain (loaded.apvts, id), (double) settings[id], 0.0051) << id;
    EXPECT_LT (orvane::params::readPlain (loaded.apvts, "limiterceiling"), -1.0); // the search moved it

    const auto again = runInProcess ({ "--quiet", "--no-target", "--state", state.getFullPathName(), "-o",
                                       (folder / "again.wav").getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_NEAR (measure (folder / "again.wav").integratedLufs, measure (folder / "master.wav").integratedLufs, 0.2);

    // Several masters, several settings: a folder of states, or a clear refusal.
    const auto refused =
        runInProcess ({ "--quiet", "--save-state", state.getFullPathName(), "-o",
                        (folder / "masters").getFullPathName(), input.getFullPathName(), input.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.err.contains ("must be a folder")) << refused.err;
}

// A batch on two threads writes the same bytes as on one, reports in input order, and Ctrl-C
// leaves no partial file behind.
TEST (MasterTarget, ParallelJobsGiveTheSameBytesInInputOrder)
{
    ScratchFolder folder;
    (folder / "takes").createDirectory();
    writeWav (folder / "takes/a-long.wav", groove (4.0, 1.0f));
    writeWav (folder / "takes/b.wav", groove (1.5, 0.3f));
    writeWav (folder / "takes/c.wav", monoOf (groove (2.0, 2.0f)));

    juce::StringArray reports[2];
    for (const auto jobs : { 1, 2 })
    {
        const auto out = folder.get().getChildFile ("jobs" + juce::String (jobs));
        const auto run = runInProcess ({ "--quiet", "--jobs", juce::String (jobs), "--report", "json", "-o",
                                         out.getFullPathName(), (folder / "takes").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        for (const auto& line : juce::StringArray::fromLines (run.out.trim()))
        {
            auto report = juce::JSON::parse (line);
            if (auto* object = report.getDynamicObject())
            {
                object->removeProperty ("realtime_factor"); // wall time, not content
                object->removeProperty ("output");          // the folder differs; the bytes are compared below
            }
            reports[jobs - 1].add (juce::JSON::toString (report, true));
        }
    }

    ASSERT_EQ (reports[0].size(), 3);
    EXPECT_TRUE (reports[0][0].contains ("a-long.wav"));
    EXPECT_TRUE (reports[0][2].contains ("c.wav"));
    ASSERT_EQ (reports[1].size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (reports[0][i], reports[1][i]);
    for (const auto* name : { "a-long-master.wav", "b-master.wav", "c-master.wav" })
        EXPECT_TRUE (bytesOf (folder.get().getChildFile ("jobs1").getChildFile (name))
                     == bytesOf (folder.get().getChildFile ("jobs2").getChildFile (name)))
            << name;

    // Interrupted shortly after the start: exit 130, the unfinished masters not written.
    std::atomic<bool> stop { false };
    std::ostringstream out, err;
    std::thread interrupter (
        [&stop]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            stop = true;
        });
    const auto status = runRenderer ({ "--quiet", "--jobs", "2", "-o", (folder / "stopped").getFullPathName(),
                                       (folder / "takes").getFullPathName() },
                                     out, err, false, stop);
    interrupter.join();
    EXPECT_EQ (status, 130) << err.str();
    EXPECT_TRUE (juce::String (err.str()).contains ("interrupted")) << err.str();
    EXPECT_TRUE (folder.partialFiles().isEmpty()) << folder.partialFiles().joinIntoString (", ");
    EXPECT_FALSE ((folder / "stopped/a-long-master.wav").exists());
}

// A file whose data ends before its header says is mastered at its real length, with a warning
// naming it and both lengths, and marked in the JSON report.
TEST (MasterTarget, TruncatedFilesAreMasteredAtTheirRealLength)
{
    ScratchFolder folder;
    const auto full = groove (3.0, 1.0f);
    const auto promised = full.getNumSamples();

    // WAV: 16-bit stereo, 4 bytes a frame after the header, the data last; cut after 0.03 s.
    const auto wav = folder / "cut.wav";
    ASSERT_TRUE (writeWholeFile (wav, full, rate, { OutputFormat::Container::wav, 16 }).wasOk());
    const auto realWav = (juce::int64) (0.03 * rate);
    const auto header = wav.getSize() - 4 * (juce::int64) promised;
    {
        const auto bytes = bytesOf (wav);
        juce::MemoryBlock cut (bytes.getData(), (size_t) (header + 4 * realWav));
        ASSERT_TRUE (wav.replaceWithData (cut.getData(), cut.getSize()));
    }

    // FLAC: cut in the middle; what libFLAC still decodes is the real length.
    const auto flac = folder / "cut.flac";
    ASSERT_TRUE (writeWholeFile (flac, full, rate, { OutputFormat::Container::flac, 24 }).wasOk());
    {
        const auto bytes = bytesOf (flac);
        juce::MemoryBlock cut (bytes.getData(), bytes.getSize() / 2);
        ASSERT_TRUE (flac.replaceWithData (cut.getData(), cut.getSize()));
    }

    for (const auto& [file, realFrames] :
         { std::pair<juce::File, juce::int64> { wav, realWav }, std::pair<juce::File, juce::int64> { flac, -1 } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto output = folder / "master.wav";
        const auto run =
            runInProcess ({ "--quiet", "--report", "json", "-o", output.getFullPathName(), file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto report = onlyReport (run);

        const auto& truncated = report["truncated"];
        ASSERT_TRUE (truncated.isObject()) << run.out;
        EXPECT_EQ ((juce::int64) truncated["promised_frames"], (juce::int64) promised);
        const auto real = (juce::int64) truncated["real_frames"];
        if (realFrames >= 0)
        {
            EXPECT_EQ (real, realFrames);
        }
        EXPECT_GT (real, 0);
        EXPECT_LT (real, (juce::int64) promised * 3 / 4);

        EXPECT_EQ ((juce::int64) report["input_frames"], real);
        EXPECT_EQ (readAudio (output).audio.getNumSamples(), real);

        const auto warnings = warningsOf (report);
        EXPECT_TRUE (warnings.contains (file.getFileName() + " is truncated")) << warnings;
        EXPECT_TRUE (warnings.contains ("promises 3.00 s")) << warnings;
        EXPECT_TRUE (warnings.contains (juce::String ((double) real / rate, 2) + " s")) << warnings;
    }
}

// --plot draws one picture per take: the input above the master, at the size asked.
TEST (MasterTarget, PlotsArePicturesOfEveryMaster)
{
    ScratchFolder folder;
    writeWav (folder / "a.wav", groove (2.0, 1.0f));
    writeWav (folder / "b.wav", groove (2.0, 0.2f));

    const auto run = runInProcess ({ "--quiet", "--plot", (folder / "plots").getFullPathName(), "-o",
                                     (folder / "masters").getFullPathName(), (folder / "a.wav").getFullPathName(),
                                     (folder / "b.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    for (const auto* name : { "a-master.png", "b-master.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder.get().getChildFile ("plots").getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 1600);
        EXPECT_EQ (image.getHeight(), 900);
    }

    const auto one = runInProcess ({ "--quiet", "--plot", (folder / "one.png").getFullPathName(), "-o",
                                     (folder / "masters").getFullPathName(), (folder / "a.wav").getFullPathName(),
                                     (folder / "b.wav").getFullPathName() });
    EXPECT_EQ (one.exitCode, 2);
    EXPECT_TRUE (one.err.contains ("names one picture")) << one.err;
}

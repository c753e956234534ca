/*
 * Tests the capture prepass: the parsing of `--learn` assignments, ANALYZE and CALIBRATE run
 * directly on a processor and through the command line, and learned hit fingerprints kept in a
 * saved state. Each fixture test gets its own scratch folder. The `args` helper puts that folder's
 * path into the arguments before they go to `runInProcess`. Each test writes WAV inputs, runs,
 * then checks parameters, report text, exit codes and files on disk.
 */
#include "CapturePrepass.h"
#include "RenderOptions.h"
#include "RenderTestSupport.h"

#include "processor/Parameters.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
// Sample rate of every generated buffer, and the basis of the frame counts the tests expect back,
// e.g. 6 s gives 288000 frames.
constexpr double rate = 48000.0;

/** A 1 kHz sine whose RMS is -9.309 dB: ANALYZE estimates it at -10 LUFS (over = 4). */
juce::AudioBuffer<float> minus10LufsSine (double seconds)
{
    // A sine's peak is sqrt(2) times its RMS, so a linear RMS of 10^(-9.309/20) ≈ 0.342 needs a
    // peak of about 0.484, written on both channels.
    return makeSine (2, (int) (rate * seconds), rate, 1000.0,
                     std::sqrt (2.0) * std::pow (10.0, (-10.0 + 0.691) / 20.0));
}

class CapturePrepass : public ::testing::Test
{
protected:
    // Replaces every "{dir}" in each argument with the folder's full path; arguments without it
    // pass through unchanged.
    juce::StringArray args (std::initializer_list<juce::String> list) const
    {
        juce::StringArray result;
        for (const auto& a : list)
            result.add (a.replace ("{dir}", folder.get().getFullPathName()));
        return result;
    }

    ScratchFolder folder;
};
} // namespace

TEST (LearnOption, ReadsTheClassAndTheFile)
{
    // Each case is the text, whether it parses, the expected class and the expected file. Here
    // kick is 1, snare 2, and both hi-hat spellings 3, in any case and with spaces around '='.
    // Only the first '=' splits, so "a=b.wav" stays whole. An unknown class, a missing '=', or an
    // empty side is rejected.
    const std::tuple<const char*, bool, int, const char*> cases[] = {
        { "kick=take.wav", true, 1, "take.wav" },
        { "Snare=a=b.wav", true, 2, "a=b.wav" },
        { "hi-hat=h.wav", true, 3, "h.wav" },
        { "HIHAT = h.wav", true, 3, "h.wav" },
        { "drum=take.wav", false, 0, "" },
        { "kick", false, 0, "" },
        { "kick=", false, 0, "" },
        { "=take.wav", false, 0, "" },
    };

    for (const auto& [text, valid, hitClass, file] : cases)
    {
        LearnAssignment learn;
        // ASSERT stops at the first wrong verdict; class and file are compared only for inputs
        // that should parse.
        ASSERT_EQ (parseLearnAssignment (text, learn), valid) << text;
        if (valid)
        {
            EXPECT_EQ (learn.hitClass, hitClass) << text;
            EXPECT_EQ (learn.file, juce::String (file)) << text;
        }
    }

    // `--learn` is accepted both with a separate value and as `--learn=...`. Learns keep their
    // order, so index 1 is the hihat one, class 3.
    const auto parsed =
        parseCommandLine ({ "--analyze", "--calibrate", "--learn", "kick=k.wav", "--learn=hihat=h.wav", "take.wav" });
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    EXPECT_TRUE (parsed.options.analyze);
    EXPECT_TRUE (parsed.options.calibrate);
    ASSERT_EQ (parsed.options.learns.size(), 2u);
    EXPECT_EQ (parsed.options.learns[1].hitClass, 3);
    EXPECT_EQ (parsed.options.inputs, juce::StringArray { "take.wav" });
}

TEST_F (CapturePrepass, AnalyzeSetsWhatThePluginWouldAndTheRenderUsesIt)
{
    writeWav (folder / "take.wav", minus10LufsSine (6.0));

    // Mix Clean is the Mix / Master chain: a loud programme goes to "Streaming Safe".
    ProcessorConfig config;
    // `outputtarget` and `punchknobon` are first set to 0 so the checks below show the prepass
    // changing them.
    KavriProcessor target;
    orvane::params::writePlain (target.apvts, "outputtarget", 0.0f);
    orvane::params::writePlain (target.apvts, "punchknobon", 0.0f);

    juce::String text;
    const auto done = capturePrepassForFile (folder / "take.wav", "take.wav", config, 512, true, false, target, text);
    ASSERT_TRUE (done.wasOk()) << done.getErrorMessage();

    // A sine's crest factor, 20·log10(sqrt 2) ≈ 3.01 dB. The expected attack is 0.34 + 0.018·(11 −
    // 3.01) − 0.022·4 ≈ 0.396, and the expected sustain is 0.74 − 0.048 = 0.692.
    const auto crest = 20.0 * std::log10 (std::sqrt (2.0));
    EXPECT_NEAR (orvane::params::readPlain (target.apvts, "limiterceiling"), -3.3, 1.0e-4);
    EXPECT_NEAR (orvane::params::readPlain (target.apvts, "transientattack"), 0.34 + 0.018 * (11.0 - crest) - 0.022 * 4,
                 2.0e-3);
    EXPECT_NEAR (orvane::params::readPlain (target.apvts, "transientsustain"), 0.74 - 0.012 * 4, 2.0e-3);
    // Choice index 3 is the one the report names "Streaming Safe".
    EXPECT_EQ (orvane::params::readChoice (target.apvts, "outputtarget", 4), 3);
    EXPECT_TRUE (orvane::params::readBool (target.apvts, "punchknobon"));
    EXPECT_TRUE (text.contains ("programme -10.0 LUFS")) << text;
    EXPECT_TRUE (text.contains ("limiterceiling -3.30 dB")) << text;
    EXPECT_TRUE (text.contains ("outputtarget 3 \"Streaming Safe\"")) << text;

    // From the command line: results in the text report, then a whole, aligned master.
    const auto run = runInProcess (args ({ "--quiet", "--analyze", "-o", "{dir}/out.wav", "{dir}/take.wav" }));
    ASSERT_EQ (run.exitCode, 0) << run.all();
    EXPECT_TRUE (run.out.contains ("take.wav: ANALYZE: RMS -9.3 dB")) << run.out;
    // The master keeps the input's whole length, 6 s × 48000 = 288000 frames.
    EXPECT_EQ (readAudio (folder / "out.wav").audio.getNumSamples(), (int) (rate * 6.0));

    // JSON keeps standard output to one object per line; the capture goes to standard error.
    const auto json = runInProcess (
        args ({ "--quiet", "--report", "json", "--analyze", "--calibrate", "-o", "{dir}/out2.wav", "{dir}/take.wav" }));
    ASSERT_EQ (json.exitCode, 0) << json.all();
    // Exactly one line on standard output, and it must parse as a JSON object, while the capture
    // text goes to standard error.
    EXPECT_EQ (juce::StringArray::fromLines (json.out.trim()).size(), 1) << json.out;
    EXPECT_TRUE (juce::JSON::parse (json.out.trim()).isObject()) << json.out;
    EXPECT_TRUE (json.err.contains ("ANALYZE")) << json.err;
    EXPECT_TRUE (json.err.contains ("CALIBRATE")) << json.err;
}

TEST_F (CapturePrepass, ShortInputsAreFollowedBySilenceAndHeldCapturesFail)
{
    // One second (48000 frames) of stereo noise at 0.3, shorter than the 4 s CALIBRATE listens to.
    writeWav (folder / "short.wav", makeNoise (2, (int) rate, 0.3f));

    // One second of noise, then silence: the floor tracker ends at the silence.
    const auto run = runInProcess (args ({ "--quiet", "--calibrate", "-o", "{dir}/out.wav", "{dir}/short.wav" }));
    ASSERT_EQ (run.exitCode, 0) << run.all();
    EXPECT_TRUE (run.out.contains ("the input lasts 1 s, less than the 4 s CALIBRATE listens to")) << run.out;
    EXPECT_TRUE (run.out.contains ("set gate 0.020")) << run.out;

    const auto held = runInProcess (
        args ({ "--quiet", "--analyze", "--set", "bypass=on", "-o", "{dir}/held.wav", "{dir}/short.wav" }));
    // With bypass held on, ANALYZE cannot finish: exit status 1 and no master file.
    EXPECT_EQ (held.exitCode, 1) << held.all();
    EXPECT_TRUE (held.err.contains ("ANALYZE did not complete: \"bypass\" is on")) << held.err;
    EXPECT_FALSE ((folder / "held.wav").exists());
}

TEST_F (CapturePrepass, LearnedFingerprintsAreSavedWithTheState)
{
    // Kicks every quarter second: low thumps the engine learns as they come.
    juce::AudioBuffer<float> kicks (1, (int) (rate * 1.5));
    // The time resets every 12000 samples (0.25 s), so 1.5 s holds six 60 Hz bursts decaying as
    // e^(-25t).
    for (int i = 0; i < kicks.getNumSamples(); ++i)
    {
        const auto t = (double) (i % 12000) / rate;
        kicks.setSample (
            0, i, (float) (0.8 * std::exp (-t * 25.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)));
    }
    writeWav (folder / "kick.wav", kicks);
    // 4800 frames is 0.1 s, shorter than the 1.15 s learn window the run reports.
    writeWav (folder / "short-hat.wav", makeNoise (1, 4800, 0.2f));

    // Kick is learned twice (count 2), hihat once, and snare never.
    const auto run = runInProcess (args ({ "--learn", "kick={dir}/kick.wav", "--learn", "kick={dir}/kick.wav",
                                           "--learn", "hihat={dir}/short-hat.wav", "--save-state", "{dir}/s.state" }));
    ASSERT_EQ (run.exitCode, 0) << run.all();
    EXPECT_TRUE (run.err.contains ("Learned kick from kick.wav (pass 2 of at most 9)")) << run.err;
    EXPECT_TRUE (run.err.contains ("shorter than the 1.15 s window")) << run.err;

    juce::MemoryBlock state;
    ASSERT_TRUE ((folder / "s.state").loadFileAsData (state));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* learn = xml->getChildByName ("ADAPTIVE_HIT_LEARN");
    ASSERT_NE (learn, nullptr);

    std::map<int, int> counts;
    std::map<int, double> lowRatios;
    for (const auto* hit : learn->getChildWithTagNameIterator ("HIT"))
    {
        // `operator[]` on a class with no HIT entry yields 0, so the snare check passes whether
        // its entry is absent or has count 0.
        counts[hit->getIntAttribute ("class")] = hit->getIntAttribute ("count");
        lowRatios[hit->getIntAttribute ("class")] = hit->getDoubleAttribute ("lowRatio");
    }
    EXPECT_EQ (counts[1], 2);
    EXPECT_EQ (counts[2], 0);
    EXPECT_EQ (counts[3], 1);
    EXPECT_GT (lowRatios[1], 0.6) << "a kick is mostly low";
    EXPECT_LT (lowRatios[3], lowRatios[1]);

    // A state loaded later keeps them, and a render with them works.
    writeWav (folder / "take.wav", kicks);
    const auto render = runInProcess (args ({ "--quiet", "--state", "{dir}/s.state", "--set", "chainmode=1", "--set",
                                              "adaptivehit=on", "-o", "{dir}/out.wav", "{dir}/take.wav" }));
    EXPECT_EQ (render.exitCode, 0) << render.all();

    // A missing learn file gives exit status 2, and the message names the `--learn` assignment.
    const auto missing = runInProcess (args ({ "--learn", "kick={dir}/none.wav", "{dir}/take.wav" }));
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.err.contains ("--learn kick=")) << missing.err;
}

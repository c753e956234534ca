/*
 * Runs the orvane-render command line over a table of argument lists and checks each run's exit
 * code and a fragment of its messages: 0 for help and working renders, 2 for usage errors and 1
 * when a file fails. Before each test the fixture writes a set of inputs into a fresh scratch
 * folder, and expand puts that folder's path in place of {dir} in every argument. The table test
 * runs the built executable, whose standard output and error arrive mixed. The last test runs the
 * renderer in process so that the two streams can be told apart.
 */
#include "RenderTestSupport.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
/** Files every command line below can refer to as {good}, {mono}, {bad}... */
class CommandLineFixture : public ::testing::Test
{
protected:
    // The inputs cover each kind of failure the table expects: a three-channel take, a folder
    // without audio, a text file named .wav, and a plain file where a folder is needed.
    void SetUp() override
    {
        writeWav (folder / "good.wav", makeNoise (2, 4800, 0.25f));
        writeWav (folder / "mono.wav", makeNoise (1, 4800, 0.25f));
        writeWav (folder / "three.wav", makeNoise (3, 480, 0.25f));
        (folder / "other").createDirectory();
        // This file shares the name good.wav with the top-level input, so rendering both into one
        // folder makes them claim the same output name; the "is already the output of" case and
        // the folder test rely on this clash.
        writeWav (folder / "other/good.wav", makeNoise (2, 480, 0.25f));
        (folder / "empty").createDirectory();
        // The text has a .wav name, so it gets past the extension check and fails only when read
        // as audio; the same file is also passed as a state that is not an Orvane state.
        ASSERT_TRUE ((folder / "bad.wav").replaceWithText ("not audio at all"));
        ASSERT_TRUE ((folder / "plain-file").replaceWithText ("a file, not a folder"));
    }

    // Only {dir} is replaced, by the scratch folder's full path; any other text in an argument
    // passes through unchanged.
    juce::StringArray expand (std::initializer_list<const char*> arguments) const
    {
        juce::StringArray result;
        for (const auto* argument : arguments)
            result.add (juce::String (argument).replace ("{dir}", folder.get().getFullPathName()));
        return result;
    }

    // GoogleTest builds a new fixture for each test, so each test gets its own folder, which is
    // deleted when the fixture is destroyed.
    ScratchFolder folder;
};

// One row of the table: the arguments still holding {dir}, the exit code the run must return, and
// a fragment its messages must contain.
struct CommandCase
{
    std::initializer_list<const char*> arguments;
    int exitCode;
    // This is a substring, matched against standard output and error together, and it may also
    // name {dir}.
    const char* messageFragment;
};

// clang-format off
const CommandCase commandCases[] {
    // Asking for help and listing parameters.
    { { "--help" }, 0, "Usage: orvane-render [options] INPUT..." },
    { { "--list-params", "--set", "outputtarget=Streaming Safe" }, 0, "3 \"Streaming Safe\"" },
    { { "--version" }, 0, "orvane-render " },

    // Usage errors: exit 2, before anything is written.
    { {}, 2, "no input files" },
    { { "--bogus", "{dir}/good.wav" }, 2, "unknown option '--bogus'" },
    { { "--list", "{dir}/good.wav" }, 2, "did you mean '--list-params'?" },
    { { "-x", "{dir}/good.wav" }, 2, "unknown option '-x'" },
    { { "{dir}/good.wav", "-o" }, 2, "option '-o' needs a value" },
    { { "--quiet=yes", "{dir}/good.wav" }, 2, "option '--quiet' takes no value" },
    { { "--set", "smak=0.5", "{dir}/good.wav" }, 2, "unknown parameter 'smak'; did you mean 'smack'?" },
    { { "--set", "smack=1.5", "{dir}/good.wav" }, 2, "value '1.5' for 'smack' is out of range 0 to 1" },
    { { "--set", "outputgain=-30", "{dir}/good.wav" }, 2, "out of range -24 to 12" },
    { { "--set", "revlivedamping=nan", "{dir}/good.wav" }, 2, "is not a number (range 1200 to 18000)" },
    { { "--set", "outputtarget=9", "{dir}/good.wav" }, 2, "is not one of its choices: 0 \"Custom\"" },
    { { "--set", "lineareq=maybe", "{dir}/good.wav" }, 2, "not a switch value (on, off, 1 or 0)" },
    { { "--set", "smack", "{dir}/good.wav" }, 2, "--set expects ID=VALUE" },
    { { "--preset", "Loud", "{dir}/good.wav" }, 2, "unknown preset 'Loud'" },
    { { "--preset", "yt punc", "{dir}/good.wav" }, 2, "did you mean 'YT Punch'?" },
    { { "--block", "0", "{dir}/good.wav" }, 2, "--block expects a whole number of samples from 1 to 65536" },
    { { "--tail", "-1", "{dir}/good.wav" }, 2, "--tail expects seconds from 0 to 600" },
    { { "--report", "xml", "{dir}/good.wav" }, 2, "--report expects text or json" },
    { { "-b", "8", "{dir}/good.wav" }, 2, "--bit-depth expects 16, 24 or 32" },
    { { "--state", "{dir}/bad.wav", "{dir}/good.wav" }, 2, "is not an Orvane plug-in state" },
    { { "--state", "{dir}/missing.state", "{dir}/good.wav" }, 2, "no such file" },
    { { "-b", "32", "-o", "{dir}/out.flac", "{dir}/good.wav" }, 2, "32-bit float output needs a WAV file" },
    { { "-o", "{dir}/out.mp3", "{dir}/good.wav" }, 2, "output files must end in .wav, .flac or .aiff" },
    { { "--format", "flac", "-o", "{dir}/out.wav", "{dir}/good.wav" }, 2, "does not match the output file" },
    { { "-o", "{dir}/plain-file", "{dir}/good.wav", "{dir}/mono.wav" }, 2, "must be a folder when rendering several inputs" },
    { { "-o", "{dir}/master.wav", "{dir}/good.wav", "{dir}/mono.wav" }, 2, "must be a folder when rendering several inputs" },
    { { "--save-state", "{dir}/mono.wav", "{dir}/mono.wav" }, 2, "would overwrite {dir}/mono.wav" },
    { { "--jobs", "0", "{dir}/good.wav" }, 2, "--jobs expects a whole number of parallel renders from 1 to 256" },
    { { "--target-lufs", "3", "{dir}/good.wav" }, 2, "--target-lufs expects an integrated loudness from -60 to 0 LUFS" },
    { { "--ceiling-dbtp", "loud", "{dir}/good.wav" }, 2, "--ceiling-dbtp expects a true-peak ceiling from -20 to 0 dBTP" },
    { { "--no-target", "--target-lufs", "-14", "{dir}/good.wav" }, 2, "--no-target cannot be combined with --target-lufs" },
    { { "--plot", "{dir}/p.png", "{dir}/good.wav", "{dir}/mono.wav" }, 2, "names one picture; give a folder" },
    { { "--save-state", "{dir}/s.wav", "-o", "{dir}/s.wav", "{dir}/mono.wav" }, 2, "would overwrite {dir}/s.wav" },

    // A file that fails: exit 1, with its name and the reason.
    { { "{dir}/missing.wav" }, 1, "missing.wav: no such file" },
    { { "{dir}/bad.wav" }, 1, "bad.wav: is not a readable audio file" },
    { { "{dir}/three.wav" }, 1, "has 3 channels; only mono and stereo are supported" },
    { { "{dir}/empty" }, 1, "is a folder without audio files" },
    { { "-o", "{dir}/good.wav", "{dir}/good.wav" }, 1, "would overwrite the input" },
    { { "-o", "{dir}/plain-file/out.wav", "{dir}/good.wav" }, 1, "is not a folder" },
    { { "-o", "{dir}/plain-file/sub/", "{dir}/good.wav" }, 1, "cannot create the output folder" },
    { { "-o", "{dir}/outs", "{dir}/good.wav", "{dir}/other/good.wav" }, 1, "is already the output of" },
    // One bad file does not stop the others, and the summary names it.
    { { "-o", "{dir}/outs", "{dir}/good.wav", "{dir}/missing.wav", "{dir}/mono.wav" }, 1,
      "Rendered 2 of 3 files; failed: " },

    // Renders that work.
    { { "-o", "{dir}/ok.wav", "--set", "outputtarget=Streaming Safe", "--set", "lineareq=on", "{dir}/good.wav" }, 0, "ok.wav" },
    { { "--preset", "beatbox tight", "--block", "1", "-o", "{dir}/ok.flac", "{dir}/mono.wav" }, 0, "mono in, stereo out" },
    { { "-o", "{dir}/ok.wav", "--", "{dir}/good.wav" }, 0, "latency" },
};
// clang-format on
} // namespace

// All rows share one fixture, so outputs written by earlier rows, such as ok.wav or the outs
// folder, are still present when later rows run.
TEST_F (CommandLineFixture, ExitStatusAndMessageOfEachCommandLine)
{
    for (const auto& c : commandCases)
    {
        const auto arguments = expand (c.arguments);
        // Prints the whole command line with any failure, so a failing row can be told apart from
        // the others.
        SCOPED_TRACE (("orvane-render " + arguments.joinIntoString (" ")).toStdString());

        const auto run = runExecutable (arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.all();
        // Messages that quote a path, such as "would overwrite {dir}/mono.wav", are only matched
        // after the same substitution.
        const auto fragment = juce::String (c.messageFragment).replace ("{dir}", folder.get().getFullPathName());
        EXPECT_TRUE (run.all().contains (fragment)) << "expected \"" << fragment << "\" in:\n" << run.all();
        // No row may leave a hidden ".partial-" file, whether it succeeded, failed or was
        // rejected.
        EXPECT_TRUE (folder.partialFiles().isEmpty()) << folder.partialFiles().joinIntoString (", ");

        // Every exit-2 row comes before the rows that write outs, so outs only exists here if a
        // usage error rendered anyway. good-master.wav is the name a render of good.wav without -o
        // would use.
        if (c.exitCode == 2)
        {
            EXPECT_FALSE ((folder / "outs").exists() || (folder / "good-master.wav").exists())
                << "a usage error wrote output";
        }
    }
}

// The folder input counts as the files inside it, so three files are rendered here: good.wav,
// other/good.wav and mono.wav.
TEST_F (CommandLineFixture, SeveralInputsRenderIntoTheOutputFolderWithTheirNamesKept)
{
    const auto run = runExecutable (
        expand ({ "--quiet", "-o", "{dir}/masters", "{dir}/good.wav", "{dir}/other", "{dir}/mono.wav" }));
    ASSERT_EQ (run.exitCode, 1) << run.all(); // other/good.wav would land on good-master.wav a second time

    EXPECT_TRUE ((folder / "masters/good-master.wav").existsAsFile());
    EXPECT_TRUE ((folder / "masters/mono-master.wav").existsAsFile());
    EXPECT_TRUE (run.all().contains ("Rendered 2 of 3 files")) << run.all();

    // A second pass over the results' folder leaves the masters alone.
    const auto again = runExecutable (expand ({ "--quiet", "{dir}/masters" }));
    // The masters folder holds only "-master" files, and the renderer does not take those as
    // inputs, so the folder counts as empty and the run fails with exit 1.
    EXPECT_EQ (again.exitCode, 1) << again.all();
    EXPECT_TRUE (again.all().contains ("is a folder without audio files")) << again.all();
}

// In process, standard output and error are captured separately, which the executable test cannot
// do.
TEST_F (CommandLineFixture, ReportsGoToStandardOutputAndProgressToStandardError)
{
    const auto run = runInProcess (expand ({ "{dir}/good.wav" }));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("good.wav -> ")) << run.out;
    EXPECT_TRUE (run.out.contains ("LUFS")) << run.out;
    // A "%" on standard output would mean progress lines had leaked into the report stream.
    EXPECT_FALSE (run.out.contains ("%")) << run.out;
    EXPECT_TRUE (run.err.contains ("good.wav: pass 1, 100%")) << run.err;
    EXPECT_TRUE (run.err.contains ("good.wav: done in ")) << run.err;

    const auto quiet = runInProcess (expand ({ "--quiet", "{dir}/good.wav" }));
    // --quiet silences progress and timing on standard error but leaves the report on standard
    // output.
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
    EXPECT_TRUE (quiet.out.contains ("good.wav -> ")) << quiet.out;
}

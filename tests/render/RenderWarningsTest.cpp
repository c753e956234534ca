#include "RenderTestSupport.h"

#include "DemoGroove.h"

using namespace orvane::render;
using namespace orvane::render::testing;

// A warning is in the report and on standard error, where it shows even when the reports go
// to a file; standard output keeps one JSON object per input, and --quiet keeps standard
// error for errors.
TEST (RenderWarnings, GoToStandardErrorAsWellAsIntoTheReport)
{
    ScratchFolder folder;
    constexpr double rate = 48000.0;

    auto quiet = generateDemoGroove (rate, 3.0);
    quiet.applyGain (0.01f);
    writeWav (folder / "far-too-quiet.wav", quiet);
    writeWav (folder / "hot.wav", makeSine (2, (int) rate, rate, 220.0, 2.0));

    // 16-bit stereo with its data cut after 0.5 s of the 3 s its header promises.
    ASSERT_TRUE (
        writeWholeFile (folder / "cut.wav", generateDemoGroove (rate, 3.0), rate, { OutputFormat::Container::wav, 16 })
            .wasOk());
    juce::MemoryBlock bytes;
    (folder / "cut.wav").loadFileAsData (bytes);
    ASSERT_TRUE ((folder / "cut.wav").replaceWithData (bytes.getData(), bytes.getSize() - 4 * (size_t) (2.5 * rate)));

    struct Case
    {
        const char* file;
        juce::StringArray options;
        const char* warning;
    };
    const Case cases[] {
        { "far-too-quiet.wav", {}, "the target was not reached" },
        { "cut.wav", {}, "cut.wav is truncated" },
        { "hot.wav", { "--set", "limpct=0", "--set", "outputtarget=0" }, "above full scale" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        for (const auto quietRun : { false, true })
        {
            auto arguments = c.options;
            arguments.addArray ({ "--report", "json", "-o", (folder / "master.wav").getFullPathName(),
                                  (folder / c.file).getFullPathName() });
            if (quietRun)
                arguments.add ("--quiet");
            const auto run = runInProcess (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.err;

            EXPECT_EQ (juce::StringArray::fromLines (run.out.trim()).size(), 1) << run.out;
            EXPECT_TRUE (run.out.contains (c.warning)) << run.out;

            const auto onStandardError = "orvane-render: warning: " + (folder / c.file).getFullPathName() + ": ";
            EXPECT_EQ (run.err.contains (onStandardError) && run.err.contains (c.warning), ! quietRun) << run.err;
        }
    }
}

#include "RenderTestSupport.h"

#include "DemoGroove.h"
#include "LoudnessMeter.h"
#include "processor/PluginProcessor.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
constexpr double rate = 48000.0;

/** Finite and at or below the ceiling, every sample. */
void expectWithin (const juce::AudioBuffer<float>& audio, float ceiling)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto x = audio.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (x)) << "channel " << ch << ", sample " << i;
            ASSERT_LE (std::abs (x), ceiling) << "channel " << ch << ", sample " << i;
        }
}
} // namespace

// The demo groove as recorded, 20 dB quieter and 12 dB hotter (peaks at +6 dBFS, as a float
// file can hold them), mastered with Mix Clean: the limiter holds the -1 dB ceiling, and the
// plug-in's own integrated reading agrees with libebur128.
//
// The plug-in measures before its loudness-match gain (the match works from that reading),
// so its figure is the output's loudness without the match. The test rebuilds the match gain
// of every block from the published readings with the match's own rule (Mix / Master,
// "loudnessmatch" on, YouTube -14 LUFS: base 0.42 (target - (0.68 S + 0.32 I)) within +-6 dB
// once I is above -55, smoothed 0.08 per block), takes it out of the output and measures that.
TEST (OutputChain, DemoGrooveRendersHoldTheCeilingAndTheMeterAgreesWithLibebur128)
{
    struct Case
    {
        const char* name;
        float gain;
        double above; // LU the meter may read above the output without the match
    };

    constexpr int blockSize = 512;
    const auto groove = generateDemoGroove (rate, 20.0);
    const auto ceiling = std::pow (10.0f, -1.0f / 20.0f); // Mix Clean: YouTube target, -1 dB

    for (const auto c : { Case { "as recorded", 1.0f, 2.3 }, Case { "quiet", 0.1f, 2.3 }, Case { "hot", 4.0f, 2.8 } })
    {
        SCOPED_TRACE (c.name);
        auto audio = groove;
        audio.applyGain (c.gain);
        auto unmatched = audio;

        KavriProcessor processor; // a new instance is Mix Clean
        processor.prepareToPlay (rate, blockSize);
        juce::MidiBuffer midi;
        auto match = 0.0;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);

            const double integrated = processor.integratedLufs.load();
            const double shortTerm = processor.shortTermLufs.load();
            const auto base = integrated > -55.0
                                  ? juce::jlimit (-6.0, 6.0, 0.42 * (-14.0 - (0.68 * shortTerm + 0.32 * integrated)))
                                  : 0.0;
            match += 0.08 * (base - match);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = start; i < start + n; ++i)
                    unmatched.setSample (ch, i, audio.getSample (ch, i) * (float) std::pow (10.0, -match / 20.0));
        }
        const auto published = processor.integratedLufs.load();
        processor.releaseResources();

        expectWithin (audio, ceiling);

        const auto measure = [] (const juce::AudioBuffer<float>& buffer)
        {
            LoudnessMeter meter (2, rate);
            meter.addFrames (buffer, 0, buffer.getNumSamples());
            return meter.getFigures();
        };
        const auto output = measure (audio);
        const auto withoutMatch = measure (unmatched);

        std::printf ("%-12s plug-in %6.2f LUFS; libebur128: output %6.2f LUFS, without the match gain %6.2f LUFS; "
                     "true peak %+.2f dBTP, sample peak %+.2f dBFS (ceiling -1.00); final match gain %+.2f dB\n",
                     c.name, published, output.integratedLufs, withoutMatch.integratedLufs, output.truePeakDbtp,
                     output.samplePeakDbfs, match);

        // Left apart: non-overlapping 0.4 s gating blocks and the design's own shelf (a few
        // tenths), and what comes after the meter and only ever takes loudness away: the final
        // 18 kHz low-pass, a gentle first-order slope that already takes 0.4 dB at 10 kHz and
        // 2.3 dB at 16 kHz, where the K-weighting's shelf counts the mastered groove's bright
        // top fully (about 1.8 LU on all three takes), and the limiter on the hot take.
        EXPECT_GT (published, withoutMatch.integratedLufs - 0.5);
        EXPECT_LT (published, withoutMatch.integratedLufs + c.above);
        EXPECT_LT (output.samplePeakDbfs, -0.99);
    }
}

// An integer file ends at full scale: samples beyond it are clipped in the file, and the
// report says how many and how to keep them.
TEST (OutputChain, ClippedIntegerSamplesAreCountedInTheWarnings)
{
    ScratchFolder folder;
    const auto input = folder / "hot.wav";
    writeWav (input, makeSine (2, (int) (2 * rate), rate, 220.0, 2.0)); // +6 dBFS in a float file

    struct Case
    {
        juce::StringArray options;
        bool warns;
    };
    const Case cases[] {
        { { "--set", "limpct=0", "--set", "outputtarget=0" }, true },              // limiter blended out
        { { "--set", "limpct=0", "--set", "outputtarget=0", "-b", "32" }, false }, // float keeps them
        { { "--set", "limiteron=off", "--set", "outputtarget=0" }, false },        // the safety clip holds 0 dBFS
        { {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" ").toStdString());
        auto arguments = c.options;
        arguments.addArray ({ "--quiet", "--report", "json", input.getFullPathName() });
        const auto run = runInProcess (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto report = juce::JSON::parse (run.out.trim());
        ASSERT_TRUE (report.isObject()) << run.out;
        const auto* warnings = report["warnings"].getArray();
        ASSERT_NE (warnings, nullptr);

        juce::String clipped;
        for (const auto& warning : *warnings)
            if (warning.toString().contains ("above full scale"))
                clipped = warning.toString();

        if (! c.warns)
        {
            EXPECT_TRUE (clipped.isEmpty()) << clipped;
            continue;
        }

        ASSERT_TRUE (clipped.isNotEmpty()) << run.out;
        EXPECT_TRUE (clipped.contains ("-b 32")) << clipped;
        EXPECT_TRUE (clipped.contains ("24-bit")) << clipped;

        // The count is the number of samples beyond full scale in what the renderer wrote.
        const auto count = clipped.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        EXPECT_GT (count, 1000);
        EXPECT_LE (count, 2 * (juce::int64) (2 * rate));
    }
}

/*
 * Checks the loudness meter and its JSON report against 1 kHz sines whose loudness follows from
 * the calibration in expectedLufs. The first test feeds sines straight into LoudnessMeter and
 * compares integrated loudness, loudness range and both peaks. The second meters silence and
 * expects negative infinity, which formatJsonReport writes as null. The third runs the renderer in
 * process on a WAV it writes and parses the one JSON line it prints.
 */
#include "RenderTestSupport.h"

#include "LoudnessMeter.h"
#include "Report.h"

using namespace orvane::render;
using namespace orvane::render::testing;

namespace
{
constexpr double rate = 48000.0;

// BS.1770 calibration: the -0.691 dB offset cancels the K-weighting gain at 1 kHz, so a
// 1 kHz sine of peak A reads 10 log10 of the channels' summed mean squares (A^2 / 2 each):
// its peak level in LUFS for stereo, 3 dB less for one channel.
double expectedLufs (double peakDbfs, int channels)
{
    // Example: -23 dBFS gives amplitude 10^-1.15, so the mean square per channel is 10^-2.3 / 2;
    // two channels sum to 10^-2.3, which is -23 LUFS, and one channel gives about -26.01.
    const auto amplitude = std::pow (10.0, peakDbfs / 20.0);
    const auto meanSquarePerChannel = amplitude * amplitude / 2.0;
    return 10.0 * std::log10 (channels * meanSquarePerChannel);
}
} // namespace

TEST (Loudness, SineAtMinus23DbfsReadsItsCalibratedLoudness)
{
    struct Case
    {
        int channels;
        double peakDbfs;
    };

    // Stereo and mono at the same peak check the per-channel sum, and -6 dBFS checks a level far
    // from the -23 calibration point.
    for (const auto c : { Case { 2, -23.0 }, Case { 1, -23.0 }, Case { 2, -6.0 } })
    {
        const auto amplitude = std::pow (10.0, c.peakDbfs / 20.0);
        // Ten seconds of a steady tone fill many gating blocks, so its integrated and short-term
        // loudness stay constant; a range near 0 LU follows from that.
        const auto sine = makeSine (c.channels, (int) (10 * rate), rate, 1000.0, amplitude);

        LoudnessMeter meter (c.channels, rate);
        ASSERT_TRUE (meter.isValid());
        meter.addFrames (sine, 0, sine.getNumSamples());
        const auto figures = meter.getFigures();

        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.peakDbfs) + " dBFS");
        EXPECT_NEAR (figures.integratedLufs, expectedLufs (c.peakDbfs, c.channels), 0.1);
        EXPECT_NEAR (figures.loudnessRangeLu, 0.0, 0.1);
        // 48 samples per period land exactly on the crests; the true peak is the same.
        EXPECT_NEAR (figures.samplePeakDbfs, c.peakDbfs, 0.01);
        EXPECT_NEAR (figures.truePeakDbtp, c.peakDbfs, 0.1);
    }
}

TEST (Loudness, SilenceHasNoLoudnessAndReportsNullInJson)
{
    juce::AudioBuffer<float> silence (2, (int) rate);
    // Cleared explicitly so the meter sees true zeros.
    silence.clear();
    LoudnessMeter meter (2, rate);
    meter.addFrames (silence, 0, silence.getNumSamples());
    const auto figures = meter.getFigures();
    // Silence has no finite level, so both figures must be negative infinity.
    EXPECT_TRUE (std::isinf (figures.integratedLufs) && figures.integratedLufs < 0.0);
    EXPECT_TRUE (std::isinf (figures.samplePeakDbfs) && figures.samplePeakDbfs < 0.0);

    RenderReport report;
    report.input = figures;
    const auto json = juce::JSON::parse (formatJsonReport (report));
    ASSERT_TRUE (json.isObject());
    // JSON has no infinity, so the report's integrated loudness must come back as null, which
    // parses as void.
    EXPECT_TRUE (json["input"]["integrated_lufs"].isVoid());
}

TEST (Loudness, JsonReportOfARenderCarriesTheMeasuredAndPublishedFigures)
{
    ScratchFolder folder;
    const auto input = folder / "sine.wav";
    writeWav (input, makeSine (2, (int) (5 * rate), rate, 1000.0, std::pow (10.0, -23.0 / 20.0)));

    // No -o is given, so the master lands beside the input as sine-master.wav, as the check on
    // "output" expects.
    const auto run = runInProcess ({ "--report", "json", "--quiet", input.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto lines = juce::StringArray::fromLines (run.out.trim());
    // With --quiet, one take must print exactly one line: its JSON report.
    ASSERT_EQ (lines.size(), 1) << run.out;
    const auto report = juce::JSON::parse (lines[0]);
    ASSERT_TRUE (report.isObject()) << lines[0];

    EXPECT_EQ (report["file"].toString(), input.getFullPathName());
    EXPECT_EQ (report["output"].toString(), (folder / "sine-master.wav").getFullPathName());
    EXPECT_NEAR ((double) report["input"]["integrated_lufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) report["input"]["true_peak_dbtp"], -23.0, 0.1);
    EXPECT_NEAR ((double) report["input"]["sample_peak_dbfs"], -23.0, 0.01);

    // Both groups must carry all four keys, whatever their values are.
    for (const auto* group : { "input", "output_measured" })
        for (const auto* key : { "integrated_lufs", "loudness_range_lu", "true_peak_dbtp", "sample_peak_dbfs" })
            EXPECT_TRUE (report[group].hasProperty (key)) << group << "." << key;

    // The plug-in's own meter as it stood after the last block, whatever the chain measured.
    EXPECT_TRUE (report["plugin"]["integrated_lufs"].isDouble() || report["plugin"]["integrated_lufs"].isInt());
    EXPECT_TRUE (report["plugin"]["true_peak_dbtp"].isDouble() || report["plugin"]["true_peak_dbtp"].isInt());
    EXPECT_TRUE (report["latency_samples"].isInt());
}

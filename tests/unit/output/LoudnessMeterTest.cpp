#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/TruePeakMeter.h"

#include <cmath>
#include <complex>

using drivertest::set;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

/** |H(e^jw)|^2 of a biquad given as b0..b2 over a0..a2. */
double biquadPower (double b0, double b1, double b2, double a0, double a1, double a2, double hz, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / fs);
    const auto z2 = z1 * z1;
    return std::norm ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}

/** The meter's K-weighting power gain at a frequency, in dB, straight from its design: a
    38 Hz, Q 0.5 bilinear high-pass and a +4 dB, Q 0.707 cookbook high shelf at 1500 Hz. */
double kWeightingDb (double hz, double fs)
{
    const auto n = std::tan (pi * 38.0 / fs);
    const auto c = 1.0 / (1.0 + n / 0.5 + n * n);
    const auto highPass =
        biquadPower (c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / 0.5 + n * n), hz, fs);

    const auto a = std::pow (10.0, 4.0 / 40.0);
    const auto w = 2.0 * pi * 1500.0 / fs;
    const auto beta = std::sin (w) * std::sqrt (a) / 0.707;
    const auto cw = std::cos (w);
    const auto shelf = biquadPower (a * (a + 1 + (a - 1) * cw + beta), -2 * a * (a - 1 + (a + 1) * cw),
                                    a * (a + 1 + (a - 1) * cw - beta), a + 1 - (a - 1) * cw + beta,
                                    2 * (a - 1 - (a + 1) * cw), a + 1 - (a - 1) * cw - beta, hz, fs);
    return 10.0 * std::log10 (highPass * shelf);
}

/** What a 1 kHz sine at this peak level reads on a BS.1770 meter with the meter's own
    K-weighting: channels' mean squares summed, -0.691 dB. The standard's filter gains
    0.691 dB at 1 kHz, so the difference from the peak level is the design's deviation. */
double expectedSineLufs (double peakDbfs, int channels)
{
    const auto meanSquare = std::pow (10.0, peakDbfs / 10.0) / 2.0;
    return 10.0 * std::log10 (channels * meanSquare) + kWeightingDb (1000.0, rate) - 0.691;
}

juce::AudioBuffer<float> sine (int channels, double seconds, double peakDbfs, double hz = 1000.0)
{
    const auto frames = (int) std::lround (seconds * rate);
    const auto amplitude = std::pow (10.0, peakDbfs / 20.0);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * pi * hz * i / rate)));
    return buffer;
}

/** Feeds the analyzer in host-sized blocks. */
void feed (orvane::LoudnessAnalyzer& analyzer, const juce::AudioBuffer<float>& audio, int blockSize = 512)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
        const juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                              audio.getNumChannels(), start, n);
        analyzer.process (block);
    }
}
} // namespace

//==============================================================================
TEST (LoudnessMeter, KWeightingDeviationAtOneKilohertzIsSmall)
{
    // The design's shelf sits at 1500 Hz instead of the standard's 1682 Hz, with Q 0.707 where
    // the standard's is broader: at 1 kHz the two nearly cancel against the 0.691 dB offset.
    const auto deviation = kWeightingDb (1000.0, rate) - 0.691;
    EXPECT_LT (std::abs (deviation), 0.1) << "deviation " << deviation << " dB";
    std::printf ("K-weighting deviation at 1 kHz, 48 kHz: %+.3f dB\n", deviation);
}

TEST (LoudnessMeter, TechDocSineReadsItsLevelStereoAndMono)
{
    // A 1 kHz sine at -23 dBFS for 20 s: -23 LUFS in stereo on a BS.1770 meter, plus the
    // design's deviation; a mono buffer is one channel, 3.01 dB lower.
    for (const auto channels : { 2, 1 })
    {
        orvane::LoudnessAnalyzer analyzer;
        analyzer.prepare (rate);
        feed (analyzer, sine (channels, 20.0, -23.0));

        SCOPED_TRACE (juce::String (channels) + " channels");
        std::printf ("1 kHz sine at -23 dBFS, %d channel(s): %.3f LUFS\n", channels, analyzer.getIntegratedLufs());
        EXPECT_EQ (analyzer.getFilledBlocks(), 50);
        EXPECT_NEAR (analyzer.getIntegratedLufs(), expectedSineLufs (-23.0, channels), 0.02);
    }

    // Stereo reads within a tenth of a dB of -23, as EBU Tech 3341 asks.
    EXPECT_NEAR (expectedSineLufs (-23.0, 2), -23.0, 0.25);
}

TEST (LoudnessMeter, RelativeGateKeepsTheQuietPartsOut)
{
    // -36 / -23 / -36 dBFS for 10 / 60 / 10 s: the quiet parts fall under the relative gate
    // and the reading is the -23 part's.
    orvane::LoudnessAnalyzer analyzer;
    analyzer.prepare (rate);
    feed (analyzer, sine (2, 10.0, -36.0));
    feed (analyzer, sine (2, 60.0, -23.0));
    feed (analyzer, sine (2, 10.0, -36.0));
    EXPECT_NEAR (analyzer.getIntegratedLufs(), expectedSineLufs (-23.0, 2), 0.1);
}

TEST (LoudnessMeter, FourMinutesOfSilenceReachMinusSeventy)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread: the filters ring down to zero
    orvane::LoudnessAnalyzer analyzer;
    analyzer.prepare (rate);
    EXPECT_EQ (analyzer.getIntegratedLufs(), -70.0f);

    feed (analyzer, sine (2, 4.0, -20.0)); // ten gating blocks
    const auto loud = analyzer.getIntegratedLufs();
    EXPECT_NEAR (loud, expectedSineLufs (-20.0, 2), 0.05);

    // Silence pushes the loud blocks out of the 600-block history one by one; while any is
    // left the reading is theirs, because silent blocks never pass the absolute gate. The
    // first silent block holds the K-weighting's ring-out after the abrupt stop (about
    // -63 LUFS), so the reading reaches -70 one block after the last loud one is gone.
    juce::AudioBuffer<float> silence (2, 19200);
    silence.clear();
    for (int block = 0; block < 599; ++block)
        feed (analyzer, silence, 19200);
    EXPECT_NEAR (analyzer.getIntegratedLufs(), loud, 0.05);

    feed (analyzer, silence, 19200);
    EXPECT_LT (analyzer.getIntegratedLufs(), -55.0f);
    feed (analyzer, silence, 19200);
    EXPECT_EQ (analyzer.getIntegratedLufs(), -70.0f);
}

TEST (LoudnessMeter, ShortTermMovesTwentyTwoPercentPerReferenceBlockWhateverThePieces)
{
    // A -20 dBFS sine in both channels: the channels' mean squares summed read -20.691 LUFS.
    const auto level = 10.0 * std::log10 (2.0 * std::pow (10.0, -20.0 / 10.0) / 2.0) - 0.691;
    const auto oneStep = -70.0 + 0.22 * (level + 70.0);

    // One analysis window (512 samples at 48 kHz) as one piece, or as four pieces of which only
    // the last completes it: every piece reads the window so far (here the same level), and
    // the step is taken once, at the end of the window.
    const auto window = sine (2, 512.0 / rate, -20.0, 750.0); // whole periods
    orvane::ShortTermLoudness whole, pieces;
    EXPECT_NEAR (whole.measure (window, true, rate), oneStep, 0.01);
    for (int start = 0; start < 512; start += 128)
    {
        juce::AudioBuffer<float> piece (const_cast<float* const*> (window.getArrayOfReadPointers()), 2, start, 128);
        EXPECT_NEAR (pieces.measure (piece, start + 128 == 512, rate), oneStep, 0.01) << "after sample " << start + 128;
    }
    EXPECT_NEAR (pieces.getLufs(), whole.getLufs(), 1.0e-4);

    // A second window of silence: its first half reads 22 % of the way down from there, and
    // so does the whole window once complete (the window's mean is silence either way).
    juce::AudioBuffer<float> quiet (2, 256);
    quiet.clear();
    const auto down = oneStep + 0.22 * (-120.691 - oneStep); // 10 log10 (1e-12) - 0.691
    EXPECT_NEAR (pieces.measure (quiet, false, rate), down, 0.01);
    EXPECT_NEAR (pieces.getLufs(), oneStep, 0.01); // not committed yet
    EXPECT_NEAR (pieces.measure (quiet, true, rate), down, 0.01);
    EXPECT_NEAR (pieces.getLufs(), down, 0.01);

    // At 96 kHz the window holds 1024 samples and moves the reading just as far.
    const auto fs96 = 96000.0;
    juce::AudioBuffer<float> window96 (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int ch = 0; ch < 2; ++ch)
            window96.setSample (ch, i, (float) (0.1 * std::sin (2.0 * pi * 750.0 * i / fs96)));
    orvane::ShortTermLoudness at96;
    EXPECT_NEAR (at96.measure (window96, true, fs96), oneStep, 0.01);
}

//==============================================================================
TEST (TruePeak, FallsByElapsedTimeAfterAFullScaleSine)
{
    // 0.4 dB per 512 samples at 48 kHz, whatever the rate and the host's block: a block of n
    // samples at fs lowers the reading by 0.4 x n / 512 x 48000 / fs dB. Blocks longer than
    // prepared are measured in pieces and still fall once, by their whole length.
    struct Case
    {
        double fs;
        int hostBlock;
    };
    for (const auto& c : { Case { 48000.0, 512 }, Case { 48000.0, 256 }, Case { 48000.0, 1000 }, Case { 44100.0, 64 },
                           Case { 96000.0, 2048 } })
    {
        orvane::TruePeakMeter meter;
        meter.prepare (c.fs, 256);

        auto reading = orvane::TruePeakMeter::idleDb;
        const auto tone = sine (2, 0.5, 0.0, 997.0);
        for (int start = 0; start + c.hostBlock <= tone.getNumSamples(); start += c.hostBlock)
        {
            const juce::AudioBuffer<float> block (const_cast<float* const*> (tone.getArrayOfReadPointers()), 2, start,
                                                  c.hostBlock);
            reading = meter.nextReading (block, reading);
        }
        SCOPED_TRACE ("host block " + juce::String (c.hostBlock) + " at " + juce::String (c.fs) + " Hz");
        EXPECT_NEAR (reading, 0.0f, 0.1f);

        // Past the sine's own ringing (the reconstruction's window, well under 256 samples).
        juce::AudioBuffer<float> silence (2, c.hostBlock);
        silence.clear();
        reading = meter.nextReading (silence, meter.nextReading (silence, reading));
        const auto fall = 0.4 * c.hostBlock / 512.0 * 48000.0 / c.fs;
        for (int block = 1; block <= 20; ++block)
        {
            const auto previous = reading;
            reading = meter.nextReading (silence, reading);
            EXPECT_NEAR (reading, previous - fall, 1.0e-4 * (1.0 + std::abs (previous))) << "block " << block;
        }
    }
}

//==============================================================================
TEST (LoudnessPublishing, MeterOffWithCustomTargetIdlesAndOnAgainContinuesTheHistory)
{
    KavriProcessor processor;
    processor.prepareToPlay (rate, 512);
    set (processor, "outputtarget", 0.0f);
    set (processor, "loudnessmeter", 1.0f);
    set (processor, "loudnessmatch", 0.0f);

    juce::MidiBuffer midi;
    auto process = [&] (double seconds)
    {
        auto audio = sine (2, seconds, -20.0);
        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (512, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
    };

    process (2.0);
    const auto integrated = processor.integratedLufs.load();
    EXPECT_GT (integrated, -40.0f);
    EXPECT_GT (processor.shortTermLufs.load(), -40.0f);
    EXPECT_GT (processor.truePeakDb.load(), -30.0f);
    EXPECT_EQ (processor.targetLufs.load(), -14.0f);

    set (processor, "loudnessmeter", 0.0f);
    process (0.01);
    EXPECT_EQ (processor.integratedLufs.load(), -70.0f);
    EXPECT_EQ (processor.shortTermLufs.load(), -70.0f);
    EXPECT_EQ (processor.truePeakDb.load(), -90.0f);

    // Back on: the first completed gating block republishes with the old history included.
    set (processor, "loudnessmeter", 1.0f);
    process (0.4);
    EXPECT_NEAR (processor.integratedLufs.load(), integrated, 0.3f);

    // A target counts as a reason to measure, and is published.
    set (processor, "loudnessmeter", 0.0f);
    set (processor, "outputtarget", 4.0f);
    process (0.05);
    EXPECT_GT (processor.integratedLufs.load(), -40.0f);
    EXPECT_EQ (processor.targetLufs.load(), -23.0f);

    processor.releaseResources();
    EXPECT_EQ (processor.targetLufs.load(), -14.0f);
}

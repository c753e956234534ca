#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/output/LoudnessAnalyzer.h"
#include "dsp/output/TruePeakMeter.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

using drivertest::set;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

/** One stretch of a test signal: a sine at a peak level in every channel. */
struct Segment
{
    double seconds, peakDbfs;
};

/** The same samples into the plug-in's meter and into libebur128 (integrated loudness, the
    standard's own K-weighting and gating), in host-sized blocks. */
struct TwoMeters
{
    TwoMeters (int numChannels, double sampleRate)
        : channels (numChannels)
        , fs (sampleRate)
        , reference (ebur128_init ((unsigned) numChannels, (unsigned long) sampleRate, EBUR128_MODE_I))
    {
        meter.prepare (sampleRate);
    }

    ~TwoMeters() { ebur128_destroy (&reference); }

    void feed (const juce::AudioBuffer<float>& audio, int blockSize = 512)
    {
        std::vector<float> interleaved;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
            const juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                                  audio.getNumChannels(), start, n);
            meter.process (block);

            interleaved.resize ((size_t) (n * channels));
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    interleaved[(size_t) (i * channels + ch)] = block.getSample (ch, i);
            ebur128_add_frames_float (reference, interleaved.data(), (size_t) n);
        }
    }

    /** A sine at hz, continuing its phase from the last segment. */
    void feedSine (const Segment& segment, double hz = 1000.0)
    {
        const auto frames = (int) std::lround (segment.seconds * fs);
        const auto amplitude = std::pow (10.0, segment.peakDbfs / 20.0);
        juce::AudioBuffer<float> audio (channels, frames);
        for (int i = 0; i < frames; ++i, ++phaseSamples)
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, (float) (amplitude * std::sin (2.0 * pi * hz * (double) phaseSamples / fs)));
        feed (audio);
    }

    double referenceLufs() const
    {
        double lufs = 0.0;
        ebur128_loudness_global (reference, &lufs);
        return lufs;
    }

    int channels;
    double fs;
    ebur128_state* reference;
    orvane::LoudnessAnalyzer meter;
    long long phaseSamples = 0;
};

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

/** One of the EBU Tech 3341 minimum-requirement signals (1 kHz sines), with its nominal reading. */
struct EbuCase
{
    const char* name;
    std::vector<Segment> segments;
    double nominalLufs;
    int channels;
    double sampleRate;
};

void PrintTo (const EbuCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeterAgainstLibebur128 : public ::testing::TestWithParam<EbuCase>
{
};
} // namespace

//==============================================================================
TEST_P (MeterAgainstLibebur128, IntegratedLoudnessOfTheEbuSignals)
{
    // The meter's K-weighting is a design of its own (its shelf sits at 1500 Hz where the
    // standard's sits near 1682 Hz); at 1 kHz the two agree within the tenth of a LU that
    // Tech 3341 allows a meter, and so does its gating.
    const auto& c = GetParam();
    TwoMeters meters (c.channels, c.sampleRate);
    for (const auto& segment : c.segments)
        meters.feedSine (segment);

    const auto reference = meters.referenceLufs();
    const auto measured = (double) meters.meter.getIntegratedLufs();
    std::printf ("%s: meter %.3f LUFS, libebur128 %.3f LUFS\n", c.name, measured, reference);

    // The generated signal is the one the case describes.
    EXPECT_NEAR (reference, c.nominalLufs, 0.1) << "libebur128 on the generated signal";
    EXPECT_NEAR (measured, reference, 0.1) << "the meter against libebur128";
}

INSTANTIATE_TEST_SUITE_P (
    TechDoc3341, MeterAgainstLibebur128,
    ::testing::Values (
        EbuCase { "Case1Minus23", { { 20.0, -23.0 } }, -23.0, 2, 48000.0 },
        EbuCase { "Case2Minus33", { { 20.0, -33.0 } }, -33.0, 2, 48000.0 },
        EbuCase { "Case3RelativeGate", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0, 2, 48000.0 },
        EbuCase { "Case4BothGates",
                  { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
                  -23.0,
                  2,
                  48000.0 },
        EbuCase { "Case5Steps", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0, 2, 48000.0 },
        // A mono buffer counts as one loudspeaker, 3 dB below the same sine in stereo.
        EbuCase { "MonoMinus23", { { 20.0, -23.0 } }, -26.01, 1, 48000.0 },
        EbuCase { "Case1At44k1", { { 20.0, -23.0 } }, -23.0, 2, 44100.0 },
        EbuCase { "Case1At96k", { { 20.0, -23.0 } }, -23.0, 2, 96000.0 }),
    [] (const ::testing::TestParamInfo<EbuCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (LoudnessMeter, BroadbandNoiseReadsWithinATenthOfLibebur128)
{
    // Where the two K-weightings differ (the shelf's transition, 500 Hz to 3 kHz) a broadband
    // signal shows how far apart they land: white noise at two levels, stereo.
    for (const auto level : { 0.05f, 0.3f })
    {
        TwoMeters meters (2, rate);
        juce::Random random (1770);
        juce::AudioBuffer<float> noise (2, (int) rate * 10);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
        meters.feed (noise);

        const auto reference = meters.referenceLufs();
        const auto measured = (double) meters.meter.getIntegratedLufs();
        std::printf ("white noise at %.2f: meter %.3f LUFS, libebur128 %.3f LUFS\n", level, measured, reference);
        EXPECT_NEAR (measured, reference, 0.1) << "white noise at " << level;
    }
}

TEST (LoudnessMeter, FourMinutesOfSilenceReachMinusSeventy)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread: the filters ring down to zero
    orvane::LoudnessAnalyzer analyzer;
    analyzer.prepare (rate);
    EXPECT_EQ (analyzer.getIntegratedLufs(), -70.0f);

    TwoMeters reference (2, rate);
    reference.feedSine ({ 4.0, -20.0 });
    feed (analyzer, sine (2, 4.0, -20.0)); // ten gating blocks
    const auto loud = analyzer.getIntegratedLufs();
    EXPECT_EQ (analyzer.getFilledBlocks(), 10);
    EXPECT_NEAR (loud, reference.referenceLufs(), 0.1);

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

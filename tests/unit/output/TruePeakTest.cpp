// The true-peak detector, the meter that reads with it and the limiter's hold that keeps the
// output under the ceiling with it, against the plain 16x reconstruction in the test support
// (a 128-tap-per-position Kaiser-windowed sinc in double) and a 4x reading in the manner of
// ITU-R BS.1770 (the same kind of interpolator with 12 taps per position, four positions).

#include <gtest/gtest.h>

#include "dsp/output/TruePeakDetector.h"
#include "dsp/output/TruePeakHold.h"
#include "dsp/output/TruePeakMeter.h"
#include "support/KernelTestSupport.h"
#include "support/TestTakesJuce.h"
#include "support/TruePeakReference.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using tpreference::decibels;

namespace
{
const tpreference::Interpolator& reference16x()
{
    static const tpreference::Interpolator interpolator (128, 10.0);
    return interpolator;
}

/** A four-times reading like a BS.1770 meter's: a short interpolator, four positions. */
double bs1770Reading (const testtakes::Take& t)
{
    static const tpreference::Interpolator shortFilter (12, 5.0);
    return shortFilter.peak (t.left, t.right, 4);
}

double referencePeak (const testtakes::Take& t)
{
    return reference16x().peak (t.left, t.right);
}

/** A sine at a fraction of the rate, faded in and out over 20 ms so its ends add nothing. */
testtakes::Take fadedSine (double rate, double fractionOfRate, double amplitude)
{
    auto t = testtakes::sine (rate, 0.12, fractionOfRate * rate, amplitude, 0.37);
    const auto n = t.numSamples();
    for (int i = 0; i < n; ++i)
    {
        const auto ramp = std::min (1.0, std::min (i, n - 1 - i) / (0.02 * rate));
        const auto w = (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * ramp));
        t.left[(size_t) i] *= w;
        t.right[(size_t) i] *= w;
    }
    return t;
}

testtakes::Take clippedSine (double rate)
{
    auto t = testtakes::sine (rate, 0.2, 997.0, 2.0); // 6 dB into a clip on the sample grid
    for (auto* channel : { &t.left, &t.right })
        for (auto& x : *channel)
            x = std::clamp (x, -1.0f, 1.0f);
    return t;
}

testtakes::Take clippedGroove (double rate, double driveDb, double seconds = 0.4)
{
    testtakes::GrooveOptions o;
    o.seconds = seconds;
    o.peakDb = 0.0;
    o.driveDb = driveDb;
    return testtakes::groove (rate, o);
}

struct Material
{
    std::string name;
    testtakes::Take take;
    bool mono = false;
};

std::vector<Material> materials (double rate)
{
    std::vector<Material> m;
    for (const auto fraction : { 0.1, 0.3, 0.45, 0.46 })
        m.push_back ({ "sine at " + std::to_string (fraction) + " of the rate", fadedSine (rate, fraction, 0.5) });
    m.push_back ({ "997 Hz sine clipped 6 dB", clippedSine (rate) });
    m.push_back ({ "groove clipped 6 dB", clippedGroove (rate, 6.0) });
    testtakes::GrooveOptions mono;
    mono.seconds = 0.4;
    mono.mono = true;
    mono.peakDb = -0.5;
    m.push_back ({ "mono groove", testtakes::groove (rate, mono), true });
    return m;
}

/** The detector over a whole take in the kernel tests' block schedule, its flush included. */
float detectorPeak (const testtakes::Take& t, bool mono)
{
    orvane::TruePeakDetector detector;
    detector.prepare (t.sampleRate, 512);
    auto peak = 0.0f;
    kerneltest::forEachBlock (t.numSamples(),
                              [&] (int start, int n, int) {
                                  peak = std::max (peak, detector.process (t.left.data() + start,
                                                                           mono ? nullptr : t.right.data() + start, n));
                              });
    return std::max (peak, detector.flush());
}
} // namespace

//==============================================================================
TEST (TruePeakDetector, ReadsWithinFiveHundredthsOfADecibelOfThe16xReconstruction)
{
    // Near the Nyquist frequency, clipped on the sample grid, and a groove driven into a clip:
    // within 0.05 dB of the reference, and never under what a 4x meter reads.
    for (const auto rate : kerneltest::sampleRates)
        for (const auto& m : materials (rate))
        {
            const auto measured = decibels (detectorPeak (m.take, m.mono));
            const auto expected = decibels (referencePeak (m.take));
            EXPECT_NEAR (measured, expected, 0.05) << m.name << " at " << rate << " Hz";
            EXPECT_GE (measured, decibels (bs1770Reading (m.take)) - 1.0e-4) << m.name << " at " << rate << " Hz";
        }
}

TEST (TruePeakDetector, TheSameReadingWhateverTheBlocks)
{
    // The largest value of a signal, however it is cut into calls, is the one the whole
    // signal in one call gives; each call reports its own intervals only.
    const auto take = clippedGroove (48000.0, 9.0, 0.5);
    orvane::TruePeakDetector whole;
    whole.prepare (48000.0, 512);
    const auto once = std::max (whole.process (take.left.data(), take.right.data(), take.numSamples()), whole.flush());

    EXPECT_EQ (detectorPeak (take, false), once);

    // A quiet stretch after a loud one reports the quiet one, not the loud one.
    orvane::TruePeakDetector detector;
    detector.prepare (48000.0, 512);
    std::vector<float> quiet (4096, 0.001f);
    detector.process (take.left.data(), take.right.data(), take.numSamples());
    detector.process (quiet.data(), quiet.data(), orvane::TruePeakDetector::latencySamples + 200);
    EXPECT_NEAR (detector.process (quiet.data(), quiet.data(), 1000), 0.001f, 1.0e-5f);
}

TEST (TruePeakDetector, SamplesUnderTheLevelCanStillReachItBetweenThem)
{
    // A sine at a quarter of the rate, sampled 45 degrees off its crests: every sample sits 3 dB
    // under the crest. Asked about a level between the two, the detector must measure the
    // crests rather than pass the samples over for being under the level (the sine's sudden
    // start rings about 1 % over the crest in the reconstruction).
    const auto rate = 48000.0;
    const auto crest = 0.8;
    const auto level = (float) (0.9 * crest);
    std::vector<float> x (2048);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (crest * std::sin (0.5 * 3.14159265358979323846 * (double) i + 0.25 * 3.14159265358979323846));
    ASSERT_LT (*std::max_element (x.begin(), x.end()), level);

    for (const auto mono : { true, false })
    {
        const auto* right = mono ? nullptr : x.data();
        orvane::TruePeakDetector reading, perSample;
        reading.prepare (rate, 512);
        perSample.prepare (rate, 512);
        EXPECT_NEAR (reading.process (x.data(), right, (int) x.size(), level), crest, 0.015 * crest);

        std::vector<float> peaks (x.size());
        perSample.localPeaks (x.data(), right, (int) x.size(), peaks.data(), level);
        EXPECT_NEAR (*std::max_element (peaks.begin(), peaks.end()), crest, 0.015 * crest);
    }
}

TEST (TruePeakDetector, PerSampleFiguresAreExactNearTheLevelAndLagByTheLatency)
{
    // A single sample of 1 in silence: its reconstruction peaks on it, in the interval that
    // ends on it, which the per-sample figures report latencySamples later.
    std::vector<float> impulse (600, 0.0f), peaks (600, 0.0f);
    impulse[300] = 1.0f;
    orvane::TruePeakDetector detector;
    detector.prepare (48000.0, 512);
    detector.localPeaks (impulse.data(), nullptr, 600, peaks.data(), 0.5f);
    EXPECT_FLOAT_EQ (peaks[300 + orvane::TruePeakDetector::latencySamples], 1.0f);
    EXPECT_LT (peaks[299 + orvane::TruePeakDetector::latencySamples], 1.0f);

    // On clipped material, the largest per-sample figure near the level is the detector's reading.
    const auto take = clippedGroove (44100.0, 6.0);
    orvane::TruePeakDetector a, b;
    a.prepare (44100.0, 512);
    b.prepare (44100.0, 512);
    std::vector<float> figures ((size_t) take.numSamples());
    a.localPeaks (take.left.data(), take.right.data(), take.numSamples(), figures.data(), 1.0f);
    const auto largest = *std::max_element (figures.begin(), figures.end());
    EXPECT_EQ (largest, b.process (take.left.data(), take.right.data(), take.numSamples()));
}

//==============================================================================
TEST (TruePeakMeter, ReadsTheReconstructionWithinATenthOfADecibel)
{
    // The largest reading over a stream of host blocks, one of them flagged silent (measured
    // as silence), against the reference on what the meter was given.
    for (const auto rate : kerneltest::sampleRates)
    {
        auto audio = testtakes::toBuffer (clippedGroove (rate, 6.0, 0.5));
        orvane::TruePeakMeter meter;
        meter.prepare (rate, 256);

        auto reading = orvane::TruePeakMeter::idleDb, highest = reading;
        kerneltest::forEachBlock (audio.getNumSamples(),
                                  [&] (int start, int n, int index)
                                  {
                                      auto block = kerneltest::blockOf (audio, start, n);
                                      if (index == 3)
                                          block.clear(); // flagged silent, and silent in the reference too
                                      reading = meter.nextReading (block, reading);
                                      highest = std::max (highest, reading);
                                  });

        const auto expected = decibels (referencePeak (testtakes::fromBuffer (audio, rate)));
        EXPECT_NEAR (highest, expected, 0.1) << rate << " Hz";
    }
}

TEST (TruePeakMeter, AReadingIsTheSameWhetherTheBlockIsMeasuredInFullOrOnlyAboveTheFall)
{
    // The meter measures a block exactly only where it can lift the falling reading. Over a
    // rising groove whose hits lift the reading and whose tails fall under it, and a steady
    // tone near the Nyquist frequency (whose every block reaches the reading again, between
    // its samples), in blocks of every length, each reading is the one a full measurement of
    // every block gives: max (peak in dB, previous reading - 37.5 dB/s x the block's duration).
    for (const auto rate : { 44100.0, 96000.0 })
    {
        testtakes::GrooveOptions o;
        o.seconds = 1.5;
        o.peakDb = -2.0;
        auto groove = testtakes::groove (rate, o);
        for (int i = 0; i < groove.numSamples(); ++i) // a crescendo of 24 dB
        {
            const auto gain = (float) std::pow (10.0, -1.2 * (1.0 - (double) i / groove.numSamples()));
            groove.left[(size_t) i] *= gain;
            groove.right[(size_t) i] *= gain;
        }
        const std::pair<const char*, testtakes::Take> takes[] = {
            { "rising groove", groove }, { "steady tone", testtakes::sine (rate, 0.6, 0.45 * rate, 0.7) }
        };
        for (const auto& [name, take] : takes)
        {
            auto audio = testtakes::toBuffer (take);
            orvane::TruePeakMeter meter, full;
            meter.prepare (rate, 512);
            full.prepare (rate, 512);

            auto reading = orvane::TruePeakMeter::idleDb, expected = reading;
            auto rises = 0, falls = 0;
            kerneltest::forEachBlock (audio.getNumSamples(),
                                      [&] (int start, int n, int)
                                      {
                                          auto block = kerneltest::blockOf (audio, start, n);
                                          const auto peakDb =
                                              20.0f * std::log10 (std::max (full.measurePeak (block), 1.0e-6f));
                                          const auto fallen = expected - (float) (37.5 * n / rate);
                                          (peakDb > fallen ? rises : falls) += 1;
                                          expected = std::max (peakDb, fallen);
                                          reading = meter.nextReading (block, reading);
                                          ASSERT_NEAR (reading, expected, 1.0e-4)
                                              << name << ", block at " << start << ", " << rate << " Hz";
                                      });
            EXPECT_GT (rises, 10) << name;
            EXPECT_GT (falls, name == std::string ("steady tone") ? -1 : 5) << name;
        }
    }
}

//==============================================================================
namespace
{
/** Runs the hold over a take in the kernel tests' block schedule, in place. */
void runHold (orvane::TruePeakHold& hold, testtakes::Take& t, float ceiling, bool mono = false)
{
    kerneltest::forEachBlock (
        t.numSamples(), [&] (int start, int n, int)
        { hold.process (t.left.data() + start, mono ? nullptr : t.right.data() + start, n, ceiling, true); });
}
} // namespace

TEST (TruePeakHold, KeepsTheReconstructionUnderTheCeiling)
{
    // Overs of up to 9 dB between and on the samples, a full-scale square and a sweep into
    // the top octave, each stopping dead and followed by silence (the hold gives out its end):
    // nothing of the reconstruction rises more than 0.1 dB over the ceiling.
    for (const auto rate : kerneltest::sampleRates)
    {
        const auto ceiling = (float) std::pow (10.0, -1.0 / 20.0);
        const std::pair<const char*, testtakes::Take> takes[] = {
            { "groove clipped 9 dB", clippedGroove (rate, 9.0, 0.5) },
            { "square at 997 Hz", testtakes::square (rate, 0.3) },
            { "sweep", testtakes::sweep (rate, 0.5, 2000.0, 0.45 * rate, 1.0) },
        };
        for (auto [name, take] : takes)
        {
            take.withSilenceAfter (0.05);
            orvane::TruePeakHold hold;
            hold.prepare (rate, 512);
            runHold (hold, take, ceiling);
            EXPECT_LE (decibels (referencePeak (take)), -1.0 + 0.1) << name << " at " << rate << " Hz";
        }
    }
}

TEST (TruePeakHold, UnderTheCeilingItIsAPureDelay)
{
    // Material whose reconstruction stays under the ceiling, and the same with the hold
    // switched off: every sample comes out exactly as it went in, latency samples later.
    for (const auto rate : kerneltest::sampleRates)
    {
        testtakes::GrooveOptions o;
        o.seconds = 0.4;
        o.peakDb = -3.0;
        const auto input = testtakes::groove (rate, o);
        ASSERT_LT (decibels (referencePeak (input)), -1.0);

        for (const auto holding : { true, false })
        {
            orvane::TruePeakHold hold;
            hold.prepare (rate, 512);
            auto output = input;
            kerneltest::forEachBlock (output.numSamples(),
                                      [&] (int start, int n, int) {
                                          hold.process (output.left.data() + start, output.right.data() + start, n,
                                                        holding ? 0.891f : 0.1f, holding);
                                      });

            const auto delay = hold.getLatencySamples();
            auto differing = 0;
            for (int i = 0; i < input.numSamples(); ++i)
            {
                const auto l = i < delay ? 0.0f : input.left[(size_t) (i - delay)];
                const auto r = i < delay ? 0.0f : input.right[(size_t) (i - delay)];
                differing += output.left[(size_t) i] != l || output.right[(size_t) i] != r ? 1 : 0;
            }
            EXPECT_EQ (differing, 0) << rate << " Hz, " << (holding ? "holding" : "not holding");
        }
    }
}

TEST (TruePeakHold, SlidesDownAheadOfAnOverAndStaysUnderItsNeed)
{
    // A quiet tone, and on it one burst of a tone 6 dB over the ceiling. The gain (the output
    // over the input it delays) stays exactly 1 until the look-ahead and the hold before the
    // first over, is at or under ceiling / peak all through the burst, and is exactly 1 again
    // once the release has run its course.
    constexpr double rate = 48000.0, twoPi = 6.283185307179586;
    const auto ceiling = 0.5f;
    const auto burstStart = 4000, burstLength = 480;
    testtakes::Take input;
    input.sampleRate = rate;
    input.left.resize (36000);
    for (int i = 0; i < input.numSamples(); ++i)
    {
        const auto inBurst = i >= burstStart && i < burstStart + burstLength;
        input.left[(size_t) i] = (float) (0.05 * std::sin (twoPi * 210.0 * i / rate)
                                          + (inBurst ? std::sin (twoPi * 1000.0 * (i - burstStart) / rate) : 0.0));
    }
    input.right = input.left;

    auto output = input;
    orvane::TruePeakHold hold;
    hold.prepare (rate, 512);
    runHold (hold, output, ceiling);

    const auto delay = hold.getLatencySamples();
    const auto gainAt = [&] (int i) { return output.left[(size_t) (i + delay)] / input.left[(size_t) i]; };
    const auto observable = [&] (int i) { return std::abs (input.left[(size_t) i]) > 1.0e-3f; };

    EXPECT_LE (decibels (reference16x().peak (output.left)), decibels (ceiling) + 0.1);

    // At the burst's largest sample the gain is at most what its peak needs.
    auto largestAt = burstStart;
    for (int i = burstStart; i < burstStart + burstLength; ++i)
    {
        if (std::abs (input.left[(size_t) i]) > std::abs (input.left[(size_t) largestAt]))
            largestAt = i;
    }
    const auto peak = (float) reference16x().peak (input.left);
    EXPECT_LE (gainAt (largestAt), ceiling / peak * 1.0001f);

    // The first sample over the ceiling is where the burst's sine first reaches it.
    const auto firstOver = burstStart + (int) std::floor (std::asin (ceiling - 0.05) / twoPi * rate / 1000.0);
    const auto attack = (int) std::lround (orvane::TruePeakHold::attackSeconds * rate);
    const auto holdSamples = (int) std::lround (orvane::TruePeakHold::holdSeconds * rate);
    for (int i = 0; i < firstOver - attack - holdSamples - 1; ++i)
    {
        if (observable (i))
        {
            ASSERT_EQ (gainAt (i), 1.0f) << "the gain moved at " << i << ", before the look-ahead";
        }
    }
    EXPECT_LT (gainAt (firstOver), 1.0f);

    for (int i = input.numSamples() - delay - 2000; i < input.numSamples() - delay; ++i)
    {
        if (observable (i))
        {
            ASSERT_EQ (gainAt (i), 1.0f) << "not back at 1 at " << i;
        }
    }
    EXPECT_EQ (hold.getCurrentGain(), 1.0f);
}

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "support/EqTestSupport.h"
#include "dsp/tone/LinearPhaseEqEngine.h"

#include <array>
#include <cmath>
#include <vector>

using namespace eqtest;
using Engine = orvane::LinearPhaseEqEngine;

namespace
{
/** The magnitude of a 257-tap response at hz. */
double firMagnitude (const Engine::Taps& h, double hz, double fs)
{
    std::complex<double> sum = 0.0;
    for (int n = 0; n < Engine::numTaps; ++n)
        sum += h[(size_t) n] * std::exp (std::complex<double> (0.0, -2.0 * pi * hz / fs * n));
    return std::abs (sum);
}

/** The crossover low-pass written from the formula: a Hann-windowed sinc, unity at DC. */
std::array<double, 257> crossover (double cutoffHz, double fs)
{
    std::array<double, 257> taps {};
    double sum = 0.0;
    for (int n = 0; n < 257; ++n)
    {
        const auto m = n - 128;
        const auto sinc = m == 0 ? 2.0 * cutoffHz / fs : std::sin (2.0 * pi * cutoffHz / fs * m) / (pi * m);
        taps[(size_t) n] = sinc * (0.5 - 0.5 * std::cos (2.0 * pi * n / 256.0));
        sum += taps[(size_t) n];
    }
    for (auto& t : taps)
        t /= sum;
    return taps;
}

/** The two crossovers of a rate, written from the formula. */
struct Crossovers
{
    explicit Crossovers (double fs)
        : lp1 (crossover (std::min (0.45 * fs, 220.0), fs))
        , lp2 (crossover (std::min (0.45 * fs, 3600.0), fs))
    {
    }

    std::array<double, 257> lp1, lp2;
};

/** The design target of a Target at hz, computed independently: the trim FIR's transform
    times the tone sections' responses. */
double targetMagnitude (const Engine::Target& t, double hz, double fs, const Crossovers& x)
{
    const auto gain = [] (double dbValue) { return dbValue <= -100.0 ? 0.0 : std::pow (10.0, dbValue / 20.0); };
    std::complex<double> c = 0.0;
    for (int n = 0; n < 257; ++n)
    {
        const auto d = n == 128 ? 1.0 : 0.0;
        const auto tap = gain (t.eqLowDb) * x.lp1[(size_t) n]
                         + gain (t.eqMidDb) * (x.lp2[(size_t) n] - x.lp1[(size_t) n])
                         + gain (t.eqHighDb) * (d - x.lp2[(size_t) n]);
        c += tap * std::exp (std::complex<double> (0.0, -2.0 * pi * hz / fs * n));
    }

    std::complex<double> h = highPass (t.highPassHz, 0.707, fs).at (hz, fs);
    if (t.highPassHz < 96.0)
        h *= highPass (t.highPassHz, 0.707, fs).at (hz, fs);
    if (std::abs (t.lowBodyDb) > 0.02)
        h *= peak (96.0, 0.55, t.lowBodyDb, fs).at (hz, fs);
    h *= peak (400.0, 0.82, t.lowMidDb, fs).at (hz, fs);
    h *= peak (t.presenceHz, t.presenceQ, t.presenceDb, fs).at (hz, fs);
    h *= highShelf (t.airHz, 0.72, t.airDb, fs).at (hz, fs);
    return std::abs (c) * std::abs (h);
}

double targetMagnitude (const Engine::Target& t, double hz, double fs)
{
    return targetMagnitude (t, hz, fs, Crossovers (fs));
}

/** The design as its definition reads, with nothing folded: the target on all 512 points
    and the frequency-sampling cosine sum for every tap. */
Engine::Taps frequencySampled (const Engine::Target& t, double fs)
{
    const Crossovers x (fs);
    std::array<double, 512> m {};
    for (int j = 0; j < 512; ++j)
        m[(size_t) j] = targetMagnitude (t, j * fs / 512.0, fs, x);

    Engine::Taps h {};
    for (int k = 0; k < 257; ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < 512; ++j)
            sum += m[(size_t) j] * std::cos (2.0 * pi * j * (k - 128) / 512.0);
        h[(size_t) k] = sum / 512.0;
    }
    return h;
}

/** Mix Clean's trims with a tone curve like its own. */
Engine::Target mixCleanLike()
{
    Engine::Target t;
    t.eqLowDb = -2.0f;
    t.eqMidDb = 1.3f;
    t.eqHighDb = 1.4f;
    t.highPassHz = 76.0f;
    t.lowMidDb = -0.6f;
    t.presenceHz = 2600.0f;
    t.presenceDb = 1.1f;
    t.airHz = 8500.0f;
    t.airDb = 1.0f;
    t.lowBodyDb = 0.8f;
    return t;
}

Engine::Taps designed (const Engine::Target& t, double fs)
{
    Engine::Designer designer;
    designer.prepare (fs);
    Engine::Taps h {};
    designer.design (t, h);
    return h;
}
} // namespace

//==============================================================================
TEST (LinearPhaseEqDesign, FlatSettingsGiveAlmostAPureDelay)
{
    // Trims at 0 dB, every tone gain 0 dB and the high-pass at its 18 Hz floor: only the
    // high-pass's zero at DC is left, which the 512-point sampling spreads as about
    // -1/512 over every tap.
    Engine::Target flat;
    flat.highPassHz = 18.0f;
    flat.lowMidDb = flat.presenceDb = flat.airDb = flat.lowBodyDb = 0.0f;
    const auto h = designed (flat, 48000.0);

    EXPECT_NEAR (h[128], 1.0, 0.01);
    for (int k = 0; k < 257; ++k)
    {
        if (k != 128)
        {
            ASSERT_LT (std::abs (h[(size_t) k]), 0.01) << "tap " << k;
        }
    }
}

TEST (LinearPhaseEqDesign, IsSymmetricAndFollowsTheTargetMagnitude)
{
    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto t = mixCleanLike();
        const auto h = designed (t, fs);

        for (int k = 0; k < 128; ++k)
            ASSERT_EQ (h[(size_t) k], h[(size_t) (256 - k)]) << "tap " << k << " at " << fs;

        // At the 512 design frequencies from 400 Hz up the FIR follows the target within
        // 0.25 dB x (1 kHz / f) x (fs / 48 kHz), at least 0.05 dB: the 257 taps cut off the
        // high-pass sections' long low-frequency tail, and the ripple that leaves fades with
        // frequency (at 48 kHz about 0.44 dB at 470 Hz, 0.18 dB at 1 kHz, below 0.02 dB from about 2 kHz).
        // Below, 257 taps cannot follow the high-pass sections: at 25 Hz the sections give
        // about -35 dB and the FIR only about -8 dB, which is the design.
        for (int j = 1; j < 256; ++j)
        {
            const auto hz = j * fs / 512.0;
            if (hz < 400.0)
                continue;
            const auto tolerance = std::max (0.05, 0.25 * (1000.0 / hz) * (fs / 48000.0));
            EXPECT_NEAR (db (firMagnitude (h, hz, fs)), db (targetMagnitude (t, hz, fs)), tolerance)
                << hz << " Hz at " << fs;
        }

        EXPECT_LT (db (targetMagnitude (t, 25.0, fs)), -30.0);
        EXPECT_GT (db (firMagnitude (h, 25.0, fs)), -15.0);
    }
}

TEST (LinearPhaseEqDesign, CrossoversAt441kHzAndAtAVeryLowRate)
{
    // The trim FIR's crossovers are 220 Hz and 3600 Hz, each held to 0.45 x the rate. Trim one
    // band at a time (the others at -100 dB, which is silence) and compare with the windowed
    // sincs written from the formula at the expected cutoffs.
    struct Case
    {
        double fs, lowCutoff, highCutoff;
    } cases[] = { { 44100.0, 220.0, 3600.0 }, { 6000.0, 220.0, 2700.0 }, { 400.0, 180.0, 180.0 } };

    for (const auto& c : cases)
    {
        Engine::Designer designer;
        designer.prepare (c.fs);
        Engine::Taps lowOnly {}, highOnly {};
        designer.trimFir (0.0, -100.0, -100.0, lowOnly);
        designer.trimFir (-100.0, -100.0, 0.0, highOnly);

        const auto lp1 = crossover (c.lowCutoff, c.fs), lp2 = crossover (c.highCutoff, c.fs);
        for (size_t n = 0; n < 257; ++n)
        {
            ASSERT_NEAR (lowOnly[n], lp1[n], 1.0e-12) << c.fs << " tap " << n;
            ASSERT_NEAR (highOnly[n], (n == 128 ? 1.0 : 0.0) - lp2[n], 1.0e-12) << c.fs << " tap " << n;
        }
        EXPECT_NEAR (firMagnitude (lowOnly, 0.0, c.fs), 1.0, 1.0e-9) << c.fs;
    }
}

TEST (LinearPhaseEqDesign, TapsAreThoseOfTheDesignAsDefined)
{
    // The designer takes shortcuts (the trim bands' responses once per rate, the sections'
    // magnitudes from their coefficients, an FFT for the cosine sum), so its taps are compared
    // with the plain definition: every tap within 1e-13, where a wrong twiddle, a band or
    // section left out or a mirrored point off by one moves taps by 1e-4 or more.
    const auto withTone = [] (float low, float mid, float high, float hp, float lowMid, float presHz, float presDb,
                              float airHz, float airDb, float body)
    {
        Engine::Target t;
        t.eqLowDb = low;
        t.eqMidDb = mid;
        t.eqHighDb = high;
        t.highPassHz = hp;
        t.lowMidDb = lowMid;
        t.presenceHz = presHz;
        t.presenceDb = presDb;
        t.airHz = airHz;
        t.airDb = airDb;
        t.lowBodyDb = body;
        return t;
    };

    struct Case
    {
        const char* name;
        double fs;
        Engine::Target target;
    } cases[] = {
        { "Mix Clean-like", 48000.0, mixCleanLike() },
        { "Mix Clean-like", 44100.0, mixCleanLike() },
        { "Mix Clean-like", 96000.0, mixCleanLike() },
        { "trims at the ends, one high-pass, no body", 48000.0,
          withTone (12.0f, -12.0f, 12.0f, 150.0f, 3.0f, 5000.0f, 6.0f, 12000.0f, -6.0f, 0.0f) },
        { "a silenced band, the high-pass at its floor", 44100.0,
          withTone (-100.0f, -12.0f, 0.0f, 18.0f, -4.0f, 2600.0f, -3.0f, 8000.0f, 4.0f, -3.0f) },
        { "a low rate", 8000.0, withTone (-3.0f, 2.0f, 5.0f, 60.0f, 1.0f, 1500.0f, 2.0f, 3000.0f, 3.0f, 1.0f) },
    };

    for (const auto& c : cases)
    {
        const auto expected = frequencySampled (c.target, c.fs);
        const auto h = designed (c.target, c.fs);
        for (size_t k = 0; k < 257; ++k)
            ASSERT_NEAR (h[k], expected[k], 1.0e-13) << c.name << " at " << c.fs << ", tap " << k;
    }

    // A designer that made other designs before gives the same taps as a new one: nothing
    // of an earlier design is left in its scratch.
    Engine::Designer reused;
    reused.prepare (48000.0);
    Engine::Taps h {};
    for (const auto& c : cases)
        if (c.fs == 48000.0)
            reused.design (c.target, h);
    reused.design (mixCleanLike(), h);
    EXPECT_EQ (h, designed (mixCleanLike(), 48000.0));
}

//==============================================================================
TEST (LinearPhaseEqEngine, RedesignsOnlyPastTheThresholds)
{
    Engine engine;
    engine.prepare (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256), dry;
    const auto settle = [&]
    {
        // Let any crossfade finish: 50 ms is 2400 samples.
        for (int i = 0; i < 12; ++i)
        {
            block.clear();
            engine.process (block, 1.0f, dry);
        }
    };

    auto t = mixCleanLike();
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 1);

    t.eqHighDb += 0.05f;
    engine.setTarget (t);
    settle();
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 1) << "0.05 dB is below the 0.08 dB threshold";

    t.eqHighDb += 0.05f; // 0.1 dB from the last design
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 2);

    // During the fade to that design a further change waits, then lands.
    t.highPassHz += 2.0f;
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 2);
    settle();
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 3);

    t.highPassHz += 1.0f; // 1.5 Hz is the f_hp threshold
    settle();
    engine.setTarget (t);
    EXPECT_EQ (engine.getDesignCount(), 3);
}

TEST (LinearPhaseEqEngine, WetRunsTheDesignAndDryIsDelayed)
{
    const auto fs = 48000.0;
    const auto take = drivertest::percussiveTake (2, 4096, fs);

    for (const auto eqMix : { 1.0f, 0.0f })
    {
        Engine engine;
        engine.prepare (fs, 256);
        engine.setTarget (mixCleanLike());
        auto out = take;
        juce::AudioBuffer<float> dry;
        for (int start = 0; start < 4096; start += 256)
        {
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, 256);
            engine.process (piece, eqMix, dry);
        }

        // The reference: the designed response, convolved sample by sample in double.
        const auto h = designed (mixCleanLike(), fs);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 128; i < 4096; i += 7)
            {
                double expected = 0.0;
                if (eqMix > 0.5f)
                    for (int k = 0; k < 257 && k <= i; ++k)
                        expected += h[(size_t) k] * take.getSample (ch, i - k);
                else
                    expected = take.getSample (ch, i - 128);
                ASSERT_NEAR (out.getSample (ch, i), expected, 1.0e-5) << "eqpct " << eqMix << " sample " << i;
            }
    }
}

TEST (LinearPhaseEqEngine, ARenderIsReproducibleBitForBitWhileATrimMoves)
{
    const auto fs = 48000.0;
    const auto take = drivertest::percussiveTake (2, 48000, fs);

    const auto render = [&]
    {
        KavriProcessor processor; // Mix Clean: the linear-phase EQ runs
        processor.prepareToPlay (fs, 256);
        auto out = take;
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start < 48000; start += 256, ++block)
        {
            drivertest::set (processor, "eqhigh", (float) (1.4 + 4.0 * std::sin (block * 0.05)));
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, juce::jmin (256, 48000 - start));
            processor.processBlock (piece, midi);
        }
        return out;
    };

    const auto first = render();
    const auto second = render();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << "sample " << i;

    // The moving trim was heard: the output differs from a render with the trim held.
    KavriProcessor held;
    held.prepareToPlay (fs, 256);
    EXPECT_GT (drivertest::maxDifference (drivertest::run (held, take, 256), first), 1.0e-3f);
}

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"
#include "dsp/output/OutputLimiter.h"
#include "dsp/output/OutputStage.h"
#include "dsp/space/WidthStage.h"

#include <cmath>
#include <tuple>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

float dbToGain (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

/** Left a 1 kHz sine, right a mix of it and a 1.5 kHz sine with the given correlation
    (whole periods of both in every 96-sample stretch, so any block of 960 is exact). */
juce::AudioBuffer<float> correlatedPair (double correlation, int frames)
{
    juce::AudioBuffer<float> pair (2, frames);
    const auto other = std::sqrt (1.0 - correlation * correlation);
    for (int i = 0; i < frames; ++i)
    {
        const auto a = 0.05 * std::sin (2.0 * pi * 1000.0 * i / rate);
        const auto b = 0.05 * std::sin (2.0 * pi * 1500.0 * i / rate);
        pair.setSample (0, i, (float) a);
        pair.setSample (1, i, (float) (correlation * a + other * b));
    }
    return pair;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    auto peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, start, buffer.getNumSamples() - start));
    return peak;
}
} // namespace

//==============================================================================
TEST (Width, CorrelationGuardOnAMixFollowsTheBlockCorrelation)
{
    // Worked values: a mix at correlation up to 0.9 keeps its width, 0.95 about 0.53 of it,
    // a fully correlated one about 1.05 times it.
    struct Case
    {
        double correlation, factor;
    };
    for (const auto c : { Case { 0.5, 1.0 }, Case { 0.899, 1.0 }, Case { 0.95, 0.526 }, Case { 1.0, 1.0526 } })
    {
        const auto pair = correlatedPair (c.correlation, 960);
        EXPECT_NEAR (orvane::WidthStage::correlation (pair), c.correlation, 1.0e-4);

        // The mix chain with W must equal the live chain (no guard) with the guarded W.
        const auto render = [&] (bool mixMaster, float amount)
        {
            orvane::WidthStage stage;
            stage.prepare (rate);
            juce::AudioBuffer<float> dry;
            auto audio = pair;
            orvane::WidthSettings settings;
            settings.amount = amount;
            settings.mixMasterChain = mixMaster;
            settings.blend = 1.0f;
            stage.process (audio, settings, dry);
            return audio;
        };

        const auto guarded = render (true, 0.6f);
        const auto expected = render (false, 0.6f * (float) c.factor);
        EXPECT_LT (drivertest::maxDifference (guarded, expected), 2.0e-4f) << "correlation " << c.correlation;
    }
}

TEST (Width, AMonoSourceGainsASideFromTheTwoAllPasses)
{
    orvane::WidthStage stage;
    stage.prepare (rate);
    juce::AudioBuffer<float> dry;

    juce::Random random (3);
    juce::AudioBuffer<float> audio (2, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        const auto x = 0.01f * (2.0f * random.nextFloat() - 1.0f); // quiet: the gate lets decorrelation in
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }

    orvane::WidthSettings settings;
    settings.amount = 0.8f;
    settings.mixMasterChain = false;
    settings.blend = 1.0f;
    stage.process (audio, settings, dry);

    auto side = 0.0;
    for (int i = 0; i < 4800; ++i)
        side = juce::jmax (side, (double) std::abs (audio.getSample (0, i) - audio.getSample (1, i)));
    EXPECT_GT (side, 1.0e-3);

    // Width 0 has no side to add, and blend 0 gives the dry block back.
    settings.blend = 0.0f;
    auto untouched = audio;
    stage.process (untouched, settings, dry);
    EXPECT_EQ (drivertest::maxDifference (untouched, audio), 0.0f);
}

//==============================================================================
TEST (AutoGain, StaysWithinPlusThreeMinusFourAndIgnoresAOneDecibelDifference)
{
    struct Case
    {
        double levelDifferenceDb; // input over output
        double expectedDb;
    };
    // (d - 1) * 0.55 up, (d + 1) * 0.45 down, then limited to +3 / -4.
    for (const auto c : { Case { 0.9, 0.0 }, Case { -0.9, 0.0 }, Case { 3.0, 1.1 }, Case { -5.0, -1.8 },
                          Case { 20.0, 3.0 }, Case { -20.0, -4.0 } })
    {
        orvane::OutputAutoGain autoGain;
        juce::AudioBuffer<float> block (2, 480);
        const auto n = block.getNumSamples();
        const auto outRms = 0.1;
        const auto inRms = outRms * std::pow (10.0, c.levelDifferenceDb / 20.0);
        for (int b = 0; b < 2000; ++b) // 20 s: every smoother has settled
        {
            block.clear();
            autoGain.process (block, inRms * inRms * n, outRms * outRms * n, rate);
        }
        EXPECT_NEAR (20.0 * std::log10 (autoGain.getGain()), c.expectedDb, 0.05)
            << "difference " << c.levelDifferenceDb << " dB";
    }
}

TEST (AutoGain, TurnsDownFasterThanUpAndRelaxesWhenOff)
{
    // One block of 80 ms toward a lower target covers 1 - 1/e of the way; up, over 120 ms.
    orvane::OutputAutoGain down;
    juce::AudioBuffer<float> block (2, 3840);
    const auto n = (double) block.getNumSamples();
    for (int b = 0; b < 200; ++b)
        down.process (block, 0.01 * 0.01 * n, 0.1 * 0.1 * n, rate); // 20 dB too loud: target -4 dB
    const auto settled = down.getGain();
    EXPECT_NEAR (settled, dbToGain (-4.0), 1.0e-3);

    down.relax (48000, rate); // one second of not running
    EXPECT_NEAR (down.getGain(), 1.0f - (1.0f - settled) * (float) std::exp (-5.0), 1.0e-4);

    // From unity toward -4 dB: one 80 ms block covers 1 - 1/e of the way once the levels
    // have settled; toward +3 dB one 120 ms block does.
    for (const auto& [inRms, outRms, targetDb, seconds] :
         { std::tuple { 0.01, 0.1, -4.0, 0.08 }, std::tuple { 0.1, 0.01, 3.0, 0.12 } })
    {
        orvane::OutputAutoGain gain;
        juce::AudioBuffer<float> small (2, 48);
        for (int b = 0; b < 4000; ++b) // levels settle; the gain moves too, so start over below
            gain.process (small, inRms * inRms * 48, outRms * outRms * 48, rate);
        gain.relax (48000 * 20, rate);
        ASSERT_NEAR (gain.getGain(), 1.0f, 1.0e-4f);

        const auto frames = (int) std::lround (seconds * rate);
        juce::AudioBuffer<float> step (2, frames);
        gain.process (step, inRms * inRms * frames, outRms * outRms * frames, rate);
        const auto target = dbToGain (targetDb);
        EXPECT_NEAR (gain.getGain(), 1.0f + (target - 1.0f) * (1.0f - (float) std::exp (-1.0)), 1.0e-3f)
            << "toward " << targetDb << " dB";
    }
}

//==============================================================================
TEST (LoudnessMatch, LivePerformanceOnlyEverTurnsDown)
{
    struct Case
    {
        float integrated;
        float expectedDb; // settled: base -2.2 dB for YouTube plus the clamped correction
    };
    // Target -14: quieter than the target asks for no lift; louder asks 0.35 per LU, at most -6.
    for (const auto c : { Case { -30.0f, -2.2f }, Case { -14.0f, -2.2f }, Case { -10.0f, -2.2f - 1.4f },
                          Case { 10.0f, -2.2f - 6.0f }, Case { -60.0f, -2.2f } })
    {
        orvane::LoudnessMatch match;
        orvane::MatchSettings settings;
        settings.targetIndex = 2;
        settings.mixMasterChain = false;
        settings.matchOn = true;
        settings.integratedLufs = c.integrated;
        settings.shortTermLufs = -70.0f; // not part of the reference in the live chain
        auto highest = -100.0f;
        for (int b = 0; b < 400; ++b)
            highest = juce::jmax (highest, match.step (settings));
        EXPECT_NEAR (match.getGainDb(), c.expectedDb, 1.0e-3) << "integrated " << c.integrated;
        EXPECT_LE (highest, 0.0f);
    }
}

TEST (LoudnessMatch, MixMasterAssistTurnsUpAndDownAndCustomReturnsToZero)
{
    orvane::LoudnessMatch match;
    orvane::MatchSettings settings;
    settings.targetIndex = 3; // -16 LUFS
    settings.integratedLufs = -26.0f;
    settings.shortTermLufs = -26.0f;
    for (int b = 0; b < 400; ++b)
        match.step (settings);
    EXPECT_NEAR (match.getGainDb(), 4.2f, 1.0e-3); // 0.42 x 10 LU

    settings.integratedLufs = -20.0f;
    settings.shortTermLufs = -10.0f; // reference 0.68 x -10 + 0.32 x -20 = -13.2
    for (int b = 0; b < 400; ++b)
        match.step (settings);
    EXPECT_NEAR (match.getGainDb(), 0.42f * (-16.0f + 13.2f), 1.0e-3);

    settings.targetIndex = 0;
    const auto before = match.getGainDb();
    EXPECT_NEAR (match.step (settings), 0.92f * before, 1.0e-5);
}

//==============================================================================
TEST (OutputGain, TargetsCeilingTrimAndPad)
{
    // Limiter on, ceiling -3 dB under YouTube's -1 dB: 2 dB less level into the clip.
    orvane::OutputGainSettings s;
    s.targetIndex = 2;
    s.limiterCeilingDb = -3.0f;
    EXPECT_NEAR (orvane::outputGainFactor (s), dbToGain (-2.0), 1.0e-6);
    EXPECT_FLOAT_EQ (orvane::outputtarget::effectiveCeilingDb (2, -3.0f), -3.0f);

    s.limiterOn = false;
    EXPECT_FLOAT_EQ (orvane::outputGainFactor (s), 1.0f);

    // Pads only in the live chain; output gain and the match gain multiply.
    s = {};
    s.mixMasterChain = false;
    s.outputPad = 2;
    s.outputGainDb = 2.0f;
    s.matchGainDb = -1.0f;
    EXPECT_NEAR (orvane::outputGainFactor (s), std::pow (10.0f, -0.3f) * dbToGain (1.0), 1.0e-6);

    const float targets[] = { -14.0f, -12.0f, -14.0f, -16.0f, -23.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (orvane::outputtarget::loudnessLufs (i), targets[i]);
    EXPECT_EQ (orvane::outputtarget::loudnessLufs (9), -23.0f);
}

//==============================================================================
namespace
{
juce::AudioBuffer<float> limited (float peak, const orvane::LimiterSettings& settings)
{
    orvane::OutputLimiter limiter;
    limiter.prepare (rate, 512);
    juce::AudioBuffer<float> dry;
    juce::AudioBuffer<float> audio (2, 9600);
    for (int i = 0; i < 9600; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, peak * (float) std::sin (2.0 * pi * 440.0 * i / rate));
    for (int start = 0; start < 9600; start += 512)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (512, 9600 - start));
        limiter.process (block, settings, dry);
    }
    return audio;
}
} // namespace

TEST (Limiter, HoldsTheCeilingUnlessLimpctBlendsTheDryBackIn)
{
    orvane::LimiterSettings s;
    s.ceilingDb = -3.0f;
    const auto ceiling = dbToGain (-3.0);

    auto out = limited (2.0f, s);
    EXPECT_LE (peakOf (out), ceiling);
    EXPECT_GT (peakOf (out, 4800), 0.97f * ceiling);

    s.blend = 0.6f; // 40 % of the unclipped signal passes the ceiling
    out = limited (2.0f, s);
    EXPECT_GT (peakOf (out, 4800), 1.2f);

    // Below the knee (0.78 of the ceiling) the soft clip leaves samples alone.
    EXPECT_EQ (orvane::OutputLimiter::softClip (0.77f * ceiling, ceiling, 0.78f * ceiling), 0.77f * ceiling);
    EXPECT_LT (orvane::OutputLimiter::softClip (-0.9f, ceiling, 0.78f * ceiling), -0.78f * ceiling);
}

TEST (Limiter, SafetyClipAtFullScaleWhenOffWhateverTheCeilingAndBlend)
{
    orvane::LimiterSettings s;
    s.limiterOn = false;
    s.ceilingDb = -6.0f;
    s.blend = 0.2f;
    EXPECT_EQ (orvane::OutputLimiter::ceilingGain (s), 1.0f);

    const auto out = limited (3.0f, s);
    EXPECT_LE (peakOf (out), 1.0f);
    EXPECT_GT (peakOf (out, 4800), 0.99f);

    // The knee starts at 0.94: a sample there passes, one above it is bent toward 1.
    EXPECT_EQ (orvane::OutputLimiter::softClip (0.94f, 1.0f, 0.94f), 0.94f);
    const auto bent = orvane::OutputLimiter::softClip (1.2f, 1.0f, 0.94f);
    EXPECT_GT (bent, 0.94f);
    EXPECT_LT (bent, 1.0f);
}

TEST (Limiter, OversamplerDelayIsItsFigureAtLowFrequencies)
{
    // The delay of the quiet (linear) path, from each tone's phase at the output: the
    // oversampler's figure (4.43 samples) at low frequencies, a little more toward the top,
    // plus the whole samples of the true-peak hold (which the phase shows modulo a period).
    for (const auto hz : { 100.0, 1000.0, 5000.0 })
    {
        orvane::OutputLimiter limiter;
        limiter.prepare (rate, 480);
        juce::AudioBuffer<float> dry;
        juce::AudioBuffer<float> audio (2, 48000);
        for (int i = 0; i < 48000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.1f * (float) std::sin (2.0 * pi * hz * i / rate));
        for (int start = 0; start < 48000; start += 480)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 480);
            limiter.limit (block, {}, dry);
        }

        // Project the settled second half onto sine and cosine at the tone's frequency.
        double s = 0.0, c = 0.0;
        for (int i = 24000; i < 48000; ++i)
        {
            const auto phase = 2.0 * pi * hz * i / rate;
            s += audio.getSample (0, i) * std::sin (phase);
            c += audio.getSample (0, i) * std::cos (phase);
        }
        auto lag = -std::atan2 (c, s); // output = sin(phase - lag)
        if (lag < 0.0)
            lag += 2.0 * pi;
        const auto period = rate / hz;
        const auto delaySamples = lag / (2.0 * pi * hz / rate);
        const auto expected = std::fmod (limiter.getOversamplerDelay() + limiter.getTruePeakHoldDelay(), period);
        std::printf ("limiter oversampler delay at %5.0f Hz: %.2f samples modulo %.1f (oversampler's estimate %.2f "
                     "and the hold's %d)\n",
                     hz, delaySamples, period, limiter.getOversamplerDelay(), limiter.getTruePeakHoldDelay());
        EXPECT_NEAR (delaySamples, expected, hz < 2000.0 ? 0.01 : 0.1) << hz << " Hz";
    }
}

//==============================================================================
TEST (Listening, OffLeavesTheSignalAloneAndRowsDarkenTheTreble)
{
    const auto tone = [] (double hz)
    {
        juce::AudioBuffer<float> audio (2, 4800);
        for (int i = 0; i < 4800; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.5f * (float) std::sin (2.0 * pi * hz * i / rate));
        return audio;
    };

    orvane::ListeningSimulation simulation;
    simulation.prepare (rate);
    auto audio = tone (10000.0);
    const auto input = audio;
    simulation.process (audio, 0);
    EXPECT_EQ (drivertest::maxDifference (audio, input), 0.0f);

    // Small Speaker at 10 kHz: 0.36 dry plus 0.64 of a 3.6 kHz one-pole, -1 dB.
    simulation.process (audio, 1);
    const auto g = std::tan (pi * 3600.0 / rate);
    const auto z = std::polar (1.0, -2.0 * pi * 10000.0 / rate);
    const auto lowPass = g * (1.0 + z) / ((1.0 + g) + (g - 1.0) * z); // bilinear one-pole
    const auto expectedGain = std::pow (10.0, -1.0 / 20.0) * std::abs (0.36 + 0.64 * lowPass);
    EXPECT_NEAR (audio.getMagnitude (0, 2400, 2400) / 0.5f, expectedGain, 0.01);
}

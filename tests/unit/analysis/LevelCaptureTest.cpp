#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"

#include <cmath>
#include <functional>

using drivertest::set;

namespace
{
constexpr double rate = 48000.0;
constexpr int calibrateSamples = 192000; // 4 s at 48 kHz
constexpr int analyzeSamples = 240000;   // 5 s at 48 kHz

using Signal = std::function<float (juce::int64 index)>; // the same sample on both channels

float silence (juce::int64)
{
    return 0.0f;
}

/** A processor the way a host drives it: prepared at 48 kHz, fed stereo blocks of a signal. */
class CaptureHost
{
public:
    explicit CaptureHost (int maximumBlockSize = 4096)
        : maximumBlock (maximumBlockSize)
    {
        processor.prepareToPlay (rate, maximumBlock);
    }

    /** Feeds numSamples samples of the signal in blocks of blockSize (the last may be shorter). */
    void feed (juce::int64 numSamples, int blockSize, const Signal& signal = silence)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 done = 0; done < numSamples;)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, signal (position + i));

            processor.processBlock (buffer, midi);
            position += n;
            done += n;
        }
    }

    float plain (const char* id) const { return orvane::params::readPlain (processor.apvts, id); }

    KavriProcessor processor;
    int maximumBlock;
    juce::int64 position = 0; // samples fed so far: the signal's clock
};

/** The level with its sign flipping every sample: a square wave at Nyquist, free of DC. */
float alternate (juce::int64 index, float level)
{
    return index % 2 == 0 ? level : -level;
}

double db (double linear)
{
    return 20.0 * std::log10 (linear);
}
} // namespace

//==============================================================================
TEST (CalibrateCapture, SilenceGivesTheDocumentedResults)
{
    CaptureHost host;
    set (host.processor, "gate", 0.7f);
    set (host.processor, "loudness", 0.1f);
    set (host.processor, "smart", 0.0f);

    host.processor.calibrateRequest.store (true);
    host.feed (calibrateSamples, 512);

    auto& p = host.processor;
    ASSERT_TRUE (p.calibrateResultValid.load());
    EXPECT_FALSE (p.calibrateRunning.load());
    EXPECT_EQ (p.calibrateProgress.load(), 1.0f);

    // F = 1e-5 and P = 1e-4: gate 3.2e-5 -> 0.02, loud 0.4 + 0.14 log10(10), smart 0.26 + 1.45 x 0.13.
    EXPECT_NEAR (p.calibrateGateResult.load(), 0.02, 1.0e-6);
    EXPECT_NEAR (p.calibrateLoudResult.load(), 0.54, 1.0e-6);
    EXPECT_NEAR (p.calibrateSmartResult.load(), 0.4485, 1.0e-6);
    EXPECT_NEAR (p.calibrateFloorDb.load(), -100.0, 1.0e-4);
    EXPECT_NEAR (p.calibratePeakDb.load(), -80.0, 1.0e-4);

    EXPECT_NEAR (host.plain ("gate"), 0.02, 1.0e-6);
    EXPECT_NEAR (host.plain ("loudness"), 0.54, 1.0e-6);
    EXPECT_NEAR (host.plain ("smart"), 0.4485, 1.0e-6);
}

struct CalibrateCase
{
    const char* name;
    Signal signal;
    double gate, loud, smart;
};

class CalibrateLevels : public ::testing::TestWithParam<CalibrateCase>
{
};

TEST_P (CalibrateLevels, FollowTheFloorPeakAndRms)
{
    const auto& c = GetParam();
    CaptureHost host;
    host.processor.calibrateRequest.store (true);
    host.feed (calibrateSamples, 480, c.signal);

    ASSERT_TRUE (host.processor.calibrateResultValid.load());
    EXPECT_NEAR (host.processor.calibrateGateResult.load(), c.gate, 1.0e-4);
    EXPECT_NEAR (host.processor.calibrateLoudResult.load(), c.loud, 1.0e-4);
    EXPECT_NEAR (host.processor.calibrateSmartResult.load(), c.smart, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (
    Levels, CalibrateLevels,
    ::testing::Values (
        // Full-scale square waves (the input's DC blocker would take a constant
        // away): a follower at full scale holds the floor there, F = 1 within
        // the blocker's 1e-4 at Nyquist, so gate 3.2 -> 0.25, loud at its base
        // 0.4 (P / F = 1) and smart 0.26 + 1.45 x (0.13 - 1) -> 0.08.
        CalibrateCase { "FullScale", [] (juce::int64 i) { return alternate (i, 1.0f); }, 0.25, 0.4, 0.08 },
        // A steady 0.01 floor with one 0.5 spike: F = 0.01 (the spike lifts the slow rise by
        // under 1e-7), P = 0.5, rms = sqrt(0.01^2 + (0.5^2 - 0.01^2) / 192000).
        CalibrateCase { "FloorAndOneHit", [] (juce::int64 i) { return alternate (i, i == 96000 ? 0.5f : 0.01f); },
                        0.032, 0.4 + 0.14 * std::log10 (0.5 / 0.01),
                        0.26 + 1.45 * (0.13 - std::sqrt (1.0e-4 + (0.25 - 1.0e-4) / calibrateSamples)) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (AnalyzeCapture, SilenceGivesACeilingOfMinus1Point1)
{
    CaptureHost host;
    set (host.processor, "chainmode", 0.0f);
    set (host.processor, "limiterceiling", -4.0f);
    set (host.processor, "punchknobon", 0.0f);
    set (host.processor, "limiteron", 0.0f);
    set (host.processor, "loudnessmatch", 0.0f);
    set (host.processor, "outputtarget", 0.0f);

    host.processor.analyzeRequest.store (true);
    host.feed (analyzeSamples, 512);

    auto& p = host.processor;
    ASSERT_TRUE (p.analyzeResultValid.load());
    EXPECT_FALSE (p.analyzeRunning.load());
    EXPECT_EQ (p.analyzeProgress.load(), 1.0f);

    // rmsDb = peakDb = -100 (floored), crest 0, over 0.
    EXPECT_NEAR (p.analyzeRmsDb.load(), -100.0, 1.0e-4);
    EXPECT_NEAR (p.analyzePeakDb.load(), -100.0, 1.0e-4);
    EXPECT_NEAR (p.analyzeProgramLufs.load(), -100.691, 1.0e-4);
    EXPECT_NEAR (p.analyzeCeilingDb.load(), -1.1, 1.0e-6);
    EXPECT_NEAR (p.analyzeAttack.load(), 0.44, 1.0e-6); // 0.34 + 0.018 x 11 = 0.538, clamped
    EXPECT_NEAR (p.analyzeSustain.load(), 0.74, 1.0e-6);

    EXPECT_NEAR (host.plain ("limiterceiling"), -1.1, 1.0e-4);
    EXPECT_NEAR (host.plain ("transientattack"), 0.44, 1.0e-6);
    EXPECT_NEAR (host.plain ("transientsustain"), 0.74, 1.0e-6);
    EXPECT_EQ (host.plain ("punchknobon"), 1.0f);
    EXPECT_EQ (host.plain ("limiteron"), 1.0f);
    EXPECT_EQ (host.plain ("loudnessmatch"), 1.0f);
    EXPECT_EQ (host.plain ("outputtarget"), 2.0f); // quiet: "YouTube -14 LUFS"
}

class AnalyzeMinus10Lufs : public ::testing::TestWithParam<bool> // Live Performance chain?
{
};

TEST_P (AnalyzeMinus10Lufs, LowersTheCeilingToMinus3Point3)
{
    // A 1 kHz sine whose RMS is -9.309 dB: programme -10 LUFS estimated, over = 4, and a crest
    // of 3.0103 dB (whole periods of 48 samples, so the RMS is exact).
    const auto live = GetParam();
    const auto rmsDb = -10.0 + 0.691;
    const auto amplitude = std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0);
    const auto crest = db (std::sqrt (2.0));
    const auto over = 4.0;

    CaptureHost host;
    set (host.processor, "chainmode", live ? 1.0f : 0.0f);
    host.processor.analyzeRequest.store (true);
    host.feed (analyzeSamples, 512,
               [amplitude] (juce::int64 i)
               { return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 48.0)); });

    const auto attack = live ? std::clamp (0.62 + 0.024 * (11.0 - crest) - 0.035 * over, 0.16, 0.7)
                             : std::clamp (0.34 + 0.018 * (11.0 - crest) - 0.022 * over, 0.14, 0.44);
    const auto sustain =
        live ? std::clamp (0.66 - 0.018 * over, 0.38, 0.84) : std::clamp (0.74 - 0.012 * over, 0.58, 0.88);

    // The capture hears the conditioned input itself, ahead of the offset blocker, so the
    // sine's peak and level come out as they went in (the blocker's start would add to both).
    auto& p = host.processor;
    ASSERT_TRUE (p.analyzeResultValid.load());
    EXPECT_NEAR (p.analyzePeakDb.load(), db (amplitude), 1.0e-4);
    EXPECT_NEAR (p.analyzeRmsDb.load(), rmsDb, 1.0e-4);
    EXPECT_NEAR (p.analyzeProgramLufs.load(), -10.0, 1.0e-4);
    EXPECT_NEAR (p.analyzeCeilingDb.load(), -3.3, 1.0e-4);
    EXPECT_NEAR (p.analyzeAttack.load(), attack, 1.0e-4);
    EXPECT_NEAR (p.analyzeSustain.load(), sustain, 1.0e-4);

    EXPECT_NEAR (host.plain ("limiterceiling"), -3.3, 1.0e-4); // the parameter's 0.01 dB steps
    EXPECT_NEAR (host.plain ("transientattack"), attack, 2.0e-3);
    EXPECT_EQ (host.plain ("outputtarget"), live ? 2.0f : 3.0f); // loud: Streaming Safe when mixing
}

INSTANTIATE_TEST_SUITE_P (Chains, AnalyzeMinus10Lufs, ::testing::Values (false, true),
                          [] (const auto& caseInfo) { return caseInfo.param ? "LivePerformance" : "MixMaster"; });

TEST (AnalyzeResults, ClampTheCeilingAndPickTheTarget)
{
    struct Case
    {
        float rmsDb, peakDb;
        bool mix;
        double ceiling, attack, sustain;
        int target;
    };

    // Expected values worked out by hand from the capture's rules.
    const Case cases[] = {
        // -15.5 LUFS exactly is not above -15.5: YouTube.
        { -15.5f + 0.691f, -3.0f, true, -1.1, std::clamp (0.34 + 0.018 * (11.0 - (-3.0 + 14.809)), 0.14, 0.44), 0.74,
          2 },
        // Full scale: over 13.309 brings the ceiling to its -5.5 dB floor.
        { 0.0f, 0.0f, true, -5.5, 0.34 + 0.018 * 11.0 - 0.022 * 13.309, 0.74 - 0.012 * 13.309, 3 },
        // Above full scale (+12 dB, over 25.309): every value at its limit.
        { 12.0f, 12.0f, true, -5.5, 0.14, 0.58, 3 },
        { 12.0f, 12.0f, false, -5.5, 0.16, 0.38, 2 },
    };

    for (const auto& c : cases)
    {
        const auto r = orvane::analyzeResultsFor (c.rmsDb, c.peakDb, c.mix);
        EXPECT_NEAR (r.ceilingDb, c.ceiling, 1.0e-5) << c.rmsDb;
        EXPECT_NEAR (r.attack, c.attack, 1.0e-5) << c.rmsDb;
        EXPECT_NEAR (r.sustain, c.sustain, 1.0e-5) << c.rmsDb;
        EXPECT_EQ (r.outputTarget, c.target) << c.rmsDb;
    }
}

//==============================================================================
struct DurationCase
{
    bool analyze;
    int blockSize;
};

class CaptureDuration : public ::testing::TestWithParam<DurationCase>
{
};

TEST_P (CaptureDuration, CountsSamplesNotBlocks)
{
    const auto [analyze, blockSize] = GetParam();
    const auto total = analyze ? analyzeSamples : calibrateSamples;

    CaptureHost host;
    auto& p = host.processor;
    auto& request = analyze ? p.analyzeRequest : p.calibrateRequest;
    auto& running = analyze ? p.analyzeRunning : p.calibrateRunning;
    auto& valid = analyze ? p.analyzeResultValid : p.calibrateResultValid;

    // Silence up to the last sample of the capture, loud from there on: the capture must stop
    // exactly at its length, even inside a block, and never measure past it.
    const Signal signal = [total] (juce::int64 i) { return i < total ? 0.0f : 0.9f; };

    request.store (true);
    host.feed (total - 1, blockSize, signal);
    EXPECT_TRUE (running.load());
    EXPECT_FALSE (valid.load());
    EXPECT_LT ((analyze ? p.analyzeProgress : p.calibrateProgress).load(), 1.0f);

    host.feed (blockSize, blockSize, signal); // the last capture sample, then loud audio
    EXPECT_FALSE (running.load());
    ASSERT_TRUE (valid.load());

    if (analyze)
        EXPECT_NEAR (p.analyzePeakDb.load(), -100.0, 1.0e-4);
    else
        EXPECT_NEAR (p.calibratePeakDb.load(), -80.0, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, CaptureDuration,
                          ::testing::Values (DurationCase { false, 128 }, DurationCase { false, 441 },
                                             DurationCase { false, 4096 }, DurationCase { true, 128 },
                                             DurationCase { true, 441 }, DurationCase { true, 4096 }),
                          [] (const auto& caseInfo) {
                              return std::string (caseInfo.param.analyze ? "Analyze" : "Calibrate")
                                     + std::to_string (caseInfo.param.blockSize);
                          });

//==============================================================================
TEST (CaptureRequests, OnePressStartsOneCaptureAndASecondPressRestarts)
{
    CaptureHost host;
    auto& p = host.processor;

    // Pressed twice before the audio thread looked: one capture.
    p.calibrateRequest.store (true);
    p.calibrateRequest.store (true);
    p.analyzeRequest.store (true);
    host.feed (analyzeSamples, 512);
    ASSERT_TRUE (p.calibrateResultValid.load());
    ASSERT_TRUE (p.analyzeResultValid.load());
    EXPECT_FALSE (p.calibrateRequest.load());

    host.feed (analyzeSamples, 512);
    EXPECT_FALSE (p.calibrateRunning.load()) << "no second capture";
    EXPECT_EQ (p.calibrateProgress.load(), 1.0f);

    // A new press: CALIBRATE keeps its last results meanwhile, ANALYZE withdraws its own at once.
    p.calibrateRequest.store (true);
    p.analyzeRequest.store (true);
    host.feed (512, 512);
    EXPECT_TRUE (p.calibrateResultValid.load());
    EXPECT_FALSE (p.analyzeResultValid.load());
    EXPECT_TRUE (p.calibrateRunning.load());

    // A press during a capture starts it over.
    host.feed (100000, 512);
    p.calibrateRequest.store (true);
    p.analyzeRequest.store (true);
    host.feed (512, 512);
    EXPECT_NEAR (p.calibrateProgress.load(), 512.0 / calibrateSamples, 1.0e-6);
    EXPECT_NEAR (p.analyzeProgress.load(), 512.0 / analyzeSamples, 1.0e-6);

    host.feed (calibrateSamples - 512, 512);
    EXPECT_FALSE (p.calibrateRunning.load());
    EXPECT_TRUE (p.analyzeRunning.load());
    host.feed (analyzeSamples - calibrateSamples, 512);
    EXPECT_FALSE (p.analyzeRunning.load());
    EXPECT_TRUE (p.analyzeResultValid.load());
}

TEST (CaptureRequests, APressDuringBypassWaitsForBypassToEnd)
{
    CaptureHost host;
    auto& p = host.processor;
    set (p, "bypass", 1.0f);

    p.analyzeRequest.store (true);
    p.calibrateRequest.store (true);
    host.feed (analyzeSamples + 1000, 512);
    EXPECT_FALSE (p.analyzeRunning.load());
    EXPECT_FALSE (p.calibrateRunning.load());
    EXPECT_FALSE (p.analyzeResultValid.load());
    EXPECT_TRUE (p.analyzeRequest.load()) << "the press is still waiting";

    set (p, "bypass", 0.0f);
    host.feed (512, 512);
    EXPECT_TRUE (p.analyzeRunning.load());
    EXPECT_TRUE (p.calibrateRunning.load());

    // A running capture pauses while bypassed: nothing is measured, nothing completes.
    set (p, "bypass", 1.0f);
    host.feed (analyzeSamples, 512);
    EXPECT_TRUE (p.analyzeRunning.load());
    EXPECT_NEAR (p.analyzeProgress.load(), 512.0 / analyzeSamples, 1.0e-6);
}

TEST (CaptureLifecycle, PrepareAndReleaseStopACaptureButKeepTheResults)
{
    CaptureHost host;
    auto& p = host.processor;

    p.calibrateRequest.store (true);
    host.feed (calibrateSamples, 512);
    ASSERT_TRUE (p.calibrateResultValid.load());
    const auto gate = p.calibrateGateResult.load();

    p.calibrateRequest.store (true);
    p.analyzeRequest.store (true);
    host.feed (1024, 512);
    p.prepareToPlay (rate, 4096);
    EXPECT_FALSE (p.calibrateRunning.load());
    EXPECT_FALSE (p.analyzeRunning.load());
    EXPECT_EQ (p.calibrateProgress.load(), 0.0f);

    // What was measured before is gone: nothing completes later on.
    host.feed (analyzeSamples, 512, [] (juce::int64) { return 0.5f; });
    EXPECT_FALSE (p.analyzeResultValid.load());
    EXPECT_EQ (p.calibrateGateResult.load(), gate);

    p.analyzeRequest.store (true);
    host.feed (512, 512);
    p.releaseResources();
    EXPECT_FALSE (p.analyzeRunning.load());
    EXPECT_EQ (p.analyzeProgress.load(), 0.0f);
}

TEST (CaptureTiming, TheCompletingBlockAlreadyUsesTheWrittenParameters)
{
    // CALIBRATE of a -90 dBFS hiss sets "gate" from 0 to 0.02: the gate (off at 0) then runs.
    // The block in which the capture completes must sound like a block that had "gate" = 0.02
    // from its start, not like one without the gate.
    constexpr int blockSize = 512;
    const Signal hiss = [] (juce::int64 i)
    {
        auto x = (juce::uint32) i * 2654435761u;
        x ^= x >> 13;
        x *= 2246822519u;
        return 3.0e-5f * ((float) (x >> 8) / 8388608.0f - 1.0f);
    };

    // CALIBRATE also writes "loudness" and "smart", which the dynamics stages hear: the
    // reference run takes all three values the capture wrote.
    struct Written
    {
        float gate = 0.0f, loudness = 0.0f, smart = 0.0f;
    };

    const auto lastBlock = [&] (bool capture, const Written* beforeLastBlock, Written* written)
    {
        CaptureHost host (blockSize);
        set (host.processor, "gateknobon", 1.0f);
        set (host.processor, "gate", 0.0f);
        if (capture)
            host.processor.calibrateRequest.store (true);

        host.feed (calibrateSamples - blockSize, blockSize, hiss);
        if (beforeLastBlock != nullptr)
        {
            set (host.processor, "gate", beforeLastBlock->gate);
            set (host.processor, "loudness", beforeLastBlock->loudness);
            set (host.processor, "smart", beforeLastBlock->smart);
        }

        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, hiss (host.position + i));
        juce::MidiBuffer midi;
        host.processor.processBlock (block, midi);

        if (capture)
        {
            EXPECT_NEAR (host.plain ("gate"), 0.02, 1.0e-6);
        }
        if (written != nullptr)
            *written = { (float) host.plain ("gate"), (float) host.plain ("loudness"), (float) host.plain ("smart") };
        return block;
    };

    Written written;
    const auto captured = lastBlock (true, nullptr, &written);
    const auto gatedThroughout = lastBlock (false, &written, nullptr);
    const auto neverGated = lastBlock (false, nullptr, nullptr);

    EXPECT_EQ (drivertest::maxDifference (captured, gatedThroughout), 0.0f);
    EXPECT_GT (drivertest::maxDifference (captured, neverGated), 0.0f) << "the fixture must show the gate";
}

// What an offline host (the renderer) hooks into: the signal entering the output section,
// replayed through an output section of its own with other output settings, must give exactly
// what the whole chain gives with those settings; and a primed start (the take's first seconds
// played, the audio restarted, the take played from its start) must begin as loud as it goes on.

#include <gtest/gtest.h>

#include "support/DriverTestHelpers.h"

#include "dsp/chain/ParameterSnapshot.h"
#include "processor/Parameters.h"
#include "dsp/output/OutputSection.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

using drivertest::percussiveTake;
using drivertest::set;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Keeps every piece the chain hands the output section, with its match gain. */
struct Recorder final : orvane::OutputTap
{
    void pieceBeforeOutput (const juce::AudioBuffer<float>& piece, float matchGainDb) override
    {
        // A copy of its own: the piece is a view onto the host's block.
        pieces.emplace_back();
        pieces.back().makeCopyOf (piece);
        matchGains.push_back (matchGainDb);
    }

    std::vector<juce::AudioBuffer<float>> pieces;
    std::vector<float> matchGains;
};

juce::AudioBuffer<float> render (KavriProcessor& processor, const juce::AudioBuffer<float>& take)
{
    processor.prepareToPlay (rate, blockSize);
    auto out = drivertest::run (processor, take, blockSize);
    processor.releaseResources();
    return out;
}

orvane::ParameterSnapshot snapshotOf (KavriProcessor& processor)
{
    orvane::ParameterSnapshot snapshot;
    orvane::ParameterReader (processor.apvts).read (snapshot);
    return snapshot;
}

/** The recorded pieces through a fresh output section, joined. */
juce::AudioBuffer<float> replay (const Recorder& recorded, const orvane::OutputSectionSettings& settings,
                                 int numSamples)
{
    orvane::OutputSection section;
    section.prepare (rate, blockSize);
    juce::AudioBuffer<float> out (2, numSamples);
    int position = 0;
    for (std::size_t k = 0; k < recorded.pieces.size(); ++k)
    {
        auto piece = recorded.pieces[k];
        section.process (piece, settings, recorded.matchGains[k]);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, position, piece, ch, 0, piece.getNumSamples());
        position += piece.getNumSamples();
    }
    return out;
}

void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << ", channel " << ch << ", sample " << i;
}
} // namespace

TEST (OfflineHooks, TheOutputSectionReplaysTheChainBitForBitWithOtherOutputSettings)
{
    struct Case
    {
        const char* name;
        void (KavriProcessor::*preset)();
        float outputGainDb, ceilingDb, limiterMix, speaker;
    };
    const Case cases[] = {
        { "Mix Clean, louder", &KavriProcessor::loadMixCleanPreset, 4.5f, -1.0f, 1.0f, 0.0f },
        { "Mix Clean, lower ceiling", &KavriProcessor::loadMixCleanPreset, 2.0f, -2.5f, 1.0f, 0.0f },
        { "Beatbox Tight, blended limiter and a speaker", &KavriProcessor::loadBeatboxTightPreset, 3.0f, -1.5f, 0.7f,
          2.0f },
    };

    // Odd length and host blocks that do not line up with the analysis windows.
    const auto take = percussiveTake (2, 3 * 48000 + 333, rate);

    for (const auto& c : cases)
    {
        // The pass the host records, at the preset's own output settings.
        KavriProcessor recorded;
        (recorded.*c.preset)();
        Recorder recorder;
        recorded.setOutputTap (&recorder);
        render (recorded, take);

        // The whole chain with the other output settings.
        KavriProcessor full;
        (full.*c.preset)();
        set (full, "outputgain", c.outputGainDb);
        set (full, "limiterceiling", c.ceilingDb);
        set (full, "limpct", c.limiterMix);
        set (full, "speaker", c.speaker);
        const auto expected = render (full, take);

        const auto replayed =
            replay (recorder, orvane::OutputSectionSettings::from (snapshotOf (full)), take.getNumSamples());
        expectSameSamples (replayed, expected, c.name);
    }
}

TEST (OfflineHooks, APrimedStartIsAsLoudAsTheGrooveGoesOn)
{
    // A steady groove: the same bar again and again. Without priming, the loudness match has
    // no reading for its first 0.4 s and then glides in; primed with the take's first seconds,
    // the first bar gets the gain every later bar gets.
    const auto bar = percussiveTake (2, 48000, rate, 11);
    juce::AudioBuffer<float> take (2, 8 * 48000);
    for (int b = 0; b < 8; ++b)
        for (int ch = 0; ch < 2; ++ch)
            take.copyFrom (ch, b * 48000, bar, ch, 0, 48000);

    const auto quarterLevelsDb = [] (const juce::AudioBuffer<float>& audio, int barIndex)
    {
        std::vector<double> levels;
        for (int q = 0; q < 4; ++q)
        {
            const auto start = barIndex * 48000 + q * 12000;
            double energy = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = start; i < start + 12000; ++i)
                    energy += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
            levels.push_back (10.0 * std::log10 (energy + 1.0e-20));
        }
        return levels;
    };

    KavriProcessor processor;
    processor.loadMixCleanPreset();
    processor.prepareToPlay (rate, blockSize);

    // Prime with the first four seconds, then play the whole take from its start.
    juce::AudioBuffer<float> preRoll (2, 4 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        preRoll.copyFrom (ch, 0, take, ch, 0, preRoll.getNumSamples());
    drivertest::run (processor, preRoll, blockSize);
    processor.restartAudioKeepingLevels();
    const auto primed = drivertest::run (processor, take, blockSize);

    // Unprimed, for contrast: the first bar is clearly quieter.
    KavriProcessor plain;
    plain.loadMixCleanPreset();
    const auto unprimed = render (plain, take);

    const auto first = quarterLevelsDb (primed, 0);
    const auto settled = quarterLevelsDb (primed, 6);
    const auto firstUnprimed = quarterLevelsDb (unprimed, 0);
    auto worstUnprimed = 0.0;
    for (int q = 0; q < 4; ++q)
    {
        EXPECT_NEAR (first[(size_t) q], settled[(size_t) q], 1.0) << "quarter " << q + 1 << " of the first bar";
        worstUnprimed = std::max (worstUnprimed, std::abs (firstUnprimed[(size_t) q] - settled[(size_t) q]));
    }
    EXPECT_GT (worstUnprimed, 2.0) << "the unprimed start should show what priming mends";

    // Restarting keeps no audio: after priming, a restart and then nothing but the take's own
    // offset (the mean of what was played) give silence, where the same right after the
    // groove carries its reverb and release tails.
    const auto meanOf = [&preRoll] (int ch)
    {
        double sum = 0.0;
        for (int i = 0; i < preRoll.getNumSamples(); ++i)
            sum += preRoll.getSample (ch, i);
        return (float) (sum / preRoll.getNumSamples());
    };
    juce::AudioBuffer<float> offsetOnly (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (offsetOnly.getWritePointer (ch), meanOf (ch), 48000);

    const auto afterPriming = [&] (bool restart)
    {
        KavriProcessor fresh;
        fresh.loadMixCleanPreset();
        fresh.prepareToPlay (rate, blockSize);
        drivertest::run (fresh, preRoll, blockSize);
        if (restart)
            fresh.restartAudioKeepingLevels();
        const auto out = drivertest::run (fresh, offsetOnly, blockSize);
        return out.getMagnitude (0, out.getNumSamples());
    };
    EXPECT_GT (afterPriming (false), 1.0e-3f);
    EXPECT_LT (afterPriming (true), 1.0e-5f);
}

#include "dsp/output/OutputStage.h"

#include "dsp/blocks/ElapsedTime.h"
#include "dsp/blocks/FloatLanes.h"
#include "dsp/blocks/Units.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr int numTargets = 5;

    int clampTarget (int index) noexcept
    {
        return juce::jlimit (0, numTargets - 1, index);
    }
} // namespace

//==============================================================================
namespace outputtarget
{
    float loudnessLufs (int index) noexcept
    {
        constexpr float lufs[numTargets] = { -14.0f, -12.0f, -14.0f, -16.0f, -23.0f };
        return lufs[clampTarget (index)];
    }

    float ceilingDb (int index) noexcept
    {
        constexpr float ceilings[numTargets] = { 0.0f, -0.8f, -1.0f, -1.2f, -2.0f };
        return ceilings[clampTarget (index)];
    }

    float effectiveCeilingDb (int index, float limiterCeilingDb) noexcept
    {
        return juce::jmin (ceilingDb (index), limiterCeilingDb);
    }

    float liveBaseOffsetDb (int index) noexcept
    {
        constexpr float offsets[numTargets] = { 0.0f, -1.0f, -2.2f, -3.5f, -8.5f };
        return offsets[clampTarget (index)];
    }
} // namespace outputtarget

//==============================================================================
void OutputAutoGain::reset() noexcept
{
    inputLevel = outputLevel = 0.0f;
    gain = 1.0f;
    target = 1.0f;
    inputWindow.clear();
    outputWindow.clear();
}

float OutputAutoGain::correctionDb (float in, float out) noexcept
{
    constexpr auto floorLevel = 0.005f;
    if (in <= floorLevel || out <= floorLevel)
        return 0.0f;

    const auto ratio = in / (out + 0.0001f);
    const auto db = dbFromGain (ratio);

    // A dead zone of 1 dB, and a gentler pull down than up.
    if (std::abs (db) <= 1.0f)
        return 0.0f;
    return db > 0.0f ? (db - 1.0f) * 0.55f : (db + 1.0f) * 0.45f;
}

void OutputAutoGain::process (juce::AudioBuffer<float>& block, double inputEnergySum, double outputEnergySum,
                              double sampleRate, bool completesWindow) noexcept
{
    const auto n = block.getNumSamples();
    if (n == 0)
        return;

    // The levels are compared once per analysis window, over the whole window: a level taken
    // over whatever the host's block holds would follow the host's block size.
    inputWindow.add (juce::jmax (0.0, inputEnergySum), n);
    outputWindow.add (juce::jmax (0.0, outputEnergySum), n);
    if (completesWindow)
        compareWindow (sampleRate);

    // The gain glides by elapsed time, toward the last window's target.
    const auto tau = gain > target ? 0.08 : 0.12;
    const auto share = glideStep.get ({ (double) n, tau, sampleRate },
                                      [&] { return 1.0 - std::exp (-n / juce::jmax (1.0, tau * sampleRate)); });
    gain += (float) share * (target - gain);

    block.applyGain (gain);
}

void OutputAutoGain::compareWindow (double sampleRate) noexcept
{
    const auto samples = inputWindow.count;
    const auto alpha =
        (float) juce::jlimit (0.005, 1.0, 1.0 - std::exp (-samples / juce::jmax (1.0, 0.6 * sampleRate)));
    const auto rmsIn = (float) std::sqrt (inputWindow.mean());
    const auto rmsOut = (float) std::sqrt (outputWindow.mean());
    inputWindow.clear();
    outputWindow.clear();

    inputLevel += alpha * (rmsIn - inputLevel);
    outputLevel += alpha * (rmsOut - outputLevel);
    target = gainFromDb (juce::jlimit (-4.0f, 3.0f, correctionDb (inputLevel, outputLevel)));
}

void OutputAutoGain::relax (int numSamples, double sampleRate) noexcept
{
    // An exact exponential: any cut of the same time into pieces relaxes by the same amount.
    const auto step = relaxStep.get ({ (double) numSamples, sampleRate },
                                     [&] { return 1.0 - std::exp (-numSamples / juce::jmax (1.0, 0.2 * sampleRate)); });
    gain += (1.0f - gain) * (float) step;

    // A window that auto-gain heard only in part is not compared when it comes back.
    inputWindow.clear();
    outputWindow.clear();
}

//==============================================================================
float LoudnessMatch::step (const MatchSettings& s) noexcept
{
    const auto smoothing = smoothingShare (s.windowBlocks);
    constexpr auto measuredAbove = -55.0f; // below this the meter has nothing worth matching yet

    const auto base = [&s]
    {
        if (clampTarget (s.targetIndex) == 0)
            return 0.0f;

        const auto target = outputtarget::loudnessLufs (s.targetIndex);
        auto b = s.mixMasterChain ? 0.0f : outputtarget::liveBaseOffsetDb (s.targetIndex);
        const auto measured = s.integratedLufs > measuredAbove;
        const auto assist = s.matchOn && s.mixMasterChain && measured;

        // The assist follows the short-term level more than the slow integrated one.
        const auto reference = assist ? 0.68f * s.shortTermLufs + 0.32f * s.integratedLufs : s.integratedLufs;

        if (assist)
            b += juce::jlimit (-6.0f, 6.0f, 0.42f * (target - reference));
        else if (measured)
            b += juce::jlimit (-6.0f, 0.0f, (s.mixMasterChain ? 0.28f : 0.35f) * (target - reference));
        return b;
    }();

    gainDb = committedDb + smoothing * (base - committedDb);
    if (s.completesWindow)
        committedDb = gainDb;
    return gainDb;
}

//==============================================================================
float outputGainFactor (const OutputGainSettings& s) noexcept
{
    OutputGainMemo once;
    return outputGainFactor (s, once);
}

float outputGainFactor (const OutputGainSettings& s, OutputGainMemo& memo) noexcept
{
    const auto& padAndGain =
        memo.padAndGain.get ({ s.mixMasterChain ? 1.0 : 0.0, (double) s.outputPad, (double) s.outputGainDb },
                             [&s]
                             {
                                 auto padExponent = 0.0f;
                                 if (! s.mixMasterChain)
                                     padExponent = s.outputPad <= 0 ? 0.0f : (s.outputPad == 1 ? -0.15f : -0.3f);
                                 return std::pow (10.0f, padExponent) * gainFromDb (s.outputGainDb);
                             });

    const auto factor = padAndGain * gainFromDb (s.matchGainDb);

    const auto& drop = memo.ceilingDrop.get (
        { s.limiterOn ? 1.0 : 0.0, (double) s.targetIndex, (double) s.limiterCeilingDb },
        [&s]
        {
            const auto targetCeiling = outputtarget::ceilingDb (s.targetIndex);
            const auto ceiling = outputtarget::effectiveCeilingDb (s.targetIndex, s.limiterCeilingDb);
            return s.limiterOn && ceiling < targetCeiling ? gainFromDb (ceiling - targetCeiling) : 1.0f;
        });

    return factor * drop;
}

//==============================================================================
namespace
{
    struct SpeakerRow
    {
        float mix, cutoffHz, gainDb;
    };

    constexpr SpeakerRow speakerRows[] = {
        { 0.0f, 4200.0f, 0.0f },   // off
        { 0.64f, 3600.0f, -1.0f }, // small speaker
        { 0.44f, 5000.0f, 0.15f }, // small room
        { 0.58f, 2700.0f, 0.45f }, // large room
    };
} // namespace

void ListeningSimulation::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setCutoff (speakerRows[0].cutoffHz);
    reset();
}

void ListeningSimulation::reset() noexcept
{
    state[0] = state[1] = 0.0f;
}

void ListeningSimulation::setCutoff (float cutoffHz) noexcept
{
    // The framework's first-order TPT design: g = tan (pi f / fs) in float, G = g / (1 + g),
    // with the corner held under Nyquist (a small speaker's 3.6 kHz at 8 kHz would blow up).
    const auto corner = cornerWithinNyquist (cutoffHz, sampleRate);
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    gain = g / (1 + g);
    designedCutoffHz = cutoffHz;
}

void ListeningSimulation::process (juce::AudioBuffer<float>& block, int speakerIndex) noexcept
{
    const auto index = juce::jlimit (0, 3, speakerIndex);
    if (index == 0)
    {
        reset();
        return;
    }

    const auto& row = speakerRows[index];
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0)
        return;

    if (designedCutoffHz != row.cutoffHz) // each change recomputes the coefficient
        setCutoff (row.cutoffHz);

    const auto stereo = numChannels > 1;
    auto* left = block.getWritePointer (0);
    auto* right = stereo ? block.getWritePointer (1) : left;

    // Both channels' low-passes in one register; a mono block runs both lanes from the
    // left state, so they agree and the right state is left alone.
    auto s = FloatLanes::pair (state[0], state[stereo ? 1 : 0]);
    const auto coefficient = FloatLanes::broadcast (gain);
    const auto level = FloatLanes::broadcast (gainFromDb (row.gainDb));
    const auto dryWeight = FloatLanes::broadcast (1.0f - row.mix);
    const auto wetWeight = FloatLanes::broadcast (row.mix);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = loadPair (left, right, i);
        const auto v = coefficient * (x - s);
        const auto lowPassed = v + s;
        s = lowPassed + v;
        storePair (level * (dryWeight * x + wetWeight * lowPassed), left, right, i);
    }

    state[0] = s.lane0();
    if (stereo)
        state[1] = s.lane1();
}
} // namespace orvane

/*
 * Turns what CALIBRATE and ANALYZE gathered into parameter values and writes them through the
 * host. Each Measure accumulates per-sample sums in add. Its results() reduces them to levels and
 * hands them to calibrateResultsFor or analyzeResultsFor. CaptureParameters then writes the
 * resulting writtenValues to parameters it looked up once at construction, in the order of the
 * identifier lists.
 */
#include "dsp/analysis/LevelCaptures.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane
{
namespace
{
    juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        // Returns null for an identifier the layout lacks; writePlain then skips it.
        return state.getParameter (id);
    }

    void writePlain (juce::RangedAudioParameter* parameter, float plainValue) noexcept
    {
        // Results are plain values in the parameter's own range, so they are normalised before the
        // host hears them.
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
} // namespace

//==============================================================================
CalibrateResults calibrateResultsFor (double rms, float peak, float floor) noexcept
{
    // These floors keep the log and the ratio finite when nothing was heard.
    const auto p = std::max ((double) peak, 1.0e-4);
    const auto f = std::max ((double) floor, 1.0e-5);

    CalibrateResults results;
    // A floor of 0.01 gives a gate of 0.032.
    results.gate = (float) std::clamp (3.2 * f, 0.02, 0.25);
    // Example: a peak 100 times the floor gives 0.4 + 0.14 × 2 = 0.68; a floor at or above the
    // peak gives 0.4.
    results.loud = (float) std::clamp (0.4 + 0.14 * std::log10 (std::max (1.0, p / f)), 0.35, 0.85);
    // Quieter takes get more smart: an RMS of 0.13 gives 0.26, silence about 0.45, and anything
    // above about 0.25 the minimum 0.08.
    results.smart = (float) std::clamp (0.26 + 1.45 * (0.13 - rms), 0.08, 0.48);
    results.floorDb = (float) dbFromGain (f);
    results.peakDb = (float) dbFromGain (std::max (p, 1.0e-6));
    return results;
}

AnalyzeResults analyzeResultsFor (float rmsDb, float peakDb, bool mixMasterChain) noexcept
{
    const auto crest = std::max (peakDb - rmsDb, 0.0f);
    const auto programLufs = rmsDb - 0.691f;
    // over is how far the estimate lies above -14 LUFS; an RMS of -10 dB gives -10.691 LUFS, over
    // 3.3 and a ceiling of about -2.92 dB.
    const auto over = std::max (programLufs + 14.0f, 0.0f);

    AnalyzeResults results;
    results.rmsDb = rmsDb;
    results.peakDb = peakDb;
    results.programLufs = programLufs;
    results.ceilingDb = std::clamp (-1.1f - 0.55f * over, -5.5f, -0.8f);

    if (mixMasterChain)
    {
        // With 11 dB of crest and nothing over, attack is 0.34 here and 0.62 in the other chain;
        // less crest raises attack, a louder programme lowers attack and sustain.
        results.attack = std::clamp (0.34f + 0.018f * (11.0f - crest) - 0.022f * over, 0.14f, 0.44f);
        results.sustain = std::clamp (0.74f - 0.012f * over, 0.58f, 0.88f);
    }
    else
    {
        results.attack = std::clamp (0.62f + 0.024f * (11.0f - crest) - 0.035f * over, 0.16f, 0.7f);
        results.sustain = std::clamp (0.66f - 0.018f * over, 0.38f, 0.84f);
    }

    // A loud programme goes to "Streaming Safe" when mixing, "YouTube -14 LUFS" otherwise.
    constexpr int youTube = 2, streamingSafe = 3;
    results.outputTarget = programLufs > -15.5f && mixMasterChain ? streamingSafe : youTube;
    return results;
}

//==============================================================================
void CalibrateMeasure::add (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = std::max (std::abs (left[i]), std::abs (right[i]));
        peak = std::max (peak, m);
        sumSquares += (double) m * (double) m;
        ++count;

        // The first sample seeds the envelope. It rises slowly (0.0012) and falls fast (0.035), so
        // it clings to the quiet parts.
        if (envelope < 0.0f)
            envelope = std::max (m, 1.0e-6f);
        else
            envelope += (m - envelope) * (envelope <= m ? 0.0012f : 0.035f);

        // A floor of 1.0 means unset and takes the envelope. Afterwards it drops quickly toward a
        // lower envelope and creeps up very slowly, settling near the quietest stretches.
        if (floor >= 1.0f)
            floor = envelope;
        else if (envelope < floor)
            floor = 0.82f * floor + 0.18f * envelope;
        else
            floor += (envelope - floor) * 0.0002f;
    }
}

CalibrateResults CalibrateMeasure::results() const noexcept
{
    // An empty capture divides by 1 and gives an RMS of 0.
    return calibrateResultsFor (std::sqrt (sumSquares / std::max (count, 1)), peak, floor);
}

void AnalyzeMeasure::add (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // RMS uses the mid signal, while the peak takes each channel alone.
        const auto mid = 0.5 * ((double) left[i] + (double) right[i]);
        sumSquares += mid * mid;
        ++count;
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }
}

AnalyzeResults AnalyzeMeasure::results (bool mixMasterChain) const noexcept
{
    const auto rms = std::sqrt (sumSquares / std::max (count, 1));
    // Both levels are floored at 1e-6 before conversion, so silence still yields finite dB values.
    return analyzeResultsFor ((float) dbFromGain (std::max (rms, 1.0e-6)),
                              (float) dbFromGain (std::max ((double) peak, 1.0e-6)), mixMasterChain);
}

//==============================================================================
CaptureParameters::CaptureParameters (juce::AudioProcessorValueTreeState& state)
    : chainMode (state.getRawParameterValue ("chainmode"))
{
    // Each target sits at the index of its identifier, which lets write pair it with writtenValues
    // by index.
    for (size_t i = 0; i < calibrateTargets.size(); ++i)
        calibrateTargets[i] = findParameter (state, calibrateWrites[i]);
    for (size_t i = 0; i < analyzeTargets.size(); ++i)
        analyzeTargets[i] = findParameter (state, analyzeWrites[i]);
}

void CaptureParameters::write (const CalibrateResults& results) const noexcept
{
    const auto values = results.writtenValues();
    for (size_t i = 0; i < calibrateTargets.size(); ++i)
        writePlain (calibrateTargets[i], values[i]);
}

void CaptureParameters::write (const AnalyzeResults& results) const noexcept
{
    const auto values = results.writtenValues();
    for (size_t i = 0; i < analyzeTargets.size(); ++i)
        writePlain (analyzeTargets[i], values[i]);
}

bool CaptureParameters::mixMasterChain() const noexcept
{
    // A layout without the choice runs the default chain, Mix / Master.
    return chainMode == nullptr || ! (chainMode->load() >= 0.5f);
}
} // namespace orvane

#include "dsp/output/LoudnessAnalyzer.h"

#include "dsp/blocks/ElapsedTime.h"
#include "dsp/blocks/FloatLanes.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr double offsetDb = 0.691; // BS.1770's calibration of the K-weighted level

    double lufsOf (double meanSquare) noexcept
    {
        return 10.0 * std::log10 (juce::jmax (meanSquare, 1.0e-12)) - offsetDb;
    }

    double energyOf (float lufs) noexcept
    {
        return std::pow (10.0, ((double) lufs + offsetDb) / 10.0);
    }

    /** K-weighting, stage 2: a high shelf of +4 dB at 1500 Hz, Q 0.707, in the meter's own
        form, run in float sections as the meter was voiced. */
    BiquadCoefficients shelfStage (double sampleRate) noexcept
    {
        constexpr double q = 0.707;
        const auto a = std::sqrt (std::pow (10.0, 4.0 / 20.0));
        const auto w = 2.0 * juce::MathConstants<double>::pi * 1500.0 / sampleRate;
        const auto cosW = std::cos (w);
        const auto beta = std::sin (w) * std::sqrt (a) / q;

        return BiquadCoefficients::fromSinglePrecision (
            { (float) (a * (a + 1.0 + (a - 1.0) * cosW + beta)), (float) (-2.0 * a * (a - 1.0 + (a + 1.0) * cosW)),
              (float) (a * (a + 1.0 + (a - 1.0) * cosW - beta)), (float) (a + 1.0 - (a - 1.0) * cosW + beta),
              (float) (2.0 * (a - 1.0 - (a + 1.0) * cosW)), (float) (a + 1.0 - (a - 1.0) * cosW - beta) });
    }
} // namespace

void LoudnessAnalyzer::design (Section& section, const BiquadCoefficients& c) noexcept
{
    section.setCoefficients (c);
    section.reset();
}

void LoudnessAnalyzer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    blockLength = juce::jmax (1, (int) std::lround (0.4 * sampleRate));
    sum = 0.0;
    count = 0;
    history.fill (silenceLufs);
    historyEnergy.fill (energyOf (silenceLufs));
    writeIndex = 0;
    filled = 0;
    integratedLufs = silenceLufs;

    // K-weighting, stage 1: a second-order high-pass at 38 Hz, Q 0.5.
    design (kWeighting[0], bilinear::highPass (sampleRate, 38.0, 0.5));
    design (kWeighting[1], shelfStage (sampleRate));
}

void LoudnessAnalyzer::process (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    const auto stereo = numChannels > 1;
    const auto* left = block.getReadPointer (0);
    const auto* right = stereo ? block.getReadPointer (1) : left;
    const auto numSamples = block.getNumSamples();

    // Both stages for both channels side by side (a mono buffer runs its signal through the
    // right lane as well, as the right section); the sum stays sample by sample in double.
    auto highPass = kWeighting[0];
    auto shelf = kWeighting[1];

    for (int start = 0; start < numSamples;)
    {
        const auto n = juce::jmin (numSamples - start, blockLength - count);
        for (int i = start; i < start + n; ++i)
        {
            const auto weighted = shelf.process (highPass.process (loadPair (left, right, i)));
            const auto l = weighted.lane0();
            auto energy = (double) l * (double) l;

            // BS.1770 sums the channels; a mono buffer is one channel.
            if (stereo)
            {
                const auto r = weighted.lane1();
                energy += (double) r * (double) r;
            }

            sum += energy;
        }

        start += n;
        count += n;
        if (count >= blockLength)
            completeGatingBlock();
    }

    kWeighting[0] = highPass;
    kWeighting[1] = shelf;
}

void LoudnessAnalyzer::completeGatingBlock() noexcept
{
    history[(size_t) writeIndex] = (float) lufsOf (sum / count);
    historyEnergy[(size_t) writeIndex] = energyOf (history[(size_t) writeIndex]);
    writeIndex = (writeIndex + 1) % historySize;
    filled = juce::jmin (historySize, filled + 1);
    sum = 0.0;
    count = 0;

    // Absolute gate: only blocks above -70 LUFS count. Both gates sum in place, so the
    // gating needs no lists.
    double absoluteSum = 0.0;
    int absoluteCount = 0;
    for (int i = 0; i < filled; ++i)
    {
        if (history[(size_t) i] > silenceLufs)
        {
            absoluteSum += historyEnergy[(size_t) i];
            ++absoluteCount;
        }
    }

    if (absoluteCount == 0)
    {
        integratedLufs = silenceLufs;
        return;
    }

    const auto absoluteLufs = lufsOf (absoluteSum / absoluteCount);
    const auto relativeGate = absoluteLufs - 10.0;

    double relativeSum = 0.0;
    int relativeCount = 0;
    for (int i = 0; i < filled; ++i)
    {
        const auto v = history[(size_t) i];
        if (v > silenceLufs && v >= relativeGate)
        {
            relativeSum += historyEnergy[(size_t) i];
            ++relativeCount;
        }
    }

    integratedLufs = (float) (relativeCount > 0 ? lufsOf (relativeSum / relativeCount) : absoluteLufs);
}

void ShortTermLoudness::reset() noexcept
{
    window.clear();
    lufs = LoudnessAnalyzer::silenceLufs;
}

float ShortTermLoudness::measure (const juce::AudioBuffer<float>& piece, bool completesWindow,
                                  double sampleRate) noexcept
{
    const auto numChannels = juce::jmin (piece.getNumChannels(), 2);
    const auto n = piece.getNumSamples();
    if (numChannels > 0 && n > 0)
    {
        double energy = 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* samples = piece.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                energy += (double) samples[i] * samples[i];
        }
        window.add (energy, n);
    }

    if (window.count == 0)
        return lufs;

    // The window so far, weighed as the whole window will be: the reading a piece hands on
    // includes the audio already heard of the window in progress (as a block's own level is
    // measured before its match), and the piece that completes the window commits it.
    const auto windowLufs = (float) lufsOf (window.mean());
    const auto weighedSamples = completesWindow ? window.count : referenceblock::windowSamples (sampleRate);
    const auto reading =
        lufs + stepShare (0.22f, referenceblock::elapsed (weighedSamples, sampleRate)) * (windowLufs - lufs);
    if (completesWindow)
    {
        lufs = reading;
        window.clear();
    }
    return reading;
}

} // namespace orvane

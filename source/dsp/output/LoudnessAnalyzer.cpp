#include "dsp/output/LoudnessAnalyzer.h"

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

    /** Second-order high-pass at 38 Hz, Q 0.5, bilinear with prewarping. */
    juce::dsp::IIR::Coefficients<float>::Ptr highPassStage (double sampleRate)
    {
        constexpr double q = 0.5;
        const auto n = std::tan (juce::MathConstants<double>::pi * 38.0 / sampleRate);
        const auto c = 1.0 / (1.0 + n / q + n * n);
        return new juce::dsp::IIR::Coefficients<float> ((float) c, (float) (-2.0 * c), (float) c, 1.0f,
                                                        (float) (2.0 * c * (n * n - 1.0)),
                                                        (float) (c * (1.0 - n / q + n * n)));
    }

    /** High shelf of +4 dB at 1500 Hz, Q 0.707. */
    juce::dsp::IIR::Coefficients<float>::Ptr shelfStage (double sampleRate)
    {
        constexpr double q = 0.707;
        const auto a = std::sqrt (std::pow (10.0, 4.0 / 20.0));
        const auto w = 2.0 * juce::MathConstants<double>::pi * 1500.0 / sampleRate;
        const auto cosW = std::cos (w);
        const auto beta = std::sin (w) * std::sqrt (a) / q;

        const auto b0 = a * (a + 1.0 + (a - 1.0) * cosW + beta);
        const auto b1 = -2.0 * a * (a - 1.0 + (a + 1.0) * cosW);
        const auto b2 = a * (a + 1.0 + (a - 1.0) * cosW - beta);
        const auto a0 = a + 1.0 - (a - 1.0) * cosW + beta;
        const auto a1 = 2.0 * (a - 1.0 - (a + 1.0) * cosW);
        const auto a2 = a + 1.0 - (a - 1.0) * cosW - beta;

        // The constructor normalises by a0.
        return new juce::dsp::IIR::Coefficients<float> ((float) b0, (float) b1, (float) b2, (float) a0, (float) a1,
                                                        (float) a2);
    }
} // namespace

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

    const juce::dsp::ProcessSpec spec { sampleRate, 1, 1 };
    for (auto* filter : { &stage1Left, &stage1Right })
    {
        filter->coefficients = highPassStage (sampleRate);
        filter->prepare (spec);
        filter->reset();
    }
    for (auto* filter : { &stage2Left, &stage2Right })
    {
        filter->coefficients = shelfStage (sampleRate);
        filter->prepare (spec);
        filter->reset();
    }
}

void LoudnessAnalyzer::process (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    const auto* left = block.getReadPointer (0);
    const auto* right = numChannels > 1 ? block.getReadPointer (1) : nullptr;

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto l = (double) stage2Left.processSample (stage1Left.processSample (left[i]));
        auto energy = l * l;

        // BS.1770 sums the channels; a mono buffer is one channel (its right filters rest).
        if (right != nullptr)
        {
            const auto r = (double) stage2Right.processSample (stage1Right.processSample (right[i]));
            energy += r * r;
        }

        sum += energy;
        if (++count >= blockLength)
            completeGatingBlock();
    }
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

float LoudnessAnalyzer::nextShortTermLufs (float previous, const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();
    if (numChannels == 0 || n == 0)
        return previous;

    double energy = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = block.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            energy += (double) samples[i] * samples[i];
    }

    const auto blockLufs = (float) lufsOf (energy / n);
    return previous + 0.22f * (blockLufs - previous);
}
} // namespace orvane

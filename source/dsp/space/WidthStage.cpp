#include "dsp/space/WidthStage.h"

#include "dsp/chain/BlockContext.h"
#include "dsp/chain/MacroMapping.h"
#include "dsp/chain/ModuleSwitches.h"
#include "dsp/chain/ParameterSnapshot.h"
#include "dsp/chain/PieceView.h"
#include "dsp/chain/StagePlan.h"

#include "dsp/blocks/Units.h"

#include "dsp/blocks/FloatLanes.h"

#include <cmath>

namespace orvane
{
WidthSettings WidthSettings::from (const PieceView& piece) noexcept
{
    WidthSettings settings;
    settings.amount = piece.amounts.width;
    settings.mixMasterChain = piece.flags.mixMasterChain;
    settings.voiceMode = piece.snapshot.voiceMode;
    settings.beastMode = piece.snapshot.mixMode;
    settings.blend = piece.snapshot.widthMix;
    settings.onFactor = piece.switches.factor (ModuleSwitches::width);
    settings.completesWindow = piece.context.completesWindow;
    return settings;
}

namespace
{
    constexpr float splitHz = 540.0f;
    constexpr float allPassLeftHz = 2920.0f;
    constexpr float allPassRightHz = 6550.0f;
    constexpr double sideSmootherRc = 0.000677255041; // seconds: a corner near 235 Hz

    /** The framework's bilinear warp, tan (pi f / fs), rounded to float, with the corner held
        under Nyquist (the 6.55 kHz all-pass at 8 kHz would blow up). */
    float warped (float cutoffHz, double sampleRate) noexcept
    {
        const auto corner = cornerWithinNyquist (cutoffHz, sampleRate);
        return (float) std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    }
} // namespace

void WidthStage::prepare (double sampleRate)
{
    // The Linkwitz-Riley splitter: two state-variable sections in series with Butterworth
    // damping sqrt 2, in the framework's types.
    splitG = warped (splitHz, sampleRate);
    splitR2 = (float) std::sqrt (2.0);
    splitH = (float) (1.0 / (1.0 + splitR2 * splitG + splitG * splitG));

    // First-order TPT all-passes: G = g / (1 + g).
    const auto gLeft = warped (allPassLeftHz, sampleRate);
    const auto gRight = warped (allPassRightHz, sampleRate);
    allPassG[0] = gLeft / (1 + gLeft);
    allPassG[1] = gRight / (1 + gRight);

    const auto dt = 1.0 / sampleRate;
    sideSmootherCoefficient = (float) (dt / (dt + sideSmootherRc));
    guardCorrelation = 0.0;
    reset();
}

void WidthStage::reset() noexcept
{
    for (auto* state : { splitS1, splitS2, splitS3, splitS4, allPassS })
        state[0] = state[1] = 0.0f;
    sideSmoother = 0.0f;
    correlationWindow = {};
}

void WidthStage::CorrelationSums::add (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (1);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        lr += (double) left[i] * right[i];
        ll += (double) left[i] * left[i];
        rr += (double) right[i] * right[i];
    }
}

double WidthStage::CorrelationSums::correlation() const noexcept
{
    return juce::jlimit (-1.0, 1.0, lr / (std::sqrt (ll * rr) + 1.0e-12));
}

double WidthStage::correlation (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.getNumChannels() < 2)
        return 1.0;

    CorrelationSums sums;
    sums.add (block);
    return sums.correlation();
}

float WidthStage::guardedAmount (float amount, double c) noexcept
{
    if (c <= 0.9)
        return amount;
    return (float) (amount * (c - 0.9) / (0.995 - 0.9));
}

float WidthStage::sideGain (float amount, bool voiceMode, int beastMode) noexcept
{
    const auto k = voiceMode ? 0.75f : (beastMode >= 2 ? 3.2f : (beastMode == 1 ? 2.7f : 2.25f));
    return 1.0f + k * amount;
}

void WidthStage::process (juce::AudioBuffer<float>& block, const WidthSettings& settings) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto blend = clamp01 (settings.blend) * settings.onFactor;
    const auto blended = blend < 0.999f;

    auto w = settings.amount;
    if (settings.mixMasterChain && numChannels >= 2)
    {
        correlationWindow.add (block);
        if (settings.completesWindow)
        {
            guardCorrelation = correlationWindow.correlation();
            correlationWindow = {};
        }
        w = guardedAmount (w, guardCorrelation);
    }

    const auto g = sideGain (w, settings.voiceMode, settings.beastMode);
    const auto depth = 0.92f * w;
    const auto coefficient = sideSmootherCoefficient;
    const auto wet = blend, dryWeight = 1.0f - blend;

    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    const auto* rightIn = right != nullptr ? right : left; // a mono block reads its left sample as the right

    // The splitters and the all-passes of both channels side by side: left in lane 0, right
    // in lane 1. The mid and side arithmetic after them is per frame.
    const auto k = [] (float value) { return FloatLanes::broadcast (value); };
    const auto splitGain = k (splitG), splitNorm = k (splitH), splitDamping = k (splitR2 + splitG);
    const auto splitR2Lanes = k (splitR2);
    const auto allPassGain = FloatLanes::pair (allPassG[0], allPassG[1]);
    auto s1 = FloatLanes::pair (splitS1[0], splitS1[1]);
    auto s2 = FloatLanes::pair (splitS2[0], splitS2[1]);
    auto s3 = FloatLanes::pair (splitS3[0], splitS3[1]);
    auto s4 = FloatLanes::pair (splitS4[0], splitS4[1]);
    auto sa = FloatLanes::pair (allPassS[0], allPassS[1]);
    auto smoother = sideSmoother;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = loadPair (left, rightIn, i);

        // Linkwitz-Riley: the first section's low-pass feeds the second; the high band is
        // the first section's all-pass minus the low band.
        const auto yH = (x - splitDamping * s1 - s2) * splitNorm;
        const auto yB = splitGain * yH + s1;
        s1 = splitGain * yH + yB;
        const auto yL = splitGain * yB + s2;
        s2 = splitGain * yB + yL;

        const auto yH2 = (yL - splitDamping * s3 - s4) * splitNorm;
        const auto yB2 = splitGain * yH2 + s3;
        s3 = splitGain * yH2 + yB2;
        const auto low = splitGain * yB2 + s4;
        s4 = splitGain * yB2 + low;
        const auto high = yL - splitR2Lanes * yB + yH - low;

        // First-order all-passes on the high bands, 2y - x.
        const auto v = allPassGain * (high - sa);
        const auto lowPassed = v + sa;
        sa = lowPassed + v;
        const auto allPassed = k (2.0f) * lowPassed - high;

        const auto lowL = low.lane0(), lowR = low.lane1();
        const auto highL = high.lane0(), highR = high.lane1();

        const auto lowMono = 0.5f * (lowL + lowR);
        const auto highMid = 0.5f * (highL + highR);
        const auto side = 0.5f * (highL - highR);

        smoother += coefficient * (side - smoother);
        const auto widened = smoother + g * (side - smoother);

        // Decorrelation only where the side is quiet: a real stereo image keeps its own.
        const auto gate = juce::jlimit (0.0f, 1.0f, 1.0f - 26.0f * std::abs (side));
        const auto decor = 0.5f * (allPassed.lane0() - allPassed.lane1()) * gate * depth;

        const auto sideOut = widened + decor;
        const auto mid = lowMono + highMid;
        auto outL = mid + sideOut;
        auto outR = mid - sideOut;

        // The blend of a dry copy, formed in place: wet x widened + (1 - wet) x dry.
        if (blended)
        {
            outL = outL * wet + left[i] * dryWeight;
            outR = outR * wet + rightIn[i] * dryWeight;
        }

        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }

    splitS1[0] = s1.lane0(), splitS1[1] = s1.lane1();
    splitS2[0] = s2.lane0(), splitS2[1] = s2.lane1();
    splitS3[0] = s3.lane0(), splitS3[1] = s3.lane1();
    splitS4[0] = s4.lane0(), splitS4[1] = s4.lane1();
    allPassS[0] = sa.lane0(), allPassS[1] = sa.lane1();
    sideSmoother = smoother;
}
} // namespace orvane

#include "dsp/analysis/AdaptiveHitState.h"
#include "dsp/analysis/HitClassifier.h"
#include "dsp/blocks/ElapsedTime.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
    /** A block whose mono sum never rises above -100 dBFS carries nothing to classify. Scored
        as it is, its all-zero features would still make an "inward K" with a confident
        margin, and every pause would morph the macros. */
    constexpr float silenceLevel = 1.0e-5f;

    constexpr double kickHoldSeconds = 0.06;
    constexpr double otherHoldSeconds = 0.042;
    constexpr float heldConfidenceDecay = 0.03f;
} // namespace

void AdaptiveHitState::resetAnalysis() noexcept
{
    restartAnalysis();
    learnSums = {};
    learnWeight = 0.0f;
}

void AdaptiveHitState::restartAnalysis() noexcept
{
    fastEnv = slowEnv = 0.0f;
    low = high = previous = 0.0f;
    holdSamples = 0;
    currentClass = 0;
    confidence = 0.0f;
    window = {};
    lastAnalysis = {};
}

AdaptiveHitState::Analysis AdaptiveHitState::analyse (const float* left, const float* right, int numSamples,
                                                      bool completesWindow) noexcept
{
    const auto n = std::max (numSamples, 0);

    // Features of the mono sum, one pass; the sums run on across the pieces of the window.
    auto& w = window;
    for (int i = 0; i < n; ++i)
    {
        const auto x = 0.5f * (left[i] + right[i]);
        const auto magnitude = std::abs (x);
        w.peak = std::max (w.peak, magnitude);

        fastEnv += (magnitude - fastEnv) * fastCoef;
        slowEnv += (magnitude - slowEnv) * slowCoef;
        w.transientSum += std::max (fastEnv - slowEnv, 0.0f);

        low += (x - low) * lowCoef;
        high += ((x - low) - high) * highCoef;
        w.lowSum += std::abs (low);
        w.highSum += std::abs (high);

        if ((previous >= 0.0f) != (x >= 0.0f))
            ++w.crossings;
        previous = x;
    }
    w.samples += n;

    // The decision is made once the window is complete, and holds until the next one is.
    if (! completesWindow)
        return lastAnalysis;

    const auto windowSamples = w.samples;
    const auto count = (double) std::max (windowSamples, 1);
    const auto meanLow = w.lowSum / count;
    const auto meanHigh = w.highSum / count;

    HitFeatures features;
    features.transient = (float) (w.transientSum / count);
    features.lowRatio = (float) (meanLow / (meanLow + meanHigh + 1.0e-6));
    features.highRatio = (float) (meanHigh / (meanLow + meanHigh + 1.0e-6));
    features.zcr = (float) (w.crossings / count);
    const auto peak = w.peak;
    w = {};

    // The audio side may read the records field by field (see the handover notes).
    const auto load = [this] (std::size_t i)
    {
        const auto& record = fingerprints[i];
        return HitFingerprint { record.count.load(), record.transient.load(), record.lowRatio.load(),
                                record.highRatio.load(), record.zcr.load() };
    };
    HitFingerprintSet learned { load (0), load (1), load (2) };

    // Scores and decision.
    HitDecision decision;
    if (peak > silenceLevel)
    {
        auto scores = baseHitScores (features);
        addFingerprintBonus (scores, features, learned);
        decision = decideHit (scores, features);
    }

    // Acceptance and hold. A held hit's confidence falls by the same amount per unit of time
    // whatever the window's length in samples.
    if (isAccepted (decision))
    {
        currentClass = decision.hitClass;
        confidence = decision.confidence;
        const auto holdSeconds = decision.hitClass == hitclass::kick ? kickHoldSeconds : otherHoldSeconds;
        holdSamples = (int) std::lround (sampleRate * holdSeconds);
    }
    else if (holdSamples >= 1)
    {
        holdSamples -= windowSamples;
        const auto decay = heldConfidenceDecay * (float) referenceblock::elapsed (windowSamples, sampleRate);
        confidence = std::max (confidence - decay, 0.0f);
    }
    else
    {
        currentClass = hitclass::none;
        confidence = 0.0f;
    }

    // Learning: every block inside the window counts, hit or not.
    if (learnClass >= 1 && learnClass <= 3 && learnRemaining >= 1)
    {
        const auto weight = (float) count;
        learnSums[0] += weight * features.transient;
        learnSums[1] += weight * features.lowRatio;
        learnSums[2] += weight * features.highRatio;
        learnSums[3] += weight * features.zcr;
        learnWeight += weight;
        learnRemaining -= windowSamples;

        const auto done = 1.0f - (float) std::max (learnRemaining, 0) / (float) std::max (learnTotal, 1);
        learnProgress.exchange (std::clamp (done, 0.0f, 1.0f));

        if (learnRemaining <= 0 && learnWeight > 0.0f)
        {
            finishLearn (learnSums[0] / learnWeight, learnSums[1] / learnWeight, learnSums[2] / learnWeight,
                         learnSums[3] / learnWeight);

            // A kick learned in this very block already counts for the punch below.
            learned[0] = load (0);
        }
    }

    const HitDecision published { currentClass, confidence };

    lastAnalysis.hitClass = currentClass;
    lastAnalysis.confidence = confidence;
    lastAnalysis.kickPunch = learnedKickPunch (published, features, learned[0]);
    return lastAnalysis;
}
} // namespace orvane

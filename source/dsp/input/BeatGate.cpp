#include "dsp/input/BeatGate.h"

#include "dsp/blocks/FloatLanes.h"
#include "dsp/blocks/PowerRounding.h"

#include <cmath>

namespace orvane
{
namespace
{
    constexpr float attackMs = 1.0f, releaseMs = 55.0f;
    constexpr float rmsReleaseMs = 50.0f; // the level detector's own release; it attacks at once
    constexpr float exponent = (float) (BeatGate::ratio - 1);

    /** The lanes flagged in ties replaced by the library's power, as the framework's gate has it. */
    FloatLanes libraryGains (FloatLanes gains, FloatLanes scaledLevel, int ties) noexcept
    {
        float values[4], scaled[4];
        storeLanes (gains, values);
        storeLanes (scaledLevel, scaled);
        for (int lane = 0; lane < 2; ++lane)
            if ((ties & (1 << lane)) != 0)
                values[lane] = std::pow (scaled[lane], exponent);
        return FloatLanes::pair (values[0], values[1]);
    }

    /** (level / threshold)^7, formed in double from the float quotient and rounded once
        (the correctly rounded power); lanes near a rounding tie are flagged for the library's
        powf, which the framework's gate calls. */
    FloatLanes belowThresholdGain (FloatLanes scaledLevel, int& ties) noexcept
    {
        static_assert (BeatGate::ratio == 8, "the power below is x^7");
#if ORVANE_SSE2
        const auto x = _mm_cvtps_pd (scaledLevel.v);
        const auto x3 = _mm_mul_pd (_mm_mul_pd (x, x), x);
        return { powerrounding::roundPair (_mm_mul_pd (_mm_mul_pd (x3, x3), x), ties) };
#else
        FloatLanes y = scaledLevel;
        ties = 0;
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto x = (double) scaledLevel.v[lane];
            const auto x3 = x * x * x;
            const auto power = x3 * x3 * x;
            y.v[lane] = (float) power;
            ties |= powerrounding::nearTie (power) ? 1 << lane : 0;
        }
        return y;
#endif
    }
} // namespace

void BeatGate::prepare (double newSampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (maximumBlockSize);

    // The framework's ballistics: a one-pole coefficient exp (-2 pi 1000 / (fs t)) for a time
    // t in ms, 0 (instant) below a microsecond.
    const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / newSampleRate;
    const auto coefficient = [expFactor] (float timeMs)
    { return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs); };

    rmsAttack = coefficient (0.0f);
    rmsRelease = coefficient (rmsReleaseMs);
    envelopeAttack = coefficient (attackMs);
    envelopeRelease = coefficient (releaseMs);
    reset();
}

void BeatGate::reset() noexcept
{
    meanSquare[0] = meanSquare[1] = envelope[0] = envelope[1] = 0.0f;
}

float BeatGate::thresholdDbFor (float gateAmount, bool mixMasterChain) noexcept
{
    // The threshold rises from a floor with the gate amount; the Live chain's opens lower and
    // reaches higher.
    struct ThresholdLine
    {
        float floorDb, riseDb;
    };
    constexpr ThresholdLine mixMaster { -72.0f, 28.0f };
    constexpr ThresholdLine live { -80.0f, 54.0f };

    const auto& line = mixMasterChain ? mixMaster : live;
    return line.floorDb + line.riseDb * gateAmount;
}

void BeatGate::process (juce::AudioBuffer<float>& block, float thresholdDb) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto threshold = thresholdGain.get ({ (double) thresholdDb }, [thresholdDb]
                                              { return juce::Decibels::decibelsToGain (thresholdDb, -200.0f); });
    const auto thresholdInverse = 1.0f / threshold;

    const auto stereo = numChannels > 1;
    auto* left = block.getWritePointer (0);
    auto* right = stereo ? block.getWritePointer (1) : left;

    // Both channels in one register; a mono block runs both lanes from the left state.
    auto level = FloatLanes::pair (meanSquare[0], meanSquare[stereo ? 1 : 0]);
    auto env = FloatLanes::pair (envelope[0], envelope[stereo ? 1 : 0]);
    const auto k = [] (float value) { return FloatLanes::broadcast (value); };
    const auto levelAttack = k (rmsAttack), levelRelease = k (rmsRelease);
    const auto envAttack = k (envelopeAttack), envRelease = k (envelopeRelease);
    const auto open = k (threshold), scale = k (thresholdInverse), unity = k (1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = loadPair (left, right, i);

        // RMS detector: a one-pole on the square, attacking at once, read as its root.
        const auto square = x * x;
        level = square + select (greaterThan (square, level), levelAttack, levelRelease) * (level - square);
        const auto rms = lanesAbs (lanesSqrt (level));

        // Peak ballistics on the RMS level.
        env = rms + select (greaterThan (rms, env), envAttack, envRelease) * (env - rms);

        // Below the threshold the gain is (level / threshold)^(ratio - 1); while both
        // channels are open (most of a hit) the power is not needed.
        const auto isOpen = greaterThan (env, open);
        auto gain = unity;
        if (const auto openLanes = lanesMask (isOpen) & 3; openLanes != 3)
        {
            int ties;
            const auto scaled = env * scale;
            gain = select (isOpen, unity, belowThresholdGain (scaled, ties));
            if ((ties &= ~openLanes) != 0)
                gain = libraryGains (gain, scaled, ties);
        }

        storePair (gain * x, left, right, i);
    }

    meanSquare[0] = level.lane0();
    envelope[0] = env.lane0();
    if (stereo)
    {
        meanSquare[1] = level.lane1();
        envelope[1] = env.lane1();
    }
}
} // namespace orvane

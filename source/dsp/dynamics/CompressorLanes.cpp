#include "dsp/dynamics/CompressorLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>

namespace orvane::lanes
{
CompressorDesign CompressorDesign::make (double sampleRate, float thresholdDb, float ratio, float attackMs,
                                         float releaseMs) noexcept
{
    // The same expressions, in the same precisions, as the framework's compressor and its
    // ballistics filter use, so that the coefficients are bit for bit the ones it would use.
    const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    const auto coefficient = [expFactor] (float timeMs)
    { return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs); };

    CompressorDesign d;
    d.threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    d.thresholdInverse = 1.0f / d.threshold;
    d.exponent = 1.0f / ratio - 1.0f;
    d.attack = coefficient (attackMs);
    d.release = coefficient (releaseMs);
    return d;
}

void CompressorLanes::setLane (int lane, const CompressorDesign& design) noexcept
{
    // The exponent's head keeps its 12 leading significant bits (the low 12 of the 23 stored
    // mantissa bits cleared), so head x an integer below 2^8 in magnitude is exact in float.
    std::uint32_t bits = 0;
    std::memcpy (&bits, &design.exponent, sizeof (bits));
    bits &= 0xfffff000u;
    float head = 0.0f;
    std::memcpy (&head, &bits, sizeof (head));

    threshold[lane] = design.threshold;
    thresholdInverse[lane] = design.thresholdInverse;
    exponent[lane] = design.exponent;
    exponentHead[lane] = head;
    exponentTail[lane] = design.exponent - head;
    attack[lane] = design.attack;
    release[lane] = design.release;
    std::uint32_t attackBits = 0, releaseBits = 0;
    std::memcpy (&attackBits, &design.attack, sizeof (attackBits));
    std::memcpy (&releaseBits, &design.release, sizeof (releaseBits));
    attackFlip[lane] = (std::int32_t) (attackBits ^ releaseBits);
}

void CompressorLanes::setAll (const CompressorDesign& design) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        setLane (lane, design);
}

void LinearRamp::setTarget (float newTarget) noexcept
{
    if (newTarget == target)
        return;

    if (stepsToTarget <= 0)
    {
        current = target = newTarget;
        countdown = 0;
        return;
    }

    target = newTarget;
    countdown = stepsToTarget;
    step = (target - current) / (float) countdown;
}

void LinearRamp::reset (int newStepsToTarget) noexcept
{
    stepsToTarget = newStepsToTarget;
    current = target;
    countdown = 0;
}
} // namespace orvane::lanes

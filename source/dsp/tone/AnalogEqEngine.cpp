#include "dsp/tone/AnalogEqEngine.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
    constexpr double coefficientGlide = 0.16;
    constexpr double driveMixGlide = 0.09;

    /** tanh to double precision, about twice as fast as the library's: the sections' soft
        saturation is most of the voice loop's cost. Small arguments take the series (no
        cancellation in e^2x - 1), large ones the limit (no overflow). */
    inline double fastTanh (double v) noexcept
    {
        const auto a = std::abs (v);
        if (a < 1.0e-3)
        {
            const auto v2 = v * v;
            return v * (1.0 - v2 * (1.0 / 3.0 - v2 * (2.0 / 15.0)));
        }
        if (a > 20.0)
            return v > 0.0 ? 1.0 : -1.0;

        const auto e = std::exp (2.0 * v);
        return (e - 1.0) / (e + 1.0);
    }
} // namespace

double AnalogEqEngine::Section::process (double x) noexcept
{
    if (gliding)
    {
        current.b0 += (target.b0 - current.b0) * coefficientGlide;
        current.b1 += (target.b1 - current.b1) * coefficientGlide;
        current.b2 += (target.b2 - current.b2) * coefficientGlide;
        current.a1 += (target.a1 - current.a1) * coefficientGlide;
        current.a2 += (target.a2 - current.a2) * coefficientGlide;
        drive += (driveTarget - drive) * driveMixGlide;
        mix += (mixTarget - mix) * driveMixGlide;
        inverseDrive = 1.0 / drive;

        // A glide that has come within 1e-12 of its targets has arrived: it snaps there and
        // stops gliding (a difference far below the float output's resolution), so a settled
        // section skips the glide and a bypassed one the tanh as well.
        const auto near = [] (double a, double b) { return std::abs (a - b) < 1.0e-12; };
        if (near (current.b0, target.b0) && near (current.b1, target.b1) && near (current.b2, target.b2)
            && near (current.a1, target.a1) && near (current.a2, target.a2) && near (drive, driveTarget)
            && near (mix, mixTarget))
        {
            current = target;
            drive = driveTarget;
            mix = mixTarget;
            inverseDrive = 1.0 / drive;
            gliding = false;
        }
    }

    const auto y = current.b0 * x + s1;
    s1 = current.b1 * x - current.a1 * y + s2;
    s2 = current.b2 * x - current.a2 * y;

    if (mix == 0.0)
        return x;

    return x + mix * (fastTanh (drive * y) * inverseDrive - x);
}

void AnalogEqEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sections.fill (Section {});

    setFilter (cup1, cookbook::peak (sampleRate, 350.0, 1.1, -6.0), 1.07, 1.0, true);
    setFilter (cup2, cookbook::peak (sampleRate, 2800.0, 0.9, 3.0), 1.08, 1.0, true);
    setFilter (cup3, cookbook::highShelf (sampleRate, 5000.0, 0.72, 5.0), 1.1, 1.0, true);
    setFilter (sibilanceKey, cookbook::bandPass (sampleRate, 6200.0, 0.85), 1.0, 1.0, true);
    setFeedbackNotches (0.0f, 0.0f, 0.0f, 16.0f, -8.0f, false);
}

void AnalogEqEngine::reset() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
}

void AnalogEqEngine::setFilter (int firstSection, const BiquadCoefficients& coefficients, double drive, double mix,
                                bool immediately) noexcept
{
    for (auto index : { firstSection, firstSection + 1 })
    {
        auto& s = sections[(size_t) index];
        const auto same = s.target.b0 == coefficients.b0 && s.target.b1 == coefficients.b1
                          && s.target.b2 == coefficients.b2 && s.target.a1 == coefficients.a1
                          && s.target.a2 == coefficients.a2 && s.driveTarget == drive && s.mixTarget == mix;
        s.target = coefficients;
        s.driveTarget = drive;
        s.mixTarget = mix;
        if (immediately)
        {
            s.current = coefficients;
            s.drive = drive;
            s.mix = mix;
            s.inverseDrive = 1.0 / drive;
            s.gliding = false;
        }
        else if (! same)
        {
            s.gliding = true;
        }
    }
}

void AnalogEqEngine::setFeedbackNotches (float f1, float f2, float f3, float q, float depthDb, bool enabled) noexcept
{
    const float frequencies[] = { f1, f2, f3 };
    for (int k = 0; k < 3; ++k)
    {
        const auto f = (double) frequencies[k];
        setFilter (notch1 + 2 * k, cookbook::peak (sampleRate, std::max (30.0, f), std::max ((double) q, 0.2), depthDb),
                   1.02, enabled && f > 0.0 ? 1.0 : 0.0);
    }
}

float AnalogEqEngine::runChannel (int first, int last, int channel, float x) noexcept
{
    auto value = (double) x;
    for (int index = first + (channel & 1); index <= last + 1; index += 2)
        value = sections[(size_t) index].process (value);
    return (float) value;
}

void AnalogEqEngine::runPair (int first, int last, double& left, double& right) noexcept
{
    for (int index = first; index <= last; index += 2)
    {
        left = sections[(size_t) index].process (left);
        right = sections[(size_t) index + 1].process (right);
    }
}

float AnalogEqEngine::processLive (int channel, float x) noexcept
{
    return runChannel (highPass1, air, channel, x);
}

float AnalogEqEngine::processCup (int channel, float x) noexcept
{
    return runChannel (cup1, cup3, channel, x);
}

float AnalogEqEngine::processFeedbackNotches (int channel, float x) noexcept
{
    return runChannel (notch1, notch3, channel, x);
}
} // namespace orvane

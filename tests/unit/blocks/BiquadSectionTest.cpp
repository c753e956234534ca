// The one second-order section in every form the chain runs it: one channel in float or
// double, both channels in a float lanes register or a double pair, and the stereo runner.
// Each wide form must give every lane exactly what a plain scalar section gives that lane.

#include <gtest/gtest.h>

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/FloatLanes.h"
#include "dsp/dynamics/CompressorLanes.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace
{
/** The readable definition, written out here: y = b0 x + s1, s1 = b1 x - a1 y + s2,
    s2 = b2 x - a2 y, with the design rounded to T. */
template <typename T>
std::vector<T> plainSection (const orvane::BiquadCoefficients& c, const std::vector<float>& input)
{
    const auto b0 = (T) c.b0, b1 = (T) c.b1, b2 = (T) c.b2, a1 = (T) c.a1, a2 = (T) c.a2;
    T s1 = 0, s2 = 0;
    std::vector<T> output;
    for (const auto sample : input)
    {
        const auto x = (T) sample;
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        output.push_back (y);
    }
    return output;
}

template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

struct Design
{
    const char* name;
    orvane::BiquadCoefficients coefficients;
};

std::vector<Design> designs()
{
    constexpr double rate = 48000.0;
    return { { "cookbook peak", orvane::cookbook::peak (rate, 1250.0, 0.9, -3.0) },
             { "cookbook high shelf", orvane::cookbook::highShelf (rate, 6200.0, 0.72, 5.0) },
             { "bilinear low-pass at 160 Hz", orvane::bilinear::lowPass (rate, 160.0, 0.707) },
             { "bilinear high-pass at 38 Hz", orvane::bilinear::highPass (rate, 38.0, 0.5) },
             { "bilinear low-pass near Nyquist", orvane::bilinear::lowPass (44100.0, 21000.0, 0.7) } };
}

/** A loud left and a quieter, different right channel, with silence and a full-scale step in
    them so denormal-sized and large states both occur. */
void makeTake (std::vector<float>& left, std::vector<float>& right)
{
    juce::Random random (31);
    for (int i = 0; i < 4000; ++i)
    {
        const auto silent = i >= 1500 && i < 2500;
        left.push_back (silent ? 0.0f : (i == 3000 ? 1.0f : random.nextFloat() * 2.0f - 1.0f));
        right.push_back (silent ? 0.0f : 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    }
}
/** A stereo runner over the take, a block at a time and a frame at a time: both give the
    expected samples. */
template <typename Runner>
void expectRunnerGives (const orvane::BiquadCoefficients& design, const std::vector<float>& left,
                        const std::vector<float>& right, const std::vector<float>& expectedLeft,
                        const std::vector<float>& expectedRight, const char* what)
{
    Runner blocks, frames;
    blocks.setCoefficients (design);
    frames.setCoefficients (design);

    auto outLeft = left, outRight = right, frameLeft = left, frameRight = right;
    blocks.process (left.data(), right.data(), outLeft.data(), outRight.data(), (int) left.size());
    for (size_t i = 0; i < left.size(); ++i)
        frames.processFrame (frameLeft[i], frameRight[i]);

    EXPECT_EQ (outLeft, expectedLeft) << what << " blocks";
    EXPECT_EQ (outRight, expectedRight) << what << " blocks";
    EXPECT_EQ (frameLeft, expectedLeft) << what << " frames";
    EXPECT_EQ (frameRight, expectedRight) << what << " frames";
}
} // namespace

TEST (BiquadSection, EveryLaneGivesThePlainScalarSectionsSamples)
{
    std::vector<float> left, right;
    makeTake (left, right);

    for (const auto& design : designs())
    {
        SCOPED_TRACE (design.name);
        const auto floatLeft = plainSection<float> (design.coefficients, left);
        const auto floatRight = plainSection<float> (design.coefficients, right);
        const auto doubleLeft = plainSection<double> (design.coefficients, left);
        const auto doubleRight = plainSection<double> (design.coefficients, right);

        orvane::BiquadSection<float> oneFloat;
        orvane::BiquadSection<double> oneDouble;
        orvane::BiquadSection<orvane::FloatLanes> floatLanes;
        orvane::BiquadSection<orvane::lanes::Double2> doublePair;
        oneFloat.setCoefficients (design.coefficients);
        oneDouble.setCoefficients (design.coefficients);
        floatLanes.setCoefficients (design.coefficients);
        doublePair.setCoefficients (design.coefficients);

        int differing[4] = {};
        for (size_t i = 0; i < left.size(); ++i)
        {
            differing[0] += ! sameBits (oneFloat.process (left[i]), floatLeft[i]);
            differing[1] += ! sameBits (oneDouble.process ((double) left[i]), doubleLeft[i]);

            const auto f = floatLanes.process (orvane::FloatLanes::pair (left[i], right[i]));
            differing[2] += ! sameBits (f.lane0(), floatLeft[i]) + ! sameBits (f.lane1(), floatRight[i]);

            const auto d = doublePair.process (orvane::lanes::Double2 { (double) left[i], (double) right[i] });
            differing[3] += ! sameBits (d[0], doubleLeft[i]) + ! sameBits (d[1], doubleRight[i]);
        }
        EXPECT_EQ (differing[0], 0) << "float";
        EXPECT_EQ (differing[1], 0) << "double";
        EXPECT_EQ (differing[2], 0) << "float lanes";
        EXPECT_EQ (differing[3], 0) << "double pair";
    }
}

TEST (BiquadSection, TheStereoRunnersGiveThePlainScalarSectionsSamples)
{
    std::vector<float> left, right;
    makeTake (left, right);

    for (const auto& design : designs())
    {
        SCOPED_TRACE (design.name);
        const auto inFloat = [&] (const std::vector<float>& input)
        { return plainSection<float> (design.coefficients, input); };
        const auto inDouble = [&] (const std::vector<float>& input)
        {
            std::vector<float> out;
            for (const auto y : plainSection<double> (design.coefficients, input))
                out.push_back ((float) y);
            return out;
        };

        expectRunnerGives<orvane::FloatStereoBiquad> (design.coefficients, left, right, inFloat (left), inFloat (right),
                                                      "float");
        expectRunnerGives<orvane::StereoBiquad> (design.coefficients, left, right, inDouble (left), inDouble (right),
                                                 "double");
    }
}

TEST (BiquadSection, PassesItsInputThroughUntilDesigned)
{
    orvane::BiquadSection<orvane::FloatLanes> lanes;
    orvane::BiquadSection<double> one;
    for (const auto x : { 0.25f, -1.0f, 0.0f, 3.0e-20f })
    {
        const auto y = lanes.process (orvane::FloatLanes::pair (x, -x));
        EXPECT_EQ (y.lane0(), x);
        EXPECT_EQ (y.lane1(), -x);
        EXPECT_EQ (one.process ((double) x), (double) x);
    }
}

// Float sections run as a cascade in one loop against the same sections run one pass after
// another: the same samples and the same states afterwards, across blocks of any size.

#include <gtest/gtest.h>

#include "dsp/blocks/Biquad.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
template <typename State>
void expectCascadeMatchesPasses (const char* what)
{
    constexpr double rate = 48000.0;
    orvane::BasicStereoBiquad<State> cascade[3], passes[3];
    const orvane::BiquadCoefficients designs[3] = { orvane::cookbook::peak (rate, 120.0, 0.75, 4.0),
                                                    orvane::cookbook::peak (rate, 1250.0, 0.9, -3.0),
                                                    orvane::cookbook::highShelf (rate, 6200.0, 0.72, 5.0) };
    for (int k = 0; k < 3; ++k)
    {
        cascade[k].setCoefficients (designs[k]);
        passes[k].setCoefficients (designs[k]);
    }

    juce::Random random (5);
    for (const auto n : { 1, 7, 64, 333, 1024 })
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        }
        auto expectedLeft = left, expectedRight = right;

        orvane::BasicStereoBiquad<State>::template processCascade<3> ({ &cascade[0], &cascade[1], &cascade[2] },
                                                                      left.data(), right.data(), n);
        for (auto& section : passes)
            section.process (expectedLeft.data(), expectedRight.data(), expectedLeft.data(), expectedRight.data(), n);

        auto differing = 0;
        for (int i = 0; i < n; ++i)
            differing +=
                (left[(size_t) i] != expectedLeft[(size_t) i]) + (right[(size_t) i] != expectedRight[(size_t) i]);
        EXPECT_EQ (differing, 0) << what << ", block of " << n;
    }

    // The states carried on: one more frame through both gives the same result.
    float l = 0.5f, r = -0.25f, el = 0.5f, er = -0.25f;
    orvane::BasicStereoBiquad<State>::template processCascade<3> ({ &cascade[0], &cascade[1], &cascade[2] }, &l, &r, 1);
    for (auto& section : passes)
        section.processFrame (el, er);
    EXPECT_EQ (l, el) << what;
    EXPECT_EQ (r, er) << what;
}
} // namespace

TEST (BiquadCascade, OneLoopGivesWhatOnePassPerSectionGives)
{
    expectCascadeMatchesPasses<float> ("float sections");
}

// The per-block design memo: the stored design while the inputs stay the same bit for bit, a
// new one as soon as any of them moves.

#include <gtest/gtest.h>

#include "dsp/blocks/DesignMemo.h"

#include <cmath>
#include <limits>

TEST (DesignMemo, DesignsAgainOnlyWhenAnInputMovesBitForBit)
{
    orvane::DesignMemo<double, 3> memo;
    int made = 0;
    const auto design = [&] (std::array<double, 3> inputs)
    {
        return memo.get (inputs,
                         [&]
                         {
                             ++made;
                             return inputs[0] + inputs[1] + inputs[2];
                         });
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Step
    {
        std::array<double, 3> inputs;
        int madeAfter;
    } steps[] = {
        { { 48000.0, 1000.0, -3.0 }, 1 },          // the first design
        { { 48000.0, 1000.0, -3.0 }, 1 },          // unchanged: the stored one
        { { 48000.0, 1000.0, -3.0000000001 }, 2 }, // the gain moved a little
        { { 44100.0, 1000.0, -3.0000000001 }, 3 }, // a new sample rate
        { { 44100.0, 1000.0, 0.0 }, 4 },
        { { 44100.0, 1000.0, -0.0 }, 5 }, // equal as numbers, not as bits: designed anew
        { { 44100.0, nan, 0.0 }, 6 },
        { { 44100.0, nan, 0.0 }, 6 }, // the same NaN bits: the stored design
    };
    for (const auto& step : steps)
    {
        const auto value = design (step.inputs);
        EXPECT_EQ (made, step.madeAfter) << step.inputs[0] << ", " << step.inputs[1] << ", " << step.inputs[2];
        if (! std::isnan (step.inputs[1]))
        {
            EXPECT_EQ (value, step.inputs[0] + step.inputs[1] + step.inputs[2]);
        }
    }

    memo.forget();
    design ({ 44100.0, nan, 0.0 });
    EXPECT_EQ (made, 7) << "after forget() the next design is made anew";
}

#include "TargetSearch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane::render;

// Where a pass that moves "inputgain" runs the whole chain and the others the output stage
// alone, the search measures the edge of "outputgain"'s range before it moves "inputgain",
// and then moves it as seldom as it can. A take 16 dB under a -14 LUFS target with 15 dB of
// crest, through a clip at -1 dB past which each decibel of drive adds 0.6 dB of loudness and
// 0.25 dB of true peak: the ceiling allows the target once the crest is down to 12.98 dB, at
// (15 - 12.98) / 0.35 = 5.77 dB past the clip, 19.77 dB of drive, 7.77 of them "inputgain".
TEST (TargetSearchCost, TheOutputEdgeComesFirstAndInputGainMovesSeldom)
{
    const auto measure = [] (const LevelKnobs& knobs)
    {
        const auto drive = knobs.outputGainDb + knobs.inputGainDb;
        const auto trim = std::max (0.0, -1.0 - knobs.limiterCeilingDb);
        const auto peak = -15.0 + drive;
        const auto past = std::max (0.0, peak + 1.0);
        const auto loudness = -30.0 + drive - 0.4 * past;
        const auto truePeak = past > 0.0 ? -1.0 + 0.25 * past : peak;
        return PassMeasurement { loudness - trim, truePeak - trim, std::min (peak, -1.0) - trim };
    };

    SearchSetup setup;
    setup.start = { 0.0, 0.0, -1.0 };
    setup.outputStageReplays = true;
    TargetSearch search ({ -14.0, -1.0 }, setup);

    auto inputMoves = 0;
    auto lastInput = 0.0;
    auto sawEdgeFirst = false;
    while (! search.isFinished())
    {
        const auto knobs = search.nextPass();
        if (knobs.inputGainDb != lastInput)
        {
            ++inputMoves;
            lastInput = knobs.inputGainDb;
        }
        if (knobs.inputGainDb == 0.0 && knobs.outputGainDb == setup.outputMax && inputMoves == 0)
            sawEdgeFirst = true;
        search.addMeasurement (measure (knobs));
    }

    EXPECT_TRUE (search.reachedTarget()) << search.getShortfall();
    EXPECT_TRUE (sawEdgeFirst);
    EXPECT_LE (inputMoves, 3);
    const auto& master = search.getPasses()[(size_t) search.getBestPass()];
    EXPECT_NEAR (master.measured.integratedLufs, -14.0, TargetSearch::aimLu);
    EXPECT_LE (master.measured.truePeakDbtp, -1.0);
    EXPECT_EQ (master.knobs.outputGainDb, setup.outputMax);
    EXPECT_NEAR (master.knobs.inputGainDb, 7.77, 0.6);
}

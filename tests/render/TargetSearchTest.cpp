#include "TargetSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvane::render;

namespace
{
/**
    A take and an output stage made of plain formulas, so the best settings can be worked out
    by hand. The drive D is "outputgain", then "inputgain" beyond outputgain's range (both
    count decibel for decibel here). Below the clip the level follows the drive; past it every
    decibel of drive adds `gainPastClip` dB of loudness and `overshootPastClip` dB of true peak
    (the inter-sample peaks of a clipper). "limiterceiling" below the target's ceiling lowers
    everything by the same amount, as the limiter does.
*/
struct StageModel
{
    double loudnessAtStart = -20.0; // integrated loudness at D = 0, ceiling untouched
    double crest = 18.0;            // true peak minus loudness below the clip
    double clipDb = -1.0;           // where the limiter holds the peaks
    double gainPastClip = 0.6;
    double overshootPastClip = 0.25;
    double startInputGain = 0.0;
    double targetCeilingDb = -1.0;
    bool limiterOn = true;

    /** Loudness and true peak at a drive, before the ceiling trim. */
    std::pair<double, double> untrimmed (double drive) const
    {
        const auto peak = loudnessAtStart + crest + drive;
        if (peak <= clipDb)
            return { loudnessAtStart + drive, peak };
        const auto past = peak - clipDb;
        return { loudnessAtStart + drive - (1.0 - gainPastClip) * past, clipDb + overshootPastClip * past };
    }

    PassMeasurement measure (const LevelKnobs& knobs, double startCeiling) const
    {
        const auto drive = knobs.outputGainDb + (knobs.inputGainDb - startInputGain);
        const auto [loudness, peak] = untrimmed (drive);
        const auto untrimmedCeiling = std::min (targetCeilingDb, startCeiling);
        const auto trim =
            limiterOn ? std::max (0.0, untrimmedCeiling - std::min (targetCeilingDb, knobs.limiterCeilingDb)) : 0.0;
        return { loudness - trim, peak - trim, std::min (peak, clipDb) - trim };
    }
};

struct Run
{
    TargetSearch::Pass master;
    int passes = 0;
    bool reached = false;
    juce::String shortfall;
};

Run runSearch (const StageModel& model, const LoudnessTarget& target, LevelKnobs start)
{
    SearchSetup setup;
    setup.start = start;
    setup.targetCeilingDb = model.targetCeilingDb;
    setup.ceilingTrims = model.limiterOn;

    TargetSearch search (target, setup);
    auto guard = 0;
    while (! search.isFinished() && ++guard < 100)
        search.addMeasurement (model.measure (search.nextPass(), start.limiterCeilingDb));

    EXPECT_TRUE (search.isFinished());
    Run run;
    run.passes = (int) search.getPasses().size();
    run.master = search.getPasses()[(size_t) search.getBestPass()];
    run.reached = search.reachedTarget();
    run.shortfall = search.getShortfall();
    return run;
}
} // namespace

// The worked example: a take 6 dB under a -14 LUFS target whose peaks sit 18 dB over its
// loudness. Below the clip the ratio stays 18 dB; past it (D > 1) the loudness is
// -19.6 + 0.6 D and the true peak -1.25 + 0.25 D, a ratio of 18.35 - 0.35 D. The ceiling
// (-1 dBTP, aimed 0.02 dB under) allows 12.98 dB, so the least drive is D = 5.37 / 0.35 =
// 15.34 dB: outputgain at its +12 dB top and inputgain +3.34 dB. There the loudness is -10.40
// LUFS, and limiterceiling trims 3.60 dB off it: -1 - 3.60 = -4.60 dB.
TEST (TargetSearch, FindsTheLeastDriveThenTrimsWithTheCeiling)
{
    const StageModel model;
    const auto run = runSearch (model, { -14.0, -1.0 }, { 0.0, 0.0, -1.0 });

    EXPECT_TRUE (run.reached) << run.shortfall;
    EXPECT_NEAR (run.master.measured.integratedLufs, -14.0, TargetSearch::aimLu);
    EXPECT_LE (run.master.measured.truePeakDbtp, -1.0);
    EXPECT_LE (run.passes, 6);

    // outputgain first, inputgain only for what it cannot give.
    EXPECT_DOUBLE_EQ (run.master.knobs.outputGainDb, 12.0);
    const auto leastDrive = (18.35 - 12.98) / 0.35;
    EXPECT_GE (run.master.knobs.inputGainDb, leastDrive - 12.0 - 0.05);
    EXPECT_LE (run.master.knobs.inputGainDb, leastDrive - 12.0 + 1.0); // at most a decibel more drive than needed
    // Each decibel of drive past the least adds 0.6 dB of loudness for the trim to take off.
    EXPECT_LE (run.master.knobs.limiterCeilingDb, -4.60 + 0.05);
    EXPECT_GE (run.master.knobs.limiterCeilingDb, -4.60 - 0.6);
}

// Each case: where the search must end, worked out from the model.
TEST (TargetSearch, LandsOrNamesTheBoundThatStoppedIt)
{
    struct Case
    {
        const char* name;
        StageModel model;
        LoudnessTarget target;
        LevelKnobs start;
        bool reached;
        const char* bound; // a fragment of the shortfall, when not reached
    };

    StageModel quiet;
    quiet.loudnessAtStart = -60.0; // 46 dB under: outputgain +12 and inputgain +18 give 30 dB
    StageModel noLimiter;
    noLimiter.limiterOn = false;
    noLimiter.gainPastClip = 0.05; // a safety clip: almost no loudness past it
    noLimiter.overshootPastClip = 0.5;
    StageModel loud;
    loud.loudnessAtStart = -10.0; // needs less drive, and "Broadcast" allows an 21 dB ratio
    loud.targetCeilingDb = -2.0;

    const Case cases[] {
        { "quiet take", quiet, { -14.0, -1.0 }, { 0.0, 0.0, -1.0 }, false, "at their maximum" },
        { "limiter off", noLimiter, { -14.0, -1.0 }, { 0.0, 0.0, -1.0 }, false, "the limiter is off" },
        { "loud take, low target", loud, { -23.0, -2.0 }, { 0.0, 0.0, -1.0 }, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runSearch (c.model, c.target, c.start);
        EXPECT_EQ (run.reached, c.reached) << run.shortfall;
        EXPECT_LE (run.master.measured.truePeakDbtp, c.target.ceilingDbtp); // the ceiling holds in every case
        EXPECT_LE (run.passes, SearchSetup().maximumPasses);
        if (c.reached)
        {
            EXPECT_NEAR (run.master.measured.integratedLufs, c.target.lufs, TargetSearch::aimLu);
        }
        else
        {
            EXPECT_TRUE (run.shortfall.contains (c.bound)) << run.shortfall;
        }
    }
}

// Too loud for the target with peaks well inside the ratio: less drive, not a lower ceiling
// (the ceiling at most fine-tunes the last tenth). -10 LUFS at D = 0 with 18 dB of crest
// clips from D = -7 up; "Broadcast" (-23 LUFS, -2 dBTP) needs -13 dB of drive, below the clip.
TEST (TargetSearch, TooLoudTakesGetLessDriveAndKeepTheirCeiling)
{
    StageModel model;
    model.loudnessAtStart = -10.0;
    model.targetCeilingDb = -2.0;

    const auto run = runSearch (model, { -23.0, -2.0 }, { 0.0, 0.0, -1.0 });
    EXPECT_TRUE (run.reached) << run.shortfall;
    EXPECT_NEAR (run.master.knobs.outputGainDb, -13.0, 0.6);
    EXPECT_GE (std::min (-2.0, run.master.knobs.limiterCeilingDb), -2.0 - 0.15);
    EXPECT_DOUBLE_EQ (run.master.knobs.inputGainDb, 0.0);
}

// Without an integrated loudness (silence, or shorter than a gating block) only the ceiling
// counts: a true peak over it is trimmed down, one under it needs no second pass.
TEST (TargetSearch, WithoutALoudnessOnlyTheCeilingIsHeld)
{
    for (const auto peak : { 2.0, -3.0, -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (peak);
        SearchSetup setup;
        setup.start = { 0.0, 0.0, -1.0 };
        TargetSearch search ({ -14.0, -1.0 }, setup);

        auto passes = 0;
        while (! search.isFinished() && ++passes < 20)
        {
            const auto trim = -1.0 - search.nextPass().limiterCeilingDb;
            search.addMeasurement ({ -std::numeric_limits<double>::infinity(), peak - trim, peak - trim });
        }

        ASSERT_TRUE (search.isFinished());
        EXPECT_TRUE (search.loudnessUnmeasurable());
        EXPECT_EQ (passes, peak > -1.0 ? 2 : 1);
        const auto& master = search.getPasses()[(size_t) search.getBestPass()];
        EXPECT_LE (master.measured.truePeakDbtp, -1.0);
        if (peak > -1.0)
        {
            EXPECT_NEAR (master.knobs.limiterCeilingDb, -1.0 - (peak + 1.0 + TargetSearch::peakMarginDb), 0.011);
        }
    }
}

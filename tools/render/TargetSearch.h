#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace orvane::render
{
/** The three level knobs the search moves, in their plain units (dB). */
struct LevelKnobs
{
    double inputGainDb = 0.0;
    double outputGainDb = 0.0;
    double limiterCeilingDb = 0.0;
};

/** Each level knob's parameter identifier and its field: the one place that names them. */
struct LevelKnob
{
    const char* id;
    double LevelKnobs::*value;
};

inline constexpr LevelKnob levelKnobs[] { { "inputgain", &LevelKnobs::inputGainDb },
                                          { "outputgain", &LevelKnobs::outputGainDb },
                                          { "limiterceiling", &LevelKnobs::limiterCeilingDb } };

/** What the master must reach: integrated loudness (when it can be measured) and a true-peak ceiling. */
struct LoudnessTarget
{
    double lufs = -14.0;
    double ceilingDbtp = -1.0;
};

/** The plug-in facts the search works with, read from the processor that renders. */
struct SearchSetup
{
    LevelKnobs start;

    double inputMin = -18.0, inputMax = 18.0;
    double outputMin = -24.0, outputMax = 12.0;
    double ceilingMin = -6.0;

    /** The ceiling the output target sets (the limiter clips at the lower of it and "limiterceiling"). */
    double targetCeilingDb = -1.0;

    /** With the limiter on, lowering "limiterceiling" below the target's ceiling scales the whole
        output down by the same amount (the gain before the clip and the clip itself move
        together), so it is an exact level trim. With the limiter off it does nothing. */
    bool ceilingTrims = true;

    int maximumPasses = 8;

    /** True when a pass that moves only "outputgain" and "limiterceiling" costs the output
        stage alone and one that moves "inputgain" the whole chain: the search then measures
        the edge of "outputgain"'s range before it moves "inputgain", and moves "inputgain"
        as seldom as it can. */
    bool outputStageReplays = false;
};

/** What one pass measured on its output. */
struct PassMeasurement
{
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double truePeakDbtp = -std::numeric_limits<double>::infinity();
    double samplePeakDbfs = -std::numeric_limits<double>::infinity();
};

/**
    Finds the level knob settings that bring a take to a loudness target under a true-peak
    ceiling, in a few passes over the take, as a user at the knobs would.

    The route: "outputgain" sets how hard the limiter is driven (the drive), and
    "limiterceiling" trims the level of the limited result exactly (see
    SearchSetup::ceilingTrims). The drive decides how far the limiter brings the peaks down
    towards the loudness; the trim then puts the loudness on the target with the true peak
    at or under the ceiling. "inputgain" adds drive only where "outputgain" runs out of range
    (very quiet or very hot takes), because it also changes how the chain before the output
    stage sounds.

    Every pass measures the loudness and the peaks at one drive, and the trim takes out of
    them exactly; so the passes trace a curve: how loud the master can be at each drive with
    its true peak on the ceiling. The search looks for the least drive at which that reaches
    the target: the root of the curve less the target, found on the curve drawn through the
    passes so far (straight between passes, and beyond them along the slopes a limiter shows,
    or exactly level for level where no peak reaches the limiter yet). Each pass is rendered
    with the trim the curve predicts at its drive, so a pass that finds the drive usually
    lands on the target as it is.

    Passes are proposed one at a time (nextPass), rendered by the caller and reported back
    (addMeasurement). Everything depends only on the measurements, so the same take gives
    the same passes every time. The search always ends, after at most maximumPasses passes.
*/
class TargetSearch final
{
public:
    TargetSearch (const LoudnessTarget& target, const SearchSetup& setup);

    bool isFinished() const noexcept { return finished; }

    /** The knob settings of the next pass to render; only while not finished. */
    LevelKnobs nextPass() const;

    /** True when the next pass is expected to be the master: the exact trim at a drive a pass
        has measured, which lands where the curve says. */
    bool isLanding() const noexcept { return landing; }

    /** The measurement of the pass nextPass() proposed. */
    void addMeasurement (const PassMeasurement& measurement);

    struct Pass
    {
        LevelKnobs knobs;
        PassMeasurement measured;
    };

    const std::vector<Pass>& getPasses() const noexcept { return passes; }

    /** The pass to keep as the master: under the ceiling, closest to the target, and of those
        the least driven. Once finished, the master; before, the best so far. */
    int getBestPass() const;

    /** True when the chosen pass lands within the tolerance of the target and holds the ceiling
        (never for a take without a measurable loudness). */
    bool reachedTarget() const;

    /** Why the target was not reached, naming what stopped the search; empty when it was. */
    juce::String getShortfall() const { return shortfall; }

    /** The take could not be measured for loudness (silence, or shorter than a gating block). */
    bool loudnessUnmeasurable() const noexcept { return unmeasurable; }

    /** Landing within this of the target counts as reached. */
    static constexpr double toleranceLu = 0.5;

    /** The search stops refining once a pass lands this close. */
    static constexpr double aimLu = 0.1;

    /** The true peak is aimed this far under the ceiling, against rounding in the file. */
    static constexpr double peakMarginDb = 0.02;

private:
    /** A pass's drive and what it measured, as if the trim had been 0. */
    struct Point
    {
        double drive, trim;
        double loudness, truePeak;
    };

    /** The curve at one drive: loudness and true peak without a trim. */
    struct Reading
    {
        double loudness, truePeak;
    };

    enum class Bound
    {
        none,
        knobs, // the drive is at the end of its range
        peak   // more drive puts the true peak over the ceiling even at the lowest ceiling
    };

    LevelKnobs knobsFor (double drive, double trim) const;
    double maximumTrim() const noexcept;
    double clampDrive (double drive) const noexcept;
    double ceiling() const noexcept { return target.ceilingDbtp - peakMarginDb; }
    double trimFor (const Reading& r) const;
    double reach (const Reading& r) const;
    bool holds (const Reading& r) const;
    bool isLinear (const Point& p) const;
    double aimFor (const Reading& r) const;
    Reading predict (double drive) const;
    Reading extrapolate (const Point& from, double drive) const;
    bool isOnTarget (const Pass& pass) const;
    bool betterThan (int a, int b) const;
    void decideNext();
    void holdCeilingOnly();
    void seekDrive();
    void land (const Point& at, Bound bound);
    bool alreadyRendered (double drive, double trim) const;
    void finish (const juce::String& why = {});
    void propose (double drive, double trim, bool lands = false);
    juce::String describeBound (Bound bound, const Point& at) const;

    LoudnessTarget target;
    SearchSetup setup;
    double driveMin = 0.0, driveMax = 0.0;
    double untrimmedCeiling = 0.0; // the clip ceiling at trim 0

    std::vector<Pass> passes;
    std::vector<Point> points; // by drive
    LevelKnobs pending;
    double pendingDrive = 0.0, pendingTrim = 0.0;
    bool finished = false;
    bool unmeasurable = false;
    bool driveTrimmed = false;
    bool landing = false;
    int chosen = -1;
    juce::String shortfall;
};

/** The knob settings rounded as the parameters store them (0.01 dB steps). */
double roundToKnobStep (double decibels);
} // namespace orvane::render

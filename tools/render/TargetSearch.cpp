#include "TargetSearch.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    bool finite (double x) noexcept
    {
        return std::isfinite (x);
    }

    /** How much louder the master could get at a drive than the target asks, beyond which the
        search looks for less drive: about half a decibel of drive more than the least needed. */
    constexpr double driveExcessLu = 0.4;

    /** How far the achievable loudness moves per decibel of drive while the limiter brings the
        peaks down (the first guess, before two passes give a measured slope). */
    constexpr double limitingSlope = 0.6;

    /** How far the normalised true peak moves per decibel of drive once the limiter holds the
        sample peaks (the first guess when the trim runs out). */
    constexpr double heldPeakSlope = 0.25;

    juce::String decibels (double value)
    {
        return (value > 0.0 ? "+" : "") + juce::String (value, 2) + " dB";
    }
} // namespace

double roundToKnobStep (double value)
{
    return std::round (value * 100.0) / 100.0;
}

TargetSearch::TargetSearch (const LoudnessTarget& t, const SearchSetup& s)
    : target (t)
    , setup (s)
{
    startDrive = setup.start.outputGainDb;
    driveMax = setup.outputMax + juce::jmax (0.0, setup.inputMax - setup.start.inputGainDb);
    driveMin = setup.outputMin - juce::jmax (0.0, setup.start.inputGainDb - setup.inputMin);
    untrimmedCeiling = juce::jmin (setup.targetCeilingDb, setup.start.limiterCeilingDb);
    propose (startDrive, 0.0);
}

double TargetSearch::maximumTrim() const noexcept
{
    return setup.ceilingTrims ? juce::jmax (0.0, untrimmedCeiling - setup.ceilingMin) : 0.0;
}

double TargetSearch::clampDrive (double drive) const noexcept
{
    return roundToKnobStep (juce::jlimit (driveMin, driveMax, drive));
}

LevelKnobs TargetSearch::knobsFor (double drive, double trim) const
{
    LevelKnobs knobs = setup.start;
    const auto outputGain = juce::jlimit (setup.outputMin, setup.outputMax, drive);
    knobs.outputGainDb = roundToKnobStep (outputGain);
    knobs.inputGainDb =
        roundToKnobStep (juce::jlimit (setup.inputMin, setup.inputMax, setup.start.inputGainDb + drive - outputGain));

    // Rounded down, so the trim is never less than asked and the peak stays under the ceiling.
    if (trim > 0.0 && setup.ceilingTrims)
        knobs.limiterCeilingDb =
            juce::jmax (setup.ceilingMin, std::floor ((untrimmedCeiling - trim) * 100.0 + 1.0e-6) / 100.0);
    return knobs;
}

LevelKnobs TargetSearch::nextPass() const
{
    jassert (! finished);
    return pending;
}

void TargetSearch::propose (double drive, double trim)
{
    pendingDrive = clampDrive (drive);
    pendingTrim = juce::jlimit (0.0, maximumTrim(), trim);
    pending = knobsFor (pendingDrive, pendingTrim);
}

double TargetSearch::trimFor (double loudness, double truePeak) const
{
    const auto forLoudness = finite (loudness) ? loudness - target.lufs : 0.0;
    const auto forPeak = truePeak - (target.ceilingDbtp - peakMarginDb);
    return juce::jlimit (0.0, maximumTrim(), juce::jmax (forLoudness, forPeak));
}

double TargetSearch::achievable (const Point& p) const noexcept
{
    // With the trim free to lower the level: the loudness there is, or what the ceiling allows
    // at this peak to loudness ratio, whichever is lower.
    return juce::jmin (p.loudness, (target.ceilingDbtp - peakMarginDb) - (p.truePeak - p.loudness));
}

double TargetSearch::peakExcess (const Point& p) const noexcept
{
    return p.truePeak - maximumTrim() - (target.ceilingDbtp - peakMarginDb);
}

bool TargetSearch::isOnTarget (int index) const
{
    const auto& m = passes[(size_t) index].measured;
    const auto underCeiling = ! (m.truePeakDbtp > target.ceilingDbtp);
    if (unmeasurable)
        return underCeiling;
    return underCeiling && finite (m.integratedLufs) && std::abs (m.integratedLufs - target.lufs) <= aimLu;
}

bool TargetSearch::reachedTarget() const
{
    if (chosen < 0)
        return false;
    const auto& m = passes[(size_t) chosen].measured;
    if (m.truePeakDbtp > target.ceilingDbtp || unmeasurable)
        return false;
    return finite (m.integratedLufs) && std::abs (m.integratedLufs - target.lufs) <= toleranceLu;
}

bool TargetSearch::betterThan (int a, int b) const
{
    const auto& ma = passes[(size_t) a].measured;
    const auto& mb = passes[(size_t) b].measured;

    // Under the ceiling first; then closest to the target (the loudest for a take that cannot
    // be measured); then, among passes equally close, the least driven.
    const auto aHolds = ! (ma.truePeakDbtp > target.ceilingDbtp);
    const auto bHolds = ! (mb.truePeakDbtp > target.ceilingDbtp);
    if (aHolds != bHolds)
        return aHolds;
    if (! aHolds)
        return ma.truePeakDbtp < mb.truePeakDbtp;

    const auto distance = [this] (const PassMeasurement& m)
    {
        if (unmeasurable)
            return finite (m.truePeakDbtp) ? target.ceilingDbtp - m.truePeakDbtp : 1.0e9;
        return finite (m.integratedLufs) ? std::abs (m.integratedLufs - target.lufs) : 1.0e9;
    };
    const auto da = distance (ma), db = distance (mb);
    if (std::abs (da - db) > 0.01)
        return da < db;
    return points[(size_t) a].drive < points[(size_t) b].drive;
}

int TargetSearch::getBestPass() const
{
    auto best = passes.empty() ? -1 : 0;
    for (int i = 1; i < (int) passes.size(); ++i)
        if (betterThan (i, best))
            best = i;
    return best;
}

void TargetSearch::finish (const juce::String& why)
{
    finished = true;
    chosen = getBestPass();

    if (! reachedTarget())
        shortfall = why;
}

const TargetSearch::Point* TargetSearch::nearest (double drive) const
{
    const Point* best = nullptr;
    for (const auto& p : points)
        if (best == nullptr || std::abs (p.drive - drive) < std::abs (best->drive - drive))
            best = &p;
    return best;
}

double TargetSearch::predictTrim (double drive) const
{
    // The trim a pass at this drive will need, from the pass nearest to it: loudness and true
    // peak each follow the drive at the slope two nearby passes show; without such a pair, at
    // the slopes of a limiter at work (when the peaks already reach the clip) or one to one.
    const auto* p = nearest (drive);
    if (p == nullptr || ! finite (p->loudness))
        return 0.0;

    const Point* other = nullptr;
    for (const auto& q : points)
        if (&q != p && std::abs (q.drive - p->drive) > 0.05 && finite (q.loudness)
            && (other == nullptr || std::abs (q.drive - p->drive) < std::abs (other->drive - p->drive)))
            other = &q;

    auto loudnessSlope = 1.0, peakSlope = 1.0;
    if (other != nullptr && std::abs (other->drive - p->drive) <= 3.0)
    {
        loudnessSlope = juce::jlimit (0.2, 1.0, (p->loudness - other->loudness) / (p->drive - other->drive));
        peakSlope = juce::jlimit (0.0, 1.0, (p->truePeak - other->truePeak) / (p->drive - other->drive));
    }
    else if (p->samplePeak >= untrimmedCeiling - 0.5)
    {
        loudnessSlope = limitingSlope;
        peakSlope = heldPeakSlope;
    }

    return trimFor (p->loudness + loudnessSlope * (drive - p->drive), p->truePeak + peakSlope * (drive - p->drive));
}

void TargetSearch::addMeasurement (const PassMeasurement& m)
{
    jassert (! finished);

    const auto trim =
        setup.ceilingTrims
            ? juce::jmax (0.0, untrimmedCeiling - juce::jmin (setup.targetCeilingDb, pending.limiterCeilingDb))
            : 0.0;
    passes.push_back ({ pending, m });
    points.push_back ({ pendingDrive, trim, m.integratedLufs + trim, m.truePeakDbtp + trim, m.samplePeakDbfs + trim });
    decideNext();
}

bool TargetSearch::alreadyRendered (double drive, double trim) const
{
    const auto knobs = knobsFor (clampDrive (drive), juce::jlimit (0.0, maximumTrim(), trim));
    for (const auto& pass : passes)
        if (std::abs (pass.knobs.inputGainDb - knobs.inputGainDb) < 0.001
            && std::abs (pass.knobs.outputGainDb - knobs.outputGainDb) < 0.001
            && std::abs (pass.knobs.limiterCeilingDb - knobs.limiterCeilingDb) < 0.001)
            return true;
    return false;
}

void TargetSearch::holdPeak()
{
    // Between the least driven pass the lowest ceiling cannot hold and the most driven one it
    // can, closing in on where the true peak meets the ceiling.
    const Point* over = nullptr;
    for (const auto& p : points)
        if (peakExcess (p) > 0.0 && (over == nullptr || p.drive < over->drive))
            over = &p;
    const Point* holding = nullptr;
    for (const auto& p : points)
        if (peakExcess (p) <= 0.0 && p.drive < over->drive && (holding == nullptr || p.drive > holding->drive))
            holding = &p;

    const auto bound = setup.ceilingTrims
                           ? "\"limiterceiling\" is at its minimum (" + decibels (setup.ceilingMin)
                                 + "), and more drive raises the true peak faster than the loudness"
                           : juce::String ("the limiter is off (\"limiteron\"), so only less drive keeps the true "
                                           "peak under the ceiling");

    const auto closeEnough = holding != nullptr && (over->drive - holding->drive < 0.3 || peakExcess (*holding) > -0.3);
    if (closeEnough || over->drive <= driveMin)
    {
        // The loudest that holds the ceiling: the held drive with the trim that puts the true
        // peak on the ceiling (or as low as the ceiling goes, at the least drive).
        const auto& best = holding != nullptr ? *holding : *over;
        const auto trim = trimFor (best.loudness, best.truePeak);
        if (alreadyRendered (best.drive, trim))
            return finish (bound);
        return propose (best.drive, trim);
    }

    double drive;
    if (holding != nullptr)
    {
        // Where the line through the two crosses the ceiling, a little on the safe side.
        const auto fraction = (0.0 - peakExcess (*holding)) / (peakExcess (*over) - peakExcess (*holding));
        drive = holding->drive + juce::jlimit (0.1, 0.9, 0.9 * fraction) * (over->drive - holding->drive);
    }
    else
    {
        drive = over->drive - peakExcess (*over) / heldPeakSlope - 0.1;
    }

    propose (drive, maximumTrim());
}

void TargetSearch::decideNext()
{
    const auto last = (int) points.size() - 1;
    const auto& latest = points.back();

    if (! finite (points.front().loudness))
        unmeasurable = true;

    if (isOnTarget (last)
        && (unmeasurable || latest.drive <= driveMin || achievable (latest) - target.lufs <= driveExcessLu))
        return finish();

    if ((int) points.size() >= setup.maximumPasses)
        return finish ("the search did not settle in " + juce::String (setup.maximumPasses) + " passes");

    // Nothing to measure a loudness on: hold the ceiling only.
    if (unmeasurable)
    {
        if (! finite (latest.truePeak))
            return finish();

        const auto trim = trimFor (-std::numeric_limits<double>::infinity(), latest.truePeak);
        if (peakExcess (latest) <= 0.0)
        {
            if (alreadyRendered (latest.drive, trim))
                return finish();
            return propose (latest.drive, trim);
        }

        if (latest.drive <= driveMin)
            return finish ("\"outputgain\" and \"inputgain\" are at their minimum");
        return propose (latest.drive - peakExcess (latest) / heldPeakSlope - 0.1, maximumTrim());
    }

    // The two passes around the least drive that reaches the target: `below` falls short of
    // it, `above` reaches it (with the trim lowering what is too loud).
    const Point* below = nullptr;
    const Point* above = nullptr;
    for (const auto& p : points)
    {
        const auto g = achievable (p) - target.lufs;
        if (g < -aimLu)
        {
            if (below == nullptr || p.drive > below->drive)
                below = &p;
        }
        else if (above == nullptr || p.drive < above->drive)
        {
            above = &p;
        }
    }

    const auto excess = [this] (const Point* p) { return achievable (*p) - target.lufs; };

    if (above == nullptr)
    {
        if (below->drive >= driveMax && peakExcess (*below) > 0.0)
            return holdPeak();

        if (below->drive >= driveMax)
        {
            // As loud as the knobs go: hold the ceiling there and say what stopped it.
            const auto trim = trimFor (below->loudness, below->truePeak);
            if (alreadyRendered (below->drive, trim))
                return finish (setup.inputMax > setup.start.inputGainDb
                                   ? "\"outputgain\" and \"inputgain\" are at their maximum ("
                                         + decibels (setup.outputMax) + " and " + decibels (setup.inputMax) + ")"
                                   : "\"outputgain\" is at its maximum (" + decibels (setup.outputMax) + ")");
            return propose (below->drive, trim);
        }

        // More drive: at the slope two passes below the target show, or at the first guess.
        auto slope = 0.0;
        const Point* second = nullptr;
        for (const auto& p : points)
            if (&p != below && p.drive < below->drive - 0.05 && (second == nullptr || p.drive > second->drive))
                second = &p;
        if (second != nullptr)
            slope = (excess (below) - excess (second)) / (below->drive - second->drive);

        double step;
        if (slope > 0.05)
            step = (-excess (below) + aimLu) / slope;
        else if (below->loudness - target.lufs <= achievable (*below) - target.lufs + 1.0e-9)
            step = target.lufs - below->loudness + aimLu; // the loudness itself is short
        else
            step = (-excess (below) + aimLu) / limitingSlope
                   + juce::jmax (0.0, untrimmedCeiling - below->samplePeak); // peaks must first reach the limiter

        const auto drive = clampDrive (below->drive + juce::jlimit (0.05, 36.0, step));
        return propose (drive, predictTrim (drive));
    }

    const auto aboveExcess = excess (above);
    const auto settled = aboveExcess <= driveExcessLu || above->drive <= driveMin
                         || (below != nullptr && above->drive - below->drive < 0.1);

    if (! settled)
    {
        double drive;
        if (below != nullptr)
        {
            // Between the two: where the line through them crosses just above the target.
            const auto fraction = (aimLu - excess (below)) / (aboveExcess - excess (below));
            drive = below->drive + juce::jlimit (0.1, 0.9, fraction) * (above->drive - below->drive);
        }
        else
        {
            auto slope = 1.0;
            for (const auto& p : points)
                if (&p != above && p.drive > above->drive + 0.05)
                    slope = juce::jlimit (0.2, 1.0, (excess (&p) - aboveExcess) / (p.drive - above->drive));
            drive = above->drive - (aboveExcess - aimLu) / slope;
        }

        drive = clampDrive (drive);
        return propose (drive, predictTrim (drive));
    }

    // The least drive is found. If even the lowest ceiling cannot hold the true peak there,
    // back off the drive until it can; the loudness then falls short.
    if (peakExcess (*above) > 0.0)
        return holdPeak();

    // Where the loudness, not the true peak, asks for a lower level, the rest of the drive
    // comes off (once: the output gain moves the level decibel for decibel while the limiter
    // is barely at work); the ceiling trims only what the true peak needs.
    const auto peakTrim = juce::jlimit (0.0, maximumTrim(), above->truePeak - (target.ceilingDbtp - peakMarginDb));
    const auto loudnessTrim = above->loudness - target.lufs;
    if (! driveTrimmed && loudnessTrim > peakTrim + 0.005 && above->drive > driveMin)
    {
        driveTrimmed = true;
        const auto drive = clampDrive (above->drive - (loudnessTrim - peakTrim));
        if (! alreadyRendered (drive, peakTrim))
            return propose (drive, peakTrim);
    }

    // The exact trim for that drive: the limited result only moves in level, so this pass lands.
    const auto trim = trimFor (above->loudness, above->truePeak);
    if (alreadyRendered (above->drive, trim))
        return finish (above->drive <= driveMin && trim >= maximumTrim() - 0.005
                           ? "\"outputgain\" and \"inputgain\" are at their minimum and \"limiterceiling\" at its "
                             "minimum ("
                                 + decibels (setup.ceilingMin) + ")"
                           : juce::String ("the ceiling and the loudness cannot both be met"));
    return propose (above->drive, trim);
}
} // namespace orvane::render

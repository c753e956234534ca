#include "TargetSearch.h"

#include <algorithm>
#include <cmath>

namespace orvane::render
{
namespace
{
    bool finite (double x) noexcept
    {
        return std::isfinite (x);
    }

    /** How much louder than the target the master could get at a drive, beyond which the
        search looks for less drive: about half a decibel of drive more than the least needed. */
    constexpr double driveExcessLu = 0.4;

    /** Where on the curve a pass aims: the middle of what counts as found (the target reached
        with at most driveExcessLu to spare), so a pass that misjudges a little still finds it. */
    constexpr double aimAboveLu = 0.2;
    constexpr double aimLoudnessLu = 0.02;

    /** How the loudness and the true peak follow the drive once the limiter holds the peaks,
        in dB per dB (measured on beatbox takes with the factory presets: the loudness 0.65
        to 0.75, the true peak held at the ceiling within a few hundredths): the first guess
        beyond the passes, before two passes show the real slopes. */
    constexpr double limitingLoudnessSlope = 0.7;
    constexpr double limitingPeakSlope = 0.02;

    /** Below this far under the clip, the limiter's knee leaves the true peaks alone (its knee
        starts at 0.78 of the ceiling), so the output follows the drive level for level. */
    constexpr double kneeDb = 2.2;

    /** Going down from a limited pass, the limiter lets go within this much less drive. */
    constexpr double maximumHeldDb = 6.0;

    /** Drives closer than this are one pass. */
    constexpr double sameDriveDb = 0.005;

    /** When the true peak bounds the drive, closer than this to the bound is close enough. */
    constexpr double peakBoundDb = 0.3;

    juce::String decibels (double value)
    {
        return (value > 0.0 ? "+" : "") + juce::String (value, 2) + " dB";
    }

    juce::String quotedKnob (int index)
    {
        return "\"" + juce::String (levelKnobs[index].id) + "\"";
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
    driveMax = setup.outputMax + juce::jmax (0.0, setup.inputMax - setup.start.inputGainDb);
    driveMin = setup.outputMin - juce::jmax (0.0, setup.start.inputGainDb - setup.inputMin);
    untrimmedCeiling = juce::jmin (setup.targetCeilingDb, setup.start.limiterCeilingDb);
    propose (setup.start.outputGainDb, 0.0);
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

    // "inputgain" stays where the user set it until "outputgain" runs out of range.
    if (drive != outputGain)
        knobs.inputGainDb = roundToKnobStep (
            juce::jlimit (setup.inputMin, setup.inputMax, setup.start.inputGainDb + drive - outputGain));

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

void TargetSearch::propose (double drive, double trim, bool lands)
{
    landing = lands;
    pendingDrive = clampDrive (drive);
    pendingTrim = juce::jlimit (0.0, maximumTrim(), trim);
    pending = knobsFor (pendingDrive, pendingTrim);
}

bool TargetSearch::alreadyRendered (double drive, double trim) const
{
    const auto knobs = knobsFor (clampDrive (drive), juce::jlimit (0.0, maximumTrim(), trim));
    return std::any_of (passes.begin(), passes.end(),
                        [&knobs] (const Pass& pass)
                        {
                            return std::abs (pass.knobs.inputGainDb - knobs.inputGainDb) < 0.001
                                   && std::abs (pass.knobs.outputGainDb - knobs.outputGainDb) < 0.001
                                   && std::abs (pass.knobs.limiterCeilingDb - knobs.limiterCeilingDb) < 0.001;
                        });
}

double TargetSearch::trimFor (const Reading& r) const
{
    const auto forLoudness = finite (r.loudness) ? r.loudness - target.lufs : 0.0;
    return juce::jlimit (0.0, maximumTrim(), juce::jmax (forLoudness, r.truePeak - ceiling()));
}

double TargetSearch::reach (const Reading& r) const
{
    // The loudest the trim leaves at this drive with the true peak on the ceiling, less the target.
    return juce::jmin (r.loudness, ceiling() - (r.truePeak - r.loudness)) - target.lufs;
}

bool TargetSearch::holds (const Reading& r) const
{
    return r.truePeak - maximumTrim() <= ceiling() + 1.0e-9;
}

double TargetSearch::aimFor (const Reading& r) const
{
    // Where the loudness is what falls short, the drive sets it exactly: aim just above.
    return r.loudness <= ceiling() - (r.truePeak - r.loudness) ? aimLoudnessLu : aimAboveLu;
}

bool TargetSearch::isLinear (const Point& p) const
{
    return p.truePeak < untrimmedCeiling - kneeDb;
}

TargetSearch::Reading TargetSearch::extrapolate (const Point& from, double drive) const
{
    // Level for level while the true peak stays under the knee, at a limiter's slopes past it.
    const auto kneePeak = untrimmedCeiling - kneeDb;
    const auto step = drive - from.drive;
    if (step >= 0.0)
    {
        const auto linear = juce::jlimit (0.0, step, kneePeak - from.truePeak);
        const auto held = step - linear;
        return { from.loudness + linear + limitingLoudnessSlope * held,
                 from.truePeak + linear + limitingPeakSlope * held };
    }

    const auto held =
        juce::jlimit (0.0, juce::jmin (-step, maximumHeldDb), (from.truePeak - kneePeak) / limitingPeakSlope);
    const auto linear = -step - held;
    return { from.loudness - limitingLoudnessSlope * held - linear, from.truePeak - limitingPeakSlope * held - linear };
}

TargetSearch::Reading TargetSearch::predict (double drive) const
{
    // Between two passes: level for level from the lower one while its peaks stay under the
    // knee, else straight from one to the other.
    const auto above =
        std::find_if (points.begin(), points.end(), [drive] (const Point& p) { return p.drive >= drive; });
    if (above != points.end() && above != points.begin())
    {
        const auto& b = *std::prev (above);
        const auto& a = *above;
        if (isLinear (b) && drive - b.drive <= untrimmedCeiling - kneeDb - b.truePeak)
            return extrapolate (b, drive);
        const auto f = (drive - b.drive) / (a.drive - b.drive);
        return { b.loudness + f * (a.loudness - b.loudness), b.truePeak + f * (a.truePeak - b.truePeak) };
    }

    // Beyond the passes: from the outermost, at the slopes the two outermost show when both
    // are past the knee, else as a limiter goes.
    const auto beyondTop = above == points.end();
    const auto& edge = beyondTop ? points.back() : points.front();
    const auto& inner = points.size() < 2 ? edge : beyondTop ? points[points.size() - 2] : points[1];
    const auto run = edge.drive - inner.drive;
    if (std::abs (run) > 0.05 && ! isLinear (edge) && ! isLinear (inner))
    {
        const auto loudnessSlope = juce::jlimit (0.2, 1.0, (edge.loudness - inner.loudness) / run);
        const auto peakSlope = juce::jlimit (0.0, 1.0, (edge.truePeak - inner.truePeak) / run);
        return { edge.loudness + loudnessSlope * (drive - edge.drive),
                 edge.truePeak + peakSlope * (drive - edge.drive) };
    }
    return extrapolate (edge, drive);
}

bool TargetSearch::isOnTarget (const Pass& pass) const
{
    const auto& m = pass.measured;
    const auto underCeiling = ! (m.truePeakDbtp > target.ceilingDbtp);
    if (unmeasurable)
        return underCeiling;
    return underCeiling && finite (m.integratedLufs) && std::abs (m.integratedLufs - target.lufs) <= aimLu;
}

bool TargetSearch::reachedTarget() const
{
    if (chosen < 0 || unmeasurable)
        return false;
    const auto& m = passes[(size_t) chosen].measured;
    return ! (m.truePeakDbtp > target.ceilingDbtp) && finite (m.integratedLufs)
           && std::abs (m.integratedLufs - target.lufs) <= toleranceLu;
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
    const auto drive = [] (const LevelKnobs& k) { return k.outputGainDb + k.inputGainDb; };
    return drive (passes[(size_t) a].knobs) < drive (passes[(size_t) b].knobs);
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

void TargetSearch::addMeasurement (const PassMeasurement& m)
{
    jassert (! finished);

    const auto trim =
        setup.ceilingTrims
            ? juce::jmax (0.0, untrimmedCeiling - juce::jmin (setup.targetCeilingDb, pending.limiterCeilingDb))
            : 0.0;
    passes.push_back ({ pending, m });
    const Point point { pendingDrive, trim, m.integratedLufs + trim, m.truePeakDbtp + trim };
    points.insert (std::upper_bound (points.begin(), points.end(), point,
                                     [] (const Point& a, const Point& b) { return a.drive < b.drive; }),
                   point);
    if (passes.size() == 1 && ! finite (m.integratedLufs))
        unmeasurable = true;
    decideNext();
}

void TargetSearch::decideNext()
{
    const auto& latest = passes.back();
    const auto latestDrive = pendingDrive;
    const Reading measured { latest.measured.integratedLufs + pendingTrim, latest.measured.truePeakDbtp + pendingTrim };

    if (isOnTarget (latest) && (unmeasurable || latestDrive <= driveMin || reach (measured) <= driveExcessLu))
        return finish();

    if ((int) passes.size() >= setup.maximumPasses)
        return finish ("the search did not settle in " + juce::String (setup.maximumPasses) + " passes");

    if (unmeasurable)
        return holdCeilingOnly();
    seekDrive();
}

void TargetSearch::holdCeilingOnly()
{
    // Nothing to measure a loudness on: hold the ceiling only, trimming what the trim can
    // and taking drive off where it cannot.
    const auto& latest = points.back();
    if (! finite (latest.truePeak))
        return finish();

    const auto excess = latest.truePeak - maximumTrim() - ceiling();
    if (excess <= 0.0)
    {
        const auto trim = juce::jlimit (0.0, maximumTrim(), latest.truePeak - ceiling());
        if (alreadyRendered (latest.drive, trim))
            return finish();
        return propose (latest.drive, trim, true);
    }

    if (latest.drive <= driveMin)
        return finish (quotedKnob (1) + " and " + quotedKnob (0) + " are at their minimum");
    propose (latest.drive - excess / limitingPeakSlope - 0.1, maximumTrim());
}

void TargetSearch::seekDrive()
{
    // A pass whose drive reaches the target with little to spare is the drive: it lands there
    // with the exact trim (the least drive of those).
    const Point* reached = nullptr;
    for (const auto& p : points)
    {
        const Reading r { p.loudness, p.truePeak };
        if (holds (r) && reach (r) >= 0.0 && reach (r) <= driveExcessLu && reached == nullptr)
            reached = &p;
    }
    if (reached != nullptr)
        return land (*reached, Bound::none);

    // Else the least drive the curve says reaches the target with the ceiling held; where
    // none does, the most that still holds the ceiling.
    auto drive = driveMin;
    auto bound = Bound::none;
    auto found = false;
    for (; drive <= driveMax + 1.0e-9; drive += 0.01)
    {
        const auto r = predict (drive);
        if (! holds (r))
        {
            bound = Bound::peak;
            break;
        }
        if (reach (r) >= aimFor (r))
        {
            found = true;
            break;
        }
    }
    if (! found)
    {
        drive = juce::jmax (driveMin, drive - 0.01);
        bound = bound == Bound::none ? Bound::knobs : bound;
    }
    drive = clampDrive (drive);

    // A pass at that drive already: land there with the exact trim. Close to a bound: land
    // on the nearest pass that holds the ceiling.
    const auto nearest = std::min_element (points.begin(), points.end(),
                                           [drive] (const Point& a, const Point& b)
                                           { return std::abs (a.drive - drive) < std::abs (b.drive - drive); });
    const auto closeEnough = found ? sameDriveDb : peakBoundDb;
    if (std::abs (nearest->drive - drive) <= closeEnough && holds ({ nearest->loudness, nearest->truePeak }))
        return land (*nearest, found ? Bound::none : bound);

    // Where "inputgain" must move and that costs the whole chain, the edge of the output
    // knob's range comes first: it costs only the output stage, and draws the curve up to
    // where the dearer passes start.
    const auto edge = setup.outputMax;
    if (setup.outputStageReplays && drive > edge + sameDriveDb
        && std::none_of (points.begin(), points.end(),
                         [edge] (const Point& p) { return std::abs (p.drive - edge) <= sameDriveDb; }))
        drive = clampDrive (edge);
    propose (drive, trimFor (predict (drive)));
}

void TargetSearch::land (const Point& at, Bound bound)
{
    const Reading r { at.loudness, at.truePeak };
    const auto peakTrim = juce::jlimit (0.0, maximumTrim(), r.truePeak - ceiling());
    const auto loudnessTrim = r.loudness - target.lufs;

    // Where the loudness, not the true peak, asks for a lower level and the limiter is not at
    // work, that comes off the drive, which moves the level decibel for decibel, and the
    // ceiling trims only what the true peak needs; not where less drive means less
    // "inputgain" and the whole chain again.
    const auto drive = clampDrive (at.drive - (loudnessTrim - peakTrim));
    const auto sameInput = knobsFor (drive, 0.0).inputGainDb == knobsFor (at.drive, 0.0).inputGainDb;
    if (bound == Bound::none && ! driveTrimmed && loudnessTrim > peakTrim + 0.005 && at.drive > driveMin
        && isLinear (at) && (sameInput || ! setup.outputStageReplays))
    {
        driveTrimmed = true;
        if (! alreadyRendered (drive, peakTrim))
            return propose (drive, peakTrim, true);
    }

    const auto trim = trimFor (r);
    if (alreadyRendered (at.drive, trim))
        return finish (describeBound (bound, at));
    propose (at.drive, trim, true);
}

juce::String TargetSearch::describeBound (Bound bound, const Point& at) const
{
    if (bound == Bound::peak)
        return setup.ceilingTrims ? quotedKnob (2) + " is at its minimum (" + decibels (setup.ceilingMin)
                                        + "), and more drive raises the true peak faster than the loudness"
                                  : "the limiter is off (\"limiteron\"), so only less drive keeps the true peak under "
                                    "the ceiling";
    if (bound == Bound::knobs || at.drive >= driveMax - sameDriveDb)
        return setup.inputMax > setup.start.inputGainDb
                   ? quotedKnob (1) + " and " + quotedKnob (0) + " are at their maximum (" + decibels (setup.outputMax)
                         + " and " + decibels (setup.inputMax) + ")"
                   : quotedKnob (1) + " is at its maximum (" + decibels (setup.outputMax) + ")";
    if (at.drive <= driveMin + sameDriveDb && trimFor ({ at.loudness, at.truePeak }) >= maximumTrim() - 0.005)
        return quotedKnob (1) + " and " + quotedKnob (0) + " are at their minimum and " + quotedKnob (2)
               + " at its minimum (" + decibels (setup.ceilingMin) + ")";
    return "the ceiling and the loudness cannot both be met";
}
} // namespace orvane::render

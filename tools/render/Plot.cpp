/*
 * Draws a picture of a master: a header from the report above an input panel and a master panel.
 * Each panel shows a waveform envelope, a short-term loudness curve, the ceiling and target lines,
 * and marks where the true peak went over. LevelTimeline gathers per-column minima and maxima as
 * frames arrive; the loudness steps come from its getSteps. Both panels share one time span and
 * one LUFS scale, so they line up and compare directly. writePlot encodes the image as PNG and
 * writes it through AtomicFile.
 */
#include "Plot.h"

#include "AudioFileIO.h"

#include <algorithm>
#include <cmath>

namespace orvane::render
{
namespace
{
    // A take is drawn in about this many waveform columns. A minute at 48000 Hz (2880000 frames)
    // gives 1800 frames per column.
    constexpr int columnsPerTake = 1600;

    // Short-term loudness as the loudness meters of the R128 family show it: a 3 s window,
    // read every 100 ms.
    constexpr double stepSeconds = 0.1;

    const juce::Colour background (0xff14171c), panelBackground (0xff1c2027), gridColour (0xff2c323b),
        textColour (0xffd8dde4), dimText (0xff8a939f), waveColour (0xff4f7fa8), loudnessColour (0xfff0b43c),
        targetColour (0xff6fd08c), ceilingColour (0xffb0b8c4), overColour (0xffff4d4d);

    /** What a panel shows besides its curves, taken from the report. */
    struct Caption
    {
        // Without a report, a caption has no target, counts as reached, and has a -1 dBTP ceiling.
        bool hasTarget = false, reached = true;
        double targetLufs = -14.0, ceilingDbtp = -1.0;
    };

    // A target counts only when it is active and its loudness was measured. With no active target
    // the ceiling is 0 dBTP, so the ceiling lines sit at full scale (10^0 = 1).
    Caption captionOf (const RenderReport& report)
    {
        const auto& t = report.target;
        return { t.active && t.loudnessMeasured, t.reached, t.lufs, t.active ? t.ceilingDbtp : 0.0 };
    }

    /** The LUFS scale of the loudness curves, in 6 LU steps: from a little under the quietest
        typical reading (the tenth percentile, so a fade-in does not stretch it) to a little above
        the loudest reading or the target; at least 42 LU, at most 78. */
    juce::Range<double> loudnessScale (const LevelTimeline& a, const LevelTimeline& b, const Caption& caption)
    {
        // With a target, top and bottom both start at it, so the target line always falls on the
        // scale. Without one, top starts at -70 and bottom at 0, so the readings set both.
        // Readings at or below -70 are skipped.
        auto top = caption.hasTarget ? caption.targetLufs : -70.0;
        auto bottom = caption.hasTarget ? caption.targetLufs : 0.0;
        for (const auto* timeline : { &a, &b })
        {
            std::vector<double> readings;
            for (const auto& step : timeline->getSteps())
                if (std::isfinite (step.shortTermLufs) && step.shortTermLufs > -70.0)
                    readings.push_back (step.shortTermLufs);
            if (readings.empty())
                continue;
            std::sort (readings.begin(), readings.end());
            top = juce::jmax (top, readings.back());
            // Index size / 10: with 50 readings this is the sixth-lowest, readings[5].
            bottom = juce::jmin (bottom, readings[readings.size() / 10]);
        }

        // Example: top -8.2 rounds up to 0 and bottom -50 rounds down to -60, inside [-78, -42],
        // giving -60..0. With neither readings nor a target, top -70 becomes -66 and bottom is
        // clamped to -108.
        top = std::ceil ((top + 3.0) / 6.0) * 6.0;
        bottom = juce::jlimit (top - 78.0, top - 42.0, std::floor ((bottom - 6.0) / 6.0) * 6.0);
        return { bottom, top };
    }

    juce::String figuresText (const LoudnessFigures& f)
    {
        // Non-finite loudness or peaks show as -inf; the loudness range is always printed as a
        // number.
        const auto value = [] (double x, const char* unit)
        { return std::isfinite (x) ? juce::String (x, 1) + " " + unit : juce::String ("-inf ") + unit; };
        return "integrated " + value (f.integratedLufs, "LUFS") + "   range " + juce::String (f.loudnessRangeLu, 1)
               + " LU   true peak " + value (f.truePeakDbtp, "dBTP") + "   peak " + value (f.samplePeakDbfs, "dBFS");
    }

    juce::Font font (float height, bool bold = false)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                           bold ? juce::Font::bold : juce::Font::plain);
    }

    void drawDashedLine (juce::Graphics& g, juce::Line<float> line, float thickness)
    {
        const float dashes[] = { 8.0f, 6.0f };
        g.drawDashedLine (line, dashes, 2, thickness);
    }

    /** One panel's plotting area and its three scales: seconds, sample values and LUFS. */
    struct Panel
    {
        juce::Rectangle<float> plot;
        double totalSeconds;
        juce::Range<double> lufsScale;

        // Linear in time; drawMasterPlot passes at least 0.1 s, so the division is never by zero.
        float xOf (double seconds) const { return plot.getX() + (float) (seconds / totalSeconds) * plot.getWidth(); }
        // Full scale, +1 and -1, lands on the plot's top and bottom edges.
        float yOfSample (float v) const { return plot.getCentreY() - v * plot.getHeight() * 0.5f; }
        float yOfLufs (double lufs) const
        {
            // Loudness outside the scale is pinned to the nearer edge instead of being drawn
            // outside the plot.
            const auto clamped = juce::jlimit (lufsScale.getStart(), lufsScale.getEnd(), lufsScale.clipValue (lufs));
            return plot.getBottom()
                   - (float) ((clamped - lufsScale.getStart()) / lufsScale.getLength()) * plot.getHeight();
        }
    };

    /** Seconds along the bottom, LUFS on the right, full scale on the left. */
    void drawGrid (juce::Graphics& g, const Panel& p)
    {
        const auto& plot = p.plot;
        g.setFont (font (14.0f));
        const auto secondsStep = timeAxisStep (p.totalSeconds);
        // The small epsilon keeps the last gridline when totalSeconds is an exact multiple of the
        // step but rounding makes i * step slightly larger.
        for (auto i = 0; i * secondsStep <= p.totalSeconds + 1.0e-9; ++i)
        {
            const auto s = i * secondsStep;
            const auto x = p.xOf (s);
            g.setColour (gridColour);
            g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
            g.setColour (dimText);
            g.drawText (timeAxisLabel (s, secondsStep),
                        juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 2.0f, 80.0f, 16.0f),
                        juce::Justification::centred);
        }

        // The scale's ends are multiples of 6, so gridlines fall on both ends.
        for (auto lufs = p.lufsScale.getStart(); lufs <= p.lufsScale.getEnd() + 1.0e-9; lufs += 6.0)
        {
            const auto y = p.yOfLufs (lufs);
            g.setColour (gridColour);
            g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
            g.setColour (loudnessColour.withAlpha (0.8f));
            g.drawText (juce::String ((int) lufs),
                        juce::Rectangle<float> (plot.getRight() + 6.0f, y - 8.0f, 52.0f, 16.0f),
                        juce::Justification::centredLeft);
        }
        g.setColour (loudnessColour.withAlpha (0.8f));
        g.drawText ("LUFS", juce::Rectangle<float> (plot.getRight() + 6.0f, plot.getY() - 24.0f, 52.0f, 16.0f),
                    juce::Justification::centredLeft);

        g.setColour (dimText);
        // Both full-scale edges are labelled 0 dB.
        for (const auto value : { 1.0f, -1.0f })
            g.drawText ("0 dB", juce::Rectangle<float> (plot.getX() - 60.0f, p.yOfSample (value) - 8.0f, 54.0f, 16.0f),
                        juce::Justification::centredRight);
    }

    /** The waveform envelope, one vertical line per column, and the ceiling above and below. */
    void drawWaveform (juce::Graphics& g, const Panel& p, const LevelTimeline& timeline, const Caption& caption)
    {
        g.setColour (waveColour);
        const auto& columns = timeline.getColumns();
        // The seconds one column covers: the frames per column over the sample rate.
        const auto columnSeconds = timeline.getFramesPerColumn() / timeline.getSampleRate();
        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto x0 = p.xOf ((double) i * columnSeconds);
            // Each column is at least one pixel wide and one tall, so narrow columns and flat
            // passages still show.
            const auto x1 = juce::jmax (x0 + 1.0f, p.xOf ((double) (i + 1) * columnSeconds));
            // Clamping to ±1.05 keeps samples over full scale, and a column's initial extremes,
            // close to the plot's edges.
            const auto top = p.yOfSample (juce::jlimit (-1.05f, 1.05f, columns[i].maximum));
            const auto bottom = p.yOfSample (juce::jlimit (-1.05f, 1.05f, columns[i].minimum));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, top, x1, juce::jmax (bottom, top + 1.0f)));
        }

        // Decibels to a linear sample value: -1 dBTP gives about 0.891.
        const auto ceiling = (float) std::pow (10.0, caption.ceilingDbtp / 20.0);
        g.setColour (ceilingColour);
        for (const auto sign : { 1.0f, -1.0f })
            drawDashedLine (
                g, { p.plot.getX(), p.yOfSample (sign * ceiling), p.plot.getRight(), p.yOfSample (sign * ceiling) },
                1.2f);
        g.setFont (font (14.0f));
        g.drawText ("ceiling " + juce::String (caption.ceilingDbtp, 1) + " dBTP",
                    juce::Rectangle<float> (p.plot.getX() + 6.0f, p.yOfSample (ceiling) - 18.0f, 200.0f, 16.0f),
                    juce::Justification::centredLeft);
    }

    /** The target line and the short-term loudness curve. */
    void drawLoudness (juce::Graphics& g, const Panel& p, const LevelTimeline& timeline, const Caption& caption)
    {
        if (caption.hasTarget)
        {
            g.setColour (targetColour);
            const auto y = p.yOfLufs (caption.targetLufs);
            drawDashedLine (g, { p.plot.getX(), y, p.plot.getRight(), y }, 2.0f);
            g.drawText ("target " + juce::String (caption.targetLufs, 1) + " LUFS",
                        juce::Rectangle<float> (p.plot.getRight() - 206.0f, y - 18.0f, 200.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        juce::Path curve;
        auto drawing = false;
        for (const auto& step : timeline.getSteps())
        {
            // Non-finite steps, or steps below the scale, end the current sub-path, so silence
            // leaves a gap rather than a line down to the floor.
            if (! std::isfinite (step.shortTermLufs) || step.shortTermLufs < p.lufsScale.getStart())
            {
                drawing = false;
                continue;
            }
            const auto point = juce::Point<float> (p.xOf (step.endSeconds), p.yOfLufs (step.shortTermLufs));
            if (drawing)
                curve.lineTo (point);
            else
                curve.startNewSubPath (point);
            drawing = true;
        }
        g.setColour (loudnessColour);
        g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved));
    }

    /** True-peak overs: a red mark at the top and a tint over every step above the ceiling;
        returns how many steps went over. */
    int drawOvers (juce::Graphics& g, const Panel& p, const LevelTimeline& timeline, const Caption& caption)
    {
        auto overs = 0;
        for (const auto& step : timeline.getSteps())
        {
            // Written as a negation so that a NaN true peak counts as not over.
            if (! (step.truePeakDbtp > caption.ceilingDbtp))
                continue;
            ++overs;
            // Tints the 100 ms that end at the step, at least three pixels wide so one over stays
            // visible.
            const auto x0 = p.xOf (step.endSeconds - stepSeconds);
            const auto x1 = juce::jmax (x0 + 3.0f, p.xOf (step.endSeconds));
            g.setColour (overColour.withAlpha (0.18f));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, p.plot.getY(), x1, p.plot.getBottom()));
            g.setColour (overColour);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, p.plot.getY() - 8.0f, x1, p.plot.getY()));
        }
        return overs;
    }

    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const LevelTimeline& timeline, double totalSeconds,
                    const juce::String& title, const LoudnessFigures& figures, const Caption& caption,
                    juce::Range<double> lufsScale)
    {
        g.setColour (panelBackground);
        g.fillRect (area);

        // The header keeps 380 px on the right for the verdict on overs and 110 px on the left for
        // the title; the figures take the rest.
        auto header = area.removeFromTop (34).reduced (12, 0);
        const auto overLabel = header.removeFromRight (380).toFloat();
        g.setColour (textColour);
        g.setFont (font (20.0f, true));
        g.drawText (title, header.removeFromLeft (110), juce::Justification::centredLeft);
        g.setFont (font (17.0f));
        g.setColour (dimText);
        g.drawText (figuresText (figures), header, juce::Justification::centredLeft);

        // Insets of 64 px leave room for the level labels on the left and the LUFS labels on the
        // right; the trimmed bottom holds the time labels.
        const Panel panel { area.reduced (64, 10).withTrimmedBottom (18).toFloat(), totalSeconds, lufsScale };
        drawGrid (g, panel);
        drawWaveform (g, panel, timeline, caption);
        drawLoudness (g, panel, timeline, caption);
        // Drawn last, so the marks for overs sit on top of the curves; the count chooses the
        // verdict.
        const auto overs = drawOvers (g, panel, timeline, caption);

        g.setFont (font (16.0f, true));
        g.setColour (overs > 0 ? overColour : targetColour);
        // The count is of 100 ms steps, so 7 means seven steps with a true peak above the ceiling.
        g.drawText (overs > 0 ? "true peak over the ceiling in " + juce::String (overs) + " x 100 ms"
                              : juce::String ("no true peak over the ceiling"),
                    overLabel, juce::Justification::centredRight);
    }
} // namespace

//==============================================================================
LevelTimeline::LevelTimeline (int numChannels, double rate, juce::int64 expectedFrames)
    : channels (juce::jmax (1, numChannels))
    , sampleRate (rate)
    , framesPerColumn ((int) juce::jmax ((juce::int64) 1, (expectedFrames + columnsPerTake - 1) / columnsPerTake))
{
}

// A new column opens whenever inColumn is zero, and inColumn wraps at framesPerColumn. Each column
// therefore covers that many frames, however the frames are split across calls. Only the channels
// held by both the timeline and the buffer are read.
void LevelTimeline::addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
    {
        if (inColumn == 0)
            columns.push_back ({ std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() });
        auto& column = columns.back();
        for (int ch = 0; ch < juce::jmin (channels, buffer.getNumChannels()); ++ch)
        {
            const auto x = buffer.getSample (ch, start + i);
            column.minimum = juce::jmin (column.minimum, x);
            column.maximum = juce::jmax (column.maximum, x);
        }
        inColumn = (inColumn + 1) % framesPerColumn;
    }
    framesAdded += numFrames;
}

//==============================================================================
juce::Image drawMasterPlot (const LevelTimeline& input, const LevelTimeline& master, const RenderReport& report,
                            int width, int height)
{
    // The image is created cleared, then filled with the background colour.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto caption = captionOf (report);
    const auto& target = report.target;
    const auto nameOf = [] (const juce::String& path) { return path.fromLastOccurrenceOf ("/", false, false); };
    auto area = image.getBounds().reduced (16);
    // An active target needs a third header line for the settings, hence the taller header.
    auto header = area.removeFromTop (target.active ? 78 : 56);

    g.setColour (textColour);
    g.setFont (font (22.0f, true));
    g.drawText (nameOf (report.inputFile) + "  ->  " + nameOf (report.outputFile), header.removeFromTop (28),
                juce::Justification::centredLeft);
    g.setFont (font (17.0f));
    // The line is dim when no target loudness was measured; otherwise its colour shows whether the
    // target was reached.
    g.setColour (! caption.hasTarget ? dimText : caption.reached ? targetColour : overColour);
    g.drawText (target.active ? "target " + describeTarget (report)
                              : juce::String ("no target: the plug-in's own result"),
                header.removeFromTop (24), juce::Justification::centredLeft);
    if (target.active)
    {
        g.setColour (dimText);
        g.drawText ("settings: " + describeMoves (target), header.removeFromTop (24), juce::Justification::centredLeft);
    }

    // The longer of the two timelines, in seconds at the master's rate and at least 0.1 s; both
    // panels use it, so their time axes line up.
    const auto totalSeconds = juce::jmax (0.1, (double) juce::jmax (input.getFramesAdded(), master.getFramesAdded())
                                                   / master.getSampleRate());
    // One scale for both panels, so equal loudness sits at equal height in each.
    const auto scale = loudnessScale (input, master, caption);

    area.removeFromTop (8);
    // The two panels split the remaining height equally, with 12 px between them.
    const auto panelHeight = (area.getHeight() - 12) / 2;
    drawPanel (g, area.removeFromTop (panelHeight), input, totalSeconds, "Input", report.input, caption, scale);
    area.removeFromTop (12);
    drawPanel (g, area, master, totalSeconds, "Master", report.output, caption, scale);
    return image;
}

double timeAxisStep (double totalSeconds)
{
    // Steps a reader counts in, the least that keeps the labels to about ten.
    static constexpr double steps[] = { 0.1,    0.2,    0.5,    1.0,     2.0,     5.0,     10.0,
                                        15.0,   30.0,   60.0,   120.0,   300.0,   600.0,   900.0,
                                        1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0, 86400.0 };
    // Picks the first step that gives at most ten intervals: 45 s gives 5 s (9 intervals).
    for (const auto step : steps)
        if (totalSeconds / step <= 10.0)
            return step;
    // Beyond ten days the step is a whole number of days: 2000000 s gives 3 days (259200 s).
    return std::ceil (totalSeconds / 10.0 / 86400.0) * 86400.0;
}

juce::String timeAxisLabel (double seconds, double step)
{
    // Below a minute the labels are in seconds, with one decimal when the step is under a second.
    if (step < 60.0)
        return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
    const auto minutes = juce::roundToInt (seconds / 60.0);
    if (minutes < 60)
        return juce::String (minutes) + " min";
    // Minutes are rounded first: 150 minutes reads "2 h 30 min", and 120 minutes reads "2 h".
    return juce::String (minutes / 60) + " h" + (minutes % 60 != 0 ? " " + juce::String (minutes % 60) + " min" : "");
}

juce::Result writePlot (const juce::File& file, const juce::Image& image, bool* replaced)
{
    // The picture is encoded in memory first, so a failed encoding never touches the file.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        return juce::Result::fail ("cannot encode the picture");
    return AtomicFile::write (file, png.getData(), png.getDataSize(), replaced);
}
} // namespace orvane::render

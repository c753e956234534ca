#include "Plot.h"

#include "AudioFileIO.h"

#include <algorithm>
#include <cmath>

namespace orvane::render
{
namespace
{
    constexpr int columnsPerTake = 1600;

    // Short-term loudness as the loudness meters of the R128 family show it: a 3 s window,
    // read every 100 ms.
    constexpr double stepSeconds = 0.1;

    const juce::Colour background (0xff14171c), panelBackground (0xff1c2027), gridColour (0xff2c323b),
        textColour (0xffd8dde4), dimText (0xff8a939f), waveColour (0xff4f7fa8), loudnessColour (0xfff0b43c),
        targetColour (0xff6fd08c), ceilingColour (0xffb0b8c4), overColour (0xffff4d4d);

    /** The LUFS scale of the loudness curves, in 6 LU steps: from a little under the quietest
        typical reading (the tenth percentile, so a fade-in does not stretch it) to a little above
        the loudest reading or the target; at least 42 LU, at most 78. */
    juce::Range<double> loudnessScale (const LevelTimeline& a, const LevelTimeline& b, const PlotCaption& caption)
    {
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
            bottom = juce::jmin (bottom, readings[readings.size() / 10]);
        }

        top = std::ceil ((top + 3.0) / 6.0) * 6.0;
        bottom = juce::jlimit (top - 78.0, top - 42.0, std::floor ((bottom - 6.0) / 6.0) * 6.0);
        return { bottom, top };
    }

    juce::String figuresText (const LoudnessFigures& f)
    {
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

    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const LevelTimeline& timeline, double totalSeconds,
                    const juce::String& title, const LoudnessFigures& figures, const PlotCaption& caption,
                    juce::Range<double> lufsScale)
    {
        g.setColour (panelBackground);
        g.fillRect (area);

        auto header = area.removeFromTop (34).reduced (12, 0);
        const auto overLabel = header.removeFromRight (380).toFloat();
        g.setColour (textColour);
        g.setFont (font (20.0f, true));
        g.drawText (title, header.removeFromLeft (110), juce::Justification::centredLeft);
        g.setFont (font (17.0f));
        g.setColour (dimText);
        g.drawText (figuresText (figures), header, juce::Justification::centredLeft);

        auto plot = area.reduced (64, 10).withTrimmedBottom (18).toFloat();
        const auto ceiling = (float) std::pow (10.0, caption.ceilingDbtp / 20.0);
        const auto xOf = [&] (double seconds)
        { return plot.getX() + (float) (seconds / totalSeconds) * plot.getWidth(); };
        const auto yOfSample = [&] (float v) { return plot.getCentreY() - v * plot.getHeight() * 0.5f; };
        const auto yOfLufs = [&] (double lufs)
        {
            const auto clamped = juce::jlimit (lufsScale.getStart(), lufsScale.getEnd(), lufsScale.clipValue (lufs));
            return plot.getBottom()
                   - (float) ((clamped - lufsScale.getStart()) / lufsScale.getLength()) * plot.getHeight();
        };

        // Grid: seconds along the bottom, LUFS on the right.
        g.setFont (font (14.0f));
        const auto secondsStep = totalSeconds > 120.0  ? 30.0
                                 : totalSeconds > 40.0 ? 10.0
                                 : totalSeconds > 8.0  ? 2.0
                                                       : 0.5;
        for (auto s = 0.0; s <= totalSeconds + 1.0e-9; s += secondsStep)
        {
            const auto x = xOf (s);
            g.setColour (gridColour);
            g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
            g.setColour (dimText);
            g.drawText (juce::String (s, secondsStep < 1.0 ? 1 : 0) + " s",
                        juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 2.0f, 80.0f, 16.0f),
                        juce::Justification::centred);
        }

        for (auto lufs = lufsScale.getStart(); lufs <= lufsScale.getEnd() + 1.0e-9; lufs += 6.0)
        {
            const auto y = yOfLufs (lufs);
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

        // Sample scale on the left: full scale and the ceiling.
        g.setColour (dimText);
        for (const auto& [value, label] :
             { std::pair<float, juce::String> { 1.0f, "0 dB" }, std::pair<float, juce::String> { 0.0f, "" },
               std::pair<float, juce::String> { -1.0f, "0 dB" } })
            if (label.isNotEmpty())
                g.drawText (label, juce::Rectangle<float> (plot.getX() - 60.0f, yOfSample (value) - 8.0f, 54.0f, 16.0f),
                            juce::Justification::centredRight);

        // The waveform envelope, one vertical line per column.
        g.setColour (waveColour);
        const auto& columns = timeline.getColumns();
        const auto columnSeconds = timeline.getFramesPerColumn() / timeline.getSampleRate();
        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto x0 = xOf ((double) i * columnSeconds);
            const auto x1 = juce::jmax (x0 + 1.0f, xOf ((double) (i + 1) * columnSeconds));
            const auto top = yOfSample (juce::jlimit (-1.05f, 1.05f, columns[i].maximum));
            const auto bottom = yOfSample (juce::jlimit (-1.05f, 1.05f, columns[i].minimum));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, top, x1, juce::jmax (bottom, top + 1.0f)));
        }

        // The ceiling, above and below.
        g.setColour (ceilingColour);
        for (const auto sign : { 1.0f, -1.0f })
            drawDashedLine (g, { plot.getX(), yOfSample (sign * ceiling), plot.getRight(), yOfSample (sign * ceiling) },
                            1.2f);
        g.setFont (font (14.0f));
        g.drawText ("ceiling " + juce::String (caption.ceilingDbtp, 1) + " dBTP",
                    juce::Rectangle<float> (plot.getX() + 6.0f, yOfSample (ceiling) - 18.0f, 200.0f, 16.0f),
                    juce::Justification::centredLeft);

        // The target line and the short-term loudness.
        if (caption.hasTarget)
        {
            g.setColour (targetColour);
            const auto y = yOfLufs (caption.targetLufs);
            drawDashedLine (g, { plot.getX(), y, plot.getRight(), y }, 2.0f);
            g.drawText ("target " + juce::String (caption.targetLufs, 1) + " LUFS",
                        juce::Rectangle<float> (plot.getRight() - 206.0f, y - 18.0f, 200.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        juce::Path curve;
        auto drawing = false;
        for (const auto& step : timeline.getSteps())
        {
            if (! std::isfinite (step.shortTermLufs) || step.shortTermLufs < lufsScale.getStart())
            {
                drawing = false;
                continue;
            }
            const auto point = juce::Point<float> (xOf (step.endSeconds), yOfLufs (step.shortTermLufs));
            if (drawing)
                curve.lineTo (point);
            else
                curve.startNewSubPath (point);
            drawing = true;
        }
        g.setColour (loudnessColour);
        g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved));

        // True-peak overs: a red mark at the top and a tint over every step above the ceiling.
        auto overs = 0;
        for (size_t i = 0; i < timeline.getSteps().size(); ++i)
        {
            const auto& step = timeline.getSteps()[i];
            if (! (step.truePeakDbtp > caption.ceilingDbtp))
                continue;
            ++overs;
            const auto x0 = xOf (step.endSeconds - stepSeconds);
            const auto x1 = juce::jmax (x0 + 3.0f, xOf (step.endSeconds));
            g.setColour (overColour.withAlpha (0.18f));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, plot.getY(), x1, plot.getBottom()));
            g.setColour (overColour);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, plot.getY() - 8.0f, x1, plot.getY()));
        }

        g.setFont (font (16.0f, true));
        g.setColour (overs > 0 ? overColour : targetColour);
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
    , framesPerStep (juce::jmax (1, (int) std::lround (stepSeconds * rate)))
{
    if (rate >= 1.0)
        state = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (rate),
                              EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
}

LevelTimeline::~LevelTimeline()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LevelTimeline::feedMeter (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (state == nullptr || numFrames <= 0)
        return;

    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* src = buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1), start);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) ch] = src[i];
    }
    ebur128_add_frames_float (state, interleaved.data(), (size_t) numFrames);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto peak = 0.0;
        if (ebur128_prev_true_peak (state, (unsigned int) ch, &peak) == EBUR128_SUCCESS)
            stepPeak = juce::jmax (stepPeak, peak);
    }
}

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

    // The meter is fed up to each step's end, read there, and fed on.
    auto done = 0;
    while (done < numFrames)
    {
        const auto n = juce::jmin (numFrames - done, framesPerStep - inStep);
        feedMeter (buffer, start + done, n);
        done += n;
        inStep += n;
        framesAdded += n;

        if (inStep == framesPerStep)
        {
            auto shortTerm = -std::numeric_limits<double>::infinity();
            if (state != nullptr)
                ebur128_loudness_shortterm (state, &shortTerm);
            steps.push_back ({ (double) framesAdded / sampleRate, shortTerm, linearToDecibels (stepPeak) });
            inStep = 0;
            stepPeak = 0.0;
        }
    }
}

//==============================================================================
juce::Image drawMasterPlot (const LevelTimeline& input, const LevelTimeline& master, const PlotCaption& caption,
                            int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto area = image.getBounds().reduced (16);
    auto header = area.removeFromTop (caption.settingsLine.isNotEmpty() ? 78 : 56);

    g.setColour (textColour);
    g.setFont (font (22.0f, true));
    g.drawText (caption.inputName + "  ->  " + caption.outputName, header.removeFromTop (28),
                juce::Justification::centredLeft);
    g.setFont (font (17.0f));
    g.setColour (! caption.hasTarget ? dimText : caption.reached ? targetColour : overColour);
    g.drawText (caption.targetLine.isNotEmpty() ? caption.targetLine
                                                : juce::String ("no target: the plug-in's own result"),
                header.removeFromTop (24), juce::Justification::centredLeft);
    if (caption.settingsLine.isNotEmpty())
    {
        g.setColour (dimText);
        g.drawText (caption.settingsLine, header.removeFromTop (24), juce::Justification::centredLeft);
    }

    const auto totalSeconds = juce::jmax (0.1, (double) juce::jmax (input.getFramesAdded(), master.getFramesAdded())
                                                   / master.getSampleRate());
    const auto scale = loudnessScale (input, master, caption);

    area.removeFromTop (8);
    const auto panelHeight = (area.getHeight() - 12) / 2;
    drawPanel (g, area.removeFromTop (panelHeight), input, totalSeconds, "Input", caption.input, caption, scale);
    area.removeFromTop (12);
    drawPanel (g, area, master, totalSeconds, "Master", caption.output, caption, scale);
    return image;
}

juce::Result writePlot (const juce::File& file, const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        return juce::Result::fail ("cannot encode the picture");
    return AtomicFile::write (file, png.getData(), png.getDataSize());
}
} // namespace orvane::render

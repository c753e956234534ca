#pragma once

#include "LoudnessMeter.h"
#include "Report.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvane::render
{
/**
    What a picture of a programme needs, gathered while it plays: the waveform envelope
    (lowest and highest sample of each short column), and every 100 ms the short-term
    loudness (3 s window) and the highest true peak, which its meter gives once it has
    measured the whole programme.
*/
class LevelTimeline final
{
public:
    /** expectedFrames sets the column width, so a take of any length gives about the same detail. */
    LevelTimeline (int numChannels, double sampleRate, juce::int64 expectedFrames);

    void addFrames (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    struct Column
    {
        float minimum = 0.0f, maximum = 0.0f;
    };

    using Step = ProgrammeMeter::Step;

    /** The meter's readings, once it has measured the programme the timeline saw. */
    void setSteps (std::vector<Step> readings) { steps = std::move (readings); }

    const std::vector<Column>& getColumns() const noexcept { return columns; }
    const std::vector<Step>& getSteps() const noexcept { return steps; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getFramesAdded() const noexcept { return framesAdded; }
    int getFramesPerColumn() const noexcept { return framesPerColumn; }

private:
    int channels;
    double sampleRate;
    int framesPerColumn;
    std::vector<Column> columns;
    std::vector<Step> steps;
    juce::int64 framesAdded = 0;
    int inColumn = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelTimeline)
};

/**
    Draws input and master one above the other: the waveform envelope with the ceiling, the
    short-term loudness against the target line, the true-peak overs above the ceiling marked
    in red, and the summary figures from the report. Uses the framework's own graphics only.
*/
juce::Image drawMasterPlot (const LevelTimeline& input, const LevelTimeline& master, const RenderReport& report,
                            int width = 1600, int height = 900);

/** The time axis' step: the least of the steps a reader counts in (0.1 s ... 1, 2, 5, 10, 15,
    30 s, 1, 2, 5, 10, 15, 30 min, 1 h ...) that keeps it to ten labels at most. */
double timeAxisStep (double totalSeconds);

/** A time axis label at that step ("2.5 s", "40 s", "15 min", "1 h 30 min"). */
juce::String timeAxisLabel (double seconds, double step);

/** Writes the picture as a PNG, all or nothing; replaced (when given) tells whether a file was there. */
juce::Result writePlot (const juce::File& file, const juce::Image& image, bool* replaced = nullptr);
} // namespace orvane::render

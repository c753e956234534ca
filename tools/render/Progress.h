#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace orvane::render
{
/**
    Shows render progress on standard error: a bar redrawn in place on a terminal, plain
    lines at every quarter otherwise (logs and pipes), nothing when quiet.
*/
class ProgressDisplay final
{
public:
    enum class Style
    {
        bar,
        lines,
        silent
    };

    ProgressDisplay (std::ostream& stream, Style style);

    void start (const juce::String& name, double sampleRate);
    void update (juce::int64 framesDone, juce::int64 framesTotal);
    void finish();

    /** Audio seconds rendered per second of wall time since start(). */
    double getRealtimeFactor() const;

private:
    void draw (juce::int64 framesDone, juce::int64 framesTotal);

    std::ostream& out;
    Style style;
    juce::String name;
    double sampleRate = 1.0;
    double startMs = 0.0, lastDrawMs = 0.0;
    juce::int64 lastFrames = 0;
    int lastQuarter = -1;
    bool drawn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};

/** True when standard error is a terminal. */
bool standardErrorIsTerminal();
} // namespace orvane::render

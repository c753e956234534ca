#include "Progress.h"

#include <unistd.h>

namespace orvane::render
{
bool standardErrorIsTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

ProgressDisplay::ProgressDisplay (std::ostream& stream, Style s)
    : out (stream)
    , style (s)
{
}

void ProgressDisplay::start (const juce::String& fileName, double rate)
{
    name = fileName;
    sampleRate = rate > 0.0 ? rate : 1.0;
    startMs = lastDrawMs = juce::Time::getMillisecondCounterHiRes();
    lastFrames = 0;
    lastQuarter = -1;
    drawn = false;
}

double ProgressDisplay::getRealtimeFactor() const
{
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    const auto audioSeconds = (double) lastFrames / sampleRate;
    return elapsedSeconds > 0.0 ? audioSeconds / elapsedSeconds : 0.0;
}

void ProgressDisplay::update (juce::int64 framesDone, juce::int64 framesTotal)
{
    lastFrames = framesDone;
    if (style == Style::silent || framesTotal <= 0)
        return;

    if (style == Style::lines)
    {
        const auto quarter = (int) (4 * framesDone / framesTotal);
        if (quarter > lastQuarter && quarter > 0)
        {
            lastQuarter = quarter;
            draw (framesDone, framesTotal);
        }
        return;
    }

    // A terminal redraw costs more than a block; ten a second reads as smooth.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastDrawMs >= 100.0 || framesDone == framesTotal)
    {
        lastDrawMs = now;
        draw (framesDone, framesTotal);
    }
}

void ProgressDisplay::draw (juce::int64 framesDone, juce::int64 framesTotal)
{
    const auto fraction = juce::jlimit (0.0, 1.0, (double) framesDone / (double) framesTotal);
    const auto percent = juce::roundToInt (fraction * 100.0);
    const auto speed = juce::String (getRealtimeFactor(), 1) + "x realtime";

    if (style == Style::lines)
    {
        out << name << ": " << percent << "% (" << speed << ")\n" << std::flush;
        return;
    }

    constexpr int width = 30;
    const auto filled = juce::roundToInt (fraction * width);
    juce::String bar;
    bar << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled);
    out << "\r" << name << " [" << bar << "] " << juce::String (percent).paddedLeft (' ', 3) << "%  " << speed
        << "\x1b[K" << std::flush;
    drawn = true;
}

void ProgressDisplay::finish()
{
    if (style == Style::bar && drawn)
        out << "\n" << std::flush;
    drawn = false;
}
} // namespace orvane::render

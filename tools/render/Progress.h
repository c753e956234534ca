#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <ostream>
#include <vector>

namespace orvane::render
{
/**
    Shows render progress on standard error, per file and in total, for files that render
    one after the other or at the same time on several threads: a line redrawn in place on a
    terminal, plain lines at every quarter of a pass otherwise (logs and pipes), nothing when
    quiet. Every method may be called from any thread.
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

    /** The number of files the run will render, of equal weight. */
    void begin (int totalFiles);

    /** The files the run will render, each weighted by its length (seconds of audio), so a
        long take counts for more of the total than a short one. */
    void begin (const std::vector<double>& lengths);

    void startFile (int index, const juce::String& name);
    void update (int index, int pass, juce::int64 framesDone, juce::int64 framesTotal);
    /** How a file's render ended, for the words the display uses. */
    enum class Ending
    {
        done,
        failed,
        interrupted
    };

    void finishFile (int index, int passes, Ending ending = Ending::done);

    /** Ends the display's line, so what follows starts on a line of its own. */
    void finish();

    /** Writes text to a stream without tearing the display's line (the display redraws after). */
    void print (std::ostream& stream, const juce::String& text);

private:
    struct File
    {
        juce::String name;
        int pass = 0;
        double fraction = 0.0;
        double shown = 0.0; // of the whole file, never going back
        int lastQuarter = -1;
        bool active = false;
        bool finished = false;
        double weight = 1.0;
    };

    double totalFraction() const;

    /** "about 1 min 20 s left", from the time so far and the share done; empty while too early to say. */
    juce::String timeLeft (double total) const;
    void drawLine();
    void clearLine();

    std::ostream& out;
    Style style;
    std::mutex lock;
    std::vector<File> files;
    int filesDone = 0;
    double lastDrawMs = 0.0;
    double startMs = 0.0;
    bool drawn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};

/** True when standard error is a terminal. */
bool standardErrorIsTerminal();
} // namespace orvane::render

/*
 * Tracks the progress of each file under one mutex and shows it as a terminal bar redrawn in
 * place, as log lines at each quarter of a pass, or not at all. begin sizes the file table and
 * sets each file's weight and the start time. startFile, update and finishFile then change one
 * entry by its index. totalFraction folds all entries into one weighted share, which also drives
 * the time estimate. drawLine and clearLine rely on their caller already holding the lock, and
 * print clears the bar first so other text does not run into it.
 */
#include "Progress.h"

#include <unistd.h>

namespace orvane::render
{
namespace
{
    // Most takes settle in two to four passes. The first plays the whole chain; most later
    // ones replay the output stage alone, at about half its cost. A file past the expected
    // passes is assumed to need one more, so the total keeps moving rather than sitting at 99 %.
    constexpr int expectedPasses = 4;
    constexpr double laterPassCost = 0.5;

    /** How far a file is, counting the work of the passes it may still need. */
    double fileFraction (int pass, double passFraction)
    {
        // A pass of 0 or below is treated as the first pass.
        pass = juce::jmax (1, pass);
        // Counts work in units of one full pass: pass 1 at half way gives 0.5, and pass 3 at half
        // way gives 1 + 0.5 × 1.5 = 1.75.
        const auto done = pass == 1 ? passFraction : 1.0 + laterPassCost * ((double) (pass - 2) + passFraction);
        const auto passes = pass < expectedPasses ? expectedPasses : pass + 1;
        // Four expected passes make 1 + 0.5 × 3 = 2.5 units, so pass 3 at half way gives 1.75 /
        // 2.5 = 0.7.
        const auto expected = 1.0 + laterPassCost * (double) (passes - 1);
        // Capped at 0.99 because only finishFile counts a file as complete.
        return juce::jmin (0.99, done / expected);
    }

    juce::String duration (double seconds)
    {
        // 0.4 s rounds to 0 and is shown as "1 s"; 125 s gives "2 min 5 s"; 3725 s gives "1 h 2
        // min".
        const auto whole = juce::roundToInt (seconds);
        if (whole < 60)
            return juce::String (juce::jmax (1, whole)) + " s";
        if (whole < 3600)
            return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";
        return juce::String (whole / 3600) + " h " + juce::String ((whole % 3600) / 60) + " min";
    }
} // namespace

bool standardErrorIsTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

ProgressDisplay::ProgressDisplay (std::ostream& stream, Style s)
    : out (stream)
    , style (s)
{
}

void ProgressDisplay::begin (int totalFiles)
{
    // Each file gets a weight of 1.0, and a negative count means no files.
    begin (std::vector<double> ((size_t) juce::jmax (0, totalFiles), 1.0));
}

void ProgressDisplay::begin (const std::vector<double>& lengths)
{
    const std::scoped_lock guard (lock);
    // Resets every entry, so names, passes and finished flags from an earlier run are dropped.
    files.assign (lengths.size(), {});
    // A file whose length is unknown counts as the average of the others.
    auto known = 0.0;
    auto count = 0;
    for (const auto length : lengths)
        if (length > 0.0)
        {
            known += length;
            ++count;
        }
    // Lengths {60, 0, 120} give a fallback of 90, so the unknown file weighs 90.
    const auto fallback = count > 0 ? known / count : 1.0;
    for (size_t i = 0; i < lengths.size(); ++i)
        files[i].weight = lengths[i] > 0.0 ? lengths[i] : fallback;
    filesDone = 0;
    startMs = juce::Time::getMillisecondCounterHiRes();
}

juce::String ProgressDisplay::timeLeft (double total) const
{
    // Before a few seconds and a few percent the rate says little.
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    if (total < 0.03 || elapsed < 2.0 || total >= 1.0)
        return {};
    // After 30 s at 25 %, the estimate is 30 × 0.75 / 0.25 = 90 s, shown as "about 1 min 30 s
    // left".
    return "about " + duration (elapsed * (1.0 - total) / total) + " left";
}

void ProgressDisplay::startFile (int index, const juce::String& name)
{
    const std::scoped_lock guard (lock);
    // An index outside the range given to begin is ignored here, as it is in update and
    // finishFile.
    if (index < 0 || index >= (int) files.size())
        return;
    auto& file = files[(size_t) index];
    file.name = name;
    file.pass = 1;
    file.fraction = file.shown = 0.0;
    file.lastQuarter = -1;
    file.active = true;
}

double ProgressDisplay::totalFraction() const
{
    auto sum = 0.0, weights = 0.0;
    for (const auto& file : files)
    {
        weights += file.weight;
        // Finished files count in full, active files count their shown share, and files not yet
        // started count nothing.
        sum += file.weight * (file.finished ? 1.0 : file.active ? file.shown : 0.0);
    }
    // Weights of 120 and 60, with the first file at 0.5 and the second finished, give (60 + 60) /
    // 180 = 0.67.
    return weights > 0.0 ? juce::jlimit (0.0, 1.0, sum / weights) : 0.0;
}

void ProgressDisplay::update (int index, int pass, juce::int64 framesDone, juce::int64 framesTotal)
{
    if (style == Style::silent || framesTotal <= 0)
        return;

    const std::scoped_lock guard (lock);
    if (index < 0 || index >= (int) files.size())
        return;

    auto& file = files[(size_t) index];
    // A new pass starts its quarters again, so each pass prints its own 25 % to 100 % lines.
    if (pass != file.pass)
        file.lastQuarter = -1;
    file.pass = pass;
    file.fraction = juce::jlimit (0.0, 1.0, (double) framesDone / (double) framesTotal);
    // Entering pass 4 moves the file from pass 3 at 1.0 (2.0 / 2.5 = 0.8) to pass 4 at 0 (2.0 /
    // 3.0 = 0.67); the maximum keeps the display at 0.8.
    file.shown = juce::jmax (file.shown, fileFraction (pass, file.fraction));

    if (style == Style::lines)
    {
        // 300 of 1000 frames gives quarter 1. Quarter 0 is never printed.
        const auto quarter = (int) (4 * framesDone / framesTotal);
        if (quarter > file.lastQuarter && quarter > 0)
        {
            file.lastQuarter = quarter;
            const auto total = totalFraction();
            const auto left = timeLeft (total);
            out << file.name << ": pass " << pass << ", " << juce::roundToInt (file.fraction * 100.0) << "% (all files "
                << juce::roundToInt (total * 100.0) << "%" << (left.isNotEmpty() ? ", " + left : juce::String())
                << ")\n"
                << std::flush;
        }
        return;
    }

    // A terminal redraw costs more than a block; ten a second reads as smooth.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // lastDrawMs is shared by all files, so threads updating different files together still redraw
    // at most ten times a second.
    if (now - lastDrawMs >= 100.0)
    {
        lastDrawMs = now;
        drawLine();
    }
}

void ProgressDisplay::finishFile (int index, int passes, Ending ending)
{
    const std::scoped_lock guard (lock);
    if (index < 0 || index >= (int) files.size())
        return;

    auto& file = files[(size_t) index];
    file.active = false;
    file.finished = true;
    ++filesDone;

    // Only a finished master is "done"; a file stopped or failed says so, in the same place.
    const auto said =
        ending == Ending::interrupted ? juce::String ("interrupted during pass ") + juce::String (file.pass)
        : ending == Ending::failed    ? juce::String ("failed")
                                      : "done in " + juce::String (passes) + (passes == 1 ? " pass" : " passes");
    // Line style prints the ending once. Bar style redraws so the finished file drops out of the
    // active list.
    if (style == Style::lines)
        out << file.name << ": " << said << " (" << filesDone << " of " << files.size() << " files)\n" << std::flush;
    else if (style == Style::bar)
        drawLine();
}

void ProgressDisplay::drawLine()
{
    constexpr int width = 24;
    const auto total = totalFraction();
    // At 0.5, round(12.0) gives 12 '#' and 12 '-' characters.
    const auto filled = juce::roundToInt (total * width);

    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled)
         << "] " << juce::String (juce::roundToInt (total * 100.0)).paddedLeft (' ', 3) << "%  " << filesDone << "/"
         << (int) files.size() << " files";
    if (const auto left = timeLeft (total); left.isNotEmpty())
        line << ", " << left;

    for (const auto& file : files)
        if (file.active)
            line << "  " << file.name << " pass " << file.pass << " " << juce::roundToInt (file.fraction * 100.0)
                 << "%";

    // "\r" returns to the start of the line, the text is cut to 160 characters, and "\x1b[K"
    // erases whatever an earlier, longer line left behind.
    out << "\r" << line.substring (0, 160) << "\x1b[K" << std::flush;
    drawn = true;
}

void ProgressDisplay::clearLine()
{
    // Only bar style draws in place; drawn stops an empty erase before the first draw or after a
    // clear.
    if (style == Style::bar && drawn)
    {
        out << "\r\x1b[K" << std::flush;
        drawn = false;
    }
}

void ProgressDisplay::finish()
{
    const std::scoped_lock guard (lock);
    clearLine();
}

void ProgressDisplay::print (std::ostream& stream, const juce::String& text)
{
    const std::scoped_lock guard (lock);
    clearLine();
    stream << text << std::flush;
}
} // namespace orvane::render

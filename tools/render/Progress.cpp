#include "Progress.h"

#include <unistd.h>

namespace orvane::render
{
namespace
{
    // Most takes settle in three passes; the estimate only keeps the total moving forward.
    constexpr int expectedPasses = 3;

    /** How far a file is, counting the passes it may still need. */
    double fileFraction (int pass, double passFraction)
    {
        const auto passes = juce::jmax (expectedPasses, pass);
        return juce::jmin (0.99, ((double) juce::jmax (0, pass - 1) + passFraction) / (double) passes);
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
    const std::scoped_lock guard (lock);
    files.assign ((size_t) juce::jmax (0, totalFiles), {});
    filesDone = 0;
}

void ProgressDisplay::startFile (int index, const juce::String& name)
{
    const std::scoped_lock guard (lock);
    if (index < 0 || index >= (int) files.size())
        return;
    files[(size_t) index] = { name, 1, 0.0, 0.0, -1, true };
}

double ProgressDisplay::totalFraction() const
{
    if (files.empty())
        return 0.0;
    auto sum = (double) filesDone;
    for (const auto& file : files)
        if (file.active)
            sum += file.shown;
    return juce::jlimit (0.0, 1.0, sum / (double) files.size());
}

void ProgressDisplay::update (int index, int pass, juce::int64 framesDone, juce::int64 framesTotal)
{
    if (style == Style::silent || framesTotal <= 0)
        return;

    const std::scoped_lock guard (lock);
    if (index < 0 || index >= (int) files.size())
        return;

    auto& file = files[(size_t) index];
    if (pass != file.pass)
        file.lastQuarter = -1;
    file.pass = pass;
    file.fraction = juce::jlimit (0.0, 1.0, (double) framesDone / (double) framesTotal);
    file.shown = juce::jmax (file.shown, fileFraction (pass, file.fraction));

    if (style == Style::lines)
    {
        const auto quarter = (int) (4 * framesDone / framesTotal);
        if (quarter > file.lastQuarter && quarter > 0)
        {
            file.lastQuarter = quarter;
            out << file.name << ": pass " << pass << ", " << juce::roundToInt (file.fraction * 100.0) << "% (all files "
                << juce::roundToInt (totalFraction() * 100.0) << "%)\n"
                << std::flush;
        }
        return;
    }

    // A terminal redraw costs more than a block; ten a second reads as smooth.
    const auto now = juce::Time::getMillisecondCounterHiRes();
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
    ++filesDone;

    // Only a finished master is "done"; a file stopped or failed says so, in the same place.
    const auto said = ending == Ending::interrupted ? juce::String ("interrupted during pass ") + juce::String (file.pass)
                      : ending == Ending::failed    ? juce::String ("failed")
                                                    : "done in " + juce::String (passes)
                                                       + (passes == 1 ? " pass" : " passes");
    if (style == Style::lines)
        out << file.name << ": " << said << " (" << filesDone << " of " << files.size() << " files)\n" << std::flush;
    else if (style == Style::bar)
        drawLine();
}

void ProgressDisplay::drawLine()
{
    constexpr int width = 24;
    const auto total = totalFraction();
    const auto filled = juce::roundToInt (total * width);

    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled)
         << "] " << juce::String (juce::roundToInt (total * 100.0)).paddedLeft (' ', 3) << "%  " << filesDone << "/"
         << (int) files.size() << " files";

    for (const auto& file : files)
        if (file.active)
            line << "  " << file.name << " pass " << file.pass << " " << juce::roundToInt (file.fraction * 100.0)
                 << "%";

    out << "\r" << line.substring (0, 160) << "\x1b[K" << std::flush;
    drawn = true;
}

void ProgressDisplay::clearLine()
{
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

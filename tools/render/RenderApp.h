#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

namespace orvane::render
{
/** Exit statuses of the renderer. */
enum ExitStatus
{
    exitOk = 0,
    exitFileFailed = 1,
    exitUsage = 2,
    exitInterrupted = 130
};

/**
    The whole renderer behind main(): parses the arguments (without the program name),
    renders every input with a fresh processor set up the same way, writes reports to out
    and progress and errors to err. A true stopRequested ends the current file without
    leaving a partial output behind. Needs the framework's message manager (the processor's
    parameter tree uses it).
*/
int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal,
                 const std::atomic<bool>& stopRequested);
} // namespace orvane::render

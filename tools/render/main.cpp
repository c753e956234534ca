#include "Progress.h"
#include "RenderApp.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> stopRequested { false };

extern "C" void requestStop (int)
{
    stopRequested.store (true);
}
} // namespace

int main (int argc, char* argv[])
{
    // Ctrl-C ends the current file cleanly instead of leaving a partial output behind.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    // The processor's parameter tree needs the framework's message manager, as in a host.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    return orvane::render::runRenderer (arguments, std::cout, std::cerr, orvane::render::standardErrorIsTerminal(),
                                        stopRequested);
}

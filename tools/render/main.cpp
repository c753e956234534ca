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
    // Ctrl-C, a kill and a closed terminal end the run cleanly: no partial output is left
    // behind and the masters already finished are named.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::signal (SIGHUP, requestStop);
    // A reader that goes away (a report piped into "head") must not kill the batch: the write
    // fails instead, the run says so and the other takes are still mastered.
    std::signal (SIGPIPE, SIG_IGN);

    // The processor's parameter tree needs the framework's message manager, as in a host.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    return orvane::render::runRenderer (arguments, std::cout, std::cerr, orvane::render::standardErrorIsTerminal(),
                                        stopRequested);
}

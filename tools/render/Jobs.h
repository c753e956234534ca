#pragma once

#include "AudioFileIO.h"
#include "RenderOptions.h"

namespace orvane::render
{
/** One input to master and every file its render writes. */
struct Job
{
    juce::File input, output;
    juce::File plot;    // with --plot
    juce::File state;   // with --save-state and a target
    juce::String error; // set when the job cannot or did not render
};

/** The jobs of a run and the format their masters are written in. */
struct JobPlan
{
    juce::Array<Job> jobs;
    OutputFormat format;
    juce::File outputFolder; // where -o puts the masters of several inputs
};

/** Why a run cannot start: a usage error (exit 2) or a file that failed (exit 1). */
struct PlanProblem
{
    bool usage = true;
    juce::String message; // empty: no problem
};

/**
    Turns the inputs of the command line into jobs: the audio files of each folder, the demo
    groove when there is no input (written to --demo-dir), the output, picture and state file
    of each, and the folders they need. Refuses what would overwrite an input or another
    output; an input whose own output cannot work gets an error of its own and the others
    still render. `log` gets what a user is told along the way (the demo groove written).
*/
PlanProblem planJobs (const RenderOptions& options, JobPlan& plan, juce::StringArray& log);

/** A file as the reports show it: relative to the working folder when inside it. */
juce::String displayPath (const juce::File& file);

/** A path from the command line, from the working folder. */
juce::File absoluteFile (const juce::String& path);
} // namespace orvane::render

#pragma once

#include "AudioFileIO.h"
#include "RenderOptions.h"

namespace orvane::render
{
/** One input to master and every file its render writes. */
struct Job
{
    juce::File input, output;
    juce::File plot;      // with --plot
    juce::File state;     // with --save-state and a target
    juce::String error;   // set when the job cannot or did not render
    bool skipped = false; // --skip-existing and its master is there already
};

/** The jobs of a run and the format their masters are written in. */
struct JobPlan
{
    juce::Array<Job> jobs;
    OutputFormat format;
    juce::File outputFolder; // where -o puts the masters of several inputs
    int inputsNamed = 0;     // the takes the command line named, an input given twice counted twice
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
    output; an input whose own output cannot work (its folder missing or not writable) gets
    an error of its own before anything renders, and the others still render. An input given
    twice is rendered once. `log` gets what a user is told along the way (the demo groove
    written, an input given twice, a master skipped).
*/
PlanProblem planJobs (const RenderOptions& options, JobPlan& plan, juce::StringArray& log);

/** A file as the reports show it: relative to the working folder when inside it. */
juce::String displayPath (const juce::File& file);

/** A path from the command line, from the working folder. */
juce::File absoluteFile (const juce::String& path);

/** Why a file cannot be written into a folder (missing, not a folder, not writable), or empty. */
juce::String folderProblem (const juce::File& folder);

/** Every folder the plan writes into (masters, pictures, states), once each. */
juce::Array<juce::File> outputFolders (const RenderOptions& options, const JobPlan& plan);
} // namespace orvane::render

#pragma once

#include "AudioFileIO.h"
#include "Plot.h"
#include "ProcessorSetup.h"
#include "Report.h"

#include <functional>
#include <memory>
#include <optional>

namespace orvane::render
{
/** How every file of a run is mastered; shared, read only, by all the jobs of a run. */
struct MasterSettings
{
    ProcessorConfig config;
    OutputFormat format;
    int blockSize = 512;
    double tailSeconds = 0.0;
    bool analyze = false;
    bool calibrate = false;
    bool noTarget = false;             // render once, as a DAW bounces
    std::optional<double> targetLufs;  // instead of the output target's loudness
    std::optional<double> ceilingDbtp; // instead of the output target's ceiling
    bool wantTimelines = false;        // gather what a picture needs
    bool wantState = false;            // keep the plug-in state of the master
};

/** One input and where its master goes. */
struct MasterRequest
{
    juce::File input, output;
    juce::String inputName, outputName; // as the report shows them
};

/** Called after each block of each pass (1-based) with the frames done and due in that pass;
    return false to stop. */
using MasterProgress = std::function<bool (int pass, juce::int64 framesDone, juce::int64 framesTotal)>;

struct MasterOutcome
{
    juce::String error; // empty when the master was written
    bool interrupted = false;
    juce::String captureText; // what ANALYZE / CALIBRATE measured and set, for the report
    RenderReport report;
    juce::MemoryBlock state; // the plug-in state that renders this master (with MasterSettings::wantState)
    std::unique_ptr<LevelTimeline> inputTimeline, masterTimeline;
};

/**
    Masters one file: runs the captures asked for, then renders the take in as many passes
    as the target search needs (one without a target), each into a hidden temporary file,
    keeps the chosen pass and moves it into place.

    Everything here belongs to the job (its processors, files and meters), so jobs can run
    on several threads at once; the same file gives the same bytes whichever thread runs it.
*/
MasterOutcome masterFile (const MasterSettings& settings, const MasterRequest& request, const MasterProgress& progress);

/** The output target's loudness and ceiling, as the renderer aims for them; false for "Custom". */
bool targetForIndex (int index, double& lufs, double& ceilingDb);
} // namespace orvane::render

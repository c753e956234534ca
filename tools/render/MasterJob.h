#pragma once

#include "Jobs.h"
#include "Plot.h"
#include "ProcessorSetup.h"
#include "Report.h"

#include <functional>
#include <memory>

namespace orvane::render
{
/** How every file of a run is mastered; shared, read only, by all the jobs of a run. */
struct MasterSettings
{
    const RenderOptions& options;
    const ProcessorConfig& config;
    const OutputFormat& format;
};

/** Called after each block of each pass (1-based) with the frames done and due in that pass;
    return false to stop. */
using MasterProgress = std::function<bool (int pass, juce::int64 framesDone, juce::int64 framesTotal)>;

struct MasterOutcome
{
    juce::String error; // empty when the master was written
    bool interrupted = false;
    bool replacedOutput = false; // the master took the place of a file already there
    juce::String captureText;    // what ANALYZE / CALIBRATE measured and set, for the report
    RenderReport report;
    juce::MemoryBlock state; // the plug-in state that renders this master (when the job has a state file)
    std::unique_ptr<LevelTimeline> inputTimeline, masterTimeline; // when the job has a picture
    int chainPasses = 0; // of the passes, those that ran the whole chain (the others ran its output section)
};

/**
    Masters one file: runs the captures asked for, then renders the take in as many passes
    as the target search needs (one without a target): the whole chain first, then the output
    section alone where only the output knobs move. A pass that may be the master is written
    to the master's hidden temporary file (one at a time), the others are measured in memory,
    and the chosen pass is moved into place.

    Everything here belongs to the job (its processors, files and meters), so jobs can run
    on several threads at once; the same file gives the same bytes whichever thread runs it.
*/
MasterOutcome masterFile (const MasterSettings& settings, const Job& job, const MasterProgress& progress);

/**
    Masters a take held in memory the way the renderer masters a file with these options (the
    target, the search, the settled start, the clean end), for tests and other programs: the
    master comes back as 32-bit float samples beside the outcome (whose error says why when
    there is none). Files pass through a temporary folder.
*/
MasterOutcome masterTake (const juce::AudioBuffer<float>& take, double sampleRate, const RenderOptions& options,
                          juce::AudioBuffer<float>& master);
} // namespace orvane::render

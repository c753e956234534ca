#pragma once

#include "LoudnessMeter.h"
#include "TargetSearch.h"

#include <juce_core/juce_core.h>

namespace orvane::render
{
/** One knob the renderer moved to reach the target. */
struct KnobMove
{
    juce::String id;
    double from = 0.0, to = 0.0;
};

/** The target a master was brought to, and how that went. */
struct TargetReport
{
    bool active = false; // false: rendered as a DAW bounces (--no-target, or the "Custom" target)
    double lufs = 0.0;
    double ceilingDbtp = 0.0;
    juce::String source;          // where the target came from, for the reader
    bool loudnessMeasured = true; // false: silence, or too short for integrated loudness
    bool reached = false;
    juce::String shortfall; // what stopped it, when not reached
    int passes = 0;
    LevelKnobs settings;         // the level knobs of the master
    std::vector<KnobMove> moves; // the knobs that differ from the starting settings
    LoudnessFigures plain;       // the first pass: the plug-in's own result at the starting settings
};

/** What one input's render produced, as the report shows it. */
struct RenderReport
{
    juce::String inputFile;
    juce::String outputFile;
    double sampleRate = 0.0;
    int inputChannels = 0;
    int outputChannels = 0;
    juce::int64 inputFrames = 0;
    juce::int64 outputFrames = 0;
    juce::int64 promisedFrames = 0; // what the input's header states; more than inputFrames when truncated
    LoudnessFigures input;
    LoudnessFigures output;
    double pluginIntegratedLufs = 0.0; // as the processor published it after the last block
    double pluginTruePeakDb = 0.0;     // the highest reading of its true-peak meter over the render
    int latencySamples = 0;
    int latencyChanges = 0;
    double realtimeFactor = 0.0;
    TargetReport target;
    juce::StringArray warnings;
    juce::StringArray replaced; // files of this render (master, picture, state) that replaced one already there
};

/** The one-line account of the target: what it was and where the master landed. */
juce::String describeTarget (const RenderReport& report);

/** The settings the renderer chose, as one line ("outputgain 0 -> +8.58 dB, ..."). */
juce::String describeMoves (const TargetReport& target);

/** The report of one render for a terminal, several lines. */
juce::String formatTextReport (const RenderReport& report);

/** The report of one render as a single line of JSON. */
juce::String formatJsonReport (const RenderReport& report);

/** A failed input as a single line of JSON: {"file": ..., "error": ...}. */
juce::String formatJsonFailure (const juce::String& file, const juce::String& reason);
} // namespace orvane::render

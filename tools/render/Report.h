#pragma once

#include "LoudnessMeter.h"

#include <juce_core/juce_core.h>

namespace orvane::render
{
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
    LoudnessFigures input;
    LoudnessFigures output;
    double pluginIntegratedLufs = 0.0; // as the processor published it after the last block
    double pluginTruePeakDb = 0.0;     // the highest reading of its true-peak meter over the render
    int latencySamples = 0;
    int latencyChanges = 0;
    double realtimeFactor = 0.0;
    juce::StringArray warnings;
};

/** The report of one render for a terminal, several lines. */
juce::String formatTextReport (const RenderReport& report);

/** The report of one render as a single line of JSON. */
juce::String formatJsonReport (const RenderReport& report);

/** A failed input as a single line of JSON: {"file": ..., "error": ...}. */
juce::String formatJsonFailure (const juce::String& file, const juce::String& reason);
} // namespace orvane::render

#pragma once

#include "RenderOptions.h"
#include "processor/PluginProcessor.h"

#include <optional>
#include <vector>

namespace orvane::render
{
/** The factory presets by the names users type, and "defaults". */
const juce::StringArray& presetNames();

/** A parameter value checked against its range, in plain units. */
struct ResolvedAssignment
{
    juce::String id;
    float plainValue = 0.0f;
};

/** How every processor of a run is set up before it renders. */
struct ProcessorConfig
{
    juce::MemoryBlock state; // empty: no --state
    int presetIndex = -1;    // into presetNames(); -1: none given
    std::vector<ResolvedAssignment> assignments;
    std::optional<HitFingerprintSet> fingerprints; // learned with --learn; replace the state's
};

/** Finds a preset by name, ignoring case; fails naming the presets (and the likely one). */
juce::Result resolvePreset (const juce::String& name, int& index);

/**
    Checks one --set against the processor's parameters: the identifier must exist (the error
    suggests the nearest one), a number must lie in the range, a choice is taken by index or by
    its text, a switch as on/off/true/false/yes/no/1/0.
*/
juce::Result resolveAssignment (juce::AudioProcessorValueTreeState& state, const ParameterAssignment& assignment,
                                ResolvedAssignment& resolved);

/** Reads a saved state file and checks that it is a plug-in state block this processor reads. */
juce::Result loadStateFile (const juce::File& file, juce::MemoryBlock& state);

/** Builds the configuration from the options, checking everything against a processor. */
juce::Result buildConfig (const RenderOptions& options, KavriProcessor& reference, ProcessorConfig& config);

/** Applies the configuration the way a host and its user would: state, then preset, then each
    value, then the fingerprints learned from the command line. */
void applyConfig (KavriProcessor& processor, const ProcessorConfig& config);

/** The "outputtarget" choice a processor holds, and the name of a choice. */
int outputTargetIndex (KavriProcessor& processor);
juce::String outputTargetName (int index);

/** The parameter list of --list-params: a text table, or one JSON object per line. */
juce::String describeParameters (KavriProcessor& processor, bool asJson);
} // namespace orvane::render

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/chain/ParameterSnapshot.h"

namespace orvane
{
/** The three kinds of host parameter. */
enum class ParameterKind
{
    floatParam,
    boolParam,
    choiceParam
};

/** When resetToDefaults writes a parameter back to its default. */
enum class ResetStep
{
    kept,  // never: "chainmode" survives a reset
    early, // with the settings, in table order ("loudness" before "venue")
    late   // after every other parameter: the twelve knob switches
};

/** Where a block's snapshot keeps a parameter's value, and how the plain value is converted
    for it (a switch is on above 0.5, a choice is its rounded index clamped to its list, a
    blend is clamped to 0..1). Data rather than a function, so the reader stores every value
    of a block without a call per parameter. */
struct SnapshotField
{
    enum class Conversion : std::uint8_t
    {
        none, // no stage reads the parameter
        number,
        fraction,
        flag,
        index
    };

    Conversion conversion = Conversion::none;
    std::uint32_t offset = 0; // bytes from the start of the snapshot to the field

    bool isRead() const noexcept { return conversion != Conversion::none; }

    /** lastIndex is the highest choice index (0 for the other kinds). */
    void store (ParameterSnapshot& snapshot, float plainValue, int lastIndex) const noexcept;
};

/**
    One host parameter, declared once: what the host sees (identifier, name, kind, range,
    default, version hint) and what the rest of the program does with it: where the chain's
    per-block snapshot keeps it, when a reset writes it, and which of the editor's lists hold it.
*/
struct ParameterSpec
{
    const char* id = "";
    const char* name = "";
    ParameterKind kind = ParameterKind::floatParam;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f; // float range; 0..1 for a bool
    float defaultValue = 0.0f;                                    // plain; a choice's index, a bool's 0 or 1
    int version = 1;
    std::vector<const char*> choices; // a choice parameter's entries, in index order

    SnapshotField snapshot; // none: no stage reads it (see unreadBecause)
    const char* unreadBecause = nullptr;
    ResetStep reset = ResetStep::early;
    bool knobSwitch = false;    // one of the editor's twelve knob switches (colours a caption)
    bool editorListens = false; // a change can change what the editor shows or enables
    bool meta = false;          // changing it changes another parameter

    int lastIndex() const noexcept { return kind == ParameterKind::choiceParam ? (int) choices.size() - 1 : 0; }
};

/** Every host parameter, in the order the host lists them. */
const std::vector<ParameterSpec>& parameterTable();

/** The row of this identifier, or nullptr. */
const ParameterSpec* findParameterSpec (juce::StringRef id);

/** The 94 host parameters, in the order the host lists them. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Number of parameters in the layout. */
constexpr int numParameters = 94;

/** The parameter identifiers in layout order. */
const juce::StringArray& parameterIds();

/** The identifiers resetToDefaults writes, in the order it writes them. */
const std::vector<const char*>& resetOrder();

/** The editor's twelve knob switches, in table order; each also colours its knob's caption. */
const std::vector<const char*>& knobSwitchIds();

/** The parameters the editor listens to: a change can change what is shown or enabled. */
const std::vector<const char*>& editorListenedIds();

/** The 19 choices of the anti-feedback notch frequency parameters. */
const juce::StringArray& notchFrequencyChoices();

/**
    Reads and writes parameters by identifier, in plain (unnormalised) units.

    Presets, profile loads, captures and the venue listener all write through here, so every
    code-driven change reaches the host the same way. Unknown identifiers are skipped.
*/
namespace params
{
    /** The parameter with this identifier, or nullptr. */
    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** Current plain value; 0 for an unknown identifier. */
    float readPlain (const juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** A bool parameter is on above 0.5. */
    bool readBool (const juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    /** A choice index: the stored value rounded and clamped to 0..maxIndex. */
    int readChoice (const juce::AudioProcessorValueTreeState& state, juce::StringRef id, int maxIndex);

    /** Converts a plain value with the parameter's own range and notifies the host.
        Returns false when the layout has no such identifier. */
    bool writePlain (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue);

    /** Writes the parameter's own default value (its Default column). */
    bool writeDefault (juce::AudioProcessorValueTreeState& state, juce::StringRef id);
} // namespace params

/**
    Reads one snapshot per block from the parameter tree without looking anything up by name:
    the parameters' value pointers are found once, at construction, for every row of the
    parameter table that the chain reads.
*/
class ParameterReader final
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& state);

    /** Reads every value the chain uses. Lock-free and allocation-free. */
    void read (ParameterSnapshot& snapshot) const noexcept;

    /** Only the "bypass" switch, for the bypassed path that needs nothing else up front. */
    bool readBypass() const noexcept;

private:
    struct Source
    {
        const std::atomic<float>* value = nullptr; // nullptr when the layout lacks the identifier
        float defaultValue = 0.0f;                 // plain; what a missing or non-finite value reads as
        SnapshotField field;
        int lastIndex = 0;

        float plain() const noexcept;
    };

    static constexpr size_t batchSize = 128; // values loaded before any is stored (all of today's)

    std::vector<Source> sources;
    Source bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterReader)
};
} // namespace orvane

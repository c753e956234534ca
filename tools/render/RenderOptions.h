#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace orvane::render
{
/** One --set ID=VALUE, as typed; checked against the parameters later. */
struct ParameterAssignment
{
    juce::String id;
    juce::String value;
};

/** One --learn CLASS=FILE: a learn pass of an Adaptive Hit fingerprint over FILE. */
struct LearnAssignment
{
    int hitClass = 1; // 1 kick, 2 snare, 3 hi-hat
    juce::String file;
};

enum class ReportFormat
{
    text,
    json
};

/** Everything the command line asks for, checked for form but not yet against files or parameters. */
struct RenderOptions
{
    juce::StringArray inputs;
    juce::String outputPath;                      // empty: beside each input
    juce::String presetName;                      // empty: none given (a new instance is Mix Clean)
    std::vector<ParameterAssignment> assignments; // in command-line order
    juce::String stateFile;
    juce::String saveStateFile;
    int blockSize = 512;
    double tailSeconds = 0.0;
    int bitDepth = 24;
    juce::String format; // "wav", "flac", "aiff" for outputs named by the renderer; empty: WAV
    ReportFormat report = ReportFormat::text;
    bool listParameters = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    juce::String demoFolder;             // with no INPUT: render the demo groove there
    bool analyze = false;                // run ANALYZE on the start of each input before rendering it
    bool calibrate = false;              // run CALIBRATE likewise
    std::vector<LearnAssignment> learns; // in command-line order
    std::optional<double> targetLufs;    // --target-lufs: instead of the output target's loudness
    std::optional<double> ceilingDbtp;   // --ceiling-dbtp: instead of the output target's ceiling
    bool noTarget = false;               // render as a DAW bounces, without bringing the master to a target
    int jobs = 0;                        // parallel renders; 0: one per core
    juce::String plotPath;               // --plot: a PNG file, or a folder for one picture per input
    bool skipExisting = false;           // leave inputs whose master exists alone (resumes a batch)
};

struct ParseResult
{
    RenderOptions options;
    juce::String error; // empty when the command line is well formed

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Parses the arguments (without the program name). */
ParseResult parseCommandLine (const juce::StringArray& arguments);

/** The --help text. */
juce::String usageText();

/** The suffix added to the names of rendered files. */
inline const char* const outputSuffix = "-master";

/** The closest candidate to query when it is close enough to be a likely typo, else empty. */
juce::String nearestMatch (const juce::String& query, const juce::StringArray& candidates);

/** Reads kick=FILE, snare=FILE or hihat=FILE (also hi-hat, any case); false for anything else. */
bool parseLearnAssignment (const juce::String& text, LearnAssignment& learn);

/** Strict decimal parse of the whole text; false for anything else, infinities and NaN included. */
bool parseNumber (const juce::String& text, double& value);
} // namespace orvane::render

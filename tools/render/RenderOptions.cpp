#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace orvane::render
{
namespace
{
    struct OptionInfo
    {
        const char* longName;
        char shortName;
        bool takesValue;
    };

    constexpr OptionInfo optionTable[] {
        { "output", 'o', true },   { "preset", 'p', true }, { "set", 's', true },        { "state", 0, true },
        { "save-state", 0, true }, { "block", 0, true },    { "tail", 0, true },         { "bit-depth", 'b', true },
        { "format", 0, true },     { "report", 0, true },   { "list-params", 0, false }, { "quiet", 'q', false },
        { "help", 'h', false },    { "version", 0, false }, { "demo-dir", 0, true },     { "analyze", 0, false },
        { "calibrate", 0, false }, { "learn", 0, true },    { "target-lufs", 0, true },  { "ceiling-dbtp", 0, true },
        { "no-target", 0, false }, { "jobs", 'j', true },   { "plot", 0, true },
    };

    const OptionInfo* findLong (const juce::String& name)
    {
        for (const auto& info : optionTable)
            if (name == info.longName)
                return &info;
        return nullptr;
    }

    const OptionInfo* findShort (juce::juce_wchar c)
    {
        for (const auto& info : optionTable)
            if (info.shortName != 0 && (juce::juce_wchar) info.shortName == c)
                return &info;
        return nullptr;
    }

    juce::StringArray longOptionNames()
    {
        juce::StringArray names;
        for (const auto& info : optionTable)
            names.add (info.longName);
        return names;
    }

    juce::String applyOption (RenderOptions& options, const OptionInfo& info, const juce::String& value)
    {
        const juce::String name (info.longName);

        if (name == "output")
            options.outputPath = value;
        else if (name == "preset")
            options.presetName = value;
        else if (name == "set")
        {
            const auto equals = value.indexOfChar ('=');
            if (equals <= 0)
                return "--set expects ID=VALUE, got '" + value + "'";
            options.assignments.push_back ({ value.substring (0, equals).trim(), value.substring (equals + 1).trim() });
        }
        else if (name == "state")
            options.stateFile = value;
        else if (name == "save-state")
            options.saveStateFile = value;
        else if (name == "block")
        {
            double number = 0.0;
            if (! parseNumber (value, number) || number != std::floor (number) || number < 1.0 || number > 65536.0)
                return "--block expects a whole number of samples from 1 to 65536, got '" + value + "'";
            options.blockSize = (int) number;
        }
        else if (name == "tail")
        {
            double number = 0.0;
            if (! parseNumber (value, number) || number < 0.0 || number > 600.0)
                return "--tail expects seconds from 0 to 600, got '" + value + "'";
            options.tailSeconds = number;
        }
        else if (name == "target-lufs")
        {
            double number = 0.0;
            if (! parseNumber (value, number) || number < -60.0 || number > 0.0)
                return "--target-lufs expects an integrated loudness from -60 to 0 LUFS, got '" + value + "'";
            options.targetLufs = number;
        }
        else if (name == "ceiling-dbtp")
        {
            double number = 0.0;
            if (! parseNumber (value, number) || number < -20.0 || number > 0.0)
                return "--ceiling-dbtp expects a true-peak ceiling from -20 to 0 dBTP, got '" + value + "'";
            options.ceilingDbtp = number;
        }
        else if (name == "no-target")
            options.noTarget = true;
        else if (name == "jobs")
        {
            double number = 0.0;
            if (! parseNumber (value, number) || number != std::floor (number) || number < 1.0 || number > 256.0)
                return "--jobs expects a whole number of parallel renders from 1 to 256, got '" + value + "'";
            options.jobs = (int) number;
        }
        else if (name == "plot")
            options.plotPath = value;
        else if (name == "bit-depth")
        {
            const auto text = value.toLowerCase().trim();
            if (text == "16")
                options.bitDepth = 16;
            else if (text == "24")
                options.bitDepth = 24;
            else if (text == "32" || text == "32f" || text == "float")
                options.bitDepth = 32;
            else
                return "--bit-depth expects 16, 24 or 32 (32-bit float), got '" + value + "'";
        }
        else if (name == "format")
        {
            const auto text = value.toLowerCase().trim();
            if (text != "wav" && text != "flac" && text != "aiff")
                return "--format expects wav, flac or aiff, got '" + value + "'";
            options.format = text;
        }
        else if (name == "report")
        {
            const auto text = value.toLowerCase().trim();
            if (text == "text")
                options.report = ReportFormat::text;
            else if (text == "json")
                options.report = ReportFormat::json;
            else
                return "--report expects text or json, got '" + value + "'";
        }
        else if (name == "list-params")
            options.listParameters = true;
        else if (name == "quiet")
            options.quiet = true;
        else if (name == "help")
            options.help = true;
        else if (name == "version")
            options.version = true;
        else if (name == "demo-dir")
            options.demoFolder = value;
        else if (name == "analyze")
            options.analyze = true;
        else if (name == "calibrate")
            options.calibrate = true;
        else if (name == "learn")
        {
            LearnAssignment learn;
            if (! parseLearnAssignment (value, learn))
                return "--learn expects kick=FILE, snare=FILE or hihat=FILE, got '" + value + "'";
            options.learns.push_back (learn);
        }

        return {};
    }

    int editDistance (const juce::String& a, const juce::String& b)
    {
        const auto n = a.length();
        const auto m = b.length();
        std::vector<int> previous ((size_t) m + 1), current ((size_t) m + 1);
        for (int j = 0; j <= m; ++j)
            previous[(size_t) j] = j;

        for (int i = 1; i <= n; ++i)
        {
            current[0] = i;
            for (int j = 1; j <= m; ++j)
            {
                const auto substitution = previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                current[(size_t) j] = juce::jmin (previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution);
            }
            std::swap (previous, current);
        }
        return previous[(size_t) m];
    }
} // namespace

bool parseLearnAssignment (const juce::String& text, LearnAssignment& learn)
{
    const auto equals = text.indexOfChar ('=');
    if (equals <= 0)
        return false;

    const auto name = text.substring (0, equals).trim().toLowerCase().removeCharacters ("- _");
    const auto file = text.substring (equals + 1).trim();
    if (file.isEmpty())
        return false;

    if (name == "kick")
        learn.hitClass = 1;
    else if (name == "snare")
        learn.hitClass = 2;
    else if (name == "hihat" || name == "hat")
        learn.hitClass = 3;
    else
        return false;

    learn.file = file;
    return true;
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return false;

    char* end = nullptr;
    const auto parsed = std::strtod (trimmed.c_str(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

juce::String nearestMatch (const juce::String& query, const juce::StringArray& candidates)
{
    const auto needle = query.toLowerCase();

    // A clear beginning ("--list", "stream") names its candidate before any typo rule.
    if (needle.length() >= 3)
    {
        juce::StringArray prefixed;
        for (const auto& candidate : candidates)
            if (candidate.toLowerCase().startsWith (needle))
                prefixed.add (candidate);
        if (prefixed.size() == 1)
            return prefixed[0];
    }

    juce::String best;
    auto bestDistance = std::numeric_limits<int>::max();
    for (const auto& candidate : candidates)
    {
        const auto distance = editDistance (needle, candidate.toLowerCase());
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = candidate;
        }
    }

    // A typo changes a few characters, not a third of the word.
    const auto limit = juce::jmax (2, needle.length() / 3);
    return bestDistance <= limit ? best : juce::String();
}

ParseResult parseCommandLine (const juce::StringArray& arguments)
{
    ParseResult result;
    auto& options = result.options;
    auto onlyInputsFollow = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (onlyInputsFollow || ! argument.startsWith ("-") || argument == "-")
        {
            options.inputs.add (argument);
            continue;
        }

        if (argument == "--")
        {
            onlyInputsFollow = true;
            continue;
        }

        const OptionInfo* info = nullptr;
        juce::String value;
        auto hasInlineValue = false;
        juce::String shownName;

        if (argument.startsWith ("--"))
        {
            auto name = argument.substring (2);
            const auto equals = name.indexOfChar ('=');
            if (equals >= 0)
            {
                value = name.substring (equals + 1);
                name = name.substring (0, equals);
                hasInlineValue = true;
            }

            shownName = "--" + name;
            info = findLong (name);
            if (info == nullptr)
            {
                result.error = "unknown option '" + shownName + "'";
                const auto suggestion = nearestMatch (name, longOptionNames());
                if (suggestion.isNotEmpty())
                    result.error << "; did you mean '--" << suggestion << "'?";
                return result;
            }
        }
        else
        {
            shownName = argument.substring (0, 2);
            info = findShort (argument[1]);
            if (info == nullptr)
            {
                result.error = "unknown option '" + shownName + "'";
                return result;
            }

            if (argument.length() > 2)
            {
                if (! info->takesValue)
                {
                    result.error = "option '" + shownName + "' takes no value, got '" + argument + "'";
                    return result;
                }
                value = argument.substring (2);
                hasInlineValue = true;
            }
        }

        if (info->takesValue && ! hasInlineValue)
        {
            if (i + 1 >= arguments.size())
            {
                result.error = "option '" + shownName + "' needs a value";
                return result;
            }
            value = arguments[++i];
        }
        else if (! info->takesValue && hasInlineValue)
        {
            result.error = "option '" + shownName + "' takes no value";
            return result;
        }

        const auto problem = applyOption (options, *info, value);
        if (problem.isNotEmpty())
        {
            result.error = problem;
            return result;
        }
    }

    if (options.noTarget && (options.targetLufs.has_value() || options.ceilingDbtp.has_value()))
        result.error = "--no-target cannot be combined with --target-lufs or --ceiling-dbtp";

    return result;
}

juce::String usageText()
{
    return R"(Usage: orvane-render [options] INPUT...

Masters beatbox takes with Orvane v3 and reports their loudness. Reads WAV, AIFF,
FLAC and Ogg Vorbis files, mono or stereo; a folder as INPUT means the audio files
in it. Each result is written as NAME-master.wav beside its input unless -o says
otherwise; it lines up sample for sample with its input and is as long as the
input plus the tail.

By default each master is brought to the output target the settings select
("outputtarget": Live PA -12, YouTube -14, Streaming Safe -16, Broadcast -23 LUFS
integrated, with a true-peak ceiling of -0.8, -1.0, -1.2 or -2.0 dBTP, or
"limiterceiling" where that is lower) by moving the plug-in's own outputgain,
limiterceiling and, for very quiet takes, inputgain over a few passes. "Custom"
means no target.

Options:
  -o, --output PATH       one input: the output file (or a folder to put it in);
                          several inputs: the output folder (created if missing)
  -p, --preset NAME       "Mix Clean" (what a new instance starts with), "YT Punch",
                          "Streaming Safe", "Minimal", "Beatbox Tight" or "defaults"
  -s, --set ID=VALUE      set a parameter by identifier, in its plain units;
                          choices by index or text, switches as on/off/1/0.
                          Repeatable; applied in order after --state and --preset
      --state FILE        load a saved plug-in state (the bytes a host stores)
      --save-state FILE   write the plug-in state after the options are applied;
                          with a target, the state of the master (the knobs the
                          renderer chose), or with several inputs a folder of
                          NAME-master.state files
      --block N           host block size in samples (default 512)
      --tail SECONDS      extra time rendered after the input, e.g. for reverb tails
                          (default 0)
  -b, --bit-depth N       16 (dithered), 24 (default) or 32 (float, WAV only)
      --format F          wav (default), flac or aiff for outputs the renderer names;
                          an output file given with -o takes its extension's format
      --report FORMAT     text (default) or json: one JSON object per input and line
      --list-params       list the 94 parameters with their current values
      --target-lufs X     bring the masters to X LUFS integrated instead
      --ceiling-dbtp Y    keep their true peak at or under Y dBTP instead
      --no-target         render once, exactly as a DAW bounces the track: the
                          plug-in's own result at the settings given
  -j, --jobs N            render N files at a time (default: one per core)
      --plot PATH         draw input and master of each take to a PNG: a .png file
                          for one input, else a folder (NAME-master.png)
  -q, --quiet             no progress display (reports and errors still appear)
      --analyze           before rendering each input, run ANALYZE (the 5 s level
                          capture) on its start and apply what it sets: limiter
                          ceiling, transient attack and sustain, punch, limiter and
                          MATCH on, output target; then render from the start
      --calibrate         likewise CALIBRATE (4 s): sets Gate, Loud and Smart
      --learn CLASS=FILE  learn an Adaptive Hit fingerprint (kick, snare or hihat)
                          from the first 1.15 s of FILE before rendering, like one
                          press of LEARN; repeatable (passes blend, up to 9 per
                          class); --save-state keeps what was learned
      --demo-dir FOLDER   with no INPUT (and no --list-params or --save-state):
                          write the built-in demo groove to FOLDER/demo-groove.wav
                          and master it beside it
  -h, --help              show this help
      --version           show the version

Reports go to standard output; progress and errors to standard error.
Exit status: 0 when every file rendered (also when a target could not be
reached: the report says what stopped it), 1 when a file failed, 2 for a usage
error, 130 when interrupted.

Examples:
  orvane-render take.wav
  orvane-render --preset "Streaming Safe" --plot take.png take.wav
  orvane-render --no-target take.wav
  orvane-render --preset "YT Punch" --set outputgain=-2 -o master.flac take.wav
  orvane-render --report json -o masters/ takes/*.wav
)";
}
} // namespace orvane::render

/*
 * Parses the renderer's command line from one table of options. Each entry gives a long and short
 * name, what kind of value it takes, a Store that writes into RenderOptions, and either a numeric
 * range or a word list. parseCommandLine walks the arguments in order: readToken finds the option
 * and any value written into the same token, readValue checks and converts the value, and the
 * option's store writes it. The first error stops parsing and becomes the result. nearestMatch and
 * editDistance suggest a name for a mistyped option, and usageText holds the help text.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace orvane::render
{
namespace
{
    /** A numeric option's range, declared once: the check and the message both come from it. */
    struct NumberRule
    {
        // Inclusive limits; whole also rejects fractional values, so 512.5 fails for --block.
        double minimum, maximum;
        bool whole;
        const char* what; // "a whole number of samples"
        const char* unit; // shown after the range, may be empty
    };

    /** One word an option takes, and the value it stands for. */
    struct Word
    {
        const char* text;
        int value;
    };

    struct Value
    {
        juce::String text;
        // For word options this is the entry's value, so "flac" stores 1 for --format.
        double number = 0.0; // a number, or the value of a word
    };

    enum class Takes
    {
        nothing,
        text,
        number,
        word
    };

    using Store = std::function<juce::String (RenderOptions&, const Value&)>;

    struct Option
    {
        const char* longName;
        char shortName;
        Takes takes;
        Store store;
        // Left zeroed for options that take no number; readValue only reads it when takes is
        // number.
        NumberRule number {};
        std::vector<Word> words {};
        const char* wordsExpected = ""; // "text or json"
    };

    template <typename Field>
    Store into (Field RenderOptions::*field)
    {
        // Captures the member pointer, so one template serves every plain field in the table.
        return [field] (RenderOptions& options, const Value& value)
        {
            // A flag sets its field to true whatever value it was given.
            if constexpr (std::is_same_v<Field, bool>)
                options.*field = true;
            else if constexpr (std::is_same_v<Field, juce::String>)
                options.*field = value.text;
            else if constexpr (std::is_same_v<Field, int> || std::is_same_v<Field, ReportFormat>)
                options.*field = (Field) (int) value.number;
            else
                options.*field = value.number;
            return juce::String();
        };
    }

    juce::String storeAssignment (RenderOptions& options, const Value& value)
    {
        const auto equals = value.text.indexOfChar ('=');
        // Rejects a missing '=' (-1) and a leading one (0), so an ID is never empty.
        if (equals <= 0)
            return "--set expects ID=VALUE, got '" + value.text + "'";
        // Splits at the first '=', so "a=b=c" sets a to "b=c". An empty value after '=' is kept as
        // it is; unlike most options, --set adds an entry each time.
        options.assignments.push_back (
            { value.text.substring (0, equals).trim(), value.text.substring (equals + 1).trim() });
        return {};
    }

    juce::String storeLearn (RenderOptions& options, const Value& value)
    {
        LearnAssignment learn;
        // --learn is repeatable: each accepted use adds an entry, in command-line order.
        if (! parseLearnAssignment (value.text, learn))
            return "--learn expects kick=FILE, snare=FILE or hihat=FILE, got '" + value.text + "'";
        options.learns.push_back (learn);
        return {};
    }

    Option flag (const char* name, char shortName, Store store)
    {
        // The four builders below only fill fields; the kind of value they set decides what
        // readValue checks.
        return { name, shortName, Takes::nothing, std::move (store) };
    }

    Option text (const char* name, char shortName, Store store)
    {
        return { name, shortName, Takes::text, std::move (store) };
    }

    Option number (const char* name, char shortName, Store store, NumberRule rule)
    {
        return { name, shortName, Takes::number, std::move (store), rule };
    }

    /** An option that takes one of a few words; the word's value is stored as a number. */
    Option words (const char* name, char shortName, Store store, std::vector<Word> list, const char* expected)
    {
        return { name, shortName, Takes::word, std::move (store), {}, std::move (list), expected };
    }

    const std::vector<Option>& optionTable()
    {
        using O = RenderOptions;
        // Built on first use and never changed, so a Token's option pointer stays valid for the
        // whole program. Each long and short name here appears once.
        static const std::vector<Option> table {
            text ("output", 'o', into (&O::outputPath)),
            text ("preset", 'p', into (&O::presetName)),
            text ("set", 's', storeAssignment),
            text ("state", 0, into (&O::stateFile)),
            text ("save-state", 0, into (&O::saveStateFile)),
            number ("block", 0, into (&O::blockSize), { 1.0, 65536.0, true, "a whole number of samples", "" }),
            number ("tail", 0, into (&O::tailSeconds), { 0.0, 600.0, false, "seconds", "" }),
            words ("bit-depth", 'b', into (&O::bitDepth),
                   { { "16", 16 }, { "24", 24 }, { "32", 32 }, { "32f", 32 }, { "float", 32 } },
                   "16, 24 or 32 (32-bit float)"),
            words ("format", 0, into (&O::format), { { "wav", 0 }, { "flac", 1 }, { "aiff", 2 } }, "wav, flac or aiff"),
            words ("report", 0, into (&O::report),
                   { { "text", (int) ReportFormat::text }, { "json", (int) ReportFormat::json } }, "text or json"),
            flag ("list-params", 0, into (&O::listParameters)),
            flag ("quiet", 'q', into (&O::quiet)),
            flag ("help", 'h', into (&O::help)),
            flag ("version", 0, into (&O::version)),
            text ("demo-dir", 0, into (&O::demoFolder)),
            flag ("analyze", 0, into (&O::analyze)),
            flag ("calibrate", 0, into (&O::calibrate)),
            text ("learn", 0, storeLearn),
            number ("target-lufs", 0, into (&O::targetLufs), { -60.0, 0.0, false, "an integrated loudness", " LUFS" }),
            number ("ceiling-dbtp", 0, into (&O::ceilingDbtp), { -20.0, 0.0, false, "a true-peak ceiling", " dBTP" }),
            flag ("no-target", 0, into (&O::noTarget)),
            number ("jobs", 'j', into (&O::jobs), { 1.0, 256.0, true, "a whole number of parallel renders", "" }),
            text ("plot", 0, into (&O::plotPath)),
            flag ("skip-existing", 0, into (&O::skipExisting)),
        };
        return table;
    }

    juce::String formatLimit (double value)
    {
        // A whole limit prints with no decimals, so the range reads "from 1 to 65536"; any other
        // limit prints with two.
        return juce::String (value, value == std::floor (value) ? 0 : 2);
    }

    /** Checks the value against what the option takes; the error names the option and the rule. */
    juce::String readValue (const Option& option, const juce::String& text, Value& value)
    {
        value.text = text;
        // Every message starts the same way, for example "--block expects a whole number of
        // samples from 1 to 65536, got '0'".
        const auto expects = "--" + juce::String (option.longName) + " expects ";

        if (option.takes == Takes::number)
        {
            const auto& rule = option.number;
            // The whole, minimum and maximum checks run only when the text parsed, and a single
            // message covers all four failures.
            if (! parseNumber (text, value.number) || (rule.whole && value.number != std::floor (value.number))
                || value.number < rule.minimum || value.number > rule.maximum)
                return expects + rule.what + " from " + formatLimit (rule.minimum) + " to " + formatLimit (rule.maximum)
                       + rule.unit + ", got '" + text + "'";
        }
        else if (option.takes == Takes::word)
        {
            // Case and surrounding spaces are ignored, so " FLAC " matches "flac".
            const auto word = text.toLowerCase().trim();
            const auto found = std::find_if (option.words.begin(), option.words.end(),
                                             [&word] (const Word& w) { return word == w.text; });
            if (found == option.words.end())
                return expects + option.wordsExpected + ", got '" + text + "'";
            value.number = found->value;
            // The cleaned word replaces the raw text, so a store sees "flac" rather than " FLAC ".
            value.text = word;
        }
        return {};
    }

    int editDistance (const juce::String& a, const juce::String& b)
    {
        // Keeps only two rows of the edit-distance table, each as long as b plus one. previous
        // starts as the cost of building b's prefixes from nothing.
        std::vector<int> previous ((size_t) b.length() + 1), current (previous.size());
        for (size_t j = 0; j < previous.size(); ++j)
            previous[j] = (int) j;

        for (int i = 1; i <= a.length(); ++i)
        {
            current[0] = i;
            for (int j = 1; j <= b.length(); ++j)
                current[(size_t) j] = juce::jmin (previous[(size_t) j] + 1, current[(size_t) j - 1] + 1,
                                                  previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
            // After the swap, previous holds the finished row for a's first i characters.
            std::swap (previous, current);
        }
        return previous.back();
    }

    /** One option token, split into the option it names and the value written into it. */
    struct Token
    {
        const Option* option = nullptr;
        // shownName is what messages quote: "--name" for a long option, the first two characters
        // for a short one.
        juce::String shownName, value;
        bool hasInlineValue = false;
    };

    /** An unknown option that is really a file whose name begins with a dash gets pointed at "--". */
    juce::String withDashHint (const juce::String& message, const juce::String& text)
    {
        // Resolved against the working directory, so "-take.wav" gets the hint by its extension
        // even if no such file exists.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        const auto looksLikeAudio = juce::StringArray { ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg" }.contains (
            file.getFileExtension(), true);
        if (! file.exists() && ! looksLikeAudio)
            return message;
        return message + "; to render a file whose name begins with '-', put '--' before it: orvane-render -- " + text;
    }

    juce::String readToken (const juce::ArgumentList::Argument& argument, Token& token)
    {
        const auto& table = optionTable();
        const auto& text = argument.text;

        if (text.startsWith ("--"))
        {
            // "--format=flac" gives the name "format" and the value "flac". "--jobs=" still counts
            // as having an inline value, an empty one, which readValue then rejects.
            const auto name = text.substring (2).upToFirstOccurrenceOf ("=", false, false);
            token.hasInlineValue = text.containsChar ('=');
            token.value = text.fromFirstOccurrenceOf ("=", false, false);
            token.shownName = "--" + name;
            for (const auto& option : table)
                if (name == option.longName)
                    token.option = &option;
            // A long flag with "=value" passes here; parseCommandLine rejects it afterwards.
            if (token.option != nullptr)
                return {};

            juce::StringArray names;
            for (const auto& option : table)
                names.add (option.longName);
            // Only long names are offered as suggestions, even for a mistyped short option.
            const auto suggestion = nearestMatch (name, names);
            return withDashHint (
                "unknown option '" + token.shownName + "'"
                    + (suggestion.isNotEmpty() ? "; did you mean '--" + suggestion + "'?" : juce::String()),
                text);
        }

        token.shownName = text.substring (0, 2);
        for (const auto& option : table)
            if (option.shortName != 0 && (juce::juce_wchar) option.shortName == text[1])
                token.option = &option;
        if (token.option == nullptr)
            return withDashHint ("unknown option '" + token.shownName + "'", text);

        token.hasInlineValue = text.length() > 2;
        token.value = text.substring (2);
        // A short flag with more characters, such as "-qv", is refused here rather than read as
        // two flags.
        if (token.hasInlineValue && token.option->takes == Takes::nothing)
            return "option '" + token.shownName + "' takes no value, got '" + text + "'";
        return {};
    }
} // namespace

bool parseLearnAssignment (const juce::String& text, LearnAssignment& learn)
{
    const auto equals = text.indexOfChar ('=');
    if (equals <= 0)
        return false;

    // Spaces, dashes and underscores are removed after lowercasing, so "Hi-Hat" and "hi_hat" both
    // become "hihat".
    const auto name = text.substring (0, equals).trim().toLowerCase().removeCharacters ("- _");
    const auto file = text.substring (equals + 1).trim();
    // Class 0 marks a name that is not recognised; "hat" is accepted for the same class as
    // "hihat".
    const auto hitClass = name == "kick" ? 1 : name == "snare" ? 2 : name == "hihat" || name == "hat" ? 3 : 0;
    if (file.isEmpty() || hitClass == 0)
        return false;

    learn = { hitClass, file };
    return true;
}

bool parseNumber (const juce::String& text, double& value)
{
    // Spaces around the number are allowed, so " 5 " reads as 5.
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    const auto parsed = std::strtod (trimmed.c_str(), &end);
    // Any character after the number fails, so "12abc" is rejected. Infinity, NaN and values too
    // large for a double, which strtod returns as infinite, are refused by the finiteness check.
    if (trimmed.empty() || end == nullptr || *end != '\0' || ! std::isfinite (parsed))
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
        // The strict comparison keeps the earliest candidate when distances tie.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = candidate;
        }
    }

    // A typo changes a few characters, not a third of the word.
    return bestDistance <= juce::jmax (2, needle.length() / 3) ? best : juce::String();
}

ParseResult parseCommandLine (const juce::StringArray& arguments)
{
    ParseResult result;
    const juce::ArgumentList list ("orvane-render", arguments);
    auto onlyInputsFollow = false;

    // result.ok() stops the loop after the first error that comes from a value or a store.
    for (int i = 0; i < list.size() && result.ok(); ++i)
    {
        const auto& argument = list[i];
        // A lone "-" is kept as an input rather than read as an option.
        if (onlyInputsFollow || ! argument.isOption() || argument.text == "-")
        {
            result.options.inputs.add (argument.text);
            continue;
        }
        if (argument.text == "--")
        {
            // Every argument after "--" is an input, even one that starts with a dash.
            onlyInputsFollow = true;
            continue;
        }

        Token token;
        result.error = readToken (argument, token);
        if (result.error.isNotEmpty())
            break;

        const auto takesValue = token.option->takes != Takes::nothing;
        if (takesValue && ! token.hasInlineValue)
        {
            if (i + 1 >= list.size())
                result.error = "option '" + token.shownName + "' needs a value";
            else
                token.value = list[++i].text;
        }
        else if (! takesValue && token.hasInlineValue)
        {
            result.error = "option '" + token.shownName + "' takes no value";
        }

        Value value;
        // These steps run only while no error has been set. Options other than --set and --learn
        // overwrite their field, so the last use wins.
        if (result.ok())
            result.error = readValue (*token.option, token.value, value);
        if (result.ok())
            result.error = token.option->store (result.options, value);
    }

    const auto& options = result.options;
    // Checked after the loop, so the order of these options on the command line does not matter.
    if (result.ok() && options.noTarget && (options.targetLufs.has_value() || options.ceilingDbtp.has_value()))
        result.error = "--no-target cannot be combined with --target-lufs or --ceiling-dbtp";

    return result;
}

juce::String usageText()
{
    // The ranges and words in this text repeat those in optionTable, so a change to either needs
    // the same change in the other.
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
  -q, --quiet             no progress display, and warnings only in the reports
                          (reports and errors still appear)
      --skip-existing     leave an input whose master already exists alone (to
                          resume an interrupted batch); an existing master is
                          otherwise replaced, and the report says so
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

Reports go to standard output; progress, warnings and errors to standard error.
Exit status: 0 when every file rendered (also when a target could not be
reached: the report says what stopped it), 1 when a file failed, 2 for a usage
error, 130 when interrupted (Ctrl-C, SIGTERM, a closed terminal). An output that
could not be written (a master, a state, a picture, the reports) makes it 1.
Name a file that begins with '-' after '--': orvane-render -- -take.wav

Examples:
  orvane-render take.wav
  orvane-render --preset "Streaming Safe" --plot take.png take.wav
  orvane-render --no-target take.wav
  orvane-render --preset "YT Punch" --set outputgain=-2 -o master.flac take.wav
  orvane-render --report json -o masters/ takes/*.wav
)";
}
} // namespace orvane::render

/*
 * Turns the render tool's command-line options into a ProcessorConfig and applies it to
 * processors. buildConfig checks the state file, the preset name and each --set against a
 * reference processor, stopping at the first failure, and then applies the finished config to that
 * reference. applyConfig replays state, preset, assignments and learned fingerprints in that
 * order, so later steps override earlier ones. The helpers in the anonymous namespace parse typed
 * values and format values and ranges, both for error messages and for the --list-params table
 * that describeParameters builds.
 */
#include "ProcessorSetup.h"

#include "processor/Parameters.h"
#include "processor/Presets.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    using orvane::ParameterKind;
    using orvane::ParameterSpec;

    /** Beyond the factory presets, the name that starts from the parameters' defaults. */
    const char* const defaultsName = "defaults";

    // Shared by outputTarget() for the choice list and by outputTargetIndex() for reading the
    // processor's current value.
    const char* const outputTargetId = "outputtarget";

    const ParameterSpec& outputTarget()
    {
        return *orvane::findParameterSpec (outputTargetId);
    }

    bool isSwitch (const ParameterSpec& spec)
    {
        return spec.kind == ParameterKind::boolParam;
    }

    bool isChoice (const ParameterSpec& spec)
    {
        return spec.kind == ParameterKind::choiceParam;
    }

    // Four decimals are printed, then trailing zeros and a bare point are dropped: 0.25 gives
    // "0.2500" and then "0.25", 3.0 gives "3", and -0.00001 gives "-0.0000", which trims to "-0"
    // and is shown as "0".
    juce::String formatNumber (double value)
    {
        // Enough digits for every interval and skewed range of the layout, no trailing noise.
        auto text = juce::String (value, 4);
        // Trimming only after a decimal point stops the zeros of a whole number such as "100" from
        // being stripped.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String quoted (const juce::String& text)
    {
        return "'" + text + "'";
    }

    juce::String describeValue (const ParameterSpec& spec, float plain)
    {
        if (isSwitch (spec))
            return plain > 0.5f ? "on" : "off";
        if (isChoice (spec))
        {
            // Rounds the plain value to the nearest index and clamps it to the choice list, so 2.4
            // reads as choice 2 and an out-of-range value never indexes past the choices.
            const auto index = juce::jlimit (0, spec.lastIndex(), juce::roundToInt (plain));
            return juce::String (index) + " \"" + spec.choices[(size_t) index] + "\"";
        }
        return formatNumber (plain);
    }

    juce::String describeRange (const ParameterSpec& spec)
    {
        if (isSwitch (spec))
            return "off/on";
        if (isChoice (spec))
        {
            juce::StringArray items;
            // Each index goes through describeValue, so the range lists every choice as its index
            // followed by its quoted text.
            for (int i = 0; i <= spec.lastIndex(); ++i)
                items.add (describeValue (spec, (float) i));
            return items.joinIntoString (", ");
        }
        return formatNumber (spec.start) + " to " + formatNumber (spec.end);
    }

    const char* typeName (const ParameterSpec& spec)
    {
        return isSwitch (spec) ? "bool" : isChoice (spec) ? "choice" : "float";
    }

    /** A switch typed as on/off/true/false/yes/no/1/0. */
    juce::Result readSwitch (const juce::String& text, const juce::String& id, float& plain)
    {
        const auto lower = text.toLowerCase();
        // Lowercased first, so "ON", "Yes" and "TRUE" are all accepted.
        if (lower == "on" || lower == "1" || lower == "true" || lower == "yes")
            plain = 1.0f;
        else if (lower == "off" || lower == "0" || lower == "false" || lower == "no")
            plain = 0.0f;
        else
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id)
                                       + " is not a switch value (on, off, 1 or 0)");
        return juce::Result::ok();
    }

    /** A choice typed as its text or its index. */
    juce::Result readChoice (const ParameterSpec& spec, const juce::String& text, const juce::String& id, float& plain)
    {
        int byName = -1;
        // The loop stops at the first case-insensitive match, and a name match is preferred over
        // an index, so a choice whose text looks like a number is taken by its text.
        for (size_t i = 0; i < spec.choices.size() && byName < 0; ++i)
            if (text.equalsIgnoreCase (spec.choices[i]))
                byName = (int) i;

        double number = 0.0;
        if (byName >= 0)
            plain = (float) byName;
        else if (parseNumber (text, number) && number == std::floor (number) && number >= 0.0
                 && number <= spec.lastIndex())
            plain = (float) number;
        else
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id)
                                       + " is not one of its choices: " + describeRange (spec));
        return juce::Result::ok();
    }

    juce::Result readNumber (const ParameterSpec& spec, const juce::String& text, const juce::String& id, float& plain)
    {
        double number = 0.0;
        if (! parseNumber (text, number))
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is not a number (range "
                                       + describeRange (spec) + ")");

        // Allow for the rounding of a value typed with fewer digits than the float holds.
        const auto slack = 1.0e-6 * (double) (spec.end - spec.start);
        // Example: for a range of 0 to 100 the slack is 1e-4, so a typed 100.00005 passes here and
        // is clamped to 100 below, while 100.1 is rejected.
        if (number < (double) spec.start - slack || number > (double) spec.end + slack)
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is out of range "
                                       + describeRange (spec));

        // The clamp pulls values that passed only because of the slack back onto the range ends.
        plain = juce::jlimit (spec.start, spec.end, (float) number);
        return juce::Result::ok();
    }
} // namespace

const juce::StringArray& presetNames()
{
    // Built once on first use: the factory presets in their order, then "defaults" last. That puts
    // "defaults" at an index equal to the factory count, which applyConfig uses to tell it from a
    // factory preset.
    static const auto names = []
    {
        juce::StringArray list;
        for (const auto& preset : orvane::factoryPresets())
            list.add (preset.name);
        list.add (defaultsName);
        return list;
    }();
    return names;
}

juce::Result resolvePreset (const juce::String& name, int& index)
{
    const auto& names = presetNames();
    // Matched ignoring case after trimming, so " Warm " finds a preset named "warm".
    index = names.indexOf (name.trim(), true);
    if (index >= 0)
        return juce::Result::ok();

    auto message = "unknown preset " + quoted (name);
    // The suggestion is added only when nearestMatch returns something; the full preset list is
    // always appended.
    const auto suggestion = nearestMatch (name.trim(), names);
    if (suggestion.isNotEmpty())
        message << "; did you mean " << quoted (suggestion) << "?";
    message << " Presets: \"" << names.joinIntoString ("\", \"") << "\"";
    return juce::Result::fail (message);
}

juce::Result resolveAssignment (juce::AudioProcessorValueTreeState& state, const ParameterAssignment& assignment,
                                ResolvedAssignment& resolved)
{
    const auto& id = assignment.id;
    // A parameter counts as known only if the processor's state holds it and the spec table
    // describes it; if either is missing, it is reported as unknown.
    const auto* spec = orvane::params::find (state, id) != nullptr ? orvane::findParameterSpec (id) : nullptr;
    if (spec == nullptr)
    {
        auto message = "unknown parameter " + quoted (id);
        const auto suggestion = nearestMatch (id, orvane::parameterIds());
        message << (suggestion.isNotEmpty() ? "; did you mean " + quoted (suggestion) + "?"
                                            : juce::String (" (--list-params shows them all)"));
        return juce::Result::fail (message);
    }

    // The id is set before the value is parsed, so on failure resolved carries the id while
    // plainValue keeps its previous value, because the readers assign it only on success.
    resolved.id = id;
    const auto text = assignment.value.trim();
    if (isSwitch (*spec))
        return readSwitch (text, id, resolved.plainValue);
    if (isChoice (*spec))
        return readChoice (*spec, text, id, resolved.plainValue);
    return readNumber (*spec, text, id, resolved.plainValue);
}

juce::Result loadStateFile (const juce::File& file, juce::MemoryBlock& state)
{
    const auto name = quoted (file.getFullPathName());
    // Checked before existence so that a folder gets its own message rather than "no such file".
    if (file.isDirectory())
        return juce::Result::fail ("state file " + name + " is a folder");
    if (! file.existsAsFile())
        return juce::Result::fail ("state file " + name + ": no such file");

    // Cleared first so that bytes from an earlier load never linger if this read fails.
    state.reset();
    if (! file.loadFileAsData (state))
        return juce::Result::fail ("state file " + name + " cannot be read");

    // The processor quietly ignores a block it cannot read, which would render with the
    // wrong settings; refuse it here instead.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return juce::Result::fail ("state file " + name + " is not an Orvane plug-in state");

    const auto root = xml->getTagName();
    // The three root tags are accepted ignoring case; any other well-formed XML is refused, naming
    // the tag it holds.
    if (! root.equalsIgnoreCase ("ORVANEV3_STATE") && ! root.equalsIgnoreCase ("ORVANEV2_STATE")
        && ! root.equalsIgnoreCase ("PARAMS"))
        return juce::Result::fail ("state file " + name + " holds " + quoted (root) + ", not an Orvane plug-in state");

    return juce::Result::ok();
}

juce::Result buildConfig (const RenderOptions& options, KavriProcessor& reference, ProcessorConfig& config)
{
    if (options.stateFile.isNotEmpty())
    {
        // A relative path is taken against the working directory; an absolute path is used as it
        // is.
        const auto loaded =
            loadStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile), config.state);
        if (loaded.failed())
            return loaded;
    }

    if (options.presetName.isNotEmpty())
    {
        const auto found = resolvePreset (options.presetName, config.presetIndex);
        if (found.failed())
            return found;
    }

    for (const auto& assignment : options.assignments)
    {
        ResolvedAssignment resolved;
        const auto checked = resolveAssignment (reference.apvts, assignment, resolved);
        if (checked.failed())
            return checked;
        config.assignments.push_back (resolved);
    }

    // Only reached when every step passed, so the reference ends up set up the same way as the
    // processors that render; on failure it is left untouched and config may be partly filled.
    applyConfig (reference, config);
    return juce::Result::ok();
}

void applyConfig (KavriProcessor& processor, const ProcessorConfig& config)
{
    // An empty block means no --state was given, so the processor keeps whatever state it had.
    if (config.state.getSize() > 0)
        processor.setStateInformation (config.state.getData(), (int) config.state.getSize());

    const auto& factory = orvane::factoryPresets();
    // Indices below the factory count load that preset, the index equal to it is "defaults", and
    // -1 (no preset given) matches neither branch.
    if (config.presetIndex >= 0 && config.presetIndex < (int) factory.size())
        processor.loadFactoryPreset (factory[(size_t) config.presetIndex]);
    else if (config.presetIndex == (int) factory.size())
        processor.resetToDefaults();

    // Written after the preset so that each --set overrides the preset's value for that parameter.
    for (const auto& assignment : config.assignments)
        orvane::params::writePlain (processor.apvts, assignment.id, assignment.plainValue);

    // Applied last, replacing any fingerprints the loaded state brought with it.
    if (config.fingerprints.has_value())
        processor.adaptiveHit->replaceFingerprints (*config.fingerprints);
}

int outputTargetIndex (KavriProcessor& processor)
{
    // The last choice index is passed as the upper bound of the read.
    return orvane::params::readChoice (processor.apvts, outputTargetId, outputTarget().lastIndex());
}

juce::String outputTargetName (int index)
{
    const auto& spec = outputTarget();
    // Clamped, so an out-of-range index yields the first or the last choice's name.
    return spec.choices[(size_t) juce::jlimit (0, spec.lastIndex(), index)];
}

juce::String describeParameters (KavriProcessor& processor, bool asJson)
{
    juce::String text;
    const auto row = [] (const juce::String& index, const juce::String& id, const juce::String& name,
                         const juce::String& type, const juce::String& defaultValue, const juce::String& current,
                         const juce::String& range)
    {
        // The columns have fixed widths; paddedRight only pads, so a longer entry pushes the rest
        // of its row to the right.
        return index.paddedLeft (' ', 3) + "  " + id.paddedRight (' ', 19) + name.paddedRight (' ', 26)
               + type.paddedRight (' ', 7) + defaultValue.paddedRight (' ', 22) + current.paddedRight (' ', 22) + range
               + "\n";
    };

    if (! asJson)
        text << row ("#", "identifier", "name", "type", "default", "current", "range");

    // Every row of the parameter table, in the host's order. The default and the current value
    // are the host's: the default after its trip through the normalised range, as a host
    // resets it.
    const auto& table = orvane::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& spec = table[i];
        const auto* parameter = orvane::params::find (processor.apvts, spec.id);
        // Rows the processor lacks are skipped, but the numbering follows the table position, so a
        // skipped row leaves a gap in the numbers.
        if (parameter == nullptr)
            continue;

        // Converting the normalised default back to plain units shows the value a host reset
        // actually produces, which can differ from the spec's default by rounding or snapping.
        const auto defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const auto currentPlain = orvane::params::readPlain (processor.apvts, spec.id);
        const auto number = (int) i + 1;
        if (! asJson)
        {
            text << row (juce::String (number), spec.id, spec.name, typeName (spec), describeValue (spec, defaultPlain),
                         describeValue (spec, currentPlain), describeRange (spec));
            continue;
        }

        // The var takes ownership of the reference-counted object, and toString with allOnOneLine
        // set keeps each parameter on a single line.
        auto* object = new juce::DynamicObject();
        object->setProperty ("index", number);
        object->setProperty ("id", spec.id);
        object->setProperty ("name", spec.name);
        object->setProperty ("type", typeName (spec));
        object->setProperty ("range", describeRange (spec));
        object->setProperty ("default", (double) defaultPlain);
        object->setProperty ("value", (double) currentPlain);
        object->setProperty ("value_text", describeValue (spec, currentPlain));
        text << juce::JSON::toString (juce::var (object), true) << "\n";
    }

    return text;
}
} // namespace orvane::render

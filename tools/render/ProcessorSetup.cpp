#include "ProcessorSetup.h"

#include "processor/Parameters.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    /** The factory presets by the names users type, with the call a user's click makes. */
    struct Preset
    {
        const char* name;
        void (KavriProcessor::*load)();
    };

    const Preset presets[] {
        { "Mix Clean", &KavriProcessor::loadMixCleanPreset },
        { "YT Punch", &KavriProcessor::loadMixYouTubePunchPreset },
        { "Streaming Safe", &KavriProcessor::loadMixStreamingSafePreset },
        { "Minimal", &KavriProcessor::loadMixMinimalPreset },
        { "Beatbox Tight", &KavriProcessor::loadBeatboxTightPreset },
        { "defaults", &KavriProcessor::resetToDefaults },
    };

    const juce::StringArray* choicesOf (const juce::RangedAudioParameter& parameter)
    {
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
        return choice != nullptr ? &choice->choices : nullptr;
    }

    bool isSwitch (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    }

    juce::String formatNumber (double value)
    {
        // Enough digits for every interval and skewed range of the layout, no trailing noise.
        auto text = juce::String (value, 4);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String quoted (const juce::String& text)
    {
        return "'" + text + "'";
    }

    juce::String describeValue (const juce::RangedAudioParameter& parameter, float plain)
    {
        if (isSwitch (parameter))
            return plain > 0.5f ? "on" : "off";
        if (const auto* choices = choicesOf (parameter))
        {
            const auto index = juce::jlimit (0, choices->size() - 1, juce::roundToInt (plain));
            return juce::String (index) + " \"" + (*choices)[index] + "\"";
        }
        return formatNumber (plain);
    }

    juce::String describeRange (const juce::RangedAudioParameter& parameter)
    {
        if (isSwitch (parameter))
            return "off/on";
        if (const auto* choices = choicesOf (parameter))
        {
            juce::StringArray items;
            for (int i = 0; i < choices->size(); ++i)
                items.add (describeValue (parameter, (float) i));
            return items.joinIntoString (", ");
        }
        const auto& range = parameter.getNormalisableRange();
        return formatNumber (range.start) + " to " + formatNumber (range.end);
    }

    const char* typeName (const juce::RangedAudioParameter& parameter)
    {
        return isSwitch (parameter) ? "bool" : choicesOf (parameter) != nullptr ? "choice" : "float";
    }

    /** A switch typed as on/off/true/false/yes/no/1/0. */
    juce::Result readSwitch (const juce::String& text, const juce::String& id, float& plain)
    {
        const auto lower = text.toLowerCase();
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
    juce::Result readChoice (const juce::RangedAudioParameter& parameter, const juce::String& text,
                             const juce::String& id, float& plain)
    {
        const auto& choices = *choicesOf (parameter);
        const auto byName = choices.indexOf (text, true);
        double number = 0.0;
        if (byName >= 0)
            plain = (float) byName;
        else if (parseNumber (text, number) && number == std::floor (number) && number >= 0.0
                 && number < choices.size())
            plain = (float) number;
        else
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id)
                                       + " is not one of its choices: " + describeRange (parameter));
        return juce::Result::ok();
    }

    juce::Result readNumber (const juce::RangedAudioParameter& parameter, const juce::String& text,
                             const juce::String& id, float& plain)
    {
        const auto& range = parameter.getNormalisableRange();
        double number = 0.0;
        if (! parseNumber (text, number))
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is not a number (range "
                                       + describeRange (parameter) + ")");

        // Allow for the rounding of a value typed with fewer digits than the float holds.
        const auto slack = 1.0e-6 * (double) (range.end - range.start);
        if (number < (double) range.start - slack || number > (double) range.end + slack)
            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is out of range "
                                       + describeRange (parameter));

        plain = juce::jlimit (range.start, range.end, (float) number);
        return juce::Result::ok();
    }
} // namespace

const juce::StringArray& presetNames()
{
    static const auto names = []
    {
        juce::StringArray list;
        for (const auto& preset : presets)
            list.add (preset.name);
        return list;
    }();
    return names;
}

juce::Result resolvePreset (const juce::String& name, int& index)
{
    const auto& names = presetNames();
    index = names.indexOf (name.trim(), true);
    if (index >= 0)
        return juce::Result::ok();

    auto message = "unknown preset " + quoted (name);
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
    auto* parameter = orvane::params::find (state, id);
    if (parameter == nullptr)
    {
        auto message = "unknown parameter " + quoted (id);
        const auto suggestion = nearestMatch (id, orvane::parameterIds());
        message << (suggestion.isNotEmpty() ? "; did you mean " + quoted (suggestion) + "?"
                                            : juce::String (" (--list-params shows them all)"));
        return juce::Result::fail (message);
    }

    resolved.id = id;
    const auto text = assignment.value.trim();
    if (isSwitch (*parameter))
        return readSwitch (text, id, resolved.plainValue);
    if (choicesOf (*parameter) != nullptr)
        return readChoice (*parameter, text, id, resolved.plainValue);
    return readNumber (*parameter, text, id, resolved.plainValue);
}

juce::Result loadStateFile (const juce::File& file, juce::MemoryBlock& state)
{
    const auto name = quoted (file.getFullPathName());
    if (file.isDirectory())
        return juce::Result::fail ("state file " + name + " is a folder");
    if (! file.existsAsFile())
        return juce::Result::fail ("state file " + name + ": no such file");

    state.reset();
    if (! file.loadFileAsData (state))
        return juce::Result::fail ("state file " + name + " cannot be read");

    // The processor quietly ignores a block it cannot read, which would render with the
    // wrong settings; refuse it here instead.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return juce::Result::fail ("state file " + name + " is not an Orvane plug-in state");

    const auto root = xml->getTagName();
    if (! root.equalsIgnoreCase ("ORVANEV3_STATE") && ! root.equalsIgnoreCase ("ORVANEV2_STATE")
        && ! root.equalsIgnoreCase ("PARAMS"))
        return juce::Result::fail ("state file " + name + " holds " + quoted (root) + ", not an Orvane plug-in state");

    return juce::Result::ok();
}

juce::Result buildConfig (const RenderOptions& options, KavriProcessor& reference, ProcessorConfig& config)
{
    if (options.stateFile.isNotEmpty())
    {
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

    applyConfig (reference, config);
    return juce::Result::ok();
}

void applyConfig (KavriProcessor& processor, const ProcessorConfig& config)
{
    if (config.state.getSize() > 0)
        processor.setStateInformation (config.state.getData(), (int) config.state.getSize());

    if (config.presetIndex >= 0 && config.presetIndex < (int) std::size (presets))
        (processor.*presets[config.presetIndex].load)();

    for (const auto& assignment : config.assignments)
        orvane::params::writePlain (processor.apvts, assignment.id, assignment.plainValue);

    if (config.fingerprints.has_value())
        processor.adaptiveHit->replaceFingerprints (*config.fingerprints);
}

int outputTargetIndex (KavriProcessor& processor)
{
    return orvane::params::readChoice (processor.apvts, "outputtarget", 4);
}

juce::String outputTargetName (KavriProcessor& processor, int index)
{
    const auto* choices = choicesOf (*orvane::params::find (processor.apvts, "outputtarget"));
    return (*choices)[juce::jlimit (0, choices->size() - 1, index)];
}

juce::String describeParameters (KavriProcessor& processor, bool asJson)
{
    juce::String text;
    const auto& ids = orvane::parameterIds();
    const auto row = [] (const juce::String& index, const juce::String& id, const juce::String& name,
                         const juce::String& type, const juce::String& defaultValue, const juce::String& current,
                         const juce::String& range)
    {
        return index.paddedLeft (' ', 3) + "  " + id.paddedRight (' ', 19) + name.paddedRight (' ', 26)
               + type.paddedRight (' ', 7) + defaultValue.paddedRight (' ', 22) + current.paddedRight (' ', 22) + range
               + "\n";
    };

    if (! asJson)
        text << row ("#", "identifier", "name", "type", "default", "current", "range");

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* parameter = orvane::params::find (processor.apvts, ids[i]);
        if (parameter == nullptr)
            continue;

        const auto defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const auto currentPlain = orvane::params::readPlain (processor.apvts, ids[i]);
        if (! asJson)
        {
            text << row (juce::String (i + 1), ids[i], parameter->getName (100), typeName (*parameter),
                         describeValue (*parameter, defaultPlain), describeValue (*parameter, currentPlain),
                         describeRange (*parameter));
            continue;
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("index", i + 1);
        object->setProperty ("id", ids[i]);
        object->setProperty ("name", parameter->getName (100));
        object->setProperty ("type", typeName (*parameter));
        object->setProperty ("range", describeRange (*parameter));
        object->setProperty ("default", (double) defaultPlain);
        object->setProperty ("value", (double) currentPlain);
        object->setProperty ("value_text", describeValue (*parameter, currentPlain));
        text << juce::JSON::toString (juce::var (object), true) << "\n";
    }

    return text;
}
} // namespace orvane::render

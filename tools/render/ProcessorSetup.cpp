#include "ProcessorSetup.h"

#include "processor/Parameters.h"

#include <cmath>

namespace orvane::render
{
namespace
{
    enum class Kind
    {
        number,
        toggle,
        choice
    };

    Kind kindOf (const juce::RangedAudioParameter& parameter)
    {
        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
            return Kind::toggle;
        if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
            return Kind::choice;
        return Kind::number;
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

    float plainOf (const juce::RangedAudioParameter& parameter, float normalised)
    {
        return parameter.convertFrom0to1 (normalised);
    }

    juce::String describeValue (const juce::RangedAudioParameter& parameter, float plain)
    {
        switch (kindOf (parameter))
        {
            case Kind::toggle:
                return plain > 0.5f ? "on" : "off";
            case Kind::choice:
            {
                const auto& choices = dynamic_cast<const juce::AudioParameterChoice&> (parameter).choices;
                const auto index = juce::jlimit (0, choices.size() - 1, juce::roundToInt (plain));
                return juce::String (index) + " \"" + choices[index] + "\"";
            }
            case Kind::number:
                break;
        }
        return formatNumber (plain);
    }

    juce::String describeRange (const juce::RangedAudioParameter& parameter)
    {
        switch (kindOf (parameter))
        {
            case Kind::toggle:
                return "off/on";
            case Kind::choice:
            {
                const auto& choices = dynamic_cast<const juce::AudioParameterChoice&> (parameter).choices;
                juce::StringArray items;
                for (int i = 0; i < choices.size(); ++i)
                    items.add (juce::String (i) + " \"" + choices[i] + "\"");
                return items.joinIntoString (", ");
            }
            case Kind::number:
                break;
        }
        const auto& range = parameter.getNormalisableRange();
        return formatNumber (range.start) + " to " + formatNumber (range.end);
    }

    const char* kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::toggle:
                return "bool";
            case Kind::choice:
                return "choice";
            case Kind::number:
                break;
        }
        return "float";
    }
} // namespace

const juce::StringArray& presetNames()
{
    static const juce::StringArray names { "Mix Clean", "YT Punch",      "Streaming Safe",
                                           "Minimal",   "Beatbox Tight", "defaults" };
    return names;
}

juce::Result resolvePreset (const juce::String& name, int& index)
{
    const auto& names = presetNames();
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].equalsIgnoreCase (name.trim()))
        {
            index = i;
            return juce::Result::ok();
        }
    }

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
    auto* parameter = orvane::params::find (state, assignment.id);
    if (parameter == nullptr)
    {
        auto message = "unknown parameter " + quoted (assignment.id);
        const auto suggestion = nearestMatch (assignment.id, orvane::parameterIds());
        if (suggestion.isNotEmpty())
            message << "; did you mean " << quoted (suggestion) << "?";
        else
            message << " (--list-params shows them all)";
        return juce::Result::fail (message);
    }

    const auto& id = assignment.id;
    const auto text = assignment.value.trim();
    resolved.id = id;

    switch (kindOf (*parameter))
    {
        case Kind::toggle:
        {
            const auto lower = text.toLowerCase();
            if (lower == "on" || lower == "1" || lower == "true" || lower == "yes")
                resolved.plainValue = 1.0f;
            else if (lower == "off" || lower == "0" || lower == "false" || lower == "no")
                resolved.plainValue = 0.0f;
            else
                return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id)
                                           + " is not a switch value (on, off, 1 or 0)");
            return juce::Result::ok();
        }

        case Kind::choice:
        {
            const auto& choices = dynamic_cast<const juce::AudioParameterChoice&> (*parameter).choices;
            for (int i = 0; i < choices.size(); ++i)
            {
                if (choices[i].equalsIgnoreCase (text))
                {
                    resolved.plainValue = (float) i;
                    return juce::Result::ok();
                }
            }

            double number = 0.0;
            if (parseNumber (text, number) && number == std::floor (number) && number >= 0.0 && number < choices.size())
            {
                resolved.plainValue = (float) number;
                return juce::Result::ok();
            }

            return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id)
                                       + " is not one of its choices: " + describeRange (*parameter));
        }

        case Kind::number:
            break;
    }

    const auto& range = parameter->getNormalisableRange();
    double number = 0.0;
    if (! parseNumber (text, number))
        return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is not a number (range "
                                   + describeRange (*parameter) + ")");

    // Allow for the rounding of a value typed with fewer digits than the float holds.
    const auto slack = 1.0e-6 * (double) (range.end - range.start);
    if (number < (double) range.start - slack || number > (double) range.end + slack)
        return juce::Result::fail ("value " + quoted (text) + " for " + quoted (id) + " is out of range "
                                   + describeRange (*parameter));

    resolved.plainValue = juce::jlimit (range.start, range.end, (float) number);
    return juce::Result::ok();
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

    switch (config.presetIndex)
    {
        case 0:
            processor.loadMixCleanPreset();
            break;
        case 1:
            processor.loadMixYouTubePunchPreset();
            break;
        case 2:
            processor.loadMixStreamingSafePreset();
            break;
        case 3:
            processor.loadMixMinimalPreset();
            break;
        case 4:
            processor.loadBeatboxTightPreset();
            break;
        case 5:
            processor.resetToDefaults();
            break;
        default:
            break;
    }

    for (const auto& assignment : config.assignments)
        orvane::params::writePlain (processor.apvts, assignment.id, assignment.plainValue);

    if (config.fingerprints.has_value())
        processor.adaptiveHit->replaceFingerprints (*config.fingerprints);
}

juce::String describeParameters (KavriProcessor& processor, bool asJson)
{
    juce::String text;
    const auto& ids = orvane::parameterIds();

    if (! asJson)
        text << juce::String ("#").paddedLeft (' ', 3) << "  " << juce::String ("identifier").paddedRight (' ', 19)
             << juce::String ("name").paddedRight (' ', 26) << juce::String ("type").paddedRight (' ', 7)
             << juce::String ("default").paddedRight (' ', 22) << juce::String ("current").paddedRight (' ', 22)
             << "range"
             << "\n";

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* parameter = orvane::params::find (processor.apvts, ids[i]);
        if (parameter == nullptr)
            continue;

        const auto kind = kindOf (*parameter);
        const auto defaultPlain = plainOf (*parameter, parameter->getDefaultValue());
        const auto currentPlain = orvane::params::readPlain (processor.apvts, ids[i]);

        if (asJson)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("index", i + 1);
            object->setProperty ("id", ids[i]);
            object->setProperty ("name", parameter->getName (100));
            object->setProperty ("type", kindName (kind));
            object->setProperty ("range", describeRange (*parameter));
            object->setProperty ("default", (double) defaultPlain);
            object->setProperty ("value", (double) currentPlain);
            object->setProperty ("value_text", describeValue (*parameter, currentPlain));
            text << juce::JSON::toString (juce::var (object), true) << "\n";
            continue;
        }

        text << juce::String (i + 1).paddedLeft (' ', 3) << "  " << ids[i].paddedRight (' ', 19)
             << parameter->getName (100).paddedRight (' ', 26) << juce::String (kindName (kind)).paddedRight (' ', 7)
             << describeValue (*parameter, defaultPlain).paddedRight (' ', 22)
             << describeValue (*parameter, currentPlain).paddedRight (' ', 22) << describeRange (*parameter) << "\n";
    }

    return text;
}
} // namespace orvane::render

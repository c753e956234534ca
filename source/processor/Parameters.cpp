#include "Parameters.h"

namespace orvane
{
namespace
{
    enum class Kind
    {
        floatParam,
        boolParam,
        choiceParam
    };

    struct ParameterDefinition
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, interval, skew, defaultValue; // plain units; choice and bool use defaultValue only
        int version;
        juce::StringArray choices;
    };

    ParameterDefinition F (const char* id, const char* name, double start, double end, double interval, double skew,
                           double def, int version)
    {
        return {
            id,      name, Kind::floatParam, (float) start, (float) end, (float) interval, (float) skew, (float) def,
            version, {}
        };
    }

    ParameterDefinition B (const char* id, const char* name, bool def, int version)
    {
        return { id, name, Kind::boolParam, 0.0f, 1.0f, 1.0f, 1.0f, def ? 1.0f : 0.0f, version, {} };
    }

    ParameterDefinition C (const char* id, const char* name, int defaultIndex, int version, juce::StringArray choices)
    {
        return { id,   name, Kind::choiceParam,    0.0f,    (float) (choices.size() - 1),
                 1.0f, 1.0f, (float) defaultIndex, version, std::move (choices) };
    }

    const std::vector<ParameterDefinition>& parameterDefinitions()
    {
        static const juce::StringArray notchChoices = notchFrequencyChoices();

        // Table order is the order the host lists the parameters; never reorder or remove,
        // saved projects and automation refer to these identifiers.
        // clang-format off
        static const std::vector<ParameterDefinition> definitions {
    C ("chainmode", "Chain Mode", 0, 200, { "Mix / Master", "Live Performance" }),
    F ("gate", "Gate", 0, 1, 0, 1, 0, 101),
    F ("smack", "Smack", 0, 1, 0, 1, 0.26, 102),
    F ("kickpunch", "Kick Punch", 0, 1, 0, 1, 0.42, 114),
    F ("transientattack", "Transient Attack", 0, 1, 0, 1, 0.38, 191),
    F ("transientsustain", "Transient Sustain", 0, 1, 0, 1, 0.66, 192),
    F ("transientband", "Transient Band", 70, 340, 1, 0.5, 160, 195),
    F ("transientsnap", "Transient Snap", 0, 1, 0, 1, 0.58, 196),
    F ("transientceiling", "Transient Ceiling", 0, 1, 0, 1, 0.62, 197),
    F ("transientsmooth", "Transient Smoothing", 0, 1, 0, 1, 0.4, 198),
    F ("beast", "Beast", 0, 1, 0, 1, 0, 103),
    F ("sub", "Sub", 0, 1, 0, 1, 0.21, 104),
    F ("detail", "Detail", 0, 1, 0, 1, 0.44, 105),
    F ("loudness", "Loudness", 0, 1, 0, 1, 0.32, 106),
    F ("width", "Width", 0, 1, 0, 1, 0.1, 107),
    F ("air", "Air", 0, 1, 0, 1, 0.32, 108),
    F ("smart", "Smart Auto", 0, 1, 0, 1, 0, 109),
    F ("live", "Live Space", 0, 1, 0, 1, 0, 110),
    F ("flavour", "Flavour", 0, 1, 0, 1, 0.2, 111),
    F ("revdecay", "Reverb Decay", 0.3, 8, 0.01, 0.4, 2.1, 127),
    F ("revpredelay", "Reverb Pre-Delay", 0, 120, 0.1, 0.55, 0, 128),
    F ("revdamping", "Reverb Damping", 1200, 18000, 1, 0.45, 6800, 129),
    F ("revlivedecay", "Live Reverb Decay", 0.3, 8, 0.01, 0.4, 1.6, 162),
    F ("revlivepredelay", "Live Reverb Pre-Delay", 0, 120, 0.1, 0.55, 10.5, 163),
    F ("revlivedamping", "Live Reverb Damping", 1200, 18000, 1, 0.45, 7200, 164),
    F ("revlivelowcut", "Live Reverb Low-Cut", 20, 2600, 1, 0.45, 105, 165),
    F ("revlivehicut", "Live Reverb Hi-Cut", 2600, 20000, 1, 0.45, 19850, 193),
    F ("revlivewidth", "Live Reverb Width", 0, 1, 0, 1, 0.74, 189),
    F ("revflavourdecay", "Flavour Reverb Decay", 0.3, 45, 0.01, 0.42, 2, 166),
    F ("revflavourpredelay", "Flavour Reverb Pre-Delay", 0, 120, 0.1, 0.55, 14, 167),
    F ("revflavourdamping", "Flavour Reverb Damping", 1200, 18000, 1, 0.45, 7200, 168),
    F ("revflavourlowcut", "Flavour Reverb Low-Cut", 20, 2600, 1, 0.45, 220, 169),
    F ("revflavourhicut", "Flavour Reverb Hi-Cut", 2600, 20000, 1, 0.45, 19950, 194),
    F ("revflavourwidth", "Flavour Reverb Width", 0, 1, 0, 1, 0.55, 190),
    F ("revducklive", "Reverb Duck Live", 0, 1, 0, 1, 1, 160),
    F ("revduckflavour", "Reverb Duck Flavour", 0, 1, 0, 1, 0.28, 161),
    F ("inputgain", "Input Gain", -18, 18, 0.01, 1, 0, 130),
    B ("autogain", "Output Auto-Gain", false, 131),
    B ("wildcardmode", "ZOZ Wildcard Mode", false, 132),
    B ("wildcardhybridfx", "Wildcard Hybrid FX", false, 170),
    B ("loudnessmeter", "Loudness Meter", true, 135),
    B ("loudnessmatch", "Match Loudness Target", true, 201),
    B ("adaptivehit", "Adaptive Hit Engine", false, 133),
    F ("adaptmix", "Adaptive Mix", 0, 1, 0, 1, 0.58, 134),
    B ("eqon", "EQ On", true, 136),
    B ("dynamicson", "Dynamics On", true, 137),
    B ("saturationon", "Saturation On", true, 138),
    B ("reverbon", "Reverb On", true, 139),
    B ("widthon", "Width On", true, 140),
    B ("limiteron", "Limiter On", true, 141),
    F ("eqpct", "EQ Amount", 0, 1, 0, 1, 0.9, 183),
    F ("dynpct", "Dynamics Amount", 0, 1, 0, 1, 0.58, 184),
    F ("satpct", "Saturation Amount", 0, 1, 0, 1, 0.15, 185),
    F ("revpct", "Reverb Amount", 0, 1, 0, 1, 0.44, 186),
    F ("widpct", "Width Amount", 0, 1, 0, 1, 0.6, 187),
    F ("limpct", "Limiter Amount", 0, 1, 0, 1, 1, 188),
    F ("antipoppct", "Anti-Pop Strength", 0, 1, 0, 1, 1, 153),
    F ("makeuppct", "Body / Loudness Makeup", 0, 1, 0, 1, 0.62, 154),
    F ("subharmpct", "Sub Harmonics", 0, 1, 0, 1, 0.1, 155),
    F ("outputgain", "Output Gain", -24, 12, 0.01, 1, -1.5, 142),
    F ("revlowcut", "Reverb Low-Cut", 20, 2600, 1, 0.45, 95, 143),
    F ("eqlow", "EQ Low", -12, 12, 0.01, 1, -2, 147),
    F ("eqmid", "EQ Mid", -12, 12, 0.01, 1, 1.3, 148),
    F ("eqhigh", "EQ High", -12, 12, 0.01, 1, 1.4, 149),
    B ("lineareq", "Linear Phase EQ", false, 150),
    C ("responseprofile", "Response Profile", 1, 144, { "Subtle", "Balanced", "Aggressive" }),
    C ("outputtarget", "Output Target", 2, 145, { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }),
    F ("limiterceiling", "Limiter Ceiling", -6, 0, 0.01, 1, -1, 146),
    C ("lookahead", "Limiter Speed", 1, 112, { "Punch", "Balanced", "Clamp" }),
    B ("bypass", "Bypass", false, 126),
    B ("voicemode", "Voice Mode", false, 113),
    C ("mixmode", "Beast Mode", 0, 115, { "Transparent", "Small Beast", "Total Beast" }),
    C ("venue", "Venue", 1, 116, { "Stage", "Home" }),
    C ("mic", "Microphone", 3, 117, { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028", "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945", "Mackie EM-89D", "AKG D7" }),
    B ("cupped", "Cupped Mic", false, 118),
    B ("popfilter", "Pop Filter", false, 121),
    B ("antifeedback", "Anti Feedback", false, 122),
    B ("gateknobon", "Gate Knob On", false, 171),
    B ("smackknobon", "Smack Knob On", true, 172),
    B ("punchknobon", "Transient Shaper On", false, 173),
    B ("loudknobon", "Loud Knob On", true, 174),
    B ("widthknobon", "Width Knob On", true, 175),
    B ("airknobon", "Air Knob On", true, 176),
    B ("smartknobon", "Smart Knob On", false, 177),
    B ("liveknobon", "Live Knob On", false, 178),
    B ("flavourknobon", "Flavour Knob On", true, 179),
    B ("beastknobon", "Beast Knob On", false, 180),
    B ("subknobon", "Sub Knob On", true, 181),
    B ("detailknobon", "Detail Knob On", true, 182),
    C ("fbfreq1", "Feedback Freq 1", 0, 123, notchChoices),
    C ("fbfreq2", "Feedback Freq 2", 0, 124, notchChoices),
    C ("fbfreq3", "Feedback Freq 3", 0, 125, notchChoices),
    C ("speaker", "Listening", 0, 119, { "Off", "Small Speaker", "Small Room", "Large Room" }),
    C ("output", "Output", 1, 120, { "0 dB", "-3 dB", "-6 dB" }),
        };

        // clang-format on

        return definitions;
    }
} // namespace

const juce::StringArray& notchFrequencyChoices()
{
    static const juce::StringArray choices { "Off",      "160 Hz",  "200 Hz",  "250 Hz",  "315 Hz",
                                             "400 Hz",   "500 Hz",  "630 Hz",  "800 Hz",  "1.0 kHz",
                                             "1.25 kHz", "1.6 kHz", "2.0 kHz", "2.5 kHz", "3.15 kHz",
                                             "4.0 kHz",  "5.0 kHz", "6.3 kHz", "8.0 kHz" };
    return choices;
}

const juce::StringArray& parameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray result;
        for (const auto& definition : parameterDefinitions())
            result.add (definition.id);
        return result;
    }();
    return ids;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& definition : parameterDefinitions())
    {
        const juce::ParameterID pid { definition.id, definition.version };

        switch (definition.kind)
        {
            case Kind::floatParam:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, definition.name,
                    juce::NormalisableRange<float> (definition.start, definition.end, definition.interval,
                                                    definition.skew),
                    definition.defaultValue));
                break;

            case Kind::boolParam:
                layout.add (
                    std::make_unique<juce::AudioParameterBool> (pid, definition.name, definition.defaultValue > 0.5f));
                break;

            case Kind::choiceParam:
            {
                // "venue" moves "loudness" when it changes, so hosts must treat it as a meta parameter.
                const auto isMeta = juce::String (definition.id) == "venue";
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    pid, definition.name, definition.choices, juce::roundToInt (definition.defaultValue),
                    juce::AudioParameterChoiceAttributes().withMeta (isMeta)));
                break;
            }
        }
    }

    return layout;
}

namespace params
{
    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        return state.getParameter (id);
    }

    float readPlain (const juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        if (auto* raw = state.getRawParameterValue (id))
            return raw->load();
        return 0.0f;
    }

    bool readBool (const juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        return readPlain (state, id) > 0.5f;
    }

    int readChoice (const juce::AudioProcessorValueTreeState& state, juce::StringRef id, int maxIndex)
    {
        return juce::jlimit (0, juce::jmax (0, maxIndex), juce::roundToInt (readPlain (state, id)));
    }

    bool writePlain (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue)
    {
        auto* parameter = find (state, id);
        if (parameter == nullptr)
            return false;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return true;
    }

    bool writeDefault (juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        auto* parameter = find (state, id);
        if (parameter == nullptr)
            return false;

        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        return true;
    }
} // namespace params
} // namespace orvane

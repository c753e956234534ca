/*
 * Keeps one table of parameter rows that drives the host layout, the reset order, the knob-switch
 * and editor-listened id lists, and the audio-side reader. A row that feeds the chain records its
 * snapshot field as a conversion plus a byte offset, measured once against a static probe
 * snapshot. ParameterReader collects those rows as sources, each pairing a raw atomic value with
 * its default and field. Its read() then loads every value and writes it through
 * SnapshotField::store at that offset into the caller's snapshot. The params helpers read and
 * write single values by identifier through the value tree state.
 */
#include "Parameters.h"

#include "dsp/blocks/Units.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
    using S = ParameterSnapshot;
    using K = MacroKnobs;

    // Where each field sits in a snapshot, found once on a snapshot kept for the purpose.
    const S& probe() noexcept
    {
        // A default-constructed static snapshot whose address is the base for every offset;
        // because member layout is fixed by the type, the offsets fit any ParameterSnapshot.
        static const S snapshot {};
        return snapshot;
    }

    SnapshotField fieldAt (SnapshotField::Conversion conversion, const void* field) noexcept
    {
        // The offset is the field's distance in bytes from the start of the snapshot, so store can
        // add it to the address of a different snapshot.
        const auto offset = static_cast<const char*> (field) - reinterpret_cast<const char*> (&probe());
        // The field must lie inside the probe, or the offset would point outside every snapshot.
        jassert (offset >= 0 && (size_t) offset < sizeof (S));
        return { conversion, (std::uint32_t) offset };
    }

    using Conversion = SnapshotField::Conversion;

    // The pointer-to-member template argument picks the field at compile time; number stores the
    // plain value unchanged.
    template <float S::*field>
    SnapshotField number()
    {
        return fieldAt (Conversion::number, &(probe().*field));
    }

    // Same as number, but store passes the value through clamp01.
    template <float S::*field>
    SnapshotField fraction()
    {
        return fieldAt (Conversion::fraction, &(probe().*field));
    }

    // A flag stores true when the plain value is above 0.5.
    template <bool S::*field>
    SnapshotField flag()
    {
        return fieldAt (Conversion::flag, &(probe().*field));
    }

    // An index stores the value rounded and clamped to 0..lastIndex.
    template <int S::*field>
    SnapshotField index()
    {
        return fieldAt (Conversion::index, &(probe().*field));
    }

    // Addresses one element of feedbackNotches, so each of the three notch parameters gets its own
    // offset inside the array.
    template <size_t notchIndex>
    SnapshotField notch()
    {
        return fieldAt (Conversion::index, &probe().feedbackNotches[notchIndex]);
    }

    // Knob fields live in the snapshot's knobs member, but the offset is still measured from the
    // snapshot's start, so store writes straight into s.knobs.
    template <float K::*field>
    SnapshotField knob()
    {
        return fieldAt (Conversion::number, &(probe().knobs.*field));
    }

    template <bool K::*field>
    SnapshotField knobFlag()
    {
        return fieldAt (Conversion::flag, &(probe().knobs.*field));
    }

    /** A parameter no stage reads, and why it is there all the same. */
    struct Unread
    {
        const char* because;
    };

    // An unread row sets only unreadBecause and leaves the snapshot field as constructed.
    Unread unread (const char* because)
    {
        return { because };
    }

    // Fills the fields shared by all three kinds; range, choices and reading are added by the
    // callers.
    ParameterSpec row (const char* id, const char* name, ParameterKind kind, float defaultValue, int version)
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.kind = kind;
        spec.defaultValue = defaultValue;
        spec.version = version;
        return spec;
    }

    // Overload resolution on the reading's type decides whether a row gets a snapshot field or a
    // reason for having none.
    ParameterSpec read (ParameterSpec spec, SnapshotField field)
    {
        spec.snapshot = field;
        return spec;
    }

    ParameterSpec read (ParameterSpec spec, Unread reason)
    {
        spec.unreadBecause = reason.because;
        return spec;
    }

    // Float rows keep their plain range. An interval of 0 gives a continuous NormalisableRange,
    // and a skew below 1 spreads the low end, as in the damping ranges with skew 0.45.
    template <typename Reading>
    ParameterSpec F (const char* id, const char* name, double start, double end, double interval, double skew,
                     double defaultValue, int version, Reading reading)
    {
        auto spec = row (id, name, ParameterKind::floatParam, (float) defaultValue, version);
        spec.start = (float) start;
        spec.end = (float) end;
        spec.interval = (float) interval;
        spec.skew = (float) skew;
        return read (spec, reading);
    }

    // Bool rows store their default as 1 or 0 with a step of 1.
    template <typename Reading>
    ParameterSpec B (const char* id, const char* name, bool defaultOn, int version, Reading reading)
    {
        auto spec = row (id, name, ParameterKind::boolParam, defaultOn ? 1.0f : 0.0f, version);
        spec.interval = 1.0f;
        return read (spec, reading);
    }

    // The end of the range is the last choice index, so three choices give 0..2. The default index
    // is stored as a float and rounded back in the layout.
    template <typename Reading>
    ParameterSpec C (const char* id, const char* name, int defaultIndex, int version, std::vector<const char*> choices,
                     Reading reading)
    {
        auto spec = row (id, name, ParameterKind::choiceParam, (float) defaultIndex, version);
        spec.end = (float) (choices.size() - 1);
        spec.interval = 1.0f;
        spec.choices = std::move (choices);
        return read (spec, reading);
    }

    // The editor's roles and the reset's exceptions.
    ParameterSpec listened (ParameterSpec spec)
    {
        spec.editorListens = true;
        return spec;
    }

    // Knob switches are also listened to by the editor and reset in the late pass, after every
    // early row.
    ParameterSpec knobSwitch (ParameterSpec spec)
    {
        spec.knobSwitch = true;
        spec.editorListens = true;
        spec.reset = ResetStep::late;
        return spec;
    }

    // Rows marked kept appear in neither reset pass.
    ParameterSpec keptByReset (ParameterSpec spec)
    {
        spec.reset = ResetStep::kept;
        return spec;
    }

    // Meta rows become choice parameters flagged as meta in the layout.
    ParameterSpec meta (ParameterSpec spec)
    {
        spec.meta = true;
        return spec;
    }

    // Nineteen labels with Off at index 0, in the same order as the notch slider's table, so a
    // choice index and a slider index name the same notch.
    const std::vector<const char*>& notchChoices()
    {
        static const std::vector<const char*> choices { "Off",      "160 Hz",  "200 Hz",  "250 Hz",  "315 Hz",
                                                        "400 Hz",   "500 Hz",  "630 Hz",  "800 Hz",  "1.0 kHz",
                                                        "1.25 kHz", "1.6 kHz", "2.0 kHz", "2.5 kHz", "3.15 kHz",
                                                        "4.0 kHz",  "5.0 kHz", "6.3 kHz", "8.0 kHz" };
        return choices;
    }

    // Keeps table order, so every derived list follows the order the host sees.
    template <typename Keep>
    std::vector<const char*> idsWhere (Keep&& keep)
    {
        std::vector<const char*> ids;
        for (const auto& spec : parameterTable())
            if (keep (spec))
                ids.push_back (spec.id);
        return ids;
    }
} // namespace

// Built on first call as a function-local static and returned by reference, so the lookups, the
// derived lists and the layout all share one table whose addresses stay valid.
const std::vector<ParameterSpec>& parameterTable()
{
    // Table order is the order the host lists the parameters; never reorder or remove rows,
    // saved projects and automation refer to these identifiers.
    //
    // Columns: F (identifier, name, start, end, interval, skew, default, version, reading),
    // B (identifier, name, default, version, reading), C (identifier, name, default index,
    // version, choices, reading). The reading names the snapshot field the chain reads the
    // value into (knob: the macro knobs the mapping takes), or why no stage reads it.
    // "venue" is a meta parameter: it moves "loudness" when it changes.
    // clang-format off
    static const std::vector<ParameterSpec> table {
    keptByReset (C ("chainmode", "Chain Mode", 0, 200, { "Mix / Master", "Live Performance" }, index<&S::chainMode>())),
    F ("gate", "Gate", 0, 1, 0, 1, 0, 101, knob<&K::gate>()),
    F ("smack", "Smack", 0, 1, 0, 1, 0.26, 102, knob<&K::smack>()),
    F ("kickpunch", "Kick Punch", 0, 1, 0, 1, 0.42, 114, unread ("kept for saved states and automation: the Kick Punch macro is made of \"transientattack\" and \"transientsustain\"")),
    F ("transientattack", "Transient Attack", 0, 1, 0, 1, 0.38, 191, knob<&K::transientAttack>()),
    F ("transientsustain", "Transient Sustain", 0, 1, 0, 1, 0.66, 192, knob<&K::transientSustain>()),
    F ("transientband", "Transient Band", 70, 340, 1, 0.5, 160, 195, number<&S::transientBandHz>()),
    F ("transientsnap", "Transient Snap", 0, 1, 0, 1, 0.58, 196, number<&S::transientSnap>()),
    F ("transientceiling", "Transient Ceiling", 0, 1, 0, 1, 0.62, 197, number<&S::transientCeiling>()),
    F ("transientsmooth", "Transient Smoothing", 0, 1, 0, 1, 0.4, 198, number<&S::transientSmooth>()),
    F ("beast", "Beast", 0, 1, 0, 1, 0, 103, knob<&K::beast>()),
    F ("sub", "Sub", 0, 1, 0, 1, 0.21, 104, knob<&K::sub>()),
    F ("detail", "Detail", 0, 1, 0, 1, 0.44, 105, knob<&K::detail>()),
    F ("loudness", "Loudness", 0, 1, 0, 1, 0.32, 106, knob<&K::loudness>()),
    F ("width", "Width", 0, 1, 0, 1, 0.1, 107, knob<&K::width>()),
    F ("air", "Air", 0, 1, 0, 1, 0.32, 108, knob<&K::air>()),
    F ("smart", "Smart Auto", 0, 1, 0, 1, 0, 109, knob<&K::smart>()),
    F ("live", "Live Space", 0, 1, 0, 1, 0, 110, knob<&K::live>()),
    F ("flavour", "Flavour", 0, 1, 0, 1, 0.2, 111, knob<&K::flavour>()),
    F ("revdecay", "Reverb Decay", 0.3, 8, 0.01, 0.4, 2.1, 127, knob<&K::revDecay>()),
    F ("revpredelay", "Reverb Pre-Delay", 0, 120, 0.1, 0.55, 0, 128, unread ("kept for saved states and automation: each reverb has a pre-delay of its own")),
    F ("revdamping", "Reverb Damping", 1200, 18000, 1, 0.45, 6800, 129, knob<&K::revDamping>()),
    F ("revlivedecay", "Live Reverb Decay", 0.3, 8, 0.01, 0.4, 1.6, 162, number<&S::revLiveDecay>()),
    F ("revlivepredelay", "Live Reverb Pre-Delay", 0, 120, 0.1, 0.55, 10.5, 163, number<&S::revLivePreDelayMs>()),
    F ("revlivedamping", "Live Reverb Damping", 1200, 18000, 1, 0.45, 7200, 164, number<&S::revLiveDamping>()),
    F ("revlivelowcut", "Live Reverb Low-Cut", 20, 2600, 1, 0.45, 105, 165, number<&S::revLiveLowCut>()),
    F ("revlivehicut", "Live Reverb Hi-Cut", 2600, 20000, 1, 0.45, 19850, 193, number<&S::revLiveHiCut>()),
    F ("revlivewidth", "Live Reverb Width", 0, 1, 0, 1, 0.74, 189, knob<&K::revLiveWidth>()),
    F ("revflavourdecay", "Flavour Reverb Decay", 0.3, 45, 0.01, 0.42, 2, 166, number<&S::revFlavourDecay>()),
    F ("revflavourpredelay", "Flavour Reverb Pre-Delay", 0, 120, 0.1, 0.55, 14, 167, number<&S::revFlavourPreDelayMs>()),
    F ("revflavourdamping", "Flavour Reverb Damping", 1200, 18000, 1, 0.45, 7200, 168, number<&S::revFlavourDamping>()),
    F ("revflavourlowcut", "Flavour Reverb Low-Cut", 20, 2600, 1, 0.45, 220, 169, number<&S::revFlavourLowCut>()),
    F ("revflavourhicut", "Flavour Reverb Hi-Cut", 2600, 20000, 1, 0.45, 19950, 194, number<&S::revFlavourHiCut>()),
    F ("revflavourwidth", "Flavour Reverb Width", 0, 1, 0, 1, 0.55, 190, knob<&K::revFlavourWidth>()),
    F ("revducklive", "Reverb Duck Live", 0, 1, 0, 1, 1, 160, number<&S::revDuckLive>()),
    F ("revduckflavour", "Reverb Duck Flavour", 0, 1, 0, 1, 0.28, 161, number<&S::revDuckFlavour>()),
    F ("inputgain", "Input Gain", -18, 18, 0.01, 1, 0, 130, number<&S::inputGainDb>()),
    B ("autogain", "Output Auto-Gain", false, 131, flag<&S::autoGain>()),
    listened (B ("wildcardmode", "ZOZ Wildcard Mode", false, 132, flag<&S::wildcardMode>())),
    listened (B ("wildcardhybridfx", "Wildcard Hybrid FX", false, 170, flag<&S::wildcardHybridFx>())),
    B ("loudnessmeter", "Loudness Meter", true, 135, flag<&S::loudnessMeter>()),
    B ("loudnessmatch", "Match Loudness Target", true, 201, flag<&S::loudnessMatch>()),
    listened (B ("adaptivehit", "Adaptive Hit Engine", false, 133, flag<&S::adaptiveHit>())),
    F ("adaptmix", "Adaptive Mix", 0, 1, 0, 1, 0.58, 134, knob<&K::adaptMix>()),
    listened (B ("eqon", "EQ On", true, 136, flag<&S::eqOn>())),
    listened (B ("dynamicson", "Dynamics On", true, 137, flag<&S::dynamicsOn>())),
    listened (B ("saturationon", "Saturation On", true, 138, flag<&S::saturationOn>())),
    listened (B ("reverbon", "Reverb On", true, 139, flag<&S::reverbOn>())),
    listened (B ("widthon", "Width On", true, 140, flag<&S::widthOn>())),
    B ("limiteron", "Limiter On", true, 141, flag<&S::limiterOn>()),
    F ("eqpct", "EQ Amount", 0, 1, 0, 1, 0.9, 183, number<&S::eqMix>()),
    F ("dynpct", "Dynamics Amount", 0, 1, 0, 1, 0.58, 184, number<&S::dynamicsMix>()),
    F ("satpct", "Saturation Amount", 0, 1, 0, 1, 0.15, 185, number<&S::saturationMix>()),
    F ("revpct", "Reverb Amount", 0, 1, 0, 1, 0.44, 186, number<&S::reverbMix>()),
    F ("widpct", "Width Amount", 0, 1, 0, 1, 0.6, 187, number<&S::widthMix>()),
    F ("limpct", "Limiter Amount", 0, 1, 0, 1, 1, 188, number<&S::limiterMix>()),
    F ("antipoppct", "Anti-Pop Strength", 0, 1, 0, 1, 1, 153, fraction<&S::antiPopMix>()),
    F ("makeuppct", "Body / Loudness Makeup", 0, 1, 0, 1, 0.62, 154, fraction<&S::makeupScale>()),
    F ("subharmpct", "Sub Harmonics", 0, 1, 0, 1, 0.1, 155, fraction<&S::subHarmonicsAmount>()),
    F ("outputgain", "Output Gain", -24, 12, 0.01, 1, -1.5, 142, number<&S::outputGainDb>()),
    F ("revlowcut", "Reverb Low-Cut", 20, 2600, 1, 0.45, 95, 143, knob<&K::revLowCut>()),
    F ("eqlow", "EQ Low", -12, 12, 0.01, 1, -2, 147, number<&S::eqLowDb>()),
    F ("eqmid", "EQ Mid", -12, 12, 0.01, 1, 1.3, 148, number<&S::eqMidDb>()),
    F ("eqhigh", "EQ High", -12, 12, 0.01, 1, 1.4, 149, number<&S::eqHighDb>()),
    B ("lineareq", "Linear Phase EQ", false, 150, flag<&S::linearEq>()),
    C ("responseprofile", "Response Profile", 1, 144, { "Subtle", "Balanced", "Aggressive" }, index<&S::responseProfile>()),
    C ("outputtarget", "Output Target", 2, 145, { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }, index<&S::outputTarget>()),
    F ("limiterceiling", "Limiter Ceiling", -6, 0, 0.01, 1, -1, 146, number<&S::limiterCeilingDb>()),
    C ("lookahead", "Limiter Speed", 1, 112, { "Punch", "Balanced", "Clamp" }, index<&S::lookahead>()),
    B ("bypass", "Bypass", false, 126, flag<&S::bypass>()),
    B ("voicemode", "Voice Mode", false, 113, flag<&S::voiceMode>()),
    C ("mixmode", "Beast Mode", 0, 115, { "Transparent", "Small Beast", "Total Beast" }, index<&S::mixMode>()),
    meta (C ("venue", "Venue", 1, 116, { "Stage", "Home" }, index<&S::venue>())),
    C ("mic", "Microphone", 3, 117, { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028", "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945", "Mackie EM-89D", "AKG D7" }, index<&S::mic>()),
    B ("cupped", "Cupped Mic", false, 118, flag<&S::cupped>()),
    B ("popfilter", "Pop Filter", false, 121, flag<&S::popFilter>()),
    B ("antifeedback", "Anti Feedback", false, 122, flag<&S::antiFeedback>()),
    knobSwitch (B ("gateknobon", "Gate Knob On", false, 171, knobFlag<&K::gateOn>())),
    knobSwitch (B ("smackknobon", "Smack Knob On", true, 172, knobFlag<&K::smackOn>())),
    knobSwitch (B ("punchknobon", "Transient Shaper On", false, 173, knobFlag<&K::punchOn>())),
    knobSwitch (B ("loudknobon", "Loud Knob On", true, 174, knobFlag<&K::loudOn>())),
    knobSwitch (B ("widthknobon", "Width Knob On", true, 175, knobFlag<&K::widthOn>())),
    knobSwitch (B ("airknobon", "Air Knob On", true, 176, knobFlag<&K::airOn>())),
    knobSwitch (B ("smartknobon", "Smart Knob On", false, 177, knobFlag<&K::smartOn>())),
    knobSwitch (B ("liveknobon", "Live Knob On", false, 178, knobFlag<&K::liveOn>())),
    knobSwitch (B ("flavourknobon", "Flavour Knob On", true, 179, knobFlag<&K::flavourOn>())),
    knobSwitch (B ("beastknobon", "Beast Knob On", false, 180, knobFlag<&K::beastOn>())),
    knobSwitch (B ("subknobon", "Sub Knob On", true, 181, knobFlag<&K::subOn>())),
    knobSwitch (B ("detailknobon", "Detail Knob On", true, 182, knobFlag<&K::detailOn>())),
    C ("fbfreq1", "Feedback Freq 1", 0, 123, notchChoices(), notch<0>()),
    C ("fbfreq2", "Feedback Freq 2", 0, 124, notchChoices(), notch<1>()),
    C ("fbfreq3", "Feedback Freq 3", 0, 125, notchChoices(), notch<2>()),
    C ("speaker", "Listening", 0, 119, { "Off", "Small Speaker", "Small Room", "Large Room" }, index<&S::speaker>()),
    C ("output", "Output", 1, 120, { "0 dB", "-3 dB", "-6 dB" }, index<&S::outputPad>()),
    };
    // clang-format on

    return table;
}

// A linear search comparing identifiers as strings. It returns a pointer into the static table, or
// nullptr when no row matches.
const ParameterSpec* findParameterSpec (juce::StringRef id)
{
    for (const auto& spec : parameterTable())
        if (juce::String (spec.id) == id)
            return &spec;
    return nullptr;
}

const juce::StringArray& notchFrequencyChoices()
{
    // Built once from the same labels the fbfreq choice rows use.
    static const juce::StringArray choices (notchChoices().data(), (int) notchChoices().size());
    return choices;
}

const juce::StringArray& parameterIds()
{
    // Identifiers in table order, built on first call.
    static const juce::StringArray ids = []
    {
        juce::StringArray result;
        for (const auto& spec : parameterTable())
            result.add (spec.id);
        return result;
    }();
    return ids;
}

const std::vector<const char*>& resetOrder()
{
    // Every parameter but "chainmode", the knob switches last. "loudness" comes before
    // "venue", so a reset that moves the venue back to Home ends with the venue's loudness.
    static const std::vector<const char*> order = []
    {
        // Two passes over the table: the early rows in table order, then the late ones, which are
        // the knob switches, also in table order.
        auto ids = idsWhere ([] (const ParameterSpec& spec) { return spec.reset == ResetStep::early; });
        for (const auto* id : idsWhere ([] (const ParameterSpec& spec) { return spec.reset == ResetStep::late; }))
            ids.push_back (id);
        return ids;
    }();
    return order;
}

const std::vector<const char*>& knobSwitchIds()
{
    // Built once on first call; the list keeps table order.
    static const auto ids = idsWhere ([] (const ParameterSpec& spec) { return spec.knobSwitch; });
    return ids;
}

const std::vector<const char*>& editorListenedIds()
{
    static const auto ids = idsWhere ([] (const ParameterSpec& spec) { return spec.editorListens; });
    return ids;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable())
    {
        // The version column goes into the ParameterID alongside the identifier.
        const juce::ParameterID pid { spec.id, spec.version };

        switch (spec.kind)
        {
            case ParameterKind::floatParam:
                // The range is built from the row's plain start, end, interval and skew; the
                // default is in plain units.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, spec.name, juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew),
                    spec.defaultValue));
                break;

            case ParameterKind::boolParam:
                // Defaults were stored as 1 or 0, so the test against 0.5 recovers the bool.
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue > 0.5f));
                break;

            case ParameterKind::choiceParam:
                // The default index is rounded from its float form, and the meta flag from the row
                // is passed as a choice attribute.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    pid, spec.name, juce::StringArray (spec.choices.data(), (int) spec.choices.size()),
                    juce::roundToInt (spec.defaultValue), juce::AudioParameterChoiceAttributes().withMeta (spec.meta)));
                break;
        }
    }

    return layout;
}

namespace params
{
    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        // The value tree state returns nullptr for an unknown identifier.
        return state.getParameter (id);
    }

    float readPlain (const juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        // An unknown identifier has no raw value and reads as 0.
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
        // The upper bound is at least 0, so a negative maxIndex forces 0; a plain 2.6 with
        // maxIndex 2 rounds to 3 and clamps to 2.
        return juce::jlimit (0, juce::jmax (0, maxIndex), juce::roundToInt (readPlain (state, id)));
    }

    bool writePlain (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue)
    {
        auto* parameter = find (state, id);
        if (parameter == nullptr)
            return false;

        // The plain value is converted to the 0..1 form the parameter takes, and the host is
        // notified of the change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return true;
    }

    bool writeDefault (juce::AudioProcessorValueTreeState& state, juce::StringRef id)
    {
        auto* parameter = find (state, id);
        if (parameter == nullptr)
            return false;

        // getDefaultValue is already in 0..1 form, so no conversion is needed.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        return true;
    }
} // namespace params

//==============================================================================
void SnapshotField::store (ParameterSnapshot& snapshot, float value, int lastIndex) const noexcept
{
    // The offset from fieldAt locates the field in this snapshot; the conversion decides which
    // type it is written as.
    auto* const field = reinterpret_cast<char*> (&snapshot) + offset;
    switch (conversion)
    {
        case Conversion::none:
            // Fields with no conversion are left untouched.
            break;
        case Conversion::number:
            *reinterpret_cast<float*> (field) = value;
            break;
        case Conversion::fraction:
            *reinterpret_cast<float*> (field) = clamp01 (value);
            break;
        case Conversion::flag:
            *reinterpret_cast<bool*> (field) = value > 0.5f;
            break;
        case Conversion::index:
            *reinterpret_cast<int*> (field) = juce::jlimit (0, lastIndex, juce::roundToInt (value));
            break;
    }
}

//==============================================================================
float ParameterReader::Source::plain() const noexcept
{
    // A missing raw value reads as the default captured when the reader was built.
    if (value == nullptr)
        return defaultValue;

    // A host that sends garbage automation must not push NaN into filter designs: a
    // non-finite value reads as the parameter's default.
    const auto v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : defaultValue;
}

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& state)
{
    // Each source's default is converted from 0..1 to plain units, so plain() can return it
    // directly.
    const auto sourceOf = [&state] (const ParameterSpec& spec)
    {
        // A layout that lacks the identifier reads 0.
        const auto* parameter = state.getParameter (spec.id);
        const auto defaultValue =
            parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
        return Source { state.getRawParameterValue (spec.id), defaultValue, spec.snapshot, spec.lastIndex() };
    };

    sources.reserve (parameterTable().size());
    for (const auto& spec : parameterTable())
        if (spec.snapshot.isRead())
            sources.push_back (sourceOf (spec));

    // Grouped by conversion, so that storing a block's values runs through a few runs of
    // the same code rather than a different one at every parameter.
    std::stable_sort (sources.begin(), sources.end(),
                      [] (const Source& a, const Source& b) { return a.field.conversion < b.field.conversion; });

    // The bypass row also gets a separate source, so readBypass loads that one value without
    // running a full read.
    bypass = sourceOf (*findParameterSpec ("bypass"));
}

bool ParameterReader::readBypass() const noexcept
{
    // Uses the same plain() path, so a non-finite value falls back to the bypass default.
    return bypass.plain() > 0.5f;
}

void ParameterReader::read (ParameterSnapshot& s) const noexcept
{
    // Each value lives in its own parameter object, far from the others, so the loads tend to
    // miss the cache: all of them are issued first, side by side, and only then stored.
    std::array<float, batchSize> values;
    // Sources are taken in batches the size of values; the final batch may be shorter.
    for (size_t first = 0; first < sources.size(); first += values.size())
    {
        // count limits both inner loops, so the last batch touches only the sources it has.
        const auto count = std::min (sources.size() - first, values.size());
        for (size_t i = 0; i < count; ++i)
            values[i] = sources[first + i].plain();
        for (size_t i = 0; i < count; ++i)
            sources[first + i].field.store (s, values[i], sources[first + i].lastIndex);
    }

    // What the macro mapping takes from the chain's settings.
    s.knobs.responseProfile = s.responseProfile;
    s.knobs.mixMasterChain = s.chainMode < 1;
}
} // namespace orvane

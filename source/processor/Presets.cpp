/*
 * Defines the factory presets as tables of identifier and plain-value pairs, and loads one by
 * writing each value through params::writePlain, the same path the host hears. A load always runs
 * in the same order: resetToDefaults, then the shared SM58 base table for presets flagged as mix
 * presets, then the preset's own entries. A later write to an identifier replaces an earlier one.
 * Because every write notifies the parameter tree, the processor's "venue" listener runs during a
 * load and rewrites "loudness", so where "venue" falls in a table decides the final loudness.
 */
#include "PluginProcessor.h"

#include "Parameters.h"
#include "Presets.h"

#include <functional>

// The tables below keep their hand-aligned layout.
// clang-format off
namespace
{
using ParameterSetter = std::function<void (const char* id, float plainValue)>;
using orvane::PresetValue;

// Plain values for bool parameters; a switch reads as on above 0.5.
constexpr float on = 1.0f;
constexpr float off = 0.0f;

// The shared starting point of the mix / master presets: an SM58-recorded beatbox take.
void applyMixMasterSm58Base (const ParameterSetter& set)
{
    // Here "venue" 1.0 rounds to at least 1, so the venue listener writes "loudness" 0.28. Every
    // mix preset then overrides that with its own "loudness" entry, for example Mix Clean's 0.24.
    static constexpr PresetValue base[] = {
        { "chainmode", 0.0f },      { "mic", 3.0f },           { "gate", 0.04f },
        { "beast", 0.0f },          { "sub", 0.21f },          { "detail", 0.44f },
        { "smart", 0.0f },          { "live", 0.0f },          { "adaptivehit", off },
        { "reverbon", on },         { "antifeedback", off },   { "popfilter", off },
        { "eqlow", -2.0f },         { "eqmid", 1.3f },         { "eqhigh", 1.4f },
        { "outputgain", 0.0f },     { "output", 0.0f },        { "limiterceiling", -1.0f },
        { "lineareq", on },         { "responseprofile", 1.0f }, { "mixmode", 0.0f },
        { "venue", 1.0f },          { "revflavourdecay", 2.0f }, { "revflavourpredelay", 14.0f },
        { "revflavourdamping", 7200.0f }, { "revflavourlowcut", 220.0f }, { "revflavourhicut", 19800.0f },
        { "revflavourwidth", 0.55f }, { "revduckflavour", 0.28f }, { "gateknobon", on },
        { "smartknobon", off },     { "liveknobon", off },     { "beastknobon", off },
        { "flavourknobon", on },    { "smackknobon", on },     { "loudknobon", on },
        { "widthknobon", on },      { "airknobon", on },       { "subknobon", on },
        { "detailknobon", on },     { "punchknobon", on },     { "transientband", 160.0f },
        { "transientsnap", 0.52f }, { "transientsmooth", 0.48f }, { "loudnessmatch", on },
        { "loudnessmeter", on },    { "limiteron", on },       { "eqon", on },
        { "dynamicson", on },       { "saturationon", on },    { "widthon", on },
        { "limpct", 1.0f },
    };

    // Writes in array order. writePlain's result is ignored, so an identifier the layout lacks is
    // simply skipped.
    for (const auto& entry : base)
        set (entry.id, entry.value);
}
} // namespace

namespace orvane
{
// Built once on the first call and shared afterwards. The index constants used by the load methods
// (mixCleanPreset and the others) must follow the order of this list. The boolean after each name
// says whether the SM58 base is applied first.
const std::vector<FactoryPreset>& factoryPresets()
{
    // Each preset's own writes, in order, after the reset (and, for the mix presets, the SM58
    // base). Beatbox Tight's "venue" write comes after its "loudness", so the Stage venue
    // leaves "loudness" at 0.09. Minimal writes "transientattack" last.
    static const std::vector<FactoryPreset> presets {
        { "Mix Clean", true, {
            { "smack", 0.26f },       { "loudness", 0.24f },    { "width", 0.0f },          { "air", 0.32f },
            { "flavour", 0.2f },      { "eqpct", 1.0f },        { "dynpct", 0.5f },         { "satpct", 0.15f },
            { "revpct", 0.44f },      { "widpct", 0.6f },       { "makeuppct", 0.75f },     { "subharmpct", 0.1f },
            { "outputtarget", 2.0f }, { "transientattack", 0.26f }, { "transientsustain", 0.74f },
            { "transientceiling", 0.42f },
        } },
        { "YT Punch", true, {
            { "smack", 0.34f },       { "loudness", 0.3f },     { "width", 0.0f },          { "air", 0.36f },
            { "flavour", 0.18f },     { "eqpct", 1.0f },        { "dynpct", 0.52f },        { "satpct", 0.18f },
            { "revpct", 0.4f },       { "widpct", 0.55f },      { "makeuppct", 0.78f },     { "subharmpct", 0.12f },
            { "outputtarget", 2.0f }, { "transientattack", 0.38f }, { "transientsustain", 0.68f },
            { "transientceiling", 0.5f },
        } },
        { "Streaming Safe", true, {
            { "smack", 0.22f },       { "loudness", 0.2f },     { "width", 0.0f },          { "air", 0.28f },
            { "flavour", 0.14f },     { "eqpct", 1.0f },        { "dynpct", 0.42f },        { "satpct", 0.1f },
            { "revpct", 0.32f },      { "widpct", 0.5f },       { "makeuppct", 0.72f },     { "subharmpct", 0.08f },
            { "outputtarget", 3.0f }, { "transientattack", 0.22f }, { "transientsustain", 0.78f },
            { "transientceiling", 0.38f }, { "limiterceiling", -1.2f },
        } },
        { "Minimal", true, {
            { "smack", 0.18f },       { "loudness", 0.12f },    { "width", 0.0f },          { "air", 0.24f },
            { "flavour", 0.0f },      { "eqpct", 1.0f },        { "dynpct", 0.0f },         { "satpct", 0.0f },
            { "revpct", 0.0f },       { "widpct", 0.0f },       { "makeuppct", 0.65f },     { "subharmpct", 0.0f },
            { "outputtarget", 2.0f }, { "dynamicson", off },    { "saturationon", off },    { "reverbon", off },
            { "widthon", off },       { "flavourknobon", off }, { "punchknobon", off },     { "transientattack", 0.0f },
        } },
        { "Beatbox Tight", false, {
            { "chainmode", 1.0f },        { "gate", 0.045f },         { "smack", 0.46f },          { "kickpunch", 0.58f },
            { "transientattack", 0.6f },  { "transientsustain", 0.47f }, { "transientband", 148.0f }, { "transientsnap", 0.64f },
            { "transientceiling", 0.68f }, { "transientsmooth", 0.32f }, { "beast", 0.24f },         { "sub", 0.43f },
            { "detail", 0.62f },          { "loudness", 0.32f },      { "width", 0.22f },          { "air", 0.23f },
            { "smart", 0.74f },           { "live", 0.035f },         { "flavour", 0.02f },        { "inputgain", -3.0f },
            { "eqpct", 0.88f },           { "dynpct", 0.66f },        { "satpct", 0.26f },         { "revpct", 0.12f },
            { "widpct", 0.55f },          { "limpct", 1.0f },         { "antipoppct", 0.78f },     { "makeuppct", 0.55f },
            { "subharmpct", 0.16f },      { "eqlow", -1.4f },         { "eqmid", 1.5f },           { "eqhigh", 0.25f },
            { "outputgain", -3.0f },      { "limiterceiling", -1.0f }, { "lookahead", 1.0f },      { "outputtarget", 1.0f },
            { "responseprofile", 1.0f },  { "autogain", off },        { "adaptivehit", on },       { "adaptmix", 0.42f },
            { "lineareq", off },          { "mixmode", 0.0f },        { "venue", 0.0f },           { "mic", 0.0f },
            { "popfilter", on },          { "antifeedback", on },     { "speaker", 0.0f },         { "output", 1.0f },
            { "revlivedecay", 1.05f },    { "revlivepredelay", 11.0f }, { "revlivedamping", 6800.0f }, { "revlivelowcut", 190.0f },
            { "revlivehicut", 19700.0f }, { "revlivewidth", 0.52f },  { "revflavourdecay", 4.2f }, { "revflavourpredelay", 15.0f },
            { "revflavourdamping", 8200.0f }, { "revflavourlowcut", 195.0f }, { "revflavourhicut", 19900.0f },
            { "revflavourwidth", 0.72f }, { "revducklive", 1.0f },    { "revduckflavour", 1.0f },
        } },
    };
    // A reference to the function-local static, so it stays valid for the rest of the program.
    return presets;
}

// Looks a preset up by display name, for callers that only have text.
const FactoryPreset* findFactoryPreset (juce::StringRef name)
{
    // Linear search with a case-insensitive comparison, so "mix clean" finds "Mix Clean". The
    // first match wins.
    for (const auto& preset : factoryPresets())
        if (juce::String (preset.name).equalsIgnoreCase (name))
            return &preset;
    // Reached for any name that matches no preset, including an empty one.
    return nullptr;
}
} // namespace orvane
// clang-format on

void KavriProcessor::resetToDefaults()
{
    // Follows resetOrder rather than the table order. Each default goes through the notifying
    // write, so writing the "venue" default can trigger the listener's "loudness" write.
    for (const auto* id : orvane::resetOrder())
        orvane::params::writeDefault (apvts, id);
}

void KavriProcessor::loadFactoryPreset (const orvane::FactoryPreset& preset)
{
    // The reset comes first so that parameters the base and the preset leave out start from their
    // defaults, not the previous state. For example, Mix Clean never writes "kickpunch".
    resetToDefaults();

    // One setter serves both the base helper and the loop below. It captures this to reach apvts.
    const ParameterSetter set = [this] (const char* id, float value) { orvane::params::writePlain (apvts, id, value); };
    // Only presets flagged as mix presets take the base. Beatbox Tight instead writes a full table
    // of its own on top of the reset.
    if (preset.onMixMasterBase)
        applyMixMasterSm58Base (set);
    // Entries override the base: Streaming Safe's "limiterceiling" of -1.2 replaces the base's
    // -1.0.
    for (const auto& entry : preset.values)
        set (entry.id, entry.value);
}

// The constructor calls this, so a new instance starts as Mix Clean rather than at the declared
// defaults.
void KavriProcessor::loadMixCleanPreset()
{
    loadFactoryPreset (orvane::factoryPresets()[orvane::mixCleanPreset]);
}

// Like the other named loads, this indexes the list without a bounds check, so the index constant
// must lie inside it.
void KavriProcessor::loadMixYouTubePunchPreset()
{
    loadFactoryPreset (orvane::factoryPresets()[orvane::ytPunchPreset]);
}

void KavriProcessor::loadMixStreamingSafePreset()
{
    loadFactoryPreset (orvane::factoryPresets()[orvane::streamingSafePreset]);
}

void KavriProcessor::loadMixMinimalPreset()
{
    loadFactoryPreset (orvane::factoryPresets()[orvane::minimalPreset]);
}

void KavriProcessor::loadBeatboxTightPreset()
{
    loadFactoryPreset (orvane::factoryPresets()[orvane::beatboxTightPreset]);
}

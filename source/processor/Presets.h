#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvane
{
/** One parameter write of a preset, in the parameter's plain units (a choice's index, 0 or 1
    for a switch). */
struct PresetValue
{
    const char* id;
    float value;
};

/** A factory preset: its name and its writes, made after resetToDefaults and, for the mix
    presets, after the shared SM58 mix / master base. */
struct FactoryPreset
{
    const char* name;
    bool onMixMasterBase;
    std::vector<PresetValue> values;
};

/** The factory presets, in this order. */
enum FactoryPresetIndex
{
    mixCleanPreset,
    ytPunchPreset,
    streamingSafePreset,
    minimalPreset,
    beatboxTightPreset
};

const std::vector<FactoryPreset>& factoryPresets();

/** The preset of this name (any case), or nullptr. */
const FactoryPreset* findFactoryPreset (juce::StringRef name);
} // namespace orvane

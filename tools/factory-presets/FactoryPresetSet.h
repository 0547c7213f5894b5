#pragma once

#include "core/parameters/ParameterList.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

/** The factory presets the product ships, as the settings that make each what it is: every
    preset starts from the default state and changes only the values it lists. The tool that
    writes resources/presets and the tests that check what the build archived both read
    this one table, so a preset file can be compared with what it was meant to hold. */
namespace FactoryPresetSet
{
struct Preset
{
    const char* name;
    std::vector<juce::String> categories;
    std::vector<std::pair<const char*, float>> values;
};

/** Every factory preset, in the order they were made. */
const std::vector<Preset>& presets();

/** The preset's full parameter state: the defaults with its values set. Invalid when a value
    names no host parameter. */
juce::ValueTree makeState (const Preset& preset, const ParameterList& parameters);

/** The preset file's text as the product's own writer makes it, or empty when the state
    can't be made. */
juce::String makeText (const Preset& preset, const ParameterList& parameters);

/** The file name a preset is stored under, in the archive's folder and in resources/. */
juce::String fileNameOf (const Preset& preset);
} // namespace FactoryPresetSet

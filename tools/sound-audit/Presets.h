#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace halvyn::audit
{
// A factory preset as the product's own reader makes it of its file.
struct FactoryPreset
{
    juce::String name;
    bool playsMidi = false; // its parts follow played notes
    juce::ValueTree state;
};

// Every preset file (*.ptprs) in the folder, by name.
std::vector<FactoryPreset> readFactoryPresets (const juce::File& folder);

// The folder the build's factory presets come from.
juce::File factoryPresetFolder();
} // namespace halvyn::audit

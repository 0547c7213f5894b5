#pragma once

#include <juce_core/juce_core.h>

/** Where user presets live and how their names and files correspond. */
namespace PresetStorage
{
constexpr const char* makerFolderName = "VARNOK";
constexpr const char* productFolderName = "VARNOK Halvyn";
constexpr const char* presetsFolderName = "Presets";
/** Longest preset name accepted for a file, in characters. */
constexpr int maxPresetNameLength = 100;

/** The user data folder under Documents ("VARNOK", "VARNOK Halvyn"), or its sub-folder
    when subFolderName is not empty; missing levels are created. An empty File when a
    level can't be created. */
juce::File getUserDataFolder (const juce::String& subFolderName);

/** True when something exists at the path or a folder could be created there. */
bool createFolderIfMissing (const juce::File& folder);

/** The preset name of a file, given by its full path: its name without the extension,
    upper case (".ptprs" alone keeps its dot). */
juce::String presetNameFromPath (const juce::String& path);

/** Why a name can't be a user preset's file name, or an empty text when it can. The
    name is taken as it will be used: callers trim it first. */
juce::String checkPresetName (const juce::String& name);

/** True when file lies directly inside folder (both existing paths are compared after
    resolving symbolic links of the folder), so that nothing outside it is written or
    deleted. */
bool isDirectlyInside (const juce::File& file, const juce::File& folder);
} // namespace PresetStorage

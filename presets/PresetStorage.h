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
/** Longest file name, extension included, in UTF-8 bytes: what common file systems hold. */
constexpr int maxFileNameBytes = 255;
/** Characters no Windows file name holds; refused everywhere, since user presets are
    copied between systems. */
constexpr const char* forbiddenCharacters = "<>:\"/\\|?*";

/** The user data folder under Documents ("VARNOK", "VARNOK Halvyn"), or its sub-folder
    when subFolderName is not empty; missing levels are created. An empty File when a
    level can't be created. */
juce::File getUserDataFolder (const juce::String& subFolderName);

/** True when something exists at the path or a folder could be created there. */
bool createFolderIfMissing (const juce::File& folder);

/** The preset name of a file, given by its full path: its name without the extension,
    upper case (".ptprs" alone keeps its dot). */
juce::String presetNameFromPath (const juce::String& path);

/** The file's name without the extension, in its own case: how a user preset is listed
    when another's file name differs from its own only in case. */
juce::String presetNameKeepingCase (const juce::String& path);

/** Why a name can't be a user preset's file name (with the extension, without its dot),
    or an empty text when it can. The rules are those of the strictest common file system
    (Windows), on every system, because people copy their presets between systems. The
    name is taken as it will be used: callers trim it first. */
juce::String checkPresetName (const juce::String& name, const juce::String& extension);

/** The file or folder directly inside folder whose name is fileName, compared without
    regard to case on every file system (an exact match first); otherwise the child named
    fileName, which a file system with case rules of its own may still find. Preset names are compared upper-cased, so
    two files that differ only in case would be one preset, and one file on a file system
    that ignores case. */
juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& fileName);

/** True when file lies directly inside folder (both existing paths are compared after
    resolving symbolic links of the folder), so that nothing outside it is written or
    deleted. */
bool isDirectlyInside (const juce::File& file, const juce::File& folder);
} // namespace PresetStorage

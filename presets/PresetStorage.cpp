#include "presets/PresetStorage.h"

namespace PresetStorage
{
bool createFolderIfMissing (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        return folder.createDirectory().wasOk() && folder.exists();

    return true;
}

juce::File getUserDataFolder (const juce::String& subFolderName)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    juce::StringArray levels{ makerFolderName, productFolderName };

    if (subFolderName.isNotEmpty())
        levels.add (subFolderName);

    for (const auto& level : levels)
    {
        folder = folder.getChildFile (level);

        if (! createFolderIfMissing (folder))
            return {};
    }

    return folder;
}

juce::String presetNameFromPath (const juce::String& path)
{
    // The platform's own path rules find the file name (Windows takes either separator).
    const auto fileName = juce::File (path).getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto name = dot > 0 ? fileName.substring (0, dot) : fileName;
    return name.toUpperCase();
}

juce::String checkPresetName (const juce::String& name)
{
    if (name.isEmpty())
        return "Please enter a name for the preset.";

    if (name.length() > maxPresetNameLength)
        return "The name is too long: use at most " + juce::String (maxPresetNameLength) + " characters.";

    if (name.startsWithChar ('.') || name.startsWithChar ('~'))
        return "A preset name can't start with \".\" or \"~\".";

    if (name.containsAnyOf ("/\\:"))
        return "A preset name can't contain \"/\", \"\\\" or \":\".";

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "A preset name can't contain control characters.";

    if (name != name.trim())
        return "A preset name can't start or end with a space.";

    return {};
}

bool isDirectlyInside (const juce::File& file, const juce::File& folder)
{
    if (file.getFullPathName().isEmpty() || folder.getFullPathName().isEmpty())
        return false;

    return file.getParentDirectory() == folder && file.getFileName() != ".." && file.getFileName() != ".";
}
} // namespace PresetStorage

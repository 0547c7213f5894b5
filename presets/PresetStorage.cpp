/*
 * Maps presets to files in the user's folder: builds the Documents folder chain, creating each
 * missing level, derives a preset name from a path, checks that a name makes a portable file name,
 * and finds or confines files inside a folder. Each function stands alone and keeps no state, and
 * checkPresetName tests its rules in a set order, so the first rule a name breaks chooses the
 * message.
 */
#include "presets/PresetStorage.h"

#include "core/text/StrictUtf8.h"

namespace PresetStorage
{
bool createFolderIfMissing (const juce::File& folder)
{
    // An empty path counts as missing, and success needs both an OK result from createDirectory
    // and a folder that exists afterwards.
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

        // Stops at the first level that can't be made, so a broken chain gives an empty File
        // rather than a folder above the one asked for.
        if (! createFolderIfMissing (folder))
            return {};
    }

    return folder;
}

juce::String presetNameKeepingCase (const juce::String& path)
{
    // The platform's own path rules find the file name (Windows takes either separator).
    const auto fileName = juce::File (path).getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    // dot > 0 keeps a leading dot, so ".ptprs" stays whole, while "Pad.v2.ptprs" gives "Pad.v2".
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

juce::String presetNameFromPath (const juce::String& path)
{
    return presetNameKeepingCase (path).toUpperCase();
}

namespace
{
/** Device names Windows reserves in every folder, whatever follows them after a dot. */
bool isReservedDeviceName (const juce::String& name)
{
    // Windows drops trailing spaces before the first dot too: "CON .x" is CON.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;

    if (stem.length() != 4 || ! (stem.startsWith ("COM") || stem.startsWith ("LPT")))
        return false;

    const auto digit = stem[3];
    // Only a fourth character from this set makes a reserved name: "COM1" is reserved, "COMX" is
    // not, and "COM10" already fails the length test.
    return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}
} // namespace

juce::String checkPresetName (const juce::String& name, const juce::String& extension)
{
    if (name.isEmpty())
        return "Please enter a name for the preset.";

    // Checked first: the length and every later rule decode the name.
    if (! StrictUtf8::isValid (name))
        return "A preset name can't contain bytes that are not text.";

    if (name.length() > maxPresetNameLength)
        return "The name is too long: use at most " + juce::String (maxPresetNameLength) + " characters.";

    // The byte limit covers the whole file name, dot and extension included: a 100-character name
    // of two-byte letters already takes 200 bytes.
    const auto fileName = name + "." + extension;

    if (fileName.getNumBytesAsUTF8() > static_cast<size_t> (maxFileNameBytes))
        return "The name is too long for a file: at most " + juce::String (maxFileNameBytes) + " bytes, and letters beyond A to Z take two to four.";

    if (name.startsWithChar ('.') || name.startsWithChar ('~'))
        return "A preset name can't start with \".\" or \"~\".";

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "A preset name can't contain control characters.";

    if (name.containsAnyOf (forbiddenCharacters))
        return "A preset name can't contain any of < > : \" / \\ | ? * (file names can't hold them).";

    if (name != name.trim())
        return "A preset name can't start or end with a space.";

    if (name.endsWithChar ('.'))
        return "A preset name can't end with a dot.";

    if (isReservedDeviceName (name))
        return "\"" + name.upToFirstOccurrenceOf (".", false, false) + "\" is a device name on Windows and can't be a preset name.";

    return {};
}

juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& fileName)
{
    const auto exact = folder.getChildFile (fileName);

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return exact;

    juce::File found;

    // An exact match returns at once; otherwise the first child that matches ignoring case is
    // kept.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto child = entry.getFile();

        if (child.getFileName() == fileName)
            return child;

        if (found == juce::File() && child.getFileName().equalsIgnoreCase (fileName))
            found = child;
    }

    // A file system that ignores case by rules of its own still answers for exact.
    return found != juce::File() ? found : exact;
}

bool isDirectlyInside (const juce::File& file, const juce::File& folder)
{
    if (file.getFullPathName().isEmpty() || folder.getFullPathName().isEmpty())
        return false;

    // Paths ending in "." or ".." have the folder as their textual parent yet name the folder
    // itself or its parent, so both are refused.
    return file.getParentDirectory() == folder && file.getFileName() != ".." && file.getFileName() != ".";
}
} // namespace PresetStorage

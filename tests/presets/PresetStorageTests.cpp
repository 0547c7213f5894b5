#include "presets/PresetStorage.h"

#include <gtest/gtest.h>

TEST (PresetStorage, PresetNameIsTheFileNameWithoutExtensionInUpperCase)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("v2.0 sets");

    const struct
    {
        const char* fileName;
        const char* name;
    } cases[] = {
        { "My Take.ptprs", "MY TAKE" },
        { "v1.2 mix.ptprs", "V1.2 MIX" },
        { "no extension", "NO EXTENSION" },
        { ".ptprs", ".PTPRS" },
    };

    for (const auto& c : cases)
    {
        const auto path = folder.getChildFile (c.fileName).getFullPathName();
        EXPECT_EQ (PresetStorage::presetNameFromPath (path), juce::String (c.name)) << path;
    }

#if JUCE_WINDOWS
    // Windows paths may use either separator.
    EXPECT_EQ (PresetStorage::presetNameFromPath ("C:/Users/someone/Documents/VARNOK/My Take.ptprs"), "MY TAKE");
    EXPECT_EQ (PresetStorage::presetNameFromPath ("C:\\Users\\someone\\Documents\\VARNOK/Mixed.ptprs"), "MIXED");
#endif
}

/*
 * Reads every factory preset file in one folder into its name, whether it plays MIDI, and its
 * parsed state laid over the parameters' defaults. Files are sorted first, so presets, and the
 * audit cases made from them, always come in the same order.
 */
#include "Presets.h"

#include "engine/parameters/PitchParameterList.h"
#include "presets/ParameterState.h"
#include "presets/PresetParser.h"

#include <algorithm>

namespace halvyn::audit
{
std::vector<FactoryPreset> readFactoryPresets (const juce::File& folder)
{
    std::vector<FactoryPreset> presets;
    const PitchParameterList parameters;
    const PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);
    // Only the folder's own files with the .ptprs extension, not subfolders.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.ptprs");
    std::sort (files.begin(), files.end());

    for (const auto& file : files)
    {
        const auto document = PresetFormat::readDocument (file);
        const auto categories = parser.readCategories (document.get());
        const auto plays = [&categories] (const char* category)
        { return std::find (categories.begin(), categories.end(), category) != categories.end(); };
        // A preset plays MIDI when its categories include "midi" or "mpe".
        presets.push_back ({ file.getFileNameWithoutExtension(), plays ("midi") || plays ("mpe"), parser.readPreset (defaults, document.get(), parameters).state });
    }

    return presets;
}

juce::File factoryPresetFolder()
{
    // The folder is fixed when the tool is built, from the HALVYN_FACTORY_PRESET_FOLDER macro.
    return juce::File (HALVYN_FACTORY_PRESET_FOLDER);
}
} // namespace halvyn::audit

/*
 * Builds a small preset model for the browser tests: four collections and six presets, whose list
 * order fixes the row numbers the tests check. Each preset points at the collection it belongs to.
 * The constructor names the pack and marks DEFAULT and the three pack presets with their origins,
 * while LEAD and PAD come from createUserPreset with file paths and categories.
 */
#pragma once

#include "SurfaceTestSupport.h"

#include "presets/PresetObject.h"

#include <memory>
#include <vector>

/** A small preset model as the manager would hold it: the three fixed collections and a
    pack, a DEFAULT preset, two user presets and three factory presets. Presets go before
    the collections they list themselves in. */
struct PresetModelStandIn
{
    PresetModelStandIn()
    {
        pack.packInfo.name = "FACTORY";
        defaultPreset->origin = defaultStateOrigin;

        for (auto* preset : { bright.get(), dark.get(), wide.get() })
            preset->origin = factoryArchiveOrigin;
    }

    /* The collections list runs all, user, favourites, pack, so the pack is row 3. */
    std::vector<PresetDirectory*> collections() { return { &all, &user, &favourites, &pack }; }
    /* The presets list runs DEFAULT 0, BRIGHT 1, LEAD 2, DARK 3, PAD 4 and WIDE 5; tests select
       and check rows by these numbers. */
    std::vector<Preset*> presets() { return { defaultPreset.get(), bright.get(), lead.get(), dark.get(), pad.get(), wide.get() }; }

    PresetDirectory all{ allCollectionType, {} };
    PresetDirectory user{ userCollectionType, {} };
    PresetDirectory favourites{ favouritesCollectionType, {} };
    PresetDirectory pack{ packCollectionType, "FACTORY" };

    std::unique_ptr<Preset> defaultPreset = std::make_unique<Preset> ("DEFAULT", &all, std::vector<juce::String>{}, std::vector<juce::String>{});
    std::unique_ptr<Preset> bright = std::make_unique<Preset> ("BRIGHT", &pack, std::vector<juce::String>{ "FACTORY" }, std::vector<juce::String>{ "double" });
    std::unique_ptr<Preset> lead = createUserPreset ("/presets/LEAD.ptprs", "LEAD", &user, { "tune", "midi" });
    std::unique_ptr<Preset> dark = std::make_unique<Preset> ("DARK", &pack, std::vector<juce::String>{ "FACTORY" }, std::vector<juce::String>{ "harmonize" });
    std::unique_ptr<Preset> pad = createUserPreset ("/presets/PAD.ptprs", "PAD", &user, { "mpe" });
    std::unique_ptr<Preset> wide = std::make_unique<Preset> ("WIDE", &pack, std::vector<juce::String>{ "FACTORY" }, std::vector<juce::String>{});
};

/* Copies a list of derived pointers into PresetObject pointers through the vector's range
   constructor; Derived* must convert implicitly to PresetObject*. */
template <typename Derived>
std::vector<PresetObject*> asObjects (const std::vector<Derived*>& list)
{
    return { list.begin(), list.end() };
}

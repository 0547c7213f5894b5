#pragma once

#include "engine/parameters/PitchParameterList.h"
#include "presets/FactoryResources.h"
#include "presets/ParameterState.h"
#include "presets/PresetManager.h"
#include "presets/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <optional>

/** Points the user's Documents folder and the settings file's folder at a fresh temporary
    folder for the life of the object, so no test touches the real ones: on Linux through
    HOME, on Windows through this process's view of the user's shell folders. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File documents() const { return folder.getChildFile ("Documents"); }
    juce::File userDataFolder() const { return documents().getChildFile ("VARNOK").getChildFile ("VARNOK Halvyn"); }
    juce::File presetsFolder() const { return userDataFolder().getChildFile ("Presets"); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvyn-home-" + juce::Uuid().toString());

private:
    std::optional<juce::String> previous;
};

/** The processor's side of the manager, as the tests need it: a parameter state held in
    a tree, favourites kept in a settings file of its own. */
class TestDelegate : public PresetManagerDelegate
{
public:
    void applyPresetState (juce::ValueTree newState) override
    {
        state = newState.createCopy();
        ++applyCount;
    }

    void storeFavourites (const juce::String& text) override { SettingsFile::storeFavourites (*settings, text); }

    void restoreFavourites() override
    {
        const auto text = SettingsFile::readFavourites (*settings);

        if (text.isNotEmpty() && manager != nullptr)
            manager->applyFavourites (text);
    }

    const ParameterList& getParameterList() override { return parameters; }
    juce::ValueTree getCurrentState() override { return state.createCopy(); }

    PitchParameterList parameters;
    juce::ValueTree state = ParameterState::makeDefault (parameters);
    std::unique_ptr<juce::PropertiesFile> settings = SettingsFile::createSettingsFile();
    PresetManager* manager = nullptr;
    int applyCount = 0;
};

/** A delegate and a set-up manager over the factory archive, as a processor builds them. */
struct ManagedPresets
{
    ManagedPresets()
    {
        manager = std::make_unique<PresetManager> ("ptprs", FactoryResources::presetArchiveData(), FactoryResources::presetArchiveSize(), "Default", std::make_unique<PresetParser>());
        delegate.manager = manager.get();
        manager->setUp (&delegate, nullptr, delegate.state.createCopy());
    }

    Preset* find (const juce::String& name) const
    {
        for (const auto& p : manager->presets)
            if (p->name == name)
                return p.get();

        return nullptr;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TestDelegate delegate;
    std::unique_ptr<PresetManager> manager;
};

/*
 * Test doubles for the plugin header. A delegate records each request in vectors and counters and
 * answers the save and delete calls with one settable flag. A launcher collects addresses instead
 * of opening a browser. Tests plug both into a header and then compare what was recorded.
 */
#pragma once

#include "../MetricsEditor.h"

#include "core/plugin/UpdateCheck.h"
#include "ui/editor/PluginHeader.h"

#include <vector>

/** Notes what the header asks of its owner, and does nothing. */
struct RecordingHeaderDelegate final : public PluginHeaderDelegate
{
    void collectionSelected (PresetDirectory* c) override { collections.push_back (c); }
    void presetSelected (Preset* p) override { selected.push_back (p); }
    bool savePreset (Preset* p) override
    {
        saved.push_back (p);
        /* Save, save-as and delete all return answer, so setting it false makes each of them
           report failure to the header. */
        return answer;
    }
    bool savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting) override
    {
        /* savedAs and replaced grow together, one entry per call, so index i of each describes the
           same call. */
        savedAs.emplace_back (name, categories);
        replaced.push_back (replaceExisting);
        return answer;
    }
    bool deletePreset (Preset* p) override
    {
        deleted.push_back (p);
        return answer;
    }
    void categoriesChanged (std::vector<juce::String>) override {}
    void searchTextChanged (juce::String) override {}
    void favouritesChanged() override {}
    void randomiseParameters() override { ++randomised; }
    void undo() override { ++undone; }
    void redo() override { ++redone; }
    void overlayHidden() override { ++hidden; }

    bool answer = true;
    std::vector<PresetDirectory*> collections;
    std::vector<Preset*> selected, saved, deleted;
    std::vector<bool> replaced;
    std::vector<std::pair<juce::String, std::vector<juce::String>>> savedAs;
    int randomised = 0, undone = 0, redone = 0, hidden = 0;
};

/** Keeps the addresses the header would open instead of starting a browser. */
struct RecordingLauncher
{
    ProgramLauncher launcher()
    {
        /* Keeps only the last argument, the address, and returns true so the header sees the
           launch as done. */
        return [this] (const juce::StringArray& arguments)
        {
            opened.add (arguments[arguments.size() - 1]);
            return true;
        };
    }

    juce::StringArray opened;
};

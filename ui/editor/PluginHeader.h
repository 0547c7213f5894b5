#pragma once

#include "core/plugin/UpdateCheck.h"
#include "presets/PresetBrowser.h"
#include "presets/PresetManager.h"
#include "ui/editor/OverlaysManager.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

/** What the header asks of its owner (the editor), which carries it out with the preset
    manager and the processor. */
class PluginHeaderDelegate
{
public:
    virtual ~PluginHeaderDelegate() = default;

    virtual void collectionSelected (PresetDirectory* collection) = 0;
    virtual void presetSelected (Preset* preset) = 0;
    /** Saves over the current preset; false, with the manager's lastError set, when it
        could not. */
    virtual bool savePreset (Preset* preset) = 0;
    /** Saves a user preset, replacing a preset file of that name only when replaceExisting
        is true (the user confirmed it); false, with the manager's lastError set, when it
        could not. */
    virtual bool savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting) = 0;
    /** Deletes the user preset; false, with the manager's lastError set, when it could
        not. */
    virtual bool deletePreset (Preset* preset) = 0;
    virtual void categoriesChanged (std::vector<juce::String> categories) = 0;
    virtual void searchTextChanged (juce::String text) = 0;
    virtual void favouritesChanged() = 0;
    virtual void randomiseParameters() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    /** The preset-name button has closed the preset browser. */
    virtual void overlayHidden() = 0;
};

/** Three version numbers read from text such as "1.2.3": each is read as an integer and
    one character is skipped between them; a number that can't be read, and every one
    after it, counts as 0. */
std::array<int, 3> parseVersion (const juce::String& text);

/** The bar across the top of the editor: logo, title and version, the preset box with its
    arrows, randomise, undo and redo, and help and web buttons; an update button covers
    the title once a newer version is known. The logo and title open the about overlay,
    the preset name the preset browser; both belong to the header's overlays manager but
    are children of the editor. It passes the browser's requests on to its delegate.
    Web pages open only through openInBrowser. [message thread] */
class PluginHeader final : public juce::Component, public PresetBrowserDelegate
{
public:
    PluginHeader (const juce::XmlElement* logo, const juce::Image& headerImage, const juce::Image& aboutImage, std::vector<juce::String> categories, bool headerFlag, std::string productIdentifier);
    ~PluginHeader() override;

    void resized() override;

    /** The browser's rows, kept here as well for the arrows and re-selection. */
    void setPresetList (std::vector<Preset*> presets);
    /** Shows name, with a leading "*" while the manager's preset is modified. */
    void setPresetName (const juce::String& name);
    /** The tick's refresh: the preset name when it changed, the help button once a link
        is known, the update button once a newer version is. */
    void updateHeader();

    void togglePresetBrowser();
    void toggleAboutOverlay();
    void selectNextPreset();
    void selectPreviousPreset();

    /** How the header, its about overlay and the browser's pack view start the browser;
        empty starts it as a child process. */
    void setProgramLauncher (ProgramLauncher launcherToUse);

    // PresetBrowserDelegate
    void collectionSelected (PresetDirectory* collection) override;
    void presetSelected (Preset* preset) override;
    juce::Result savePreset() override;
    juce::Result savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting) override;
    juce::Result deletePreset (const juce::String& presetName, const juce::String& presetPath) override;
    void categoriesChanged (std::vector<juce::String> categories) override;
    void searchTextChanged (juce::String text) override;
    void favouritesChanged() override;
    bool userPresetExists (const juce::String& name) override;

    static constexpr const char* title = "VARNOK Halvyn";
    static constexpr const char* updateText = "UPDATE AVAILABLE";
    static constexpr const char* webButtonName = "VARNOK";

    std::unique_ptr<OverlaysManager> overlaysManager;
    /** The manager's browser; not owned. */
    PresetBrowser* presetBrowser = nullptr;
    /** The update check's answers, copied in by the editor. */
    juce::String helpUrl, latestVersion;
    /** Not owned; null until the editor sets them. */
    PresetManager* presetManager = nullptr;
    PluginHeaderDelegate* delegate = nullptr;

    juce::ImageButton logoImageButton;
    juce::DrawableButton logoButton{ "APP", juce::DrawableButton::ImageStretched };
    juce::DrawableButton helpButton{ "Help", juce::DrawableButton::ImageStretched };
    juce::DrawableButton webButton{ webButtonName, juce::DrawableButton::ImageStretched };
    juce::TextButton titleButton;
    juce::TextButton updateButton;
    juce::ImageButton randomiseButton;
    juce::ImageButton undoButton;
    juce::ImageButton redoButton;
    juce::Component presetBox;
    juce::ArrowButton previousButton{ "previous", 0.5f, juce::Colours::white };
    juce::TextButton presetNameButton;
    juce::ArrowButton nextButton{ "next", 0.0f, juce::Colours::white };
    std::vector<Preset*> presetList;
    juce::String lastSaveAsName;

private:
    void selectPresetRow (int offset);
    void showOnly (Overlay* overlay);
    juce::Result resultOf (bool done) const;

    PresetButtonLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logoDrawable, helpDrawable, webDrawable;
    const std::string productIdentifier;
    ProgramLauncher launcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHeader)
};

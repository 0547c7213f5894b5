#pragma once

#include "presets/BrowserListBoxModel.h"
#include "presets/CategoriesSelector.h"
#include "presets/PresetPackInfoView.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/framework/overlays/Dialog.h"
#include "ui/framework/overlays/Overlay.h"

#include <optional>
#include <vector>

/** What the preset browser asks of its owner: it decides nothing about presets itself. */
class PresetBrowserDelegate
{
public:
    virtual ~PresetBrowserDelegate() = default;

    virtual void collectionSelected (PresetDirectory* collection) = 0;
    virtual void presetSelected (Preset* preset) = 0;
    /** Overwrites the current preset. */
    virtual juce::Result savePreset() = 0;
    /** Saves the current state as a user preset with these lower-case categories; a
        preset of that name on disk is replaced only when replaceExisting is true, after
        the user confirmed it. */
    virtual juce::Result savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting) = 0;
    /** Deletes the user preset whose file is at presetPath: the one the confirm dialog
        named presetName. */
    virtual juce::Result deletePreset (const juce::String& presetName, const juce::String& presetPath) = 0;
    /** The lower-case categories switched on in the filter, in the order they were. */
    virtual void categoriesChanged (std::vector<juce::String> categories) = 0;
    virtual void searchTextChanged (juce::String text) = 0;
    /** A preset's favourite flag has just changed. */
    virtual void favouritesChanged() = 0;
    /** Whether saving under name would replace a preset file on disk now, saved by this
        instance or another, so the user is asked first. */
    virtual bool userPresetExists (const juce::String& name) = 0;
};

/** The overlay in which the user finds, loads, saves and deletes presets: a search field,
    the collections and the filtered presets, the category filter, four buttons and the
    confirm and save-as dialogs. Every action goes out through the delegate; the owner
    pushes lists and the preset to show back in. [message thread] */
class PresetBrowser final : public Overlay,
                            public BrowserListBoxModelDelegate,
                            public ConfirmDialogDelegate,
                            public SaveAsDialogDelegate,
                            public CategoriesSelectorDelegate
{
public:
    /** categoryNames: the design's preset categories (none leaves the filter out);
        showPackInfo: whether the pack view takes the browser's left part. */
    PresetBrowser (std::vector<juce::String> categoryNames, bool showPackInfo);
    ~PresetBrowser() override;

    /** The collections list's rows. */
    void setCollections (const std::vector<PresetDirectory*>& collections);
    /** The presets list's rows. */
    void setPresets (const std::vector<Preset*>& presets);
    /** Shows preset as the selected row (reporting it like a click when the row moves),
        enables SAVE and DELETE for a user preset, outlines its categories and preloads
        the save-as dialog. */
    void selectPreset (Preset* preset);
    /** Tells the user why something the browser asked for failed (a preset that could not
        be loaded), in the confirm dialog's panel, until they close it. */
    void showFailure (const juce::String& message);

    void listItemSelected (BrowserListBoxModel* model, PresetObject* item) override;
    void favouriteToggled (PresetObject* item) override;
    void categoriesChanged (std::vector<juce::String> names) override;
    bool dialogConfirmed (int mode) override;
    bool saveAsConfirmed (juce::String name, std::vector<juce::String> names) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** The category filter; the owner sets its selection when the editor opens. */
    CategoriesSelector categoriesSelector;
    /** Not owned; null until the owner sets it. */
    PresetBrowserDelegate* delegate = nullptr;
    const bool showPackInfo;
    const std::vector<juce::String> categories;
    PresetPackInfoView packInfoView;
    juce::ListBox collectionsList;
    juce::ListBox presetsList;
    BrowserListBoxModel collectionsModel;
    BrowserListBoxModel presetsModel;
    juce::TextEditor searchField;
    juce::TextButton saveButton;
    juce::TextButton saveAsButton;
    juce::TextButton deleteButton;
    juce::TextButton doneButton;
    PresetButtonLookAndFeel buttonLookAndFeel;
    ConfirmDialog confirmDialog;
    SaveAsDialog saveAsDialog;

private:
    /** A save-as onto an existing user preset's name, waiting for the overwrite to be
        confirmed. */
    struct PendingSaveAs
    {
        juce::String name;
        std::vector<juce::String> categories;
    };

    void askToConfirm (int mode, const juce::String& presetName);
    /** The save-as dialog's name and categories from the preset last selected. */
    void preloadSaveAs();
    void showSaveAs();
    void setSaveAndDeleteEnabled (bool shouldBeEnabled);

    std::optional<PendingSaveAs> pendingSaveAs;
    /** The name and categories the save-as dialog opens with: the current preset's. */
    PendingSaveAs saveAsPreload;
    /** The user preset last shown as selected: the one SAVE and DELETE ask about. */
    juce::String shownPresetName;
    /** Its file: names may differ only in case, files never. */
    juce::String shownPresetPath;
    /** The file of the preset the open delete question names. */
    juce::String askedPresetPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

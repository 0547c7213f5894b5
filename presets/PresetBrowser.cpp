/*
 * Lays out and drives the preset browser overlay. The constructor wires the search field, both
 * lists, the category filter and four buttons so that each user action becomes a delegate call,
 * while the owner pushes rows and the selected preset back in through setCollections, setPresets
 * and selectPreset. selectPreset records the shown user preset's name and file, which SAVE and
 * DELETE later act on, and preloads the save-as dialog. dialogConfirmed and saveAsConfirmed carry
 * out confirmed actions through the delegate; a save-as onto a taken name waits in pendingSaveAs
 * until the confirm dialog answers, and every new question or failure notice drops it. resized
 * derives all bounds from shares of the browser's width and height.
 */
#include "presets/PresetBrowser.h"

#include "ui/framework/look/UIMetrics.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 accent = 0xff00b8f8;
constexpr juce::uint32 background = 0xff1d1d1d;
constexpr juce::uint32 raisedBackground = 0xff252525;
constexpr juce::uint32 grey = 0xff808080;
constexpr juce::uint32 red = 0xffff6759;
constexpr juce::uint32 white = 0xffffffff;
/** The background at alpha 0.7, under the list rows. */
constexpr juce::uint32 listBackground = 0xb21d1d1d;
/** The accent darkened by 2 at alpha 0.9. */
constexpr juce::uint32 panelColour = 0xe6003d52;

const juce::String searchPrompt{ "SEARCH..." };
const juce::String saveText{ "SAVE" };
const juce::String saveAsText{ "SAVE AS..." };
const juce::String deleteText{ "DELETE" };
const juce::String doneText{ "DONE" };

// The corner radius in paint, as a share of the content's height: 600 pixels high gives a radius
// of 9.
constexpr float cornerShareOfHeight = 0.015f;
/** The browser's margin c as a share of its height; d is half of it. */
constexpr float marginShareOfHeight = 0.03f;
// When the pack view is shown, it takes this share of the width and everything else starts after
// it.
constexpr float packInfoShareOfWidth = 0.3f;
/** The share of the height above the buttons, and of that the search strip. */
constexpr float listsShareOfHeight = 0.89f;
constexpr float searchShareOfLists = 0.11f;
/** The collections list's share of the lists' height with and without the filter. */
constexpr float collectionsShareWithFilter = 0.57f;
constexpr float collectionsShareWithoutFilter = 0.89f;
constexpr float presetsShareOfWidth = 0.65f;
// The row height of both lists as a share of the lists' height: lists 534 pixels high give rows of
// 53.
constexpr float rowShareOfLists = 0.1f;
constexpr float searchFontShare = 0.75f;
constexpr float buttonGapShareOfMargin = 0.25f;
// Must match the four buttons resized indexes from 0 to buttonCount - 1.
constexpr int buttonCount = 4;

// The model reports clicks to the delegate, here the browser itself, which tells the two models
// apart by their address in listItemSelected.
void styleList (juce::ListBox& list, BrowserListBoxModel& model, BrowserListBoxModelDelegate& delegate)
{
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (listBackground));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (accent));
    model.delegate = &delegate;
    list.setModel (&model);
}
} // namespace

PresetBrowser::PresetBrowser (std::vector<juce::String> categoryNames, bool shouldShowPackInfo)
    : showPackInfo (shouldShowPackInfo)
    , categories (std::move (categoryNames))
    , confirmDialog (this)
    , saveAsDialog (this)
{
    // resized sets the pack view's bounds either way; when it is not shown, the lists and buttons
    // start at x 0 instead.
    if (showPackInfo)
        addAndMakeVisible (packInfoView);

    // With no categories the filter is never added, and resized gives the collections list the
    // larger share of the height.
    if (! categories.empty())
    {
        categoriesSelector.delegate = this;
        categoriesSelector.setCategories (categories);
        saveAsDialog.categoriesSelector.setCategories (categories);
        addAndMakeVisible (categoriesSelector);
    }

    addAndMakeVisible (searchField);
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (raisedBackground));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (background));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (accent));
    searchField.setTextToShowWhenEmpty (searchPrompt, juce::Colour (grey));
    searchField.setSelectAllWhenFocused (true);
    // The whole text goes to the delegate on every change; the browser filters nothing itself.
    searchField.onTextChange = [this]
    {
        if (delegate != nullptr)
            delegate->searchTextChanged (searchField.getText());
    };

    addAndMakeVisible (collectionsList);
    addAndMakeVisible (presetsList);
    styleList (collectionsList, collectionsModel, *this);
    styleList (presetsList, presetsModel, *this);

    const std::vector<std::pair<juce::TextButton*, const juce::String*>> buttons{
        { &saveButton, &saveText }, { &saveAsButton, &saveAsText }, { &deleteButton, &deleteText }, { &doneButton, &doneText }
    };

    for (const auto& [button, text] : buttons)
    {
        addAndMakeVisible (*button);
        button->setLookAndFeel (&buttonLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (raisedBackground));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (accent));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));
        button->setButtonText (*text);
    }

    // These override, for DELETE and DONE, the text colour the loop gave all four buttons.
    deleteButton.setColour (juce::TextButton::textColourOnId, juce::Colour (red));
    doneButton.setColour (juce::TextButton::textColourOnId, juce::Colour (grey));
    // Nothing is shown yet, so SAVE and DELETE stay off until selectPreset shows a user preset.
    setSaveAndDeleteEnabled (false);

    saveButton.onClick = [this]
    { askToConfirm (ConfirmDialog::overwriteMode, shownPresetName); };
    deleteButton.onClick = [this]
    {
        askToConfirm (ConfirmDialog::deleteMode, shownPresetName);
        // The file is kept so that the answer deletes the preset the question named, even if
        // another preset is shown before the user answers.
        askedPresetPath = shownPresetPath;
    };
    saveAsButton.onClick = [this]
    { showSaveAs(); };
    doneButton.onClick = [this]
    { setVisible (false); };

    // The overwrite question cancelled leaves the user in SAVE AS to change the name: the
    // name has the keyboard again, as when SAVE AS opened.
    confirmDialog.onCancel = [this]
    {
        if (saveAsDialog.isShowing())
            saveAsDialog.cameIntoView();
    };

    addChildComponent (confirmDialog);
    addChildComponent (saveAsDialog);
}

PresetBrowser::~PresetBrowser()
{
    // buttonLookAndFeel is declared after the buttons, so it is destroyed before them; each button
    // drops its pointer to it here first.
    for (auto* button : { &saveButton, &saveAsButton, &deleteButton, &doneButton })
        button->setLookAndFeel (nullptr);

    // The lists outlive their models as members; they must not reach a model that is gone.
    collectionsList.setModel (nullptr);
    presetsList.setModel (nullptr);
}

void PresetBrowser::setCollections (const std::vector<PresetDirectory*>& collections)
{
    collectionsModel.setItems ({ collections.begin(), collections.end() });
    collectionsList.updateContent();
    presetsList.updateContent();
    presetsList.repaint();
}

void PresetBrowser::setPresets (const std::vector<Preset*>& presets)
{
    presetsModel.setItems ({ presets.begin(), presets.end() });
    collectionsList.updateContent();
    presetsList.updateContent();
    presetsList.repaint();
}

void PresetBrowser::selectPreset (Preset* preset)
{
    const auto row = presetsModel.indexOf (preset);

    // The row is changed only when it moves, so showing the preset already selected is not
    // reported again like a click.
    if (row != presetsList.getLastRowSelected())
    {
        // The list box ignores a request for row -1, which must clear the selection.
        if (row < 0)
            presetsList.deselectAllRows();
        else
            presetsList.selectRow (row);
    }

    // Only presets from user files may be saved over or deleted; for any other the name and file
    // are cleared, so a later SAVE or DELETE cannot name it.
    const auto isUserPreset = preset != nullptr && preset->origin == userFileOrigin;
    setSaveAndDeleteEnabled (isUserPreset);
    shownPresetName = isUserPreset ? preset->name : juce::String();
    shownPresetPath = isUserPreset ? preset->path : juce::String();

    for (const auto& button : categoriesSelector.getButtons())
    {
        // Button texts are lower-cased to match the preset's lower-case categories: a button
        // reading "BASS" matches the category "bass" and turns white.
        const auto name = button->getButtonText().toLowerCase();
        const auto hasCategory = preset != nullptr && std::find (preset->categories.begin(), preset->categories.end(), name) != preset->categories.end();
        button->setColour (juce::TextButton::textColourOffId, hasCategory ? juce::Colour (white) : juce::Colour());
    }

    // A null preset still clears the selection, the buttons and the outlines above, but leaves the
    // pack view and the save-as preload as they were.
    if (preset == nullptr)
        return;

    packInfoView.setDirectory (preset->collection);

    // The default state does not replace the preload, so SAVE AS still opens with the last other
    // preset's name and categories.
    if (preset->origin != defaultStateOrigin)
    {
        saveAsPreload = PendingSaveAs{ preset->nameAsStored(), preset->categories };
        preloadSaveAs();
    }
}

void PresetBrowser::preloadSaveAs()
{
    saveAsDialog.nameEditor.setText (saveAsPreload.name, true);
    saveAsDialog.categoriesSelector.setSelectedCategories (saveAsPreload.categories);
}

void PresetBrowser::showSaveAs()
{
    // What a cancelled save-as held last time is gone: each opens on the current preset.
    if (! saveAsDialog.isVisible())
        preloadSaveAs();

    saveAsDialog.setVisible (true);
}

void PresetBrowser::listItemSelected (BrowserListBoxModel* model, PresetObject* item)
{
    if (model == &collectionsModel)
    {
        // Choosing a collection clears the preset row before the delegate hears of the collection.
        presetsList.deselectAllRows();

        // A null delegate, or an item of the other kind, is ignored.
        if (auto* collection = dynamic_cast<PresetDirectory*> (item); delegate != nullptr && collection != nullptr)
            delegate->collectionSelected (collection);
    }
    else if (model == &presetsModel)
    {
        if (auto* preset = dynamic_cast<Preset*> (item); delegate != nullptr && preset != nullptr)
            delegate->presetSelected (preset);
    }
}

void PresetBrowser::favouriteToggled (PresetObject*)
{
    if (delegate != nullptr)
        delegate->favouritesChanged();
}

void PresetBrowser::categoriesChanged (std::vector<juce::String> names)
{
    if (delegate != nullptr)
        delegate->categoriesChanged (std::move (names));
}

bool PresetBrowser::dialogConfirmed (int mode)
{
    // Nobody to do it: the dialog stays open, as the save-as dialog does.
    if (delegate == nullptr)
        return false;

    auto result = juce::Result::ok();

    // A notice only needs acknowledging; true lets the dialog close.
    if (mode == ConfirmDialog::noticeMode)
        return true;

    if (mode == ConfirmDialog::deleteMode)
    {
        presetsList.deselectAllRows();
        // The preset the question named, by its file; one that named none asked about the
        // shown one.
        const auto asked = confirmDialog.getSubject().isNotEmpty();
        // DELETE on the shown preset sets both the subject and askedPresetPath, so the asked
        // branch is taken; an empty subject falls back to the preset shown now.
        result = delegate->deletePreset (asked ? confirmDialog.getSubject() : shownPresetName, asked ? askedPresetPath : shownPresetPath);

        // Nothing is selected any more, so nothing may be saved or deleted under the old
        // preset's name until the owner selects a preset again.
        if (result.wasOk())
        {
            setSaveAndDeleteEnabled (false);
            shownPresetName.clear();
            shownPresetPath.clear();
            askedPresetPath.clear();
        }
    }
    else if (pendingSaveAs.has_value())
    {
        result = delegate->savePresetAs (pendingSaveAs->name, pendingSaveAs->categories, true);

        if (result.wasOk())
        {
            // On failure both the parked save-as and the save-as dialog stay, so the user can try
            // again or change the name.
            pendingSaveAs.reset();
            saveAsDialog.setVisible (false);
        }
    }
    else
    {
        result = delegate->savePreset();
    }

    if (result.failed())
    {
        // The confirm dialog stays open with the delegate's message.
        confirmDialog.showFailure (result.getErrorMessage());
        return false;
    }

    // In front, but the keyboard stays where the answer left it: with the host, in hosts
    // that keep it.
    presetsList.toFront (false);
    return true;
}

bool PresetBrowser::saveAsConfirmed (juce::String name, std::vector<juce::String> names)
{
    if (delegate == nullptr)
        return false;

    if (delegate->userPresetExists (name))
    {
        // Ask above the save-as dialog, which stays open with the name and categories.
        askToConfirm (ConfirmDialog::overwriteMode, name.trim().toUpperCase());
        // Must follow askToConfirm, which clears pendingSaveAs; in the other order the save-as
        // would be lost and the confirmation would fall through to a plain save.
        pendingSaveAs = PendingSaveAs{ std::move (name), std::move (names) };
        return false;
    }

    // Saved without replacing anything: a preset saved under the name since the question
    // above (by another instance, say) makes this fail, and the next SAVE asks.
    const auto result = delegate->savePresetAs (std::move (name), std::move (names), false);

    if (result.failed())
    {
        // The save-as dialog stays open with the message and the user's name and categories.
        saveAsDialog.showFailure (result.getErrorMessage());
        return false;
    }

    return true;
}

void PresetBrowser::askToConfirm (int mode, const juce::String& presetName)
{
    // Any new question drops a parked save-as, so confirming it cannot save under an older name.
    pendingSaveAs.reset();
    confirmDialog.setMode (mode, presetName);
    confirmDialog.setVisible (true);
}

void PresetBrowser::showFailure (const juce::String& message)
{
    // A failure notice must not, once closed, complete a save-as still waiting.
    pendingSaveAs.reset();
    confirmDialog.setMode (ConfirmDialog::noticeMode);
    confirmDialog.showFailure (message);
    confirmDialog.setVisible (true);
}

void PresetBrowser::setSaveAndDeleteEnabled (bool shouldBeEnabled)
{
    saveButton.setEnabled (shouldBeEnabled);
    deleteButton.setEnabled (shouldBeEnabled);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (contentBounds.toFloat(), cornerShareOfHeight * static_cast<float> (contentBounds.getHeight()));
}

void PresetBrowser::resized()
{
    // The dialogs cover these bounds, and paint fills them.
    contentBounds = getLocalBounds();

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // For 900 by 600: c is 18 and d is 9, the pack view is 252 by 582 at (9, 9), ax is 270 and aw
    // is 630.
    const auto c = marginShareOfHeight * h;
    const auto d = 0.5f * c;

    setBoundsTruncated (packInfoView, d, d, packInfoShareOfWidth * w - c, h - c);

    const auto ax = showPackInfo ? packInfoShareOfWidth * w : 0.0f;
    const auto ay = 0.0f;
    const auto aw = w - ax;
    const auto ah = h;

    // With h 600: l is 534, m is 58.74 and the presets list is 409.5 wide; the search strip spans
    // y 9 to 58.74.
    const auto l = listsShareOfHeight * ah;
    const auto m = searchShareOfLists * l;
    const auto k = categories.empty() ? collectionsShareWithoutFilter : collectionsShareWithFilter;
    const auto presetsWidth = presetsShareOfWidth * aw;

    setBoundsTruncated (searchField, ax + d, ay + d, aw - c, m - d);
    searchField.applyFontToAllText (getUITypeface().withHeight (searchFontShare * m));
    // With the filter, the collections list ends at 0.68 of l (363.12 for l 534), and the filter
    // starts d below that and runs to l, 534.
    setBoundsTruncated (collectionsList, ax + d, ay + m + d, aw - presetsWidth - c, k * l - d);
    setBoundsTruncated (presetsList, ax + aw - presetsWidth + d, ay + m + d, presetsWidth - c, l - m - d);
    setBoundsTruncated (categoriesSelector, ax + d, ay + (k + searchShareOfLists) * l + d, aw - presetsWidth - c, (1.0f - (k + searchShareOfLists)) * l - d);

    // At least one pixel, so a tiny browser still gives the lists a positive row height.
    const auto rowHeight = std::max (1, static_cast<int> (rowShareOfLists * l));
    collectionsList.setRowHeight (rowHeight);
    presetsList.setRowHeight (rowHeight);

    const auto wholeWidth = static_cast<int> (aw);
    const auto& metrics = getUIMetrics (*this);
    // The integer division truncates: 630 wide gives 157 per button before the inset and a quarter
    // of c are taken off.
    const auto buttonWidth = static_cast<float> (wholeWidth / buttonCount) - metrics.scaled (metrics.inset) - buttonGapShareOfMargin * c;
    const std::vector<juce::TextButton*> buttons{ &saveButton, &saveAsButton, &deleteButton, &doneButton };

    // Each x is computed from j times the whole width before dividing, so 630 gives offsets 0,
    // 157, 315 and 472 and no rounding error builds up.
    for (int j = 0; j < buttonCount; ++j)
        setBoundsTruncated (*buttons[static_cast<size_t> (j)], static_cast<float> ((j * wholeWidth) / buttonCount) + ax + d, ay + l + d, buttonWidth, ah - l - c);

    confirmDialog.setBounds (contentBounds);
    saveAsDialog.setBounds (contentBounds);
}

void PresetBrowser::visibilityChanged()
{
    if (! isVisible())
        return;

    // Each time the browser is shown, the presets list and then the two dialogs are brought
    // forward and asked to take the keyboard; toFront leaves a hidden dialog hidden.
    presetsList.toFront (true);
    confirmDialog.toFront (true);
    saveAsDialog.toFront (true);
}

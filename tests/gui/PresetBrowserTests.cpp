/*
 * Tests PresetBrowser: its layout with and without the category filter, its painting, the calls it
 * makes on its delegate, and the flows through its confirm and save-as dialogs.
 * RecordingBrowserDelegate turns each call into a line of text tagged with the preset list's
 * selected row at that moment, so a test can compare the whole sequence of calls. It also answers
 * saves, deletes and name checks from fields the test sets beforehand. The fixture lays the
 * browser out at 1000 x 400 and fills it from PresetModelStandIn. PresetBrowserFlowTest starts
 * each case with LEAD selected, then checks which dialogs end up open, the calls, the button
 * states and any red message.
 */
#include "MetricsEditor.h"
#include "PresetBrowserTestSupport.h"

#include "../presets/PresetTestSupport.h"
#include "presets/PresetBrowser.h"

#include <set>

namespace
{
// Capitalised labels for the category buttons; the buttons show them in upper case and selections
// hold them in lower case, as the tests below expect.
const std::vector<juce::String> productCategories{ "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" };
const juce::Colour red{ 0xffff6759 };
const juce::Colour white{ 0xffffffff };

using Names = std::vector<juce::String>;
using Calls = std::vector<juce::String>;

/** Notes every call as text, with the preset list's selected row at the time ("@row"), and
    answers saves, deletes and name checks as the test sets it up. */
class RecordingBrowserDelegate final : public PresetBrowserDelegate
{
public:
    // Holds a reference to the preset list only to read its selected row when noting each call.
    explicit RecordingBrowserDelegate (const juce::ListBox& listToWatch)
        : presetsList (listToWatch)
    {
    }

    void collectionSelected (PresetDirectory* collection) override { note ("collectionSelected " + nameOf (collection)); }
    void presetSelected (Preset* preset) override { note ("presetSelected " + nameOf (preset)); }

    juce::Result savePreset() override
    {
        note ("savePreset");
        return saveAnswer;
    }

    juce::Result savePresetAs (juce::String name, Names categories, bool replaceExisting) override
    {
        // Categories are joined with commas inside brackets, and " replacing" is added when an
        // existing preset is to be replaced, e.g. "savePresetAs PAD [tune,midi] replacing @2".
        note ("savePresetAs " + name + " [" + juce::StringArray (categories.data(), static_cast<int> (categories.size())).joinIntoString (",") + "]" + (replaceExisting ? " replacing" : ""));
        return saveAnswer;
    }

    juce::Result deletePreset (const juce::String& presetName, const juce::String& presetPath) override
    {
        note ("deletePreset " + presetName);
        deletedPaths.push_back (presetPath);
        return deleteAnswer;
    }

    void categoriesChanged (Names categories) override { note ("categoriesChanged [" + juce::StringArray (categories.data(), static_cast<int> (categories.size())).joinIntoString (",") + "]"); }
    void searchTextChanged (juce::String text) override { note ("searchTextChanged \"" + text + "\""); }
    void favouritesChanged() override { note ("favouritesChanged"); }

    bool userPresetExists (const juce::String& name) override
    {
        note ("userPresetExists " + name);
        // A name counts as existing only if the test put exactly that string in existingNames.
        return existingNames.count (name) > 0;
    }

    Calls calls;
    juce::Result saveAnswer = juce::Result::ok();
    juce::Result deleteAnswer = juce::Result::ok();
    std::set<juce::String> existingNames;
    /** The file of each preset a delete was asked for. */
    std::vector<juce::String> deletedPaths;

private:
    // A null collection or preset is noted as "null".
    static juce::String nameOf (const PresetObject* object) { return object != nullptr ? object->name : juce::String ("null"); }

    // getLastRowSelected gives -1 when no row is selected, so calls made at that point end in
    // "@-1".
    void note (const juce::String& call) { calls.push_back (call + " @" + juce::String (presetsList.getLastRowSelected())); }

    const juce::ListBox& presetsList;
};

/** A browser of 1000 x 400 on a 590-pixel editor, as the overlays manager places it,
    showing the stand-in model's collections and presets. */
class PresetBrowserTest : public GuiTest
{
protected:
    // Passing an empty category list builds a browser without the filter, which is what
    // PresetBrowserWithoutCategoriesTest does.
    explicit PresetBrowserTest (Names categories = productCategories)
        : browser (std::move (categories), false)
    {
        // The delegate is attached before the lists are filled, so anything the browser reports
        // from then on is recorded.
        browser.delegate = &delegate;
        editor.addAndMakeVisible (browser);
        browser.setBounds (0, 0, 1000, 400);
        browser.setCollections (model.collections());
        browser.setPresets (model.presets());
    }

    ~PresetBrowserTest() override { editor.removeAllChildren(); }

    void type (juce::TextEditor& field, const juce::String& text) { typeInto (field, text); }
    void backspace (juce::TextEditor& field) { pressKey (field, juce::KeyPress::backspaceKey); }

    /** Selects preset as the owner does after loading it, then forgets the calls that made. */
    void selectQuietly (Preset* preset)
    {
        browser.selectPreset (preset);
        // Delivers pending messages before clearing, so calls the selection leads to are dropped
        // here rather than showing up in the test's record.
        deliverPendingMessages();
        delegate.calls.clear();
    }

    // Reads the outline colour of the filter button with the given label; a missing label fails
    // the test and yields the default colour.
    juce::Colour outlineOf (const juce::String& label)
    {
        for (const auto& b : browser.categoriesSelector.getButtons())
            if (b->getButtonText() == label)
                return b->findColour (juce::TextButton::textColourOffId);

        ADD_FAILURE() << "no button " << label;
        return {};
    }

    // rowHeight is the height of a row in both lists, and presetsOrigin is the presets list's
    // top-left corner in the layout; row r's top is at 45 + 35 * r.
    static constexpr int rowHeight = 35;
    static constexpr juce::Point<int> presetsOrigin{ 356, 45 };

    MetricsEditor editor{ 590.0f };
    PresetModelStandIn model;
    PresetBrowser browser;
    // Declared after browser because it binds to browser.presetsList, which must already be
    // constructed.
    RecordingBrowserDelegate delegate{ browser.presetsList };
};

class PresetBrowserWithoutCategoriesTest : public PresetBrowserTest
{
protected:
    PresetBrowserWithoutCategoriesTest()
        : PresetBrowserTest ({})
    {
    }
};

struct LayoutCase
{
    const char* name;
    juce::Rectangle<int> bounds;
};

// Checks the layout that both fixtures share; only the collections list's height depends on
// whether the filter is shown.
void expectLayout (PresetBrowser& browser, int collectionsHeight)
{
    // A 6-pixel margin runs round the content: the search field is 1000 - 12 = 988 wide, and the
    // lists start at 6 + 33 + 6 = 45. The collections list is 338 wide, the presets list starts 12
    // pixels further at 356, and both end at y 355. The four buttons are 244 wide on a 250 step
    // from x 6, and the dialogs cover the whole browser.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> cases{
        { &browser.searchField, { 6, 6, 988, 33 } },
        { &browser.collectionsList, { 6, 45, 338, collectionsHeight } },
        { &browser.presetsList, { 356, 45, 638, 310 } },
        { &browser.saveButton, { 6, 362, 244, 32 } },
        { &browser.saveAsButton, { 256, 362, 244, 32 } },
        { &browser.deleteButton, { 506, 362, 244, 32 } },
        { &browser.doneButton, { 756, 362, 244, 32 } },
        { &browser.confirmDialog, { 0, 0, 1000, 400 } },
        { &browser.saveAsDialog, { 0, 0, 1000, 400 } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (cases[i].first->getBounds(), cases[i].second) << "child " << i;

    EXPECT_EQ (browser.collectionsList.getRowHeight(), 35);
    EXPECT_EQ (browser.presetsList.getRowHeight(), 35);
    EXPECT_EQ (browser.contentBounds, juce::Rectangle<int> (0, 0, 1000, 400));
    EXPECT_EQ (browser.packInfoView.getParentComponent(), nullptr) << "the pack view is not shown in this product";
}

TEST_F (PresetBrowserTest, LaysOutAt1000By400WithTheCategoryFilter)
{
    // With the filter, the collections list stops at 45 + 196 = 241, and the 107-high filter below
    // it, starting at 248, ends at 355 level with the presets list.
    expectLayout (browser, 196);
    EXPECT_EQ (browser.categoriesSelector.getBounds(), juce::Rectangle<int> (6, 248, 338, 107));
    EXPECT_EQ (browser.categoriesSelector.getParentComponent(), &browser);
    EXPECT_EQ (browser.categoriesSelector.getButtons().size(), productCategories.size());
    // The save-as dialog's selector offers the same categories as the filter.
    EXPECT_EQ (browser.saveAsDialog.categoriesSelector.getButtons().size(), productCategories.size());
}

TEST_F (PresetBrowserWithoutCategoriesTest, LaysOutAt1000By400WithTheCollectionsRunningDownToTheButtons)
{
    // Without categories, the collections list takes the full 310 pixels down to y 355 and the
    // filter is left out.
    expectLayout (browser, 310);
    EXPECT_EQ (browser.categoriesSelector.getParentComponent(), nullptr);
    EXPECT_TRUE (browser.categoriesSelector.getButtons().empty());
}

TEST_F (PresetBrowserTest, BuildsItsChildrenWithTheirTextsAndColours)
{
    EXPECT_EQ (browser.saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (browser.saveAsButton.getButtonText(), "SAVE AS...");
    EXPECT_EQ (browser.deleteButton.getButtonText(), "DELETE");
    EXPECT_EQ (browser.doneButton.getButtonText(), "DONE");
    // Save and delete start disabled, since no preset is selected yet; save as is available at
    // once.
    EXPECT_FALSE (browser.saveButton.isEnabled());
    EXPECT_FALSE (browser.deleteButton.isEnabled());
    EXPECT_TRUE (browser.saveAsButton.isEnabled());

    EXPECT_EQ (browser.saveButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff00b8f8));
    EXPECT_EQ (browser.deleteButton.findColour (juce::TextButton::textColourOnId), red);
    EXPECT_EQ (browser.doneButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff808080));
    EXPECT_EQ (browser.searchField.getTextToShowWhenEmpty(), "SEARCH...");
    EXPECT_EQ (browser.searchField.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff252525));
    EXPECT_EQ (browser.searchField.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff00b8f8));
    EXPECT_EQ (browser.presetsList.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xb21d1d1d));
    EXPECT_FALSE (browser.confirmDialog.isVisible());
    EXPECT_FALSE (browser.saveAsDialog.isVisible());
    EXPECT_NEAR (browser.opacity, 0.85f, 1e-6f);
}

TEST_F (PresetBrowserTest, PaintsThePanelTheRowsAndAFavouritesStar)
{
    // LEAD is made a favourite and the list is refilled, so its row draws the star.
    model.lead->setFavourite (true);
    browser.setPresets (model.presets());
    selectQuietly (model.dark.get());
    const auto image = render (browser);

    // Samples the middle of the presets list at height y within the given row; row 1, for example,
    // spans y 80 to 114.
    const auto rowPixel = [&] (int row, int y)
    { return image.getPixelAt (presetsOrigin.x + 500, presetsOrigin.y + row * rowHeight + y); };

    // Unselected rows alternate between two greys, and the selected DARK row (3) is filled with
    // the accent.
    EXPECT_EQ (rowPixel (0, 17), juce::Colour (0xff252525));
    EXPECT_EQ (rowPixel (1, 17), juce::Colour (0xff2d2d2d));
    EXPECT_EQ (rowPixel (2, 17), juce::Colour (0xff252525));
    EXPECT_EQ (rowPixel (3, 17), juce::Colour (0xff00b8f8)) << "DARK is selected";
    // Pixels 0 and 34 of a 35-pixel row are not the row fill, which leaves the one-pixel gap.
    EXPECT_NE (rowPixel (1, 0), juce::Colour (0xff2d2d2d)) << "a one-pixel gap between rows";
    EXPECT_NE (rowPixel (1, 34), juce::Colour (0xff2d2d2d));
    // (350, 200) falls in the 12-pixel strip between the collections list, which ends at 344, and
    // the presets list, which starts at 356.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (350, 200), juce::Colour (0xe6003d52), 1)) << "the panel between the lists";

    // The star's centre is taken 17 pixels into the row both across and down; a favourite paints
    // it white, and other rows leave the row fill there.
    const auto starCentre = [&] (int row)
    { return image.getPixelAt (presetsOrigin.x + 1 + 16, presetsOrigin.y + row * rowHeight + 1 + 16); };
    EXPECT_EQ (starCentre (2), white) << "LEAD is a favourite";
    EXPECT_EQ (starCentre (1), juce::Colour (0xff2d2d2d)) << "BRIGHT is not";

    EXPECT_TRUE (writeSurfacePng (browser, "browser.png"));
}

TEST_F (PresetBrowserTest, StarsAndCollectionsReportThroughTheDelegate)
{
    // Row 2 of the presets list is LEAD; its component is a BrowserListBoxItem carrying the star
    // button.
    auto* leadRow = dynamic_cast<BrowserListBoxItem*> (browser.presetsList.getComponentForRowNumber (2));
    ASSERT_NE (leadRow, nullptr);

    click (leadRow->button);
    EXPECT_TRUE (model.lead->favourite);
    click (leadRow->button);
    EXPECT_FALSE (model.lead->favourite);
    // Each star click flips the favourite flag and reports favouritesChanged; no preset row is
    // selected yet, hence "@-1".
    EXPECT_EQ (delegate.calls, (Calls{ "favouritesChanged @-1", "favouritesChanged @-1" }));

    delegate.calls.clear();
    selectQuietly (model.lead.get());
    browser.collectionsList.selectRow (3);
    // Row 3 of the collections list is the pack, named FACTORY.
    EXPECT_EQ (delegate.calls, (Calls{ "collectionSelected FACTORY @-1" })) << "the preset list loses its selection first";

    delegate.calls.clear();
    // A row selected in the list reports its preset with that row already selected.
    browser.presetsList.selectRow (4);
    EXPECT_EQ (delegate.calls, (Calls{ "presetSelected PAD @4" }));
}

TEST_F (PresetBrowserTest, SelectPresetFollowsTheKindOfPreset)
{
    struct Case
    {
        const char* name;
        Preset* preset;
        bool saveAndDelete;
        int row;
        juce::String saveAsName;
        Names saveAsCategories;
        Names outlined;
    };

    // User presets enable SAVE and DELETE, while factory presets and DEFAULT do not. The save-as
    // dialog takes the preset's name and categories, and the filter outlines the preset's
    // categories in white.
    const std::vector<Case> cases{
        { "user", model.lead.get(), true, 2, "LEAD", { "tune", "midi" }, { "TUNE", "MIDI" } },
        { "factory", model.dark.get(), false, 3, "DARK", { "harmonize" }, { "HARMONIZE" } },
        // DEFAULT leaves the save-as dialog as the factory preset left it.
        { "default", model.defaultPreset.get(), false, 0, "DARK", { "harmonize" }, {} },
        { "another user", model.pad.get(), true, 4, "PAD", { "mpe" }, { "MPE" } },
    };

    for (const auto& c : cases)
    {
        delegate.calls.clear();
        browser.selectPreset (c.preset);
        deliverPendingMessages();

        EXPECT_EQ (browser.saveButton.isEnabled(), c.saveAndDelete) << c.name;
        EXPECT_EQ (browser.deleteButton.isEnabled(), c.saveAndDelete) << c.name;
        EXPECT_EQ (browser.presetsList.getLastRowSelected(), c.row) << c.name;
        // Each selection makes exactly one presetSelected call, noted at the new row.
        EXPECT_EQ (delegate.calls, (Calls{ "presetSelected " + c.preset->name + " @" + juce::String (c.row) })) << c.name;
        EXPECT_EQ (browser.saveAsDialog.nameEditor.getText(), c.saveAsName) << c.name;
        EXPECT_EQ (browser.saveAsDialog.categoriesSelector.selectedCategories, c.saveAsCategories) << c.name;
        EXPECT_TRUE (browser.saveAsDialog.saveButton.isEnabled()) << c.name;

        for (const auto& label : productCategories)
        {
            const auto upper = label.toUpperCase();
            const auto outlined = std::find (c.outlined.begin(), c.outlined.end(), upper) != c.outlined.end();
            // Filter buttons outside the preset's categories keep the default colour.
            EXPECT_EQ (outlineOf (upper), outlined ? white : juce::Colour()) << c.name << " " << upper;
        }
    }

    // The white outlines mark the preset's categories without selecting them in the filter.
    EXPECT_TRUE (browser.categoriesSelector.selectedCategories.empty()) << "the filter is left alone";
}

// SAVE AS offers a preset's own name as it is stored, never the upper-cased one the lists
// show: a factory preset's as its maker wrote it, a user's as its file names it.
TEST_F (PresetBrowserTest, SaveAsOffersThePresetsOwnNameWithItsCapitals)
{
    struct Case
    {
        juce::String ownName;
        int origin;
    };

    const std::vector<Case> cases{
        { "A Minor Tune", factoryArchiveOrigin },
        { "Auto Pan", factoryArchiveOrigin },
        { "Bright Formant", factoryArchiveOrigin },
        { "Pill Two", userFileOrigin },
        { "quiet take", userFileOrigin },
        { "MiXed CAPS 2", userFileOrigin },
    };

    TemporaryHome home;
    ManagedPresets presets;

    // The user presets are saved first, through the manager, so that they exist with these names.
    for (const auto& c : cases)
        if (c.origin == userFileOrigin)
            ASSERT_TRUE (presets.manager->savePreset (c.ownName, {}, PresetManager::ExistingFile::keep)) << presets.manager->lastError;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ownName);
        auto* preset = presets.find (c.ownName.toUpperCase());
        ASSERT_NE (preset, nullptr) << "the list does not show it in capitals";
        EXPECT_EQ (preset->origin, c.origin);

        browser.selectPreset (preset);
        deliverPendingMessages();
        // Selecting a preset puts its stored name into the save-as field, in its own capitals.
        EXPECT_EQ (browser.saveAsDialog.nameEditor.getText(), c.ownName);
    }
}

TEST_F (PresetBrowserTest, SelectingTheSelectedPresetChangesNothingAndAnUnlistedOneClearsTheSelection)
{
    selectQuietly (model.lead.get());
    // Selecting the preset that is already selected makes no call and keeps row 2.
    browser.selectPreset (model.lead.get());
    EXPECT_TRUE (delegate.calls.empty());
    EXPECT_EQ (browser.presetsList.getLastRowSelected(), 2);

    Preset unlisted ("ELSEWHERE", &model.user, {}, {});
    unlisted.origin = userFileOrigin;
    // A preset that is not in the list clears the selection, again without a call.
    browser.selectPreset (&unlisted);
    EXPECT_EQ (browser.presetsList.getLastRowSelected(), -1);
    EXPECT_EQ (browser.presetsList.getNumSelectedRows(), 0);
    EXPECT_TRUE (delegate.calls.empty());

    // Null clears the selection and disables save.
    browser.selectPreset (nullptr);
    EXPECT_FALSE (browser.saveButton.isEnabled());
    EXPECT_EQ (browser.presetsList.getNumSelectedRows(), 0);
}

TEST_F (PresetBrowserTest, SearchReportsEveryChangeAndCategoriesReportTheirSelection)
{
    // Typing two characters and then deleting both reports each of the four texts, down to the
    // empty one.
    type (browser.searchField, "ab");
    backspace (browser.searchField);
    backspace (browser.searchField);

    // Button 6 is MIDI and button 0 is Tune; each click reports the whole selection, in click
    // order.
    click (*browser.categoriesSelector.getButtons()[6]);
    click (*browser.categoriesSelector.getButtons()[0]);

    EXPECT_EQ (delegate.calls, (Calls{ "searchTextChanged \"a\" @-1", "searchTextChanged \"ab\" @-1", "searchTextChanged \"a\" @-1", "searchTextChanged \"\" @-1", "categoriesChanged [midi] @-1", "categoriesChanged [midi,tune] @-1" }));
}

TEST_F (PresetBrowserTest, DoneHidesTheBrowserAndAClickInsideKeepsItOpen)
{
    browser.setVisible (true);
    // (350, 200) lies inside the content bounds, which cover the browser's whole area, so the
    // click does not hide it.
    browser.mouseDown (pressAt (browser, 350, 200));
    EXPECT_TRUE (browser.isVisible());

    click (browser.doneButton);
    EXPECT_FALSE (browser.isVisible());
}

TEST_F (PresetBrowserTest, WithoutADelegateTheDialogsStayOpenAndNothingIsReported)
{
    selectQuietly (model.lead.get());
    browser.delegate = nullptr;

    // Without a delegate a confirmed delete cannot succeed, so the dialog stays open and the LEAD
    // row stays selected.
    click (browser.deleteButton);
    click (browser.confirmDialog.confirmButton);
    EXPECT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.presetsList.getLastRowSelected(), 2);
    click (browser.confirmDialog.cancelButton);

    click (browser.saveAsButton);
    click (browser.saveAsDialog.saveButton);
    EXPECT_TRUE (browser.saveAsDialog.isVisible());

    // Search changes and row selections are not reported either.
    type (browser.searchField, "a");
    browser.presetsList.selectRow (1);
    EXPECT_TRUE (delegate.calls.empty());
}

TEST_F (PresetBrowserTest, ShowingPutsTheDialogsAboveTheLists)
{
    // Hidden first, so that setVisible (true) is a real change and the reordering that showing
    // does takes place.
    browser.setVisible (false);
    browser.setVisible (true);
    const auto n = browser.getNumChildComponents();
    // The save-as dialog ends on top, then the confirm dialog, and both sit above the presets
    // list.
    EXPECT_EQ (browser.getChildComponent (n - 1), &browser.saveAsDialog);
    EXPECT_EQ (browser.getChildComponent (n - 2), &browser.confirmDialog);
    EXPECT_EQ (browser.getChildComponent (n - 3), &browser.presetsList);
}

/** One user action through the browser's dialogs. */
struct FlowCase
{
    const char* name;
    std::set<juce::String> existingNames;
    juce::Result saveAnswer;
    juce::Result deleteAnswer;
    // The action under test, run on the fixture and its browser after the delegate's answers are
    // set.
    std::function<void (PresetBrowserTest&, PresetBrowser&)> act;
    bool confirmOpen;
    bool saveAsOpen;
    // An empty message means no red text is expected on the label that is checked.
    juce::String message;
    Calls calls;
    bool saveAndDeleteEnabled;
};

class PresetBrowserFlowTest : public PresetBrowserTest
{
public:
    void typeName (const juce::String& name)
    {
        // Clears the field with a notification and delivers it before typing, so the typed name
        // replaces whatever the dialog opened with.
        browser.saveAsDialog.nameEditor.setText ({}, true);
        deliverPendingMessages();
        type (browser.saveAsDialog.nameEditor, name);
        EXPECT_EQ (browser.saveAsDialog.nameEditor.getText(), name);
    }

    void run (const FlowCase& c)
    {
        SCOPED_TRACE (c.name);
        // Every case starts with LEAD selected at row 2, so most calls end in "@2".
        selectQuietly (model.lead.get());
        delegate.existingNames = c.existingNames;
        delegate.saveAnswer = c.saveAnswer;
        delegate.deleteAnswer = c.deleteAnswer;

        c.act (*this, browser);

        EXPECT_EQ (browser.confirmDialog.isVisible(), c.confirmOpen);
        EXPECT_EQ (browser.saveAsDialog.isVisible(), c.saveAsOpen);
        EXPECT_EQ (delegate.calls, c.calls);
        EXPECT_EQ (browser.saveButton.isEnabled(), c.saveAndDeleteEnabled);
        EXPECT_EQ (browser.deleteButton.isEnabled(), c.saveAndDeleteEnabled);

        // The confirm's message is checked when the confirm is expected open, since it shows above
        // the save-as dialog; otherwise the save-as title is checked.
        auto& shown = c.confirmOpen ? browser.confirmDialog.messageLabel : browser.saveAsDialog.titleLabel;

        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (shown.getText(), c.message);
            EXPECT_EQ (shown.findColour (juce::Label::textColourId), red);
        }
        else
        {
            EXPECT_NE (shown.findColour (juce::Label::textColourId), red);
        }
    }
};

TEST_F (PresetBrowserFlowTest, NothingIsReplacedWithoutAskingAndFailuresAreShown)
{
    const auto saveAs = [] (const juce::String& name)
    {
        return [name] (PresetBrowserTest& test, PresetBrowser& b)
        {
            click (b.saveAsButton);
            // act takes a PresetBrowserTest, and run always passes this fixture, so the downcast
            // reaches typeName.
            static_cast<PresetBrowserFlowTest&> (test).typeName (name);
            click (b.saveAsDialog.saveButton);
        };
    };

    const auto refused = juce::Result::fail ("\"../x\" can't be a preset name.");
    const auto unwritable = juce::Result::fail ("The preset folder can't be written.");
    const auto undeletable = juce::Result::fail ("LEAD could not be deleted.");

    // An existing name first makes a userPresetExists call and opens the overwrite confirm;
    // savePresetAs, with replacing, is called only once that is confirmed. LEAD's categories
    // [tune,midi] go with every save-as. A delete is noted at row -1 because the selection is
    // cleared before deletePreset is called, and a delete that succeeds leaves SAVE and DELETE
    // disabled. A failure keeps the dialog it came from open, with the reason in red.
    const std::vector<FlowCase> cases{
        { "a new name", {}, juce::Result::ok(), juce::Result::ok(), saveAs ("NEW"), false, false, {}, { "userPresetExists NEW @2", "savePresetAs NEW [tune,midi] @2" }, true },
        { "an existing name asks above the save-as dialog", { "PAD" }, juce::Result::ok(), juce::Result::ok(), saveAs ("PAD"), true, true, {}, { "userPresetExists PAD @2" }, true },
        { "an existing name, then CANCEL", { "PAD" }, juce::Result::ok(), juce::Result::ok(), [saveAs] (PresetBrowserTest& t, PresetBrowser& b)
          {
              saveAs ("PAD") (t, b);
              // The overwrite confirm asks with SAVE and quotes the name.
              EXPECT_EQ (b.confirmDialog.confirmButton.getButtonText(), "SAVE");
              EXPECT_EQ (b.confirmDialog.messageLabel.getText(), "Are you sure you want to overwrite \"PAD\"?");
              click (b.confirmDialog.cancelButton);
              // Cancelling the confirm keeps the save-as dialog open with the typed name and
              // LEAD's categories.
              EXPECT_EQ (b.saveAsDialog.nameEditor.getText(), "PAD");
              EXPECT_EQ (b.saveAsDialog.categoriesSelector.selectedCategories, (Names{ "tune", "midi" }));
          },
          false,
          true,
          {},
          { "userPresetExists PAD @2" },
          true },
        { "an existing name, then CANCEL, then SAVE", { "PAD" }, juce::Result::ok(), juce::Result::ok(), [saveAs] (PresetBrowserTest& t, PresetBrowser& b)
          {
              saveAs ("PAD") (t, b);
              click (b.confirmDialog.cancelButton);
              // Saving again asks the delegate again whether the name exists before the confirm
              // opens.
              click (b.saveAsDialog.saveButton);
              click (b.confirmDialog.confirmButton);
          },
          false,
          false,
          {},
          { "userPresetExists PAD @2", "userPresetExists PAD @2", "savePresetAs PAD [tune,midi] replacing @2" },
          true },
        { "a refused name", {}, refused, juce::Result::ok(), saveAs ("../x"), false, true, refused.getErrorMessage(), { "userPresetExists ../x @2", "savePresetAs ../x [tune,midi] @2" }, true },
        { "a failed overwrite after asking", { "PAD" }, unwritable, juce::Result::ok(), [saveAs] (PresetBrowserTest& t, PresetBrowser& b)
          {
              saveAs ("PAD") (t, b);
              click (b.confirmDialog.confirmButton);
          },
          true,
          true,
          unwritable.getErrorMessage(),
          { "userPresetExists PAD @2", "savePresetAs PAD [tune,midi] replacing @2" },
          true },
        { "a failed write", {}, unwritable, juce::Result::ok(), [] (PresetBrowserTest&, PresetBrowser& b)
          {
              // SAVE goes through the confirm dialog before savePreset is called.
              click (b.saveButton);
              click (b.confirmDialog.confirmButton);
          },
          true,
          false,
          unwritable.getErrorMessage(),
          { "savePreset @2" },
          true },
        { "a failed delete", {}, juce::Result::ok(), undeletable, [] (PresetBrowserTest&, PresetBrowser& b)
          {
              click (b.deleteButton);
              click (b.confirmDialog.confirmButton);
          },
          true,
          false,
          undeletable.getErrorMessage(),
          { "deletePreset LEAD @-1" },
          true },
        { "SAVE and DELETE after a delete", {}, juce::Result::ok(), juce::Result::ok(), [] (PresetBrowserTest&, PresetBrowser& b)
          {
              click (b.deleteButton);
              click (b.confirmDialog.confirmButton);
          },
          false,
          false,
          {},
          { "deletePreset LEAD @-1" },
          false },
        { "an overwrite", {}, juce::Result::ok(), juce::Result::ok(), [] (PresetBrowserTest&, PresetBrowser& b)
          {
              click (b.saveButton);
              click (b.confirmDialog.confirmButton);
          },
          false,
          false,
          {},
          { "savePreset @2" },
          true },
    };

    for (const auto& c : cases)
    {
        run (c);

        // Close whatever the case left open before the next one.
        click (browser.confirmDialog.cancelButton);
        click (browser.saveAsDialog.cancelButton);
    }
}

TEST_F (PresetBrowserFlowTest, AMessageStaysUntilTheNameIsEditedOrTheDialogCancelled)
{
    selectQuietly (model.lead.get());
    // The save fails, so its reason replaces the save-as title.
    delegate.saveAnswer = juce::Result::fail ("The preset folder can't be written.");
    click (browser.saveAsButton);
    click (browser.saveAsDialog.saveButton);
    ASSERT_EQ (browser.saveAsDialog.titleLabel.getText(), "The preset folder can't be written.");

    // Editing the name restores the title.
    type (browser.saveAsDialog.nameEditor, "2");
    EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), "Save preset as...");

    click (browser.deleteButton);
    delegate.deleteAnswer = juce::Result::fail ("LEAD could not be deleted.");
    // The failed delete's reason stays in the confirm until cancel; the next SAVE opens the
    // confirm with the overwrite message for LEAD instead of the old reason.
    click (browser.confirmDialog.confirmButton);
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "LEAD could not be deleted.");
    click (browser.confirmDialog.cancelButton);
    click (browser.saveButton);
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "Are you sure you want to overwrite \"LEAD\"?");
}

// However SAVE AS was left with a name and categories of its own, it opens again on the
// current preset's: after CANCEL, after Escape, and after another preset was loaded.
TEST_F (PresetBrowserFlowTest, SaveAsOpensOnTheCurrentPresetHoweverItWasLeft)
{
    struct Case
    {
        const char* name;
        std::function<void()> leave;
        Preset* current;
        Names categories;
    };

    const std::vector<Case> cases{
        { "CANCEL", [this]
          { click (browser.saveAsDialog.cancelButton); },
          model.lead.get(),
          { "tune", "midi" } },
        { "Escape", [this]
          { pressKey (browser.saveAsDialog.nameEditor, juce::KeyPress::escapeKey); },
          model.lead.get(),
          { "tune", "midi" } },
        { "CANCEL, then another preset loaded", [this]
          {
              click (browser.saveAsDialog.cancelButton);
              selectQuietly (model.pad.get());
          },
          model.pad.get(),
          { "mpe" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selectQuietly (model.lead.get());
        click (browser.saveAsButton);
        typeName ("SCRAP");

        // Adding HARMONIZE makes the selection differ from the current preset's, as asserted next,
        // so reopening must reset it.
        for (const auto& button : browser.saveAsDialog.categoriesSelector.getButtons())
            if (button->getButtonText() == "HARMONIZE")
                click (*button);

        ASSERT_NE (browser.saveAsDialog.categoriesSelector.selectedCategories, c.categories);
        // Leaving may also load another preset, which changes what SAVE AS must open on.
        c.leave();
        ASSERT_FALSE (browser.saveAsDialog.isVisible());

        click (browser.saveAsButton);
        EXPECT_TRUE (browser.saveAsDialog.isVisible());
        EXPECT_EQ (browser.saveAsDialog.nameEditor.getText(), c.current->name);
        EXPECT_EQ (browser.saveAsDialog.categoriesSelector.selectedCategories, c.categories);
        // selectQuietly cleared the record at the start, so any save call on the way would show up
        // here.
        EXPECT_TRUE (delegate.calls.empty()) << "nothing is saved on the way";
        click (browser.saveAsDialog.cancelButton);
    }
}

TEST_F (PresetBrowserFlowTest, TheDialogsDrawForALook)
{
    selectQuietly (model.lead.get());
    struct Shot
    {
        const char* file;
        std::function<void()> show;
    };

    // Each shot leaves a dialog open for the picture, including the failure and overwrite states.
    const std::vector<Shot> shots{
        { "browser-confirm-delete.png", [this]
          { click (browser.deleteButton); } },
        { "browser-confirm-overwrite.png", [this]
          { click (browser.saveButton); } },
        { "browser-confirm-failure.png", [this]
          {
              delegate.deleteAnswer = juce::Result::fail ("The preset file /home/someone/Documents/VARNOK/VARNOK Halvyn/Presets/LEAD.ptprs could not be deleted.");
              click (browser.deleteButton);
              click (browser.confirmDialog.confirmButton);
          } },
        { "browser-save-as.png", [this]
          { click (browser.saveAsButton); } },
        { "browser-save-as-failure.png", [this]
          {
              delegate.saveAnswer = juce::Result::fail ("\"../X\" can't be a preset name.");
              click (browser.saveAsButton);
              typeName ("../X");
              click (browser.saveAsDialog.saveButton);
          } },
        { "browser-save-as-overwrite.png", [this]
          {
              delegate.existingNames = { "PAD" };
              click (browser.saveAsButton);
              typeName ("PAD");
              click (browser.saveAsDialog.saveButton);
          } },
    };

    for (const auto& shot : shots)
    {
        shot.show();
        EXPECT_TRUE (browser.confirmDialog.isVisible() || browser.saveAsDialog.isVisible()) << shot.file;
        EXPECT_TRUE (writeSurfacePng (browser, shot.file)) << shot.file;
        // Both dialogs are cancelled after each shot, so the next shot starts with them closed.
        click (browser.confirmDialog.cancelButton);
        click (browser.saveAsDialog.cancelButton);
    }
}
} // namespace

/*
 * Drives the preset header and browser as a user would, on a real PitchProcessor whose presets
 * live under a TemporaryHome, and checks what reaches the disk, the preset manager and the screen.
 * The fixture builds the processor, then the editor through openPitchEditor, then binds the
 * browser out of that editor's header, so the member order is load-bearing. Helpers wrap the
 * save-as dialog, look presets up in the header's filtered list and in the browser's rows, and
 * snapshot every file under the user data folder so delete tests can compare bytes. Several tests
 * use a second PitchProcessor to stand for another instance writing into the same folder, and many
 * write PNG snapshots of the editor.
 */
#include "EditorTestSupport.h"

#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterList.h"
#include "presets/PresetStorage.h"

#include <functional>
#include <map>
#include <tuple>

namespace
{
using I = ParameterIndex;
} // namespace

/** The editor on a real processor, as a user drives presets through the header and the
    browser. */
class EditorPresetTest : public GuiTest
{
protected:
    // The browser starts shown, so the tests can work its dialogs and lists directly; the layout
    // test hides it again to check that the header's toggle brings it back.
    EditorPresetTest()
    {
        editor->setVisible (true);
        browser.setVisible (true);
    }

    // The editor goes first, while the processor and home still exist, and the messages its
    // teardown posts are then handled before the remaining members are destroyed.
    void TearDown() override
    {
        editor.reset();
        deliverPendingMessages();
    }

    // Files keep the name as typed while the listed preset is upper-cased: saving "My Lead" writes
    // My Lead.ptprs and lists MY LEAD.
    juce::File presetFile (const juce::String& name) const { return home.presetsFolder().getChildFile (name + ".ptprs"); }

    // Takes the gain in its plain range and converts it to the 0..1 value the host call wants;
    // tests change it between saves so that a later save writes different bytes, e.g. 3 then -7 in
    // the Keeper test.
    void setGain (float v) const
    {
        auto& p = *processor.parameters.getParameter ("OutputGain");
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    /** The save-as dialog's SAVE with this name and categories; the dialog closes when
        the preset was saved, as it does. */
    bool saveAs (const juce::String& name, std::vector<juce::String> categories = {})
    {
        // The text is set with notification and messages are delivered so listeners on the name
        // field run before saveAsConfirmed is called with the same name.
        browser.saveAsDialog.setVisible (true);
        browser.saveAsDialog.nameEditor.setText (name, true);
        deliverPendingMessages();
        const auto saved = browser.saveAsConfirmed (name, std::move (categories));

        // Only a successful save closes the dialog here; on failure it stays visible so tests can
        // read its title label or find the overwrite question in its place.
        if (saved)
            browser.saveAsDialog.setVisible (false);

        return saved;
    }

    /** The editor as the user sees it, after a tick of its timer has updated the header. */
    bool writeEditorPng (const juce::String& name) const
    {
        editor->timerCallback();
        return writePng (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    // Searches the header's list, which follows the browser's category and search filters, so a
    // preset filtered out counts as not listed; names compare exactly, so pass the upper-cased
    // form.
    bool listed (const juce::String& name) const
    {
        return std::any_of (header().presetList.begin(), header().presetList.end(), [&name] (const Preset* p)
                            { return p->name == name; });
    }

    // Returns the first browser row whose name matches exactly, case included, or -1 when there is
    // none.
    int rowOf (const juce::String& name) const
    {
        for (int row = 0; row < browser.presetsModel.getNumRows(); ++row)
            if (browser.presetsModel.items[static_cast<size_t> (row)]->name == name)
                return row;

        return -1;
    }

    /** Every file under the user data folder, with its bytes. */
    std::map<juce::String, juce::MemoryBlock> filesOnDisk() const
    {
        // Keys are full paths in an ordered map, so two snapshots compare equal only when the same
        // files exist with the same bytes; the iterator recurses into subfolders.
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& entry : juce::RangedDirectoryIterator (home.userDataFolder(), true, "*", juce::File::findFiles))
            entry.getFile().loadFileAsData (files[entry.getFile().getFullPathName()]);

        return files;
    }

    PluginHeader& header() const { return *editor->header; }
    PresetManager& manager() const { return *processor.presetManager; }

    // Declared first so it is built before, and destroyed after, the processor whose presets are
    // written under it.
    TemporaryHome home;
    PitchProcessor processor;
    // Built from the processor declared just above; the initialisers rely on this order, and the
    // browser reference below relies on the editor already existing.
    std::unique_ptr<Editor> editor = openPitchEditor (processor);
    // Points into this editor's header: once the editor is reset it refers to a destroyed
    // component, so a test that reopens the editor must reach the browser through the new editor.
    PresetBrowser& browser = *editor->header->presetBrowser;
};

// One save-as must write the file, make the preset current and selected with a user-file origin,
// list it in the header and highlight its row in the browser.
TEST_F (EditorPresetTest, SavingAsANewNameWritesSelectsAndNamesIt)
{
    ASSERT_TRUE (saveAs ("My Lead", { "tune" }));
    EXPECT_TRUE (presetFile ("My Lead").existsAsFile());

    auto* current = manager().currentPreset;
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->name, "MY LEAD");
    EXPECT_EQ (current->origin, userFileOrigin);
    EXPECT_EQ (manager().selectedPreset, current);
    EXPECT_TRUE (listed ("MY LEAD"));
    EXPECT_EQ (browser.presetsModel.indexOf (current), browser.presetsList.getLastRowSelected());

    // Ticks the editor as its timer would, so the header's name button is refreshed before its
    // text is read.
    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "MY LEAD");
}

// A 20-character name, saved as a user preset, is shown upper-cased on the header button, and the
// PNG lets a person check that it fits.
TEST_F (EditorPresetTest, ShowsTheLongestFactoryNameInTheHeader)
{
    ASSERT_TRUE (saveAs ("Stepped Filter Sweep"));
    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "STEPPED FILTER SWEEP");
    ASSERT_TRUE (writeEditorPng ("editor-longest-preset-name.png"));
}

TEST_F (EditorPresetTest, AnExistingNameIsAskedAboutAndCancelKeepsTheOldFile)
{
    setGain (3.0f);
    ASSERT_TRUE (saveAs ("Keeper"));
    const auto before = presetFile ("Keeper").loadFileAsString();

    // A different gain, so that an overwrite is told apart from the first save by the file's
    // content.
    setGain (-7.0f);
    // "keeper" matches the existing Keeper.ptprs only without regard to case, and that is enough
    // for the question: saveAs returns false and the overwrite confirm dialog opens instead.
    EXPECT_FALSE (saveAs ("keeper"));
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.getMode(), ConfirmDialog::overwriteMode);

    // Cancelling must leave the file exactly as the first save wrote it.
    browser.confirmDialog.cancelButton.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (presetFile ("Keeper").loadFileAsString(), before);

    // Asked again and confirmed: the new gain lands in Keeper.ptprs, save-as closes, KEEPER is
    // current and the modified flag is cleared.
    EXPECT_FALSE (saveAs ("keeper"));
    browser.confirmDialog.confirmButton.triggerClick();
    deliverPendingMessages();
    EXPECT_NE (presetFile ("Keeper").loadFileAsString(), before);
    EXPECT_FALSE (browser.saveAsDialog.isVisible());
    EXPECT_EQ (manager().currentPreset->name, "KEEPER");
    EXPECT_FALSE (manager().presetModified.load());

    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "KEEPER");
}

// Saving under a name the test treats as a factory name still makes the new user file the current
// and the selected preset.
TEST_F (EditorPresetTest, SavingUnderAFactoryNameKeepsTheUserPresetCurrent)
{
    ASSERT_TRUE (saveAs ("Octave Up"));
    ASSERT_NE (manager().currentPreset, nullptr);
    EXPECT_EQ (manager().currentPreset->name, "OCTAVE UP");
    EXPECT_EQ (manager().currentPreset->origin, userFileOrigin);
    EXPECT_EQ (manager().selectedPreset, manager().currentPreset);
}

TEST_F (EditorPresetTest, AFolderInTheWayShowsTheManagersMessageAndKeepsTheDialog)
{
    // A directory named Blocked.ptprs occupies the target path: the save fails without touching
    // it, and the dialog stays open with the manager's lastError as its title.
    ASSERT_TRUE (presetFile ("Blocked").createDirectory());
    EXPECT_FALSE (saveAs ("Blocked"));
    EXPECT_TRUE (browser.saveAsDialog.isVisible());
    EXPECT_TRUE (manager().lastError.contains ("folder"));
    EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), manager().lastError);
    EXPECT_TRUE (presetFile ("Blocked").isDirectory());

    // SAVE with nothing current and no save-as name is refused by the name check.
    manager().currentPreset = nullptr;
    // The header's savePreset returns a Result whose message is the same text the manager stored
    // in lastError.
    const auto result = header().savePreset();
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), manager().lastError);
}

TEST_F (EditorPresetTest, DeletingRemovesTheFileAndTheRow)
{
    ASSERT_TRUE (saveAs ("Doomed"));
    ASSERT_TRUE (listed ("DOOMED"));
    // dialogConfirmed is called directly, as if the confirm dialog's delete had been pressed, and
    // acts on the current preset, leaving nothing current afterwards.
    EXPECT_TRUE (browser.dialogConfirmed (ConfirmDialog::deleteMode));
    EXPECT_FALSE (presetFile ("Doomed").exists());
    EXPECT_FALSE (listed ("DOOMED"));
    EXPECT_EQ (manager().currentPreset, nullptr);
}

TEST_F (EditorPresetTest, FilterChangesAndARaisedListFlagRefillTheList)
{
    // The unfiltered count; filtering to the tune category must shrink the list and keep only
    // presets that carry that category.
    const auto everything = header().presetList.size();
    browser.categoriesChanged ({ "tune" });
    ASSERT_FALSE (header().presetList.empty());
    EXPECT_LT (header().presetList.size(), everything);

    for (auto* p : header().presetList)
        EXPECT_NE (std::find (p->categories.begin(), p->categories.end(), "tune"), p->categories.end()) << p->name;

    // With the categories cleared, the lower-case text octave must still find the upper-cased
    // names containing OCTAVE.
    browser.categoriesChanged ({});
    browser.searchField.setText ("octave", true);
    deliverPendingMessages();
    ASSERT_FALSE (header().presetList.empty());

    for (auto* p : header().presetList)
        EXPECT_TRUE (p->name.contains ("OCTAVE")) << p->name;

    // A change made behind the editor's back, flagged as the processor's timer does.
    manager().searchText = "giant";
    // The timer consumes the flag: it rebuilds the header's list with the manager's searchText and
    // lowers presetListChanged, so exactly GIANT is left.
    manager().presetListChanged = true;
    editor->timerCallback();
    EXPECT_FALSE (manager().presetListChanged.load());
    ASSERT_EQ (header().presetList.size(), 1u);
    EXPECT_EQ (header().presetList.front()->name, "GIANT");
}

TEST_F (EditorPresetTest, TheUpdateAnswersAndTheCategoryFilterReachTheHeader)
{
    // The processor's check is off in tests: nothing arrives, nothing shows.
    editor->timerCallback();
    // With no answer from the update check, no version is stored and neither the help nor the
    // update button is shown.
    EXPECT_TRUE (header().latestVersion.isEmpty());
    EXPECT_FALSE (header().helpButton.isVisible());
    EXPECT_FALSE (header().updateButton.isVisible());

    // The filter is set on the manager before a new editor is built, so the new editor's category
    // selector must come up with that one category toggled on.
    manager().categoryFilter = { "midi" };
    // After this reset the fixture's browser reference is dangling, so this test uses only the new
    // editor's browser.
    editor.reset();
    editor = openPitchEditor (processor);
    auto& selector = editor->header->presetBrowser->categoriesSelector;
    ASSERT_FALSE (selector.getButtons().empty());
    int on = 0;

    for (const auto& button : selector.getButtons())
        on += button->getToggleState() ? 1 : 0;

    EXPECT_EQ (on, 1);
}

TEST_F (EditorPresetTest, ARightClickOnAControlOpensTheControlEditorForIt)
{
    // A right-click near the OutputGain container's corner opens the overlay with a single entry
    // for that parameter, whose row shows dB as its unit.
    auto& container = *editor->containers.at (I::OutputGain);
    container.mouseDown (mouseAt (container, { 3.0f, 3.0f }, juce::ModifierKeys::rightButtonModifier));
    auto& overlay = *editor->controlEditorOverlay;
    ASSERT_TRUE (overlay.isVisible());
    ASSERT_EQ (overlay.entries.size(), 1u);
    EXPECT_EQ (overlay.entries.front().first, processor.parameters.getParameter ("OutputGain"));
    EXPECT_EQ (overlay.rows[0]->unitLabel.getText(), "dB");
}

TEST_F (EditorPresetTest, LaysTheHeaderAndOverlaysOutAndWritesPngs)
{
    // Positions are checked only on a display wide enough for the design: 1500 pixels at four
    // fifths of the display needs 1875.
    if (! displayFitsTheDesign())
        GTEST_SKIP() << "the main display is narrower than 1875 pixels";

    EXPECT_EQ (header().getBounds(), juce::Rectangle<int> (0, 0, 1500, 57));
    // The browser, the control-editor overlay and the about overlay all share the area under the
    // 57-pixel header: from y 57, 451 high, ending at 508.
    const juce::Rectangle<int> area (0, 57, 1500, 451);
    EXPECT_EQ (browser.getBounds(), area);
    EXPECT_EQ (editor->controlEditorOverlay->getBounds(), area);
    EXPECT_EQ (header().overlaysManager->getAboutOverlay()->getBounds(), area);
    EXPECT_TRUE (header().logoButton.isVisible());

    // Hidden first, so that only the header's toggle can have made it visible.
    browser.setVisible (false);
    header().togglePresetBrowser();
    ASSERT_TRUE (browser.isVisible());
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-with-browser.png"));
    header().toggleAboutOverlay();
    ASSERT_TRUE (header().overlaysManager->getAboutOverlay()->isVisible());
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-with-about.png"));
}

TEST_F (EditorPresetTest, SaveAsOntoANameAnotherInstanceSavedAsksFirst)
{
    // The other instance is opened after this one and saves Bass, which this one's lists
    // have never seen.
    PitchProcessor other;
    // Saved by the second processor after this editor built its lists, so BASS is on disk but not
    // listed here; the save below must still find the file and ask.
    ASSERT_TRUE (other.presetManager->savePreset ("Bass", {}, PresetManager::ExistingFile::keep));
    ASSERT_FALSE (listed ("BASS"));
    juce::MemoryBlock theirs;
    ASSERT_TRUE (presetFile ("Bass").loadFileAsData (theirs));

    setGain (-5.0f);
    EXPECT_FALSE (saveAs ("bass"));
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.getMode(), ConfirmDialog::overwriteMode);
    // The question uses the upper-cased name, even though save-as was given bass.
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "Are you sure you want to overwrite \"BASS\"?");
    ASSERT_TRUE (writeEditorPng ("editor-save-as-onto-another-instances-preset.png"));

    // Cancelling must leave the other instance's bytes untouched.
    browser.confirmDialog.cancelButton.triggerClick();
    deliverPendingMessages();
    juce::MemoryBlock afterCancel;
    ASSERT_TRUE (presetFile ("Bass").loadFileAsData (afterCancel));
    EXPECT_EQ (afterCancel, theirs);

    // Confirmed: the other instance's file is replaced in place, the folder still holds exactly
    // one file, and the current preset points at that same path.
    EXPECT_FALSE (saveAs ("bass"));
    browser.confirmDialog.confirmButton.triggerClick();
    deliverPendingMessages();
    juce::MemoryBlock afterSave;
    ASSERT_TRUE (presetFile ("Bass").loadFileAsData (afterSave));
    EXPECT_NE (afterSave, theirs);
    EXPECT_EQ (home.presetsFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (manager().currentPreset->name, "BASS");
    EXPECT_EQ (manager().currentPreset->path, presetFile ("Bass").getFullPathName());
}

TEST_F (EditorPresetTest, AFileThatIsNoPresetIsNotReplacedAndTheDialogSaysWhy)
{
    // A .ptprs file that is plain text: saveAs refuses without asking to overwrite, leaves the
    // text as it was, and the dialog's title says why.
    ASSERT_TRUE (presetFile ("Notes").replaceWithText ("my notes, not a preset"));
    EXPECT_FALSE (saveAs ("Notes"));
    EXPECT_FALSE (browser.confirmDialog.isVisible());
    ASSERT_TRUE (browser.saveAsDialog.isVisible());
    EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), "Notes.ptprs in the presets folder is not a readable preset and is left as it is: please choose another name.");
    EXPECT_EQ (presetFile ("Notes").loadFileAsString(), "my notes, not a preset");
    ASSERT_TRUE (writeEditorPng ("editor-save-as-onto-a-file-that-is-no-preset.png"));
}

TEST_F (EditorPresetTest, NamesNoFolderHoldsAreRefusedWithTheReason)
{
    // Each name is one the folder cannot hold; the title must equal
    // PresetStorage::checkPresetName's message for that name and the ptprs extension, and cancel
    // closes the dialog between cases.
    const std::vector<std::pair<const char*, const char*>> cases{
        { "con.txt", "name-con" },
        { "a|b", "name-bar" },
        { "Take.", "name-trailing-dot" },
    };

    for (const auto& [name, shot] : cases)
    {
        EXPECT_FALSE (saveAs (name)) << name;
        EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), PresetStorage::checkPresetName (name, "ptprs")) << name;
        ASSERT_TRUE (writeEditorPng (juce::String ("editor-save-as-") + shot + ".png"));
        browser.saveAsDialog.cancelButton.triggerClick();
    }

    // 84 repetitions of a three-byte UTF-8 sequence make a name of 84 characters but 252 bytes,
    // which is refused as too long for a file.
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 84);
    EXPECT_FALSE (saveAs (tooLong));
    EXPECT_TRUE (browser.saveAsDialog.titleLabel.getText().startsWith ("The name is too long for a file"));
    ASSERT_TRUE (writeEditorPng ("editor-save-as-name-too-long.png"));
    // None of the refused names, the long one included, left a file behind.
    EXPECT_EQ (home.presetsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (EditorPresetTest, ALongNameIsNamedWholeInTheDeleteQuestion)
{
    const auto name = juce::String ("A VERY LONG NAME FOR A PRESET THAT SOMEONE TYPED IN FULL, WITH EVERY WORD OF IT, TO THE LAST ONE");
    // Asserted so the test keeps using a name of exactly 96 characters, which the delete question
    // must quote whole.
    ASSERT_EQ (name.length(), 96);
    ASSERT_TRUE (saveAs (name));
    // DELETE acts on the preset just saved, which is current.
    browser.deleteButton.triggerClick();
    deliverPendingMessages();
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "Are you sure you want to delete \"" + name + "\"?");
    ASSERT_TRUE (writeEditorPng ("editor-delete-long-name.png"));
}

/** How a listed preset's file goes bad after the lists were made. */
struct Spoiling
{
    // Used in the PNG file names and, through the name generator of the instantiation, as the
    // suffix of each test instance.
    const char* label;
    // Damages the given preset file after the lists were built.
    std::function<void (const juce::File&)> spoil;
    // The exact notice the confirm dialog must show for that damage.
    const char* message;
};

// Runs the whole EditorPresetTest fixture once per Spoiling value.
class FailedLoadTest : public EditorPresetTest, public ::testing::WithParamInterface<Spoiling>
{
};

TEST_P (FailedLoadTest, KeepsTheSelectionAndDeleteRemovesExactlyThePresetItsDialogNames)
{
    for (const auto* name : { "Keep Me", "Broken", "Other" })
        ASSERT_TRUE (saveAs (name)) << name;

    // Selecting a row loads that preset, so KEEP ME becomes current.
    browser.presetsList.selectRow (rowOf ("KEEP ME"));
    deliverPendingMessages();
    auto* keepMe = manager().currentPreset;
    ASSERT_NE (keepMe, nullptr);
    ASSERT_EQ (keepMe->name, "KEEP ME");

    // Another instance spoils BROKEN after this one listed it.
    GetParam().spoil (presetFile ("Broken"));
    // Taken after the damage, so BROKEN's state on disk, gone or garbled, is part of what must
    // survive the delete unchanged.
    const auto before = filesOnDisk();

    // Selecting the spoiled row tries to load it, and the load fails.
    browser.presetsList.selectRow (rowOf ("BROKEN"));
    deliverPendingMessages();

    // The failed load leaves the current and selected preset as they were and moves the list's
    // selection back to KEEP ME's row, so DELETE still has a target.
    EXPECT_EQ (manager().currentPreset, keepMe);
    EXPECT_EQ (manager().selectedPreset, keepMe);
    EXPECT_EQ (browser.presetsList.getLastRowSelected(), rowOf ("KEEP ME"));
    EXPECT_TRUE (browser.deleteButton.isEnabled());

    // Shown in the browser as a failed save is: in red, in the dialog's panel.
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.getMode(), ConfirmDialog::noticeMode);
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), GetParam().message);
    EXPECT_EQ (browser.confirmDialog.messageLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff6759));
    // A notice has a single button: confirm is hidden and cancel reads OK.
    EXPECT_FALSE (browser.confirmDialog.confirmButton.isVisible());
    EXPECT_EQ (browser.confirmDialog.cancelButton.getButtonText(), "OK");
    ASSERT_TRUE (writeEditorPng (juce::String ("editor-failed-load-") + GetParam().label + ".png"));

    browser.confirmDialog.cancelButton.triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (browser.confirmDialog.isVisible());

    // DELETE names KEEP ME, the preset still current, not BROKEN, the row clicked last.
    browser.deleteButton.triggerClick();
    deliverPendingMessages();
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.getMode(), ConfirmDialog::deleteMode);
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "Are you sure you want to delete \"KEEP ME\"?");
    ASSERT_TRUE (writeEditorPng (juce::String ("editor-delete-after-failed-load-") + GetParam().label + ".png"));

    browser.confirmDialog.confirmButton.triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (browser.confirmDialog.isVisible());

    // Exactly the named preset's file is gone; every other file is as it was.
    auto expected = before;
    expected.erase (presetFile ("Keep Me").getFullPathName());
    const auto after = filesOnDisk();
    EXPECT_EQ (after.size(), expected.size());

    for (const auto& [path, bytes] : expected)
    {
        const auto found = after.find (path);
        ASSERT_NE (found, after.end()) << path;
        EXPECT_EQ (found->second, bytes) << path;
    }

    EXPECT_FALSE (listed ("KEEP ME"));
    EXPECT_TRUE (listed ("OTHER"));
}

// deleted removes the file and corrupted leaves an unfinished plist; the generator returns the
// label, so the instances end in deleted and corrupted.
INSTANTIATE_TEST_SUITE_P (DeletedOrCorrupted,
                          FailedLoadTest,
                          ::testing::Values (Spoiling{ "deleted", [] (const juce::File& f)
                                                       { f.deleteFile(); },
                                                       "The preset BROKEN can't be loaded: its file is gone." },
                                             Spoiling{ "corrupted", [] (const juce::File& f)
                                                       { f.replaceWithText ("<plist><dict><key>"); },
                                                       "The preset BROKEN can't be loaded: its file is not a readable preset." }),
                          [] (const ::testing::TestParamInfo<Spoiling>& info)
                          { return std::string (info.param.label); });

TEST_F (EditorPresetTest, PresetsWhoseFileNamesDifferOnlyInCaseAreShownApartAndDeletedByTheirOwnFile)
{
    // Saved by another instance under other names, then renamed as a user might.
    PitchProcessor other;
    auto& otherGain = *other.parameters.getParameter ("OutputGain");

    // Saved under neutral names, then renamed, so foo and FOO hold different gains, -5 and -10,
    // that tell them apart after loading.
    for (const auto& [saved, renamed, gain] : { std::tuple{ "Lower", "foo", -5.0f }, std::tuple{ "Upper", "FOO", -10.0f } })
    {
        otherGain.setValueNotifyingHost (otherGain.convertTo0to1 (gain));
        ASSERT_TRUE (other.presetManager->savePreset (saved, {}, PresetManager::ExistingFile::keep));
        ASSERT_TRUE (presetFile (saved).moveFileTo (presetFile (renamed)));
    }

    juce::StringArray fileNames;

    for (const auto& file : home.presetsFolder().findChildFiles (juce::File::findFiles, false))
        fileNames.add (file.getFileName());

    // Skips unless both names sit side by side in the folder after the renames.
    if (! fileNames.contains ("foo.ptprs") || ! fileNames.contains ("FOO.ptprs"))
        GTEST_SKIP() << "this file system holds only one of two names that differ in case";

    // Any save lists the folder again.
    ASSERT_TRUE (saveAs ("Anchor"));
    // Selects the collection row named USER before the preset rows are looked up.
    for (int row = 0; row < browser.collectionsModel.getNumRows(); ++row)
        if (browser.collectionsModel.items[static_cast<size_t> (row)]->name == "USER")
            browser.collectionsList.selectRow (row);

    deliverPendingMessages();
    // rowOf compares case included, so foo and FOO must be two separate rows.
    ASSERT_GE (rowOf ("foo"), 0);
    ASSERT_GE (rowOf ("FOO"), 0);
    ASSERT_TRUE (writeEditorPng ("editor-presets-differing-in-case.png"));

    // Reads OutputGain back in plain units, to show which of the two files a load came from.
    const auto gainOf = [this]
    {
        auto& p = *processor.parameters.getParameter ("OutputGain");
        return p.convertFrom0to1 (p.getValue());
    };

    // Loads foo, then FOO: each must load from its own path with its own gain, and the loop leaves
    // FOO current.
    for (const auto& [name, gain] : { std::pair{ "foo", -5.0f }, std::pair{ "FOO", -10.0f } })
    {
        browser.presetsList.selectRow (rowOf (name));
        deliverPendingMessages();
        ASSERT_NE (manager().currentPreset, nullptr);
        EXPECT_EQ (manager().currentPreset->path, presetFile (name).getFullPathName());
        EXPECT_NEAR (gainOf(), gain, 0.01f) << name;
    }

    // FOO is selected, after foo: DELETE removes its file and nothing else.
    const auto before = filesOnDisk();
    browser.deleteButton.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (browser.confirmDialog.messageLabel.getText(), "Are you sure you want to delete \"FOO\"?");
    browser.confirmDialog.confirmButton.triggerClick();
    deliverPendingMessages();

    auto expected = before;
    // Only FOO.ptprs is gone; foo.ptprs and every other file keep their bytes.
    expected.erase (presetFile ("FOO").getFullPathName());
    EXPECT_EQ (filesOnDisk(), expected);
    EXPECT_TRUE (presetFile ("foo").existsAsFile());

    // The one left is listed as any other preset, and deletes as its own file too.
    ASSERT_GE (rowOf ("FOO"), 0);
    browser.presetsList.selectRow (rowOf ("FOO"));
    deliverPendingMessages();
    EXPECT_NEAR (gainOf(), -5.0f, 0.01f);
    browser.deleteButton.triggerClick();
    deliverPendingMessages();
    browser.confirmDialog.confirmButton.triggerClick();
    deliverPendingMessages();
    // Its delete removes foo.ptprs and leaves the rest as before.
    expected.erase (presetFile ("foo").getFullPathName());
    EXPECT_EQ (filesOnDisk(), expected);
}

TEST_F (EditorPresetTest, AFileSavedUnderTheNameWhileSavingIsKeptAndTheDialogSaysSo)
{
    const auto file = presetFile ("Race");
    juce::MemoryBlock theirs;
    // The manager calls this hook with the target file; here it has a second processor save Race
    // at that moment and records the bytes that processor wrote.
    manager().beforeFileIsPlaced = [&theirs] (const juce::File& target)
    {
        // Another instance saves the same name between the check and the write.
        PitchProcessor other;
        other.presetManager->savePreset ("Race", {}, PresetManager::ExistingFile::keep);
        target.loadFileAsData (theirs);
    };

    setGain (-7.0f);
    // The save finds the file written meanwhile and gives up: their bytes stay, and the title
    // tells the user that saving again replaces them.
    EXPECT_FALSE (saveAs ("Race"));
    ASSERT_TRUE (browser.saveAsDialog.isVisible());
    EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), "A preset named RACE was saved by someone else meanwhile and is left as it is: save again to replace it.");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, theirs);
    ASSERT_TRUE (writeEditorPng ("editor-save-as-onto-a-file-saved-meanwhile.png"));
}

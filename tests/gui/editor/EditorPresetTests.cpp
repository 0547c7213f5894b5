#include "EditorTestSupport.h"

#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterList.h"
#include "presets/PresetStorage.h"

namespace
{
using I = ParameterIndex;
} // namespace

/** The editor on a real processor, as a user drives presets through the header and the
    browser. */
class EditorPresetTest : public GuiTest
{
protected:
    EditorPresetTest()
    {
        editor->setVisible (true);
        browser.setVisible (true);
    }

    void TearDown() override
    {
        editor.reset();
        deliverPendingMessages();
    }

    juce::File presetFile (const juce::String& name) const { return home.presetsFolder().getChildFile (name + ".ptprs"); }

    void setGain (float v) const
    {
        auto& p = *processor.parameters.getParameter ("OutputGain");
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    /** The save-as dialog's SAVE with this name and categories. */
    bool saveAs (const juce::String& name, std::vector<juce::String> categories = {})
    {
        browser.saveAsDialog.setVisible (true);
        return browser.saveAsConfirmed (name, std::move (categories));
    }

    bool listed (const juce::String& name) const
    {
        return std::any_of (header().presetList.begin(), header().presetList.end(), [&name] (const Preset* p)
                            { return p->name == name; });
    }

    PluginHeader& header() const { return *editor->header; }
    PresetManager& manager() const { return *processor.presetManager; }

    TemporaryHome home;
    PitchProcessor processor;
    std::unique_ptr<Editor> editor = openPitchEditor (processor);
    PresetBrowser& browser = *editor->header->presetBrowser;
};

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

    editor->timerCallback();
    EXPECT_EQ (header().presetNameButton.getButtonText(), "MY LEAD");
}

TEST_F (EditorPresetTest, AnExistingNameIsAskedAboutAndCancelKeepsTheOldFile)
{
    setGain (3.0f);
    ASSERT_TRUE (saveAs ("Keeper"));
    const auto before = presetFile ("Keeper").loadFileAsString();

    setGain (-7.0f);
    EXPECT_FALSE (saveAs ("keeper"));
    ASSERT_TRUE (browser.confirmDialog.isVisible());
    EXPECT_EQ (browser.confirmDialog.getMode(), ConfirmDialog::overwriteMode);

    browser.confirmDialog.cancelButton.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (presetFile ("Keeper").loadFileAsString(), before);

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
    ASSERT_TRUE (presetFile ("Blocked").createDirectory());
    EXPECT_FALSE (saveAs ("Blocked"));
    EXPECT_TRUE (browser.saveAsDialog.isVisible());
    EXPECT_TRUE (manager().lastError.contains ("folder"));
    EXPECT_EQ (browser.saveAsDialog.titleLabel.getText(), manager().lastError);
    EXPECT_TRUE (presetFile ("Blocked").isDirectory());

    // SAVE with nothing current and no save-as name is refused by the name check.
    manager().currentPreset = nullptr;
    const auto result = header().savePreset();
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), manager().lastError);
}

TEST_F (EditorPresetTest, DeletingRemovesTheFileAndTheRow)
{
    ASSERT_TRUE (saveAs ("Doomed"));
    ASSERT_TRUE (listed ("DOOMED"));
    EXPECT_TRUE (browser.dialogConfirmed (ConfirmDialog::deleteMode));
    EXPECT_FALSE (presetFile ("Doomed").exists());
    EXPECT_FALSE (listed ("DOOMED"));
    EXPECT_EQ (manager().currentPreset, nullptr);
}

TEST_F (EditorPresetTest, FilterChangesAndARaisedListFlagRefillTheList)
{
    const auto everything = header().presetList.size();
    browser.categoriesChanged ({ "tune" });
    ASSERT_FALSE (header().presetList.empty());
    EXPECT_LT (header().presetList.size(), everything);

    for (auto* p : header().presetList)
        EXPECT_NE (std::find (p->categories.begin(), p->categories.end(), "tune"), p->categories.end()) << p->name;

    browser.categoriesChanged ({});
    browser.searchField.setText ("octave", true);
    deliverPendingMessages();
    ASSERT_FALSE (header().presetList.empty());

    for (auto* p : header().presetList)
        EXPECT_TRUE (p->name.contains ("OCTAVE")) << p->name;

    // A change made behind the editor's back, flagged as the processor's timer does.
    manager().searchText = "giant";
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
    EXPECT_TRUE (header().latestVersion.isEmpty());
    EXPECT_FALSE (header().helpButton.isVisible());
    EXPECT_FALSE (header().updateButton.isVisible());

    manager().categoryFilter = { "midi" };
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
    if (! displayFitsTheDesign())
        GTEST_SKIP() << "the main display is narrower than 1875 pixels";

    EXPECT_EQ (header().getBounds(), juce::Rectangle<int> (0, 0, 1500, 57));
    const juce::Rectangle<int> area (0, 57, 1500, 451);
    EXPECT_EQ (browser.getBounds(), area);
    EXPECT_EQ (editor->controlEditorOverlay->getBounds(), area);
    EXPECT_EQ (header().overlaysManager->getAboutOverlay()->getBounds(), area);
    EXPECT_TRUE (header().logoButton.isVisible());

    browser.setVisible (false);
    header().togglePresetBrowser();
    ASSERT_TRUE (browser.isVisible());
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-with-browser.png"));
    header().toggleAboutOverlay();
    ASSERT_TRUE (header().overlaysManager->getAboutOverlay()->isVisible());
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-with-about.png"));
}

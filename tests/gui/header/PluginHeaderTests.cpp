/*
 * Tests the plugin header inside a MetricsEditor at 1500x57. It covers layout, when the update
 * button shows and how versions parse, links through the launcher, overlay toggling, preset
 * arrows, the modified mark, save and delete requests, and undo/redo state. The fixture stops the
 * editor's timer, so header state changes only when a test ticks it. It also installs the
 * recording delegate and launcher. click triggers a button and drains messages, so anything the
 * click posted has run before the checks.
 */
#include "HeaderTestSupport.h"

#include "ui/editor/HeaderIcons.h"
#include "ui/editor/WebAddresses.h"

namespace
{
// The header size the layout expectations below are computed for.
constexpr int headerWidth = 1500;
constexpr int headerHeight = 57;
constexpr float editorHeight = 590.0f;

// Does nothing and always succeeds, which is enough to put one step in the undo history.
class TrivialAction final : public juce::UndoableAction
{
public:
    bool perform() override { return true; }
    bool undo() override { return true; }
};
} // namespace

class PluginHeaderTest : public GuiTest
{
protected:
    PluginHeaderTest()
    {
        // The tests tick the editor themselves: its timer would refill the header's list
        // whenever the processor flags a change.
        editor.stopTimer();
        header.setVisible (true);
        header.setBounds (0, 0, headerWidth, headerHeight);
        // The recorder stands in as delegate, so preset requests are recorded instead of acted on.
        header.delegate = &recorder;
        header.setProgramLauncher (browser.launcher());
    }

    void TearDown() override { deliverPendingMessages(); }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    // header and manager are references into editor, so editor must be declared before them to be
    // constructed first.
    MetricsEditor editor{ editorHeight };
    PluginHeader& header = *editor.header;
    PresetManager& manager = *editor.presetManager;
    RecordingHeaderDelegate recorder;
    RecordingLauncher browser;
};

TEST_F (PluginHeaderTest, LaysItsChildrenOutFromTheInsetAndTheHeight)
{
    struct Row
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };

    const auto& box = header.presetBox;
    // Buttons are 47 square from 57 - 2 x 5 of inset, and the 374-wide preset box is centred at
    // (1500 - 374) / 2 = 563. Its children are placed relative to the box, e.g. next sits at 374 -
    // 28 = 346.
    const Row rows[]{
        { "logo", &header.logoImageButton, { 7, 5, 47, 47 } },
        { "preset box", &header.presetBox, { 563, 5, 374, 47 } },
        { "previous", &header.previousButton, { 0, 14, 28, 28 } },
        { "next", &header.nextButton, { 346, 14, 28, 28 } },
        { "name", &header.presetNameButton, { 30, 0, 312, 47 } },
        { "title", &header.titleButton, { 58, 5, 501, 47 } },
        { "update", &header.updateButton, { 58, 5, 501, 47 } },
        { "randomise", &header.randomiseButton, { 965, 5, 47, 47 } },
        { "undo", &header.undoButton, { 1040, 5, 47, 47 } },
        { "redo", &header.redoButton, { 1087, 5, 47, 47 } },
        { "help", &header.helpButton, { 1400, 16, 23, 23 } },
        { "web", &header.webButton, { 1447, 5, 47, 47 } },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.child->getBounds(), r.bounds) << r.name;

    EXPECT_EQ (header.presetNameButton.getParentComponent(), &box);
    EXPECT_EQ (header.titleButton.getButtonText(), "VARNOK Halvyn  v1.1.1");
    EXPECT_FALSE (header.helpButton.isVisible());
    EXPECT_FALSE (header.updateButton.isVisible());
    EXPECT_FALSE (header.undoButton.isEnabled());
    EXPECT_FALSE (header.redoButton.isEnabled());
    // No logo SVG in this design: the picture button stands in.
    EXPECT_TRUE (header.logoImageButton.isVisible());
    EXPECT_FALSE (header.logoButton.isShowing());
}

TEST_F (PluginHeaderTest, ShowsTheUpdateButtonOnlyForANewerVersion)
{
    struct Row
    {
        const char* latest;
        bool shown;
    };

    // Versions compare part by part as numbers, so 1.10.0 is newer than 1.1.1; text that parses to
    // zeros never shows the button.
    for (const auto& r : { Row{ "1.1.1", false }, Row{ "1.1.2", true }, Row{ "1.2.0", true }, Row{ "1.10.0", true }, Row{ "2.0", true }, Row{ "1.0.9", false }, Row{ "0.9.9", false }, Row{ "x.2.3", false } })
    {
        // A fresh editor per row keeps one row's header state out of the next.
        MetricsEditor fresh (editorHeight);
        fresh.header->latestVersion = r.latest;
        fresh.header->updateHeader();
        EXPECT_EQ (fresh.header->updateButton.isVisible(), r.shown) << r.latest;
    }

    EXPECT_EQ (parseVersion ("x.2.3"), (std::array<int, 3>{ 0, 0, 0 }));
    EXPECT_EQ (parseVersion ("2.0"), (std::array<int, 3>{ 2, 0, 0 }));
    EXPECT_EQ (parseVersion (" 1.10.3-beta"), (std::array<int, 3>{ 1, 10, 3 }));
    // Parsing stops at the first part that is not a number: 1.x.3 gives 1.0.0 and x.2.3 gives all
    // zeros, while a leading space and a suffix after the third number are tolerated.
    EXPECT_EQ (parseVersion ("1.x.3"), (std::array<int, 3>{ 1, 0, 0 }));
}

TEST_F (PluginHeaderTest, OpensEveryPageThroughTheCheckedOpener)
{
    header.updateHeader();
    // Help stays hidden until helpUrl is set and the header is updated.
    EXPECT_FALSE (header.helpButton.isVisible());

    const juce::String help{ "https://help.varnok.com/halvyn" };
    header.helpUrl = help;
    header.updateHeader();
    ASSERT_TRUE (header.helpButton.isVisible());

    header.latestVersion = "9.0.0";
    header.updateHeader();
    ASSERT_TRUE (header.updateButton.isVisible());
    header.presetNameButton.setButtonText ("*A VERY LONG PRESET NAME INDEED");
    const auto shot = render (header);
    // The header image is drawn over a dark fill so that its transparent areas show in the saved
    // PNG.
    ASSERT_TRUE (writePng (renderWith (shot.getWidth(), shot.getHeight(), [&shot] (juce::Graphics& g)
                                       {
                                           g.fillAll (juce::Colour (0xff1d1d1d));
                                           g.drawImageAt (shot, 0, 0); }),
                           "header-with-update-and-help.png"));

    click (header.helpButton);
    click (header.webButton);
    click (header.updateButton);
    click (header.overlaysManager->getAboutOverlay()->linkButton);

    // Addresses are expected in click order; the about overlay's link opens the same page as the
    // web button, and the update page is the base plus a fixed suffix.
    const juce::StringArray expected{ help, WebAddresses::makerPage, WebAddresses::updatePageBase + "vrnkhalvyn", WebAddresses::makerPage };
    EXPECT_EQ (browser.opened, expected);

    // An address off the maker's site is never handed on.
    header.helpUrl = "https://elsewhere.example/help";
    click (header.helpButton);
    // The count is unchanged, so the off-site address never reached the launcher.
    EXPECT_EQ (browser.opened.size(), expected.size());
}

TEST_F (PluginHeaderTest, TogglesOneOverlayAtATime)
{
    auto* about = header.overlaysManager->getAboutOverlay();
    auto* presetBrowser = header.presetBrowser;
    // The header's manager must hold exactly these two overlays, about first.
    ASSERT_EQ (header.overlaysManager->getOverlays(), (std::vector<Overlay*>{ about, presetBrowser }));

    click (header.presetNameButton);
    EXPECT_TRUE (presetBrowser->isVisible());
    EXPECT_EQ (recorder.hidden, 0);

    // The title closes the browser for the about overlay, without overlayHidden.
    click (header.titleButton);
    EXPECT_TRUE (about->isVisible());
    EXPECT_FALSE (presetBrowser->isVisible());
    EXPECT_EQ (recorder.hidden, 0);

    // The logo button closes the about overlay again.
    click (header.logoImageButton);
    EXPECT_FALSE (about->isVisible());

    click (header.presetNameButton);
    click (header.presetNameButton);
    EXPECT_FALSE (presetBrowser->isVisible());
    // After the browser is opened and then closed by a second click on the name, overlayHidden has
    // been reported once.
    EXPECT_EQ (recorder.hidden, 1);
}

TEST_F (PluginHeaderTest, ArrowsStepThroughTheBrowsersListAndWrapAround)
{
    // The arrows step through the list given to setPresetList rather than the full preset list,
    // and wrap at both ends. With no selection, or one outside the list, next picks the first and
    // previous the last.
    const auto all = manager.getFilteredPresets();
    ASSERT_GE (all.size(), 3u);
    const std::vector<Preset*> list{ all[0], all[1], all[2] };
    header.setPresetList (list);

    struct Row
    {
        const char* name;
        Preset* selected;
        juce::Button* arrow;
        Preset* expected;
    };

    for (const auto& r : { Row{ "next after the last", list[2], &header.nextButton, list[0] },
                           Row{ "previous before the first", list[0], &header.previousButton, list[2] },
                           Row{ "next after the middle", list[1], &header.nextButton, list[2] },
                           Row{ "next without a selection", nullptr, &header.nextButton, list[0] },
                           Row{ "previous without a selection", nullptr, &header.previousButton, list[2] },
                           Row{ "next from outside the list", all.back(), &header.nextButton, list[0] } })
    {
        // Each row starts with no browser selection and an empty record, so exactly one selection
        // is expected per click.
        header.presetBrowser->presetsList.deselectAllRows();
        recorder.selected.clear();
        manager.selectedPreset = r.selected;
        click (*r.arrow);
        ASSERT_EQ (recorder.selected.size(), 1u) << r.name;
        EXPECT_EQ (recorder.selected.front(), r.expected) << r.name;
    }

    // With an empty list, both arrows select nothing.
    header.setPresetList ({});
    recorder.selected.clear();
    click (header.nextButton);
    click (header.previousButton);
    EXPECT_TRUE (recorder.selected.empty());
}

TEST_F (PluginHeaderTest, MarksAModifiedPresetAndFollowsNameChanges)
{
    auto* preset = manager.getFilteredPresets().back();
    manager.currentPreset = preset;
    manager.presetModified = true;
    manager.presetNameChanged = true;
    header.updateHeader();
    // updateHeader prefixes a star for a modified preset and clears presetNameChanged.
    EXPECT_EQ (header.presetNameButton.getButtonText(), "*" + preset->name);
    EXPECT_FALSE (manager.presetNameChanged.load());

    manager.presetModified = false;
    header.setPresetName ("PLAIN");
    EXPECT_EQ (header.presetNameButton.getButtonText(), "PLAIN");

    // Without a current preset the flag clears and the name stays.
    manager.currentPreset = nullptr;
    manager.presetNameChanged = true;
    header.updateHeader();
    EXPECT_EQ (header.presetNameButton.getButtonText(), "PLAIN");
    EXPECT_FALSE (manager.presetNameChanged.load());
}

TEST_F (PluginHeaderTest, PassesTheBrowsersRequestsOnAndAnswersWithTheManagersError)
{
    manager.currentPreset = nullptr;
    manager.categoryFilter = { "tune" };

    // SAVE without a current preset saves under the last save-as name, empty at first.
    EXPECT_TRUE (header.savePreset().wasOk());
    // With no current preset, SAVE becomes a save-as under the stored name, using the active
    // category filter.
    ASSERT_EQ (recorder.savedAs.size(), 1u);
    EXPECT_EQ (recorder.savedAs[0].first, juce::String());
    EXPECT_EQ (recorder.savedAs[0].second, std::vector<juce::String>{ "tune" });

    EXPECT_TRUE (header.savePresetAs ("Mine", { "midi" }, false).wasOk());
    EXPECT_TRUE (header.savePreset().wasOk());
    EXPECT_EQ (recorder.savedAs.back().first, "Mine");
    // SAVE comes after the browser asked; a new name's SAVE AS replaces nothing.
    EXPECT_EQ (recorder.replaced, (std::vector<bool>{ true, false, true }));

    recorder.answer = false;
    manager.lastError = "The presets folder can't be reached.";
    const auto failed = header.savePresetAs ("Other", {}, false);
    EXPECT_TRUE (failed.failed());
    // A refused request carries the manager's lastError text as its error message.
    EXPECT_EQ (failed.getErrorMessage(), manager.lastError);

    // No name or file, or the file of no user preset: nothing to delete.
    EXPECT_TRUE (header.deletePreset ({}, {}).failed());
    const auto gone = header.deletePreset ("NO SUCH PRESET", "/nowhere/NO SUCH PRESET.ptprs");
    EXPECT_TRUE (gone.failed());
    EXPECT_EQ (gone.getErrorMessage(), "The preset NO SUCH PRESET is no longer there.");
    EXPECT_TRUE (recorder.deleted.empty());

    auto* current = manager.getFilteredPresets().front();
    manager.currentPreset = current;
    // With a current preset, SAVE goes to savePreset, which still answers false because the
    // recorder was set to refuse.
    EXPECT_TRUE (header.savePreset().failed());
    EXPECT_EQ (recorder.saved, std::vector<Preset*>{ current });

    EXPECT_FALSE (header.userPresetExists ("NO SUCH PRESET"));

    header.delegate = nullptr;
    // With no delegate set, save-as reports failure.
    EXPECT_TRUE (header.savePresetAs ("X", {}, true).failed());
}

TEST_F (PluginHeaderTest, UndoAndRedoFollowTheHistoryWithinATick)
{
    // The editor takes the delegate role here so that undo and redo reach the processor's undo
    // manager.
    editor.header->delegate = &editor;
    auto& history = editor.processor.undoManager;
    history.clearUndoHistory();
    // Button states follow the history only on a tick, since the fixture stopped the timer.
    editor.timerCallback();
    EXPECT_FALSE (header.undoButton.isEnabled());
    EXPECT_FALSE (header.redoButton.isEnabled());

    // An empty history: undo does nothing.
    click (header.undoButton);

    history.beginNewTransaction();
    // UndoManager::perform takes ownership of the new action.
    history.perform (new TrivialAction());
    editor.timerCallback();
    EXPECT_TRUE (header.undoButton.isEnabled());
    EXPECT_FALSE (header.redoButton.isEnabled());

    click (header.undoButton);
    editor.timerCallback();
    EXPECT_FALSE (header.undoButton.isEnabled());
    EXPECT_TRUE (header.redoButton.isEnabled());

    click (header.redoButton);
    editor.timerCallback();
    EXPECT_TRUE (header.undoButton.isEnabled());
    EXPECT_FALSE (header.redoButton.isEnabled());
}

TEST_F (PluginHeaderTest, RandomiseGoesToTheDelegate)
{
    click (header.randomiseButton);
    EXPECT_EQ (recorder.randomised, 1);
}

TEST_F (PluginHeaderTest, IconsAreWhiteStrokesOnTransparency)
{
    for (const auto& image : { makeIconImage (UndoPath().createPath (0, 0, 100, 100), 100, 1.5f), makeIconImage (DicePath().createPath (0, 0, 100, 100), 100, 1.0f) })
    {
        // More than 300 pixels are drawn, every fully opaque pixel is white, and the top-left
        // corner stays transparent.
        EXPECT_GT (countVisiblePixels (image), 300);
        EXPECT_EQ (countPixels (image, [] (juce::Colour c, int, int)
                                { return c.getAlpha() == 255 && c != juce::Colours::white; }),
                   0);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    }

    // The undo arrow's head sits left of centre, at 0.3 of the height.
    const auto undo = makeIconImage (UndoPath().createPath (0, 0, 100, 100), 100, 1.5f);
    // (32, 30) lies left of centre at 0.3 of the height, inside the arrow head; the mirrored point
    // (68, 30) must be empty.
    EXPECT_GT (undo.getPixelAt (32, 30).getAlpha(), 0);
    EXPECT_EQ (undo.getPixelAt (68, 30).getAlpha(), 0);
}

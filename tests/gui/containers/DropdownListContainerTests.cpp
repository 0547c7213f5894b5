/*
 * Tests the dropdown container on the scale parameter: its item list, how host values reach the
 * shown item, the wrap-around arrows, undo steps for user picks, dimming colours, layout and menu
 * font scaling. Host values map to item ids one above the rounded value, so scale 0 is item 1 and
 * scale 1 is item 2. makeScale places one container. undoSteps counts the processor's undo
 * history. pick selects an item as the popup would, with a synchronous notification, so its write
 * has already happened when pick returns. TearDown puts Scale back to 1, the value shown as the
 * default.
 */
#include "ContainerTestSupport.h"

#include "core/parameters/ParameterChoiceTexts.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/look/UIMetrics.h"

class DropdownListContainerTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        setValue ("Scale", 1.0f);
        ContainerTest::TearDown();
    }

    DropdownListContainer& makeScale (bool arrows = true, int width = 200, int height = 60)
    {
        auto d = std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::Scale), "Scale", std::vector<std::string>{}, std::vector<float>{});
        d->showArrows = arrows;
        return place (std::move (d), width, height);
    }

    /** Undo steps recorded so far. */
    static int undoSteps() { return processor->undoManager.getUndoDescriptions().size(); }

    /** The user picks an item in the popup. */
    static void pick (DropdownListContainer& d, int itemId) { d.comboBox.setSelectedId (itemId, juce::sendNotificationSync); }
};

TEST_F (DropdownListContainerTest, ListsTheScalesSevenNamesAsItemsOneToSeven)
{
    auto& d = makeScale();
    ASSERT_EQ (d.comboBox.getNumItems(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (d.comboBox.getItemId (i), i + 1);
        // The item at index i carries id i + 1 and the text scaleName(i).
        EXPECT_EQ (d.comboBox.getItemText (i).toStdString(), scaleName (i));
    }

    // The default, Major, shows after the first tick.
    EXPECT_EQ (d.comboBox.getSelectedId(), 2);
    EXPECT_EQ (d.label.getText(), "Major");
}

TEST_F (DropdownListContainerTest, AutomationShowsTheRoundedItemAtTheNextTick)
{
    auto& d = makeScale();
    // 3.6 rounds to 4, which is id 5; until the refresh, the box still shows id 2.
    d.parameterChanged ("Scale", 3.6f);
    EXPECT_EQ (d.comboBox.getSelectedId(), 2) << "shown before the tick";
    d.refresh();
    EXPECT_EQ (d.comboBox.getSelectedId(), 5);
    EXPECT_EQ (d.label.getText().toStdString(), scaleName (4));

    // Out of range: no item, no text; the next value in range repairs both.
    d.parameterChanged ("Scale", 9.0f);
    d.refresh();
    // 9 is past the seven items, so nothing is selected (id 0) and the label is emptied.
    EXPECT_EQ (d.comboBox.getSelectedId(), 0);
    EXPECT_TRUE (d.label.getText().isEmpty());
    d.parameterChanged ("Scale", 0.0f);
    d.refresh();
    EXPECT_EQ (d.comboBox.getSelectedId(), 1);
}

TEST_F (DropdownListContainerTest, ArrowsWrapAtBothEndsAndJoinTheUndoStepUnderWay)
{
    auto& d = makeScale();
    setValue ("Scale", 0.0f);
    d.refresh();
    // The value must reach the tree before the history is cleared, so this setup write is not
    // among the counted undo steps.
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    processor->undoManager.clearUndoHistory();

    // One step of the user's own first, so that there is a step to join.
    pick (d, 3);
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    ASSERT_EQ (undoSteps(), 1);
    d.refresh();

    // The host moves Scale back to 0, item 1, so that the previous arrow has to wrap to the end.
    d.parameterChanged ("Scale", 0.0f);
    d.refresh();
    click (d.previous);
    // Previous from 0 wraps to 6, the seventh scale, which shows as id 7.
    EXPECT_EQ (valueOf ("Scale"), 6.0f);
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    d.refresh();
    EXPECT_EQ (d.comboBox.getSelectedId(), 7);

    // Next from 6 wraps back to 0.
    click (d.next);
    EXPECT_EQ (valueOf ("Scale"), 0.0f);
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    // Both arrow writes joined the step opened by the pick, so the count stays at one.
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (DropdownListContainerTest, RepickingTheShownItemDoesNothingAndAnotherPickIsOneUndoStep)
{
    auto& d = makeScale();
    setValue ("Scale", 1.0f);
    d.refresh();
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    processor->undoManager.clearUndoHistory();
    WriteCounter writes (hostParameter ("Scale"));

    // Item 2 is value 1, which is already shown, so the pick writes nothing and records no step.
    pick (d, 2);
    // Pending messages are delivered first, so no deferred write can change the counts after they
    // are read.
    deliverPendingMessages();
    EXPECT_EQ (writes.writes.load(), 0);
    EXPECT_EQ (undoSteps(), 0);

    pick (d, 4);
    EXPECT_EQ (writes.writes.load(), 1);
    // Item 4 is scale value 3, written once.
    EXPECT_EQ (valueOf ("Scale"), 3.0f);
    ASSERT_TRUE (waitForTreeToTake ("Scale"));
    EXPECT_EQ (undoSteps(), 1);

    ASSERT_TRUE (processor->undoManager.undo());
    // Undo restores the value from before the pick.
    EXPECT_EQ (valueOf ("Scale"), 1.0f);
}

TEST_F (DropdownListContainerTest, DimmingShowsLabelAndArrowsAtAlpha0x66AndLeavesTheItemColours)
{
    auto& d = makeScale();
    d.setAccentColour (0xffffcc00);
    EXPECT_EQ (d.label.findColour (juce::Label::textColourId), juce::Colour (0xffffcc00));

    d.setDimmed (true);
    // Dimming sets the alpha to 0x66 and keeps the RGB, for the label and arrows in the accent and
    // for the white title.
    EXPECT_EQ (d.label.findColour (juce::Label::textColourId), juce::Colour (0x66ffcc00));
    EXPECT_EQ (d.previous.arrowColour, juce::Colour (0x66ffcc00));
    EXPECT_EQ (d.next.arrowColour, juce::Colour (0x66ffcc00));
    EXPECT_EQ (d.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0x66ffffff));

    // The menu items keep the full accent, because dimming changes only the label, arrows and
    // title.
    for (juce::PopupMenu::MenuItemIterator it (*d.comboBox.getRootMenu()); it.next();)
        EXPECT_EQ (it.getItem().colour, juce::Colour (0xffffcc00));

    d.setDimmed (false);
    EXPECT_EQ (d.label.findColour (juce::Label::textColourId), juce::Colour (0xffffcc00));
    EXPECT_EQ (d.previous.arrowColour, juce::Colour (0xffffcc00));
}

TEST_F (DropdownListContainerTest, RecolouringKeepsTheSelectionAndWritesNothing)
{
    auto& d = makeScale();
    WriteCounter writes (hostParameter ("Scale"));
    d.setAccentColour (0xff54bd61);
    EXPECT_EQ (d.comboBox.getNumItems(), 7);
    EXPECT_EQ (d.comboBox.getSelectedId(), 2);
    EXPECT_EQ (writes.writes.load(), 0);
}

TEST_F (DropdownListContainerTest, ItemsOwnColoursStayWhateverTheAccent)
{
    const auto red = static_cast<float> (0xffff0000u);
    // Each colour is passed as the float of a 32-bit ARGB value, and this value is exact in a
    // float.
    auto d = std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::ArpPlayMode), "Play", std::vector<std::string>{ "UpDown", "ABC" }, std::vector<float>{ red, red });
    auto& c = place (std::move (d), 200, 60);
    // Item texts are split before each capital, so UpDown shows as Up Down and ABC as A B C.
    EXPECT_EQ (c.comboBox.getItemText (0), "Up Down");
    EXPECT_EQ (c.comboBox.getItemText (1), "A B C");
    c.setAccentColour (0xff54bd61);

    for (juce::PopupMenu::MenuItemIterator it (*c.comboBox.getRootMenu()); it.next();)
        EXPECT_EQ (it.getItem().colour, juce::Colour (0xffff0000));
}

TEST_F (DropdownListContainerTest, ArrowsTakeEighteenMarginsAtEachSideOrNothingWhenHidden)
{
    auto& withArrows = makeScale (true, 400, 80);
    // m is the scaled small margin. Each arrow is 18 margins wide, and f, two margins, separates
    // the label from the edges or the arrows.
    const auto m = scaledSmallMargin (withArrows);
    const auto f = 2.0f * m;
    const auto t = withArrows.titleHeight;
    const auto g = 18.0f * m;
    // Checks that 18 margins stay below 0.8 of the height under the title, so the full arrow width
    // applies rather than the narrow rule.
    ASSERT_LT (g, 0.8f * (80.0f - t));
    EXPECT_EQ (withArrows.previous.getBounds(), juce::Rectangle<int> (static_cast<int> (f), static_cast<int> (t), static_cast<int> (g), static_cast<int> (80.0f - t)));
    EXPECT_EQ (withArrows.next.getBounds(), juce::Rectangle<int> (static_cast<int> (400.0f - g), static_cast<int> (t), static_cast<int> (g), static_cast<int> (80.0f - t)));
    EXPECT_EQ (withArrows.label.getBounds(), juce::Rectangle<int> (static_cast<int> (g + f), static_cast<int> (t), static_cast<int> (400.0f - 2.0f * g - 2.0f * f), static_cast<int> (80.0f - t - f)));
    EXPECT_EQ (withArrows.comboBox.getBounds(), juce::Rectangle<int> (0, static_cast<int> (t), 400, static_cast<int> (80.0f - t)));
    EXPECT_TRUE (withArrows.previous.isVisible());

    auto& without = makeScale (false, 400, 80);
    EXPECT_EQ (without.label.getBounds(), juce::Rectangle<int> (static_cast<int> (f), static_cast<int> (t), static_cast<int> (400.0f - 2.0f * f), static_cast<int> (80.0f - t - f)));
    EXPECT_FALSE (without.previous.isVisible());
    EXPECT_FALSE (without.next.isVisible());

    // A narrow container gives each arrow a quarter of its width.
    auto& narrow = makeScale (true, 100, 80);
    // At 100 wide, a quarter of the width gives each arrow 25.
    EXPECT_EQ (narrow.previous.getWidth(), 25);
}

// The menu is drawn at the editor's scale: its text at the design's height in an editor at
// its design size, and smaller by as much as the editor is; its rows follow the text.
TEST_F (DropdownListContainerTest, ItsMenuIsDrawnAtTheEditorsScale)
{
    auto& d = makeScale();
    auto& metrics = editor.uiMetrics;
    const auto designHeight = metrics.designHeight;
    ASSERT_EQ (designHeight, editorHeight);

    for (const auto scale : { 1.0f, 0.728f, 0.5f })
    {
        // A currentHeight below the design height stands for a smaller editor, and resized applies
        // the new scale.
        metrics.currentHeight = scale * designHeight;
        d.resized();
        int width = 0, height = 0;
        d.lookAndFeel.getIdealPopupMenuItemSize ("Harmonic Minor", false, 0, width, height);

        EXPECT_NEAR (d.lookAndFeel.getPopupMenuFont().getHeight(), 22.0f * scale, 0.01f) << scale;
        // Rows are 1.3 times the font height: at half size, 22 × 1.3 × 0.5 gives 14.3.
        EXPECT_NEAR (height, 22.0f * 1.3f * scale, 1.0f) << scale;
    }

    // The design height is restored so that later tests start at scale 1.
    metrics.currentHeight = designHeight;
    d.resized();
}

TEST_F (DropdownListContainerTest, AnEmptyListIgnoresItsArrowsAndPopup)
{
    ParameterSpec spec;
    // A parameter built from an empty spec has no choice texts, so the list stays empty.
    Parameter textless (ParameterIndex::Scale, "Textless", spec, 0.0f, 0);
    auto& d = place (std::make_unique<DropdownListContainer> (&textless, "Empty", std::vector<std::string>{}, std::vector<float>{}), 200, 60);
    EXPECT_EQ (d.comboBox.getNumItems(), 0);
    // With no items, the container keeps no host parameter.
    EXPECT_EQ (d.hostParameter, nullptr);
    EXPECT_TRUE (d.label.getText().isEmpty());

    click (d.previous);
    click (d.next);
    d.refresh();
    // The arrows on an empty list leave the index at 0 instead of moving it.
    EXPECT_EQ (d.selectedIndex.load(), 0);
    EXPECT_TRUE (d.label.getText().isEmpty());
}

TEST_F (DropdownListContainerTest, WithoutAHostParameterAPickChangesOnlyTheShownItem)
{
    // A display-only entry is no host parameter: the labels are the items.
    auto& d = place (std::make_unique<DropdownListContainer> (entryAt (ParameterIndex::EnvelopeMeter), "Shown", std::vector<std::string>{ "One", "Two" }, std::vector<float>{}), 200, 60);
    // With no choice parameter, the given labels are the items, and the arrows only change the
    // shown item.
    EXPECT_EQ (d.choiceParameter, nullptr);
    EXPECT_EQ (d.label.getText(), "One");

    click (d.next);
    d.refresh();
    EXPECT_EQ (d.label.getText(), "Two");
}

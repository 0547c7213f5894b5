/*
 * Checks group containers in two ways. A parameterised grid case sets the layout of a group base
 * filled with recording children and an optional extra container, and compares each item's bounds
 * with cells computed from the group's insets and title. Fixture tests drive bit-flag buttons over
 * the shared TuneCorrection parameter, an ALL button, and an on/off group over three Arp
 * parameters. They also check how attach, refresh, colour, dimming and the extra's delegate reach
 * the group's items. The bit tests set a value, call refresh so the buttons take it, click, and
 * read the value back, sometimes counting undo steps.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/containers/GroupContainers.h"
#include "ui/framework/look/UIMetrics.h"

#include <thread>

namespace
{
/** A child that records what its group forwards to it. */
class RecordingContainer final : public UIContainer
{
public:
    RecordingContainer()
        : UIContainer ("")
    {
    }

    // Counts calls instead of binding to the tree, so a test can tell whether the group forwarded
    // attach to this item.
    void attach (juce::AudioProcessorValueTreeState&) override { ++attaches; }
    void refresh() override { ++refreshes; }

    // Both counters start at 0; the colour test zeroes refreshes after placing the group, before
    // it counts.
    int attaches = 0;
    int refreshes = 0;
};

/** The base with plain children, as a group subclass fills it. */
class TestGroup final : public OnOffGroupContainerBase
{
public:
    // Adds childCount recording children in order and then, if asked, the extra; the layout test
    // lists children before the extra to match this.
    TestGroup (int childCount, bool withExtra)
        : OnOffGroupContainerBase ({}, "Group", {})
    {
        for (int i = 0; i < childCount; ++i)
            addChild (std::make_unique<RecordingContainer>());

        if (withExtra)
            setExtraContainer (std::make_unique<RecordingContainer>());
    }

    // These casts hold only for groups whose children and extra all come from this constructor,
    // not for groups filled by makeBits; i must be below the child count.
    RecordingContainer& child (size_t i) { return static_cast<RecordingContainer&> (*children[i]); }
    RecordingContainer& extra() { return static_cast<RecordingContainer&> (*extraContainer); }
};

// One layout expectation: children and extra build the group, maxColumns and visibleCount are set
// on it, cells has one entry per child and then the extra, and rows and columns give the grid size
// used to work out the cell size.
struct GridCase
{
    // Also used as the gtest parameter name, so it must hold only letters, digits and underscores.
    const char* name;
    int children;
    bool extra;
    int maxColumns;
    int visibleCount;
    /** Per item: column, row and span of the expected grid, or -1 for a hidden item. */
    std::vector<std::array<int, 3>> cells;
    int rows;
    int columns;
};

// Every grid case uses this group size; the expected cell sizes come from it once the insets and
// title height are taken off.
constexpr int groupWidth = 220;
constexpr int groupHeight = 200;
} // namespace

class GroupLayoutTest : public ContainerTest, public ::testing::WithParamInterface<GridCase>
{
};

TEST_P (GroupLayoutTest, PlacesItemsRowByRowWithTheLastSpanningTheRestOfItsRow)
{
    const auto& grid = GetParam();
    auto group = std::make_unique<TestGroup> (grid.children, grid.extra);
    group->maxColumns = grid.maxColumns;
    group->visibleCount = grid.visibleCount;
    auto& g = place (std::move (group), groupWidth, groupHeight);

    // Children first, then the extra, in the same order as cells in each case.
    std::vector<UIContainer*> items;
    for (auto& c : g.children)
        items.push_back (c.get());
    if (g.extraContainer != nullptr)
        items.push_back (g.extraContainer.get());
    ASSERT_EQ (items.size(), grid.cells.size());

    const auto& m = getUIMetrics (g);
    // The gap is the scaled inset; half of it is taken off each side of a cell.
    const auto gap = m.scaled (m.inset);
    const auto title = g.getTitleHeight();
    // The space inside the insets and below the title is split evenly. The max with 1 keeps each
    // divisor nonzero for the cases with no rows or columns, whose items are all hidden, so these
    // sizes go unused.
    const auto cw = (static_cast<float> (groupWidth) - g.getLeftInset() - g.getRightInset()) / static_cast<float> (std::max (grid.columns, 1));
    const auto rh = (static_cast<float> (groupHeight) - g.getTopInset() - g.getBottomInset() - title) / static_cast<float> (std::max (grid.rows, 1));

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto [column, row, span] = grid.cells[i];
        SCOPED_TRACE (testing::Message() << "item " << i);

        if (column < 0)
        {
            // Hidden, or not laid out at all.
            EXPECT_TRUE (! items[i]->isVisible() || items[i]->getBounds().isEmpty());
            continue;
        }

        EXPECT_TRUE (items[i]->isVisible());
        // Each cell is shrunk by the gap and truncated to int. For example, column 1 starts at cw
        // + gap/2 past the left inset and is cw − gap wide. A span of 2 is 2·cw − gap wide.
        EXPECT_EQ (items[i]->getBounds(),
                   juce::Rectangle<int> (static_cast<int> (static_cast<float> (column) * cw + gap * 0.5f + g.getLeftInset()),
                                         static_cast<int> (static_cast<float> (row) * rh + g.getTopInset() + title + gap * 0.5f),
                                         static_cast<int> (static_cast<float> (span) * cw - gap),
                                         static_cast<int> (rh - gap)));
    }

    // Shown items never overlap.
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
        {
            // Only visible pairs are compared, since a hidden item passes above with either an
            // empty box or stale bounds.
            if (items[i]->isVisible() && items[j]->isVisible())
            {
                EXPECT_FALSE (items[i]->getBounds().intersects (items[j]->getBounds())) << i << " and " << j;
            }
        }
}

// Worked grids: five items in two columns fill three rows, and the fifth spans row 2. With
// visibleCount 3, the third item spans its row and the last two are hidden. A count of 0 or below
// shows all items. maxColumns 0 lays nothing out. With three columns, the fifth item starts at
// column 1 and spans the two columns left.
INSTANTIATE_TEST_SUITE_P (
    Grids,
    GroupLayoutTest,
    ::testing::Values (
        GridCase{ "FiveInTwoColumns", 5, false, 2, 0, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 }, { 0, 2, 2 } }, 3, 2 },
        GridCase{ "FourInTwoColumns", 4, false, 2, 0, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 } }, 2, 2 },
        GridCase{ "OneTakesTheWholeWidth", 1, false, 2, 0, { { 0, 0, 1 } }, 1, 1 },
        GridCase{ "ThreeOfFiveShown", 5, false, 2, 3, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 2 }, { -1, 0, 0 }, { -1, 0, 0 } }, 2, 2 },
        GridCase{ "ExtraAfterTheChildren", 4, true, 2, 0, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 }, { 0, 2, 2 } }, 3, 2 },
        GridCase{ "NegativeCountShowsAll", 2, false, 2, -3, { { 0, 0, 1 }, { 1, 0, 1 } }, 1, 2 },
        GridCase{ "NoColumns", 3, false, 0, 0, { { -1, 0, 0 }, { -1, 0, 0 }, { -1, 0, 0 } }, 0, 0 },
        GridCase{ "NoChildren", 0, false, 2, 0, {}, 0, 0 },
        GridCase{ "ThreeColumnsKeepTheLastInItsRow", 5, false, 3, 0, { { 0, 0, 1 }, { 1, 0, 1 }, { 2, 0, 1 }, { 0, 1, 1 }, { 1, 1, 2 } }, 2, 3 }),
    [] (const ::testing::TestParamInfo<GridCase>& info)
    { return std::string (info.param.name); });

class GroupContainerTest : public ContainerTest
{
protected:
    // Puts every parameter these tests write back to 0 before the base teardown, so the next test
    // on the shared processor starts from the same values.
    void TearDown() override
    {
        setValue ("TuneCorrection", 0.0f);

        for (const auto* id : { "ArpState", "ArpReverse", "ArpChordMode" })
            setValue (id, 0.0f);

        ContainerTest::TearDown();
    }

    /** Five bit buttons on TuneCorrection (0 to 31), as the correction selector has them. */
    std::vector<BitFlagsContainer*> makeBits (TestGroup*& holder)
    {
        // Builds an empty test group holding five untitled, uninset bit buttons on TuneCorrection
        // with masks 1, 2, 4, 8 and 16. The returned pointers refer to buttons the group owns, so
        // they stay valid as long as the placed group does. holder receives that group.
        auto group = std::make_unique<TestGroup> (0, false);
        std::vector<BitFlagsContainer*> bits;
        const std::vector<std::string> names{ "MIDI", "V1", "V2", "V3", "V4" };

        for (int k = 0; k < 5; ++k)
        {
            auto bit = std::make_unique<BitFlagsContainer> (parameterAt (ParameterIndex::TuneCorrection), "", std::vector<std::string>{ names[static_cast<size_t> (k)] }, 1 << k);
            bit->hideTitle();
            bit->insetLeft = bit->insetRight = bit->insetTop = bit->insetBottom = false;
            bits.push_back (&static_cast<BitFlagsContainer&> (group->addChild (std::move (bit))));
        }

        holder = &place (std::move (group), 200, 150);
        return bits;
    }

    // Reads the toggles rather than the parameter, so a value shows here only once the buttons
    // have taken it through refresh or a click.
    static std::vector<bool> shown (const std::vector<BitFlagsContainer*>& bits)
    {
        std::vector<bool> on;
        for (auto* b : bits)
            on.push_back (b->button.getToggleState());
        return on;
    }
};

TEST_F (GroupContainerTest, ABitSetShowsItsBitsAndClicksSetAndClearOneBitEachInItsOwnUndoStep)
{
    TestGroup* group = nullptr;
    auto bits = makeBits (group);
    // 5 is masks 1 and 4, so buttons 0 and 2 show on. The history is cleared only after the tree
    // holds 5, so just the two clicks below count as steps.
    setValue ("TuneCorrection", 5.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    processor->undoManager.clearUndoHistory();
    group->refresh();
    EXPECT_EQ (shown (bits), (std::vector<bool>{ true, false, true, false, false }));

    // Clicking button 1 adds mask 2, so 5 becomes 7. The refresh before the second click lets the
    // button show 7, so that click clears the bit back to 5.
    click (bits[1]->button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 7.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    group->refresh();
    click (bits[1]->button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 5.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 2);

    // Each undo reverses one click: first back to 7, then to 5.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (valueOf ("TuneCorrection"), 7.0f);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (valueOf ("TuneCorrection"), 5.0f);
}

TEST_F (GroupContainerTest, AtTwentyOneBitFourIsOnAndBitEightOff)
{
    TestGroup* group = nullptr;
    auto bits = makeBits (group);
    // 21 is 16 + 4 + 1, so button 2 (mask 4) is on and button 3 (mask 8) off. Clearing mask 4
    // gives 17; starting from 21 again, setting mask 8 gives 29.
    setValue ("TuneCorrection", 21.0f);
    group->refresh();
    EXPECT_TRUE (bits[2]->button.getToggleState());
    EXPECT_FALSE (bits[3]->button.getToggleState());

    click (bits[2]->button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 17.0f);

    setValue ("TuneCorrection", 21.0f);
    group->refresh();
    click (bits[3]->button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 29.0f);
}

TEST_F (GroupContainerTest, AFractionalValueIsRoundedBeforeTheBitTest)
{
    // 2.6 rounds to 3, which has masks 1 and 2. 2.4 rounds to 2, which lacks mask 1. 2.5 counts as
    // 3. NaN and negative values report no bit set.
    EXPECT_TRUE (BitFlagsContainer::isBitSet (2.6f, 1));
    EXPECT_TRUE (BitFlagsContainer::isBitSet (2.6f, 2));
    EXPECT_FALSE (BitFlagsContainer::isBitSet (2.4f, 1));
    EXPECT_TRUE (BitFlagsContainer::isBitSet (2.5f, 1));
    EXPECT_FALSE (BitFlagsContainer::isBitSet (std::numeric_limits<float>::quiet_NaN(), 1));
    EXPECT_FALSE (BitFlagsContainer::isBitSet (-1.0f, 1));

    TestGroup* group = nullptr;
    auto bits = makeBits (group);
    // Each button gets the change directly; the refresh then shows the rounded 3 as buttons 0 and
    // 1.
    for (auto* b : bits)
        b->parameterChanged ("TuneCorrection", 2.6f);
    group->refresh();
    EXPECT_EQ (shown (bits), (std::vector<bool>{ true, true, false, false, false }));
}

TEST_F (GroupContainerTest, AValueFromAnotherThreadShowsAfterRefreshNotBefore)
{
    TestGroup* group = nullptr;
    auto bits = makeBits (group);
    // The value is written off the message thread. The buttons keep their old state until refresh,
    // then show 10 = 8 + 2 as buttons 1 and 3.
    std::thread worker ([]
                        { setValue ("TuneCorrection", 10.0f); });
    worker.join();

    EXPECT_EQ (shown (bits), (std::vector<bool>{ false, false, false, false, false }));
    group->refresh();
    EXPECT_EQ (shown (bits), (std::vector<bool>{ false, true, false, true, false }));
}

TEST_F (GroupContainerTest, ColourAndDimmingReachChildrenAndExtraWhileAttachAndRefreshReachChildrenOnly)
{
    // Refresh counts are zeroed after placing, so only the one refresh below is counted.
    auto& g = place (std::make_unique<TestGroup> (3, true), 200, 150, false);
    for (size_t i = 0; i < 3; ++i)
        g.child (i).refreshes = 0;
    g.extra().refreshes = 0;
    // attach and refresh are forwarded to the children only, while colour and dimming also reach
    // the extra.
    g.attach (tree());
    g.refresh();
    g.setAccentColour (0xffff6759);
    g.setDimmed (true);

    EXPECT_EQ (g.accentColour, 0xffff6759u);
    EXPECT_TRUE (g.dimmed);
    // Dimming also recolours the group's own title label.
    EXPECT_EQ (g.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0x66ffffff));

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (g.child (i).attaches, 1);
        EXPECT_EQ (g.child (i).refreshes, 1);
        EXPECT_EQ (g.child (i).accentColour, 0xffff6759u);
        EXPECT_TRUE (g.child (i).dimmed);
    }

    EXPECT_EQ (g.extra().attaches, 0);
    EXPECT_EQ (g.extra().refreshes, 0);
    EXPECT_EQ (g.extra().accentColour, 0xffff6759u);
    EXPECT_TRUE (g.extra().dimmed);
    EXPECT_TRUE (g.needsRefresh);
}

TEST_F (GroupContainerTest, TheExtraContainersDelegateIsClearedBeforeItGoes)
{
    // Copies its delegate into the test's pointer when destroyed, so the test sees the delegate as
    // it stood at that moment.
    struct WatchedExtra final : public UIContainer
    {
        explicit WatchedExtra (UIContainerDelegate** seen)
            : UIContainer ("")
            , seenDelegate (seen)
        {
        }
        ~WatchedExtra() override { *seenDelegate = delegate; }
        void attach (juce::AudioProcessorValueTreeState&) override {}
        UIContainerDelegate** seenDelegate;
    };

    struct NoEditor final : public UIContainerDelegate
    {
        void showControlEditor (std::vector<ControlEditorEntry>) override {}
    } owner;

    // seen starts non-null, so it ends null only if the extra's destructor found its delegate
    // already cleared.
    UIContainerDelegate* seen = &owner;
    {
        // The group, and the extra it takes over, are destroyed when this block ends.
        TestGroup group (2, false);
        auto extra = std::make_unique<WatchedExtra> (&seen);
        extra->delegate = &owner;
        group.setExtraContainer (std::move (extra));
    }
    EXPECT_EQ (seen, nullptr);
}

// A grid of bit buttons as the correction selector shows it, for a look by eye.
TEST_F (GroupContainerTest, WritesTheBitFlagsSheet)
{
    // Two groups for the image. The first is at 21, so masks 1, 4 and 16 show on. The second comes
    // from a second makeBits on the same parameter and shows three items, dimmed, with its own
    // accent.
    TestGroup* group = nullptr;
    auto bits = makeBits (group);
    group->setTitle ("Correction");
    group->setSize (220, 170);
    group->setTopLeftPosition (10, 10);
    setValue ("TuneCorrection", 21.0f);
    group->refresh();

    TestGroup* dimmedGroup = nullptr;
    auto dimmedBits = makeBits (dimmedGroup);
    dimmedGroup->setTitle ("Dimmed");
    dimmedGroup->visibleCount = 3;
    dimmedGroup->setBounds (250, 10, 220, 170);
    dimmedGroup->setAccentColour (0xff54bd61);
    dimmedGroup->setDimmed (true);
    dimmedGroup->refresh();

    // The clip covers both groups, placed at x 10 and x 250, each 220 wide.
    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, 480, 190 });
    ASSERT_TRUE (writePng (image, "bit-flags-sheet.png"));
    EXPECT_EQ (shown (bits), (std::vector<bool>{ true, false, true, false, true }));
}

TEST_F (GroupContainerTest, TheCorrectionLabelsMakeFiveBitButtonsOfTheFiveBits)
{
    const std::vector<std::string> names{ "MIDI", "V1", "V2", "V3", "V4" };
    // The names give five children, one per mask 1 << k, each labelled with its name, untitled and
    // without insets.
    auto& group = place (std::make_unique<BitFlagsGroupContainer> (parameterAt (ParameterIndex::TuneCorrection), "Correction", names), 200, 150);
    ASSERT_EQ (group.children.size(), 5u);
    EXPECT_EQ (group.hostParameter, &hostParameter ("TuneCorrection"));

    for (size_t k = 0; k < 5; ++k)
    {
        auto& bit = dynamic_cast<BitFlagsContainer&> (*group.children[k]);
        EXPECT_EQ (bit.bitMask, 1 << k);
        EXPECT_EQ (bit.lookAndFeel.onText, juce::String (names[k]));
        EXPECT_FALSE (bit.showTitle);
        EXPECT_FALSE (bit.insetLeft || bit.insetRight || bit.insetTop || bit.insetBottom);
    }

    // 10 = 8 + 2, so only buttons 1 and 3 turn on.
    setValue ("TuneCorrection", 10.0f);
    group.refresh();

    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (dynamic_cast<BitFlagsContainer&> (*group.children[k]).button.getToggleState(), k == 1 || k == 3) << k;

    struct Case
    {
        float max;
        int bits;
    };

    // The expected counts are the largest n whose 2^n − 1 does not exceed max. 6 gives 2 because 7
    // is above it. 1e12 stops at 30. 0 and negative values give 0.
    for (const auto& c : { Case{ 31.0f, 5 }, Case{ 1.0f, 1 }, Case{ 0.0f, 0 }, Case{ 6.0f, 2 }, Case{ 1.0e12f, 30 }, Case{ -1.0f, 0 } })
        EXPECT_EQ (BitFlagsGroupContainer::bitCountFor (c.max), c.bits) << c.max;
}

TEST_F (GroupContainerTest, TheAllButtonWritesNothingAtAllOnAndAllOtherwiseInTheOpenUndoStep)
{
    // The ALL button reports clicks to the group through buttonDelegate. resized lays out the
    // newly set extra so it becomes visible.
    auto& group = place (std::make_unique<BitFlagsGroupContainer> (parameterAt (ParameterIndex::TuneCorrection), "Correction", std::vector<std::string>{ "MIDI", "V1", "V2", "V3", "V4" }), 200, 180);
    auto all = std::make_unique<SimpleButtonContainer> (nullptr, "ALL");
    all->buttonDelegate = &group;
    auto& allButton = *all;
    group.setExtraContainer (std::move (all));
    group.resized();
    EXPECT_TRUE (allButton.isVisible());

    // The suite shares one processor: start from a value other than the one set below, so
    // that setting it is a change whatever an earlier test left.
    setValue ("TuneCorrection", 0.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));

    // One undoable change opens a step; the button's writes join it instead of adding one.
    processor->undoManager.clearUndoHistory();
    processor->undoManager.beginNewTransaction();
    setValue ("TuneCorrection", 5.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    ASSERT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);

    // From 5, not all bits are on, so a click writes 31. At 31 all are on, so the next click
    // writes 0, and from 0 it writes 31 again. The undo count stays 1 because every write joins
    // the step opened above.
    click (allButton.button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 31.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    click (allButton.button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 0.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    click (allButton.button);
    EXPECT_EQ (valueOf ("TuneCorrection"), 31.0f);
    ASSERT_TRUE (waitForTreeToTake ("TuneCorrection"));
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);

    // Unattached, the button does nothing.
    BitFlagsGroupContainer loose (parameterAt (ParameterIndex::TuneCorrection), "Loose", { "MIDI", "V1", "V2", "V3", "V4" });
    // The value stays at the 31 the last click left.
    loose.buttonClicked (nullptr);
    EXPECT_EQ (valueOf ("TuneCorrection"), 31.0f);
}

TEST_F (GroupContainerTest, AnOnOffGroupMakesOneToggleAParameter)
{
    // Three parameters with two names. The first parameter becomes the group's parameter, the
    // first two toggles take the names, and the third falls back to ON and OFF labels.
    const std::vector<Parameter*> parameters{ parameterAt (ParameterIndex::ArpState), parameterAt (ParameterIndex::ArpReverse), parameterAt (ParameterIndex::ArpChordMode) };
    auto& group = place (std::make_unique<OnOffGroupContainer> (parameters, "Arp", std::vector<std::string>{ "ARP", "REV" }), 200, 150);
    ASSERT_EQ (group.children.size(), 3u);
    EXPECT_EQ (group.parameter, parameters[0]);

    auto& third = dynamic_cast<OnOffContainer&> (*group.children[2]);
    EXPECT_EQ (dynamic_cast<OnOffContainer&> (*group.children[0]).lookAndFeel.offText, "ARP");
    EXPECT_EQ (dynamic_cast<OnOffContainer&> (*group.children[1]).lookAndFeel.onText, "REV");
    EXPECT_EQ (third.lookAndFeel.onText, "ON");
    EXPECT_EQ (third.lookAndFeel.offText, "OFF");

    // Only ArpReverse is set, so only the second toggle turns on after refresh.
    setValue ("ArpReverse", 1.0f);
    group.refresh();
    EXPECT_FALSE (dynamic_cast<OnOffContainer&> (*group.children[0]).button.getToggleState());
    EXPECT_TRUE (dynamic_cast<OnOffContainer&> (*group.children[1]).button.getToggleState());

    // TearDown puts ArpChordMode back to 0 after this click sets it.
    click (third.button);
    EXPECT_EQ (valueOf ("ArpChordMode"), 1.0f);

    // Two columns: the third toggle spans the second row.
    EXPECT_GE (third.getY(), group.children[0]->getBottom());
    EXPECT_EQ (third.getX(), group.children[0]->getX());
    EXPECT_GT (third.getWidth(), group.children[0]->getWidth());
}

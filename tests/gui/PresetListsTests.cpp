/*
 * Exercises the preset browser's list pieces: the icon paths, BrowserListBoxModel's row lookup,
 * its row painting and row components, and the routing of clicks on a row. The fixture wires a
 * recording delegate into the model and the model into a ListBox parented in a MetricsEditor. show
 * replaces the model's items and calls updateContent, so the list rebuilds its rows before row or
 * clickTarget is used. Clicks are either simulated on a component directly or sent to whatever
 * getComponentAt finds at a point. That lets the tests tell the star button apart from clicks that
 * fall through to the list.
 */
#include "MetricsEditor.h"
#include "PresetBrowserTestSupport.h"

#include "presets/BrowserIconPaths.h"
#include "presets/BrowserListBoxModel.h"

namespace
{
const juce::Colour white{ 0xffffffff };

class RecordingListDelegate final : public BrowserListBoxModelDelegate
{
public:
    // Records every callback in arrival order, so tests can check which items were reported and
    // how many times.
    void listItemSelected (BrowserListBoxModel*, PresetObject* item) override { selected.push_back (item); }
    void favouriteToggled (PresetObject* item) override { toggled.push_back (item); }

    std::vector<PresetObject*> selected;
    std::vector<PresetObject*> toggled;
};

/** A list of the model's rows on a 590-pixel editor, rows 35 high. */
class PresetListsTest : public GuiTest
{
protected:
    // The list is 300 by 280 pixels, eight rows of 35, so every row of the test data gets a
    // component.
    PresetListsTest()
    {
        model.delegate = &delegate;
        list.setModel (&model);
        list.setRowHeight (rowHeight);
        editor.addAndMakeVisible (list);
        list.setBounds (0, 0, 300, 8 * rowHeight);
    }

    // Takes the list out of the editor and detaches the model before the members are destroyed.
    ~PresetListsTest() override
    {
        editor.removeAllChildren();
        list.setModel (nullptr);
    }

    // updateContent is needed after setItems, otherwise the list keeps its old row count and row
    // components.
    void show (const std::vector<PresetObject*>& items)
    {
        model.setItems (items);
        list.updateContent();
    }

    BrowserListBoxItem& row (int index)
    {
        auto* item = dynamic_cast<BrowserListBoxItem*> (list.getComponentForRowNumber (index));
        EXPECT_NE (item, nullptr) << "row " << index;
        return *item;
    }

    /** The component a left click at (x, y) of a row reaches, as the list would route it. */
    juce::Component* clickTarget (int index, int x, int y)
    {
        // Rows stack from the top of the list, so a point at y = 17 in row 2 becomes list y = 2 *
        // 35 + 17 = 87.
        return list.getComponentAt (x, index * rowHeight + y);
    }

    static constexpr int rowHeight = 35;
    // With integer division, 1 + (35 - 2) / 2 = 1 + 16 = 17. It is used as both x and y, so clicks
    // and samples land at the middle of the row's icon.
    static constexpr int starCentre = 1 + (rowHeight - 2) / 2;

    MetricsEditor editor{ 590.0f };
    PresetModelStandIn presets;
    RecordingListDelegate delegate;
    BrowserListBoxModel model;
    juce::ListBox list;
};

TEST_F (PresetListsTest, IconPathsFollowTheirBoxes)
{
    struct Case
    {
        std::function<juce::Path()> make;
        juce::Rectangle<float> bounds;
    };

    // For the star, a height of 100 gives radius 35 around (50, 50): the top point sits at y 15,
    // the widest points at 50 ± 35 sin 72°, the lowest at 50 + 35 cos 36°. The web icon's box is
    // inset 0.15 of each side and is 0.7 wide and high. Neither expected box includes the origins
    // passed in, (7, 9) or (3, 4).
    const std::vector<Case> cases{
        // The star uses only the height: radius 0.35 h around (0.5 h, 0.5 h), first point up.
        { []
          { return StarPath().createPath (7.0f, 9.0f, 300.0f, 100.0f); },
          { 50.0f - 35.0f * std::sin (juce::MathConstants<float>::twoPi / 5.0f), 15.0f, 70.0f * std::sin (juce::MathConstants<float>::twoPi / 5.0f), 35.0f + 35.0f * std::cos (juce::MathConstants<float>::pi / 5.0f) } },
        { []
          { return PresetPackPath().createPath (0.0f, 0.0f, 100.0f, 200.0f); },
          { 18.0f, 50.0f, 64.0f, 100.0f } },
        { []
          { return WebUrlPath().createPath (3.0f, 4.0f, 200.0f, 100.0f); },
          { 30.0f, 15.0f, 140.0f, 70.0f } },
    };

    // Compares each edge within 0.01 and puts the case index in the failure message.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto bounds = cases[i].make().getBounds();
        EXPECT_NEAR (bounds.getX(), cases[i].bounds.getX(), 0.01f) << i;
        EXPECT_NEAR (bounds.getY(), cases[i].bounds.getY(), 0.01f) << i;
        EXPECT_NEAR (bounds.getWidth(), cases[i].bounds.getWidth(), 0.01f) << i;
        EXPECT_NEAR (bounds.getHeight(), cases[i].bounds.getHeight(), 0.01f) << i;
    }

    // The folder's tab: its top edge stops at the middle, the body starts 0.08 h lower.
    const auto folder = PresetPackPath().createPath (0.0f, 0.0f, 100.0f, 100.0f);
    // At y 28 the tab covers x 30 but not x 70; at y 40 the body covers x 70.
    EXPECT_TRUE (folder.contains (30.0f, 28.0f));
    EXPECT_FALSE (folder.contains (70.0f, 28.0f));
    EXPECT_TRUE (folder.contains (70.0f, 40.0f));
}

TEST_F (PresetListsTest, IndexOfFindsTheFirstRowByIdentityElseMinusOne)
{
    // lead appears twice, so indexOf must return the first match, 0, while getNumRows still counts
    // both copies.
    show ({ presets.lead.get(), presets.pad.get(), presets.lead.get() });

    EXPECT_EQ (model.indexOf (presets.lead.get()), 0);
    EXPECT_EQ (model.indexOf (presets.pad.get()), 1);
    EXPECT_EQ (model.indexOf (presets.dark.get()), -1);
    EXPECT_EQ (model.indexOf (nullptr), -1);
    EXPECT_EQ (model.getNumRows(), 3);
}

TEST_F (PresetListsTest, AStarClickSwitchesTheFavouriteAndReportsOnce)
{
    show (asObjects (presets.presets()));
    // Row 2 of the presets list is lead. The assertions stop the test unless the star button
    // itself receives a click at its centre.
    auto& leadRow = row (2);
    ASSERT_EQ (leadRow.item, presets.lead.get());
    ASSERT_EQ (clickTarget (2, starCentre, starCentre), &leadRow.button) << "the star takes its own clicks";

    click (leadRow.button);
    EXPECT_TRUE (presets.lead->favourite);
    EXPECT_EQ (delegate.toggled, std::vector<PresetObject*>{ presets.lead.get() });
    EXPECT_TRUE (delegate.selected.empty()) << "the star does not select the row";

    // Just after the click the button still shows as pressed, in the dimmed white.
    const auto filled = render (leadRow.button).getPixelAt (starCentre - 1, starCentre - 1);
    EXPECT_TRUE (coloursMatch (filled, white) || coloursMatch (filled, juce::Colour (0xffd4d4d4))) << filled.toDisplayString (true);

    click (leadRow.button);
    EXPECT_FALSE (presets.lead->favourite);
    EXPECT_EQ (delegate.toggled.size(), 2u);
    // An empty star leaves the pixel just up and left of the centre fully transparent.
    EXPECT_EQ (render (leadRow.button).getPixelAt (starCentre - 1, starCentre - 1).getAlpha(), 0) << "an empty star is only outlined";
}

TEST_F (PresetListsTest, AClickOnACollectionsIconSelectsTheRowAndChangesNoFlag)
{
    show (asObjects (presets.collections()));
    auto& favouritesRow = row (2);
    // The icon at the same point as a preset's star is neither the button nor the row, so the
    // click reaches the list's own row handling.
    auto* target = clickTarget (2, starCentre, starCentre);
    ASSERT_NE (target, nullptr);
    ASSERT_NE (target, &favouritesRow.button);
    ASSERT_NE (target, &favouritesRow) << "the row lets clicks through to the list";

    // Maps the list-space point (17, 87) into the target's coordinates and sends the press and
    // release straight to the target.
    const auto position = target->getLocalPoint (&list, juce::Point<int> (starCentre, 2 * rowHeight + starCentre)).toFloat();
    target->mouseDown (mouseAt (*target, position));
    target->mouseUp (mouseAt (*target, position));

    EXPECT_EQ (list.getLastRowSelected(), 2);
    EXPECT_EQ (delegate.selected, std::vector<PresetObject*>{ &presets.favourites });
    EXPECT_TRUE (delegate.toggled.empty());
    EXPECT_FALSE (favouritesRow.button.isEnabled());

    // A click on a preset's name falls through to the list too.
    show (asObjects (presets.presets()));
    // At x = 100 the point lies on the name, past the icon, and hits neither the item button nor
    // the row.
    EXPECT_EQ (dynamic_cast<BrowserItemButton*> (clickTarget (1, 100, starCentre)), nullptr);
    EXPECT_EQ (dynamic_cast<BrowserListBoxItem*> (clickTarget (1, 100, starCentre)), nullptr);
}

TEST_F (PresetListsTest, ARowPastTheEndShowsNothingAndItsStarDoesNothing)
{
    show ({ presets.lead.get() });
    // The component made for row 0 is handed back for row 3, past the single item. release passes
    // ownership to the model, and reset takes back whatever it returns, so the component is freed
    // whether it was reused or replaced.
    std::unique_ptr<juce::Component> made (model.refreshComponentForRow (0, false, nullptr));
    auto* pastTheEnd = dynamic_cast<BrowserListBoxItem*> (model.refreshComponentForRow (3, false, made.release()));
    made.reset (pastTheEnd);
    ASSERT_NE (pastTheEnd, nullptr);
    pastTheEnd->setBounds (0, 0, 300, rowHeight);

    EXPECT_EQ (pastTheEnd->item, nullptr);
    EXPECT_EQ (pastTheEnd->button.item, nullptr);
    EXPECT_EQ (countVisiblePixels (render (*pastTheEnd)), 0);

    click (pastTheEnd->button);
    EXPECT_TRUE (delegate.toggled.empty());
    EXPECT_FALSE (presets.lead->favourite);

    // Painting the row directly, even as selected, also draws nothing for an index past the end.
    const auto image = renderWith (300, rowHeight, [this] (juce::Graphics& g)
                                   { model.paintListBoxItem (3, g, 300, rowHeight, true); });
    EXPECT_EQ (countVisiblePixels (image), 0);
}

TEST_F (PresetListsTest, RowsAlternateWithAGapAndTheSelectedRowIsAccent)
{
    struct Case
    {
        int row;
        bool selected;
        juce::uint32 colour;
    };

    // Rows 0 and 2 share one fill and row 1 gets another. A selected row takes the accent colour
    // whatever its index.
    for (const auto& c : std::vector<Case>{ { 0, false, 0xff252525 }, { 1, false, 0xff2d2d2d }, { 2, false, 0xff252525 }, { 1, true, 0xff00b8f8 } })
    {
        show (asObjects (presets.presets()));
        const auto image = renderWith (300, rowHeight, [&] (juce::Graphics& g)
                                       { model.paintListBoxItem (c.row, g, 300, rowHeight, c.selected); });
        EXPECT_EQ (image.getPixelAt (150, 17), juce::Colour (c.colour)) << c.row;
        // (1, 1) is already filled, while column 0, column 299, row 0 and row 34 stay transparent:
        // a one-pixel gap on every side.
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (c.colour)) << c.row;
        EXPECT_EQ (image.getPixelAt (0, 17).getAlpha(), 0) << "gap at the left";
        EXPECT_EQ (image.getPixelAt (150, 0).getAlpha(), 0) << "gap at the top";
        EXPECT_EQ (image.getPixelAt (299, 17).getAlpha(), 0) << "gap at the right";
        EXPECT_EQ (image.getPixelAt (150, rowHeight - 1).getAlpha(), 0) << "gap at the bottom";
    }
}

TEST_F (PresetListsTest, CollectionIconsDrawThePictureTheStarAndTheFolder)
{
    show (asObjects (presets.collections()));
    // Sampled one pixel up and left of starCentre, the same point the star-click test checks.
    const auto centre = starCentre - 1;

    // Going by the messages below, the collection rows are ALL, USER, FAVOURITES and a pack, at
    // rows 0 to 3.
    const auto allIcon = render (row (0).button);
    const auto userIcon = render (row (1).button);
    const auto favouritesIcon = render (row (2).button);
    const auto packIcon = render (row (3).button);

    EXPECT_EQ (countVisiblePixels (allIcon), 0) << "ALL has no icon";
    // More than a quarter of the icon's pixels must be visible.
    EXPECT_GT (countVisiblePixels (userIcon), userIcon.getWidth() * userIcon.getHeight() / 4) << "the USER picture fills its box";
    EXPECT_TRUE (coloursMatch (favouritesIcon.getPixelAt (centre, centre), white)) << "the FAVOURITES star is filled";
    EXPECT_EQ (packIcon.getPixelAt (centre, centre).getAlpha(), 0) << "the folder is an outline";
    EXPECT_GT (countVisiblePixels (packIcon), 0);
}

TEST_F (PresetListsTest, ALongNameEndsInAnEllipsis)
{
    Preset longName ("A NAME FAR TOO LONG FOR THE NARROW ROW IT SITS IN", &presets.user, {}, {});
    show ({ &longName });
    // Narrowing the list to 160 pixels after show needs another updateContent, so the row is laid
    // out again at the new width.
    list.setBounds (0, 0, 160, 2 * rowHeight);
    list.updateContent();

    // Shortened, the name still runs to the row's right end instead of being cut off.
    const auto image = render (row (0));
    // x >= 120 is the last quarter of the 160-pixel row.
    const auto inLastQuarter = countPixels (image, [] (juce::Colour c, int x, int)
                                            { return x >= 120 && c.getAlpha() > 0; });
    EXPECT_GT (inLastQuarter, 0);
    // Also writes the row, over a solid backdrop, to a PNG file; the test fails if writing fails.
    EXPECT_TRUE (writeSurfacePng (row (0), "browser-row-ellipsis.png", juce::Colour (0xff252525)));
}
} // namespace

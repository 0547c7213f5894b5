/*
 * Tests PageSelector, a row of toggle buttons with one per page name, which reports clicks to a
 * delegate. The fixture places a selector with a recording delegate on the editor at 502 x 30, and
 * tabs fill the area inside a one-pixel border, so five pages get 100-pixel tabs. setPages appends
 * tabs to those already present and turns on the tab at the given index; an index out of range
 * leaves every tab off. A click turns its own tab on and the others off, and reports the tab's
 * index within the whole row.
 */
#include "MetricsEditor.h"
#include "SurfaceTestSupport.h"

#include "ui/framework/overlays/PageSelector.h"

namespace
{
// Five page names; at 502 pixels wide their tabs fill the 500 pixels inside the border exactly.
const std::vector<std::string> fivePages{ "PITCH", "VOICES", "MIDI", "MODULATION", "SEQUENCER" };

// Keeps every index reported by a click, in order.
class RecordingPageDelegate final : public PageSelectorDelegate
{
public:
    void pageSelected (int pageIndex) override { reported.push_back (pageIndex); }

    std::vector<int> reported;
};

class PageSelectorTest : public GuiTest
{
protected:
    PageSelectorTest()
    {
        editor.addAndMakeVisible (selector);
        // Laid out before setPages in most tests, so new tabs are sized against these bounds.
        selector.setBounds (0, 0, 502, 30);
    }

    ~PageSelectorTest() override { editor.removeAllChildren(); }

    // The toggle state of each tab, from left to right.
    std::vector<bool> toggleStates() const
    {
        std::vector<bool> states;

        for (const auto& button : selector.getButtons())
            states.push_back (button->getToggleState());

        return states;
    }

    MetricsEditor editor{ 360.0f };
    RecordingPageDelegate delegate;
    PageSelector selector{ &delegate };
};

TEST_F (PageSelectorTest, FivePagesAt502PixelsAreHundredPixelTabsFromXOne)
{
    selector.setPages (fivePages, 0);

    ASSERT_EQ (selector.getButtons().size(), fivePages.size());

    for (size_t i = 0; i < fivePages.size(); ++i)
    {
        const auto& button = *selector.getButtons()[i];
        // Tab i starts at 1 + 100 * i, one pixel below the top, and is 100 x 28, which leaves one
        // pixel on each side of the 30-pixel height.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (1 + 100 * static_cast<int> (i), 1, 100, 28)) << "tab " << i;
        EXPECT_EQ (button.getButtonText(), juce::String (fivePages[i]));
    }

    EXPECT_TRUE (writeSurfacePng (selector, "page-selector.png"));
}

TEST_F (PageSelectorTest, TabsShareTheWidthLeftOfTheOnePixelBorder)
{
    struct Case
    {
        int width, height, tabs;
        std::vector<int> xs;
        int tabWidth, tabHeight;
    };

    // The step is the inner width divided by the tab count, and each x is 1 plus the step times
    // the index, truncated. At 12 pixels the inner width is 10, so x is 1, 4 (from 4.33) and 7
    // (from 7.67), with tabs 3 wide. At 2 x 2 nothing is left inside the border, so every tab sits
    // at (1, 1) with zero size.
    const std::vector<Case> cases{
        { 302, 20, 3, { 1, 101, 201 }, 100, 18 },
        { 12, 20, 3, { 1, 4, 7 }, 3, 18 }, // 10 / 3: the step accumulates in float
        { 2, 2, 2, { 1, 1 }, 0, 0 },       // no room: empty tabs, no negative sizes
    };

    for (const auto& c : cases)
    {
        // No delegate and no parent; only the layout is checked.
        PageSelector local (nullptr);
        local.setSize (c.width, c.height);
        local.setPages (std::vector<std::string> (static_cast<size_t> (c.tabs), "P"), 0);

        for (int i = 0; i < c.tabs; ++i)
            EXPECT_EQ (local.getButtons()[static_cast<size_t> (i)]->getBounds(), juce::Rectangle<int> (c.xs[static_cast<size_t> (i)], 1, c.tabWidth, c.tabHeight))
                << c.width << " x " << c.height << ", tab " << i;
    }
}

TEST_F (PageSelectorTest, OnlyTheSelectedTabStartsOnAndAnIndexOutOfRangeLeavesAllOff)
{
    struct Case
    {
        int selected;
        std::vector<bool> states;
    };

    // Indices 5 and -1 lie outside 0..4 and leave every tab off.
    const std::vector<Case> cases{
        { 0, { true, false, false, false, false } },
        { 4, { false, false, false, false, true } },
        { 5, { false, false, false, false, false } },
        { -1, { false, false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        PageSelector local (&delegate);
        editor.addAndMakeVisible (local);
        local.setPages (fivePages, c.selected);
        std::vector<bool> states;

        for (const auto& button : local.getButtons())
            states.push_back (button->getToggleState());

        EXPECT_EQ (states, c.states) << "selected " << c.selected;
        editor.removeChildComponent (&local);
    }

    // setPages makes no report to the delegate; only the clicks in other tests do.
    EXPECT_TRUE (delegate.reported.empty());
}

TEST_F (PageSelectorTest, ClicksReportTheTabAndTheTabThatIsOnReportsAgain)
{
    // 7 is out of range, so all tabs start off.
    selector.setPages (fivePages, 7);

    click (*selector.getButtons()[2]);
    EXPECT_EQ (toggleStates(), (std::vector<bool>{ false, false, true, false, false }));
    // Clicking the tab that is already on reports it again, which gives 2 twice.
    click (*selector.getButtons()[2]);
    click (*selector.getButtons()[4]);

    EXPECT_EQ (delegate.reported, (std::vector<int>{ 2, 2, 4 }));
    EXPECT_EQ (toggleStates(), (std::vector<bool>{ false, false, false, false, true }));
}

TEST_F (PageSelectorTest, WithoutADelegateAClickOnlySwitchesTheTab)
{
    PageSelector local (nullptr);
    editor.addAndMakeVisible (local);
    local.setBounds (0, 0, 200, 20);
    local.setPages ({ "A", "B" }, 0);

    // Without a delegate, a click still moves the on state to the clicked tab.
    click (*local.getButtons()[1]);

    EXPECT_TRUE (local.getButtons()[1]->getToggleState());
    EXPECT_FALSE (local.getButtons()[0]->getToggleState());
    editor.removeChildComponent (&local);
}

TEST_F (PageSelectorTest, TheOnTabIsLightWithDarkTextAndTheOthersAccentShadedWithWhiteText)
{
    selector.setPages (fivePages, 1);
    const auto image = render (selector);

    const auto tabPixels = [&] (int tab, const std::function<bool (juce::Colour)>& test)
    {
        const auto bounds = selector.getButtons()[static_cast<size_t> (tab)]->getBounds();
        return countPixels (image, [&] (juce::Colour c, int x, int y)
                            { return bounds.contains (x, y) && test (c); });
    };
    const auto isLight = [] (juce::Colour c)
    { return c == juce::Colour (0xffeee2df); };
    // Text is thin and antialiased: count the pixels well on its side of the fill.
    const auto isDarkText = [] (juce::Colour c)
    { return c.getAlpha() == 255 && c.getRed() < 0x80 && c.getGreen() < 0x80 && c.getBlue() < 0x80; };
    const auto isWhite = [] (juce::Colour c)
    { return c.getAlpha() > 0x80 && c.getRed() > 0xc0 && c.getGreen() > 0xc0 && c.getBlue() > 0xc0; };
    const auto isAccentShade = [] (juce::Colour c)
    { return c.getAlpha() > 0 && c.getBlue() > c.getRed() + 0x40 && c.getBlue() >= c.getGreen(); };

    // (110, 3) lies inside tab 1, which spans x 101 to 200.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (110, 3), juce::Colour (0xffeee2df)));
    // A tab holds 100 x 28 = 2800 pixels, so more than 2000 of one colour means that colour is the
    // tab's fill.
    EXPECT_GT (tabPixels (1, isLight), 2000);
    EXPECT_GT (tabPixels (1, isDarkText), 10);
    EXPECT_EQ (tabPixels (1, isAccentShade), 0);

    for (const int tab : { 0, 2, 3, 4 })
    {
        EXPECT_GT (tabPixels (tab, isAccentShade), 2000) << "tab " << tab;
        EXPECT_GT (tabPixels (tab, isWhite), 10) << "tab " << tab;
        EXPECT_EQ (tabPixels (tab, isLight), 0) << "tab " << tab;
    }
}

TEST_F (PageSelectorTest, ASecondCallAppendsTabsThatReportTheirPlaceInTheRow)
{
    selector.setPages ({ "A", "B" }, 0);
    // The second call appends C, D and E as tabs 2 to 4. With -1 it turns none of them on, so tab
    // 0 from the first call stays on.
    selector.setPages ({ "C", "D", "E" }, -1);

    ASSERT_EQ (selector.getButtons().size(), 5u);
    EXPECT_EQ (selector.getButtons()[2]->getButtonText(), "C");
    // All five tabs are laid out in one row, so tab 4 sits at 1 + 4 * 100 = 401.
    EXPECT_EQ (selector.getButtons()[4]->getBounds(), juce::Rectangle<int> (401, 1, 100, 28));
    EXPECT_EQ (toggleStates(), (std::vector<bool>{ true, false, false, false, false }));

    click (*selector.getButtons()[3]);
    // Tab 3 reports 3, its place in the whole row, not 1 within the second call.
    EXPECT_EQ (delegate.reported, std::vector<int>{ 3 });
    EXPECT_EQ (toggleStates(), (std::vector<bool>{ false, false, false, true, false }));
}

TEST_F (PageSelectorTest, NoNamesAddNoTab)
{
    selector.setPages ({}, 0);
    EXPECT_TRUE (selector.getButtons().empty());
    // Even with no size and no names, the selector has no child components.
    selector.setSize (0, 0);
    EXPECT_EQ (selector.getNumChildComponents(), 0);
}
} // namespace

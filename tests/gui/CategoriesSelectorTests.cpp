/*
 * Checks CategoriesSelector, which turns a list of category names into toggle buttons and reports
 * the selection to its delegate. The fixture places a selector in an editor and wires a recording
 * delegate before the names are given. Tests find buttons by their upper-cased labels, then lay
 * the buttons out, click them or set the selection directly. They compare the delegate's reports,
 * the selector's selectedCategories and which buttons are on. Stand-alone tests start JUCE
 * themselves and cover a non-ASCII name, a label wider than the selector, and empty or unsized
 * selectors.
 */
#include "MetricsEditor.h"
#include "SurfaceTestSupport.h"

#include "presets/CategoriesSelector.h"

namespace
{
// Eight names whose labels give layout weights (label length plus one) from 4 to 10 in the tests
// below.
const std::vector<juce::String> productCategories{ "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" };

// Keeps every report the selector sends, in the order received, so a test can compare the whole
// sequence.
class RecordingCategoriesDelegate final : public CategoriesSelectorDelegate
{
public:
    void categoriesChanged (std::vector<juce::String> categories) override { reports.push_back (std::move (categories)); }

    std::vector<std::vector<juce::String>> reports;
};

using Names = std::vector<juce::String>;

class CategoriesSelectorTest : public GuiTest
{
protected:
    CategoriesSelectorTest()
    {
        // The delegate is set before setCategories, so a report sent during setup would be
        // recorded too.
        selector.delegate = &delegate;
        editor.addAndMakeVisible (selector);
        selector.setCategories (productCategories);
    }

    ~CategoriesSelectorTest() override { editor.removeAllChildren(); }

    // Looks a button up by its displayed label; the caller must pass the upper-cased form.
    juce::ToggleButton& button (const juce::String& label)
    {
        for (auto& b : selector.getButtons())
            if (b->getButtonText() == label)
                return *b;

        // A missing label marks the test failed without stopping it, and the first button is
        // returned so the caller still gets a reference.
        ADD_FAILURE() << "no button " << label;
        return *selector.getButtons().front();
    }

    // Labels of the buttons that are on, in button order rather than in the order they were
    // switched on.
    std::vector<juce::String> buttonsOn() const
    {
        std::vector<juce::String> on;

        for (const auto& b : selector.getButtons())
            if (b->getToggleState())
                on.push_back (b->getButtonText());

        return on;
    }

    MetricsEditor editor{ 360.0f };
    RecordingCategoriesDelegate delegate;
    CategoriesSelector selector;
};

TEST_F (CategoriesSelectorTest, LabelsAreTheNamesUpperCasedInOrder)
{
    Names labels;

    for (const auto& b : selector.getButtons())
        labels.push_back (b->getButtonText());

    EXPECT_EQ (labels, (Names{ "TUNE", "DOUBLE", "HARMONIZE", "MORPH", "UTILITY", "SEQUENCE", "MIDI", "MPE" }));
}

TEST_F (CategoriesSelectorTest, WrappedRowsHoldFourCategoriesEachCentred)
{
    // 570 px: a label of weight 9.5 takes 190 px, so one weight unit is 20 px.
    selector.setBounds (0, 0, 570, 60);

    struct Case
    {
        juce::String label;
        int x, y, width;
    };

    // Row one has weights 5+7+10+6 = 28 units, 560 px, leaving 10 px, so it starts at x = 5. Row
    // two has 8+9+5+4 = 26 units, 520 px, so it starts at (570 - 520) / 2 = 25. Each row takes
    // half of the 60 px height.
    const std::vector<Case> cases{
        { "TUNE", 5, 0, 100 },
        { "DOUBLE", 105, 0, 140 },
        { "HARMONIZE", 245, 0, 200 },
        { "MORPH", 445, 0, 120 },
        { "UTILITY", 25, 30, 160 },
        { "SEQUENCE", 185, 30, 180 },
        { "MIDI", 365, 30, 100 },
        { "MPE", 465, 30, 80 },
    };

    for (const auto& c : cases)
    {
        const auto bounds = button (c.label).getBounds();
        // Float shares truncate to whole pixels, so a size may land one below its exact value.
        EXPECT_NEAR (bounds.getX(), c.x, 1) << c.label;
        EXPECT_EQ (bounds.getY(), c.y) << c.label;
        EXPECT_NEAR (bounds.getWidth(), c.width, 1) << c.label;
        EXPECT_EQ (bounds.getHeight(), 30) << c.label;
    }

    EXPECT_TRUE (writeSurfacePng (selector, "categories-wrapped.png"));
}

TEST_F (CategoriesSelectorTest, OneRowGivesWidthsInTheRatioOfLabelLengthPlusOne)
{
    selector.singleRow = true;
    selector.setBounds (0, 0, 540, 42);

    // Label length plus one: TUNE 5, DOUBLE 7, HARMONIZE 10 and so on, 54 units in all across 540
    // px. One unit is therefore 10 px, and each button starts where the previous one ended.
    const std::vector<int> weights{ 5, 7, 10, 6, 8, 9, 5, 4 };
    const auto& buttons = selector.getButtons();
    ASSERT_EQ (buttons.size(), weights.size());
    float exactX = 0.0f;

    for (size_t i = 0; i < weights.size(); ++i)
    {
        const auto exactWidth = 10.0f * static_cast<float> (weights[i]);
        const auto bounds = buttons[i]->getBounds();
        EXPECT_NEAR (bounds.getX(), exactX, 1.0f) << buttons[i]->getButtonText();
        EXPECT_NEAR (bounds.getWidth(), exactWidth, 1.0f) << buttons[i]->getButtonText();
        EXPECT_EQ (bounds.getY(), 0);
        EXPECT_EQ (bounds.getHeight(), 42);
        exactX += exactWidth;
    }

    // Two buttons are switched on only so the saved picture shows selected and unselected states
    // side by side.
    click (button ("DOUBLE"));
    click (button ("MPE"));
    EXPECT_TRUE (writeSurfacePng (selector, "categories-row.png"));
}

TEST_F (CategoriesSelectorTest, ClicksReportTheSelectionInTheOrderSwitchedOn)
{
    selector.setBounds (0, 0, 570, 60);

    click (button ("MIDI"));
    click (button ("TUNE"));
    click (button ("MIDI"));

    // Reports carry lower-case names. MIDI on gives midi, then tune is appended, then switching
    // MIDI off leaves only tune.
    EXPECT_EQ (delegate.reports, (std::vector<Names>{ Names{ "midi" }, Names{ "midi", "tune" }, Names{ "tune" } }));
    EXPECT_EQ (selector.selectedCategories, Names{ "tune" });
    EXPECT_EQ (buttonsOn(), Names{ "TUNE" });
}

TEST_F (CategoriesSelectorTest, SettingTheSelectionReportsNothingAndLaterClicksBuildOnIt)
{
    click (button ("TUNE"));
    click (button ("MPE"));
    // Earlier reports are dropped so that only what follows setSelectedCategories is checked.
    delegate.reports.clear();

    selector.setSelectedCategories ({ "double" });

    EXPECT_TRUE (delegate.reports.empty());
    EXPECT_EQ (buttonsOn(), Names{ "DOUBLE" });

    click (button ("TUNE"));
    // The click appends to the selection that was set, not to the one the earlier clicks built.
    EXPECT_EQ (delegate.reports, std::vector<Names>{ (Names{ "double", "tune" }) });
}

TEST_F (CategoriesSelectorTest, ANameWithoutAButtonStaysSelected)
{
    selector.setSelectedCategories ({ "ambient", "double" });

    EXPECT_EQ (buttonsOn(), Names{ "DOUBLE" });
    EXPECT_EQ (selector.selectedCategories, (Names{ "ambient", "double" }));

    click (button ("DOUBLE"));
    // Switching DOUBLE off removes only that name, so ambient, which has no button, is still
    // reported.
    EXPECT_EQ (delegate.reports, std::vector<Names>{ Names{ "ambient" } });
}

TEST_F (CategoriesSelectorTest, MatchingIsByTheLowerCasedLabelNotByCaseOfTheGivenName)
{
    // Selections are lower case; an upper-case entry names no category.
    selector.setSelectedCategories ({ "MIDI", "mpe" });
    EXPECT_EQ (buttonsOn(), Names{ "MPE" });
}

TEST (CategoriesSelectorAlone, CasingIsUnicodeAwareAndMatchesNonAsciiNames)
{
    // Without the fixture, JUCE's GUI support is started here for the test's lifetime.
    juce::ScopedJuceInitialiser_GUI gui;
    CategoriesSelector local;
    RecordingCategoriesDelegate delegate;
    local.delegate = &delegate;
    const auto accented = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9nergie")); // "énergie"
    local.setCategories ({ accented });

    EXPECT_EQ (local.getButtons().front()->getButtonText(), accented.toUpperCase());
    local.setSelectedCategories ({ accented });
    EXPECT_TRUE (local.getButtons().front()->getToggleState());

    local.setSelectedCategories ({});
    // After the selection is cleared the button is off, so the call takes the name as switched off
    // and the report is the empty selection.
    local.categoryToggled (accented, *local.getButtons().front()); // as a click would, after switching
    ASSERT_EQ (delegate.reports.size(), 1u);
    EXPECT_TRUE (delegate.reports.front().empty());
}

TEST (CategoriesSelectorAlone, ALabelAsWideAsTheSelectorOpensAnEmptyRowThatKeepsItsShare)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CategoriesSelector local;
    // 28 characters: weight 29, wider than the whole selector.
    local.setCategories ({ "a category name of 28 chars.", "tune" });
    local.setBounds (0, 0, 300, 90);

    const auto& buttons = local.getButtons();
    // There are three rows of 30 px: the first stays empty, the long label fills the second and
    // tune goes to the third.
    EXPECT_EQ (buttons[0]->getY(), 30);
    EXPECT_EQ (buttons[0]->getHeight(), 30);
    EXPECT_EQ (buttons[1]->getY(), 60);
    // Expected x: tune's weight 5 at 300 / 28.5 px a unit is about 52.6 px wide, and centring
    // gives (300 - 52.6) / 2, about 123.7.
    EXPECT_NEAR (buttons[1]->getX(), (300 - 5 * 300 / 28.5) / 2, 1);
}

TEST (CategoriesSelectorAlone, NoCategoriesOrNoSizeLaysOutNothingAndReportsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // Each check runs for both the wrapped and the single-row layout.
    for (const bool singleRow : { false, true })
    {
        CategoriesSelector empty;
        RecordingCategoriesDelegate delegate;
        empty.delegate = &delegate;
        empty.singleRow = singleRow;
        empty.setCategories ({});
        empty.setBounds (0, 0, 300, 40);
        empty.setSelectedCategories ({ "tune" });

        EXPECT_TRUE (empty.getButtons().empty());
        EXPECT_TRUE (delegate.reports.empty());
        // With no buttons nothing is drawn, and setSelectedCategories sends no report.
        EXPECT_EQ (countVisiblePixels (render (empty)), 0);

        CategoriesSelector unsized;
        unsized.singleRow = singleRow;
        unsized.setCategories (productCategories);
        // At zero size the buttons still exist, each with empty bounds.
        unsized.setBounds (0, 0, 0, 0);

        for (const auto& b : unsized.getButtons())
            EXPECT_TRUE (b->getBounds().isEmpty());
    }
}
} // namespace

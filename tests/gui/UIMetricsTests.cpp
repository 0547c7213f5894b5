/*
 * Tests the size rules views get from the editor they sit in: a content fraction set by which
 * strips the editor shows, and margins, insets and font height that grow with the window's current
 * height. Views outside any editor, and initial heights that are zero, negative, NaN or infinite,
 * fall back to 1. Each case builds a MetricsEditor, nests views in it and reads the scaled values
 * through the free helper functions.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include <limits>

namespace
{
class UIMetricsTest : public GuiTest
{
};

// One row of expected values for an editor built at initialHeight, with or without the page
// selector and performance strip, then resized to currentHeight.
struct MetricsCase
{
    const char* name;
    float initialHeight;
    bool pageSelector;
    bool performanceStrip;
    float currentHeight;
    float contentFraction;
    float smallMargin;
    float halfSmallMargin;
    float doubleInset;
    float fontHeight;
};

// The expected values are rounded to four places, so comparisons allow 0.005.
constexpr float tolerance = 0.005f;
} // namespace

TEST_F (UIMetricsTest, OutsideAnyEditorEverySizeIsOnePixel)
{
    juce::Component view;
    const auto& metrics = getUIMetrics (view);

    // Every raw field reads 1, and scaling 1 gives 1 again.
    for (const auto field : { metrics.initialHeight, metrics.currentHeight, metrics.smallMargin, metrics.textHeight, metrics.inset, metrics.headerHeight, metrics.pageSelectorHeight, metrics.performanceHeight, metrics.contentFraction })
    {
        EXPECT_EQ (field, 1.0f);
        EXPECT_EQ (metrics.scaled (field), 1.0f);
    }

    EXPECT_EQ (scaledSmallMargin (view), 1.0f);
    // Half margin and double inset keep their ratios to the margin, 0.5 and 2.
    EXPECT_EQ (scaledHalfSmallMargin (view), 0.5f);
    EXPECT_EQ (scaledDoubleInset (view), 2.0f);
    EXPECT_EQ (getUIFont (view).getHeight(), 1.0f);
}

TEST_F (UIMetricsTest, ViewsMeasureThemselvesInTheirEditorsMetrics)
{
    // Both strips leave 250/360 of the height, the page selector alone 300/360, the header alone
    // 325/360. Sizes track the current height: 1440 doubles every figure at 720, while at 180 the
    // font falls to a quarter, 6.9444, but margin, half margin and double inset stop at 1, 0.5 and
    // 2.
    const MetricsCase cases[] = {
        // name, H0, pages, strip, height, fraction, margin, half, 2 x inset, font
        { "all strips at H0", 720.0f, true, true, 720.0f, 250.0f / 360.0f, 2.0833f, 1.0417f, 6.1111f, 27.7778f },
        { "all strips at twice H0", 720.0f, true, true, 1440.0f, 250.0f / 360.0f, 4.1667f, 2.0833f, 12.2222f, 55.5556f },
        { "all strips at a quarter", 720.0f, true, true, 180.0f, 250.0f / 360.0f, 1.0f, 0.5f, 2.0f, 6.9444f },
        { "header only", 720.0f, false, false, 720.0f, 325.0f / 360.0f, 2.7083f, 1.3542f, 7.9444f, 36.1111f },
        { "small window", 360.0f, true, false, 360.0f, 300.0f / 360.0f, 1.25f, 0.625f, 3.6667f, 16.6667f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MetricsEditor editor (c.initialHeight, c.pageSelector, c.performanceStrip);
        juce::Component section, view;
        editor.addAndMakeVisible (section);
        section.addAndMakeVisible (view);
        // Only the height matters here; the width stays as built.
        editor.setSize (editor.getWidth(), static_cast<int> (c.currentHeight));

        EXPECT_NEAR (getUIMetrics (view).contentFraction, c.contentFraction, 1.0e-6f);
        EXPECT_NEAR (scaledSmallMargin (view), c.smallMargin, tolerance);
        EXPECT_NEAR (scaledHalfSmallMargin (view), c.halfSmallMargin, tolerance);
        EXPECT_NEAR (scaledDoubleInset (view), c.doubleInset, tolerance);
        EXPECT_NEAR (getUIFont (view).getHeight(), c.fontHeight, tolerance);
        // The editor itself answers with its own uiMetrics member, not a copy.
        EXPECT_EQ (&getUIMetrics (editor), &editor.uiMetrics);
    }
}

TEST_F (UIMetricsTest, EachEditorKeepsItsOwnMetrics)
{
    MetricsEditor big (720.0f);
    MetricsEditor small (360.0f, false, false);
    juce::Component bigView, smallView;
    big.addAndMakeVisible (bigView);
    small.addAndMakeVisible (smallView);

    const auto bigMargin = scaledSmallMargin (bigView);
    const auto smallMargin = scaledSmallMargin (smallView);
    EXPECT_NEAR (bigMargin, 2.0833f, tolerance);
    // The small editor has no strips: 325/360 x 1.5 = 1.354.
    EXPECT_NEAR (smallMargin, 325.0f / 360.0f * 1.5f, tolerance);

    // Resizing one window leaves the other's views as they were.
    big.setSize (big.getWidth(), 1440);
    EXPECT_NEAR (scaledSmallMargin (bigView), 2.0f * bigMargin, tolerance);
    EXPECT_EQ (scaledSmallMargin (smallView), smallMargin);
    EXPECT_NEAR (getUIFont (smallView).getHeight(), 325.0f / 360.0f * 20.0f, tolerance);

    // A view moved to the other window takes that window's metrics.
    small.addAndMakeVisible (bigView);
    // Metrics are looked up through the view's current parent on each call, not kept in the view.
    EXPECT_EQ (scaledSmallMargin (bigView), smallMargin);
}

TEST_F (UIMetricsTest, AWindowWithoutHeightKeepsTheDefaults)
{
    // Each invalid height, NaN and infinity included, gives the all-ones defaults.
    for (const auto h0 : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (h0);
        const auto metrics = UIMetrics::forInitialHeight (h0, true, true);
        EXPECT_EQ (metrics.initialHeight, 1.0f);
        EXPECT_EQ (metrics.contentFraction, 1.0f);
        EXPECT_EQ (metrics.scaled (metrics.smallMargin), 1.0f);
        EXPECT_EQ (metrics.fontHeight(), 1.0f);
    }
}

TEST_F (UIMetricsTest, TheUIFontIsAFreshCopyEachCall)
{
    MetricsEditor editor (720.0f);
    juce::Component view;
    editor.addAndMakeVisible (view);

    auto font = getUIFont (view);
    // Changing the returned copy leaves the editor's font at 27.7778.
    font.setHeight (3.0f);
    EXPECT_NEAR (getUIFont (view).getHeight(), 27.7778f, tolerance);
}

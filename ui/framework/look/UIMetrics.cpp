/*
 * Works out an editor's sizes from its initial height and turns them into pixels at its present
 * height. forInitialHeight fills the record, and scaled and fontHeight multiply by currentHeight /
 * initialHeight and by the content share. Views find the record by walking up to the nearest
 * UIMetricsOwner, and the free helpers are shortcuts over getUIMetrics for the common margins and
 * the UI font.
 */
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
// Every metric is a multiple of u = H0 / 360.
constexpr float heightInUnits = 360.0f;
constexpr float smallMarginUnits = 1.5f;
constexpr float textHeightUnits = 20.0f;
constexpr float insetUnits = 2.2f;
constexpr float headerUnits = 35.0f;
constexpr float pageSelectorUnits = 25.0f;
constexpr float performanceUnits = 50.0f;

constexpr double smallestScaledSize = 1.0;
const UIMetrics defaultMetrics;
} // namespace

UIMetrics UIMetrics::forInitialHeight (float h0, bool hasPageSelector, bool hasPerformanceStrip) noexcept
{
    // A window with no height has nothing to scale from: every ratio would divide by zero.
    if (! (h0 > 0.0f && std::isfinite (h0)))
        return {};

    // For h0 = 720, u = 2, giving a 3 px small margin, 40 px text and a 70 px header. With both
    // strips, 50 + 100 px more, so contentFraction = (720 − 220) / 720 ≈ 0.69.
    const auto u = h0 / heightInUnits;

    UIMetrics m;
    m.initialHeight = h0;
    m.currentHeight = h0;
    m.smallMargin = smallMarginUnits * u;
    m.textHeight = textHeightUnits * u;
    m.inset = insetUnits * u;
    m.headerHeight = headerUnits * u;
    m.pageSelectorHeight = hasPageSelector ? pageSelectorUnits * u : 0.0f;
    m.performanceHeight = hasPerformanceStrip ? performanceUnits * u : 0.0f;
    m.contentFraction = (h0 - m.headerHeight - m.pageSelectorHeight - m.performanceHeight) / h0;
    return m;
}

float UIMetrics::scaled (float m) const noexcept
{
    const float ratio = currentHeight / initialHeight;
    // With those metrics at a present height of 360: 0.5 × 0.69 × 3 ≈ 1.04 px. Any smaller result
    // is floored at 1.
    const float size = ratio * (contentFraction * m);
    return static_cast<float> (std::max (smallestScaledSize, static_cast<double> (size)));
}

float UIMetrics::fontHeight() const noexcept
{
    const float ratio = currentHeight / initialHeight;
    return ratio * (contentFraction * textHeight);
}

float UIMetrics::designScale() const noexcept
{
    const auto scale = currentHeight / designHeight;
    // The quotient is checked afterwards, so a zero, infinite or NaN scale from a bad height falls
    // back to 1.
    return currentHeight > 0.0f && designHeight > 0.0f && std::isfinite (scale) ? scale : 1.0f;
}

const UIMetrics& getUIMetrics (const juce::Component& component) noexcept
{
    // The search starts at the component itself, so an owner measures with its own record; the
    // nearest owner wins.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* owner = dynamic_cast<const UIMetricsOwner*> (c))
            return owner->uiMetrics;

    // A static record of defaults, so the returned reference stays valid.
    return defaultMetrics;
}

juce::Font getUIFont (const juce::Component& component)
{
    return getUITypeface().withHeight (getUIMetrics (component).fontHeight());
}

juce::Font getUITypeface()
{
    // Cheap while an editor or a look-and-feel holds the fonts, as one always does when
    // anything is drawn; the copy keeps its typeface for as long as the caller needs it.
    const juce::SharedResourcePointer<EmbeddedFonts> fonts;
    return fonts->getLight();
}

void setBoundsTruncated (juce::Component& component, float x, float y, float width, float height)
{
    component.setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height));
}

float scaledSmallMargin (const juce::Component& component) noexcept
{
    const auto& m = getUIMetrics (component);
    return m.scaled (m.smallMargin);
}

float scaledHalfSmallMargin (const juce::Component& component) noexcept
{
    return 0.5f * scaledSmallMargin (component);
}

float scaledDoubleInset (const juce::Component& component) noexcept
{
    const auto& m = getUIMetrics (component);
    return 2.0f * m.scaled (m.inset);
}

/*
 * Draws a column of round lamps whose count and level storage are kept the same length, turning
 * each lamp's level into an alpha when painting.
 */
#include "ui/framework/views/LEDView.h"

namespace
{
constexpr float levelShare = 0.6f;
constexpr float darkAlpha = 0.4f;
constexpr float diameterShareOfWidth = 0.6f;
} // namespace

void LEDView::setLedCount (int count)
{
    ledCount = std::max (count, 0);
    // assign resets every lamp to level 0, including lamps that already existed.
    levels.assign (static_cast<size_t> (ledCount), 0.0f);
}

void LEDView::setLevel (int index, float level) noexcept
{
    if (index >= 0 && index < static_cast<int> (levels.size()))
        levels[static_cast<size_t> (index)] = level;
}

float LEDView::getLevel (int index) const noexcept
{
    if (index >= 0 && index < static_cast<int> (levels.size()))
        return levels[static_cast<size_t> (index)];

    return 0.0f;
}

float LEDView::alphaFor (float level) noexcept
{
    // Level 0 keeps alpha 0.4, level 0.5 gives 0.7 and level 1 gives 1.0; anything above 1 clamps.
    return juce::jlimit (0.0f, 1.0f, level * levelShare + darkAlpha);
}

void LEDView::paint (juce::Graphics& g)
{
    const int count = std::min (ledCount, static_cast<int> (levels.size()));

    if (count <= 0)
        return;

    const auto width = static_cast<float> (getWidth());
    const auto cellHeight = static_cast<float> (getHeight()) / static_cast<float> (ledCount);
    // Each lamp is centred in its own cell: width 20, height 100 and four lamps give 25-pixel
    // cells and 12-pixel lamps.
    const auto diameter = std::min (width * diameterShareOfWidth, cellHeight);

    for (int i = 0; i < count; ++i)
    {
        g.setColour (colour.withAlpha (alphaFor (levels[static_cast<size_t> (i)])));
        g.fillEllipse ((width - diameter) * 0.5f, static_cast<float> (i) * cellHeight + (cellHeight - diameter) * 0.5f, diameter, diameter);
    }
}

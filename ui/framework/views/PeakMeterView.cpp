/*
 * Paints one or two meter bars. Each bar is a background rectangle with a filled part whose size
 * comes from fractionFor applied to values. The public flags choose the orientation, bipolar
 * drawing, inversion and narrowing.
 */
#include "ui/framework/views/PeakMeterView.h"

#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr float narrowShare = 0.6f;
constexpr float gapInSmallMargins = 2.0f;
constexpr juce::uint8 backgroundAlpha = 0x26;
constexpr juce::uint8 dimmedAlpha = 0x66;
constexpr double levelFloor = 20.0;
constexpr double levelSpan = 80.0;
constexpr double levelGain = 1.5;
constexpr double pulseRate = 0.016;
constexpr double pulseDepth = 0.2;
constexpr double pulseBase = 0.2;
} // namespace

double PeakMeterView::fractionFor (float value, bool levelScale, bool bipolar) noexcept
{
    if (levelScale)
        return std::min (std::max ((1.0 - (static_cast<double> (value) - levelFloor) / levelSpan) * levelGain, 0.0), 1.0);

    return std::min (std::max (static_cast<double> (value), bipolar ? -1.0 : 0.0), 1.0);
}

float PeakMeterView::pulseAlpha (int count) noexcept
{
    // At rate 0.016 the pulse repeats every 2π / 0.016 repaints, about 393.
    return static_cast<float> ((std::cos (count * pulseRate) + 1.0) * pulseDepth + pulseBase);
}

void PeakMeterView::paint (juce::Graphics& g)
{
    const int barCount = stereo ? 2 : 1;
    const auto fullHeight = static_cast<float> (getHeight());
    const auto gap = gapInSmallMargins * scaledSmallMargin (*this);

    for (int i = 0; i < barCount; ++i)
    {
        int span = getWidth();

        if (! horizontal && narrow)
            span = static_cast<int> (static_cast<float> (span) * narrowShare);

        const auto barWidth = (static_cast<float> (span) - static_cast<float> (barCount - 1) * gap) / static_cast<float> (barCount);
        // The integer half of the unused width centres a narrowed pair. Two bars in 100 pixels,
        // narrowed to 60 with a 4-pixel gap, are each 28 wide and start at 20 and 52.
        const auto x = (barWidth + gap) * static_cast<float> (i) + static_cast<float> ((getWidth() - span) / 2);

        g.setColour (pulsing ? juce::Colours::white.withAlpha (pulseAlpha (frameCount)) : colour.withAlpha (backgroundAlpha));
        g.fillRect (x, 0.0f, barWidth, fullHeight);

        g.setColour (dimmed ? colour.withAlpha (dimmedAlpha) : colour);

        const auto t = static_cast<float> (fractionFor (values[i], levelScale, bipolar));

        if (horizontal)
        {
            g.fillRect (x, 0.0f, barWidth * t, fullHeight);
        }
        else if (bipolar)
        {
            const auto half = fullHeight * 0.5f;

            // Positive values fill upward from the middle and negative ones downward; t = -0.5
            // covers the quarter just below the middle.
            if (t > 0.0f)
                g.fillRect (x, half - half * t, barWidth, half * t);
            else
                g.fillRect (x, half, barWidth, -half * t);
        }
        else if (inverted)
        {
            g.fillRect (x, fullHeight * t, barWidth, fullHeight * (1.0f - t));
        }
        else
        {
            g.fillRect (x, 0.0f, barWidth, fullHeight * t);
        }
    }
}

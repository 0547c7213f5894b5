#pragma once

#include "ui/framework/views/UIView.h"

#include <atomic>

/** One or two level bars fed from the kernel's read-outs by a meter container.
    [message thread] */
class PeakMeterView final : public UIView
{
public:
    PeakMeterView() = default;

    void paint (juce::Graphics& g) override;

    /** The share of the bar a value fills: with the level scale, 46.67 and below are full,
        100 and above empty; otherwise the value itself, from -1 (bipolar) or 0 up to 1. */
    static double fractionFor (float value, bool levelScale, bool bipolar) noexcept;

    /** The background alpha of a pulsing meter after that many repaints: 0.2 to 0.6. */
    static float pulseAlpha (int frameCount) noexcept;

    /** Two bars side by side instead of one. */
    bool stereo = false;
    /** When vertical, the bars use 60 % of the width. */
    bool narrow = true;
    /** Values from -1 to 1, drawn up or down from the middle. */
    bool bipolar = false;
    /** The value is a level mapped by the level scale, not a 0..1 fraction. */
    bool levelScale = true;
    /** Vertical bars take the complementary span, from the fraction's point to the bottom. */
    bool inverted = false;
    /** Bars grow from the left instead of vertically. */
    bool horizontal = false;
    /** The kernel's read-outs of the meter's index (one float, two when stereo); not owned. */
    std::atomic<float>* source = nullptr;
    /** The values drawn, copied from source by the container. */
    float values[2] = { -1.0f, -1.0f };
    /** The container's record of stereo, so that it repaints when it changes. */
    bool lastStereo = false;
    /** The bar background pulses. */
    bool pulsing = false;
    /** Repaints while pulsing; drives the pulse. */
    int frameCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakMeterView)
};

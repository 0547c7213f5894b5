#pragma once

#include "ui/framework/views/UIView.h"

#include <atomic>
#include <vector>

/** A column of round lamps whose brightness an LED container writes from the kernel's
    read-outs. The lamp count and the level storage change together, so drawing never reads
    past the levels. [message thread] */
class LEDView final : public UIView
{
public:
    LEDView() = default;

    void paint (juce::Graphics& g) override;

    /** Sizes the lamp column and its levels together; a negative count is taken as none.
        New lamps start dark. */
    void setLedCount (int count);
    int getLedCount() const noexcept { return ledCount; }

    /** Brightness of lamp index, 0 to 1; ignored for a lamp that does not exist. */
    void setLevel (int index, float level) noexcept;
    /** Brightness of lamp index; 0 for a lamp that does not exist. */
    float getLevel (int index) const noexcept;

    /** The alpha a lamp of that level is drawn with: a dark lamp keeps 40 %. */
    static float alphaFor (float level) noexcept;

    /** The kernel's read-outs, one per lamp; not owned. */
    std::atomic<float>* source = nullptr;
    /** Flash-and-fade mode of the container. */
    bool decaying = false;

private:
    std::vector<float> levels = std::vector<float> (1, 0.0f);
    int ledCount = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDView)
};

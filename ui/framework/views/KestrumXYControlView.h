#pragma once

#include "ui/framework/views/XYControlView.h"

#include <memory>

/** A pad that engages a third, hold parameter only while the left button is held: a press
    sets it to 1, its release to 0. While engaged it shows a time read-out taken from the
    vertical position and a preview of a decay curve shaped by the horizontal one, under a
    swirl over a rounded square. [message thread] */
class KestrumXYControlView final : public XYControlView
{
public:
    KestrumXYControlView();
    /** A pad destroyed while pressed lets its hold go, so that nothing stays engaged. */
    ~KestrumXYControlView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void refresh() override;

    /** The hold parameter's value in its own range; 0 without one. */
    float getHoldValue() const;
    /** The read-out for vertical position y: whole milliseconds from 50 at the bottom to
        2000 at the top, then "ms". */
    static juce::String timeTextFor (float y);
    /** The preview curve's exponent for horizontal position x: 1 at the centre, down to
        1 / 2.2 on the right and up to 5 on the left. */
    static float curveExponentFor (float x) noexcept;
    /** The centred rounded square, larger while the hold is engaged. */
    juce::Rectangle<float> getSquareBounds() const;

    /** The hold parameter's range and ID, as the axes have theirs. */
    AxisBinding holdRange;
    /** The tree's hold parameter; not owned, null until attached. */
    juce::RangedAudioParameter* holdParameter = nullptr;
    /** How much of a full turn of the swirl is revealed; -1 reveals all of it. */
    float progress = -1.0f;
    /** Pulses the background and repaints on every refresh. */
    bool animating = false;
    /** Refreshes that repainted; drives the pulse. */
    int frameCount = 0;

    std::unique_ptr<juce::Label> timeLabel;
    /** A second read-out line under the first, kept empty. */
    std::unique_ptr<juce::Label> secondLabel;
    /** The swirl in view coordinates; rebuilt at the first paint after a resize. */
    juce::Path swirlPath;
    float boxHeight = 0.0f;
    float boxWidth = 0.0f;
    float boxMargin = 0.0f;

private:
    void setHoldValue (float value);
    void paintCurvePreview (juce::Graphics& g, float h);
    void paintSwirl (juce::Graphics& g, float w, float h);

    /** A left press engaged the hold and its release has not yet come. */
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumXYControlView)
};

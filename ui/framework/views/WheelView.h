#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The owner of a wheel: told of every position the wheel takes. */
class WheelViewDelegate
{
public:
    virtual ~WheelViewDelegate() = default;

    /** Wheel wheelIndex (0 pitch, 1 modulation) is at value, 0 to 1. [message thread] */
    virtual void wheelMoved (int wheelIndex, float value) = 0;
};

/** The look of a performance wheel: a translucent track with a block a fifth of its
    height that marks the position. */
class WheelLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    WheelLookAndFeel() = default;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelLookAndFeel)
};

/** A vertical pitch or modulation wheel. The pitch wheel springs back to the centre when
    let go. Wheel moves received from the audio thread come in through postValue, which
    stores the value and then raises pendingChanged (release); the editor's timer takes
    the flag with applyPendingValue (acquire) and moves the slider without reporting. */
class WheelView final : public juce::Component, public juce::Slider::Listener
{
public:
    WheelView (WheelViewDelegate* delegate, int wheelIndex);
    ~WheelView() override;

    void resized() override;
    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;

    /** A wheel position received from outside. [audio thread] */
    void postValue (float value) noexcept;
    /** Shows a posted position, if one is waiting; true when it did. [message thread] */
    bool applyPendingValue();

    static constexpr int pitchWheel = 0;
    static constexpr int modulationWheel = 1;

    WheelViewDelegate* delegate;
    WheelLookAndFeel lookAndFeel;
    const int wheelIndex;
    std::unique_ptr<juce::Slider> slider;
    /** [any thread] */
    std::atomic<float> pendingValue{ 0.0f };
    /** [any thread] */
    std::atomic<bool> pendingChanged{ false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelView)
};

/*
 * Shows a vertical performance wheel as a slider from 0 to 1 and reports each position to a
 * delegate along with the wheel's index. User moves reach the delegate through sliderValueChanged.
 * The pitch wheel starts at 0.5 and is sent back there when a drag ends. Positions posted from the
 * audio thread are held in atomics, and applyPendingValue later shows them without reporting them.
 */
#include "ui/framework/views/WheelView.h"

namespace
{
const juce::Colour trackColour (0xff00b8f8);
constexpr juce::uint8 trackAlpha = 0x33;
// 0xff00b8f8 with each channel x 0.9090909.
const juce::Colour thumbColour (0xff00a7e1);
constexpr float cornerSize = 2.0f;
constexpr float thumbShareOfHeight = 0.2f;
constexpr double pitchCentre = 0.5;
} // namespace

void WheelLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = static_cast<float> (slider.getWidth());
    const auto h = static_cast<float> (slider.getHeight());
    const auto v = static_cast<float> (slider.getValue());
    // The value is used directly as a fraction of travel, so the block's top moves from h minus
    // its height at 0 up to 0 at 1; with h 100 the block is 20 high, and at 0.5 its top is at 40.
    const auto thumbHeight = thumbShareOfHeight * h;

    g.setColour (trackColour.withAlpha (trackAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    g.setColour (thumbColour);
    g.fillRoundedRectangle (0.0f, (1.0f - v) * (h - thumbHeight), w, thumbHeight, cornerSize);
}

juce::Slider::SliderLayout WheelLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, slider.getWidth(), slider.getHeight() };
    return layout;
}

WheelView::WheelView (WheelViewDelegate* wheelDelegate, int index)
    : delegate (wheelDelegate)
    , wheelIndex (index)
    , slider (std::make_unique<juce::Slider>())
{
    slider->setLookAndFeel (&lookAndFeel);
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider->setRange (0.0, 1.0);
    slider->addListener (this);
    addAndMakeVisible (*slider);

    // The start values are set without notification, so the delegate hears nothing during
    // construction.
    if (wheelIndex == pitchWheel)
        slider->setValue (pitchCentre, juce::dontSendNotification);
    else
        slider->setValue (0.0, juce::dontSendNotification);
}

WheelView::~WheelView()
{
    // The listener and the look are taken off before the slider is destroyed in the body, ahead of
    // any member.
    slider->removeListener (this);
    slider->setLookAndFeel (nullptr);
    slider.reset();
}

void WheelView::resized()
{
    slider->setBounds (getLocalBounds());
}

void WheelView::sliderValueChanged (juce::Slider* s)
{
    if (delegate != nullptr)
        delegate->wheelMoved (wheelIndex, static_cast<float> (s->getValue()));
}

void WheelView::sliderDragEnded (juce::Slider* s)
{
    // Because the notification is asynchronous, the return to 0.5 reaches the delegate through
    // sliderValueChanged only after the drag's handling has finished.
    if (wheelIndex == pitchWheel)
        s->setValue (pitchCentre, juce::sendNotificationAsync);
}

void WheelView::postValue (float value) noexcept
{
    pendingValue.store (value, std::memory_order_relaxed);
    // The flag is raised last, with release, and pairs with the acquire in applyPendingValue. If
    // several posts arrive between two applies, only the newest is shown.
    pendingChanged.store (true, std::memory_order_release);
}

bool WheelView::applyPendingValue()
{
    if (! pendingChanged.exchange (false, std::memory_order_acquire))
        return false;

    // Shown, not reported: the move came from outside and must not be sent back.
    slider->setValue (pendingValue.load (std::memory_order_relaxed), juce::dontSendNotification);
    return true;
}

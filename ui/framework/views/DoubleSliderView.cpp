/*
 * Draws the two-thumb frequency band and turns mouse presses and drags into writes to the low and
 * high host parameters. Thumb positions are shares of the width, mapped to frequency through
 * frequencyToNote and noteToFrequency, so equal distances stand for equal pitch steps. mouseDown
 * opens an undo step and chooses in dragMode which thumb, or both, the drag moves. mouseDrag and
 * mouseUp then pass the pointer through applyDrag, and mouseUp sets the mode back to dragNone.
 * paint reads the atomic positions and refreshes both labels from the parameters' plain values.
 */
#include "ui/framework/views/DoubleSliderView.h"

#include "core/processing/PitchConversions.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr juce::uint8 highlightAlpha = 0x4c;
constexpr float thumbWidth = 4.0f;
constexpr float thumbTop = 0.15f;
constexpr float thumbHeight = 0.7f;
constexpr float thumbCorner = 1.6f;
constexpr float outlinePerMargin = 0.5f;
} // namespace

DoubleSliderView::DoubleSliderView()
    : lowRange (std::make_unique<AxisBinding>())
    , highRange (std::make_unique<AxisBinding>())
{
    lowLabel.setJustificationType (juce::Justification::centredLeft);
    highLabel.setJustificationType (juce::Justification::centredRight);

    for (auto* label : { &lowLabel, &highLabel })
    {
        label->setInterceptsMouseClicks (false, false);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
}

DoubleSliderView::~DoubleSliderView() = default;

// Works in note units, so a frequency halfway in pitch between minValue and maxValue gives 0.5. A
// range whose ends map to the same note gives 0 instead of dividing by zero.
void DoubleSliderView::frequencyToProportion (float value, float* out, const AxisBinding& range)
{
    const auto low = frequencyToNote (range.minValue);
    const auto span = frequencyToNote (range.maxValue) - low;
    *out = span != 0.0f ? (frequencyToNote (value) - low) / span : 0.0f;
}

// Inverse of frequencyToProportion. It does not clamp p, so setThumb clamps first.
float DoubleSliderView::proportionToFrequency (float p, const AxisBinding& range)
{
    const auto low = frequencyToNote (range.minValue);
    return noteToFrequency (low + p * (frequencyToNote (range.maxValue) - low));
}

void DoubleSliderView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto xl = w * lowPosition.load();
    const auto xh = w * highPosition.load();
    // Band i is drawn with alpha 0x4c when it is highlighted or when faint is asked for. Only the
    // middle band passes dimmed.
    const auto band = [this] (size_t i, bool faint)
    {
        const auto c = juce::Colour (static_cast<juce::uint32> (bandColours[i]));
        return highlights[i] || faint ? c.withAlpha (highlightAlpha) : c;
    };

    g.setColour (band (0, false));
    g.fillRect (0.0f, 0.0f, xl, h);
    g.setColour (band (1, dimmed));
    // The positions are set one at a time, so the high thumb may sit left of the low one. jmax
    // then keeps the middle width from going negative.
    g.fillRect (xl, 0.0f, juce::jmax (xh - xl, 0.0f), h);
    g.setColour (band (2, false));
    g.fillRect (xh, 0.0f, w - xh, h);

    g.setColour (juce::Colours::white);

    // Each thumb is 4 px wide, centred on its position, and runs from 15% to 85% of the height.
    for (const auto x : { xl, xh })
        g.fillRoundedRectangle (x - thumbWidth * 0.5f, h * thumbTop, thumbWidth, h * thumbHeight, thumbCorner);

    g.drawRect (getLocalBounds().toFloat(), outlinePerMargin * scaledSmallMargin (*this));

    // The labels are set on every paint, so they follow the parameters. A null parameter gives
    // empty text, and 439.6 is shown as "440 Hz".
    const auto text = [] (const juce::RangedAudioParameter* p)
    { return p != nullptr ? juce::String (juce::roundToInt (ContainerBinding::plainValueOf (*p))) + " Hz" : juce::String(); };
    lowLabel.setText (text (lowParameter), juce::dontSendNotification);
    highLabel.setText (text (highParameter), juce::dontSendNotification);
}

void DoubleSliderView::resized()
{
    for (auto* label : { &lowLabel, &highLabel })
    {
        // Both labels cover the whole view; their justification puts the low text at the left and
        // the high text at the right.
        label->setBounds (getLocalBounds());
        label->setFont (getUIFont (*this));
    }
}

bool DoubleSliderView::canDrag() const noexcept
{
    // The width is also the divisor the mouse handlers use for x, so a zero width blocks dragging.
    return getWidth() > 0 && getHeight() > 0 && lowParameter != nullptr && highParameter != nullptr;
}

void DoubleSliderView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canDrag())
        return;

    // The undo step opens before any write, so the writes of the whole drag share it.
    if (parameters != nullptr)
        ContainerBinding::beginUndoStep (*parameters);

    // x may fall outside 0 to 1 once the pointer leaves the view; setThumb clamps it.
    const auto x = event.position.x / static_cast<float> (getWidth());
    dragStartX = x;
    const auto low = lowPosition.load();
    const auto high = highPosition.load();
    const auto dl = std::abs (x - low);
    const auto dh = std::abs (x - high);

    // Example: with low 0.2 and high 0.8, a press at 0.5 is 0.3 from each thumb and moves both. A
    // press at 0.22 is only 0.02 from low, so it moves low alone.
    if (low < x && x < high && dl > bothThumbsDistance && dh > bothThumbsDistance)
    {
        dragMode = dragBoth;
        lowAtDragStart = low;
        highAtDragStart = high;
    }
    else
    {
        // On a tie the high thumb is taken.
        dragMode = dl < dh ? dragLow : dragHigh;
    }

    // A single-thumb press makes the thumb jump to the pointer at once. In dragBoth, x equals
    // dragStartX here, so nothing moves.
    applyDrag (x);
}

void DoubleSliderView::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() && canDrag())
        applyDrag (event.position.x / static_cast<float> (getWidth()));
}

void DoubleSliderView::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() && canDrag())
        applyDrag (event.position.x / static_cast<float> (getWidth()));

    // The mode is reset even after a right-button release.
    dragMode = dragNone;
}

void DoubleSliderView::setThumb (std::atomic<float>& position, juce::RangedAudioParameter* parameter, const AxisBinding& range, float x)
{
    // Beyond the view the thumb stays at the edge the parameter stops at.
    x = juce::jlimit (0.0f, 1.0f, x);
    position = x;
    ContainerBinding::writePlainValue (*parameter, proportionToFrequency (x, range));
}

void DoubleSliderView::applyDrag (float x)
{
    switch (dragMode)
    {
        case dragLow:
            setThumb (lowPosition, lowParameter, *lowRange, x);
            break;
        case dragHigh:
            setThumb (highPosition, highParameter, *highRange, x);
            break;
        case dragBoth:
            // Both thumbs move by the same offset from their start positions, but each is clamped
            // on its own. Example: starting at low 0.2 and high 0.8 from x 0.5, a pointer at 0.9
            // gives low 0.6 and high 1.0, so the gap shrinks.
            setThumb (lowPosition, lowParameter, *lowRange, juce::jlimit (0.0f, 1.0f, lowAtDragStart + x - dragStartX));
            setThumb (highPosition, highParameter, *highRange, juce::jlimit (0.0f, 1.0f, highAtDragStart + x - dragStartX));
            break;
        // With dragNone nothing is written and there is no repaint.
        default:
            return;
    }

    repaint();
}

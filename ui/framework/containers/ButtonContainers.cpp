/*
 * Binds toggle and radio buttons to host parameters, and wraps a plain push button that reports
 * its clicks to a delegate. The on/off and radio containers register with the tree in attach and
 * receive values in parameterChanged on any thread. They store each value through
 * ContainerBinding::publish and apply it to their buttons only in refresh, which takes the pending
 * flag. A user click goes the other way: it starts an undo transaction when a tree is attached and
 * writes a plain value to the host parameter. Host floats become int button values by rounding or
 * truncating, and int's lowest value is kept to mean that no button is selected.
 */
#include "ui/framework/containers/ButtonContainers.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>
#include <limits>

namespace
{
// Host values become button values in int; what int cannot hold selects nothing.
constexpr int noButtonValue = std::numeric_limits<int>::min();

// The bounds are strict, so int's own min and max are refused and no accepted value can equal
// noButtonValue. NaN, the infinities and values such as 3e9 all give noButtonValue.
int toButtonValue (double value) noexcept
{
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    return std::isfinite (value) && value > lowest && value < highest ? static_cast<int> (value) : noButtonValue;
}

/** Rounded half away from zero. */
int roundedValue (float value) noexcept
{
    return toButtonValue (std::round (static_cast<double> (value)));
}

// Rounds toward zero: -2.7 gives -2 and 2.7 gives 2.
int truncatedValue (float value) noexcept
{
    return toButtonValue (std::trunc (static_cast<double> (value)));
}
} // namespace

//==============================================================================
OnOffContainer::OnOffContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : UIContainer (parameterToShow, title)
{
    addAndMakeVisible (button);

    // Three or more labels, or none, leave the look-and-feel's texts as they are.
    if (labels.size() == 2)
    {
        lookAndFeel.onText = juce::String::fromUTF8 (labels[0].c_str());
        lookAndFeel.offText = juce::String::fromUTF8 (labels[1].c_str());
    }
    else if (labels.size() == 1)
    {
        lookAndFeel.onText = lookAndFeel.offText = juce::String::fromUTF8 (labels[0].c_str());
    }

    lookAndFeel.accentColour = juce::Colour (accentColour);
    lookAndFeel.dimmed = dimmed;
    // The look-and-feel is a member, and the destructor detaches it again.
    button.setLookAndFeel (&lookAndFeel);
    needsRefresh = true;
    // Clicks go through the virtual toggle, so a derived class can change what a click writes.
    button.onClick = [this]
    { toggle(); };
}

OnOffContainer::~OnOffContainer()
{
    // listen registers nothing when the tree lacks the ID, so the tree is passed only when a host
    // parameter was found. A null tree makes stopListening do nothing.
    ContainerBinding::stopListening (hostParameter != nullptr ? state : nullptr, parameter, *this);
    button.setLookAndFeel (nullptr);
}

void OnOffContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // A container without a parameter, or one already attached, ignores the call, so it is never
    // registered twice.
    if (parameter == nullptr || state != nullptr)
        return;

    // listen calls parameterChanged with the present value before it returns, so the next refresh
    // shows the host state. state is set even when no host parameter was found; toggle then opens
    // undo steps but writes nothing.
    hostParameter = ContainerBinding::listen (tree, *parameter, *this);
    state = &tree;
}

void OnOffContainer::parameterChanged (const juce::String&, float newValue)
{
    // Any value that rounds to non-zero counts as on: 0.6 and -0.7 are on, 0.4 is off, and NaN is
    // off through noButtonValue.
    const auto rounded = roundedValue (newValue);
    ContainerBinding::publish (isOn, pending, rounded != 0 && rounded != noButtonValue);
}

void OnOffContainer::refresh()
{
    // dontSendNotification keeps this update from firing onClick, which would otherwise write the
    // value back to the host.
    if (ContainerBinding::take (pending))
        button.setToggleState (isOn.load (std::memory_order_relaxed), juce::dontSendNotification);
}

void OnOffContainer::toggle()
{
    // The transaction opens before the write, so the click is undone on its own.
    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    // The local state flips at once, without waiting for parameterChanged to report the host's
    // change.
    const bool nowOn = ! isOn.load (std::memory_order_relaxed);
    isOn.store (nowOn, std::memory_order_relaxed);

    if (hostParameter != nullptr)
        ContainerBinding::writePlainValue (*hostParameter, nowOn ? 1.0f : 0.0f);
}

void OnOffContainer::resized()
{
    UIContainer::resized();
    button.setBounds (getContentBounds());
}

void OnOffContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    lookAndFeel.accentColour = juce::Colour (argb);
    button.repaint();
}

void OnOffContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    lookAndFeel.dimmed = shouldBeDimmed;
    repaint();
}

//==============================================================================
RadioContainer::RadioContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : UIContainer (parameterToShow, title)
{
    lookAndFeel.accentColour = juce::Colour (accentColour);
    lookAndFeel.dimmed = dimmed;
    needsRefresh = true;

    // Labels take precedence over the parameter's text function, and each labelled button stands
    // for its position 0, 1, 2 and so on.
    if (! labels.empty())
    {
        for (size_t i = 0; i < labels.size(); ++i)
            addButton (juce::String::fromUTF8 (labels[i].c_str()), static_cast<int> (i));
    }
    else if (parameterToShow != nullptr && parameterToShow->valueToText != nullptr)
    {
        // Without labels the buttons run from the truncated minimum up to the maximum: minValue
        // 0.5 and maxValue 3 give buttons 0, 1, 2 and 3, each named by valueToText. A minimum that
        // int cannot hold gives no buttons.
        const auto first = truncatedValue (parameterToShow->minValue);

        for (int v = first; first != noButtonValue && static_cast<float> (v) <= parameterToShow->maxValue; ++v)
            addButton (juce::String::fromUTF8 (parameterToShow->valueToText (v).c_str()), v);
    }
}

RadioContainer::~RadioContainer()
{
    // As in the on/off container, the tree is passed only when listen registered the container.
    ContainerBinding::stopListening (hostParameter != nullptr ? state : nullptr, parameter, *this);

    for (auto& b : buttons)
        b->setLookAndFeel (nullptr);
}

void RadioContainer::addButton (const juce::String& text, int value)
{
    auto b = std::make_unique<juce::ToggleButton> (text);
    b->setLookAndFeel (&lookAndFeel);
    b->setRadioGroupId (radioGroup);
    addAndMakeVisible (*b);

    // The position is captured by value. Buttons are only ever appended, so it stays this button's
    // index in both buttons and buttonValues.
    const auto position = buttons.size();
    b->onClick = [this, position]
    { buttonClicked (position); };

    buttons.push_back (std::move (b));
    // buttons and buttonValues grow together and so share their indexes.
    buttonValues.push_back (value);
}

void RadioContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (parameter == nullptr || state != nullptr)
        return;

    hostParameter = ContainerBinding::listen (tree, *parameter, *this);
    state = &tree;
}

float RadioContainer::normalisedValueOf (int i, int n) noexcept
{
    return n > 1 ? static_cast<float> (i) / static_cast<float> (n - 1) : 0.0f;
}

void RadioContainer::parameterChanged (const juce::String&, float newValue)
{
    const auto n = static_cast<float> (buttons.size());
    // A normalised radio maps its 0..1 value onto positions: with 4 buttons, 0.5 gives 1.5, which
    // rounds to 2. Otherwise the value is truncated, so 2.7 gives 2. A value that int cannot hold
    // becomes noButtonValue, which no button stands for.
    const auto index = normalised ? roundedValue ((n - 1.0f) * newValue) : truncatedValue (newValue);
    ContainerBinding::publish (pendingIndex, pending, index);
}

void RadioContainer::refresh()
{
    if (! ContainerBinding::take (pending))
        return;

    const auto value = pendingIndex.load (std::memory_order_relaxed);
    bool found = false;

    // Each matching button is switched on without notification, so refresh never writes back to
    // the host.
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttonValues[i] == value)
        {
            buttons[i]->setToggleState (true, juce::dontSendNotification);
            found = true;
        }
    }

    // A value no button stands for selects none.
    if (! found)
        for (auto& b : buttons)
            b->setToggleState (false, juce::dontSendNotification);
}

void RadioContainer::buttonClicked (size_t position)
{
    // The buttons the radio group switches off report a click too; only the one now on
    // is the user's choice.
    if (! buttons[position]->getToggleState())
        return;

    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    const auto n = static_cast<int> (buttons.size());
    // In a normalised radio with 3 buttons, the button standing for 2 writes 2 / 2 = 1.0;
    // otherwise a button writes its own value.
    const auto x = normalised ? normalisedValueOf (buttonValues[position], n) : static_cast<float> (buttonValues[position]);

    if (hostParameter != nullptr)
        ContainerBinding::writePlainValue (*hostParameter, x);
}

void RadioContainer::resized()
{
    UIContainer::resized();

    if (buttons.empty())
        return;

    const auto n = static_cast<float> (buttons.size());
    const auto g = scaledHalfSmallMargin (*this);
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto left = getLeftInset();
    const auto right = getRightInset();
    const auto top = getTopInset();
    const auto bottom = getBottomInset();

    for (size_t k = 0; k < buttons.size(); ++k)
    {
        const auto kf = static_cast<float> (k);
        float x, y, bw, bh;

        // The buttons share the inner width less n - 1 gaps. For example, width 200, insets of 10,
        // g 4 and 3 buttons give bw = (200 - 20 - 8) / 3 = 57.33 and x at 10, 71.33 and 132.67,
        // truncated when set.
        if (horizontal)
        {
            bw = (width - left - right - (n - 1.0f) * g) / n;
            bh = height - titleHeight - top - bottom;
            x = left + kf * (bw + g);
            y = top + titleHeight;
        }
        else
        {
            // Each stacked button takes the inner width but is centred in the full width, and the
            // height below the title is split the same way as the horizontal widths.
            bw = width - left - right;
            bh = (height - titleHeight - top - bottom - (n - 1.0f) * g) / n;
            x = (width - bw) * 0.5f;
            y = top + titleHeight + kf * (bh + g);
        }

        buttons[k]->setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (bw), static_cast<int> (bh));
    }
}

void RadioContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    lookAndFeel.accentColour = juce::Colour (argb);

    for (auto& b : buttons)
        b->repaint();
}

void RadioContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    lookAndFeel.dimmed = shouldBeDimmed;
    repaint();
}

//==============================================================================
SimpleButtonContainer::SimpleButtonContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (parameterToShow, title)
    , button (juce::String::fromUTF8 (title.c_str()))
{
    lookAndFeel.accentColour = juce::Colour (accentColour);
    lookAndFeel.dimmed = dimmed;
    button.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (button);
    button.addListener (this);
    // The button already shows the title, so the container's own title is hidden.
    hideTitle();
}

SimpleButtonContainer::~SimpleButtonContainer()
{
    button.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void SimpleButtonContainer::buttonClicked (juce::Button*)
{
    // Without a delegate, clicks are dropped.
    if (buttonDelegate != nullptr)
        buttonDelegate->buttonClicked (this);
}

void SimpleButtonContainer::resized()
{
    UIContainer::resized();
    button.setBounds (getContentBounds());
}

void SimpleButtonContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    lookAndFeel.accentColour = juce::Colour (argb);
    button.repaint();
}

void SimpleButtonContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    lookAndFeel.dimmed = shouldBeDimmed;
    button.repaint();
}

/*
 * A choice list shown as a centred label over a combo box, with optional arrows that step through
 * the items and wrap around. Items come from the parameter's value-to-text function over its
 * integer range, or else from given labels split at capitals. Combo ids are the item index plus
 * one, because id 0 means no selection. Tree changes arrive through parameterChanged on any thread
 * as a published index, and refresh shows it on the message thread. User picks write the host
 * parameter, or, when there is none, are shown directly on the next tick.
 */
#include "ui/framework/containers/DropdownListContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"
#include "ui/framework/overlays/Overlay.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float arrowWidthInMargins = 18.0f;
constexpr float arrowWidthPerContentHeight = 0.8f;
constexpr float arrowWidthPerWidth = 0.25f;

// An index no item has: a value int cannot hold shows nothing.
constexpr int noItem = -1;

int roundedIndex (float value) noexcept
{
    const auto r = std::round (static_cast<double> (value));
    // Negative, non-finite or too large values map to noItem; 2.5 rounds to 3, and -0.4 rounds to
    // -0.0, which passes the check and gives 0.
    return std::isfinite (r) && r >= 0.0 && r < static_cast<double> (std::numeric_limits<int>::max()) ? static_cast<int> (r) : noItem;
}
} // namespace

DropdownListContainer::DropdownListContainer (ParameterBase* parameterToShow, const std::string& title, const std::vector<std::string>& labels, const std::vector<float>& colours)
    : UIContainer (parameterToShow, title)
    , choiceParameter (dynamic_cast<Parameter*> (parameterToShow))
{
    needsRefresh = true;

    if (choiceParameter != nullptr && choiceParameter->valueToText != nullptr)
    {
        const auto first = std::trunc (choiceParameter->minValue);

        // One item per integer from the truncated minimum up to the maximum: a range of 0 to 3
        // gives four items, and an infinite minimum gives none.
        for (auto i = static_cast<int> (first); std::isfinite (first) && static_cast<float> (i) <= choiceParameter->maxValue; ++i)
            items.add (juce::String::fromUTF8 (choiceParameter->valueToText (i).c_str()));
    }
    else
    {
        for (const auto& l : labels)
            items.add (splitAtCapitals (l));
    }

    // The design gives colours as numbers that hold the words' bits.
    for (const auto c : colours)
        itemColours.push_back (static_cast<juce::uint32> (static_cast<double> (c)));

    // Items past the end of the colour list take the accent.
    fillItems (juce::Colour (accentColour));

    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (accentColour));
    label.setBorderSize ({});
    lookAndFeel.menuColour = juce::Colour (accentColour);
    // The box draws with the container's own look and feel, which the destructor detaches before
    // that member is destroyed.
    comboBox.setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
    addAndMakeVisible (previous);
    addAndMakeVisible (next);

    comboBox.onChange = [this]
    { itemPicked(); };
    previous.onClick = [this]
    { stepBy (-1); };
    next.onClick = [this]
    { stepBy (1); };
}

DropdownListContainer::~DropdownListContainer()
{
    // Unregisters only when attach found a host parameter, since only then was a listener added.
    ContainerBinding::stopListening (hostParameter != nullptr ? state : nullptr, parameter, *this);
    // The change callback is dropped before clearing, so clearing cannot run itemPicked.
    comboBox.onChange = nullptr;
    comboBox.clear (juce::dontSendNotification);
    comboBox.setLookAndFeel (nullptr);
}

juce::String DropdownListContainer::splitAtCapitals (const std::string& text)
{
    std::string result;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i > 0 && text[i] >= 'A' && text[i] <= 'Z')
            result += ' ';

        result += text[i];
    }

    return juce::String::fromUTF8 (result.c_str());
}

void DropdownListContainer::MenuBox::showPopup()
{
    // Once the base has opened the menu, any desktop component other than the box that is modal at
    // that point is handed to TextFieldKeyboard::giveTo along with the box.
    juce::ComboBox::showPopup();

    // The menu is a window of its own, modal while it shows.
    if (auto* menu = juce::Component::getCurrentlyModalComponent(); menu != nullptr && menu != this && menu->isOnDesktop())
        TextFieldKeyboard::giveTo (*menu, *this);
}

void DropdownListContainer::fillItems (juce::Colour colour)
{
    auto* menu = comboBox.getRootMenu();

    for (int i = 0; i < items.size(); ++i)
    {
        // Item i uses its own colour when itemColours has one, otherwise colour.
        const auto own = static_cast<size_t> (i) < itemColours.size() ? juce::Colour (itemColours[static_cast<size_t> (i)]) : colour;
        menu->addColouredItem (i + 1, items[i], own);
    }
}

void DropdownListContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (state != nullptr)
        return;

    // Only a Parameter can be listened to; any other ParameterBase leaves hostParameter null.
    if (choiceParameter != nullptr)
        hostParameter = ContainerBinding::listen (tree, *choiceParameter, *this);

    // Without a host parameter the first refresh shows item 0.
    if (hostParameter == nullptr)
        pending.store (true, std::memory_order_release);

    state = &tree;
}

void DropdownListContainer::parameterChanged (const juce::String&, float newValue)
{
    // Only the rounded index and the pending flag are written here; an out-of-range value arrives
    // as noItem and shows as no selection.
    ContainerBinding::publish (selectedIndex, pending, roundedIndex (newValue));
}

void DropdownListContainer::refresh()
{
    if (! ContainerBinding::take (pending))
        return;

    const auto index = selectedIndex.load (std::memory_order_relaxed);
    // Any index outside the items, noItem included, clears the label and selects id 0.
    label.setText (index >= 0 && index < items.size() ? items[index] : juce::String(), juce::dontSendNotification);
    comboBox.setSelectedId (index >= 0 && index < items.size() ? index + 1 : 0, juce::dontSendNotification);
}

void DropdownListContainer::select (int index)
{
    selectedIndex.store (index, std::memory_order_relaxed);

    if (hostParameter != nullptr)
    {
        // The shown index follows once the tree reports the write back through parameterChanged.
        ContainerBinding::writePlainValue (*hostParameter, static_cast<float> (index));
        return;
    }

    // Nothing will come back from a tree: show the choice at the next tick.
    pending.store (true, std::memory_order_release);
}

void DropdownListContainer::itemPicked()
{
    const auto id = comboBox.getSelectedId();

    if (id <= 0)
        return;

    const auto index = id - 1;

    // Re-picking the value the host already holds opens no undo step and writes nothing.
    if (hostParameter != nullptr && ContainerBinding::plainValueOf (*hostParameter) == static_cast<float> (index))
        return;

    if (hostParameter != nullptr && state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    select (index);
}

void DropdownListContainer::stepBy (int delta)
{
    const auto count = items.size();

    // An empty list has no item to step to.
    if (count == 0)
        return;

    // From noItem, +1 lands on 0 and -1 wraps to the last item; with 5 items, 4 + 1 wraps to 0.
    auto index = selectedIndex.load (std::memory_order_relaxed) + delta;

    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;

    // Arrow steps join the undo step under way.
    select (index);
}

void DropdownListContainer::resized()
{
    UIContainer::resized();

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto t = titleHeight;
    const auto m = scaledSmallMargin (*this);
    const auto f = 2.0f * m;
    // The arrow width is the least of 18 margins, 0.8 of the height below the title and a quarter
    // of the width: margin 4, height 40, title 16 and width 200 give min(72, 19.2, 50) = 19.2.
    const auto g = showArrows ? std::min ({ arrowWidthInMargins * m, arrowWidthPerContentHeight * (height - t), arrowWidthPerWidth * width }) : 0.0f;

    const auto toInt = [] (float v)
    { return static_cast<int> (v); };

    previous.setVisible (showArrows);
    next.setVisible (showArrows);
    previous.setBounds (toInt (f), toInt (t), toInt (g), toInt (height - t));
    next.setBounds (toInt (width - g), toInt (t), toInt (g), toInt (height - t));
    // The label sits between the arrows with two margins on each side, and the box spans the full
    // width beneath it, so clicks pass through the label to the box.
    label.setBounds (toInt (g + f), toInt (t), toInt (width - 2.0f * g - 2.0f * f), toInt (height - t - f));
    label.setFont (getUIFont (*this));
    lookAndFeel.menuScale = getUIMetrics (*this).designScale();
    comboBox.setBounds (0, toInt (t), toInt (width), toInt (height - t));
}

void DropdownListContainer::setAccentColour (juce::uint32 argb)
{
    // Compared before the base stores argb; only a list with no item colours is refilled, and only
    // when the accent really changes.
    if (itemColours.empty() && argb != accentColour)
    {
        // Refilling reports no selection change, so re-colouring never writes the parameter.
        const auto shownId = comboBox.getSelectedId();
        comboBox.clear (juce::dontSendNotification);
        fillItems (juce::Colour (argb));
        comboBox.setSelectedId (shownId, juce::dontSendNotification);
    }

    UIContainer::setAccentColour (argb);
    // The shown colour, not argb, goes to the menu, the label and both arrows.
    const auto shown = getShownAccentColour();
    lookAndFeel.menuColour = shown;
    label.setColour (juce::Label::textColourId, shown);

    for (auto* arrow : { &previous, &next })
    {
        arrow->arrowColour = shown;
        arrow->repaint();
    }
}

void DropdownListContainer::setItemColours (std::vector<juce::uint32> colours)
{
    itemColours = std::move (colours);
    // Keeps the shown id across the refill without sending a notification.
    const auto shownId = comboBox.getSelectedId();
    comboBox.clear (juce::dontSendNotification);
    fillItems (juce::Colour (accentColour));
    comboBox.setSelectedId (shownId, juce::dontSendNotification);
}

void DropdownListContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    // Re-applies the same accent so the shown colour follows the dimmed state; because argb equals
    // accentColour, no refill happens.
    setAccentColour (accentColour);
}

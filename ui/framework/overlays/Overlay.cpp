/*
 * Paints the overlay's box at its opacity and hides the overlay when a press lands outside that
 * box. Keyboard handoffs go through the nearest enclosing TextFieldKeyboard, falling back to a
 * plain focus grab.
 */
#include "ui/framework/overlays/Overlay.h"

#include <cmath>

namespace
{
constexpr juce::uint32 boxBase = 0xff1d1d1d;
constexpr float cornerShareOfHeight = 0.015f;
constexpr float fullAlpha = 255.0f;
} // namespace

void Overlay::resized()
{
    contentBounds = getLocalBounds();
}

juce::Colour Overlay::getBoxColour() const noexcept
{
    // Opacity is clamped here by hand: one or above is opaque, zero or below is clear, and values
    // between are rounded, so the default 0.85 gives lround (216.75) = 217.
    juce::uint8 alpha = 0;

    if (opacity >= 1.0f)
        alpha = 255;
    else if (opacity > 0.0f)
        alpha = static_cast<juce::uint8> (std::lround (opacity * fullAlpha));

    return juce::Colour (boxBase).withAlpha (alpha);
}

void Overlay::paint (juce::Graphics& g)
{
    const auto box = contentBounds.toFloat();
    g.setColour (getBoxColour());
    g.fillRoundedRectangle (box, cornerShareOfHeight * box.getHeight());
}

void Overlay::mouseDown (const juce::MouseEvent& event)
{
    // Rectangle::contains is half-open, as the box's edges are meant.
    if (! contentBounds.contains (event.getPosition()))
        setVisible (false);
}

void TextFieldKeyboard::giveTo (juce::Component& part, juce::Component& owner)
{
    if (auto* parentKeyboard = owner.findParentComponentOfClass<TextFieldKeyboard>())
        parentKeyboard->giveKeyboardTo (part);
    else if (part.getWantsKeyboardFocus())
        part.grabKeyboardFocus();
}

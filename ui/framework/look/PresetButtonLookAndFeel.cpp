/*
 * Draws buttons and labels in the UI font, with every colour taken from the component's own colour
 * IDs. Text buttons get a rounded body filled by state. Toggles get an inset pill with an optional
 * outline and white fitted text. Font sizes follow the component's height.
 */
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr float highlightBrightening = 0.08f;
constexpr float disabledDarkening = 0.4f;
constexpr int cornerDivisor = 4;
constexpr float outlineThickness = 2.0f;
constexpr float buttonFontShare = 0.7f;
constexpr float labelFontShare = 0.8f;

constexpr int bodyInsetX = 2;
constexpr int bodyInsetY = 1;
constexpr float toggleOutlineShare = 0.04f;
constexpr float toggleFontShare = 0.8f;
constexpr int maxTextLines = 2;
} // namespace

PresetButtonLookAndFeel::~PresetButtonLookAndFeel() = default;

const juce::Font& PresetButtonLookAndFeel::getUITypeface()
{
    return fonts->getLight();
}

void PresetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                    juce::Button& button,
                                                    const juce::Colour&,
                                                    bool shouldDrawButtonAsHighlighted,
                                                    bool shouldDrawButtonAsDown)
{
    // Pressed wins over hovered, so a held button shows buttonOnColourId unbrightened; the
    // backgroundColour argument is ignored.
    auto fill = button.findColour (juce::TextButton::buttonColourId);

    if (shouldDrawButtonAsDown)
        fill = button.findColour (juce::TextButton::buttonOnColourId);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (highlightBrightening);

    // The corner follows whole pixels of height: 10 px gives 2, not 2.5.
    const auto corner = static_cast<float> (button.getHeight() / cornerDivisor);
    const auto body = button.getLocalBounds().toFloat();

    g.setColour (fill);
    g.fillRoundedRectangle (body, corner);

    // Only the outline reflects the disabled state; the body fill stays the same.
    auto outline = button.findColour (juce::TextButton::textColourOnId);

    if (! button.isEnabled())
        outline = outline.darker (disabledDarkening);

    g.setColour (outline);
    g.drawRoundedRectangle (body, corner, outlineThickness);
}

juce::Font PresetButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 0.7 of the button height: a 30 px button gives 21 px text.
    return getUITypeface().withHeight (buttonFontShare * static_cast<float> (buttonHeight));
}

juce::Font PresetButtonLookAndFeel::getLabelFont (juce::Label& label)
{
    // Labels use 0.8 of their own height, ignoring the font set on the label.
    return getUITypeface().withHeight (labelFontShare * static_cast<float> (label.getHeight()));
}

void PresetButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // Clamping at zero turns a button smaller than its insets into an empty body, which the check
    // just below catches.
    const auto bodyWidth = std::max (0, button.getWidth() - 2 * bodyInsetX);
    const auto bodyHeight = std::max (0, button.getHeight() - 2 * bodyInsetY);

    // No room for a body: nothing to draw, and no outline or text of negative size.
    if (bodyWidth == 0 || bodyHeight == 0)
        return;

    auto fill = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (highlightBrightening);

    // Worked case: a 100 × 24 toggle gives a 96 × 22 body at (2, 1), with corner 11 (a full pill)
    // and an outline of 0.04 × 22 = 0.88 px.
    const juce::Rectangle<int> body (bodyInsetX, bodyInsetY, bodyWidth, bodyHeight);
    const auto corner = static_cast<float> (bodyHeight / 2);

    g.setColour (fill);
    g.fillRoundedRectangle (body.toFloat(), corner);

    const auto outline = button.findColour (juce::TextButton::textColourOffId);

    // A fully transparent black outline colour (ARGB zero) turns the outline off.
    if (outline.getARGB() != 0)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (body.toFloat(), corner, toggleOutlineShare * static_cast<float> (bodyHeight));
    }

    auto font = getUIFont (button);
    // The font is capped at 0.8 of the body height, so a 22 px body allows at most 17.6 px;
    // smaller fonts stay as they are.
    font.setHeight (std::min (font.getHeight(), toggleFontShare * static_cast<float> (bodyHeight)));

    g.setFont (font);
    g.setColour (juce::Colours::white);
    // Long texts may wrap onto two lines before being squashed to fit; the pressed flag plays no
    // part in this drawing.
    g.drawFittedText (button.getButtonText(), body, juce::Justification::centred, maxTextLines);
}

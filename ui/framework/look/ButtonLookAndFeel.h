#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

/** Draws the system's buttons: pill-shaped push buttons, and toggles as a filled (on) or
    outlined (off) rectangle or square with a text, or in icon mode with one of twenty-one
    small drawings picked by the button's text, a power or a record symbol. The owner sets
    the fields after construction. [message thread] */
class ButtonLookAndFeel : public CommonLookAndFeel
{
public:
    ButtonLookAndFeel() = default;
    ~ButtonLookAndFeel() override;

    /** Text of a toggle whose own text is empty, while on. */
    juce::String onText{ "ON" };
    /** The same, while off. */
    juce::String offText{ "OFF" };
    /** Use the four colours below instead of the accent and black. */
    bool useCustomColours = false;
    juce::Colour onTextColour{ 0xff000000 };
    juce::Colour offTextColour{ 0xff000000 };
    juce::Colour onColour{ 0xff000000 };
    /** Outline colour while off, and the base of the off shading. */
    juce::Colour offColour{ 0xff000000 };
    /** Draw inside a centred square instead of the whole button. */
    bool squareShape = false;
    /** Shrink to a 0.6 square; in icon mode draw the power symbol. */
    bool powerIcon = false;
    /** Shrink to a 0.5 square; in icon mode draw the record symbol. */
    bool recordIcon = false;
    /** Icon mode: draw a symbol instead of the text. */
    bool drawIcon = false;
    /** Outline the area while off. */
    bool drawOutline = true;
    /** Shade the area with a vertical gradient while off. */
    bool shadeWhenOff = false;
    /** Size the font from the button's height instead of the UI font height. */
    bool fontFollowsHeight = false;
    /** Cut the text to this many characters (code points); 0 or less: no limit. */
    int maxTextLength = -1;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void drawSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const;
    void drawPowerSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const;
    void drawRecordSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLookAndFeel)
};

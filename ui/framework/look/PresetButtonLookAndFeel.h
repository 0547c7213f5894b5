#pragma once

#include "ui/framework/look/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat, rounded, outlined look of the text buttons, toggle buttons and labels of the
    header, the preset browser and the dialogs. Colours come from the component drawn:
    buttonColourId is the body, buttonOnColourId the pressed (or on) body, textColourOnId
    a text button's outline and textColourOffId a toggle's outline. Each user owns its
    own instance and resets its children's look-and-feel before destroying it.
    [message thread] */
class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetButtonLookAndFeel() = default;
    ~PresetButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label& label) override;

    /** The UI typeface at the font class's default height; callers set their own height. */
    const juce::Font& getUITypeface();

private:
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButtonLookAndFeel)
};

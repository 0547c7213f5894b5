#pragma once

#include "ui/framework/look/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Parameter;

/** Base look-and-feel of the widgets a control container shows: JUCE's V4 look plus the
    state the container keeps current. Each container owns its own instance, so the
    fields are per control. [message thread] */
class CommonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CommonLookAndFeel() = default;
    ~CommonLookAndFeel() override;

    /** Colour of fills, outlines and strokes: the section's accent colour. */
    juce::Colour accentColour{ 0xff00b8f8 };
    /** The parameter the control shows (not owned); asked for value texts. */
    Parameter* parameter = nullptr;
    /** The control is dimmed by a rule: colours are drawn with alpha 0x66. */
    bool dimmed = false;

    /** The alpha byte of everything a dimmed control draws. */
    static constexpr juce::uint8 dimmedAlpha = 0x66;

protected:
    // The text of every control is in the embedded UI font: keep it while the control lives.
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonLookAndFeel)
};

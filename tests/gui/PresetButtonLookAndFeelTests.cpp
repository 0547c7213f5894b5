/*
 * Checks how PresetButtonLookAndFeel paints text and toggle buttons and picks fonts. Each test
 * renders real JUCE buttons inside a MetricsEditor and compares pixels with expected colours, or
 * with reference images drawn straight onto a Graphics. The fixture's draw helper installs the
 * look on one button for a single render only, so a test can change colours, enablement or toggle
 * state between renders of the same button. Colours are set through the TextButton colour IDs,
 * which the look reads for text buttons and toggle buttons alike.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "ui/framework/look/PresetButtonLookAndFeel.h"

namespace
{
// Three distinct colours, so a sampled pixel shows whether the body, the pressed fill or the
// outline was painted there.
const juce::Colour body (0xff252525);
const juce::Colour pressedBody (0xff00b8f8);
const juce::Colour outline (0xffeee2df);

class PresetButtonLookTest : public GuiTest
{
protected:
    // Installs the look and parents the button in the editor, so enablement inherited from the
    // editor applies. It then sizes the button and forces the state before rendering. Afterwards
    // the look is detached, so the button holds no pointer to it once the call returns.
    template <typename ButtonType>
    juce::Image draw (ButtonType& button, int width, int height, juce::Button::ButtonState state = juce::Button::buttonNormal)
    {
        button.setLookAndFeel (&look);
        editor.addAndMakeVisible (button);
        button.setSize (width, height);
        button.setState (state);
        const auto image = render (button);
        button.setLookAndFeel (nullptr);
        return image;
    }

    // Sets the three colour IDs the look reads: the resting body, the pressed or on fill, and the
    // text drawn while on.
    static void colour (juce::Button& button, juce::Colour fill, juce::Colour on, juce::Colour textOn)
    {
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOnId, textOn);
    }

    MetricsEditor editor{ 720.0f };
    PresetButtonLookAndFeel look;
};
} // namespace

TEST_F (PresetButtonLookTest, TheCornerIsAQuarterOfTheWholePixelHeight)
{
    struct Case
    {
        int height;
        float corner;
    };

    // The radius is a quarter of the height, truncated: 10 gives 2.5, so 2; 30 gives 7.5, so 7; 33
    // gives 8.25, so 8.
    for (const auto& c : { Case{ 10, 2.0f }, Case{ 30, 7.0f }, Case{ 33, 8.0f } })
    {
        SCOPED_TRACE (c.height);
        juce::TextButton button;
        colour (button, body, pressedBody, juce::Colours::transparentBlack);
        const auto image = draw (button, 60, c.height);

        const auto withCorner = [&] (float corner)
        {
            return renderWith (60, c.height, [&] (juce::Graphics& g)
                               {
                                   g.setColour (body);
                                   g.fillRoundedRectangle (0.0f, 0.0f, 60.0f, static_cast<float> (c.height), corner); });
        };

        EXPECT_TRUE (sameImage (image, withCorner (c.corner)));
        // Rejects a rounded-up radius, which would be 3.0, 8.0 and 8.75 for these heights.
        EXPECT_FALSE (sameImage (image, withCorner (static_cast<float> (c.height) / 4.0f + 0.5f)));
    }
}

TEST_F (PresetButtonLookTest, PressedBeatsHighlighted)
{
    struct Case
    {
        const char* name;
        juce::Button::ButtonState state;
        juce::Colour expected;
    };

    const Case cases[] = {
        { "plain", juce::Button::buttonNormal, body },
        { "highlighted", juce::Button::buttonOver, juce::Colour (0xff353535) },
        { "pressed", juce::Button::buttonDown, pressedBody },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        colour (button, body, pressedBody, outline);
        // Pixel (10, 8) lies inside the body, clear of the outline and the rounded corner.
        // buttonDown must give pressedBody, and buttonOver must give a fill distinct from body.
        EXPECT_TRUE (coloursMatch (draw (button, 80, 30, c.state).getPixelAt (10, 8), c.expected));
    }
}

TEST_F (PresetButtonLookTest, ADisabledButtonKeepsItsBodyAndDarkensItsOutline)
{
    juce::TextButton button;
    colour (button, body, pressedBody, outline);
    const auto enabled = draw (button, 80, 30);
    button.setEnabled (false);
    const auto disabled = draw (button, 80, 30);

    // On row 0 at the horizontal middle the outline is sampled; row 15 is inside the body. The
    // disabled outline is matched with a tolerance of 1.
    EXPECT_TRUE (coloursMatch (enabled.getPixelAt (40, 0), outline));
    EXPECT_TRUE (coloursMatch (disabled.getPixelAt (40, 0), juce::Colour (0xffaaa19f), 1));
    EXPECT_TRUE (coloursMatch (disabled.getPixelAt (40, 15), body));

    // Disabled through its parent counts too.
    button.setEnabled (true);
    // Disabling the parent editor makes the button count as disabled, and the look follows that.
    // The editor is re-enabled afterwards so later draws start enabled.
    editor.setEnabled (false);
    EXPECT_TRUE (coloursMatch (draw (button, 80, 30).getPixelAt (40, 0), juce::Colour (0xffaaa19f), 1));
    editor.setEnabled (true);
}

TEST_F (PresetButtonLookTest, ATogglesOutlineComesFromItsTextOffColour)
{
    juce::ToggleButton toggle;
    // A transparent body leaves only the outline to be counted.
    toggle.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    // The base scheme's colour draws an outline; a transparent black one draws none.
    const auto schemeOutline = draw (toggle, 80, 30);
    EXPECT_GT (countVisiblePixels (schemeOutline), 0);
    EXPECT_GT (schemeOutline.getPixelAt (40, 1).getAlpha(), 0);

    // Clearing the off-text colour removes the outline, and with the transparent body nothing is
    // visible at all.
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
    EXPECT_EQ (countVisiblePixels (draw (toggle, 80, 30)), 0);

    // With the off colour red and the on text transparent, red pixels prove the outline is drawn
    // from the off colour.
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
    toggle.setColour (juce::TextButton::textColourOnId, juce::Colours::transparentBlack);
    EXPECT_GT (countPixels (draw (toggle, 80, 30), [] (juce::Colour c, int, int)
                            { return c.getRed() > 200 && c.getGreen() < 50; }),
               0);
}

TEST_F (PresetButtonLookTest, TogglesFillTheirOnColourAndWriteWhite)
{
    juce::ToggleButton toggle ("LEAD");
    colour (toggle, body, pressedBody, juce::Colours::transparentBlack);
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colours::transparentBlack);

    // (20, 4) lies inside the on fill and (0, 15) on the left edge, which stays transparent
    // because both outline colours are. The label is white even though textColourOnId is
    // transparent.
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = draw (toggle, 80, 30);
    EXPECT_TRUE (coloursMatch (on.getPixelAt (20, 4), pressedBody));
    EXPECT_TRUE (coloursMatch (on.getPixelAt (0, 15), juce::Colours::transparentBlack));
    EXPECT_GT (countPixels (on, [] (juce::Colour c, int, int)
                            { return c == juce::Colours::white; }),
               0);

    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (coloursMatch (draw (toggle, 80, 30).getPixelAt (20, 4), body));
}

TEST_F (PresetButtonLookTest, ATinyToggleDrawsNothing)
{
    // Widths of 3 or 4, or heights of 1 or 2, draw nothing even when on, while 5 by 3 already
    // shows something.
    for (const auto size : { juce::Point<int>{ 3, 1 }, juce::Point<int>{ 4, 30 }, juce::Point<int>{ 80, 2 } })
    {
        SCOPED_TRACE (size.toString());
        juce::ToggleButton toggle ("X");
        toggle.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (countVisiblePixels (draw (toggle, size.x, size.y)), 0);
    }

    juce::ToggleButton toggle ("X");
    EXPECT_GT (countVisiblePixels (draw (toggle, 5, 3)), 0);
}

TEST_F (PresetButtonLookTest, FontsFollowTheHeights)
{
    juce::TextButton button;
    button.setSize (80, 30);
    juce::Label label;
    label.setSize (80, 25);

    // A text button's font is 0.7 of the height passed in, so 30 gives 21. A label's font is 0.8
    // of its component height, so 25 gives 20, and it uses the look's UI typeface.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 20.0f);
    EXPECT_EQ (look.getLabelFont (label).getTypefacePtr(), look.getUITypeface().getTypefacePtr());
}

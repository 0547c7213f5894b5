/*
 * Draws toggle and text buttons through a ButtonLookAndFeel inside a MetricsEditor built at 720 px
 * and checks the images: empty-label replacement, cutting long labels, pill and outline colours,
 * dimming, and the icon, power and record symbols. Each render helper attaches the fixture's
 * single look to a fresh local button, sizes it, sets its state, renders it and detaches the look
 * again. Tests change look fields between renders and compare the results with sameImage,
 * coloursMatch, pixel counts or highestAlpha.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "ui/framework/look/ButtonLookAndFeel.h"

namespace
{
// Each icon name the look is tested to recognise; the icon test checks that every one differs from
// all the others and from the bare frame.
const juce::StringArray iconNames{ "sin", "tri", "saw", "isaw", "sqr", "rand", "lowpass", "hipass", "bandpass", "notch", "lowshelf", "stop", "rampUpAndDown", "rampDown", "rampUp", "serial", "parallel2", "parallel4", "forward", "forward/forward", "forward/backward" };

/** A button drawn by its own look-and-feel inside an editor built at 720 px. */
class ButtonLookTest : public GuiTest
{
protected:
    juce::Image renderToggle (const juce::String& text, bool on, int width = 90, int height = 36)
    {
        juce::ToggleButton toggle (text);
        toggle.setLookAndFeel (&look);
        editor.addAndMakeVisible (toggle);
        toggle.setSize (width, height);
        // No notification is sent: only the state matters for drawing, and no listeners run.
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = render (toggle);
        // The look is detached before the local toggle goes out of scope, so no destroyed button
        // remains attached to it.
        toggle.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image renderPushButton (juce::Button::ButtonState state)
    {
        juce::TextButton button;
        button.setLookAndFeel (&look);
        editor.addAndMakeVisible (button);
        button.setSize (100, 30);
        // Sets the hover or pressed state directly, without any mouse events.
        button.setState (state);
        const auto image = render (button);
        button.setLookAndFeel (nullptr);
        return image;
    }

    MetricsEditor editor{ 720.0f };
    ButtonLookAndFeel look;
};

// Highest alpha over every pixel, used to show that nothing is drawn above a cap such as 0x66.
juce::uint8 highestAlpha (const juce::Image& image)
{
    juce::uint8 alpha = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = std::max (alpha, image.getPixelAt (x, y).getAlpha());

    return alpha;
}
} // namespace

TEST_F (ButtonLookTest, AnEmptyTextShowsTheOnOrOffText)
{
    // An empty text shows onText or offText according to the state, ON and OFF by default.
    EXPECT_TRUE (sameImage (renderToggle ({}, true), renderToggle ("ON", true)));
    EXPECT_TRUE (sameImage (renderToggle ({}, false), renderToggle ("OFF", false)));
    // ON and OFF really do render differently, so the two matches above do not hold trivially.
    EXPECT_FALSE (sameImage (renderToggle ("ON", true), renderToggle ("OFF", true)));

    // A text of its own stays in both states.
    EXPECT_FALSE (sameImage (renderToggle ("ARP", true), renderToggle ("ON", true)));
    EXPECT_FALSE (sameImage (renderToggle ("ARP", false), renderToggle ("OFF", false)));

    look.onText = "3D";
    look.offText = "2D";
    // Changing onText and offText changes what an empty text shows.
    EXPECT_TRUE (sameImage (renderToggle ({}, true), renderToggle ("3D", true)));
    EXPECT_TRUE (sameImage (renderToggle ({}, false), renderToggle ("2D", false)));
}

TEST_F (ButtonLookTest, ALongTextIsCutToTheMaximumNumberOfCharacters)
{
    const auto ete = juce::String::fromUTF8 ("\xc3\x89T\xc3\x89");
    // The references are rendered before the limit is set, when each still shows its full text.
    const auto seventh = renderToggle ("SEVENTH", false);
    const auto sev = renderToggle ("SEV", false);
    const auto whole = renderToggle (ete, false);
    const auto cutShort = renderToggle (ete.substring (0, 2), false);

    look.maxTextLength = 3;
    // SEVENTH cut to 3 characters looks exactly like SEV.
    EXPECT_TRUE (sameImage (renderToggle ("SEVENTH", false), sev));
    EXPECT_FALSE (sameImage (seventh, sev));
    // Three characters of five bytes are three characters: nothing is cut.
    EXPECT_TRUE (sameImage (renderToggle (ete, false), whole));
    // The two-character prefix really looks different, so the match above means nothing was cut.
    EXPECT_FALSE (sameImage (whole, cutShort));
    // A fourth character is cut away, which gives back the three-character image.
    EXPECT_TRUE (sameImage (renderToggle (ete + "S", false), whole));

    // Zero and negative limits both mean no cutting at all.
    for (const auto noLimit : { 0, -1 })
    {
        look.maxTextLength = noLimit;
        EXPECT_TRUE (sameImage (renderToggle ("SEVENTH", false), seventh));
    }
}

TEST_F (ButtonLookTest, PushButtonsArePillsInTheAccentColour)
{
    struct Case
    {
        const char* name;
        juce::Button::ButtonState state;
        bool dimmed;
        juce::uint32 expected;
    };

    // Each dimmed case keeps the colour of its undimmed row, with alpha 0x66.
    const Case cases[] = {
        { "plain", juce::Button::buttonNormal, false, 0xff00b8f8 },
        { "highlighted", juce::Button::buttonOver, false, 0xff48ccfa },
        { "pressed", juce::Button::buttonDown, false, 0xffffffff },
        { "dimmed", juce::Button::buttonNormal, true, 0x6600b8f8 },
        { "dimmed highlighted", juce::Button::buttonOver, true, 0x6648ccfa },
        { "dimmed pressed", juce::Button::buttonDown, true, 0x66ffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        look.dimmed = c.dimmed;
        const auto image = renderPushButton (c.state);
        // (50, 3) lies in the middle of the pill near its top, inside the fill.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, 3), juce::Colour (c.expected), 2));
        // The ends are half circles: the corners stay empty.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (99, 29).getAlpha(), 0);
    }
}

TEST_F (ButtonLookTest, TogglesFillWhenOnAndOutlineWhenOff)
{
    const auto on = renderToggle ("X", true);
    const auto off = renderToggle ("X", false);

    // On is filled out to (3, 3); off has only its outline at the left edge at mid-height and an
    // empty inside.
    EXPECT_TRUE (coloursMatch (on.getPixelAt (3, 3), juce::Colour (0xff00b8f8)));
    EXPECT_TRUE (coloursMatch (off.getPixelAt (0, 18), juce::Colour (0xff00b8f8)));
    EXPECT_EQ (off.getPixelAt (3, 3).getAlpha(), 0);

    // With useCustomColours, onColour fills the on state and offColour draws the off outline in
    // place of the accent.
    look.useCustomColours = true;
    look.onColour = juce::Colour (0xff54bd61);
    look.offColour = juce::Colour (0xffffa600);
    EXPECT_TRUE (coloursMatch (renderToggle ("X", true).getPixelAt (3, 3), look.onColour));
    EXPECT_TRUE (coloursMatch (renderToggle ("X", false).getPixelAt (0, 18), look.offColour));

    look.shadeWhenOff = true;
    const auto shaded = renderToggle ("X", false);
    // shadeWhenOff fills the inside of an off toggle at alpha 0x33, 20 percent of 255.
    EXPECT_EQ (shaded.getPixelAt (10, 10).getAlpha(), 0x33);
}

TEST_F (ButtonLookTest, EveryIconNameDrawsItsOwnSymbolAndOtherTextsOnlyTheFrame)
{
    look.drawIcon = true;
    // Any text that is not an icon name gives this frame-only image.
    const auto frameOnly = renderToggle ("unknown", false, 60, 40);

    std::vector<juce::Image> icons;

    for (const auto& name : iconNames)
    {
        SCOPED_TRACE (name);
        icons.push_back (renderToggle (name, false, 60, 40));
        EXPECT_FALSE (sameImage (icons.back(), frameOnly));
        // The symbols are white.
        EXPECT_GT (countPixels (icons.back(), [] (juce::Colour c, int, int)
                                { return c == juce::Colours::white; }),
                   0);
    }

    // Every pair is compared, so no two names share a symbol.
    for (size_t i = 0; i < icons.size(); ++i)
        for (size_t j = i + 1; j < icons.size(); ++j)
            EXPECT_FALSE (sameImage (icons[i], icons[j])) << iconNames[(int) i] << " and " << iconNames[(int) j];

    // Names compare exactly, case included.
    EXPECT_TRUE (sameImage (renderToggle ("Sin", false, 60, 40), frameOnly));
    // The empty string is not an icon name either.
    EXPECT_TRUE (sameImage (renderToggle ("", false, 60, 40), frameOnly));

    look.dimmed = true;
    look.drawOutline = false;
    // With dimming on and the outline off, the brightest pixel of the saw symbol is 0x66, so
    // dimming applies to the symbol too.
    EXPECT_EQ (highestAlpha (renderToggle ("saw", false, 60, 40)), 0x66);
}

TEST_F (ButtonLookTest, ThePowerSymbolIsFullWhenOnAndFaintWhenOffEvenDimmed)
{
    look.powerIcon = true;
    look.drawIcon = true;

    for (const auto dimmed : { false, true })
    {
        SCOPED_TRACE (dimmed ? "dimmed" : "not dimmed");
        look.dimmed = dimmed;
        const auto on = renderToggle ({}, true, 40, 40);
        const auto off = renderToggle ({}, false, 40, 40);

        // 0xff when on and 0x66 when off in both passes: dimming does not change the power symbol.
        EXPECT_EQ (highestAlpha (on), 0xff);
        EXPECT_EQ (highestAlpha (off), 0x66);
        // The gap of the ring is at the top, the stem runs down from there to the centre.
        EXPECT_GT (on.getPixelAt (20, 12).getAlpha(), 0);
        EXPECT_EQ (on.getPixelAt (20, 36).getAlpha(), 0);
        EXPECT_GT (on.getPixelAt (20, 31).getAlpha(), 0);
    }

    // Without icon mode the text is drawn in the base colour inside no frame.
    look.dimmed = false;
    look.drawIcon = false;
    const auto text = renderToggle ("P", false, 40, 40);
    // Column 0, where a frame would be, stays empty.
    EXPECT_EQ (text.getPixelAt (0, 20).getAlpha(), 0);
    EXPECT_GT (countPixels (text, [] (juce::Colour c, int, int)
                            { return c == juce::Colour (0xff00b8f8); }),
               0);
}

TEST_F (ButtonLookTest, TheRecordSymbolIsARedDotInARingOrASquareWhileOn)
{
    look.recordIcon = true;
    look.drawIcon = true;

    const auto off = renderToggle ({}, false, 60, 60);
    const auto on = renderToggle ({}, true, 60, 60);

    // The centre (30, 30) is red in both states: a dot when off, a smaller square when on.
    EXPECT_TRUE (coloursMatch (off.getPixelAt (30, 30), juce::Colour (0xffff0000)));
    EXPECT_TRUE (coloursMatch (on.getPixelAt (30, 30), juce::Colour (0xffff0000)));
    // The dot reaches where the smaller square does not.
    EXPECT_TRUE (coloursMatch (off.getPixelAt (30, 17), juce::Colour (0xffff0000)));
    EXPECT_EQ (on.getPixelAt (30, 17).getAlpha(), 0);
    // Besides the red, the on state also draws pixels in a second colour.
    EXPECT_GT (countPixels (on, [] (juce::Colour c, int, int)
                            { return c == juce::Colour (0xffeee2df); }),
               0);
}

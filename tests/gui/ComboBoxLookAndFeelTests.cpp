/*
 * Checks ComboBoxLookAndFeel and CustomArrowButton by rendering into images and reading pixels, or
 * by reading the returned options and fonts. A fixture holds one look and draws a single popup
 * item with a chosen highlight, tick and text colour. Tests cover how many popup columns a choice
 * count gets, the tint of each item state and the fixed font heights. They also cover a box that
 * draws nothing, the menu background's fading wash, and the arrow's triangle, shadow and pressed
 * offset.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "ui/framework/look/ComboBoxLookAndFeel.h"

namespace
{
class DropDownLookTest : public GuiTest
{
protected:
    // Draws one active item labelled ITEM into a 120 x 24 image. It is neither a separator nor a
    // sub-menu, and has no shortcut text or icon; a null textColour leaves the look's own menu
    // colour.
    juce::Image drawItem (bool highlighted, bool ticked, const juce::Colour* textColour)
    {
        return renderWith (120, 24, [&] (juce::Graphics& g)
                           { look.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, true, highlighted, ticked, false, "ITEM", {}, nullptr, textColour); });
    }

    ComboBoxLookAndFeel look;
};

/** Each of red, green and blue through f, truncated; alpha as given. */
template <typename Channel>
juce::Colour mapChannels (juce::Colour c, juce::uint8 alpha, Channel f)
{
    return juce::Colour::fromRGBA (static_cast<juce::uint8> (f (c.getRed())),
                                   static_cast<juce::uint8> (f (c.getGreen())),
                                   static_cast<juce::uint8> (f (c.getBlue())),
                                   alpha);
}
} // namespace

TEST_F (DropDownLookTest, OneMoreColumnForEveryTwentyChoices)
{
    struct Case
    {
        int items;
        int columns;
    };

    // Columns are items / 20 + 1, so 19 items stay at one column, 20 make two and 40 make three.
    // The item height and minimum width follow the 200 x 30 box.
    for (const auto& c : { Case{ 1, 1 }, Case{ 19, 1 }, Case{ 20, 2 }, Case{ 39, 2 }, Case{ 40, 3 }, Case{ 59, 3 } })
    {
        SCOPED_TRACE (c.items);
        juce::ComboBox box;
        juce::Label label;
        label.setSize (100, 30);
        box.setSize (200, 30);

        for (int i = 1; i <= c.items; ++i)
            box.addItem ("Choice " + juce::String (i), i);

        const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getMinimumNumColumns(), c.columns);
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getStandardItemHeight(), 30);
        EXPECT_EQ (options.getMinimumWidth(), 200);
    }
}

TEST_F (DropDownLookTest, ItemsAreTintedInTheMenuColour)
{
    const juce::Colour accent (0xff00b8f8);
    const juce::Colour red (0xffff6759);
    // Moves each channel a sixth of the way toward 255. For example, 0 becomes 42.5, which
    // mapChannels truncates to 42.
    const auto brighter = [] (int c)
    { return 255 - (255 - c) * 0.8333333; };
    // Halves each channel; for example, 184 becomes 92.
    const auto halved = [] (int c)
    { return c * 0.5; };

    struct Case
    {
        const char* name;
        bool highlighted, ticked;
        const juce::Colour* textColour;
        juce::Colour expected;
    };

    // Every state keeps alpha 0xb2. Ticked items use the colour as it is, highlighted ones
    // brighten it and plain ones halve it. A given text colour replaces the menu colour in each
    // case.
    const Case cases[] = {
        { "ticked", false, true, nullptr, accent.withAlpha ((juce::uint8) 0xb2) },
        { "ticked and highlighted", true, true, nullptr, accent.withAlpha ((juce::uint8) 0xb2) },
        { "highlighted", true, false, nullptr, mapChannels (accent, 0xb2, brighter) },
        { "plain", false, false, nullptr, mapChannels (accent, 0xb2, halved) },
        { "own colour, plain", false, false, &red, mapChannels (red, 0xb2, halved) },
        { "own colour, ticked", false, true, &red, red.withAlpha ((juce::uint8) 0xb2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawItem (c.highlighted, c.ticked, c.textColour);
        // A corner pixel clear of the centred text, matched within 2 per channel.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 2), c.expected, 2));
        // The text is white and centred.
        EXPECT_GT (countPixels (image, [] (juce::Colour p, int x, int)
                                { return p.getRed() > 240 && p.getGreen() > 240 && x > 30 && x < 90; }),
                   0);
    }
}

TEST_F (DropDownLookTest, TheBoxFontIsTwentyPixelsAtAnySize)
{
    for (const auto height : { 180.0f, 720.0f, 1440.0f })
    {
        MetricsEditor editor (720.0f);
        juce::ComboBox box;
        editor.addAndMakeVisible (box);
        editor.setSize (editor.getWidth(), static_cast<int> (height));

        // The box font stays at 20 px and the menu font at 22 px whether the editor is 180, 720 or
        // 1440 px high.
        EXPECT_EQ (look.getComboBoxFont (box).getHeight(), 20.0f);
        EXPECT_EQ (look.getPopupMenuFont().getHeight(), 22.0f);
        EXPECT_EQ (look.getComboBoxFont (box).getTypefacePtr(), look.getUITypeface().getTypefacePtr());
    }
}

TEST_F (DropDownLookTest, TheBoxItselfDrawsNothing)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.addItem ("SHOWN", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (120, 30);
    // Even with a selected item showing, rendering the box leaves no visible pixel.
    EXPECT_EQ (countVisiblePixels (render (box)), 0);
    box.setLookAndFeel (nullptr);
}

TEST_F (DropDownLookTest, TheMenuBackgroundIsDarkWithAWash)
{
    look.menuColour = juce::Colour (0xffff6759);
    const auto image = renderWith (50, 100, [this] (juce::Graphics& g)
                                   { look.drawPopupMenuBackground (g, 50, 100); });

    // At the top the wash gives 29 + 226 * 64 / 255 = 85 for red, and at the bottom 29 + 226 * 13
    // / 255 = 40, with a wider tolerance there.
    const auto top = image.getPixelAt (25, 0);
    const auto bottom = image.getPixelAt (25, 99);
    EXPECT_EQ (top.getAlpha(), 0xff);
    // 0x40 of the wash over 0xff1d1d1d at the top, about 0x0d at the bottom.
    EXPECT_NEAR (top.getRed(), 0x1d + (0xff - 0x1d) * 0x40 / 255, 2);
    EXPECT_NEAR (bottom.getRed(), 0x1d + (0xff - 0x1d) * 0x0d / 255, 3);
}

TEST_F (DropDownLookTest, ArrowsDrawATriangleWithAFivePixelMargin)
{
    const juce::Colour colour (0xffeee2df);

    // A five-pixel margin on each side leaves no room at 9 or 10 px wide, so nothing is drawn.
    for (const auto width : { 9, 10 })
    {
        SCOPED_TRACE (width);
        CustomArrowButton arrow ("next", 0.0f, colour);
        arrow.setSize (width, 30);
        EXPECT_EQ (countVisiblePixels (render (arrow)), 0);
    }

    CustomArrowButton next ("next", 0.0f, colour);
    // The second argument 0.5 gives the left-pointing arrow and 0 the right-pointing one.
    CustomArrowButton previous ("previous", 0.5f, colour);
    next.setSize (30, 30);
    previous.setSize (30, 30);
    const auto right = render (next);
    const auto left = render (previous);

    // A 20 x 20 triangle from x = 5 to 25, centred vertically; right-pointing has its
    // base on the left.
    EXPECT_TRUE (coloursMatch (right.getPixelAt (7, 15), colour));
    EXPECT_TRUE (coloursMatch (right.getPixelAt (7, 7), colour));
    EXPECT_FALSE (coloursMatch (right.getPixelAt (23, 7), colour));
    EXPECT_TRUE (coloursMatch (left.getPixelAt (23, 7), colour));
    EXPECT_FALSE (coloursMatch (left.getPixelAt (7, 7), colour));
    // The shadow shows beyond the triangle.
    EXPECT_GT (right.getPixelAt (3, 15).getAlpha(), 0);

    // Pressed, it moves one pixel right and down.
    next.setState (juce::Button::buttonDown);
    const auto pressed = render (next);
    // Shifted by one pixel, (8, 10) is now inside the triangle, and the base's edge at x = 5 falls
    // outside while the unpressed image still covers it.
    EXPECT_TRUE (coloursMatch (pressed.getPixelAt (8, 10), colour));
    EXPECT_FALSE (coloursMatch (pressed.getPixelAt (5, 15), colour));
    EXPECT_TRUE (coloursMatch (right.getPixelAt (5, 15), colour));
}

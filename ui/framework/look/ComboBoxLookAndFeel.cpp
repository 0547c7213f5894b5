/*
 * Styles the drop-down's popup menu and draws its arrow buttons. Popup rows are filled with a tint
 * of the item's colour under white text or an icon, and their size follows the font that menuScale
 * sets. The combo box itself paints nothing. CustomArrowButton turns a unit triangle once in its
 * constructor, then scales a copy of it into the button on every paint.
 */
#include "ui/framework/look/ComboBoxLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float comboBoxFontHeight = 20.0f;
constexpr float popupMenuFontHeight = 22.0f;
constexpr int choicesPerColumn = 20;

constexpr juce::uint32 menuBackground = 0xff1d1d1d;
constexpr juce::uint8 washTopAlpha = 0x40;
constexpr juce::uint8 washBottomAlpha = 0x0d;
constexpr juce::uint8 itemAlpha = 0xb2;
constexpr float highlightBrightening = 0.2f;
constexpr float halfDarkening = 1.0f; // darker (1) halves red, green and blue

constexpr int arrowMargin = 5;
constexpr juce::uint8 shadowAlpha = 0x4c;
constexpr int shadowRadius = 4;
constexpr int pressedShadowRadius = 2;
} // namespace

ComboBoxLookAndFeel::~ComboBoxLookAndFeel() = default;

const juce::Font& ComboBoxLookAndFeel::getUITypeface()
{
    return fonts->getLight();
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int height)
{
    // The opaque base goes first so the translucent wash always lands on the same dark colour; the
    // wash fades from alpha 0x40 at the top to 0x0d at the bottom.
    g.fillAll (juce::Colour (menuBackground));
    g.setGradientFill (juce::ColourGradient (menuColour.withAlpha (washTopAlpha),
                                             0.0f,
                                             0.0f,
                                             menuColour.withAlpha (washBottomAlpha),
                                             0.0f,
                                             static_cast<float> (height),
                                             false));
    g.fillAll();
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                             const juce::Rectangle<int>& area,
                                             bool,
                                             bool,
                                             bool isHighlighted,
                                             bool isTicked,
                                             bool,
                                             const juce::String& text,
                                             const juce::String&,
                                             const juce::Drawable* icon,
                                             const juce::Colour* textColour)
{
    // An item's own colour wins over menuColour. Ticked rows keep it at full strength, the
    // highlighted row is brightened and the rest are halved, so the ticked choice stands out.
    auto c = textColour != nullptr ? *textColour : menuColour;

    if (! isTicked)
        c = isHighlighted ? c.brighter (highlightBrightening) : c.darker (halfDarkening);

    g.setColour (c.withAlpha (itemAlpha));
    g.fillRect (area);

    // An icon replaces the text entirely; the separator, active, submenu and shortcut arguments
    // are not used.
    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight())), juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    g.drawText (text, area, juce::Justification::centred, true);
}

void ComboBoxLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    g.drawText (sectionName, area, juce::Justification::centredLeft, true);
}

juce::Font ComboBoxLookAndFeel::getPopupMenuFont()
{
    // Rows are the font's height and a share more, and as wide as the texts: all of the
    // menu follows the font.
    const auto scale = menuScale > 0.0f && std::isfinite (menuScale) ? menuScale : 1.0f;
    // A menuScale that is zero, negative, infinite or NaN falls back to 1; at 1.5 the text is 22 ×
    // 1.5 = 33 px.
    return getUITypeface().withHeight (popupMenuFontHeight * scale);
}

// Draws nothing: no box, border or arrow appears behind the label.
void ComboBoxLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getUITypeface().withHeight (comboBoxFontHeight);
}

// Leaves the label's bounds and font as they are.
void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label&)
{
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Integer division sets the minimum column count: 19 items give 1, 20 give 2, and 45 give 45 /
    // 20 + 1 = 3.
    return CommonLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
        .withMinimumNumColumns (box.getNumItems() / choicesPerColumn + 1);
}

CustomArrowButton::CustomArrowButton (const juce::String& name, float direction, juce::Colour colour)
    : juce::ArrowButton (name, direction, colour)
    , arrowColour (colour)
{
    // The tip is at (1, 0.5), and the rotation is about the square's centre by direction × 2π.
    arrowPath.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrowPath.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * direction, 0.5f, 0.5f));
}

CustomArrowButton::~CustomArrowButton() = default;

void CustomArrowButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto side = static_cast<float> (getWidth() - 2 * arrowMargin);

    // Too narrow for its margins: a triangle of no (or negative) size would be meaningless.
    if (side <= 0.0f)
        return;

    const auto offset = shouldDrawButtonAsDown ? 1.0f : 0.0f;
    const auto bounds = arrowPath.getBounds();

    auto arrow = arrowPath;
    // Moving the bounds to the origin undoes any offset the rotation left, then the copy is
    // stretched to side × side and centred vertically. For a 30 × 40 button, side is 20, x is 5
    // and y is (40 − 20) / 2 = 10, each plus 1 while pressed. arrowPath itself stays unit-sized.
    arrow.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                              .scaled (side / bounds.getWidth(), side / bounds.getHeight())
                              .translated (static_cast<float> (arrowMargin) + offset,
                                           (static_cast<float> (getHeight()) - side) / 2.0f + offset));

    // The shadow is drawn before the fill so the triangle covers it, and its radius drops from 4
    // to 2 while pressed.
    juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha),
                      shouldDrawButtonAsDown ? pressedShadowRadius : shadowRadius,
                      {})
        .drawForPath (g, arrow);

    g.setColour (arrowColour);
    g.fillPath (arrow);
}

/*
 * Draws the editor's buttons. Text buttons are pills, and toggle buttons are filled or outlined
 * boxes with text, a power or record symbol, or a small named icon. Each look follows the
 * look-and-feel's own fields, such as the accent and custom colours, shape flags and dimming, not
 * the colour the button passes in. Named icons come from a table of drawing functions keyed by
 * name. Each function gets an IconFrame of reference points for its area and an IconBuilder that
 * gathers line work into one path, stroked once at the end, while dots and arrowheads are filled
 * as they are made.
 */
#include "ui/framework/look/ButtonLookAndFeel.h"

#include "ui/framework/look/UIMetrics.h"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace
{
constexpr float highlightBrightening = 0.4f;
constexpr float pillCornerShare = 0.5f;
constexpr float smallestTextBoxShare = 0.1f;
constexpr int maxTextLines = 2;
constexpr float minHorizontalScale = 0.0f;
constexpr float buttonFontShareOfHeight = 0.9f;
constexpr float toggleFontShareOfHeight = 0.6f;

// Power and record symbols use a share of the square side; with both flags set the shares multiply
// to 0.3.
constexpr float powerAreaShare = 0.6f;
constexpr float recordAreaShare = 0.5f;
constexpr float offShadeDarkening = 0.4f;
constexpr juce::uint8 offShadeAlpha = 0x33;

constexpr juce::uint32 symbolColour = 0xffffffff;
constexpr juce::uint32 recordRingColour = 0xffeee2df;
constexpr juce::uint32 recordColour = 0xffff0000;
constexpr float powerStrokeMargins = 1.5f;
constexpr float powerArcStart = 0.6283185f;
constexpr float powerArcEnd = 5.6548667f;
constexpr float recordRingGapMargins = 4.0f;
constexpr float recordRingMargins = 3.0f;
constexpr float recordStopInset = 0.2f;
constexpr float recordStopSize = 0.6f;
constexpr float recordStopCornerMargins = 3.0f;

/** The reference values every icon is drawn from: S and U are the area's width and
    height, measured from the button's top-left corner. */
struct IconFrame
{
    IconFrame (float width, float height, float margin) noexcept
        : S (width)
        , U (height)
        , m (margin)
    {
    }

    const float S, U, m;
    // Example for a 40 by 20 area: v 6, u 34, w 28, cx 20, B 15, C 5, d -10 and cy 10. Icons span
    // the middle 70 percent across and the middle half of the height.
    const float v = 0.15f * S;
    const float u = 0.85f * S;
    const float w = u - v;
    const float cx = v + 0.5f * w;
    const float B = 0.75f * U;
    const float C = 0.25f * U;
    // d is negative, so adding a fraction of it moves a point up from B toward C.
    const float d = C - B;
    const float cy = B + 0.5f * d;
};

using Point = juce::Point<float>;

/** Collects the line work of an icon, and fills its dots and arrowheads as they are made. */
class IconBuilder
{
public:
    IconBuilder (juce::Graphics& graphics, juce::Path& linePath) noexcept
        : g (graphics)
        , lines (linePath)
    {
    }

    void polyline (std::initializer_list<Point> points)
    {
        // The first point starts a new sub-path, so separate polylines are never joined. A single
        // point only moves the pen, as the hipass icon uses it.
        auto p = points.begin();
        lines.startNewSubPath (*p);

        for (++p; p != points.end(); ++p)
            lines.lineTo (*p);
    }

    // Continues from wherever the last polyline or line ended.
    void cubic (Point c1, Point c2, Point end) { lines.cubicTo (c1, c2, end); }

    void dot (Point centre, float diameter)
    {
        juce::Path p;
        p.addEllipse (centre.x - 0.5f * diameter, centre.y - 0.5f * diameter, diameter, diameter);
        // Filled at once in the current colour, so dots are solid rather than stroked with the
        // lines.
        g.fillPath (p);
    }

    void triangle (Point a, Point b, Point c)
    {
        juce::Path p;
        p.addTriangle (a, b, c);
        g.fillPath (p);
    }

    // Both references must outlive the builder, because the caller strokes the path after the
    // drawer returns.
    juce::Graphics& g;
    juce::Path& lines;
};

void drawSine (IconBuilder& b, const IconFrame& f)
{
    constexpr int points = 200;
    constexpr double radiansStep = 0.1570796326795;

    b.lines.startNewSubPath (f.v, 0.5f * f.U);

    // 200 segments across the width w, each displaced from mid-height by at most half of |d|.
    for (int i = 0; i < points; ++i)
    {
        const auto angle = static_cast<double> (i) / points / radiansStep;
        b.lines.lineTo (f.v + static_cast<float> (i) * f.w / points,
                        0.5f * f.U + 0.5f * f.d * static_cast<float> (std::sin (angle)));
    }
}

void drawRandom (IconBuilder& b, const IconFrame& f)
{
    constexpr std::array<int, 6> levels{ 400, 753, 104, 333, 912, 543 };
    constexpr int levelScale = 1000;
    const auto steps = static_cast<float> (levels.size());

    b.lines.startNewSubPath (f.v, 0.5f * f.U);

    for (size_t k = 0; k < levels.size(); ++k)
    {
        // Integer arithmetic: d is truncated and the product divided by 1000. A level of 500 with
        // d of -10 gives -5, which puts y at 10 for a B of 15.
        const auto y = f.B + static_cast<float> (levels[k] * static_cast<int> (f.d) / levelScale);
        // Step edges are truncated to whole pixels, so each jump between levels is a vertical line
        // on a pixel column.
        const auto left = static_cast<float> (static_cast<int> (f.v + static_cast<float> (k) * f.w / steps));
        const auto right = static_cast<float> (static_cast<int> (f.v + static_cast<float> (k + 1) * f.w / steps));
        // Each step climbs or drops at its left edge to its level and then runs flat to its right
        // edge.
        b.lines.lineTo (left, y);
        b.lines.lineTo (right, y);
    }
}

void drawSerial (IconBuilder& b, const IconFrame& f)
{
    // The output line runs from the right edge to the centre, and four inputs fan out from there.
    b.polyline ({ { f.u, f.cy }, { f.cx, f.cy } });

    for (int k = 0; k < 4; ++k)
    {
        // Four rows evenly spaced between B and C: with B at 15 and d at -10 they sit at 13.75,
        // 11.25, 8.75 and 6.25.
        const auto y = f.B + (static_cast<float> (k) + 0.5f) * f.d / 4.0f;
        b.polyline ({ { f.cx, f.cy }, { f.v + f.w / 4.0f, y }, { f.v, y } });
    }

    // The dot sits on the output line, a quarter of w in from the right.
    b.dot ({ f.u - f.w / 4.0f, f.cy }, f.w / 5.0f);
}

void drawParallel2 (IconBuilder& b, const IconFrame& f)
{
    b.polyline ({ { f.u, f.cy }, { f.u - f.w / 4.0f, f.cy } });

    for (int k = 0; k < 2; ++k)
    {
        // Two branches, a quarter and three quarters of the way from B to C.
        const auto y = f.B + (static_cast<float> (k) + 0.5f) * f.d / 2.0f;
        b.polyline ({ { f.u - f.w / 4.0f, f.cy }, { f.cx, y }, { f.v + f.w / 4.0f, y } });

        for (int j = 0; j < 2; ++j)
        {
            // Each branch splits again, d/8 above and below its own height.
            const auto y2 = y + (static_cast<float> (j) - 0.5f) * f.d / 4.0f;
            b.polyline ({ { f.v + f.w / 4.0f, y }, { f.v + f.w / 6.0f, y2 }, { f.v, y2 } });
        }

        b.dot ({ f.cx, y }, f.w / 5.0f);
    }
}

void drawParallel4 (IconBuilder& b, const IconFrame& f)
{
    b.polyline ({ { f.u, f.cy }, { f.u - f.w / 4.0f, f.cy } });

    for (int k = 0; k < 4; ++k)
    {
        const auto y = f.B + (static_cast<float> (k) + 0.5f) * f.d / 4.0f;
        b.polyline ({ { f.u - f.w / 4.0f, f.cy }, { f.cx, y }, { f.v, y } });
        // The dots sit a quarter of w in from the left, on each of the four branches.
        b.dot ({ f.v + f.w / 4.0f, y }, f.w / 5.0f);
    }
}

float arrowSize (const IconFrame& f) noexcept
{
    // 0.4 of B - C, which is 0.2 U: a height of 20 gives arrowheads reaching 4 to each side.
    return 0.4f * (f.B - f.C);
}

void drawForward (IconBuilder& b, const IconFrame& f)
{
    const auto a = arrowSize (f);
    b.polyline ({ { f.v, f.cy }, { f.u, f.cy } });
    b.polyline ({ { f.u, f.C }, { f.u, f.B } });
    // The arrowhead's tip is at u, pointing right, and its base stands a back from u.
    b.triangle ({ f.u, f.cy }, { f.u - a, f.cy - a }, { f.u - a, f.cy + a });
}

void drawForwardForward (IconBuilder& b, const IconFrame& f)
{
    const auto a = arrowSize (f);
    // The shafts stop m short of the tips at u.
    b.polyline ({ { f.v, f.cy - a }, { f.u - f.m, f.cy - a } });
    b.polyline ({ { f.v, f.cy + a }, { f.u - f.m, f.cy + a } });
    b.triangle ({ f.u, f.cy - a }, { f.u - a, f.cy }, { f.u - a, f.cy - 2.0f * a });
    b.triangle ({ f.u, f.cy + a }, { f.u - a, f.cy }, { f.u - a, f.cy + 2.0f * a });
}

void drawForwardBackward (IconBuilder& b, const IconFrame& f)
{
    const auto a = arrowSize (f);
    b.polyline ({ { f.v, f.cy - a }, { f.u - f.m, f.cy - a } });
    b.polyline ({ { f.v + f.m, f.cy + a }, { f.u, f.cy + a } });
    b.triangle ({ f.u, f.cy - a }, { f.u - a, f.cy }, { f.u - a, f.cy - 2.0f * a });
    // The lower arrowhead has its tip at v, pointing left, and its shaft starts m in from v.
    b.triangle ({ f.v, f.cy + a }, { f.v + a, f.cy }, { f.v + a, f.cy + 2.0f * a });
}

/** The drawing of each icon name; the names compare exactly, case included. */
using IconDrawer = std::function<void (IconBuilder&, const IconFrame&)>;

const std::map<std::string, IconDrawer>& iconDrawers()
{
    // A static local, built on the first call; every later call returns the same table.
    static const std::map<std::string, IconDrawer> drawers{
        { "sin", drawSine },
        { "tri", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, 0.5f * f.U }, { f.v + 0.25f * f.w, f.C }, { f.v + 0.75f * f.w, f.B }, { f.u, 0.5f * f.U } }); } },
        { "saw", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.B }, { f.u, f.C }, { f.u, f.B } }); } },
        { "isaw", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.C }, { f.u, f.B }, { f.u, f.C } }); } },
        { "sqr", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, 0.5f * f.U }, { f.v, f.C }, { f.cx, f.C }, { f.cx, f.B }, { f.u, f.B }, { f.u, 0.5f * f.U } }); } },
        { "rand", drawRandom },
        { "lowpass", [] (IconBuilder& b, const IconFrame& f)
          {
              b.polyline ({ { f.v, f.B + 0.75f * f.d }, { f.v + 0.4f * f.w, f.B + 0.75f * f.d } });
              b.cubic ({ f.v + 0.69f * f.w, f.B + 0.75f * f.d }, { f.v + 0.7f * f.w, f.B + 1.5f * f.d }, { f.u, f.B });
          } },
        { "hipass", [] (IconBuilder& b, const IconFrame& f)
          {
              b.polyline ({ { f.v, f.B } });
              b.cubic ({ f.v + 0.3f * f.w, f.B + 1.5f * f.d }, { f.v + 0.29f * f.w, f.B + 0.75f * f.d }, { f.v + 0.6f * f.w, f.B + 0.75f * f.d });
              b.lines.lineTo (f.u, f.B + 0.75f * f.d);
          } },
        { "bandpass", [] (IconBuilder& b, const IconFrame& f)
          {
              b.polyline ({ { f.v, f.B }, { f.v + 0.25f * f.w, f.B } });
              b.cubic ({ f.v + 0.5f * f.w, f.B + 1.15f * f.d }, { f.v + 0.5f * f.w, f.B + 1.15f * f.d }, { f.v + 0.75f * f.w, f.B });
              b.lines.lineTo (f.u, f.B);
          } },
        { "notch", [] (IconBuilder& b, const IconFrame& f)
          {
              b.polyline ({ { f.v, f.B + 0.75f * f.d }, { f.v + 0.35f * f.w, f.B + 0.75f * f.d } });
              b.cubic ({ f.v + 0.5f * f.w, f.B - 0.15f * f.d }, { f.v + 0.5f * f.w, f.B - 0.15f * f.d }, { f.v + 0.65f * f.w, f.B + 0.75f * f.d });
              b.lines.lineTo (f.u, f.B + 0.75f * f.d);
          } },
        { "lowshelf", [] (IconBuilder& b, const IconFrame& f)
          {
              b.polyline ({ { f.v, f.B + 0.35f * f.d }, { f.v + 0.25f * f.w, f.B + 0.35f * f.d } });
              b.cubic ({ f.v + 0.5f * f.w, f.B + 0.35f * f.d }, { f.v + 0.5f * f.w, f.B + 0.75f * f.d }, { f.v + 0.75f * f.w, f.B + 0.75f * f.d });
              b.lines.lineTo (f.u, f.B + 0.75f * f.d);
          } },
        { "stop", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.C }, { f.v + 0.2f * f.w, f.C }, { f.v + 0.2f * f.w, f.B }, { f.v + 0.8f * f.w, f.B }, { f.v + 0.8f * f.w, f.C }, { f.u, f.C } }); } },
        { "rampUpAndDown", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.C }, { f.v + 0.2f * f.w, f.C }, { f.v + 0.4f * f.w, f.B }, { f.v + 0.6f * f.w, f.B }, { f.v + 0.8f * f.w, f.C }, { f.u, f.C } }); } },
        { "rampDown", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.C }, { f.v + 0.2f * f.w, f.C }, { f.v + 0.5f * f.w, f.B }, { f.v + 0.8f * f.w, f.B }, { f.v + 0.8f * f.w, f.C }, { f.u, f.C } }); } },
        { "rampUp", [] (IconBuilder& b, const IconFrame& f)
          { b.polyline ({ { f.v, f.C }, { f.v + 0.2f * f.w, f.C }, { f.v + 0.2f * f.w, f.B }, { f.v + 0.5f * f.w, f.B }, { f.v + 0.8f * f.w, f.C }, { f.u, f.C } }); } },
        { "serial", drawSerial },
        { "parallel2", drawParallel2 },
        { "parallel4", drawParallel4 },
        { "forward", drawForward },
        { "forward/forward", drawForwardForward },
        { "forward/backward", drawForwardBackward },
    };

    return drawers;
}

juce::Colour withDimming (juce::Colour c, bool dimmed) noexcept
{
    // Only the alpha is replaced, so a colour that is already translucent takes the dimmed alpha
    // rather than a fraction of its own.
    return dimmed ? c.withAlpha (CommonLookAndFeel::dimmedAlpha) : c;
}

/** Steps 2 to 4 of the button text: a box at least a tenth of the height high, full
    width, centred vertically; the text centred in at most two lines. */
void drawTextInBox (juce::Graphics& g, const juce::String& text, const juce::Font& font, int width, int height)
{
    // Example: a height of 30 with a 12-pixel font gives a box 12 high starting at y 9. With a
    // 2-pixel font the box is 3 high and starts at y 13.
    const auto boxHeight = juce::jmax (font.getHeight(), smallestTextBoxShare * static_cast<float> (height));
    const juce::Rectangle<int> box (0,
                                    static_cast<int> (0.5f * static_cast<float> (height) - 0.5f * boxHeight),
                                    width,
                                    static_cast<int> (boxHeight));
    g.setFont (font);
    // Text that does not fit one line is wrapped into at most two lines within the box.
    g.drawFittedText (text, box, juce::Justification::centred, maxTextLines, minHorizontalScale);
}
} // namespace

ButtonLookAndFeel::~ButtonLookAndFeel() = default;

void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                              juce::Button& button,
                                              const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // The colour JUCE passes in is ignored and the accent colour is the base. Pressed overrides
    // highlighted, so a held button is white whatever the hover state.
    auto c = accentColour;

    if (shouldDrawButtonAsHighlighted)
        c = c.brighter (highlightBrightening);

    if (shouldDrawButtonAsDown)
        c = juce::Colours::white;

    g.setColour (withDimming (c, dimmed));

    const auto height = static_cast<float> (button.getHeight());
    // The corner radius is half the height, so the ends are semicircles whenever the button is
    // wider than it is high.
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (button.getWidth()), height, pillCornerShare * height);
}

juce::Font ButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    auto font = getUIFont (button);

    // Otherwise the UI font keeps its own height.
    if (fontFollowsHeight)
        font.setHeight (buttonFontShareOfHeight * static_cast<float> (button.getHeight()));

    return font;
}

void ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font comes from getTextButtonFont, so the size rule applies; the text is always black on
    // the pill.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setColour (juce::Colours::black);
    drawTextInBox (g, button.getButtonText(), font, button.getWidth(), button.getHeight());
}

void ButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = static_cast<float> (button.getWidth());
    const auto height = static_cast<float> (button.getHeight());
    const auto on = button.getToggleState();

    // Custom on and off colours replace the accent colour, and the base colour is dimmed the same
    // way the text button background is.
    const auto base = withDimming (useCustomColours ? (on ? onColour : offColour) : accentColour, dimmed);
    g.setColour (base);

    auto area = juce::Rectangle<float> (0.0f, 0.0f, width, height);

    if (squareShape || powerIcon || recordIcon)
    {
        // Example: 40 by 20 with a power icon gives a side of 20 × 0.6 = 12 and an area starting
        // at 14, 4.
        auto side = juce::jmin (width, height);

        if (powerIcon)
            side *= powerAreaShare;

        if (recordIcon)
            side *= recordAreaShare;

        area = { (width - side) / 2.0f, (height - side) / 2.0f, side, side };
    }

    // Power and record toggles get no box; only their symbol or text is drawn.
    if (! powerIcon && ! recordIcon)
    {
        if (on)
        {
            g.fillRect (area);
            // After the filled box, the text colour switches so the text stands out from the fill.
            g.setColour (useCustomColours ? onTextColour : juce::Colours::black);
        }
        else
        {
            if (shadeWhenOff)
            {
                // The shade fades from the off colour darkened to 40 percent per channel at the
                // top to the plain off colour at the bottom, both ends at alpha 0x33.
                const auto top = juce::Colour::fromRGBA (static_cast<juce::uint8> (offColour.getRed() * offShadeDarkening),
                                                         static_cast<juce::uint8> (offColour.getGreen() * offShadeDarkening),
                                                         static_cast<juce::uint8> (offColour.getBlue() * offShadeDarkening),
                                                         offShadeAlpha);
                g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, offColour.withAlpha (offShadeAlpha), 0.0f, height, false));
                g.fillRect (area);
                // Restores the base colour after the gradient, so the outline is drawn in it.
                g.setColour (base);
            }

            if (drawOutline)
                g.drawRect (area, scaledHalfSmallMargin (button));

            if (useCustomColours)
                g.setColour (offTextColour);
        }
    }

    // With an icon no text is drawn. A power or record toggle without drawIcon falls through to
    // text in the base colour.
    if (drawIcon)
    {
        drawSymbol (g, button, area);
        return;
    }

    auto text = button.getButtonText();

    // The button's own text comes first; onText and offText only fill in when it is empty.
    if (text.isEmpty())
        text = on ? onText : offText;

    // Example: a maxTextLength of 3 turns OVERDRIVE into OVE, while 0 or less keeps the whole
    // text.
    if (maxTextLength > 0 && text.length() > maxTextLength)
        text = text.substring (0, maxTextLength);

    auto font = getUIFont (button);

    // The font uses 0.6 of the full button height, not the height of the shrunk square area.
    if (fontFollowsHeight)
        font.setHeight (toggleFontShareOfHeight * height);

    drawTextInBox (g, text, font, button.getWidth(), button.getHeight());
}

void ButtonLookAndFeel::drawSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const
{
    // Power takes precedence over record, and either one over a named icon.
    if (powerIcon)
    {
        drawPowerSymbol (g, button, area);
        return;
    }

    if (recordIcon)
    {
        drawRecordSymbol (g, button, area);
        return;
    }

    const auto& drawers = iconDrawers();
    const auto drawer = drawers.find (button.getButtonText().toStdString());

    // An unknown name draws nothing at all.
    if (drawer == drawers.end())
        return;

    const auto& metrics = getUIMetrics (button);
    // One scaled small margin serves as both the stroke width and the frame's margin m.
    const auto stroke = metrics.scaled (metrics.smallMargin);

    g.setColour (withDimming (juce::Colour (symbolColour), dimmed));

    juce::Path lines;
    IconBuilder builder (g, lines);
    // Dots and arrowheads are filled during this call; the line work gathered in lines is stroked
    // after it.
    drawer->second (builder, IconFrame (area.getWidth(), area.getHeight(), stroke));

    // Mitered joins and butt ends keep the corners and line ends of the icons sharp.
    g.strokePath (lines, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ButtonLookAndFeel::drawPowerSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const
{
    // Its colour follows the on/off state alone: a dimmed section's switch stays readable.
    const auto on = button.getToggleState();
    g.setColour (on ? accentColour : accentColour.withAlpha (dimmedAlpha));

    const auto& metrics = getUIMetrics (button);
    const auto side = area.getWidth();
    const auto centre = area.getCentre();

    // A stem from the centre to the top edge, then an arc of radius half the side. The arc starts
    // as its own sub-path, so it is not joined to the stem.
    juce::Path symbol;
    symbol.startNewSubPath (centre);
    symbol.lineTo (centre.x, area.getY());
    symbol.addCentredArc (centre.x, centre.y, 0.5f * side, 0.5f * side, 0.0f, powerArcStart, powerArcEnd, true);

    // The stroke is 1.5 scaled margins wide with rounded joins and ends.
    g.strokePath (symbol,
                  juce::PathStrokeType (powerStrokeMargins * metrics.scaled (metrics.smallMargin),
                                        juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded));
}

void ButtonLookAndFeel::drawRecordSymbol (juce::Graphics& g, const juce::ToggleButton& button, juce::Rectangle<float> area) const
{
    const auto& metrics = getUIMetrics (button);
    const auto margin = metrics.scaled (metrics.smallMargin);
    const auto side = area.getWidth();

    g.setColour (juce::Colour (recordRingColour));
    // The ring sits 4 margins outside the area and is 3 margins thick. It is drawn in the ring
    // colour whether or not the button is dimmed.
    g.drawEllipse (area.expanded (recordRingGapMargins * margin), recordRingMargins * margin);

    g.setColour (juce::Colour (recordColour));

    // On shows a rounded stop square: a side of 10 gives a 6 by 6 square starting 2 in from each
    // edge. Off fills the whole area as a circle.
    if (button.getToggleState())
        g.fillRoundedRectangle (area.getX() + recordStopInset * side,
                                area.getY() + recordStopInset * side,
                                recordStopSize * side,
                                recordStopSize * side,
                                recordStopCornerMargins * margin);
    else
        g.fillEllipse (area);
}

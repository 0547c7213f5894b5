/*
 * Builds the header's undo and randomise icons as paths sized from the height of the box they are
 * given, and renders any path to a square white image. Both path builders ignore the box's x and
 * y, so the paths are laid out from the origin. makeIconImage does not scale the path, so the path
 * must already be made at the image's size.
 */
#include "ui/editor/HeaderIcons.h"

namespace
{
constexpr float undoRadiusShare = 0.2f;
constexpr float arrowLengthShare = 0.12f;
constexpr float arrowHalfWidthShare = 0.06f;
constexpr float tailEndShare = 0.7f;

constexpr float dieShare = 0.64f;
constexpr float dieCornerShare = 0.1f;
constexpr float pipRadiusShare = 0.02f;
constexpr float pipOffsetShare = 0.16f;

constexpr float strokeDivisor = 30.0f;
} // namespace

juce::Path UndoPath::createPath (float, float, float w, float h)
{
    const auto f = undoRadiusShare * h;
    const auto x0 = 0.5f * w - f;
    const auto y0 = 0.5f * h - f;

    juce::Path p;
    p.addTriangle (x0, y0, x0 + arrowLengthShare * h, y0 - arrowHalfWidthShare * h, x0 + arrowLengthShare * h, y0 + arrowHalfWidthShare * h);
    p.startNewSubPath (x0, y0);
    p.lineTo (0.5f * w, y0);
    // Angles run clockwise from twelve o'clock, so 0 to pi sweeps from the top through the right
    // side to the bottom. With h = 100 and w = 100: the arrow tip is at (30, 30), the arc runs
    // from (50, 30) to (50, 70), and the tail ends at (36, 70). 0.7 h always equals the arc's
    // bottom, 0.5 h + 0.2 h, so the tail stays level.
    p.addCentredArc (0.5f * w, 0.5f * h, f, f, 0.0f, 0.0f, juce::MathConstants<float>::pi, false);
    p.lineTo (x0 + arrowHalfWidthShare * h, tailEndShare * h);
    // Non-zero winding only changes how the path fills. Stroking ignores it.
    p.setUsingNonZeroWinding (true);
    return p;
}

juce::Path DicePath::createPath (float, float, float w, float h)
{
    const auto e = dieShare * h;
    const auto r = pipRadiusShare * h;
    const auto o = pipOffsetShare * h;
    const auto cx = 0.5f * w;
    const auto cy = 0.5f * h;

    juce::Path p;
    // For h = 100 the die is a 64-unit square with 6.4-unit corners, centred in the box.
    p.addRoundedRectangle ((w - e) / 2.0f, (h - e) / 2.0f, e, e, dieCornerShare * e);

    for (const auto& pip : { juce::Point<float> (cx, cy), { cx - o, cy - o }, { cx - o, cy + o }, { cx + o, cy - o }, { cx + o, cy + o } })
    {
        // Each pip starts its own sub-path, so its circle is not joined by a line to the last one.
        p.startNewSubPath (pip);
        p.addCentredArc (pip.x, pip.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, false);
    }

    return p;
}

juce::Image makeIconImage (const juce::Path& path, int size, float strokeScale)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // The stroke width follows the image size. A 60-pixel icon with strokeScale 1 gets a 2-pixel
    // line.
    g.strokePath (path, juce::PathStrokeType (static_cast<float> (size) / strokeDivisor * strokeScale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

/*
 * Builds on the XY pad to add a hold parameter that is engaged for as long as a left press lasts.
 * mouseDown lets the base take the press first and engages the hold only if a drag began. mouseUp
 * releases the hold before the base sees the release. refresh takes the repaint flag and counts
 * repainted frames for the pulse. paint draws in layers: the base, the pulse, the square, the time
 * read-out, the curve preview, then the swirl clipped to a pie of progress. resized lays out the
 * read-outs and clears the swirl so that paint rebuilds it at the new size.
 */
#include "ui/framework/views/KestrumXYControlView.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
// The square's side is the view height over one of these divisors; at h = 360 that gives about
// 105.9 engaged and 100 idle.
constexpr float engagedSquareDivisor = 3.4f;
constexpr float idleSquareDivisor = 3.6f;
constexpr float squareCornerFraction = 0.1f;
constexpr float dimmedAlpha = 0.4f;

// The preview box and read-outs are sized from these: height from the view height, width and
// margin from the view width.
constexpr float boxHeightFraction = 0.1f;
constexpr float boxWidthFraction = 0.16f;
constexpr float boxMarginFraction = 0.015f;
constexpr float timeFontFraction = 0.7f;
constexpr float secondFontFraction = 0.8f;

// Vertical position 0 maps to 50 ms and 1 maps to 50 + 1950 = 2000 ms.
constexpr float shortestTimeMs = 50.0f;
constexpr float timeSpanMs = 1950.0f;

// curveExponentFor maps x from 0 to 1 onto c from -4 to 4. A positive c gives 1 / (0.3c + 1) and a
// negative c gives 1 - c, so x = 1 gives 1 / 2.2 and x = 0 gives 5.
constexpr int curvePoints = 40;
constexpr float curveSteepness = 4.0f;
constexpr float fastCurveScale = 0.3f;
constexpr float previewThickness = 1.5f;

// The pulse alpha is (cos(0.4 * frame) + 1) * 0.2 + 0.2, so it swings between 0.2 and 0.6 over
// about 15.7 repainted frames.
constexpr float pulseRate = 0.4f;
constexpr float pulseDepth = 0.2f;
constexpr float pulseFloor = 0.2f;

// The swirl on a 100 x 100 grid: a start point, then 48 cubic segments (control 1,
// control 2, end) turning inwards-out twice, closed by a line back to the start.
constexpr float swirlGrid = 100.0f;
constexpr float swirlStart[2] = { 49.8f, 20.27f };
constexpr float swirlSegments[][6] = {
    { 47.77f, 20.19f, 45.74f, 20.29f, 43.72f, 20.59f }, { 41.71f, 20.89f, 39.73f, 21.39f, 37.8f, 22.07f }, { 33.94f, 23.44f, 30.34f, 25.57f, 27.25f, 28.33f }, { 24.17f, 31.08f, 21.63f, 34.45f, 19.85f, 38.18f }, { 18.96f, 40.05f, 18.26f, 42.02f, 17.75f, 44.04f }, { 17.25f, 46.06f, 16.95f, 48.14f, 16.87f, 50.24f }, { 16.78f, 52.34f, 16.9f, 54.45f, 17.24f, 56.54f }, { 17.58f, 58.63f, 18.12f, 60.69f, 18.88f, 62.68f }, { 20.39f, 66.67f, 22.74f, 70.41f, 25.77f, 73.59f }, { 28.8f, 76.77f, 32.49f, 79.39f, 36.6f, 81.23f }, { 38.65f, 82.15f, 40.8f, 82.87f, 43.01f, 83.38f }, { 45.22f, 83.9f, 47.5f, 84.2f, 49.8f, 84.28f }, { 52.1f, 84.37f, 54.41f, 84.24f, 56.69f, 83.88f }, { 58.97f, 83.53f, 61.23f, 82.95f, 63.41f, 82.17f }, { 67.77f, 80.6f, 71.85f, 78.16f, 75.32f, 75.03f }, { 78.79f, 71.91f, 81.64f, 68.09f, 83.64f, 63.85f }, { 84.63f, 61.74f, 85.42f, 59.52f, 85.97f, 57.23f }, { 86.53f, 54.95f, 86.85f, 52.6f, 86.94f, 50.23f }, { 87.03f, 47.86f, 86.88f, 45.48f, 86.49f, 43.14f }, { 86.11f, 40.78f, 85.48f, 38.46f, 84.61f, 36.22f }, { 82.89f, 31.72f, 80.23f, 27.54f, 76.81f, 23.98f }, { 73.4f, 20.42f, 69.25f, 17.5f, 64.63f, 15.46f }, { 62.32f, 14.43f, 59.91f, 13.63f, 57.42f, 13.06f }, { 54.94f, 12.5f, 52.38f, 12.17f, 49.81f, 12.08f }, { 52.38f, 12.0f, 54.96f, 12.15f, 57.52f, 12.56f }, { 60.07f, 12.96f, 62.59f, 13.61f, 65.03f, 14.51f }, { 69.91f, 16.29f, 74.45f, 19.03f, 78.3f, 22.54f }, { 82.15f, 26.04f, 85.31f, 30.31f, 87.52f, 35.05f }, { 88.62f, 37.41f, 89.49f, 39.9f, 90.09f, 42.44f }, { 90.7f, 44.99f, 91.05f, 47.61f, 91.14f, 50.23f }, { 91.22f, 52.86f, 91.05f, 55.5f, 90.61f, 58.12f }, { 90.16f, 60.73f, 89.45f, 63.31f, 88.48f, 65.81f }, { 86.54f, 70.8f, 83.57f, 75.43f, 79.77f, 79.37f }, { 75.97f, 83.3f, 71.35f, 86.53f, 66.22f, 88.78f }, { 63.65f, 89.91f, 60.97f, 90.79f, 58.21f, 91.41f }, { 55.45f, 92.03f, 52.62f, 92.38f, 49.79f, 92.46f }, { 46.95f, 92.55f, 44.09f, 92.37f, 41.26f, 91.91f }, { 38.43f, 91.45f, 35.64f, 90.72f, 32.95f, 89.73f }, { 27.56f, 87.74f, 22.55f, 84.7f, 18.31f, 80.82f }, { 14.07f, 76.94f, 10.59f, 72.22f, 8.17f, 66.99f }, { 6.96f, 64.37f, 6.01f, 61.63f, 5.35f, 58.81f }, { 4.69f, 56.0f, 4.31f, 53.12f, 4.22f, 50.23f }, { 4.13f, 47.34f, 4.33f, 44.43f, 4.83f, 41.55f }, { 5.33f, 38.67f, 6.11f, 35.83f, 7.19f, 33.09f }, { 9.34f, 27.6f, 12.63f, 22.51f, 16.82f, 18.2f }, { 21.0f, 13.89f, 26.09f, 10.35f, 31.73f, 7.9f }, { 34.55f, 6.67f, 37.5f, 5.71f, 40.53f, 5.04f }, { 43.56f, 4.37f, 46.66f, 3.99f, 49.76f, 3.9f }
};

// Scales the grid uniformly by h / 100 so the swirl spans the full height, then shifts it by (w -
// h) / 2 to centre it across. For w = 300 and h = 200 that is a scale of 2 and a shift of 50.
juce::Path makeSwirl (float w, float h)
{
    juce::Path swirl;
    swirl.startNewSubPath (swirlStart[0], swirlStart[1]);

    for (const auto& s : swirlSegments)
        swirl.cubicTo (s[0], s[1], s[2], s[3], s[4], s[5]);

    swirl.closeSubPath();
    const auto scale = h / swirlGrid;
    swirl.applyTransform (juce::AffineTransform::scale (scale).translated ((w - h) * 0.5f, 0.0f));
    return swirl;
}

std::unique_ptr<juce::Label> makeReadOut()
{
    auto label = std::make_unique<juce::Label>();
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    // The read-out sits on the pad: presses on it belong to the pad.
    label->setInterceptsMouseClicks (false, false);
    return label;
}
} // namespace

// Both read-outs come from makeReadOut, so they are white and let presses through to the pad.
KestrumXYControlView::KestrumXYControlView()
    : timeLabel (makeReadOut())
    , secondLabel (makeReadOut())
{
    showHandle = false;
    // A release keeps both axis parameters where the drag left them; mouseUp returns only
    // the drawn position to the corner.
    hold = true;
    addAndMakeVisible (*timeLabel);
    addAndMakeVisible (*secondLabel);
    secondLabel->setText ("", juce::dontSendNotification);
}

KestrumXYControlView::~KestrumXYControlView()
{
    // The hold is released only if this pad engaged it, so a pad that was never pressed leaves the
    // parameter untouched.
    if (pressed)
        setHoldValue (0.0f);
}

float KestrumXYControlView::getHoldValue() const
{
    return holdParameter != nullptr ? ContainerBinding::plainValueOf (*holdParameter) : 0.0f;
}

juce::String KestrumXYControlView::timeTextFor (float y)
{
    // The cast truncates: y = 0.5 gives 975 + 50 = 1025, shown as "1025ms".
    return juce::String (static_cast<int> (y * timeSpanMs + shortestTimeMs)) + "ms";
}

float KestrumXYControlView::curveExponentFor (float x) noexcept
{
    const auto c = (2.0f * x - 1.0f) * curveSteepness;
    return c > 0.0f ? 1.0f / (fastCurveScale * c + 1.0f) : 1.0f - c;
}

juce::Rectangle<float> KestrumXYControlView::getSquareBounds() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // Any non-zero hold value enlarges the square, not only exactly 1.
    const auto s = h / (getHoldValue() != 0.0f ? engagedSquareDivisor : idleSquareDivisor);
    return { (w - s) * 0.5f, (h - s) * 0.5f, s, s };
}

void KestrumXYControlView::setHoldValue (float value)
{
    if (holdParameter != nullptr)
        ContainerBinding::writePlainValue (*holdParameter, value);
}

void KestrumXYControlView::mouseDown (const juce::MouseEvent& event)
{
    // The base goes first so that dragging shows whether it accepted the press.
    XYControlView::mouseDown (event);

    // The pad ignored the press (right button, no area): nothing to engage.
    if (! dragging || event.mods.isRightButtonDown())
        return;

    pressed = true;
    setHoldValue (1.0f);
}

void KestrumXYControlView::mouseUp (const juce::MouseEvent& event)
{
    // This is tested before the base handles the release, while dragging still reflects the press
    // that began the drag.
    if (! event.mods.isRightButtonDown() && dragging)
    {
        pressed = false;
        setHoldValue (0.0f);
        // Resetting x and y here means paint draws the pad at the corner, and the next preview and
        // read-out start from 0.
        x = 0.0f;
        y = 0.0f;
        repaint();
    }

    XYControlView::mouseUp (event);
}

void KestrumXYControlView::refresh()
{
    // Taken here, so that the base applies the stored host changes without repainting
    // and every repaint is counted once.
    const auto wanted = needsRepaint.exchange (false) || animating;
    XYControlView::refresh();

    if (wanted)
    {
        repaint();
        // The counter advances only on repaints, so the pulse phase moves once per drawn frame.
        ++frameCount;
    }
}

void KestrumXYControlView::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    boxHeight = boxHeightFraction * h;
    boxWidth = boxWidthFraction * w;
    boxMargin = boxMarginFraction * w;
    swirlPath.clear();

    // The time read-out sits directly above the second line, and the second line's bottom edge is
    // boxMargin above the view's bottom. Both are two box widths wide at the left edge.
    setBoundsTruncated (*timeLabel, 0.0f, h - 2.0f * boxHeight - boxMargin, 2.0f * boxWidth, boxHeight);
    setBoundsTruncated (*secondLabel, 0.0f, h - boxHeight - boxMargin, 2.0f * boxWidth, boxHeight);
    timeLabel->setFont (getUITypeface().withHeight (timeFontFraction * boxHeight));
    secondLabel->setFont (getUITypeface().withHeight (secondFontFraction * boxHeight));
}

void KestrumXYControlView::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // With no area there is nothing to draw, and the square and swirl would be sized from zero.
    if (w <= 0.0f || h <= 0.0f)
        return;

    XYControlView::paint (g);

    if (animating)
        g.fillAll (juce::Colours::white.withAlpha ((std::cos (pulseRate * static_cast<float> (frameCount)) + 1.0f) * pulseDepth + pulseFloor));

    const auto holdValue = getHoldValue();
    const auto square = getSquareBounds();
    g.setColour (dimmed ? juce::Colours::white.withAlpha (dimmedAlpha) : juce::Colours::white);
    g.fillRoundedRectangle (square, squareCornerFraction * square.getWidth());

    // The text is refreshed on every paint, so it follows y while dragging and is blank once the
    // hold is 0.
    timeLabel->setText (holdValue != 0.0f ? timeTextFor (y) : juce::String(), juce::dontSendNotification);

    // The preview needs the hold at exactly 1, while the square grows for any non-zero value.
    if (holdValue == 1.0f)
        paintCurvePreview (g, h);

    paintSwirl (g, w, h);
}

void KestrumXYControlView::paintCurvePreview (juce::Graphics& g, float h)
{
    const auto bh = boxHeight;
    const auto bw = boxWidth;
    const auto m = boxMargin;

    juce::Path preview;
    // These lines trace the box outline: bottom-left, bottom-right, top-right, top-left, back to
    // bottom-left. The curve then continues the same path.
    preview.startNewSubPath (m, h - m);
    preview.lineTo (m + bw, h - m);
    preview.lineTo (m + bw, h - bh - m);
    preview.lineTo (m, h - bh - m);
    preview.lineTo (m, h - m);

    const auto e = curveExponentFor (x);

    for (int i = 0; i <= curvePoints; ++i)
    {
        const auto p = static_cast<float> (i) / static_cast<float> (curvePoints);
        // At p = 0 the point is the box's top-left and at p = 1 its bottom-right. An exponent
        // below 1 makes the curve drop early; above 1 keeps it near the top longer.
        preview.lineTo (m + p * bw, h - bh + bh * std::pow (p, e) - m);
    }

    g.setColour (juce::Colours::white);
    // The stroke width scales with scaledSmallMargin, so the line keeps its weight relative to the
    // layout.
    g.strokePath (preview, juce::PathStrokeType (previewThickness * scaledSmallMargin (*this), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void KestrumXYControlView::paintSwirl (juce::Graphics& g, float w, float h)
{
    // Restores the clip when the method returns, so the pie does not limit later drawing.
    const juce::Graphics::ScopedSaveState saved (g);

    const auto centre = juce::Point<float> (static_cast<float> (getWidth() / 2), static_cast<float> (getHeight() / 2));
    juce::Path pie;
    pie.startNewSubPath (centre);
    // The arc runs clockwise from twelve o'clock over progress turns on the ellipse inscribed in
    // the view. At 0.25 a quarter pie shows; -1 sweeps a full turn the other way and shows
    // everything.
    pie.addCentredArc (0.5f * w, 0.5f * h, 0.5f * w, 0.5f * h, 0.0f, 0.0f, progress * juce::MathConstants<float>::twoPi, false);
    pie.lineTo (centre);
    g.reduceClipRegion (pie);

    // resized clears the path, so the swirl is rebuilt once per size rather than on every paint.
    if (swirlPath.isEmpty())
        swirlPath = makeSwirl (w, h);

    g.setColour (dimmed ? colour.withAlpha (dimmedAlpha) : colour);
    g.fillPath (swirlPath);
}

/*
 * Draws linear sliders as a gradient fill in an outline with the value text beside the thumb, and
 * knobs as a rotated ring with either the value text or a small face drawing in the middle.
 * drawLinearSlider and drawRotarySlider each call updateCache first, which empties fillPath,
 * facePath and modulationPath whenever the slider value or the drawn bounds change. The paths are
 * rebuilt only while empty, so repeated paints at one value reuse them. drawKnobFace picks a face
 * builder by faceStyle, and getValueText picks the text from fixedText, choiceNames or the
 * parameter.
 */
#include "ui/framework/look/SliderLookAndFeel.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>
#include <cmath>

namespace
{
using Point = juce::Point<float>;

constexpr juce::uint8 fillEndAlpha = 0x99;
constexpr juce::uint8 dimmedFillEndAlpha = 0x1a;
constexpr float halfDarkening = 1.0f; // darker (1) halves red, green and blue
constexpr int maxTextLines = 2;
constexpr float minHorizontalScale = 0.0f;

constexpr float modulationBarStart = 0.45f;
constexpr float modulationBarSize = 0.1f;
constexpr float outlineMargins = 0.5f;
constexpr float thumbMarkMargins = 2.0f;
constexpr float thumbMarkTop = 0.15f;
constexpr float thumbMarkHeight = 0.7f;
constexpr float thumbMarkCorner = 0.4f;
constexpr float linearFontShareOfWidth = 0.45f;

constexpr float ringArcHalfAngle = 2.8274336f; // 0.9 pi either side of 12 o'clock
constexpr float pointerCircleShare = 0.18f;
constexpr float modulationArcInsetShare = 0.4f;
constexpr float modulationArcWidthShare = 0.8f;
constexpr float rotaryFontShareOfHeight = 0.4f;
constexpr float rotaryTextLeft = 0.25f;
constexpr float rotaryTextWidth = 0.5f;
constexpr float faceStrokeMargins = 2.0f;

// True only when both coordinates of every point are finite; an empty list counts as all finite.
bool allFinite (const std::vector<Point>& points) noexcept
{
    return std::all_of (points.begin(), points.end(), [] (Point p)
                        { return std::isfinite (p.x) && std::isfinite (p.y); });
}

/** A path of lines through the points; empty when any point is not finite, so that a
    face whose formula breaks down draws nothing rather than a broken path. */
juce::Path polylineThrough (const std::vector<Point>& points)
{
    juce::Path path;

    if (points.empty() || ! allFinite (points))
        return path;

    path.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);

    return path;
}

// Two rounded flanks joined by a flat top, placed by width and height alone (x and y are not
// added). Above v = 0.5 the left flank slides right, and below it the right flank slides left,
// each by the distance from 0.5 × 0.28 w × 1.3. At v = 1 the left flank sits at 0.36 w + 0.182 w =
// 0.542 w, and at v = 0 the right one sits at 0.64 w − 0.182 w = 0.458 w.
juce::Path doubleFilterFace (float v, float width, float height)
{
    constexpr float bottomShare = 0.64f, topShare = 0.36f, flankShare = 0.04f, spanShare = 0.28f;
    constexpr float leftShare = 0.36f, rightShare = 0.64f, flankMotion = 1.3f;

    const auto yb = bottomShare * height;
    const auto yt = topShare * height;
    const auto l = flankShare * width;
    const auto s = spanShare * width;
    const auto left = leftShare * width + std::max (v - 0.5f, 0.0f) * s * flankMotion;
    const auto right = rightShare * width - (0.5f - std::min (v, 0.5f)) * s * flankMotion;

    juce::Path path;
    path.startNewSubPath (left - l, yb);
    path.quadraticTo (left, yt, left + l, yt);
    path.lineTo (right - l, yt);
    path.quadraticTo (right, yt, right + l, yb);
    return path;
}

// A cosine bump sampled at 41 points whose halves narrow and spread apart as v grows. At v = 0, m
// = 10 and t = 0, so the bump is one hump spanning ±w/6. At v = 100, m = 20/12 ≈ 1.67 and t ≈
// 0.42, so each half is squeezed and moved outward by t × w/3 ≈ 0.14 w.
juce::Path shapeFace (float v, int x, int y, int width, int height)
{
    constexpr float span = 20.0f;
    constexpr int halfSteps = 20;
    constexpr float baseShare = 0.6f, widthShare = 0.5f * 2.0f / 3.0f, heightShare = 0.5f * 0.25f;

    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    const auto m = span / (2.0f * (5.0f * v / 100.0f + 1.0f));
    const auto t = (1.0f - 2.0f * m / span) / 2.0f;
    const auto c = static_cast<float> (x + width / 2);
    const auto base = static_cast<float> (y) + baseShare * h;

    std::vector<Point> points;

    for (int j = -halfSteps; j <= halfSteps; ++j)
    {
        const auto s = static_cast<float> (j) / (2.0f * halfSteps);
        const auto k = 2.0f * s * m / span;
        // The sample at j = 0 takes the right half's offset, so when t > 0 the line crosses the
        // gap between j = −1 and j = 0.
        const auto px = c + w * (j < 0 ? k - t : k + t) * widthShare;
        // The height is 0 at both ends (s = ±0.5) and 0.25 h above base at the centre.
        const auto py = base - (std::cos (juce::MathConstants<float>::twoPi * s) + 1.0f) * heightShare * h;
        points.emplace_back (px, py);
    }

    return polylineThrough (points);
}

// An S-curve tanh(s·g)/tanh(g), scaled to ±0.15 of the bounds around their centre, so its ends
// reach the same height whatever the drive. v = 0 gives g = 0.01, a nearly straight diagonal, and
// v = 100 gives g = 5.01, nearly a step.
juce::Path warmthFace (float v, int x, int y, int width, int height)
{
    constexpr int halfSteps = 20;
    constexpr float driveScale = 0.5f * 10.0f, driveOffset = 0.01f, sizeShare = 0.15f;

    const auto g = (v / 100.0f) * driveScale + driveOffset;
    const auto top = std::tanh (g);

    // tanh(g) divides every sample below, so a zero drive draws nothing rather than dividing by
    // zero.
    if (top == 0.0f)
        return {};

    const auto c = static_cast<float> (x + width / 2);
    const auto e = static_cast<float> (y + height / 2);

    std::vector<Point> points;

    for (int j = -halfSteps; j <= halfSteps; ++j)
    {
        const auto s = static_cast<float> (j) / halfSteps;
        // Subtracting from e puts positive s above the centre, because screen y grows downward.
        points.emplace_back (c + sizeShare * static_cast<float> (width) * s,
                             e - std::tanh (s * g) / top * sizeShare * static_cast<float> (height));
    }

    return polylineThrough (points);
}

bool startsWith (const std::string& text, const char* prefix)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test; an empty
    // prefix always matches.
    return text.rfind (prefix, 0) == 0;
}
} // namespace

SliderLookAndFeel::~SliderLookAndFeel() = default;

// The slider area is the whole component with no room kept for a text box, because the draw
// methods put the value text inside the slider.
juce::Slider::SliderLayout SliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, slider.getWidth(), slider.getHeight() };
    return layout;
}

std::string SliderLookAndFeel::getValueText (const juce::Slider& slider) const
{
    if (fixedText.isNotEmpty())
        return fixedText.toStdString();

    const auto value = slider.getValue();

    // With no choices and no parameter the text is empty.
    if (choiceNames.empty())
        return parameter != nullptr ? parameter->getText (static_cast<float> (value)) : std::string();

    // The slider's range may reach past the list: clamp before indexing.
    const auto last = static_cast<double> (choiceNames.size() - 1);
    // Truncate, then clamp: with three names, 4.7 becomes 4 and then 2, and −0.5 becomes 0. A NaN
    // or infinite value shows the first name.
    const auto index = std::isfinite (value) ? juce::jlimit (0.0, last, std::trunc (value)) : 0.0;
    return choiceNames[static_cast<size_t> (index)];
}

void SliderLookAndFeel::updateCache (const juce::Slider& slider, int x, int y, int width, int height)
{
    const auto value = static_cast<float> (slider.getValue());
    const std::array<int, 4> bounds{ x, y, width, height };

    // Only value and bounds are compared. A change of modulated, modulatedValue, dimmed, bipolar
    // or faceStyle on its own keeps the old paths until they are cleared from outside.
    if (value != cachedValue || bounds != cachedBounds)
    {
        cachedValue = value;
        cachedBounds = bounds;
        fillPath.clear();
        facePath.clear();
        modulationPath.clear();
    }
}

juce::Colour SliderLookAndFeel::getTextColour() const noexcept
{
    return dimmed ? juce::Colours::white.withAlpha (dimmedAlpha) : juce::Colours::white;
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float sliderPos,
                                          float,
                                          float,
                                          juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Every style other than LinearHorizontal is drawn as vertical.
    const auto horizontal = style == juce::Slider::LinearHorizontal;
    const auto p = sliderPos;
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width), fh = static_cast<float> (height);
    const auto showModulation = ! dimmed && modulated;

    updateCache (slider, x, y, width, height);

    if (fillPath.isEmpty())
    {
        // Vertical sliders fill from the thumb position p down to the bottom edge, a height of fh
        // − (p − fy).
        if (! horizontal)
            fillPath.addRectangle (fx, p, fw, fh - (p - fy));
        else if (! bipolar)
            fillPath.addRectangle (fx, fy, p, fh);
        else
        {
            // A bipolar horizontal slider fills between the integer centre x + width / 2 and the
            // thumb.
            const auto centre = static_cast<float> (x + width / 2);
            fillPath.addRectangle (centre, fy, p - centre, fh);
        }

        // The modulation path is built with the fill only if showModulation holds at that moment.
        if (showModulation)
        {
            const auto m = modulatedValue;

            // The vertical bar is 0.1 fw wide, starts 0.45 fw in, and runs from the thumb to (1 −
            // m) × fh, because proportions count up from the bottom. The horizontal bar runs from
            // the thumb to m × fw in a strip 0.1 fh high, starting 0.45 fh down.
            if (! horizontal)
                modulationPath.addRectangle (fx + modulationBarStart * fw, p, modulationBarSize * fw, (1.0f - m) * fh - p);
            else
                modulationPath.addRectangle (p, fy + modulationBarStart * fh, m * fw - p, modulationBarSize * fh);
        }
    }

    const auto fillTop = dimmed ? accentColour.withAlpha (dimmedAlpha) : accentColour;
    const auto fillBottom = accentColour.withAlpha (dimmed ? dimmedFillEndAlpha : fillEndAlpha);
    // The gradient runs vertically from half the height to the bottom. It goes from the accent (or
    // the dimmed accent) to the accent at fillEndAlpha or dimmedFillEndAlpha.
    g.setGradientFill (juce::ColourGradient (fillTop, 0.0f, static_cast<float> (height / 2), fillBottom, 0.0f, fh, false));
    g.fillPath (fillPath);

    if (showModulation)
    {
        g.setColour (accentColour.darker (halfDarkening));
        g.fillPath (modulationPath);
    }

    const auto textColour = getTextColour();
    g.setColour (textColour);
    // The outline is half the scaled small margin thick.
    g.drawRect (juce::Rectangle<float> (fx, fy, fw, fh), outlineMargins * getUIMetrics (slider).scaled (getUIMetrics (slider).smallMargin));

    // Bipolar sliders show no value text. Horizontal ones instead get a rounded mark two scaled
    // small margins wide, centred on the thumb and spanning 0.15 to 0.85 of the height.
    if (bipolar)
    {
        if (horizontal)
        {
            const auto j = thumbMarkMargins * scaledSmallMargin (slider);
            g.fillRoundedRectangle (p - 0.5f * j, fy + thumbMarkTop * fh, j, thumbMarkHeight * fh, thumbMarkCorner * j);
        }

        return;
    }

    auto font = getUIFont (slider);
    // The text switches sides once the thumb is within nearLimit of the start. That is two font
    // heights horizontally (the box's width) and one vertically (its height), taken before the
    // font is capped to 0.45 of the width.
    const auto nearLimit = horizontal ? 2.0f * font.getHeight() : font.getHeight();
    font.setHeight (std::min (font.getHeight(), linearFontShareOfWidth * fw));
    const auto f = font.getHeight();
    const auto near = nearLimit > p;

    // Away from the start, the box ends at the thumb; near it, the box begins at the thumb so it
    // stays inside. With f = 10 horizontally, p = 15 gives a box from 15 to 35, and p = 60 gives
    // one from 40 to 60.
    const auto box = horizontal
                         ? juce::Rectangle<int> (static_cast<int> (p - (near ? 0.0f : 2.0f * f)), y, static_cast<int> (2.0f * f), height)
                         : juce::Rectangle<int> (0, static_cast<int> (p - (near ? 0.0f : f)), width, static_cast<int> (f));

    g.setFont (font);
    g.drawFittedText (juce::String::fromUTF8 (getValueText (slider).c_str()), box, juce::Justification::centred, maxTextLines, minHorizontalScale);
}

void SliderLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float sliderPosProportional,
                                          float rotaryStartAngle,
                                          float rotaryEndAngle,
                                          juce::Slider& slider)
{
    const auto q = sliderPosProportional;
    const auto cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    // The halves are integer halves: a 101 × 60 knob gets a radius of 30.
    const auto radius = static_cast<float> (std::min (height / 2, width / 2));
    const auto angle = rotaryStartAngle + q * (rotaryEndAngle - rotaryStartAngle);
    const auto& metrics = getUIMetrics (slider);
    const auto showModulation = ! dimmed && modulated;

    updateCache (slider, x, y, width, height);

    if (fillPath.isEmpty())
    {
        // The ring sits two scaled insets inside the knob's half-size.
        const auto r = radius - 2.0f * metrics.scaled (metrics.inset);
        const auto circle = pointerCircleShare * r;

        // The ring is built around 12 o'clock, because JUCE path angles run clockwise from there,
        // leaving a 0.2π gap at 6 o'clock. The pointer circle sits in that gap, just inside the
        // ring. Rotating by angle − π turns the gap to the pointer, so a knob at angle π needs no
        // rotation.
        fillPath.addCentredArc (cx, cy, r, r, 0.0f, -ringArcHalfAngle, ringArcHalfAngle, true);
        fillPath.addEllipse (cx - 0.5f * circle, cy + r - 2.0f * circle, circle, circle);
        fillPath.applyTransform (juce::AffineTransform::rotation (angle - juce::MathConstants<float>::pi, cx, cy));

        if (showModulation)
        {
            const auto outer = radius - modulationArcInsetShare * scaledDoubleInset (slider);
            const auto travel = rotaryEndAngle - rotaryStartAngle;
            const auto e = modulatedValue - q;

            // The arc is built from 12 o'clock toward the modulated side, then rotated by angle so
            // it starts at the pointer. With a travel of 4.5 rad, q = 0.4 and modulatedValue 0.6,
            // e = 0.2, and the arc spans 0 to 0.9 rad clockwise from the pointer.
            modulationPath.addCentredArc (cx, cy, outer, outer, 0.0f, travel * std::min (0.0f, e), travel * std::max (0.0f, e), true);
            modulationPath.applyTransform (juce::AffineTransform::rotation (angle, cx, cy));
        }
    }

    // Modulation is stroked first so the ring is drawn over it.
    if (showModulation)
    {
        g.setColour (accentColour.darker (halfDarkening));
        g.strokePath (modulationPath, juce::PathStrokeType (modulationArcWidthShare * scaledDoubleInset (slider)));
    }

    g.setColour (dimmed ? accentColour.withAlpha (dimmedAlpha) : accentColour);
    g.strokePath (fillPath, juce::PathStrokeType (metrics.scaled (metrics.smallMargin)));

    // This colour is also the stroke colour of any face, since drawKnobFace sets none.
    g.setColour (getTextColour());
    auto font = getUIFont (slider);
    font.setHeight (std::min (font.getHeight(), rotaryFontShareOfHeight * static_cast<float> (height)));

    // With a face, no value text is drawn.
    if (drawFace)
    {
        drawKnobFace (g, x, y, width, height, slider);
        return;
    }

    const auto f = font.getHeight();
    // The box is half the knob width, starts a quarter of the width in, and is centred vertically
    // on the knob. Its x comes from the width alone, not from x.
    const juce::Rectangle<int> box (static_cast<int> (rotaryTextLeft * static_cast<float> (width)),
                                    static_cast<int> (cy - 0.5f * f),
                                    static_cast<int> (rotaryTextWidth * static_cast<float> (width)),
                                    static_cast<int> (f));
    g.setFont (font);
    g.drawFittedText (juce::String::fromUTF8 (getValueText (slider).c_str()), box, juce::Justification::centred, maxTextLines, minHorizontalScale);
}

// Builds facePath only while it is empty, then strokes it two scaled small margins wide. An
// unknown style, or a waveform text naming no known kind, leaves the path empty, so the build is
// tried again on every paint and nothing is drawn.
void SliderLookAndFeel::drawKnobFace (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider)
{
    const auto v = static_cast<float> (slider.getValue());

    if (facePath.isEmpty())
    {
        if (faceStyle == "doublefilter")
            facePath = doubleFilterFace (v, static_cast<float> (width), static_cast<float> (height));
        else if (faceStyle == "shape")
            facePath = shapeFace (v, x, y, width, height);
        else if (faceStyle == "warmth")
            facePath = warmthFace (v, x, y, width, height);
        else if (startsWith (faceStyle, "waveform"))
        {
            juce::StringArray tokens;
            // Splits on '|' and keeps double-quoted runs together, so "waveform|sin|sqr|duty"
            // gives waveform, sin, sqr and duty. The first token is the prefix and is skipped.
            tokens.addTokens (juce::String::fromUTF8 (faceStyle.c_str()), "|", "\"");

            std::vector<WaveKind> waves;
            auto dutyMode = false;

            // A bare "waveform" morphs through sine, triangle, saw and square.
            if (tokens.size() < 2)
                waves = { WaveKind::sine, WaveKind::triangle, WaveKind::saw, WaveKind::square };
            else
            {
                for (int i = 1; i < tokens.size(); ++i)
                {
                    const auto& token = tokens[i];

                    // Unknown tokens are ignored, and duty may appear anywhere in the list.
                    if (token == "cos")
                        waves.push_back (WaveKind::cosine);
                    else if (token == "sin")
                        waves.push_back (WaveKind::sine);
                    else if (token == "tri")
                        waves.push_back (WaveKind::triangle);
                    else if (token == "saw")
                        waves.push_back (WaveKind::saw);
                    else if (token == "sqr")
                        waves.push_back (WaveKind::square);
                    else if (token == "duty")
                        dutyMode = true;
                }
            }

            buildWaveformFace (width, height, slider, waves, dutyMode);
        }
    }

    if (facePath.isEmpty())
        return;

    const auto& metrics = getUIMetrics (slider);
    g.strokePath (facePath, juce::PathStrokeType (faceStrokeMargins * metrics.scaled (metrics.smallMargin)));
}

// Samples 41 points of a blend of wave kinds across 0.34 to 0.66 of the width and stores the
// polyline in facePath. The kth listed kind gets weight 1 − |p(n − 1) − k|, floored at 0. With
// four kinds, p = 0.5 gives kinds 1 and 2 half each, and p = 0 gives the first kind alone.
void SliderLookAndFeel::buildWaveformFace (int width, int height, const juce::Slider& slider, const std::vector<WaveKind>& waves, bool dutyMode)
{
    constexpr float leftShare = 0.34f, rightShare = 0.66f;
    constexpr int steps = 40;
    constexpr float narrowestDutyTravel = 0.7f;
    constexpr int kindCount = 5;

    // A list that names no kind has nothing to draw (and would divide by zero in duty mode).
    if (waves.empty())
        return;

    const auto w = static_cast<float> (width);
    const auto cy = 0.5f * static_cast<float> (height);
    // Negative, because 0.34 − 0.66 < 0, so positive wave values rise on screen; the amplitude is
    // 0.16 of the height.
    const auto h = 0.5f * (leftShare - rightShare) * static_cast<float> (height);
    const auto v = static_cast<float> (slider.getValue());
    const auto n = static_cast<float> (waves.size());

    auto p = v;
    auto boundary = 0.5f;

    if (dutyMode)
    {
        // Duty mode splits the travel at m = n/(n + 1). Below m, p = v/m morphs through the kinds
        // with the square's edge at half. Above it, p stays 1 and the edge moves from 0.5 toward
        // 0.15. With four kinds, m = 0.8: v = 0.4 gives p = 0.5, and v = 1 gives a boundary of 0.5
        // − 0.35 = 0.15.
        const auto m = n / (n + 1.0f);
        const auto t = std::max (std::min (v, 1.0f), m);
        boundary = 0.5f - (t - m) / (1.0f - m) * narrowestDutyTravel * 0.5f;
        p = std::min (std::max (v / m, 0.0f), 1.0f);
    }

    // A triangular crossfade between neighbours; a kind listed twice keeps its last weight.
    // A one-kind list gives that kind full weight.
    std::array<float, kindCount> weights{};

    // Weights are indexed by enum value, so the values array below must keep the enum's order:
    // cosine, sine, triangle, saw, square.
    for (size_t k = 0; k < waves.size(); ++k)
        weights[static_cast<size_t> (waves[k])] = std::max (0.0f, 1.0f - std::abs (p * (n - 1.0f) - static_cast<float> (k)));

    std::vector<Point> points;

    for (int i = 0; i <= steps; ++i)
    {
        const auto s = static_cast<float> (i) / steps;
        const auto px = leftShare * w + static_cast<float> (i) * ((rightShare - leftShare) * w) / steps;
        const auto phase = juce::MathConstants<float>::twoPi * s;

        // The triangle is shifted a quarter period so it starts at 0. tri is 0.25 at s = 0 and 0.5
        // at s = 0.25, so 4·tri − 1 spans −1 to 1.
        auto tri = s + 0.25f;
        tri = tri > 1.0f ? tri - 1.0f : tri;
        tri = std::min (tri, 1.0f - tri);

        // The saw is shifted half a period so it starts at 0 and jumps from 1 to −1 at s = 0.5.
        auto saw = s + 0.5f;
        saw = saw > 1.0f ? saw - 1.0f : saw;

        // The square's end samples sit on the centre line, like the other kinds' ends. Between
        // them it is up before boundary and down after it.
        const auto square = (i == 0 || i == steps) ? cy : cy + h * (s > boundary ? -1.0f : 1.0f);

        const std::array<float, kindCount> values{ cy + h * std::cos (phase),
                                                   cy + h * std::sin (phase),
                                                   cy + h * (4.0f * tri - 1.0f),
                                                   cy + h * (2.0f * saw - 1.0f),
                                                   square };
        // Unlisted kinds have zero weight and add nothing.
        auto py = 0.0f;

        for (size_t kind = 0; kind < values.size(); ++kind)
            py += weights[kind] * values[kind];

        points.emplace_back (px, py);
    }

    facePath = polylineThrough (points);
}

void CustomSlider::mouseDown (const juce::MouseEvent& event)
{
    // The container opens the control editor on a right press; the value stays.
    if (event.mods.isRightButtonDown())
        return;

    // Left and other presses get the slider's own handling.
    juce::Slider::mouseDown (event);
}

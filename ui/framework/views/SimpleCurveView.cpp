/*
 * Draws one parameter's curve amount as a bent line from the bottom-left to the top-right and lets
 * the mouse change that amount. paint draws the current curve, a fainter curve for the live value
 * when it differs, marker dots and a frame, all in lower alpha while dimmed is set. A press opens
 * an undo transaction and records where it started. A drag then sets the value from that start
 * plus the distance moved along the down-right diagonal, and a double-click restores the default.
 * Hover changes only raise needsRepaint.
 */
#include "ui/framework/views/SimpleCurveView.h"

#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr int curvePoints = 100;
constexpr float mainAlpha = 0.5f;
constexpr float liveAlpha = 0.2f;
constexpr juce::uint8 dimmedCurveAlpha = 26;
constexpr juce::uint8 dimmedAlpha = 0x66;
constexpr float markerSizeInSmallMargins = 5.0f;
constexpr float frameInSmallMargins = 0.5f;
constexpr float hoveredStroke = 2.2f;
constexpr float plainStroke = 1.8f;
constexpr float diagonal = 0.7071f;

float limitAmount (float amount) noexcept
{
    return juce::jlimit (-SimpleCurveView::maxAmount, SimpleCurveView::maxAmount, amount);
}
} // namespace

float SimpleCurveView::curve (float x, float amount) noexcept
{
    const auto a = limitAmount (amount);
    // Positive amounts bend the curve below the diagonal and negative ones above it: amount 0.5
    // maps 0.5 to 0.25, and amount -0.5 maps it to 0.75.
    return (x - x * a) / (a - 2.0f * std::abs (x) * a + 1.0f);
}

float SimpleCurveView::inverseCurve (float y, float amount) noexcept
{
    const auto a = limitAmount (amount);
    // With amount 0.5, y 0.25 gives 0.375 / 0.75 = 0.5, which undoes the curve example above.
    return (a + 1.0f) * y / (2.0f * std::abs (y) * a + (1.0f - a));
}

float SimpleCurveView::getCurrentValue() const noexcept
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

juce::Path SimpleCurveView::createCurvePath (float amount) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto yScale = bipolar ? 0.5f : 1.0f;

    juce::Path path;
    // The path starts at the bottom-left and samples 100 inputs from p 0 to 0.99, then ends at the
    // top-right. Bipolar curves run over -1..1 and are halved so they still fill the height. With
    // width 200, height 100 and amount 0, point 50 lands at (100, 50).
    path.startNewSubPath (0.0f, height);

    for (int i = 0; i < curvePoints; ++i)
    {
        const auto p = static_cast<float> (i) / static_cast<float> (curvePoints);
        const auto input = bipolar ? 2.0f * p - 1.0f : p;
        path.lineTo (width * p, (1.0f - curve (input, amount)) * yScale * height);
    }

    path.lineTo (width, 0.0f);
    return path;
}

void SimpleCurveView::drawCurve (juce::Graphics& g, float amount, float alpha, bool main) const
{
    g.setColour (dimmed ? colour.withAlpha (dimmedCurveAlpha) : colour.withAlpha (alpha));
    // Only the main curve thickens on hover.
    const auto thickness = scaledSmallMargin (*this) * (main && hovered ? hoveredStroke : plainStroke);
    g.strokePath (createCurvePath (amount), juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SimpleCurveView::drawMarkers (juce::Graphics& g) const
{
    g.setColour (dimmed ? colour.withAlpha (dimmedAlpha) : colour);

    const auto size = markerSizeInSmallMargins * scaledSmallMargin (*this);
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto amount = getCurrentValue();
    const int count = getUsableMarkerCount();

    for (int i = 0; i < count; ++i)
    {
        const auto marker = markers[i];

        // Markers outside -1..1, including NaN, are skipped, as are repeats of an earlier marker,
        // so each value is drawn once.
        if (! (marker >= -1.0f && marker <= 1.0f) || std::find (markers, markers + i, marker) != markers + i)
            continue;

        // The dot sits on the curve: its height is the marker and its x is the input that reaches
        // that height. A unipolar marker of 0.25 at amount 0.5 lands at half the width and three
        // quarters of the way down.
        const auto u = inverseCurve (marker, amount);
        const auto cx = width * (bipolar ? u * 0.5f + 0.5f : u);
        const auto cy = (1.0f - (bipolar ? marker * 0.5f + 0.5f : marker)) * height;
        g.fillEllipse (juce::Rectangle<float> (size, size).withCentre ({ cx, cy }));
    }
}

void SimpleCurveView::paint (juce::Graphics& g)
{
    if (parameter != nullptr)
    {
        const auto value = getCurrentValue();
        drawCurve (g, value, mainAlpha, true);

        // The live curve is drawn only when the live value differs from the parameter's value.
        if (liveSource != nullptr && liveValue != value)
            drawCurve (g, liveValue, liveAlpha, false);

        if (markerSource != nullptr)
            drawMarkers (g);
    }

    g.setColour (dimmed ? juce::Colours::white.withAlpha (dimmedAlpha) : juce::Colours::white);
    g.drawRect (getLocalBounds().toFloat(), frameInSmallMargins * scaledSmallMargin (*this));
}

void SimpleCurveView::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    needsRepaint = true;
}

void SimpleCurveView::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    needsRepaint = true;
}

void SimpleCurveView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || parameter == nullptr)
        return;

    // Each press opens a new undo transaction before the drag changes the value.
    if (parameters != nullptr && parameters->undoManager != nullptr)
        parameters->undoManager->beginNewTransaction();

    dragStart[0] = e.getPosition().x;
    dragStart[1] = e.getPosition().y;
    valueAtDragStart = getCurrentValue();
}

void SimpleCurveView::mouseDrag (const juce::MouseEvent& e)
{
    const auto halfDiagonal = 0.5f * std::hypot (static_cast<float> (getWidth()), static_cast<float> (getHeight()));

    // A view without size has no travel to measure the drag against.
    if (e.mods.isRightButtonDown() || parameter == nullptr || ! (halfDiagonal > 0.0f))
        return;

    const auto position = e.getPosition();
    // The move is projected onto the down-right diagonal, so moving right or down raises the value
    // and moving left or up lowers it. Dividing by half the view's diagonal means a 200 by 200
    // view gains 0.5 for a 100-pixel move to the right (70.7 / 141.4).
    const auto distance = static_cast<float> (position.x + position.y) * diagonal - static_cast<float> (dragStart[0] + dragStart[1]) * diagonal;
    // The value is recomputed from the press each time rather than accumulated, so moving back to
    // the start restores the starting value.
    setValue (valueAtDragStart + distance / halfDiagonal);
}

void SimpleCurveView::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        setValue (defaultValue);
}

// Callers check parameter before calling; it is dereferenced unchecked here.
void SimpleCurveView::setValue (float value)
{
    // The range's conversion clamps the value to the parameter's ends.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

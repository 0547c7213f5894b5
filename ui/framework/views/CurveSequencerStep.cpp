/*
 * Draws one sequencer step: a segment from its level shaped by its curve type, filled with a
 * gradient down to a baseline, a level handle and the play position, with a footer strip below
 * that draws an icon of the type. bind attaches the step to a tree as listener of its value
 * parameter and, when it has one, its curve parameter; the destructor removes both.
 * parameterChanged, which the tree may call off the message thread, stores the level and type in
 * atomics and then raises needsUpdate with release order, so a reader that takes the flag with
 * acquire sees both. setCurveType keeps the step's type and the footer's copy in step.
 */
#include "ui/framework/views/CurveSequencerStep.h"

#include "core/parameters/ParameterBase.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr int highestCurveType = 4;
// The eased segment is drawn as 20 straight pieces.
constexpr int sCurvePoints = 20;
constexpr int iconCurvePoints = 10;
constexpr float strokeInSmallMargins = 1.5f;
constexpr float handleInSmallMargins = 8.0f;
constexpr float playDotInSmallMargins = 8.0f;
constexpr juce::uint8 dimmedStrokeAlpha = 0x33;
constexpr juce::uint8 fillTopAlpha = 0x80;
constexpr juce::uint8 fillBottomAlpha = 0x33;
constexpr juce::uint8 dimmedFillTopAlpha = 0x33;
constexpr juce::uint8 dimmedFillBottomAlpha = 0x0d;
constexpr juce::uint8 handleAlpha = 178;
// Each channel keeps this share of its distance from 255: a channel of 0 becomes 58.
constexpr float lightenFactor = 0.7692308f;
constexpr juce::uint8 dimmedFooterAlpha = 0x33;
constexpr juce::uint8 dimmedIconAlpha = 0x66;
const juce::Colour playColour (0xffeee2df);
constexpr auto pi = juce::MathConstants<float>::pi;

/** The half-cosine ease from 0 to 1 at t from 0 to 1. */
float ease (float t) noexcept
{
    // t 0 gives 0, t 0.5 gives 0.5 and t 1 gives 1, flat at both ends.
    return std::sin (t * pi - pi / 2.0f) * 0.5f + 0.5f;
}

juce::uint8 lightenChannel (juce::uint8 c) noexcept
{
    return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (c)) * lightenFactor);
}
} // namespace

CurveSequencerStepFooter::CurveSequencerStepFooter() = default;

juce::Path CurveSequencerStepFooter::createIconPath() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto top = 0.25f * h;
    const auto bottom = 0.75f * h;
    const auto middle = 0.5f * h;
    // The icon is a square-ish box of side c, centred across the width: w 40 and h 20 give c 15,
    // left 12.5, right 27.5 and r 3.
    const auto c = std::min (0.75f * h, 0.5f * w);
    const auto r = c / 5.0f;
    const auto left = (w - c) / 2.0f;
    const auto right = left + c;

    juce::Path path;

    // Types 1 and 4 add small half-circle arcs at their ends; any type outside 0 to 4 draws no
    // icon.
    switch (curveType.load (std::memory_order_relaxed))
    {
        case 0:
            path.startNewSubPath (left, bottom);
            path.lineTo (left, top);
            path.lineTo (right, top);
            path.lineTo (right, bottom);
            break;
        case 1:
            path.addCentredArc (left, middle, r, r, 0.0f, 0.0f, -pi, true);
            path.addCentredArc (right, middle, r, r, 0.0f, pi, 0.0f, true);
            path.startNewSubPath (right, middle);
            path.lineTo (left, middle);
            break;
        case 2:
            path.startNewSubPath (left, bottom);
            path.lineTo (right, top);
            break;
        case 3:
            path.startNewSubPath (left, top);
            path.lineTo (right, bottom);
            break;
        case 4:
            path.addCentredArc (left, bottom, r, r, 0.0f, 0.0f, -pi, true);
            path.addCentredArc (right, top, r, r, 0.0f, pi, 0.0f, true);
            path.startNewSubPath (left, bottom);

            for (int i = 0; i <= iconCurvePoints; ++i)
            {
                const auto t = static_cast<float> (i) / static_cast<float> (iconCurvePoints);
                // Climbs from the bottom to the top of the box along the same ease as the segment.
                path.lineTo (left + c * t, bottom + (top - bottom) * ease (t));
            }

            path.lineTo (right, top);
            break;
        default:
            break;
    }

    return path;
}

void CurveSequencerStepFooter::paint (juce::Graphics& g)
{
    // Dimming fades both the fill and the icon.
    g.fillAll (dimmed ? colour.withAlpha (dimmedFooterAlpha) : colour);
    g.setColour (dimmed ? juce::Colours::white.withAlpha (dimmedIconAlpha) : juce::Colours::white);
    g.strokePath (createIconPath(), juce::PathStrokeType (scaledSmallMargin (*this), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

CurveSequencerStep::CurveSequencerStep (int stepIndex, ParameterBase* value, ParameterBase* curve)
    : valueEntry (value)
    , curveEntry (curve)
    , index (stepIndex)
{
    // Only the ids are kept for bind and the destructor to use.
    if (valueEntry != nullptr)
        valueParameterId = valueEntry->id;

    if (curveEntry != nullptr)
        curveParameterId = curveEntry->id;

    addAndMakeVisible (footer);
}

CurveSequencerStep::~CurveSequencerStep()
{
    // Listeners exist only after bind, and the curve one only under the same condition bind used.
    if (parameters != nullptr)
    {
        parameters->removeParameterListener (valueParameterId, this);

        if (hasCurveEntry())
            parameters->removeParameterListener (curveParameterId, this);
    }
}

void CurveSequencerStep::bind (juce::AudioProcessorValueTreeState& tree)
{
    parameters = &tree;
    // The listener is added by id even when the tree has no such parameter.
    valueParameter = tree.getParameter (valueParameterId);
    tree.addParameterListener (valueParameterId, this);

    if (valueParameter != nullptr)
        startValue.store (valueParameter->convertFrom0to1 (valueParameter->getValue()), std::memory_order_relaxed);

    if (hasCurveEntry())
    {
        curveParameter = tree.getParameter (curveParameterId);
        tree.addParameterListener (curveParameterId, this);

        // The type is the parameter's value rounded: 2.6 gives 3.
        if (curveParameter != nullptr)
            setCurveType (juce::roundToInt (curveParameter->convertFrom0to1 (curveParameter->getValue())));
    }

    // Makes the reader of the flag take the bound values on its next check.
    needsUpdate.store (true, std::memory_order_release);
}

void CurveSequencerStep::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == valueParameterId)
    {
        // The value arrives in the parameter's own units: rangeMin -12, rangeMax 12 and 6 give
        // 0.75.
        const auto span = rangeMax - rangeMin;
        // A mapping without span has no level to give: keep the drawing finite.
        startValue.store (span != 0.0f ? (newValue - rangeMin) / span : 0.0f, std::memory_order_relaxed);
    }
    else if (hasCurveEntry() && parameterID == curveParameterId)
    {
        setCurveType (juce::roundToInt (newValue));
    }

    // Publishes the stores above to the timer that takes the flag.
    needsUpdate.store (true, std::memory_order_release);
}

void CurveSequencerStep::setCurveType (int type) noexcept
{
    curveType.store (type, std::memory_order_relaxed);
    // The footer's icon reads its own copy, so both must change together.
    footer.curveType.store (type, std::memory_order_relaxed);
}

void CurveSequencerStep::resized()
{
    width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // Height 200 and curveFraction 0.88 give a curve area of 176 and a footer from 176, 24 tall.
    curveHeight = curveFraction * height;
    footer.setBounds (0, static_cast<int> (curveHeight), getWidth(), static_cast<int> ((1.0f - curveFraction) * height));
}

juce::Path CurveSequencerStep::createSegmentPath() const
{
    const auto h = curveHeight;
    const auto w = width;
    const auto type = curveType.load (std::memory_order_relaxed);
    auto a = startValue.load (std::memory_order_relaxed);
    auto b = a; // type 0, and types outside 0 to 4, draw flat

    // a is the level at the left edge, b at the right: type 2 rises to the top, type 3 falls from
    // the top to the level, types 1 and 4 go to endValue.
    if (type == 1 || type == 4)
    {
        b = endValue;
    }
    else if (type == 2)
    {
        b = 1.0f;
    }
    else if (type == 3)
    {
        b = a;
        a = 1.0f;
    }

    juce::Path path;
    // Levels map to y as (1 - level) * height: level 0.25 at height 176 starts at y 132.
    path.startNewSubPath (0.0f, (1.0f - a) * h);

    // Only the eased type gets points in between; every other type is one straight line.
    if (type == highestCurveType)
    {
        for (int i = 0; i <= sCurvePoints; ++i)
        {
            const auto t = static_cast<float> (i) / static_cast<float> (sCurvePoints);
            const auto k = ease (t);
            path.lineTo (t * w, ((1.0f - k) * (1.0f - a) + k * (1.0f - b)) * h);
        }
    }

    path.lineTo (w, (1.0f - b) * h);
    return path;
}

void CurveSequencerStep::paint (juce::Graphics& g)
{
    const auto h = curveHeight;
    const auto w = width;
    const auto s = scaledSmallMargin (*this);

    auto path = createSegmentPath();
    g.setColour (dimmed ? colour.withAlpha (dimmedStrokeAlpha) : colour);
    g.strokePath (path, juce::PathStrokeType (strokeInSmallMargins * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Closing down to the baseline makes the gradient fill the area between segment and baseline.
    const auto baselineY = (1.0f - baseline) * h;
    path.lineTo (w, baselineY);
    path.lineTo (0.0f, baselineY);
    path.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (dimmed ? dimmedFillTopAlpha : fillTopAlpha), 0.0f, h / 2.0f, colour.withAlpha (dimmed ? dimmedFillBottomAlpha : fillBottomAlpha), 0.0f, h, false));
    g.fillPath (path);

    // A dimmed step shows neither handle nor play marker.
    if (dimmed)
        return;

    const auto levelY = (1.0f - startValue.load (std::memory_order_relaxed)) * h;
    // The handle is randomRange of the curve height long, centred on the level: height 176 and
    // randomRange 0.25 give 44.
    const auto r = h * randomRange * 0.5f;
    juce::Path handle;
    handle.startNewSubPath (w / 2.0f, levelY + r);
    handle.lineTo (w / 2.0f, levelY - r);
    g.setColour (juce::Colour (lightenChannel (colour.getRed()), lightenChannel (colour.getGreen()), lightenChannel (colour.getBlue()), handleAlpha));
    g.strokePath (handle, juce::PathStrokeType (handleInSmallMargins * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A negative playPosition hides the marker; otherwise it is a share of the width, drawn as a
    // bar the full height and a dot at playValue.
    if (playPosition >= 0.0f)
    {
        g.setColour (playColour);
        g.fillRect (w * playPosition - s / 2.0f, 0.0f, s, static_cast<float> (getHeight()));
        const auto dot = playDotInSmallMargins * s;
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre ({ w * playPosition, (1.0f - playValue) * h }));
    }
}

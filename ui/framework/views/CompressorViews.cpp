/*
 * Draws compressor transfer curves across a span of dB, for a single compressor, a double one with
 * upper and lower thresholds, and one band of a multiband compressor. Each view paints a dashed
 * diagonal, the curve, a frame, and a level band clipped under the curve. The curve views draw
 * from copies that takeLiveValues and takeTargets refresh, each reporting whether anything
 * changed. Presses open an undo step before any drag writes parameters: the single window drags
 * two parameters across its diagonals, and the band view drags its threshold lines, keeping the
 * lower at or below the upper.
 */
#include "ui/framework/views/CompressorViews.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr juce::uint32 white = 0xffffffff;
constexpr float thinLine = 0.5f;
constexpr float dashPerMargin = 5.0f;
constexpr float dimmedAlpha = 0.4f;
constexpr float dimmedCurveAlpha = 0.5f;
constexpr float bandAlpha = 0.2f;
/** A band narrower than this share of the width is not drawn; the allowance keeps a level
    typed as 47.2, a hair above it in single precision, from drawing a sliver. */
constexpr float narrowestBand = 0.01f;
constexpr float bandAllowance = 1.0e-5f;
/** The single compressor's band: the level it starts at, its span and its gain. */
constexpr float bandLevelStart = 20.0f;
constexpr float bandLevelSpan = 80.0f;
constexpr float bandGain = 1.5f;
/** Half a diagonal: the across-drag's full range is half the along-drag's. */
constexpr float diagonalComponent = 0.7071f;
constexpr float acrossShare = 0.5f;
constexpr float regionShade = 0.4f;
constexpr float dimmedLineAlpha = 0.5f;
constexpr float inactiveMarkerAlpha = 0.5f;
constexpr float meterWidthPerMargin = 8.0f;
constexpr float markerHeightPerMargin = 2.0f;
constexpr juce::uint32 markerColour = 0xffffa600;

// Maps a level in dB onto 0..1 across the display, with 0 dB at 1 and -dbSpan at 0. With a span of
// 60, -30 dB gives (-30 + 60) / 60 = 0.5.
float toFraction (float db) noexcept
{
    return (db + CompressorDisplay::dbSpan) / CompressorDisplay::dbSpan;
}

/** Closes the curve along the bottom, frames the view, fills the level band under the curve
    and frames again over it. */
void drawUnderCurve (juce::Graphics& g, const juce::Component& view, juce::Path curve, juce::Colour frameColour, juce::Colour bandColour, float bandFraction)
{
    const auto w = static_cast<float> (view.getWidth());
    const auto h = static_cast<float> (view.getHeight());
    const auto frame = view.getLocalBounds().toFloat();
    const auto thickness = scaledHalfSmallMargin (view);
    // The curve is a copy, so closing it along the bottom edge leaves the caller's stroked path as
    // it was; the closed shape becomes the clip for the band.
    curve.lineTo (w, h);
    curve.lineTo (0.0f, h);
    curve.closeSubPath();

    g.setColour (frameColour);
    // The first frame is drawn unclipped so its parts above the curve show; the second pass
    // redraws the frame over the band inside the clip.
    g.drawRect (frame, thickness);

    // Restores the clip when the function returns, so the caller's later drawing is not confined
    // to the area under the curve.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (curve);

    if (bandFraction > narrowestBand + bandAllowance)
    {
        g.setColour (bandColour.withAlpha (bandAlpha));
        g.fillRect (0.0f, 0.0f, w * bandFraction, h);
    }

    g.setColour (frameColour);
    g.drawRect (frame, thickness);
}

// The value a drag starts from: the parameter's plain value, snapped to a legal value and then
// converted to 0..1.
float snappedNormalised (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (ContainerBinding::plainValueOf (parameter)));
}

void writeNormalised (juce::RangedAudioParameter& parameter, float n)
{
    const auto& range = parameter.getNormalisableRange();
    // n is clamped to 0..1 before conversion, so a drag past either end pins the parameter at that
    // end of its range. The converted value is snapped again.
    ContainerBinding::writePlainValue (parameter, range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n))));
}
} // namespace

void CompressorDisplay::drawUnityLine (juce::Graphics& g, const juce::Component& view, juce::Colour colour)
{
    // Draws a diagonal from bottom-left to top-right, with dash and gap each five small margins
    // long and a stroke half a margin thick.
    const auto m = scaledSmallMargin (view);
    juce::Path line;
    line.startNewSubPath (0.0f, static_cast<float> (view.getHeight()));
    line.lineTo (static_cast<float> (view.getWidth()), 0.0f);

    const juce::PathStrokeType stroke (thinLine * m, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const float dashes[] = { dashPerMargin * m, dashPerMargin * m };
    juce::Path dashed;
    stroke.createDashedStroke (dashed, line, dashes, 2);
    g.setColour (colour);
    g.strokePath (dashed, stroke);
}

//==============================================================================
CompressorWindow::CompressorWindow() = default;
CompressorWindow::~CompressorWindow() = default;

bool CompressorWindow::takeLiveValues()
{
    // liveValues is matched by position with threshold, slope, knee, level and makeup gain. A null
    // entry leaves its copy untouched, and each load is relaxed and independent of the others.
    std::array<float*, liveValueCount> copies{ &threshold, &slope, &knee, &level, &makeupGain };
    auto changed = false;

    for (size_t i = 0; i < copies.size(); ++i)
    {
        if (liveValues[i] == nullptr)
            continue;

        const auto value = liveValues[i]->load (std::memory_order_relaxed);
        changed = changed || value != *copies[i];
        *copies[i] = value;
    }

    return changed;
}

float CompressorWindow::levelBandFraction() const noexcept
{
    // Level is read on the band's own scale. At 20 the clamped term is 1, so there is no band; at
    // 60 it is 1.5 x 0.5 = 0.75, giving 0.25; at 100 it is 0, giving 1. Levels up to about 46.7
    // draw nothing.
    const auto fraction = 1.0f - juce::jlimit (0.0f, 1.0f, bandGain * (1.0f - (level - bandLevelStart) / bandLevelSpan));
    return fraction > narrowestBand + bandAllowance ? fraction : 0.0f;
}

juce::Path CompressorWindow::transferCurve() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // x is the input fraction, and y counts down from the top. b lifts the whole curve by the
    // makeup gain as a share of the height. A slope of 1 keeps the curve on the diagonal past the
    // knee, while a slope of 0 flattens it at the threshold's height.
    const auto t = toFraction (threshold);
    const auto k = knee / CompressorDisplay::dbSpan;
    const auto s = slope;
    const auto b = h * makeupGain / CompressorDisplay::dbSpan;

    juce::Path curve;
    curve.startNewSubPath (0.0f, h - b);
    // On a 100 square with t 0.5, k 0.1, s 0.5 and no makeup, the straight part reaches (40, 60),
    // the knee bends through the threshold to (60, 45), and the curve ends at (100, 25).
    curve.lineTo (w * (t - k), h * (1.0f - t + k) - b);
    curve.quadraticTo (w * t, h * (1.0f - t) - b, w * (t + k), h * (1.0f - t - k * s) - b);
    curve.lineTo (w, h * (1.0f - t) * (1.0f - s) - b);
    return curve;
}

void CompressorWindow::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    CompressorDisplay::drawUnityLine (g, *this, juce::Colour (white));
    const auto curve = transferCurve();
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (scaledSmallMargin (*this)));
    drawUnderCurve (g, *this, curve, juce::Colour (white), colour, levelBandFraction());
}

bool CompressorWindow::canDrag() const noexcept
{
    // Every drag writes both parameters, and a positive size keeps the diagonal that mouseDrag
    // divides by above zero.
    return firstParameter != nullptr && secondParameter != nullptr && getWidth() > 0 && getHeight() > 0;
}

void CompressorWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canDrag())
        return;

    // Opened once on the press, before the drag's first write.
    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    mouseDownPosition = event.getPosition();
    firstStart = snappedNormalised (*firstParameter);
    secondStart = snappedNormalised (*secondParameter);
}

void CompressorWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canDrag())
        return;

    // Motion is split along the view's two diagonals: x - y grows toward the top-right and drives
    // the first parameter, and x + y grows toward the bottom-right and drives the second. Offsets
    // count from the press, not from the last event.
    const auto p = event.getPosition();
    const auto p0 = mouseDownPosition;
    // On a 100 square, d is 141.4, and a drag from corner to corner up the diagonal changes x - y
    // by 200, adding 200 x 0.7071 / 141.4 = 1.0 to the first value. A cross drag of half that
    // length adds 1.0 to the second.
    const auto d = std::sqrt (static_cast<float> (getWidth() * getWidth() + getHeight() * getHeight()));
    const auto along = static_cast<float> ((p.x - p.y) - (p0.x - p0.y)) * diagonalComponent / d + firstStart;
    const auto across = static_cast<float> ((p.x + p.y) - (p0.x + p0.y)) * diagonalComponent / (acrossShare * d) + secondStart;
    writeNormalised (*firstParameter, along);
    writeNormalised (*secondParameter, across);
}

//==============================================================================
DoubleCompressorWindow::DoubleCompressorWindow (bool* showLevelFlag)
    : showLevel (showLevelFlag)
{
}

DoubleCompressorWindow::~DoubleCompressorWindow() = default;

bool DoubleCompressorWindow::takeTargets()
{
    // The level comes from levelSource when one is set, and otherwise keeps its current value.
    // Every other drawn value takes its target.
    const std::array<std::pair<float*, float>, 6> copies{ { { &upperThreshold, targets.upperThreshold },
                                                            { &upperSlope, targets.upperSlope },
                                                            { &lowerThreshold, targets.lowerThreshold },
                                                            { &lowerSlope, targets.lowerSlope },
                                                            { &knee, targets.knee },
                                                            { &level, levelSource != nullptr ? levelSource->load (std::memory_order_relaxed) : level } } };
    auto changed = false;

    for (const auto& [drawn, target] : copies)
    {
        changed = changed || *drawn != target;
        *drawn = target;
    }

    return changed;
}

// p is where the lower knee ends and q where the upper knee starts, both on the diagonal. Their
// midpoint is where the knees meet when they would overlap.
juce::Point<float> DoubleCompressorWindow::kneesMidpoint() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto t1 = toFraction (upperThreshold);
    const auto t2 = toFraction (lowerThreshold);
    const auto k = knee / CompressorDisplay::dbSpan;
    const juce::Point<float> p (w * (t2 + k), h * (1.0f - t2 - k));
    const juce::Point<float> q (w * (t1 - k), h * (1.0f - t1 + k));
    return (p + q) * 0.5f;
}

juce::Path DoubleCompressorWindow::transferCurve() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto t1 = toFraction (upperThreshold);
    const auto t2 = toFraction (lowerThreshold);
    const auto k = knee / CompressorDisplay::dbSpan;
    const auto a = upperSlope;
    const auto d = lowerSlope;

    // Knees that overlap meet at their midpoint instead of crossing.
    const auto m = kneesMidpoint();
    // When t2 + k passes t1 - k, both ends are pulled to the midpoint so the path never turns
    // back. With t2 0.4, t1 0.5 and k 0.1, both x values become 0.45 of the width.
    const juce::Point<float> p (juce::jmin (w * (t2 + k), m.x), juce::jmax (h * (1.0f - t2 - k), m.y));
    const juce::Point<float> q (juce::jmax (w * (t1 - k), m.x), juce::jmin (h * (1.0f - t1 + k), m.y));

    juce::Path curve;
    // Below the lower threshold the output rises with lowerSlope, between the knees it follows the
    // diagonal, and above the upper threshold it rises with upperSlope.
    curve.startNewSubPath (0.0f, h - h * t2 * (1.0f - d));
    curve.lineTo (w * (t2 - k), h * (1.0f - t2 + k * d));
    curve.quadraticTo (w * t2, h * (1.0f - t2), p.x, p.y);
    curve.lineTo (q);
    curve.quadraticTo (w * t1, h * (1.0f - t1), w * (t1 + k), h * (1.0f - t1 - k * a));
    curve.lineTo (w, h * (1.0f - t1) * (1.0f - a));
    return curve;
}

void DoubleCompressorWindow::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Dimming fades the frame and diagonal to 0.4 alpha and the curve to 0.5; the band keeps its
    // own alpha.
    const auto frameColour = dimmed ? juce::Colour (white).withAlpha (dimmedAlpha) : juce::Colour (white);
    CompressorDisplay::drawUnityLine (g, *this, frameColour);

    const auto curve = transferCurve();
    g.setColour (dimmed ? colour.withAlpha (dimmedCurveAlpha) : colour);
    g.strokePath (curve, juce::PathStrokeType (scaledSmallMargin (*this)));

    // A null showLevel shows the band. The level is clamped, so one at or below -dbSpan draws no
    // band.
    const auto bandShown = showLevel == nullptr || *showLevel;
    drawUnderCurve (g, *this, curve, frameColour, colour, bandShown ? juce::jlimit (0.0f, 1.0f, toFraction (level)) : 0.0f);
}

//==============================================================================
MultibandCompressorBandView::MultibandCompressorBandView (bool* meterInactiveFlag, bool* thresholdsVisibleFlag, bool* regionsFaintFlag)
    : meterInactive (meterInactiveFlag)
    , thresholdsVisible (thresholdsVisibleFlag)
    , regionsFaint (regionsFaintFlag)
{
}

MultibandCompressorBandView::~MultibandCompressorBandView() = default;

bool MultibandCompressorBandView::canEdit() const noexcept
{
    // Both thresholds are read and written on every path, and valueAtY divides by the height.
    return lowerParameter != nullptr && upperParameter != nullptr && getWidth() > 0 && getHeight() > 0;
}

float MultibandCompressorBandView::normalised (float value) const
{
    // The upper parameter's range is used for every value, so the lower threshold, meter and
    // marker are all placed on its scale.
    const auto& range = upperParameter->getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (value));
}

float MultibandCompressorBandView::valueAtY (float y) const
{
    const auto& range = upperParameter->getNormalisableRange();
    // The top edge is the range's maximum and the bottom its minimum, and y outside the view is
    // clamped. On a 200-high view, y 50 gives the value at 0.75 of the range.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 1.0f - y / static_cast<float> (getHeight()))));
}

void MultibandCompressorBandView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto m = scaledSmallMargin (*this);
    // A null flag counts as off here, while a null thresholdsVisible is read as visible.
    const auto flag = [] (const bool* f)
    { return f != nullptr && *f; };

    if (lowerParameter != nullptr && upperParameter != nullptr)
    {
        const auto fLow = normalised (ContainerBinding::plainValueOf (*lowerParameter));
        const auto fHigh = normalised (ContainerBinding::plainValueOf (*upperParameter));
        const auto yLow = (1.0f - fLow) * h;
        const auto yHigh = (1.0f - fHigh) * h;

        if (thresholdsVisible == nullptr || *thresholdsVisible)
        {
            const auto alpha = flag (regionsFaint) ? faintRegionAlpha : regionAlpha;
            g.setColour (colour.brighter (regionShade).withAlpha (alpha));
            // The region below the lower line is brightened and the one above the upper line
            // darkened; the gap between the thresholds stays unfilled.
            g.fillRect (0.0f, yLow, w, fLow * h);
            g.setColour (colour.darker (regionShade).withAlpha (alpha));
            g.fillRect (0.0f, 0.0f, w, yHigh);

            g.setColour (dimmed ? juce::Colour (white).withAlpha (dimmedLineAlpha) : juce::Colour (white));
            // A highlighted line is drawn twice as thick, unless the view is dimmed.
            g.drawLine (0.0f, yHigh, w, yHigh, upperHighlighted && ! dimmed ? 2.0f * m : m);
            g.drawLine (0.0f, yLow, w, yLow, lowerHighlighted && ! dimmed ? 2.0f * m : m);
        }
    }

    if (! dimmed && upperParameter != nullptr)
    {
        // The meter is a bar eight margins wide, centred, and filled up from the bottom to
        // meterValue. The marker's top edge sits at markerValue and it extends two margins down.
        const auto u = meterWidthPerMargin * m;
        const auto left = (w - u) * 0.5f;
        const auto meter = normalised (meterValue);
        const auto marker = normalised (markerValue);
        const auto inactive = flag (meterInactive);
        g.setColour (inactive ? inactiveMeterColour : meterColour);
        g.fillRect (left, (1.0f - meter) * h, u, meter * h);
        g.setColour (inactive ? juce::Colour (markerColour).withAlpha (inactiveMarkerAlpha) : juce::Colour (markerColour));
        g.fillRect (left, (1.0f - marker) * h, u, markerHeightPerMargin * m);
    }

    g.setColour (juce::Colour (white));
    // The frame is drawn last, over the regions and the meter.
    g.drawRect (getLocalBounds().toFloat(), thinLine * m);
}

void MultibandCompressorBandView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canEdit())
        return;

    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    dragStartValue = valueAtY (event.position.y);
    const auto lower = ContainerBinding::plainValueOf (*lowerParameter);
    const auto upper = ContainerBinding::plainValueOf (*upperParameter);

    // The upper test runs first, so a press near both close lines grabs the upper one alone. A
    // press between them moves both and keeps their gap.
    if (dragStartValue > upper || std::abs (dragStartValue - upper) < lineProximity)
        dragList = { { upperParameter, upper } };
    else if (lower > dragStartValue || std::abs (dragStartValue - lower) < lineProximity)
        dragList = { { lowerParameter, lower } };
    else
        dragList = { { upperParameter, upper }, { lowerParameter, lower } };
}

void MultibandCompressorBandView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canEdit())
        return;

    const auto v = valueAtY (event.position.y);

    for (const auto& entry : dragList)
    {
        // Each line moves by the pointer's offset from the press, added to its own start value, so
        // returning to the press point restores both start values.
        ContainerBinding::writePlainValue (*entry.parameter, v - dragStartValue + entry.startValue);
        // Values are read back after each write, so the ordering check sees what the parameters
        // now hold.
        const auto lower = ContainerBinding::plainValueOf (*lowerParameter);
        const auto upper = ContainerBinding::plainValueOf (*upperParameter);

        // The lower threshold never ends above the upper one.
        if (entry.parameter == upperParameter && upper < lower)
            ContainerBinding::writePlainValue (*lowerParameter, upper);
        else if (entry.parameter == lowerParameter && lower > upper)
            ContainerBinding::writePlainValue (*upperParameter, lower);
    }

    // paint reads the thresholds straight from the parameters, so the view repaints itself after
    // writing them.
    repaint();
}

void MultibandCompressorBandView::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        dragList.clear();
}

void MultibandCompressorBandView::mouseMove (const juce::MouseEvent& event)
{
    if (! canEdit())
        return;

    // Highlights follow the same rule mouseDown uses to pick lines, so the lines shown highlighted
    // are the ones a press there would move. A repaint is requested only when the highlight
    // changes.
    const auto v = valueAtY (event.position.y);
    const auto lower = ContainerBinding::plainValueOf (*lowerParameter);
    const auto upper = ContainerBinding::plainValueOf (*upperParameter);
    const auto wasUpper = upperHighlighted;
    const auto wasLower = lowerHighlighted;

    if (v > upper || std::abs (v - upper) < lineProximity)
    {
        upperHighlighted = true;
        lowerHighlighted = false;
    }
    else if (lower > v || std::abs (v - lower) < lineProximity)
    {
        upperHighlighted = false;
        lowerHighlighted = true;
    }
    else
    {
        upperHighlighted = lowerHighlighted = true;
    }

    if (wasUpper != upperHighlighted || wasLower != lowerHighlighted)
        repaint();
}

void MultibandCompressorBandView::mouseEnter (const juce::MouseEvent&) {}

void MultibandCompressorBandView::mouseExit (const juce::MouseEvent&)
{
    // Leaving clears both highlights, and each one that was set asks for a repaint.
    for (auto* highlight : { &upperHighlighted, &lowerHighlighted })
    {
        if (*highlight)
        {
            *highlight = false;
            repaint();
        }
    }
}

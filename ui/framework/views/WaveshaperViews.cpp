/*
 * Draws two kinds of waveshaper transfer curve and turns mouse drags into parameter writes.
 * `TableWaveshaperWindow` polls owner flags and live atomic values in `update`, clears whichever
 * cached paths they affect, and `paint` rebuilds any empty path. Each of its curves is a linear
 * blend of two neighbouring table rows. `WaveshaperWindow` rebuilds its analytic curve at every
 * paint from public fields the container sets. It adds ripple and maps the result onto a zoomed
 * grid, and its drags move parameters relative to where the press began. Both views open an undo
 * step on a left press, and both clear their pixel-space paths on resize.
 */
#include "ui/framework/views/WaveshaperViews.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 gridGrey = 0xff808080;
constexpr juce::uint8 dimmedAlpha = 0x66;
constexpr float thinLine = 0.5f;
constexpr float boldLine = 1.5f;

// Table curves: the 2D curve's scale around the middle, the 3D stack's per-curve scale.
constexpr float flatCentre = 0.5f;
constexpr float flatScale = 0.45f;
constexpr float stackScale = 0.38f;
constexpr float singleTableDepth = 0.5f;
/** Table drags: the vertical parameter's top and the horizontal one's half span. */
constexpr float verticalSpan = 100.0f;
constexpr float horizontalHalfSpan = 100.0f;

// Analytic curves: points either side of the middle, and the families' constants.
constexpr int halfPoints = 100;
constexpr float gainPerAmount = 10.0f;
constexpr float gainOffset = 0.5f;
constexpr float rippleDepth = 0.3f;
constexpr float ripplePerFrequency = 5.0f;
constexpr float rippleOffset = 0.1f;
constexpr float rippleTurns = 5.0f;
constexpr float foldPerAmount = -0.98f;
constexpr float powerPerAmount = 0.75f;
constexpr float arcPerAmount = 4.0f;
constexpr float arcNormPerAmount = 0.1f;
constexpr float tiltPerAmount = 0.15f;
constexpr float bumpPerAmount = 0.26f;
constexpr int bumpPoints = 33;
constexpr float bumpTurns = 6.0f;
constexpr float bumpSpan = 1.6f;
/** Vertical drags: parameter units per half grid square. */
constexpr float verticalDragScale = 100.0f;

// Outside [-1, 1] the result saturates at -1 or 1; inside, it is the family's own value, so the
// polynomials never leave the unit range.
float clipped (float x, float inside) noexcept
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : inside);
}

juce::PathStrokeType mitred (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

void addLine (juce::Path& path, float x1, float y1, float x2, float y2)
{
    path.startNewSubPath (x1, y1);
    path.lineTo (x2, y2);
}

/** Three vertical and three horizontal lines across the view. */
juce::Path gridThrough (float w, float h, std::initializer_list<float> xs, std::initializer_list<float> ys)
{
    juce::Path grid;

    for (const auto x : xs)
        addLine (grid, x, 0.0f, x, h);

    for (const auto y : ys)
        addLine (grid, 0.0f, y, w, y);

    return grid;
}

void drawBorder (juce::Graphics& g, const juce::Component& view)
{
    g.setColour (juce::Colour (white));
    // The border is half the scaled small margin thick.
    g.drawRect (view.getLocalBounds().toFloat(), thinLine * scaledSmallMargin (view));
}
} // namespace

//==============================================================================
TableWaveshaperWindow::TableWaveshaperWindow() = default;
TableWaveshaperWindow::~TableWaveshaperWindow() = default;

void TableWaveshaperWindow::update()
{
    auto changed = false;

    if (tablesChanged != nullptr && ContainerBinding::take (*tablesChanged))
    {
        // The count is at least 1, and at most `curveLimit` curves are stacked: a source of 8 with
        // a limit of 5 gives 8 tables and 5 curves, and a source of 0 gives 1.
        tableCount = std::max<std::int64_t> (1, tableCountSource != nullptr ? *tableCountSource : 1);
        curveCount = std::max<std::int64_t> (1, std::min (tableCount, curveLimit));
        stackPath.clear();
        currentPath.clear();
        changed = true;
    }

    // Only the current curve depends on this value, so the stack is kept.
    if (verticalValue != nullptr && verticalValue->load() != position)
    {
        currentPath.clear();
        position = verticalValue->load();
        changed = true;
    }

    if (horizontalValue != nullptr && horizontalValue->load() != horizontal)
    {
        stackPath.clear();
        currentPath.clear();
        horizontal = horizontalValue->load();
        changed = true;
    }

    // A redraw request clears both curves, so both are rebuilt from the table at the next paint.
    if (redrawRequested != nullptr && ContainerBinding::take (*redrawRequested))
    {
        stackPath.clear();
        currentPath.clear();
        changed = true;
    }

    if (changed)
        repaint();
}

float TableWaveshaperWindow::valueAt (float t, std::int64_t k) const
{
    // `b` is the last row index, and `x` is the fractional row. With 5 tables and t = 0.6: x =
    // 2.4, f = 2, g = 3, and the result is 0.6·row2 + 0.4·row3. At t = 1, both indices are 4.
    const auto b = static_cast<float> (std::max<std::int64_t> (1, tableCount) - 1);
    const auto x = b * t;
    const auto f = static_cast<std::int64_t> (std::min (std::floor (x), b));
    const auto g = static_cast<std::int64_t> (std::min (std::ceil (x), b));
    const auto frac = x - static_cast<float> (f);
    return (1.0f - frac) * table[f * rowLength + k] + frac * table[g * rowLength + k];
}

float TableWaveshaperWindow::depthAt (float t) const
{
    // A lone table sits halfway into the stack.
    if (tableCount <= 1)
        return singleTableDepth;

    // The table position b t over the last row b: the first table at the back.
    return 1.0f - t;
}

void TableWaveshaperWindow::addCurve (juce::Path& path, float t) const
{
    if (table == nullptr || rowLength < 1)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto n = static_cast<float> (std::max<std::int64_t> (1, curveCount));
    const auto d = depthAt (t);
    const auto y = [&] (std::int64_t k)
    {
        const auto v = valueAt (t, k);
        // In 3D the baseline is (n·d + 1)/(n + 2) of the height: with n = 5, d = 1 gives about
        // 0.86h and d = 0 gives about 0.14h. A value of 1 rises by 0.38/5 of the height. In 2D a
        // value of 1 sits at 0.05h and a value of -1 at 0.95h.
        return threeD ? ((n * d + 1.0f) / (n + 2.0f) - v * stackScale / n) * h : (flatCentre - v * flatScale) * h;
    };

    path.startNewSubPath (0.0f, y (0));

    // Sample k lies at k/rowLength of the width, so with 400 samples the last one sits at 399/400
    // of the width.
    for (std::int64_t k = 1; k < rowLength; ++k)
        path.lineTo (static_cast<float> (k) / static_cast<float> (rowLength) * w, y (k));
}

void TableWaveshaperWindow::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto m = scaledSmallMargin (*this);
    // The guide positions are stored on the view at each paint; the outer lines sit a quarter of
    // the view in from the centre.
    centreX = w * 0.5f;
    centreY = h * 0.5f;
    leftX = centreX - w * 0.25f;
    rightX = centreX + w * 0.25f;
    upperY = centreY - h * 0.25f;
    lowerY = centreY + h * 0.25f;

    if (threeD)
    {
        if (stackPath.isEmpty())
        {
            // One curve per shown table, back to front; a lone curve steps past the end.
            const auto n = std::max<std::int64_t> (1, curveCount);
            // With 5 curves the step is 0.25, giving t = 0, 0.25, 0.5, 0.75 and 1. With one curve,
            // the step of 2 stops the loop after t = 0.
            const auto step = n == 1 ? 2.0f : 1.0f / static_cast<float> (n - 1);

            for (float t = 0.0f; t <= 1.0f; t += step)
                addCurve (stackPath, t);
        }

        g.setColour (colour);
        g.strokePath (stackPath, mitred (m));
    }
    else
    {
        // The grid is drawn only in 2D, and it is kept until a resize clears it.
        if (gridPath.isEmpty())
            gridPath = gridThrough (w, h, { centreX, leftX, rightX }, { centreY, upperY, lowerY });

        g.setColour (juce::Colour (gridGrey));
        g.strokePath (gridPath, mitred (thinLine * m));
    }

    // The current curve is drawn in white over the stack or grid, and it is rebuilt only after
    // something cleared it.
    if (currentPath.isEmpty())
        addCurve (currentPath, position);

    g.setColour (juce::Colour (white));
    g.strokePath (currentPath, mitred (boldLine * m));
    drawBorder (g, *this);
}

void TableWaveshaperWindow::resized()
{
    // Every path is in pixel coordinates, so all of them go stale at a new size.
    gridPath.clear();
    stackPath.clear();
    currentPath.clear();
}

void TableWaveshaperWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    // The undo step opens before the press writes its first values.
    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    setFromMouse (event);
}

void TableWaveshaperWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        setFromMouse (event);
}

void TableWaveshaperWindow::setFromMouse (const juce::MouseEvent& event)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return;

    // The top edge gives 100 and the bottom gives 0. Across, x = 50 in a 200-pixel view gives
    // 50·200/200 − 100 = −50.
    if (verticalParameter != nullptr)
        ContainerBinding::writePlainValue (*verticalParameter, (1.0f - event.position.y / h) * verticalSpan);

    if (horizontalParameter != nullptr)
        ContainerBinding::writePlainValue (*horizontalParameter, event.position.x * 2.0f * horizontalHalfSpan / w - horizontalHalfSpan);
}

//==============================================================================
WaveshaperWindow::WaveshaperWindow() = default;
WaveshaperWindow::~WaveshaperWindow() = default;

bool WaveshaperWindow::takesRipple (int type) noexcept
{
    // Families 0 to 9 take the ripple; 10, 11 and any other number do not.
    return type >= 0 && type <= 9;
}

float WaveshaperWindow::curveValue (int type, float x, float k)
{
    const auto pi = juce::MathConstants<float>::pi;
    // `g` drives families 2 and 3: at amount 1, g = 10.5.
    const auto g = gainPerAmount * k + gainOffset;

    switch (type)
    {
        case 0:
            return clipped (x, x);
        case 1:
            // The factor 1.5 makes x = 1 land on 1.5·(2/3) = 1.
            return clipped (x, 1.5f * (x - x * x * x / 3.0f));
        case 2:
            // Dividing by tanh(g) puts x = 1 exactly on 1.
            return std::tanh (g * x) / std::tanh (g);
        case 3:
            return x > 0.0f ? 1.0f - std::exp (-g * x) : std::exp (g * x) - 1.0f;
        case 4:
            // Inputs beyond ±1 run past the sine's peak and turn back down.
            return std::sin (x * pi * 0.5f);
        case 5:
            // Families 5 to 8 are the Chebyshev polynomials T2 to T5. Outside the unit range the
            // even ones are held at 1 and the odd ones are clipped to ±1.
            return std::abs (x) > 1.0f ? 1.0f : 2.0f * x * x - 1.0f;
        case 6:
            return clipped (x, 4.0f * x * x * x - 3.0f * x);
        case 7:
            return std::abs (x) > 1.0f ? 1.0f : 8.0f * std::pow (x, 4.0f) - 8.0f * x * x + 1.0f;
        case 8:
            return clipped (x, 16.0f * std::pow (x, 5.0f) - 20.0f * x * x * x + 5.0f * x);
        case 9:
        {
            const auto b = foldPerAmount * k;
            // At amount 1, b = −0.98 and the curve is 1.98x/(0.02 + 1.96|x|). That still maps 1 to
            // 1, but it lifts 0.1 to about 0.92.
            return (1.0f - b) * x / (1.0f + b - 2.0f * b * std::abs (x));
        }
        case 10:
        {
            const auto p = 1.0f - powerPerAmount * k;
            // The sign is kept, so the curve stays odd: at amount 1 the power is 0.25, and 0.5
            // maps to about 0.84.
            return (x < 0.0f ? -1.0f : 1.0f) * std::pow (std::abs (x), p);
        }
        case 11:
        {
            const auto a = arcPerAmount * k + 1.0f;
            // With amount 0, a = 1 and q = 1, which leaves atan(x)/atan(1). With amount 1 at x =
            // 0.5, the bracket is 2, so q = 1 − 0.3.
            const auto q = 1.0f - (std::atan (2.0f * x + 1.0f) / std::atan (2.0f) + 1.0f) * tiltPerAmount * k;
            return q * std::atan (a * x) / ((arcNormPerAmount * k + 1.0f) * std::atan (a));
        }
        default:
            // An unknown family draws the identity line.
            return x;
    }
}

juce::Path WaveshaperWindow::buildCurve() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto z = zoom;
    const auto cx = w * 0.5f;
    const auto cy = h * 0.5f;
    const auto pi = juce::MathConstants<float>::pi;
    juce::Path path;
    // The walk starts at the left edge on the −1 level and ends on the +1 level at the right edge.
    path.startNewSubPath (0.0f, cy + h / (2.0f * z));

    // The odd power curve is drawn as its mirrored positive half then the positive half,
    // which is this same left-to-right walk.
    for (int i = -halfPoints; i <= halfPoints; ++i)
    {
        // `x` spans −zoom..zoom across the full width: with zoom 1.6, i = 50 gives x = 0.8 at a
        // quarter of the width right of centre.
        const auto x = static_cast<float> (i) / (static_cast<float> (halfPoints) / z);
        auto v = curveValue (shapeType, x, amount);

        // At zoom 1.6 the bump covers x from 0 to 0.528. It peaks at 0.52·amount near x = 0.27,
        // and it has nearly returned to zero by the end, where the angle is about 1.98π.
        if (shapeType == 11 && i >= 0 && i <= bumpPoints)
            v += (1.0f - std::cos (bumpTurns * pi * x / bumpSpan)) * bumpPerAmount * amount;

        // The ripple takes the shaped value itself as its phase, so it follows the curve's height,
        // not x.
        if (takesRipple (shapeType))
            v += rippleDepth * rippleAmount * std::sin ((ripplePerFrequency * rippleFrequency + rippleOffset) * rippleTurns * pi * v);

        path.lineTo (cx + w * x / (2.0f * z), cy - v * h / (2.0f * z));
    }

    path.lineTo (w, cy - h / (2.0f * z));
    return path;
}

void WaveshaperWindow::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto m = scaledSmallMargin (*this);
    centreX = w * 0.5f;
    centreY = h * 0.5f;
    // The outer guides mark ±1 in curve units: with zoom 1.6 and width 320, they fall at 60 and
    // 260.
    leftX = centreX - w / (2.0f * zoom);
    rightX = centreX + w / (2.0f * zoom);
    upperY = centreY - h / (2.0f * zoom);
    lowerY = centreY + h / (2.0f * zoom);

    if (gridPath.isEmpty())
        gridPath = gridThrough (w, h, { centreX, leftX, rightX }, { centreY, lowerY, upperY });

    g.setColour (juce::Colour (gridGrey));
    g.strokePath (gridPath, mitred (thinLine * m));

    // The level line is drawn only when a vertical parameter is bound, and it is rebuilt at each
    // paint at `level` curve units.
    if (verticalParameter != nullptr)
    {
        levelPath.clear();
        const auto y = centreY - level * h / (2.0f * zoom);
        addLine (levelPath, 0.0f, y, w, y);
        g.setColour (juce::Colour (white));
        g.strokePath (levelPath, mitred (m));
    }

    // The curve depends on fields that nothing here tracks, so it is rebuilt at every paint.
    curvePath = buildCurve();
    g.setColour (dimmed ? curveColour.withAlpha (dimmedAlpha) : curveColour);
    g.strokePath (curvePath, juce::PathStrokeType (boldLine * m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    drawBorder (g, *this);
}

void WaveshaperWindow::resized()
{
    gridPath.clear();
    levelPath.clear();
    curvePath.clear();
}

void WaveshaperWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    // A drag needs both start values, so the snapshot is taken only when both parameters are
    // bound.
    if (verticalParameter != nullptr && horizontalParameter != nullptr)
    {
        dragStart = event.position;
        verticalAtStart = ContainerBinding::plainValueOf (*verticalParameter);
        horizontalAtStart = ContainerBinding::plainValueOf (*horizontalParameter);
    }
}

void WaveshaperWindow::mouseDrag (const juce::MouseEvent& event)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (event.mods.isRightButtonDown() || verticalParameter == nullptr || horizontalParameter == nullptr || w <= 0.0f || h <= 0.0f)
        return;

    // A move of h/(2·zoom) pixels, from the centre to an outer guide, changes the vertical
    // parameter by 100: with h = 320, 50 pixels up adds 50. Across, a move from guide to guide
    // (w/zoom pixels) adds 1.
    ContainerBinding::writePlainValue (*verticalParameter, verticalAtStart - (event.position.y - dragStart.y) / (h / (2.0f * zoom)) * verticalDragScale);
    ContainerBinding::writePlainValue (*horizontalParameter, (event.position.x - dragStart.x) / (w / zoom) + horizontalAtStart);
}

/*
 * Draws a sample's channels as waveform rows, with the read heads and draggable cursors layered
 * over them as JUCE components. SampleWindow stacks the rows, covers them with the read-heads view
 * and then the control view, and passes the delegate on to the control view. Each SampleWaveform
 * turns its samples into per-point minima and maxima in rebuildEnvelope. Its paint then turns
 * those values into a cached outline whenever rebuildPending is set. A dragged SampleCursor stores
 * its new 0..1 position and reports it to the control view, which forwards it by index to the
 * owner's delegate and lays every cursor out again from its stored position.
 */
#include "ui/framework/views/SampleViews.h"

#include "core/processing/VectorOps.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour waveformGrey (0xff555555);
const juce::Colour highlightEdge (0xff00b8f8);
const juce::Colour highlightMiddle (0xffeee2df);
constexpr float highlightSpread = 0.2f;
// Below this many samples per point, a min/max window would hold too few samples, so the signal is
// interpolated at each point instead.
constexpr double fewestSamplesPerPoint = 2.0;

constexpr float headThickness = 1.5f;
constexpr float dotDiameter = 10.0f;
// The share of a channel row that a dot moves for amplitude 1.
constexpr float dotSwing = 0.4f;

const juce::Colour regionColour = juce::Colour (0xff00b8f8).withAlpha (static_cast<juce::uint8> (0x33));
const juce::Colour anchorColour (0xffffa600);
const juce::Colour pressedCursorColour (0xffeee2df);
constexpr float cursorThickness = 2.0f;

struct CursorStyle
{
    juce::uint32 argb;
    int type;
};

// Cursor 0 starts the highlighted part, 1 ends it, 2 starts the region.
constexpr CursorStyle cursorStyles[] = { { 0xffff6759, 0 }, { 0xffffcc00, 1 }, { 0xffffa600, 0 } };

bool hasArea (const juce::Component& c) noexcept
{
    return c.getWidth() > 0 && c.getHeight() > 0;
}
} // namespace

//==============================================================================
SampleWaveform::SampleWaveform()
{
    fitArrays();
}

// Only the length of positions is checked; maxima and minima are resized together with it here,
// and new entries start at zero.
bool SampleWaveform::fitArrays()
{
    if (pointCount <= 0)
        return false;

    const auto n = static_cast<size_t> (pointCount);

    if (positions.size() != n)
    {
        positions.resize (n, 0.0f);
        maxima.resize (n, 0.0f);
        minima.resize (n, 0.0f);
    }

    return true;
}

void SampleWaveform::resized()
{
    // The outline's x coordinates depend on the width, so it is rebuilt on the next paint rather
    // than here.
    rebuildPending = true;
    repaint();
}

void SampleWaveform::rebuildEnvelope()
{
    if (samples == nullptr || sampleCount <= 0 || ! fitArrays())
        return;

    // s is the number of samples per point over the visible range: 48000 samples, range 0..1 and
    // 800 points give 60. Reversed, the first point sits at the mirrored position and the steps go
    // backwards, so rangeStart 0.25 on 48000 samples starts at 36000 and counts down by 60.
    const auto count = static_cast<double> (sampleCount);
    const auto s = static_cast<double> (rangeEnd - rangeStart) * count / static_cast<double> (pointCount);
    const auto p0 = reversed ? count * (1.0 - static_cast<double> (rangeStart)) : count * static_cast<double> (rangeStart);
    const auto step = reversed ? -s : s;

    // A NaN or infinite step returns before positions is written, so all three arrays keep their
    // previous contents.
    if (! std::isfinite (s) || ! std::isfinite (p0))
        return;

    for (int64_t i = 0; i < pointCount; ++i)
        positions[static_cast<size_t> (i)] = static_cast<float> (p0 + static_cast<double> (i) * step);

    // With s below 2 (for example 1000 samples over 800 points gives 1.25), only maxima is passed
    // for the result. The interpolated flag then tells paint to draw a single open line.
    if (s < fewestSamplesPerPoint)
    {
        interpolated = true;
        linearInterpolate (positions.data(), samples, static_cast<uint64_t> (sampleCount), maxima.data(), static_cast<uint64_t> (pointCount));
        return;
    }

    interpolated = false;
    // The window length truncates s, so 60.7 samples per point reads windows of 60 samples.
    const auto n = static_cast<int64_t> (s);

    for (int64_t i = 0; i < pointCount; ++i)
    {
        const auto at = std::floor (static_cast<double> (positions[static_cast<size_t> (i)]));
        // Shown backwards, a point stands for the samples just before its position. Either
        // way the window stays inside the sample.
        const auto first = reversed ? at - static_cast<double> (n) : at;
        // n is at least 2 here and start is at most count - 1, so each window holds at least one
        // sample and minmax_element never gets an empty range. Near the end a window is cut short:
        // start 47990 with n 60 reads only 10 samples.
        const auto start = static_cast<int64_t> (std::clamp (first, 0.0, count - 1.0));
        const auto end = std::min (start + n, sampleCount);
        const auto [low, high] = std::minmax_element (samples + start, samples + end);
        minima[static_cast<size_t> (i)] = *low;
        maxima[static_cast<size_t> (i)] = *high;
    }
}

void SampleWaveform::paint (juce::Graphics& g)
{
    if (! hasArea (*this) || ! fitArrays())
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto c = h * 0.5f;
    const auto margin = scaledSmallMargin (*this);

    // The outline is rebuilt only while rebuildPending is set. resized sets it and rebuildEnvelope
    // does not, so new envelope data reaches the outline only after the flag is set again.
    if (rebuildPending)
    {
        rebuildPending = false;
        outline.clear();
        const auto spacing = (rangeEnd - rangeStart) * w / static_cast<float> (pointCount);
        // x starts at rangeStart's share of the width. y maps value 1 to the top, 0 to the centre
        // and -1 to the bottom, scaled by gain: height 100, gain 1 and value 0.5 give y 25.
        const auto pointAt = [&] (int64_t i, const std::vector<float>& values)
        { return juce::Point<float> (w * rangeStart + static_cast<float> (i) * spacing, c - c * gain * values[static_cast<size_t> (i)]); };

        outline.startNewSubPath (pointAt (0, maxima));

        for (int64_t i = 1; i < pointCount; ++i)
            outline.lineTo (pointAt (i, maxima));

        // The maxima run left to right and the minima run back right to left, which closes a band
        // between them; an interpolated outline stays a single open line.
        if (! interpolated)
        {
            for (auto i = pointCount - 1; i >= 0; --i)
                outline.lineTo (pointAt (i, minima));

            outline.closeSubPath();
        }
    }

    // An interpolated outline is open, so it is only stroked, never filled.
    const auto draw = [&]
    {
        if (! interpolated)
            g.fillPath (outline);

        g.strokePath (outline, juce::PathStrokeType (margin));
    };

    g.setColour (waveformGrey);
    draw();

    // The second pass recolours the same outline inside the highlighted columns only. A highlight
    // that ends before it starts gets zero width and draws nothing.
    g.reduceClipRegion (static_cast<int> (w * highlightStart), 0, static_cast<int> (w * std::max (highlightEnd - highlightStart, 0.0f)), getHeight());
    // The gradient runs vertically: edge colour 20% of the height above the centre, the middle
    // colour at the centre, and edge colour again 20% below it.
    juce::ColourGradient gradient (highlightEdge, 0.0f, c - highlightSpread * h, highlightEdge, 0.0f, c + highlightSpread * h, false);
    gradient.addColour (0.5, highlightMiddle);
    g.setGradientFill (gradient);
    draw();
}

//==============================================================================
void SampleReadHeadsView::paint (juce::Graphics& g)
{
    if (! hasArea (*this))
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto margin = scaledSmallMargin (*this);

    for (const auto& head : heads)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, head.alpha)));
        g.drawLine (w * head.position, 0.0f, w * head.position, h, headThickness * margin);
    }

    if (channels <= 0)
        return;

    // Row height is truncated to whole pixels: a height of 101 over 2 channels gives rows of 50.
    const auto r = static_cast<float> (static_cast<int64_t> (h / static_cast<float> (channels)));
    const auto d = dotDiameter * margin;

    for (const auto& dot : dots)
    {
        // Each dot sits at its channel row's centre and is moved by amplitude times 40% of the
        // row, downward for positive values: channel 1, row 50 and amplitude 0.5 give y 85.
        const auto centre = juce::Point<float> (w * dot.position, (static_cast<float> (dot.channel) + 0.5f) * r + dot.amplitude * r * dotSwing);
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, dot.alpha)));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
    }
}

//==============================================================================
void SampleCursor::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    // pressed only changes the colour; dragging works whether or not it is set.
    pressed = true;
    repaint();
}

void SampleCursor::mouseDrag (const juce::MouseEvent& event)
{
    auto* parent = getParentComponent();

    if (! event.mods.isLeftButtonDown() || parent == nullptr || parent->getWidth() <= 0)
        return;

    // Position is measured across the parent, not the cursor, so it is a 0..1 share of the sample.
    // The cursor itself moves only when its holder lays it out again, as
    // SampleControlView::cursorMoved does.
    const auto x = event.getEventRelativeTo (parent).getPosition().x;
    position = juce::jlimit (0.0f, 1.0f, static_cast<float> (x) / static_cast<float> (parent->getWidth()));

    if (cursorDelegate != nullptr)
        cursorDelegate->cursorMoved (static_cast<int> (index), position);
}

void SampleCursor::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    pressed = false;
    repaint();
}

void SampleCursor::paint (juce::Graphics& g)
{
    if (! hasArea (*this))
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto k = pressed ? pressedCursorColour : colour;
    // Type 0 has its upright at the left edge with arms reaching right, and type 1 is the mirror
    // image. The fill fades from the upright to fully transparent at the open side.
    const auto uprightOnLeft = type == 0;

    juce::Path bracket;
    const auto far = uprightOnLeft ? w : 0.0f;
    const auto near = uprightOnLeft ? 0.0f : w;
    bracket.startNewSubPath (far, 0.0f);
    bracket.lineTo (near, 0.0f);
    bracket.lineTo (near, h);
    bracket.lineTo (far, h);
    g.setColour (k);
    g.strokePath (bracket, juce::PathStrokeType (cursorThickness * scaledSmallMargin (*this)));

    g.setGradientFill (juce::ColourGradient (k, near, 0.0f, k.withAlpha (0.0f), far, 0.0f, false));
    g.fillAll();
}

//==============================================================================
SampleControlView::SampleControlView (SampleControlViewDelegate* delegate)
    : controlDelegate (delegate)
{
    // The view takes no clicks itself and only its cursors do, so presses between the cursors
    // reach whatever lies beneath.
    setInterceptsMouseClicks (false, true);

    for (int i = 0; i < cursorCount; ++i)
    {
        auto cursor = std::make_unique<SampleCursor>();
        cursor->index = static_cast<unsigned> (i);
        // The type and colour for each index come from cursorStyles.
        cursor->type = cursorStyles[i].type;
        cursor->colour = juce::Colour (cursorStyles[i].argb);
        cursor->cursorDelegate = this;
        cursors.push_back (std::move (cursor));
    }

    // Cursor 0 on top.
    for (auto i = cursors.size(); i-- > 0;)
        addAndMakeVisible (*cursors[i]);
}

void SampleControlView::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto cursorW = scaledSmallMargin (*this) * cursorWidth;

    for (auto& cursor : cursors)
    {
        if (cursor->type != 0 && cursor->type != 1)
            continue;

        // A type 0 cursor's box starts at its position and a type 1 box ends there: width 500, a
        // box 14 wide and position 0.6 put cursor 1 at x 286.
        const auto x = w * cursor->position - (cursor->type == 1 ? cursorW : 0.0f);
        setBoundsTruncated (*cursor, x, 0.0f, cursorW, static_cast<float> (getHeight()));
    }
}

void SampleControlView::paint (juce::Graphics& g)
{
    if (! hasArea (*this))
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (regionShown && cursors.size() >= 3)
    {
        const auto a = cursors[2]->position;
        const auto b = cursors[1]->position;
        // f narrows each side of the region's top. With a at 0.2, b at 0.6, width 500 and taper
        // 0.5, the base runs from 100 to 300 and the top from 150 to 250; a taper of 1 makes the
        // two sides meet in a point.
        const auto f = (b - a) * w * 0.5f * regionTaper;
        juce::Path region;
        region.startNewSubPath (w * a, h);
        region.lineTo (w * b, h);
        region.lineTo (w * b - f, 0.0f);
        region.lineTo (w * a + f, 0.0f);
        region.closeSubPath();
        g.setColour (regionColour);
        g.fillPath (region);
    }

    if (showAnchor)
    {
        g.setColour (anchorColour);
        g.drawLine (w * anchorPosition, 0.0f, w * anchorPosition, h, scaledSmallMargin (*this));
    }
}

void SampleControlView::cursorMoved (int index, float position)
{
    if (index < 0 || index > 2)
        return;

    if (controlDelegate != nullptr)
    {
        if (index == 0)
            controlDelegate->cursorMoved1 (position);
        else if (index == 1)
            controlDelegate->cursorMoved2 (position);
        else
            controlDelegate->cursorMoved3 (position);
    }

    // The dragged cursor moves only through this re-layout, and the repaint redraws the region,
    // which depends on cursors 1 and 2.
    resized();
    repaint();
}

//==============================================================================
SampleWindow::SampleWindow (SampleControlViewDelegate* delegate)
    : readHeadsView (std::make_unique<SampleReadHeadsView>())
    , controlView (std::make_unique<SampleControlView> (delegate))
{
    for (int i = 0; i < waveformCount; ++i)
        waveforms.push_back (std::make_unique<SampleWaveform>());

    // The rows and the read heads only show; presses go on to the cursors or, past them,
    // to the view that zooms this window.
    setInterceptsMouseClicks (false, true);
    readHeadsView->setInterceptsMouseClicks (false, true);

    for (auto& waveform : waveforms)
    {
        waveform->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*waveform);
    }

    // Children added later lie on top: rows first, then read heads, then the cursors, so the
    // cursors get the presses.
    addAndMakeVisible (*readHeadsView);
    addAndMakeVisible (*controlView);
}

void SampleWindow::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // rows is clamped to the number of waveforms, and each shown row takes an equal share of the
    // height; with zero rows, no row is laid out.
    const auto shown = std::clamp<int64_t> (rows, 0, static_cast<int64_t> (waveforms.size()));

    if (shown > 0)
    {
        const auto r = h / static_cast<float> (shown);

        for (int64_t i = 0; i < shown; ++i)
            setBoundsTruncated (*waveforms[static_cast<size_t> (i)], 0.0f, static_cast<float> (i) * r, std::max (w, 0.0f), std::max (r, 0.0f));
    }

    readHeadsView->setBounds (getLocalBounds());
    controlView->setBounds (getLocalBounds());
}

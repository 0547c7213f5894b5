/*
 * Maps a two-dimensional pad onto two host parameters, each axis linearly over the range copied
 * into its AxisBinding. A mouse drag sets x and y in 0..1 and writes them at once through
 * sendNormalised, inside one host gesture per drag. With a tree attached, an undo step is begun
 * first. A release returns the pad to its rest position unless hold is set. Host changes go the
 * other way: parameterValueChanged only publishes them into atomics, and refresh, on the message
 * thread, takes them and repaints when needsRepaint was raised. XYMidiView changes only the
 * defaults.
 */
#include "ui/framework/views/XYControlView.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr float tintAlpha = 0.7f;
constexpr float crosshairAlpha = 76.0f / 255.0f;
constexpr float innerHandleFraction = 0.9f;
constexpr float outlineThicknessPerMargin = 0.5f;
constexpr float centre = 0.5f;

juce::Colour withClampedAlpha (juce::Colour c, float alpha)
{
    // Alpha is clamped to 0..1 before it is scaled to a byte; for example, 0.7 times an x of 0.5
    // gives 0.35, times 255 is 89.25, which rounds to 89.
    return c.withAlpha (static_cast<juce::uint8> (juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f)));
}
} // namespace

std::unique_ptr<AxisBinding> AxisBinding::from (const Parameter* parameter)
{
    auto binding = std::make_unique<AxisBinding>();

    // A null parameter leaves the range at 0..0 and the ID empty.
    if (parameter != nullptr)
    {
        binding->minValue = parameter->minValue;
        binding->maxValue = parameter->maxValue;
        binding->id = parameter->id;
    }

    return binding;
}

//==============================================================================
XYControlView::XYControlView()
    : xBinding (std::make_unique<AxisBinding>())
    , yBinding (std::make_unique<AxisBinding>())
{
}

XYControlView::~XYControlView()
{
    // A pad destroyed within a drag closes the touches it opened, or the host would wait
    // for their end for ever.
    if (dragging)
        setGesture (false);
}

void XYControlView::updateFromParameters()
{
    const auto position = [] (const juce::RangedAudioParameter* host, float fallback)
    {
        if (host == nullptr)
            return fallback;

        const auto& range = host->getNormalisableRange();
        // The host's plain value is snapped to a legal step and then normalised through the host's
        // own range, not the binding's. Without a host parameter, the present coordinate is kept.
        return range.convertTo0to1 (range.snapToLegalValue (ContainerBinding::plainValueOf (*host)));
    };

    x = position (xHostParameter, x);
    y = position (yHostParameter, y);
}

void XYControlView::parameterValueChanged (const juce::String& id, float value)
{
    float n = 0.0f;

    // Only the first binding whose ID matches takes the value; an ID that matches neither axis is
    // dropped.
    if (id == xBinding->id.c_str())
    {
        toNormalised (value, &n, *xBinding);
        ContainerBinding::publish (pendingX, xPending, n);
    }
    else if (id == yBinding->id.c_str())
    {
        toNormalised (value, &n, *yBinding);
        ContainerBinding::publish (pendingY, yPending, n);
    }
}

void XYControlView::setHold (bool shouldHold)
{
    hold = shouldHold;

    // Only switching hold off writes; switching it on just changes what the next release does.
    if (! shouldHold)
    {
        x = restX;
        y = restY;

        // Within a drag the drag's gesture holds these writes too.
        if (! dragging)
            setGesture (true);

        sendPosition();

        if (! dragging)
            setGesture (false);
    }
}

void XYControlView::refresh()
{
    // Hold is applied before the axes, so an axis change waiting in the same refresh overrides the
    // rest position that setHold wrote.
    if (ContainerBinding::take (holdPending))
        setHold (pendingHold.load (std::memory_order_relaxed));

    if (ContainerBinding::take (xPending))
        x = pendingX.load (std::memory_order_relaxed);

    if (ContainerBinding::take (yPending))
        y = pendingY.load (std::memory_order_relaxed);

    // The exchange clears the flag, so any number of requests since the last refresh cause a
    // single repaint.
    if (needsRepaint.exchange (false))
        repaint();
}

void XYControlView::sendNormalised (float n, juce::RangedAudioParameter* host, const AxisBinding& binding)
{
    // The point is mapped into the binding's plain range and then back to 0..1 through the host's
    // range; for example, with a binding of -12..12, an n of 0.75 gives 6.
    if (host != nullptr)
        host->setValueNotifyingHost (host->convertTo0to1 (binding.minValue + (binding.maxValue - binding.minValue) * n));
}

void XYControlView::toNormalised (float value, float* out, const AxisBinding& binding)
{
    // This is the inverse of sendNormalised's mapping: 6 in -12..12 gives 18 / 24 = 0.75, and a
    // value outside the range gives a result outside 0..1.
    const auto span = binding.maxValue - binding.minValue;
    *out = span != 0.0f ? (value - binding.minValue) / span : 0.0f;
}

void XYControlView::setGesture (bool starting)
{
    ContainerBinding::setGestures ({ xHostParameter, yHostParameter }, starting);
}

void XYControlView::sendPosition()
{
    sendNormalised (x, xHostParameter, *xBinding);
    sendNormalised (y, yHostParameter, *yBinding);
}

//==============================================================================
void XYControlView::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    // Only flagged here; the next refresh does the repaint.
    needsRepaint = true;
}

void XYControlView::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    needsRepaint = true;
}

void XYControlView::mouseDown (const juce::MouseEvent& event)
{
    // A pad without area has no position to take.
    if (event.mods.isRightButtonDown() || getWidth() <= 0 || getHeight() <= 0)
        return;

    if (tree != nullptr)
        ContainerBinding::beginUndoStep (*tree);

    // dragging must be true before setFromMouse runs, because setFromMouse ignores the mouse while
    // it is false.
    dragging = true;
    // The host records the whole drag, release included, as one touch of each axis.
    setGesture (true);
    setFromMouse (event);
}

void XYControlView::mouseDrag (const juce::MouseEvent& event)
{
    // Drags that follow a rejected press also do nothing, since setFromMouse checks dragging.
    if (! event.mods.isRightButtonDown())
        setFromMouse (event);
}

void XYControlView::setFromMouse (const juce::MouseEvent& event)
{
    if (! dragging || getWidth() <= 0 || getHeight() <= 0)
        return;

    x = juce::jlimit (0.0f, 1.0f, event.position.x / static_cast<float> (getWidth()));
    // y is flipped so that the top edge is 1; for example, with a height of 200 a pointer at 50
    // gives 0.75. A pointer outside the pad is pinned to the nearest edge.
    y = juce::jlimit (0.0f, 1.0f, 1.0f - event.position.y / static_cast<float> (getHeight()));
    sendPosition();
    repaint();
}

void XYControlView::mouseUp (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    // A release with the right button down keeps the position. Otherwise the return to rest is
    // written before the gesture closes, so it belongs to the drag's gesture.
    if (! event.mods.isRightButtonDown() && ! hold)
    {
        x = restX;
        y = restY;
        sendPosition();
        repaint();
    }

    setGesture (false);
    dragging = false;
}

void XYControlView::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto s = scaledSmallMargin (*this);
    const auto white = juce::Colour (0xffffffff);

    // With handleOnlyWhileDragging set, an idle pad shows only its outline.
    if (! handleOnlyWhileDragging || dragging)
    {
        if (tintMode)
        {
            // There are two fills: the pad's colour with its alpha following x, then white with
            // its alpha following y.
            g.fillAll (withClampedAlpha (colour, tintAlpha * x));
            g.fillAll (withClampedAlpha (white, tintAlpha * y));
        }

        if (showHandle)
        {
            const auto d = getHandleDiameter();
            const auto r = d * 0.5f;
            const auto handle = getHandleCentre();
            const auto cx = handle.x;
            const auto cy = handle.y;

            if (! tintMode)
            {
                g.setColour (white.withAlpha (crosshairAlpha));
                // Both lines are one small margin thick and centred on the handle.
                g.fillRect (cx - s * 0.5f, 0.0f, s, h);
                g.fillRect (0.0f, cy - s * 0.5f, w, s);
            }

            g.setColour (white);
            g.fillEllipse (cx - r, cy - r, d, d);
            // The coloured disc takes nine tenths of the diameter, which leaves a thin white ring
            // around it.
            const auto inner = d * innerHandleFraction;
            g.setColour (colour);
            g.fillEllipse (cx - inner * 0.5f, cy - inner * 0.5f, inner, inner);
        }
    }

    g.setColour (white);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), outlineThicknessPerMargin * s);
}

float XYControlView::getHandleDiameter() const noexcept
{
    // The diameter is measured in small margins; with a margin of 4 it is 48, or 56 while hovered.
    return scaledSmallMargin (*this) * (hovered ? hoveredHandleDiameter : handleDiameter);
}

juce::Point<float> XYControlView::getHandleCentre() const noexcept
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto d = getHandleDiameter();
    const auto r = d * 0.5f;

    // The handle stays whole inside the pad; a pad narrower than the handle centres it.
    return { w >= d ? juce::jlimit (r, w - r, w * x) : w * centre,
             h >= d ? juce::jlimit (r, h - r, (1.0f - y) * h) : h * centre };
}

//==============================================================================
XYMidiView::XYMidiView()
{
    // With hold on from the start, a release leaves the pad where it is until hold is switched
    // off, which returns it to the centre.
    restX = restY = centre;
    hold = true;
    handleOnlyWhileDragging = false;
    tintMode = false;
}

/*
 * Zooms and pans one content child by placing it from normalised state: contentLeft and
 * contentZoom are fractions of the view's width, and anchor and pointer are fractions of its size.
 * A press reads this state back from the content's present bounds and puts the anchor at the
 * pointer. Each drag step then moves only the pointer, and clampVisibleRange turns the difference
 * into a zoom and a pan, places the content and brings the anchor up to the pointer. The content's
 * height always equals the view's.
 */
#include "ui/framework/views/ZoomAndPanView.h"

#include <algorithm>

ZoomAndPanView::ZoomAndPanView()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

bool ZoomAndPanView::canTrack() const noexcept
{
    // Positions are divided by width and height, so a view with no area, or with no content, does
    // not track.
    return content != nullptr && getWidth() > 0 && getHeight() > 0;
}

void ZoomAndPanView::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown() || ! canTrack())
        return;

    tracking = true;
    zoomStarted();
    setMouseCursor (juce::MouseCursor::NoCursor);
    // The position is kept in physical pixels so that mouseUp can convert it back with whatever
    // scale is current at that moment.
    pressScreenPosition = event.getScreenPosition().toFloat() * juce::Desktop::getInstance().getGlobalScaleFactor();

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto at = event.getPosition().toFloat();
    // Anchor and pointer start out equal, so the clamp below applies no movement and only corrects
    // the state read from the content.
    anchorX = pointerX = at.x / w;
    anchorY = pointerY = at.y / h;
    contentLeft = static_cast<float> (content->getX()) / w;
    contentTop = 0.0f;
    contentZoom = static_cast<float> (content->getWidth()) / w;
    contentZoomY = 1.0f;
    clampVisibleRange();
}

void ZoomAndPanView::mouseDrag (const juce::MouseEvent& event)
{
    if (! tracking || ! event.mods.isLeftButtonDown() || ! canTrack())
        return;

    const auto at = event.getPosition().toFloat();
    pointerX = at.x / static_cast<float> (getWidth());
    pointerY = at.y / static_cast<float> (getHeight());
    clampVisibleRange();
}

void ZoomAndPanView::mouseUp (const juce::MouseEvent& event)
{
    if (! tracking || ! event.mods.isLeftButtonDown())
        return;

    tracking = false;
    zoomEnded();

    // Back to the height where the drag began, so that the next drag has room again.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto physicalX = source.getScreenPosition().x * scale;
    // Only the height is restored; the pointer keeps its present horizontal position.
    source.setScreenPosition (juce::Point<float> (physicalX, pressScreenPosition.y) / scale);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ZoomAndPanView::resized()
{
    // After each step the anchor equals the pointer, so this call only re-places the content at
    // the new size.
    clampVisibleRange();
}

void ZoomAndPanView::clampVisibleRange()
{
    // A zoom factor of 0 would divide by zero below.
    if (! (contentZoom >= 1.0f))
        contentZoom = 1.0f;

    // k is the decrease in zoom, bounded so that the new zoom stays within 1..max(maxZoom, 1).
    // Dragging down makes k negative and zooms in. For example, at zoom 2 with sensitivity 3, a
    // move of 0.1 heights down gives k = -0.6 and a new zoom of 2.6. The negated test above also
    // replaces a zoom that is NaN.
    const auto k = juce::jlimit (contentZoom - std::max (maxZoom, 1.0f), contentZoom - 1.0f, (anchorY - pointerY) * contentZoom * zoomSensitivity);
    const auto newZoom = contentZoom - k;
    const auto a = (anchorX - contentLeft) / contentZoom;
    // Adding a times k keeps the content point under the anchor in place, and the clamp keeps the
    // content covering the view. For example, with a = 0.5 and k = -0.6 the left edge moves by
    // -0.3.
    const auto newLeft = juce::jlimit (1.0f - newZoom, 0.0f, contentLeft + (pointerX - anchorX) + a * k);

    // The anchor moves up to the pointer, so the next step applies only the movement made since
    // this one.
    anchorX = pointerX;
    anchorY = pointerY;
    contentLeft = newLeft;
    contentTop = 0.0f;
    contentZoom = newZoom;
    contentZoomY = 1.0f;

    if (content == nullptr)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    content->setBounds (static_cast<int> (w * newLeft), 0, static_cast<int> (w * newZoom), static_cast<int> (h));
    // Left -0.5 at zoom 2 shows the content from 0.25 to 0.75.
    visibleRangeChanged (-newLeft / newZoom, (1.0f - newLeft) / newZoom, a);
}

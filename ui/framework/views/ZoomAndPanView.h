#pragma once

#include "ui/framework/views/UIView.h"

/** A view that zooms and pans one content child by dragging with the left button:
    horizontal movement pans, downward movement zooms in around the point where the drag
    began, upward movement zooms out. The content always covers the view. While dragging
    the pointer is hidden, and on release it returns to the height where the press was.
    [message thread] */
class ZoomAndPanView : public UIView
{
public:
    ZoomAndPanView();
    ~ZoomAndPanView() override = default;

    /** A zoom drag begins and ends. */
    virtual void zoomStarted() {}
    virtual void zoomEnded() {}
    /** The visible part of the content changed: start and end as fractions of the
        content's width, anchor the content fraction under the drag's reference point. */
    virtual void visibleRangeChanged (float start, float end, float anchor) { juce::ignoreUnused (start, end, anchor); }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

    /** Applies the movement since the last step, keeps zoom within 1..maxZoom and the
        content over the whole view, and places the content. */
    void clampVisibleRange();

    float maxZoom = 10.0f;
    /** Zoom change per view height of vertical drag, relative to the present zoom. */
    float zoomSensitivity = 3.0f;
    /** The zoomed child; not owned. Without one the view ignores the mouse. */
    juce::Component* content = nullptr;
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    /** The content's left edge as a fraction of the view's width: 0 or below. */
    float contentLeft = 0.0f;
    float contentTop = 0.0f;
    /** Content width over view width, 1..maxZoom. */
    float contentZoom = 1.0f;
    float contentZoomY = 1.0f;
    /** Where the pointer was at the press, in physical screen pixels. */
    juce::Point<float> pressScreenPosition;

private:
    bool canTrack() const noexcept;

    /** A left press began a drag that has not yet been released. */
    bool tracking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomAndPanView)
};

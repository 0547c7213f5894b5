#pragma once

#include "ui/framework/views/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>

class ParameterBase;
class Parameter;

/** One axis of a pad: the range and ID of the parameter it drives, copied when the pad's
    container is built. */
struct AxisBinding
{
    /** The axis of parameter; 0..0 with no ID for a null parameter. */
    static std::unique_ptr<AxisBinding> from (const Parameter* parameter);

    float minValue = 0.0f;
    float maxValue = 0.0f;
    std::string id;
};

/** A pad that edits two parameters at once: the horizontal position drives the first, the
    vertical position the second, each linearly over its range. A release returns the pad
    to its rest position unless hold is set.

    Host changes arrive through parameterValueChanged on any thread and are only stored;
    refresh, on the editor's timer, shows them. [message thread, but for
    parameterValueChanged] */
class XYControlView : public UIView
{
public:
    XYControlView();
    ~XYControlView() override;

    /** x and y from the host parameters' present values, through their own ranges.
        [message thread] */
    void updateFromParameters();
    /** Stores a host change of either axis for the next refresh. [any thread] */
    void parameterValueChanged (const juce::String& id, float value);
    /** Keeps or drops the pad's position at a release; switching hold off returns the pad to
        its rest position and writes it to both parameters. [message thread] */
    void setHold (bool shouldHold);

    /** Shows the stored host changes; repaints when asked to. [message thread] */
    virtual void refresh();
    /** Writes the point n (0..1) of binding's range to host; nothing without a host
        parameter. [message thread] */
    virtual void sendNormalised (float n, juce::RangedAudioParameter* host, const AxisBinding& binding);
    /** Where value lies in binding's range, 0..1 unclamped; 0 for an empty range. */
    virtual void toNormalised (float value, float* out, const AxisBinding& binding);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The handle's diameter now: larger while hovered. */
    float getHandleDiameter() const noexcept;
    /** Where the handle is drawn: the position, kept a radius inside the edges. */
    juce::Point<float> getHandleCentre() const noexcept;

    /** The handle's diameter in small margins, idle and hovered. */
    static constexpr float handleDiameter = 12.0f;
    static constexpr float hoveredHandleDiameter = 14.0f;

    std::unique_ptr<AxisBinding> xBinding, yBinding;
    /** The tree's parameters of the bindings' IDs; not owned, null when the tree lacks one. */
    juce::RangedAudioParameter* xHostParameter = nullptr;
    juce::RangedAudioParameter* yHostParameter = nullptr;
    /** The system's axis parameters; not owned. */
    ParameterBase* xParameter = nullptr;
    ParameterBase* yParameter = nullptr;
    /** Not owned; null until attached. */
    juce::AudioProcessorValueTreeState* tree = nullptr;
    /** The kernel's read-outs of the two axes, for the displays of derived pads; may be null. */
    std::atomic<float>* xReadout = nullptr;
    std::atomic<float>* yReadout = nullptr;
    /** Set from any thread; refresh repaints once and clears it. */
    std::atomic<bool> needsRepaint{ false };
    /** The pad's position, each 0..1, y counted upwards. */
    float x = 0.0f;
    float y = 0.0f;
    /** Where a release returns the pad. */
    float restX = 0.0f;
    float restY = 0.0f;
    bool dragging = false;
    bool showHandle = true;
    /** Handle and tint only while dragging. */
    bool handleOnlyWhileDragging = true;
    /** The position as a tint of the whole pad instead of crosshair lines. */
    bool tintMode = true;
    bool hold = false;
    bool hovered = false;

    /** A host change of hold made away from the message thread, for refresh to apply:
        setHold writes host parameters, which only the message thread does. */
    std::atomic<bool> pendingHold{ false };
    std::atomic<bool> holdPending{ false };

private:
    void setFromMouse (const juce::MouseEvent& event);
    /** Opens or closes a host gesture on each axis the tree holds. */
    void setGesture (bool starting);
    void sendPosition();

    // Host changes of each axis, newest only, from the listener's thread to refresh.
    std::atomic<float> pendingX{ 0.0f }, pendingY{ 0.0f };
    std::atomic<bool> xPending{ false }, yPending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYControlView)
};

/** A pad that springs back to its centre, with hold on from the start and crosshair lines
    always drawn. */
class XYMidiView : public XYControlView
{
public:
    XYMidiView();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYMidiView)
};

#pragma once

#include "ui/framework/views/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** An editable response curve: the curve amount of one host parameter drawn as a bent
    line, changed by dragging along the down-right diagonal, with optional live and marker
    read-outs that its container copies in. [message thread] */
class SimpleCurveView final : public UIView
{
public:
    SimpleCurveView() = default;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The largest number of markers the view holds. */
    static constexpr int maxMarkers = 16;
    /** Amounts are kept this far inside +-1: the curve formula divides by zero at +-1. */
    static constexpr float maxAmount = 0.999f;

    /** The curve of amount a at x: 0, 1 and -1 stay where they are. */
    static float curve (float x, float amount) noexcept;
    /** The inverse of curve: the input that gives y. */
    static float inverseCurve (float y, float amount) noexcept;

    /** The outline of the curve of that amount over the view's bounds. */
    juce::Path createCurvePath (float amount) const;

    /** The parameter's value in its own range; 0 without a parameter. */
    float getCurrentValue() const noexcept;

    /** markerCount limited to the markers the view holds. */
    int getUsableMarkerCount() const noexcept { return juce::jlimit (0, maxMarkers, markerCount); }

    /** The processor's parameter tree, for undo transactions; not owned. */
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    /** The host parameter holding the curve amount; not owned. */
    juce::RangedAudioParameter* parameter = nullptr;
    /** What a double-click sets: the parameter's default. */
    float defaultValue = 0.0f;
    /** Read-out of the modulated amount; null when the curve has no live display. */
    std::atomic<float>* liveSource = nullptr;
    /** Read-out of marker values; null when the curve shows no markers. */
    std::atomic<float>* markerSource = nullptr;
    /** How many marker values are read from markerSource (at most maxMarkers are used). */
    int markerCount = 1;
    /** Set by hover changes; the container repaints and clears it. */
    bool needsRepaint = true;
    /** The curve maps -1..1 instead of 0..1. */
    bool bipolar = false;
    /** The container's last raw live read-out. */
    float lastLiveRaw = 0.0f;
    /** The modulated amount in the parameter's range. */
    float liveValue = 0.0f;
    /** Marker values copied from markerSource. */
    float markers[maxMarkers] = {};
    /** Mouse position at mouse-down. */
    int dragStart[2] = { 0, 0 };
    /** The parameter's value at mouse-down. */
    float valueAtDragStart = 0.0f;
    /** The mouse is over the view. */
    bool hovered = false;

private:
    void drawCurve (juce::Graphics& g, float amount, float alpha, bool main) const;
    void drawMarkers (juce::Graphics& g) const;
    void setValue (float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleCurveView)
};

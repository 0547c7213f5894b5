#pragma once

#include "ui/framework/views/XYControlView.h"

#include <atomic>
#include <memory>
#include <vector>

class ParameterBase;

/** A band with two thumbs that set a low and a high frequency, linear in pitch: the
    bands below, between and above the thumbs in their own colours, each thumb's
    frequency as text. Its container writes the thumb positions from any thread; refresh
    repaints. [message thread, but for the positions and needsRepaint] */
class DoubleSliderView : public UIView
{
public:
    enum DragMode : int
    {
        dragLow = 0,
        dragHigh,
        dragBoth,
        dragNone
    };

    DoubleSliderView();
    ~DoubleSliderView() override;

    /** Where value lies in range, 0..1 linear in pitch. */
    static void frequencyToProportion (float value, float* out, const AxisBinding& range);
    /** The frequency at proportion p of range, linear in pitch. */
    static float proportionToFrequency (float p, const AxisBinding& range);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** A press must lie this far (in widths) from both thumbs to take both. */
    static constexpr float bothThumbsDistance = 0.05f;

    /** The system's parameters of the thumbs; not owned. */
    ParameterBase* firstParameter = nullptr;
    ParameterBase* secondParameter = nullptr;
    std::unique_ptr<AxisBinding> lowRange, highRange;
    /** The values list of the design entry. */
    std::vector<float> values;
    juce::RangedAudioParameter* lowParameter = nullptr;
    juce::RangedAudioParameter* highParameter = nullptr;
    std::atomic<float> lowPosition{ 0.0f };
    std::atomic<float> highPosition{ 0.0f };
    float dragStartX = 0.0f;
    float lowAtDragStart = 0.0f;
    float highAtDragStart = 0.0f;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    int dragMode = dragNone;
    std::vector<bool> highlights{ false, false, false };
    std::vector<int> bandColours{ static_cast<int> (0xff54bd61), static_cast<int> (0xff00b8f8), static_cast<int> (0xffff6759) };
    juce::Label lowLabel, highLabel;
    std::atomic<bool> needsRepaint{ false };

private:
    bool canDrag() const noexcept;
    void applyDrag (float x);
    void setThumb (std::atomic<float>& position, juce::RangedAudioParameter* parameter, const AxisBinding& range, float x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleSliderView)
};

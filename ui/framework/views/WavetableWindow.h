#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** The frames of a wavetable, stacked in perspective (3D) or one at a time (2D), with the
    frame at the current position drawn over them in white. A press or drag sets two
    parameters: the vertical position 0..100, the horizontal one -100..100.
    Its container points the sources at the kernel's read-outs and the table's owner.
    [message thread] */
class WavetableWindow final : public juce::Component
{
public:
    WavetableWindow() = default;
    /** Closes the host touches of a drag still going on. */
    ~WavetableWindow() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Adds the outline of the frame at s (0..1 through the table, blending neighbouring
        frames) to path as a sub-path; nothing without a table. */
    void addFrameOutline (juce::Path& path, float s) const;

    /** Not owned; null until attached. */
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour colour{ 0xff00b8f8 };
    /** Not owned; a missing one is not written. */
    juce::RangedAudioParameter* verticalParameter = nullptr;
    juce::RangedAudioParameter* horizontalParameter = nullptr;
    /** The kernel's read-outs of those two parameters; not owned. */
    const std::atomic<float>* positionSource = nullptr;
    const std::atomic<float>* secondSource = nullptr;
    /** frameCount frames of frameLength samples, one after another; not owned. */
    const float* tableData = nullptr;
    const int* frameCountSource = nullptr;
    /** Raised by the table's owner when the table changes; not owned. */
    bool* tableChanged = nullptr;
    int64_t frameLength = 400;
    int64_t maxDrawnFrames = 6;
    int64_t frameCount = 2;
    int64_t drawnFrames = 2;
    juce::Path framesPath;
    juce::Path currentPath;
    /** 0..1 through the frames. */
    float position = 0.0f;
    float secondValue = 0.0f;
    bool threeD = true;

private:
    void setFromMouse (const juce::MouseEvent& event);
    void setGestures (bool starting);

    bool touching = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableWindow)
};

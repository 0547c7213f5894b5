#pragma once

#include "ui/framework/views/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class ParameterBase;

/** The transfer curve of a table waveshaper: the curve interpolated between the table's
    rows at the engine's present position, over a grid (2D) or over a stack of the
    table's curves (3D). A drag sets the two parameters: up the vertical one (0 to 100),
    across the horizontal one (-100 to 100). [message thread] */
class TableWaveshaperWindow : public juce::Component
{
public:
    TableWaveshaperWindow();
    ~TableWaveshaperWindow() override;

    /** What the container's refresh does: takes the owner's flags and the live values,
        clears what they change, repaints after any change. */
    void update();

    /** The curve at position t (0..1) as a path across the view; nothing without a table
        or a row length. */
    void addCurve (juce::Path& path, float t) const;
    /** The interpolated value of sample k at position t. */
    float valueAt (float t, std::int64_t k) const;
    /** The depth of the curve at t in the 3D stack: 0 front, 1 back. */
    float depthAt (float t) const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour colour{ 0xff00b8f8 };
    juce::RangedAudioParameter* verticalParameter = nullptr;
    juce::RangedAudioParameter* horizontalParameter = nullptr;
    /** The engine's live values of the two parameters; not owned, may be null. */
    std::atomic<float>* verticalValue = nullptr;
    std::atomic<float>* horizontalValue = nullptr;
    /** Row-major curves, rowLength samples a row; not owned, may be null. */
    const float* table = nullptr;
    const int* tableCountSource = nullptr;
    std::atomic<bool>* tablesChanged = nullptr;
    std::atomic<bool>* redrawRequested = nullptr;
    juce::Path gridPath;
    float centreX = 0.0f, centreY = 0.0f;
    float leftX = 0.0f, rightX = 0.0f;
    float upperY = 0.0f, lowerY = 0.0f;
    std::int64_t rowLength = 400;
    std::int64_t curveLimit = 5;
    std::int64_t tableCount = 2;
    std::int64_t curveCount = 2;
    juce::Path stackPath;
    juce::Path currentPath;
    float position = 0.0f;
    float horizontal = 0.0f;
    bool threeD = false;

private:
    void setFromMouse (const juce::MouseEvent& event);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableWaveshaperWindow)
};

/** The transfer curve of one of twelve waveshaper families over a zoomed grid, with the
    drive level as a line. A drag moves the vertical parameter by the vertical distance
    and the horizontal one by the horizontal distance. [message thread] */
class WaveshaperWindow : public UIView
{
public:
    WaveshaperWindow();
    ~WaveshaperWindow() override;

    static constexpr int familyCount = 12;

    /** The family's value at x before ripple. */
    static float curveValue (int shapeType, float x, float amount);
    /** Whether the family takes the ripple. */
    static bool takesRipple (int shapeType) noexcept;
    /** The curve's path for the present settings and size. */
    juce::Path buildCurve() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour curveColour{ 0xff00b8f8 };
    /** The design entry's two parameters; not owned. */
    std::array<ParameterBase*, 2> linkedParameters{};
    juce::RangedAudioParameter* verticalParameter = nullptr;
    juce::RangedAudioParameter* horizontalParameter = nullptr;
    int shapeType = 0;
    float level = 0.0f;
    float amount = 1.0f;
    float rippleAmount = 0.0f;
    float rippleFrequency = 0.0f;
    float zoom = 1.6f;
    float centreX = 0.0f, centreY = 0.0f;
    float leftX = 0.0f, rightX = 0.0f;
    float upperY = 0.0f, lowerY = 0.0f;
    juce::Path gridPath, levelPath, curvePath;
    juce::Point<float> dragStart;
    float verticalAtStart = 0.0f;
    float horizontalAtStart = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshaperWindow)
};

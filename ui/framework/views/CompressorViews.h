#pragma once

#include "ui/framework/views/UIView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** Level-in to level-out displays on a 60 dB scale: -60 dB at the left or bottom edge,
    0 dB at the right or top, the unity line dashed across. */
namespace CompressorDisplay
{
/** The decibels across the width and up the height. */
constexpr float dbSpan = 60.0f;

/** The dashed unity line from bottom left to top right. */
void drawUnityLine (juce::Graphics& g, const juce::Component& view, juce::Colour colour);
} // namespace CompressorDisplay

/** The transfer curve of a single-threshold compressor from five live values of the
    engine, with the input level as a band under the curve. A drag along the unity line
    sets the first parameter, across it the second. [message thread] */
class CompressorWindow : public UIView
{
public:
    CompressorWindow();
    ~CompressorWindow() override;

    /** Copies the five live values into the drawn ones; true when one changed. */
    bool takeLiveValues();
    /** The curve from the left edge to the right, open. */
    juce::Path transferCurve() const;
    /** The level band's share of the width; 0 when it is too narrow to draw. */
    float levelBandFraction() const noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    static constexpr int liveValueCount = 5;

    juce::AudioProcessorValueTreeState* state = nullptr;
    /** Threshold, slope, knee, level and make-up gain as the engine reads them out; not
        owned, may be null. */
    std::array<std::atomic<float>*, liveValueCount> liveValues{};
    juce::RangedAudioParameter* firstParameter = nullptr;
    juce::RangedAudioParameter* secondParameter = nullptr;
    float threshold = 0.0f;
    float slope = 0.0f;
    float knee = 0.0f;
    float level = 0.0f;
    float makeupGain = 0.0f;
    juce::Point<int> mouseDownPosition;
    float firstStart = 0.0f;
    float secondStart = 1.0f;

private:
    bool canDrag() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorWindow)
};

/** A display-only transfer curve with expansion below a lower threshold and compression
    above an upper one, and the level as a band under it. [message thread] */
class DoubleCompressorWindow : public UIView
{
public:
    /** One set of the curve's values. */
    struct Curve
    {
        float upperThreshold = 0.0f;
        float upperSlope = 0.5f;
        float lowerThreshold = 0.0f;
        float lowerSlope = 2.0f;
        float knee = 4.0f;
    };

    explicit DoubleCompressorWindow (bool* showLevelFlag = nullptr);
    ~DoubleCompressorWindow() override;

    /** Copies the targets and the level read-out into the drawn values; true when one
        changed. */
    bool takeTargets();
    /** The curve from the left edge to the right, open. */
    juce::Path transferCurve() const;
    /** Where overlapping knees meet. */
    juce::Point<float> kneesMidpoint() const;

    void paint (juce::Graphics& g) override;

    /** The first read-out of the container's index; not owned, may be null. */
    std::atomic<float>* levelSource = nullptr;
    /** What the owner wants drawn; nothing in this system changes it after construction. */
    Curve targets;
    float upperThreshold = 0.0f;
    float upperSlope = 0.5f;
    float lowerThreshold = 0.0f;
    float lowerSlope = 2.0f;
    float knee = 4.0f;
    float level = 0.0f;
    /** The owner's switch of the level band; not owned, null draws the band. */
    bool* showLevel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleCompressorWindow)
};

/** One band of a multiband compressor: its lower and upper thresholds as lines over the
    band's level meter, the area below the lower and above the upper shaded. Either line
    drags, or both together from between them; the lower never ends above the upper.
    [message thread] */
class MultibandCompressorBandView : public UIView
{
public:
    MultibandCompressorBandView (bool* meterInactiveFlag, bool* thresholdsVisibleFlag, bool* regionsFaintFlag);
    ~MultibandCompressorBandView() override;

    /** The upper parameter's range of a value: snapped, then 0..1. */
    float normalised (float value) const;
    /** The value under height y. */
    float valueAtY (float y) const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** How near a line, in the parameters' units, a press takes that line alone. */
    static constexpr float lineProximity = 3.0f;

    struct DragEntry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float startValue = 0.0f;
    };

    float markerValue = 0.0f;
    float meterValue = 0.0f;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::RangedAudioParameter* lowerParameter = nullptr;
    juce::RangedAudioParameter* upperParameter = nullptr;
    bool* meterInactive = nullptr;
    bool* thresholdsVisible = nullptr;
    bool* regionsFaint = nullptr;
    float regionAlpha = 0.4f;
    float faintRegionAlpha = 0.1f;
    juce::Colour meterColour{ 0xff54bd61 };
    juce::Colour inactiveMeterColour{ 0xffaaa19f };
    std::vector<DragEntry> dragList;
    float dragStartValue = 0.0f;
    bool upperHighlighted = false;
    bool lowerHighlighted = false;

private:
    bool canEdit() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandCompressorBandView)
};

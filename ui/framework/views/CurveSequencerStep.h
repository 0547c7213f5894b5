#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ParameterBase;
class CurveSequencerStep;

/** The owner of the curve-sequencer steps: told of every step whose level changed. */
class CurveSequencerStepDelegate
{
public:
    virtual ~CurveSequencerStepDelegate() = default;

    /** The step at index now starts at value (0 to 1). [message thread] */
    virtual void stepStartChanged (int index, float value) = 0;
};

/** The strip under a curve-sequencer step: the step's curve type as a small icon.
    [message thread, but curveType: any thread] */
class CurveSequencerStepFooter final : public juce::Component
{
public:
    CurveSequencerStepFooter();

    void paint (juce::Graphics& g) override;

    /** The icon's outline for the footer's size; empty for a type outside 0 to 4. */
    juce::Path createIconPath() const;

    /** The curve type shown, 0 to 4. Written by the step's parameter listener on any
        thread, published by the step's needsUpdate flag. */
    std::atomic<int> curveType{ 0 };
    juce::Colour colour{ 0xff00b8f8 };
    bool dimmed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerStepFooter)
};

/** One step of the curve sequencer: the segment from its level towards the next step's,
    the filled area down to the baseline, the randomness handle and the play position.

    The parameter listener may run on any thread: it stores the level or the curve type,
    then raises needsUpdate (release); the container's timer takes the flag with takeUpdate
    (acquire) and repaints. Nothing else is touched off the message thread. */
class CurveSequencerStep final : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The step at index, editing the value entry and, when given, the curve entry. */
    CurveSequencerStep (int index, ParameterBase* valueEntry, ParameterBase* curveEntry);
    ~CurveSequencerStep() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Looks up the step's host parameters in tree, listens to them and takes their present
        values, raising needsUpdate. [message thread] */
    void bind (juce::AudioProcessorValueTreeState& tree);

    /** Takes the update flag: true when the step changed since the last call, and the
        changed fields are then visible to this thread. [message thread] */
    bool takeUpdate() noexcept { return needsUpdate.exchange (false, std::memory_order_acquire); }

    /** Stores a new curve type and shows it in the footer. [message thread] */
    void setCurveType (int type) noexcept;

    /** True when the step was given a curve entry. */
    bool hasCurveEntry() const noexcept { return curveEntry != nullptr; }

    /** The segment across the curve area, from the left edge to the right edge. */
    juce::Path createSegmentPath() const;

    /** Share of the height used by the curve area; the footer takes the rest. */
    float curveFraction = 0.88f;
    CurveSequencerStepDelegate* delegate = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::String valueParameterId, curveParameterId;
    juce::RangedAudioParameter* valueParameter = nullptr;
    juce::RangedAudioParameter* curveParameter = nullptr;
    CurveSequencerStepFooter footer;
    /** The level the filled area reaches to. */
    float baseline = 0.0f;
    /** The step's level a, 0 to 1. [written on any thread; see the class note] */
    std::atomic<float> startValue{ 0.5f };
    /** Length of the randomness handle as a share of the curve height. */
    float randomRange = 0.0f;
    /** Where a type 1 or 4 segment ends. */
    float endValue = 0.5f;
    /** Mapping between the value parameter and startValue. */
    float rangeMin = 0.0f, rangeMax = 1.0f;
    /** 0 to 4. [written on any thread; see the class note] */
    std::atomic<int> curveType{ 0 };
    ParameterBase* const valueEntry;
    ParameterBase* const curveEntry;
    /** The play position within this step, 0 to 1; negative while another step plays. */
    float playPosition = -1.0f;
    /** The sequencer's present output level, 0 to 1. */
    float playValue = -1.0f;
    /** The step changed and waits for the container's timer. [any thread] */
    std::atomic<bool> needsUpdate{ false };
    const int index;
    bool dimmed = false;
    juce::Colour colour{ 0xff00b8f8 };
    float width = 0.0f, curveHeight = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerStep)
};

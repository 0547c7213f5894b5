#pragma once

#include "ui/framework/containers/UIContainer.h"

#include <atomic>

class Parameter;

/** One column of a step sequencer: a bar from the bottom up to the step's value, a click
    that switches the step between its minimum and maximum, a drag that sets it, and a
    white flash its owner can start. Tree changes from any thread only raise a flag;
    refresh repaints. [message thread, but for parameterChanged] */
class StepSequencerStep : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    StepSequencerStep (Parameter* stepParameter, const std::string& title);
    ~StepSequencerStep() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** Repaints after a tree change and fades a running flash by one step. */
    void refresh() override;
    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The flash's strength at its start. */
    static constexpr float flashStart = 0.8f;
    /** A vertical move beyond this share of the height is a drag, not a click. */
    static constexpr float dragThreshold = 0.005f;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    int stepColour = static_cast<int> (0xff00b8f8);
    bool dragged = false;
    bool wasOn = true;
    bool flashing = false;
    int flashCount = 0;
    float flashAlpha = 0.0f;
    float flashLength = 10.0f;
    std::atomic<bool> repaintPending{ false };

private:
    bool canEdit() const noexcept { return hostParameter != nullptr && getWidth() > 0 && getHeight() > 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerStep)
};

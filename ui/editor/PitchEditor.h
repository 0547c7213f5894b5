#pragma once

#include "ui/editor/MidiEditor.h"
#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/CurveSequencerContainer.h"

#include <array>
#include <atomic>
#include <vector>

/** The product's editor window with its performance strip: the design's controls finished for this product, the
    curve sequencer's grid, reset and play position, and four sequencer parameters whose
    changes reach the sequencer on the timer. [message thread, but for parameterChanged] */
class PitchEditor : public MidiEditor, public SimpleButtonContainerDelegate
{
public:
    explicit PitchEditor (PluginProcessor& processor);
    ~PitchEditor() override;

    void timerCallback() override;
    /** The editor's rule values, then the value of a watched parameter for the timer.
        [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** The sequencer's RESET: every step to the centre level, notifying the host. */
    void buttonClicked (SimpleButtonContainer* container) override;

    /** A sequencer parameter's latest value, handed from the changing thread to the timer. */
    struct WatchedParameter
    {
        explicit WatchedParameter (int index)
            : parameterIndex (index)
        {
        }

        const int parameterIndex;
        std::atomic<float> value{ 0.0f };
        std::atomic<bool> changed{ false };
    };

    /** Steps per beat for each choice of the sequencer's resolution. */
    static constexpr std::array<float, 13> stepDivisions{ 0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 16.0f, 32.0f };
    static constexpr int gridLineCount = 25;
    static constexpr float gridLineAlpha = 0.4f;
    static constexpr float centreValue = 0.5f;

    /** The sequencer's steps; not owned, null if the design has none. */
    CurveSequencerContainer* curveSequencer = nullptr;
    /** Length, resolution, randomness, grid snap, applied in this order. */
    std::array<WatchedParameter, 4> watched;

private:
    void finishContainers();
    void setUpCurveSequencer();
    void applyWatched (const WatchedParameter& record, float value);
    void applyLength (int length);
    float currentValueOf (int parameterIndex) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchEditor)
};

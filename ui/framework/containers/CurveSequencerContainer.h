#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/views/CurveSequencerGrid.h"

#include <atomic>
#include <memory>
#include <vector>

/** The sixteen steps of a curve sequencer on their grid: it keeps every step's end joined
    to the next visible step's start, shows the engine's play position, colours the steps
    in beat groups and opens the control editor for the step under a right click.
    [message thread; the steps' listeners hand over through their update flags] */
class CurveSequencerContainer final : public UIContainer, public CurveSequencerStepDelegate
{
public:
    /** parameterToShow and linked: sixteen step values, then, when there are 32 entries
        in all, sixteen step curves. */
    CurveSequencerContainer (Parameter* parameterToShow, std::vector<Parameter*> linked, const std::string& title);
    ~CurveSequencerContainer() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The step before index takes value as its end (1.0 when the step starts at the top). */
    void stepStartChanged (int index, float value) override;

    void setGridLines (std::vector<GridLine> lines);
    /** What the grid's reset gives every step, and the level every step fills down to. */
    void setCentreValues (float gridValue, float stepValue);
    /** Alternates the accent colour and a darker one in groups of steps per beat. */
    void colourStepsByBeat();

    /** Points the play position at the engine's read-outs of entry (two floats: the
        position in steps and the output level); nothing when it has fewer. */
    void bindPlayPosition (juce::AudioProcessorValueTreeState& tree, const ParameterBase& entry);

    /** stepCount kept to 1..16. */
    int getUsableStepCount() const noexcept;
    /** Steps of one colour for a steps-per-beat value. */
    static int beatGroupSize (float stepsPerBeat) noexcept;

    static constexpr int maxSteps = 16;

    /** The engine's play position and output level; not owned, null while none is shown. */
    std::atomic<float>* playPosition = nullptr;
    /** Share of the grid height the steps use; the footers take the rest. */
    float stepHeight = 1.0f;
    int stepCount = maxSteps;
    float stepsPerBeat = 1.0f;
    float randomness = 1.0f;
    std::unique_ptr<CurveSequencerGrid> grid;
    std::vector<std::unique_ptr<CurveSequencerStep>> steps;
    /** The step that showed the play position at the last refresh. */
    CurveSequencerStep* lastPlayingStep = nullptr;

private:
    void showPlayPosition();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerContainer)
};

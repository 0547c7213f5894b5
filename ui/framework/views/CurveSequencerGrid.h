#pragma once

#include "ui/framework/views/CurveSequencerStep.h"

#include <memory>
#include <vector>

/** One horizontal line of the curve-sequencer grid. */
struct GridLine
{
    GridLine (float linePosition, juce::String lineLabel, float lineAlpha)
        : position (linePosition)
        , label (std::move (lineLabel))
        , alpha (lineAlpha)
    {
    }

    /** The level of the line, 0 (bottom of the curve area) to 1 (top). */
    float position;
    /** Text shown at the line; may be empty. */
    juce::String label;
    /** false: the label sits above the line; true: its top is at the line. */
    bool labelBelow = false;
    /** Opacity of the line, 0 to 1. */
    float alpha;
};

/** The layer in front of the curve-sequencer steps: grid lines with their labels, step
    separators and frame, and every mouse gesture on the sequencer: level drags in the curve
    area, clicks and drags on the footer strip. [message thread] */
class CurveSequencerGrid final : public juce::Component
{
public:
    CurveSequencerGrid();
    ~CurveSequencerGrid() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Replaces the lines; labels are reused, and added when there are more lines. */
    void setGridLines (std::vector<GridLine> lines);

    /** The visible step under x: 0 .. the usable step count - 1; 0 on a grid without width. */
    int stepIndexAt (int x) const noexcept;

    /** stepCount kept within 1 and the number of steps (16 while no steps are given). */
    int getUsableStepCount() const noexcept;

    /** The level a press or drag at y gives, before snapping: 0 to 1. */
    float levelAt (float y) const noexcept;
    /** v moved to the nearest grid line (the first on a tie); 1 when no line is near. */
    float snapToNearestLine (float v) const noexcept;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    float curveFraction = 0.88f;
    bool snapToLines = false;
    /** The container's steps in order; not owned. */
    std::vector<CurveSequencerStep*> steps;
    /** The level that a reset gives every step. */
    float centreValue = 1.0f;
    bool dimmed = false;
    /** Number of visible steps (the sequence length). */
    int stepCount = 16;
    bool pressedInFooter = false;
    int pressedStep = -1;
    std::vector<GridLine> gridLines;
    /** Every line has the first line's alpha. */
    bool uniformAlpha = false;
    /** One per line (at least); owned. */
    std::vector<std::unique_ptr<juce::Label>> labels;
    juce::Font font;

private:
    float curveAreaHeight() const noexcept { return static_cast<float> (getHeight()) * curveFraction; }
    CurveSequencerStep* stepAt (int i) const noexcept;
    juce::Label& addLabel();
    void handleDrag (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveSequencerGrid)
};

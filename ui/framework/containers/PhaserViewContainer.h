#pragma once

#include "ui/framework/containers/UIContainer.h"

#include <vector>

/** A frequency display for a phaser: a lens-shaped frame over a logarithmic frequency grid,
    with bars marking the notches of two rows when something supplies their centre notes
    and levels. A horizontal drag moves the linked frequency parameter by semitones, the
    full width spanning 127 of them. [message thread] */
class PhaserViewContainer : public UIContainer
{
public:
    PhaserViewContainer (ParameterBase* parameterToShow, Parameter* linked, const std::string& title);
    ~PhaserViewContainer() override;

    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** x of a frequency in Hz across width, clamped to the display. */
    float frequencyToX (float frequency, float width) const noexcept;
    /** The bars of both rows in a w x h display; empty without centre notes and levels. */
    juce::Path makeBars (int w, int h) const;

    static constexpr float semitonesPerWidth = 127.0f;
    static constexpr float barWidthPerPixel = 0.0022f;

    int stageCount = 1;
    float barWidth = 4.0f;
    /** Alpha factor of the bar colours. */
    float opacity = 1.0f;
    /** The frame; rebuilt on the first paint after a resize. */
    juce::Path outline;
    int lowestNote = 13;
    int highestNote = 138;
    std::vector<int> majorGrid{ 100, 1000, 10000 };
    std::vector<int> minorGrid{ 20, 30, 40, 50, 60, 80, 90, 200, 300, 400, 500, 600, 800, 900, 2000, 3000, 4000, 5000, 6000, 8000, 9000, 20000 };
    /** Two floating notes, top row then bottom row; not owned, may be null. */
    const float* centreNotes = nullptr;
    /** Two levels, top row then bottom row; not owned, may be null. */
    const float* levels = nullptr;
    /** The frequency in Hz the drag changes; not owned. */
    Parameter* linkedParameter = nullptr;
    /** The tree's parameter of linkedParameter's ID; null until attached or when the tree
        lacks it. */
    juce::RangedAudioParameter* linkedHostParameter = nullptr;
    float dragStartX = 0.0f;
    float dragStartNote = 0.0f;

private:
    juce::AudioProcessorValueTreeState* state = nullptr;
    /** A drag's host gesture is open. */
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserViewContainer)
};

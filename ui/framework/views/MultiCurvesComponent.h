#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

/** Rows of sine curves travelling across a tinted panel, redrawn 60 times a second; any
    press freezes them and the next one lets them go on from where they stopped.
    [message thread] */
class MultiCurvesComponent final : public juce::AnimatedAppComponent
{
public:
    MultiCurvesComponent();

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Counts the running time since the last update, unless paused. */
    void update() override;

    /** The panel's tint at level: the darkened accent, paler the further level lies
        below 30, nearly transparent. */
    static juce::Colour backgroundFor (float level) noexcept;

    float level = 1.0f;
    bool paused = false;
    float segments = 70.0f;
    int rows = 2;
    int curvesPerRow = 4;
    float curvePhaseStep = 0.4f;
    float rowPhaseStep = 0.6f;
    float fullAmplitude = 1.0f;
    float reducedAmplitude = 0.4f;
    bool allRowsFull = false;
    float lineWidthExtra = 0.5f;
    float speed = 5.0f;
    /** Per curve of a row, its colour in each row; a curve without a colour is not drawn. */
    std::vector<std::vector<juce::Colour>> colourPairs;
    /** Running time, paused time left out. */
    float elapsedMs = 0.0f;
    float centreY = 0.0f;
    float xStep = 0.0f;
    float phaseStep = 0.0f;
    float halfTurn = juce::MathConstants<float>::pi;

    /** The millisecond clock the running time is read from; a test may set its own. */
    std::function<juce::uint32()> clock = []
    { return juce::Time::getMillisecondCounter(); };

private:
    juce::uint32 lastUpdateMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiCurvesComponent)
};

/*
 * Animates rows of sine curves over a tinted background. update steps a running time and paint
 * draws every curve from it. resized caches the centre line and the per-segment steps that paint
 * reads. A click toggles pause, and while paused update adds no time. Colours come from
 * colourPairs, which holds a plain and a darkened shade for each curve.
 */
#include "ui/framework/views/MultiCurvesComponent.h"

#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr int curveFramesPerSecond = 60;
constexpr float pairDarkening = 0.4f;
constexpr float plainTintLevel = 30.0f;
constexpr float tintLevelScale = 10.0f;
constexpr juce::uint8 tintAlpha = 13;
constexpr float travelScale = 30.0f;
constexpr float travelRate = 0.4f;
constexpr float turnsAcrossWidth = 4.0f;

const juce::Colour curveColours[] = { juce::Colour (0xff00b8f8), juce::Colour (0xff54bd61), juce::Colour (0xffffa600), juce::Colour (0xffff6759) };
const juce::Colour accent (0xff00b8f8);
} // namespace

MultiCurvesComponent::MultiCurvesComponent()
{
    for (const auto c : curveColours)
        colourPairs.push_back ({ c, c.darker (pairDarkening) });

    setOpaque (false);
    // Set before the animation starts, so the first update counts only the time since
    // construction, not the whole counter value.
    lastUpdateMs = clock();
    setFramesPerSecond (curveFramesPerSecond);
}

juce::Colour MultiCurvesComponent::backgroundFor (float level) noexcept
{
    return accent.darker (pairDarkening).brighter ((plainTintLevel - level) / tintLevelScale).withAlpha (tintAlpha);
}

void MultiCurvesComponent::mouseDown (const juce::MouseEvent&)
{
    paused = ! paused;

    // The time spent paused is not the curves' to travel.
    if (! paused)
        lastUpdateMs = clock();
}

void MultiCurvesComponent::update()
{
    const auto now = clock();

    if (! paused)
        elapsedMs += static_cast<float> (now - lastUpdateMs);

    lastUpdateMs = now;
}

void MultiCurvesComponent::resized()
{
    centreY = static_cast<float> (getHeight() / 2);
    xStep = static_cast<float> (getWidth()) / segments;
    // The whole width spans 4π, two full sine periods, so with 70 segments each segment advances
    // the phase by 4π/70.
    phaseStep = turnsAcrossWidth * halfTurn / segments;
}

void MultiCurvesComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto margin = scaledSmallMargin (*this);
    g.fillAll (backgroundFor (level));

    // f is the travel in segments: speed 5 gives √5 / 30 × 0.4 ≈ 0.03 segments per millisecond,
    // about 30 per second.
    const auto f = std::sqrt (speed) / travelScale * elapsedMs * travelRate;
    const auto stroke = juce::PathStrokeType ((1.0f + lineWidthExtra) * margin);

    // The last row and the last curve are drawn first, so row 0, curve 0 ends up on top.
    for (int n = rows - 1; n >= 0; --n)
    {
        for (int j = curvesPerRow - 1; j >= 0; --j)
        {
            if (static_cast<size_t> (j) >= colourPairs.size() || static_cast<size_t> (n) >= colourPairs[static_cast<size_t> (j)].size())
                continue;

            const auto a = (n == 1 || allRowsFull) ? fullAmplitude : reducedAmplitude;
            const auto offset = 2.0f * halfTurn * (-rowPhaseStep * static_cast<float> (n) * 0.5f + (-curvePhaseStep * static_cast<float> (j) * 0.5f) / static_cast<float> (curvesPerRow));

            juce::Path curve;
            curve.startNewSubPath (0.0f, centreY);

            for (int k = 0; static_cast<float> (k) <= segments; ++k)
            {
                const auto fk = static_cast<float> (k);
                curve.lineTo (fk * xStep, centreY + centreY * a * std::sin (offset + (fk - f) * phaseStep));
            }

            curve.lineTo (w, centreY);
            g.setColour (colourPairs[static_cast<size_t> (j)][static_cast<size_t> (n)]);
            g.strokePath (curve, stroke);
        }
    }

    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds(), static_cast<int> (margin));
}

/*
 * Builds the envelope outline from the four normalised values, then fills it faintly and strokes
 * it. Attack and decay each take up to a quarter of the width, the sustain hold takes exactly a
 * quarter, and release spans a share of what remains.
 */
#include "ui/framework/views/ADSRShape.h"

#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr float segmentShare = 0.25f;
const juce::Colour shapeColour (0xffeee2df);
constexpr juce::uint8 fillAlpha = 0x33;
// 0xffeee2df with each channel x 0.7692308.
const juce::Colour outlineColour (0xffb7adab);
} // namespace

ADSRShape::ADSRShape()
{
    setInterceptsMouseClicks (false, false);
}

juce::Path ADSRShape::createPath() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto q = w * segmentShare;

    // With width 200, q is 50. Attack 0.5 and decay 1 end the decay at 75, the sustain runs to
    // 125, and release 0.5 ends at (200 - 125) x 0.5 + 125 = 162.5.
    const auto decayEnd = q * attack + q * decay;
    const auto sustainY = (1.0f - sustain) * h;
    const auto sustainEnd = decayEnd + q;

    juce::Path path;
    path.startNewSubPath (0.0f, h);
    path.lineTo (q * attack, 0.0f);
    path.lineTo (decayEnd, sustainY);
    path.lineTo (sustainEnd, sustainY);
    path.lineTo ((w - sustainEnd) * release + sustainEnd, h);
    path.closeSubPath();
    return path;
}

void ADSRShape::paint (juce::Graphics& g)
{
    const auto path = createPath();
    g.setColour (shapeColour.withAlpha (fillAlpha));
    g.fillPath (path);
    g.setColour (outlineColour);
    g.strokePath (path, juce::PathStrokeType (scaledSmallMargin (*this), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/*
 * Draws a perspective view of grains as short strokes over a floor grid. projectGrainPoint divides
 * x and y by depth and maps the result onto the view, and both the grid and every grain go through
 * it. SpallatorViewBackground caches the grid and rebuilds it on the first paint after a resize.
 * GrainsComponent draws each grain on every paint from its grains and palette, swelling each
 * stroke in and out over its phase and fading it with depth.
 */
#include "ui/framework/views/SpallatorViews.h"

#include "ui/framework/look/UIMetrics.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour floorColour (0xff0083b1);
constexpr float floorThickness = 0.5f;
constexpr float floorHeight = -4.0f;
constexpr int floorLineReach = 8;
constexpr float floorLineSpacing = 3.0f;
constexpr float nearestDepth = 0.1f;
constexpr float farthestDepth = 14.0f;
constexpr int crossLines = 7;
constexpr float crossLineSpacing = 2.0f;
constexpr float crossLineHalfWidth = 24.0f;

constexpr float depthUnits = 10000.0f;
constexpr float heightScale = 0.2f;
constexpr float heightLift = 0.01f;
constexpr float lateralScale = 0.1f;
constexpr float fadeDepth = 10.0f;
constexpr float sharpnessScale = 10.0f;
constexpr float trailForFullSharpness = 2000.0f;
constexpr float widthScale = 3.0f;

/** How far a grain has swollen: from nothing over the first j of its life, whole in the
    middle, back to nothing over the last j. */
float swelling (float phase, float j) noexcept
{
    const auto pi = juce::MathConstants<float>::pi;

    // The ramps are cosines running from -1 to 1, so swelling spans -1..1 and is -1 at the very
    // start and end of a grain's life.
    if (phase < j)
        return std::cos (phase * pi / j + pi);

    if (phase > 1.0f - j)
        return std::cos ((1.0f - phase) * pi / j + pi);

    return 1.0f;
}
} // namespace

juce::Point<float> projectGrainPoint (float px, float py, float z, float w, float h) noexcept
{
    // x/z and y/z in -1..1 cover the view, with y pointing upward. A floor point at y -4 and depth
    // 4 lands on the bottom edge, and nearer floor points fall below the view.
    const auto x = (px / z + 1.0f) * 0.5f * w;
    const auto y = (1.0f - (py / z + 1.0f) * 0.5f) * h;

    // Depth 0 or a non-finite result gives the point (-1, -1), just off the top-left corner.
    if (z == 0.0f || ! std::isfinite (x) || ! std::isfinite (y))
        return { -1.0f, -1.0f };

    return { x, y };
}

//==============================================================================
void SpallatorViewBackground::resized()
{
    // Clearing the path makes the next paint rebuild it for the new size.
    gridPath.clear();
}

void SpallatorViewBackground::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (gridPath.isEmpty())
    {
        const auto line = [&] (juce::Point<float> from, juce::Point<float> to)
        {
            gridPath.startNewSubPath (from);
            gridPath.lineTo (to);
        };

        // Seventeen lines run away from the viewer at x -24..24 every 3, and seven cross lines lie
        // at depths 2 to 14.
        for (int j = -floorLineReach; j <= floorLineReach; ++j)
        {
            const auto px = floorLineSpacing * static_cast<float> (j);
            line (projectGrainPoint (px, floorHeight, nearestDepth, w, h), projectGrainPoint (px, floorHeight, farthestDepth, w, h));
        }

        for (int i = 1; i <= crossLines; ++i)
        {
            const auto z = crossLineSpacing * static_cast<float> (i);
            line (projectGrainPoint (-crossLineHalfWidth, floorHeight, z, w, h), projectGrainPoint (crossLineHalfWidth, floorHeight, z, w, h));
        }
    }

    g.setColour (floorColour);
    g.strokePath (gridPath, juce::PathStrokeType (floorThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void GrainsComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto margin = scaledSmallMargin (*this);

    for (const auto& grain : grains)
    {
        if (grain.colourIndex < 0 || static_cast<size_t> (grain.colourIndex) >= palette.size())
            continue;

        // A grain depth of 0 sits at the nearest plane, 0.1. The trail grows with phase, toward
        // the viewer or away from it.
        const auto z1 = grain.depth / depthUnits + nearestDepth;
        const auto dz = grain.trail / depthUnits * grain.phase;
        const auto z2 = grain.towardsViewer ? z1 - dz : z1 + dz;
        const auto py = (grain.height - 0.5f) * heightScale + heightLift;
        const auto px = grain.lateral * lateralScale;

        // A negative trail has no length to sharpen.
        const auto j = 1.0f / ((grain.sharpness * sharpnessScale * std::min (std::sqrt (std::max (grain.trail, 0.0f) / trailForFullSharpness), 1.0f) + 1.0f) * 2.0f);
        // j is the share of the life spent swelling, and it falls as sharpness and trail grow:
        // sharpness 0 gives 0.5, so the grain is whole only at mid-life, while sharpness 1 with a
        // trail of 2000 or more gives 1/22. Swelling plus 1 runs 0..2, so the width is zero at the
        // start and end and those strokes are skipped.
        const auto width = margin * (swelling (grain.phase, j) + 1.0f) * grain.thickness * widthScale;

        if (! (width > 0.0f))
            continue;

        juce::Path stroke;
        stroke.startNewSubPath (projectGrainPoint (px, py, z1, w, h));
        stroke.lineTo (projectGrainPoint (px, py, z2, w, h));

        // Alpha fades with depth and reaches zero at grain depth 100000: depth 50000 gives 0.5.
        g.setColour (palette[static_cast<size_t> (grain.colourIndex)].withAlpha (juce::jlimit (0.0f, 1.0f, 1.0f - (z1 - nearestDepth) / fadeDepth)));
        g.strokePath (stroke, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colours::white);
    // The frame's thickness is the margin truncated to whole pixels.
    g.drawRect (getLocalBounds(), static_cast<int> (margin));
}

/*
 * Builds the browser's icon outlines as juce::Path objects whose points are fractions of the given
 * box, multiplied by its width and height. The x and y arguments are ignored, so every path starts
 * at the box's own origin. The star is sized by height alone. The folder is one closed outline.
 * The link icon is two open subpaths, which only make sense when stroked.
 */
#include "presets/BrowserIconPaths.h"

namespace
{
constexpr int starPoints = 5;
constexpr float starInnerRadius = 0.15f;
constexpr float starOuterRadius = 0.35f;

constexpr float folderLeft = 0.18f;
constexpr float folderRight = 0.82f;
constexpr float folderTop = 0.25f;
constexpr float folderBottom = 0.75f;
/** The tab stands this far above the folder's body. */
constexpr float folderTabHeight = 0.08f;
constexpr float folderTabRight = 0.5f;

/** The frame's margin; the arrow's head strokes are 2.5 margins long. */
constexpr float linkMargin = 0.15f;
constexpr float linkHeadLength = 2.5f * linkMargin;
} // namespace

// The centre is half the height on both axes, so the star is centred only in a square box; height
// 20 gives centre (10, 10), inner radius 3 and outer radius 7, with no rotation.
juce::Path StarPath::createPath (float, float, float, float height)
{
    juce::Path path;
    path.addStar ({ 0.5f * height, 0.5f * height }, starPoints, starInnerRadius * height, starOuterRadius * height, 0.0f);
    return path;
}

// The outline starts at the tab's top left, runs down and across the body, rises to the body's top
// at 0.33, steps left to the middle and up to the tab's top; at width 100 the tab spans 18 to 50.
juce::Path PresetPackPath::createPath (float, float, float width, float height)
{
    juce::Path path;
    path.startNewSubPath (folderLeft * width, folderTop * height);
    path.lineTo (folderLeft * width, folderBottom * height);
    path.lineTo (folderRight * width, folderBottom * height);
    path.lineTo (folderRight * width, (folderTop + folderTabHeight) * height);
    path.lineTo (folderTabRight * width, (folderTop + folderTabHeight) * height);
    path.lineTo (folderTabRight * width, folderTop * height);
    path.closeSubPath();
    return path;
}

// The frame runs from the middle of the top edge round the left and bottom to the middle of the
// right edge, leaving the top right corner open for the arrow.
juce::Path WebUrlPath::createPath (float, float, float width, float height)
{
    const auto near = linkMargin;
    const auto far = 1.0f - linkMargin;

    juce::Path path;
    path.startNewSubPath (0.5f * width, near * height);
    path.lineTo (near * width, near * height);
    path.lineTo (near * width, far * height);
    path.lineTo (far * width, far * height);
    path.lineTo (far * width, 0.5f * height);

    path.startNewSubPath (0.5f * width, 0.5f * height);
    path.lineTo (far * width, near * height);
    // The head runs back from the corner at 0.85 to 0.625 of the width, then back up and down to
    // 0.375 of the height; at width 100 that is x from 85 to 62.5.
    path.lineTo ((1.0f - linkHeadLength) * width, near * height);
    path.lineTo (far * width, near * height);
    path.lineTo (far * width, linkHeadLength * height);
    return path;
}

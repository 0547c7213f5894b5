/*
 * Draws one wing as a filled path. The fixed outline comes from a 1000-unit grid, picked by
 * whether the index is a front or a hind wing. It is scaled to the component, shifted, and
 * mirrored for wings 0 and 2. The outline is cached and rebuilt only after a resize or an index
 * change, while the colour is worked out from phase and lit on every paint.
 */
#include "ui/framework/views/LumivexWing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float gridSize = 1000.0f;
constexpr float shiftFraction = 0.015f;
const juce::Colour frontColour (0xff00b8f8);
const juce::Colour litColour (0xff54bd61);
const juce::Colour hindColour (0xffffffff);

bool isFront (int index) noexcept
{
    return index == 0 || index == 1;
}

bool isMirrored (int index) noexcept
{
    return index == 0 || index == 2;
}

juce::Path frontWing()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 410.6f);
    p.cubicTo (0.0f, 398.2f, 8.1f, 387.3f, 19.9f, 383.8f);
    p.cubicTo (117.5f, 354.4f, 543.5f, 226.5f, 624.5f, 211.7f);
    p.cubicTo (676.9f, 202.1f, 758.4f, 204.4f, 793.2f, 211.7f);
    p.cubicTo (839.3f, 221.4f, 880.7f, 247.3f, 911.1f, 271.5f);
    p.cubicTo (940.1f, 294.6f, 935.8f, 339.8f, 903.2f, 357.4f);
    p.cubicTo (832.4f, 395.5f, 703.0f, 455.4f, 532.5f, 492.8f);
    p.cubicTo (325.4f, 538.3f, 117.7f, 497.8f, 36.1f, 477.7f);
    p.cubicTo (14.9f, 472.5f, 0.0f, 453.5f, 0.0f, 431.6f);
    p.lineTo (0.0f, 410.6f);
    p.closeSubPath();
    return p;
}

juce::Path hindWing()
{
    juce::Path p;
    p.startNewSubPath (3.2f, 547.2f);
    p.cubicTo (1.6f, 531.4f, 16.0f, 518.6f, 31.5f, 522.0f);
    p.cubicTo (55.6f, 527.3f, 114.9f, 539.1f, 154.7f, 546.9f);
    p.cubicTo (180.6f, 552.0f, 206.7f, 555.6f, 233.1f, 557.5f);
    p.lineTo (591.3f, 584.3f);
    p.cubicTo (649.8f, 588.7f, 706.3f, 607.8f, 755.4f, 639.9f);
    p.lineTo (755.4f, 639.9f);
    p.cubicTo (801.0f, 669.7f, 790.7f, 739.2f, 738.4f, 754.5f);
    p.cubicTo (676.4f, 772.6f, 606.7f, 789.7f, 564.8f, 789.7f);
    p.cubicTo (476.2f, 789.7f, 218.8f, 806.4f, 129.2f, 778.2f);
    p.cubicTo (39.6f, 750.0f, 13.5f, 651.5f, 13.5f, 651.5f);
    p.lineTo (3.2f, 547.2f);
    p.closeSubPath();
    return p;
}
} // namespace

juce::Colour LumivexWing::getWingColour() const noexcept
{
    const auto base = isFront (index) ? (lit ? litColour : frontColour) : hindColour;
    // A phase below zero has no root: the wing shows at its brightest.
    const auto k = 1.0f / (2.0f - std::cos (std::sqrt (std::max (phase, 0.0f))));
    const auto scale = [k] (juce::uint8 c)
    { return static_cast<juce::uint8> (static_cast<float> (c) * k); };
    // Only the colour channels are dimmed; alpha stays that of the base colour.
    return juce::Colour (scale (base.getRed()), scale (base.getGreen()), scale (base.getBlue()), base.getAlpha());
}

juce::Path LumivexWing::getOutline() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    auto outline = isFront (index) ? frontWing() : hindWing();
    // Scaling comes before the translation, so the shift is 1.5 % of the component's width: at
    // width 200, a point at grid x 0 lands at x 3.
    auto transform = juce::AffineTransform::scale (w / gridSize, h / gridSize).translated (shiftFraction * w, 0.0f);

    if (isMirrored (index))
        transform = transform.followedBy (juce::AffineTransform (-1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f));

    outline.applyTransform (transform);
    return outline;
}

void LumivexWing::resized()
{
    cachedOutline.clear();
}

void LumivexWing::paint (juce::Graphics& g)
{
    if (cachedOutline.isEmpty() || cachedIndex != index)
    {
        cachedOutline = getOutline();
        cachedIndex = index;
    }

    g.setColour (getWingColour());
    g.fillPath (cachedOutline);
}

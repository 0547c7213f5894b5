#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <vector>

/** Where a point of the grain space lands in a w x h view: depth z divides both
    coordinates, so lines run together towards the view's centre. A point that has no
    place (depth 0, infinities) lands at (-1, -1). */
juce::Point<float> projectGrainPoint (float px, float py, float z, float w, float h) noexcept;

/** The floor of the grain space: lines running away from the viewer and lines across
    them, in perspective. [message thread] */
class SpallatorViewBackground final : public juce::Component
{
public:
    SpallatorViewBackground() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The floor's lines in view coordinates; rebuilt at the first paint after a resize. */
    juce::Path gridPath;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpallatorViewBackground)
};

/** One grain in flight: where it is, how long its trail is and how far through its life. */
struct Grain
{
    float depth = 0.0f;
    float trail = 0.0f;
    float lateral = 0.0f;
    /** Index into the component's palette; a grain outside it is not drawn. */
    int32_t colourIndex = 0;
    float height = 0.0f;
    float thickness = 0.0f;
    /** 0..1 through the grain's life: it swells at the start and shrinks at the end. */
    float phase = 0.0f;
    bool towardsViewer = false;
    float sharpness = 0.0f;
};

/** Grains flying through the floor's perspective space, drawn as short strokes that fade
    with depth, inside a white frame. Its creator sets the palette and the frame rate.
    [message thread] */
class GrainsComponent final : public juce::AnimatedAppComponent
{
public:
    GrainsComponent() = default;

    void paint (juce::Graphics& g) override;
    /** The grains are moved by whoever fills them; nothing to advance here. */
    void update() override {}

    std::vector<Grain> grains;
    std::vector<juce::Colour> palette;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainsComponent)
};

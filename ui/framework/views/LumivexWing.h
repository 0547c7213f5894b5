#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One wing of a four-winged creature: a front wing (index 0 or 1) in the accent colour,
    green while lit, or a white hind wing (index 2 or 3); wings 0 and 2 face the other way.
    Its brightness pulses with phase. [message thread] */
class LumivexWing final : public juce::Component
{
public:
    LumivexWing() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The wing's colour at its phase: the base colour dimmed by 1 / (2 - cos sqrt(phase)),
        between a third and the whole of it. */
    juce::Colour getWingColour() const noexcept;
    /** The wing's outline in the component's coordinates. */
    juce::Path getOutline() const;

    int index = 0;
    float phase = 0.0f;
    bool lit = false;

private:
    /** The outline as last drawn, and the wing it was built for; rebuilt after a resize. */
    juce::Path cachedOutline;
    int cachedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumivexWing)
};

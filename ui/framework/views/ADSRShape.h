#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The outline of an attack-decay-sustain-release envelope from the normalised values of
    its four parameters, which the envelope container writes before repainting. Clicks go
    through to the container. [message thread] */
class ADSRShape final : public juce::Component
{
public:
    ADSRShape();

    void paint (juce::Graphics& g) override;

    /** The closed outline over the shape's bounds. */
    juce::Path createPath() const;

    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRShape)
};

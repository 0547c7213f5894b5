#pragma once

#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/views/ADSRShape.h"

#include <memory>
#include <vector>

/** An envelope: one slider per parameter side by side, the first four (attack, decay,
    sustain, release) under the drawn shape, which follows them while they move.
    [message thread] */
class ADSRContainer final : public UIContainer
{
public:
    /** The container's parameter is the attack; linked follow in column order. */
    ADSRContainer (Parameter* parameterToShow, std::vector<Parameter*> linked, const std::string& title);
    ~ADSRContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void refresh() override;
    /** A right click opens the control editor on the parameter of the column under it. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Copies the first four sliders' positions into the shape and repaints it. */
    void updateShape();

    /** The container's parameter, then the linked ones. */
    std::vector<Parameter*> parameters;
    std::vector<std::unique_ptr<SliderContainer>> sliders;
    std::unique_ptr<ADSRShape> shape;

    /** The sliders under the shape. */
    static constexpr size_t shapedSliders = 4;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRContainer)
};

#pragma once

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/views/WaveshaperViews.h"

#include <memory>

/** A table waveshaper's curve with a vertical slider for its position, a horizontal one
    for its second parameter, an asymmetry switch and a 3D/2D toggle. [message thread] */
class TableWaveshaperViewContainer final : public UIContainer
{
public:
    TableWaveshaperViewContainer (Parameter* firstParameter, Parameter* secondParameter, Parameter* switchParameter, const std::string& title);
    ~TableWaveshaperViewContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The sliders' shares of the content width. */
    static constexpr float sliderWidth = 0.06f;
    static constexpr float sliderHeight = 0.05f;
    /** The switch's corner and size against the content's height and width. */
    static constexpr float switchLeft = 0.04f;
    static constexpr float switchTop = 0.05f;
    static constexpr float switchWidth = 0.08f;
    static constexpr float switchHeight = 0.12f;

    std::unique_ptr<ButtonLookAndFeel> toggleLook;
    std::unique_ptr<juce::ToggleButton> toggle;
    std::unique_ptr<TableWaveshaperWindow> view;
    std::unique_ptr<SliderContainer> sliderA;
    std::unique_ptr<SliderContainer> sliderB;
    std::unique_ptr<OnOffContainer> asymmetry;
    /** Where an embedding keeps the 3D state; not owned, none in this system. */
    bool* external3D = nullptr;
    Parameter* firstParameter = nullptr;
    Parameter* secondParameter = nullptr;

private:
    void toggleClicked();
    /** The toggle changed the view's mode and no table owner takes the request. */
    std::atomic<bool> redrawPending{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableWaveshaperViewContainer)
};

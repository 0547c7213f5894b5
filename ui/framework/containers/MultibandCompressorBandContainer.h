#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/views/CompressorViews.h"

#include <atomic>
#include <memory>
#include <vector>

/** One band of the multiband compressor display: its title, its thresholds' view and the
    band's two read-outs. Tree changes from any thread only raise a flag; refresh repaints.
    A right click on the band's own area offers both thresholds to the control editor.
    [message thread, but for parameterChanged] */
class MultibandCompressorBandContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** linked holds the lower and the upper threshold; title is the band's name. */
    MultibandCompressorBandContainer (const std::vector<ParameterBase*>& linked, const std::string& title);
    ~MultibandCompressorBandContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void refresh() override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The band's marker and meter read-outs; set by the owner before attach, may stay
        null. */
    std::atomic<float>* bandLiveValues = nullptr;
    bool meterInactive = false;
    bool thresholdsVisible = true;
    bool regionsFaint = false;
    std::unique_ptr<MultibandCompressorBandView> view;
    ParameterBase* lowerId = nullptr;
    ParameterBase* upperId = nullptr;
    std::atomic<bool> repaintPending{ false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandCompressorBandContainer)
};

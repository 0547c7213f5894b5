#pragma once

#include "ui/framework/design/DesignModel.h"
#include "ui/framework/design/PageSection.h"

#include <memory>

/** The product's editor layout: five pages of twenty sections, the rules that dim or swap
    controls while the editor runs, the colours of destinations without a control, the
    preset categories and the logo. One is made for every editor window. [message thread] */
class PitchDesign final : public PluginDesign
{
public:
    static constexpr int designWidth = 1500;
    static constexpr int designHeight = 590;
    static constexpr float minimumScale = 0.5f;
    static constexpr float maximumScale = 1.2f;

    PitchDesign();
    ~PitchDesign() override;

    std::vector<DimRule*> getDimRules() override;
    std::vector<SwitchRule*> getSwitchRules() override;
    /** The colours of the fine-tuning destinations (the colours of their parts' sections)
        and of "None"; exact, case-sensitive names. */
    juce::uint32 getColourForName (std::string name) override;
    /** PERFORMANCE, MIDI, HALVYN, MODULATION, SEQUENCER: the page selector's order. */
    std::vector<Page*> getPages() override;
    /** The 162 controls, keyed by parameter index; a new map on every call. */
    std::map<int, ControlDescriptor> getControlDescriptors() override;
    /** The design keeps the logo; null when its text did not parse. */
    juce::XmlElement* getLogo() override;
    std::vector<juce::String> getPresetCategories() override;

    /** Section colours the destination lists share. */
    static constexpr juce::uint32 violet = 0xff977be4;
    static constexpr juce::uint32 blue = 0xff00b8f8;
    static constexpr juce::uint32 green = 0xff54bd61;
    static constexpr juce::uint32 yellow = 0xffffcc00;
    static constexpr juce::uint32 orange = 0xffffa600;
    static constexpr juce::uint32 red = 0xffff6759;
    static constexpr juce::uint32 light = 0xffeee2df;
    static constexpr juce::uint32 grey = 0xff808080;

    std::unique_ptr<juce::XmlElement> logo;

    std::unique_ptr<Section> modWheel, keyboard, noteOn, slide, pressure, noteOff, dispatch;
    std::unique_ptr<Page> performancePage;
    /** TUNE and OUTPUT sit on both the MIDI and the HALVYN page; the editor moves them to
        the page shown. */
    std::unique_ptr<Section> tune, output, arpeggiator, halvyn, adsr;
    std::unique_ptr<Page> midiPage;
    std::unique_ptr<Section> voice1, voice2, voice3, voice4;
    std::unique_ptr<Page> halvynPage;
    std::unique_ptr<Section> lfo1, lfo2, envelopeFollower;
    std::unique_ptr<Page> modulationPage;
    std::unique_ptr<Section> motionSequencer;
    std::unique_ptr<Page> sequencerPage;

    std::vector<std::unique_ptr<DimRule>> dimRules;
    std::vector<std::unique_ptr<SwitchRule>> switchRules;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDesign)
};

#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <atomic>

class ParameterUI;
class PluginProcessor;

/** A linear vertical slider bound to its host parameter through a slider attachment
    (which takes part in undo); it also polls the engine's read-out of the parameter and
    draws the modulated value. [message thread] */
class SliderContainer : public UIContainer
{
public:
    /** labels name the values of a stepped parameter; without them the parameter's own
        labels do. */
    SliderContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~SliderContainer() override;

    void resized() override;
    void setParameter (ParameterBase* newParameter) override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    /** Shows a changed read-out as the modulated value. */
    void refresh() override;

    SliderLookAndFeel lookAndFeel;
    CustomSlider slider;
    /** A narrower slider, centred. */
    bool narrow = false;
    /** The processor of the attached tree, when it is this system's; not owned. */
    PluginProcessor* processor = nullptr;
    /** The kernel's read-out of the parameter, or null. */
    std::atomic<float>* displayValue = nullptr;
    /** The kernel's flag that the parameter is modulated, or null. */
    std::atomic<bool>* modulated = nullptr;
    /** The read-out last shown. */
    float lastDisplayValue = 0.0f;

protected:
    /** The read-out steps of refresh; true when they repainted. */
    bool refreshModulation();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderContainer)
};

/** A rotary knob: a slider container whose knob may also show an activity dot lit by a
    display-only read-out and fading on every tick. [message thread] */
class KnobContainer : public SliderContainer
{
public:
    KnobContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~KnobContainer() override;

    void paint (juce::Graphics& g) override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;

    /** The dot's alpha at a level: 0.4 idle, 1.0 at full brightness. */
    static float activityAlpha (float level) noexcept;

    /** The display-only entry whose read-out lights the dot; not owned, may be null. */
    ParameterUI* activitySource = nullptr;
    /** Its read-out in the kernel, or null. */
    std::atomic<float>* activityValue = nullptr;
    /** The dot's present brightness, 0..1. */
    float activityLevel = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobContainer)
};

/** A knob whose face shows the drawing named by its first label instead of the value. */
class WaveformKnobContainer final : public KnobContainer
{
public:
    WaveformKnobContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~WaveformKnobContainer() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformKnobContainer)
};

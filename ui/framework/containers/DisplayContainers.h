#pragma once

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/views/LEDView.h"
#include "ui/framework/views/PeakMeterView.h"
#include "ui/framework/views/SimpleCurveView.h"

#include <atomic>
#include <memory>

class ParameterUI;

/** A level meter fed from the kernel's read-outs of its display-only entry; it repaints
    only when a shown value changed. [message thread] */
class PeakMeterContainer final : public UIContainer
{
public:
    PeakMeterContainer (ParameterUI* entry, const std::string& title);
    ~PeakMeterContainer() override;

    void resized() override;
    /** Points the view at the read-outs of the container's index. */
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** Also the colour of the bars. */
    void setAccentColour (juce::uint32 argb) override;
    /** Copies changed read-outs into the view and repaints it once for them. */
    void refresh() override;

    std::unique_ptr<PeakMeterView> view;
    /** How many read-out floats the entry has; nothing past them is read. */
    int sourceCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakMeterContainer)
};

/** A column of LEDs lit by the kernel's read-outs of its display-only entry, one float per
    LED, either followed directly or, in decay mode, taken as triggers that fade out.
    [message thread] */
class LEDContainer final : public UIContainer
{
public:
    LEDContainer (ParameterUI* entry, const std::string& title);
    ~LEDContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void refresh() override;

    /** Eight dark LEDs in place of the present ones. */
    void allocateLeds();

    /** What a lit LED keeps of its level on the next tick in decay mode. */
    static float decayed (float level) noexcept;

    std::unique_ptr<LEDView> view;
    /** How many read-out floats the entry has; LEDs past them stay as they are. */
    int sourceCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDContainer)
};

/** An editable curve amount with its modulated value, markers for a controller's present
    value and, optionally, a small switch for a mode parameter that makes the curve bipolar.
    Tree changes arrive on any thread and are handed to refresh through atomics.
    [message thread, but parameterChanged] */
class SimpleCurveContainer final : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** secondary: the display-only entry whose read-out gives the markers, or null;
        switchParameter: the mode shown by the small switch, or null. */
    SimpleCurveContainer (Parameter* curve, const std::string& title, ParameterUI* secondary, Parameter* switchParameter);
    ~SimpleCurveContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void refresh() override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::unique_ptr<SimpleCurveView> view;
    /** The mode switch, or null. */
    std::unique_ptr<RadioContainer> modeSwitch;
    /** The entry whose read-outs give the markers; not owned, may be null. */
    ParameterUI* secondarySource = nullptr;
    /** The switch leaves the curve's bipolar state alone. */
    bool fixedBipolar = false;
    /** How many read-out floats the markers' entry has. */
    int markerSourceCount = 0;

    /** Longest switch text: "Absolute" shows as "Abs". */
    static constexpr int switchTextLength = 3;

private:
    Parameter* switchParameter = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    std::atomic<bool> curveChanged{ false };
    std::atomic<bool> pendingBipolar{ false };
    std::atomic<bool> bipolarChanged{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleCurveContainer)
};

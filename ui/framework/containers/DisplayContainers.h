#pragma once

#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/views/LEDView.h"
#include "ui/framework/views/PeakMeterView.h"
#include "ui/framework/views/SimpleCurveView.h"

#include <atomic>
#include <memory>

/** A container of one view fed from the kernel's read-outs of its display-only entry; the
    view fills the content area and takes the accent colour. [message thread] */
template <typename ViewType>
class ReadOutContainer : public UIContainer
{
public:
    ReadOutContainer (ParameterUI* entry, const std::string& title)
        : UIContainer (entry, title)
        , view (std::make_unique<ViewType>())
    {
        addAndMakeVisible (*view);
        needsRefresh = true;
    }

    void resized() override
    {
        UIContainer::resized();
        view->setBounds (getContentBounds());
    }

    /** Points the view at the read-outs of the container's index. */
    void attach (juce::AudioProcessorValueTreeState& tree) override
    {
        view->source = ContainerBinding::readOutsOf (tree, parameter, sourceCount);
    }

    /** Also the view's colour. */
    void setAccentColour (juce::uint32 argb) override
    {
        UIContainer::setAccentColour (argb);
        view->colour = juce::Colour (argb);
        view->repaint();
    }

    std::unique_ptr<ViewType> view;
    /** How many read-out floats the entry has; nothing past them is read. */
    int sourceCount = 0;
};

/** A level meter; it repaints only when a shown value changed. */
class PeakMeterContainer final : public ReadOutContainer<PeakMeterView>
{
public:
    using ReadOutContainer::ReadOutContainer;

    /** Copies changed read-outs into the view and repaints it once for them. */
    void refresh() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakMeterContainer)
};

/** A column of LEDs, one read-out float each, either followed directly or, in decay mode,
    taken as triggers that fade out. */
class LEDContainer final : public ReadOutContainer<LEDView>
{
public:
    using ReadOutContainer::ReadOutContainer;

    void refresh() override;

    /** Eight dark LEDs in place of the present ones. */
    void allocateLeds();

    /** What a lit LED keeps of its level on the next tick in decay mode. */
    static float decayed (float level) noexcept;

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

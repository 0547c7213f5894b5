#pragma once

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/views/FilterViews.h"
#include "ui/framework/views/KestrumXYControlView.h"
#include "ui/framework/views/XYControlView.h"

#include <memory>

/** Binds a pad view to its two parameters: it listens to the tree, where a change from any
    thread is only stored in the view, and refresh shows it. A right click offers both
    parameters to the control editor. [message thread, but for parameterChanged] */
template <typename View>
class XYControlContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    XYControlContainer (Parameter* xParameter, Parameter* yParameter, const std::string& title)
        : UIContainer (xParameter, title)
        , view (std::make_unique<View>())
    {
        addAndMakeVisible (*view);
        needsRefresh = true;
        view->xParameter = xParameter;
        view->yParameter = yParameter;
        view->xBinding = AxisBinding::from (xParameter);
        view->yBinding = AxisBinding::from (yParameter);
    }

    ~XYControlContainer() override
    {
        stopListening (view->xHostParameter, *view->xBinding);
        stopListening (view->yHostParameter, *view->yBinding);
    }

    void resized() override
    {
        UIContainer::resized();
        view->setBounds (getContentBounds());
    }

    void attach (juce::AudioProcessorValueTreeState& tree) override
    {
        if (view->tree != nullptr)
            return;

        view->xHostParameter = hostParameterOf (tree, *view->xBinding);
        view->yHostParameter = hostParameterOf (tree, *view->yBinding);
        view->updateFromParameters();

        // An axis the tree lacks has nothing to hear.
        if (view->xHostParameter != nullptr)
            tree.addParameterListener (juce::String (view->xBinding->id), this);

        if (view->yHostParameter != nullptr)
            tree.addParameterListener (juce::String (view->yBinding->id), this);

        view->tree = &tree;
        auto* processor = ContainerBinding::processorOf (tree);
        view->xReadout = view->xParameter != nullptr ? ContainerBinding::displayValueOf (processor, view->xParameter->index) : nullptr;
        view->yReadout = view->yParameter != nullptr ? ContainerBinding::displayValueOf (processor, view->yParameter->index) : nullptr;
    }

    /** Stores the change in the view for the next refresh. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override
    {
        view->parameterValueChanged (parameterID, newValue);
        view->needsRepaint = true;
    }

    void refresh() override { view->refresh(); }

    void setAccentColour (juce::uint32 argb) override
    {
        UIContainer::setAccentColour (argb);
        view->colour = juce::Colour (argb);
        view->repaint();
    }

    void setDimmed (bool shouldBeDimmed) override
    {
        UIContainer::setDimmed (shouldBeDimmed);
        view->dimmed = shouldBeDimmed;
        view->repaint();
    }

    /** A right click offers both axes, named from their IDs; the pad takes the rest. */
    void mouseDown (const juce::MouseEvent& event) override
    {
        if (! event.mods.isRightButtonDown() || delegate == nullptr)
            return;

        std::vector<ControlEditorEntry> entries{ entryFor (*view->xBinding, view->xParameter), entryFor (*view->yBinding, view->yParameter) };
        delegate->showControlEditor (entries);
    }

    std::unique_ptr<View> view;

protected:
    static juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& tree, const AxisBinding& binding)
    {
        return binding.id.empty() ? nullptr : tree.getParameter (juce::String (binding.id));
    }

    /** Undoes a registration made by attach for an axis it found. */
    void stopListening (juce::RangedAudioParameter* host, const AxisBinding& binding)
    {
        if (view->tree != nullptr && host != nullptr)
            view->tree->removeParameterListener (juce::String (binding.id), this);
    }

private:
    static ControlEditorEntry entryFor (const AxisBinding& binding, ParameterBase* axis)
    {
        return ControlEditorEntry (juce::String::fromUTF8 (toDisplayName (binding.id).c_str()), dynamic_cast<Parameter*> (axis));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYControlContainer)
};

/** A pad that springs back to its centre unless its HOLD switch, in the pad's bottom-right
    corner, is on. Without a hold parameter there is no switch and the pad always holds. */
class XYMidiContainer final : public XYControlContainer<XYMidiView>
{
public:
    XYMidiContainer (Parameter* xParameter, Parameter* yParameter, Parameter* holdParameter, const std::string& title);
    ~XYMidiContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** A hold change made on the message thread applies at once, any other at the next
        refresh; then as the plain pad. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void refresh() override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;

    /** The switch's share of the pad's width and height, and its corner. */
    static constexpr float switchLeft = 0.9f;
    static constexpr float switchTop = 0.85f;
    static constexpr float switchWidth = 0.1f;
    static constexpr float switchHeight = 0.15f;

    /** The HOLD switch; null without a hold parameter. */
    std::unique_ptr<OnOffContainer> holdSwitch;
    /** The tree's hold parameter; null until attached or when the tree lacks it. */
    juce::RangedAudioParameter* holdHostParameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYMidiContainer)
};

/** The single filter's pad: the plain pad over its response display. */
class FilterContainer final : public XYControlContainer<FilterView>
{
public:
    using XYControlContainer<FilterView>::XYControlContainer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterContainer)
};

/** The pad with a held third parameter: it also hears that parameter, whose changes only
    mark the view for a repaint. The owner fills the view's holdRange before attach. */
class KestrumXYControlContainer final : public XYControlContainer<KestrumXYControlView>
{
public:
    using XYControlContainer<KestrumXYControlView>::XYControlContainer;
    ~KestrumXYControlContainer() override;

    void attach (juce::AudioProcessorValueTreeState& tree) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumXYControlContainer)
};

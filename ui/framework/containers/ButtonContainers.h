#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"

#include <atomic>

/** A toggle for an on/off parameter. It listens to the tree: a change from any thread only
    stores the state and a pending flag, and the next refresh shows it. A click writes the
    parameter in an undo step of its own. Also the header switch of sections and a child of
    compound controls. */
class OnOffContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Two labels are the on and off texts, one label is both; without labels the button
        shows "ON" and "OFF". */
    OnOffContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~OnOffContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void refresh() override;
    /** The button's click: flips the parameter. [message thread] */
    virtual void toggle();

    /** Stores the new state for refresh. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    ButtonLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    /** The attached tree; not owned, null until attach. */
    juce::AudioProcessorValueTreeState* state = nullptr;
    /** The host parameter written by toggle; null when the tree lacks the ID. */
    juce::RangedAudioParameter* hostParameter = nullptr;
    std::atomic<bool> pending{ false };
    /** The container's view of the parameter. */
    std::atomic<bool> isOn{ false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffContainer)
};

/** One button per choice of a parameter, stacked or side by side. Binds like the on/off
    container; a click writes the button's value once, in an undo step of its own. */
class RadioContainer : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** A button per label, standing for its position; without labels, a button per
        integer of the parameter's range named by its text function; else none. */
    RadioContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~RadioContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void refresh() override;

    /** Stores the value of the button to select. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The value button i stands for in a normalised radio: i / (n - 1), 0 for a single
        button. */
    static float normalisedValueOf (int i, int n) noexcept;

    /** Button i stands for i / (n - 1) instead of its own value. */
    bool normalised = false;
    ButtonLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
    /** The value each button stands for, by button. */
    std::vector<int> buttonValues;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    /** Buttons side by side instead of stacked. */
    bool horizontal = false;
    std::atomic<int> pendingIndex{ 0 };
    std::atomic<bool> pending{ false };

    static constexpr int radioGroup = 1;

private:
    void addButton (const juce::String& text, int value);
    void buttonClicked (size_t button);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioContainer)
};

class SimpleButtonContainer;

/** Receives the clicks of a push button. */
class SimpleButtonContainerDelegate
{
public:
    virtual ~SimpleButtonContainerDelegate() = default;

    virtual void buttonClicked (SimpleButtonContainer* container) = 0;
};

/** A push button that only reports its clicks; it binds nothing and has no title. */
class SimpleButtonContainer final : public UIContainer, private juce::Button::Listener
{
public:
    /** The button's text is the title exactly as given. */
    SimpleButtonContainer (ParameterBase* parameterToShow, const std::string& title);
    ~SimpleButtonContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState&) override {}
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;

    /** Receives the clicks; not owned, may be null. */
    SimpleButtonContainerDelegate* buttonDelegate = nullptr;
    ButtonLookAndFeel lookAndFeel;
    juce::TextButton button;

private:
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleButtonContainer)
};

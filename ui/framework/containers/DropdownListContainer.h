#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/ComboBoxLookAndFeel.h"

#include <atomic>

/** A choice parameter as a drop-down list: a centred label in the accent colour names the
    selected item, an invisible combo box over it opens the popup, and two arrows may step
    through the items with wrap-around. It listens to the tree: a change from any thread
    only stores the index and a pending flag, and the next refresh shows it. */
class DropdownListContainer final : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Items are the parameter's value texts when it has a text function, else the
        labels, split into words at their capitals. itemColours, when not empty, holds one
        ARGB word per item for its popup row. */
    DropdownListContainer (ParameterBase* parameterToShow, const std::string& title, const std::vector<std::string>& labels, const std::vector<float>& itemColours);
    ~DropdownListContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;
    void refresh() override;

    /** Stores the index to show. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The label text of an item: a blank before every capital A to Z but the first
        character. */
    static juce::String splitAtCapitals (const std::string& label);

    /** Gives every item its own popup colour, in item order, refilling the list; later
        accent colours leave the items alone. [message thread] */
    void setItemColours (std::vector<juce::uint32> colours);

    /** Steps one item back or forward, wrapping. [message thread] */
    void stepBy (int delta);

    /** The container's parameter as a host parameter of the model, or null. */
    Parameter* const choiceParameter;
    /** The arrows flank the label; the owner may clear it before the first layout. */
    bool showArrows = true;
    ComboBoxLookAndFeel lookAndFeel;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    juce::StringArray items;
    /** Each item's own popup colour; empty: the accent colour. */
    std::vector<juce::uint32> itemColours;
    std::atomic<int> selectedIndex{ 0 };
    std::atomic<bool> pending{ false };
    /** Hands the keyboard to its menu while the menu is open, so that the arrows, Return
        and Escape work it in hosts that keep the keyboard to themselves. */
    class MenuBox final : public juce::ComboBox
    {
    public:
        void showPopup() override;
    };

    juce::Label label;
    MenuBox comboBox;
    CustomArrowButton previous{ "previous", 0.5f, juce::Colour (accentColour) };
    CustomArrowButton next{ "next", 0.0f, juce::Colour (accentColour) };

private:
    void fillItems (juce::Colour colour);
    void itemPicked();
    void select (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownListContainer)
};

#pragma once

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/SliderContainer.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** How one row of a mutable control shows its parameter in a mode: the name the control
    editor gives it, the displayed range, unit and conversion, and the row it dims while its
    parameter is 0. */
struct MutableRowRecord
{
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int decimalPlaces = 1;
    std::string unit;
    /** 0..1 to shown values in place; null: linear over minimum..maximum. */
    ControlEditorEntry::RangeConversion fromNormalised = nullptr;
    /** The row this row dims, -1 for none. */
    int dimmedRow = -1;
};

/** The rows each mode lists, by mode name. */
using MutableConfiguration = std::map<std::string, std::vector<MutableRowRecord>>;

/** A composite whose visible controls change with a mode: it holds sliders, knobs, a radio
    and a switch for three linked parameters and lays out, row by row, the controls its rows
    name, showing each row's value in the row's own units.

    Host changes of the linked parameters reach parameterChanged on any thread; each only
    stores the newest value in its parameter's slot, and refresh applies them. [message
    thread, but for parameterChanged] */
class MutableContainer final : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr size_t numLinked = 3;

    /** One laid-out row: a control of this container and its share of the height. */
    struct Row
    {
        UIContainer* control = nullptr;
        float weight = 1.0f;
    };

    /** linked: the three parameters, the container's own first; missing ones stay null. */
    MutableContainer (std::vector<ParameterBase*> linked, const std::string& title);
    ~MutableContainer() override;

    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    /** Applies the stored host changes to the rows' texts and dimming, then refreshes each
        row's control. */
    void refresh() override;
    /** Lays the rows out; the container draws nothing itself. */
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** A right click offers the row under the mouse with the mode's display settings. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Stores the newest value of a linked parameter for refresh. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Row i's place in the present size: weighted shares of the height, full width. */
    juce::Rectangle<int> rowBounds (size_t i) const;
    /** The records of the present mode, or null. */
    const std::vector<MutableRowRecord>* currentRecords() const;

    /** The modes' rows; not owned, null when nothing supplies it. */
    const MutableConfiguration* configuration = nullptr;
    /** Not owned; null until attached. */
    juce::AudioProcessorValueTreeState* state = nullptr;
    std::string modeName = "Volume";
    std::array<std::unique_ptr<SliderContainer>, numLinked> sliders;
    std::array<std::unique_ptr<KnobContainer>, numLinked> knobs;
    std::unique_ptr<RadioContainer> radio;
    /** Made but not shown among the children. */
    std::unique_ptr<OnOffContainer> onOffSwitch;
    /** Sliders, knobs and the radio: the controls rows may show. */
    std::vector<UIContainer*> children;
    std::vector<Row> rows;
    std::array<ParameterBase*, numLinked> linkedParameters{};
    /** The tree's parameters of the linked IDs; null when the tree lacks one. */
    std::array<juce::RangedAudioParameter*, numLinked> hostParameters{};

private:
    void layoutRows();
    void applyChange (size_t i, float value, const std::vector<MutableRowRecord>& records);

    // Per linked parameter, its newest host value and whether refresh has yet to apply it.
    std::array<std::atomic<float>, numLinked> pendingValues{};
    std::array<std::atomic<bool>, numLinked> pending{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MutableContainer)
};

#pragma once

#include "ui/framework/containers/ButtonContainers.h"

#include <memory>
#include <vector>

/** An on/off button for one bit of an integer parameter: several together edit a bit set.
    Binds like the on/off container; a click sets or clears its bit in an undo step of
    its own. */
class BitFlagsContainer : public OnOffContainer
{
public:
    /** mask: the bit edited, a power of two. */
    BitFlagsContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels, int mask);
    ~BitFlagsContainer() override;

    /** Sets or clears the bit in the host value. [message thread] */
    void toggle() override;

    /** Stores whether the bit is set in the rounded value. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Whether mask's bit is set in value rounded half away from zero. */
    static bool isBitSet (float value, int mask) noexcept;

    /** The bit this button edits: 1, 2, 4, ... */
    const int bitMask;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitFlagsContainer)
};

/** A titled grid of child containers, filled row by row, with an optional extra container
    after them; it forwards the container operations to its children. The toggle groups
    derive from it and make the children. */
class OnOffGroupContainerBase : public UIContainer
{
public:
    /** The container shows the first parameter; the subclass makes the children from the
        parameters and labels. */
    OnOffGroupContainerBase (const std::vector<ParameterBase*>& parameters, const std::string& title, const std::vector<std::string>& labels);
    /** Deletes the children, then the extra container. */
    ~OnOffGroupContainerBase() override;

    /** Item i of count in the grid of columns c: column i mod c, row i div c; the last
        counted item spans the rest of its row. */
    void resized() override;
    /** Forwarded to the children, not to the extra container. */
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** Stored, then forwarded to the children and the extra container. */
    void setAccentColour (juce::uint32 argb) override;
    /** The base's dimming, then forwarded to the children and the extra container. */
    void setDimmed (bool shouldBeDimmed) override;
    /** Forwarded to the children. */
    void refresh() override;

    /** Adds a child as a visible item at the end of the grid. */
    UIContainer& addChild (std::unique_ptr<UIContainer> child);
    /** Makes container the item after the children, replacing any before it. */
    void setExtraContainer (std::unique_ptr<UIContainer> container);

    /** The item after the children (the editor's all-or-nothing button); owned. */
    std::unique_ptr<UIContainer> extraContainer;
    /** The child containers in grid order; owned. */
    std::vector<std::unique_ptr<UIContainer>> children;
    /** Most columns of the grid; the span rule is made for two at the most. */
    int maxColumns = 2;
    /** How many items to show; 0 (or less) shows all. */
    int visibleCount = 0;

private:
    void dropExtraContainer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffGroupContainerBase)
};

/** A grid of on/off toggles, one per parameter, each labelled by its label or, without
    one, showing "ON" and "OFF". */
class OnOffGroupContainer final : public OnOffGroupContainerBase
{
public:
    OnOffGroupContainer (const std::vector<Parameter*>& parameters, const std::string& title, const std::vector<std::string>& labels);
    ~OnOffGroupContainer() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffGroupContainer)
};

/** A grid of bit toggles over one integer parameter, one per bit of its range, labelled in
    bit order; also the receiver of an all-or-nothing push button set as its extra
    container. */
class BitFlagsGroupContainer final : public OnOffGroupContainerBase, public SimpleButtonContainerDelegate
{
public:
    /** One toggle per bit of 0..max, as far as there are labels for them. */
    BitFlagsGroupContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels);
    ~BitFlagsGroupContainer() override;

    void attach (juce::AudioProcessorValueTreeState& tree) override;

    /** All bits on, or all off when they already are; joins whatever undo step is open. */
    void buttonClicked (SimpleButtonContainer* container) override;

    /** The bits of a parameter of range 0..maxValue: trunc(log2(maxValue + 1)), kept to 0..30. */
    static int bitCountFor (float maxValue) noexcept;

    juce::RangedAudioParameter* hostParameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitFlagsGroupContainer)
};

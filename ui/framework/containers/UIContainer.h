#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class ParameterBase;
class Parameter;

/** One parameter row of the control editor: what it is called, what it edits and, when
    useCustomRange is set, how its values are shown and typed instead of through the
    parameter's own range. */
struct ControlEditorEntry
{
    /** Converts count values in place between 0..1 and the shown range. */
    using RangeConversion = void (*) (float rangeStart, float rangeEnd, float* values, int count);

    /** The entry of a row with the parameter's own range. A null or display-only
        parameter makes the editor skip the row. */
    ControlEditorEntry (juce::String name, Parameter* parameterToEdit);

    juce::String displayName;
    Parameter* parameter = nullptr;
    bool useCustomRange = false;
    /** Normalised value the row's "Set to default value" writes with a custom range. */
    float customDefault = 0.0f;
    /** Shown after the value with a custom range, when not empty. */
    juce::String unit;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    /** Typed values to 0..1; null: linear over rangeStart..rangeEnd. */
    RangeConversion toNormalised = nullptr;
    /** 0..1 to shown values; null: linear over rangeStart..rangeEnd. */
    RangeConversion fromNormalised = nullptr;
};

/** The owner of a container (the editor): opens the control editor for the rows a right
    click on the container hands over. */
class UIContainerDelegate
{
public:
    virtual ~UIContainerDelegate() = default;

    virtual void showControlEditor (std::vector<ControlEditorEntry> entries) = 0;
};

/** A readable title made from a parameter ID: a blank before every capital but the
    first byte, then the whole upper-cased (ASCII letters only). OutputGain gives
    "OUTPUT GAIN". */
std::string toDisplayName (const std::string& id);

/** A control of the editor: one parameter (and, in compound controls, those linked to
    it) with a title above it, bound to the host parameter tree or to the engine's
    read-outs, reporting a right click to its owner for the control editor.

    Subclasses bind in attach in one of five styles: a slider attachment; a tree
    listener that only stores a pending value for refresh to show; live read-outs of the
    kernel; forwarding to child containers; or none. The editor calls refresh on every
    timer tick while needsRefresh is set. [message thread, but for the tree listeners'
    callbacks, which may run on any thread] */
class UIContainer : public juce::Component
{
public:
    explicit UIContainer (const std::string& title);
    UIContainer (ParameterBase* parameterToShow, const std::string& title);
    ~UIContainer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Gives a ready-made container its parameter after construction. */
    virtual void setParameter (ParameterBase* newParameter);
    /** Binds the control to the processor's parameter tree. */
    virtual void attach (juce::AudioProcessorValueTreeState& tree) = 0;
    /** The section's colour, 32-bit ARGB. */
    virtual void setAccentColour (juce::uint32 argb);
    /** Dims the title (alpha 0x66) or restores it. */
    virtual void setDimmed (bool shouldBeDimmed);
    /** Shows what changed since the last tick; the base repaints. */
    virtual void refresh();

    /** The scaled inset when the side's inset is on, else 0. */
    float getLeftInset() const noexcept;
    float getRightInset() const noexcept;
    /** Twice the scaled inset when the side's inset is on, else 0. */
    float getTopInset() const noexcept;
    float getBottomInset() const noexcept;
    /** 1.2 × the UI font height while the title is shown, else 0. */
    float getTitleHeight() const;

    /** Replaces the title; stored upper-cased. */
    void setTitle (const std::string& newTitle);
    /** Removes the title strip: no label, no height. */
    void hideTitle();

    /** Receives right clicks; not owned. */
    UIContainerDelegate* delegate = nullptr;
    /** Short accent lines at the left and right of the area below the title. */
    std::array<bool, 2> titleLines{ false, false };
    /** The editor calls refresh on every tick while set. */
    bool needsRefresh = false;
    /** The parameter shown; not owned, may be null. */
    ParameterBase* parameter = nullptr;
    bool dimmed = false;
    juce::uint32 accentColour = 0xff00b8f8;
    /** The title strip's height as last laid out; 0 without a title. */
    float titleHeight = 0.0f;
    bool showTitle = true;
    juce::Label titleLabel;
    /** The slider attachment of the slider-like containers; destroyed before the slider. */
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    /** The title, upper-cased. */
    std::string name;
    bool insetLeft = true;
    bool insetRight = true;
    bool insetTop = true;
    bool insetBottom = true;

    /** The alpha byte of a dimmed title. */
    static constexpr juce::uint8 dimmedAlpha = 0x66;

protected:
    /** The area below the title inside the insets, in whole pixels. */
    juce::Rectangle<int> getContentBounds() const;
    /** The accent colour, with alpha 0x66 while dimmed. */
    juce::Colour getShownAccentColour() const noexcept;

    /** Hands presses on the container's children to its mouseDown, once each: JUCE gives
        a component its own presses directly, so a container listening to itself would
        hear them twice. */
    struct ChildPressForwarder final : public juce::MouseListener
    {
        explicit ChildPressForwarder (UIContainer& c)
            : owner (c)
        {
        }
        void mouseDown (const juce::MouseEvent& event) override;
        UIContainer& owner;
    };

    ChildPressForwarder childPresses{ *this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIContainer)
};

#pragma once

#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/framework/overlays/Overlay.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** Told when a row of the control editor has done its work. */
class ControlEditorParameterDelegate
{
public:
    virtual ~ControlEditorParameterDelegate() = default;

    virtual void editingFinished() = 0;
};

/** One row of the control editor: the parameter's name, its exact value to edit with the
    unit beside it, OK, and "Set to default value". Rates that are shown as periods are
    typed as periods. [message thread] */
class ControlEditorParameter final : public juce::Component
{
public:
    using Entry = std::pair<juce::RangedAudioParameter*, ControlEditorEntry>;

    ControlEditorParameter();
    ~ControlEditorParameter() override;

    void resized() override;

    /** Shows the entry's parameter and takes the keyboard focus with its value selected. */
    void setParameter (const Entry& entry);
    /** Sets the typed value and finishes. An empty field finishes without setting
        anything; text that does not start with a number, or a value that is not finite,
        is refused with a note in the row and nothing is set. */
    void applyTypedValue();

    /** The number at the start of typed text (spaces around it aside), read with either a
        decimal point or a decimal comma ("2,5" is 2.5), followed by anything (a unit, say);
        nothing when the text does not start with one. */
    static std::optional<float> parseTypedNumber (const juce::String& text);
    void setToDefault();

    /** The unit a parameter's value is shown and typed in. */
    static juce::String unitFor (const Parameter& parameter);

    static constexpr const char* okText = "OK";
    static constexpr const char* defaultText = "Set to default value";
    static constexpr const char* refusedText = "Not a number";

    ControlEditorParameterDelegate* delegate = nullptr;
    juce::RangedAudioParameter* hostParameter = nullptr;
    Parameter* parameter = nullptr;
    juce::Label nameLabel;
    juce::TextEditor valueEditor;
    juce::Label unitLabel;
    juce::TextButton okButton;
    juce::TextButton defaultButton;

private:
    bool showsPeriod() const noexcept;
    float shownValue() const;
    /** Sets a value as the row shows it (a period, a custom range's value); false when
        it is not finite. */
    bool setShownValue (float value);

    std::optional<ControlEditorEntry> entry;
    PresetButtonLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlEditorParameter)
};

/** The panel a right click on a control opens over the editor's content: one row per
    parameter of the control, at most two, side by side. A click outside the panel
    closes it without applying anything. [message thread] */
class ControlEditorOverlay final : public Overlay, public ControlEditorParameterDelegate
{
public:
    static constexpr int rowCount = 2;

    ControlEditorOverlay();
    ~ControlEditorOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void editingFinished() override;

    std::vector<std::unique_ptr<ControlEditorParameter>> rows;
    std::vector<ControlEditorParameter::Entry> entries;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlEditorOverlay)
};

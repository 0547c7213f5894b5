#pragma once

#include "presets/CategoriesSelector.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <functional>
#include <memory>
#include <vector>

/** Base of the preset browser's dialogs: a veil over the whole browser and a panel behind
    the children. Only paint is overridden, so clicks on the veil go nowhere, not to the
    browser below. [message thread] */
class Dialog : public juce::Component
{
public:
    Dialog();
    ~Dialog() override;

    void paint (juce::Graphics& g) override;

    /** The dialog has come into view: shown itself, or with the browser or window around it
        shown again while it stayed open. Its part for keys takes the keyboard; a dialog
        with none takes nothing. */
    virtual void cameIntoView() {}

    /** Given to each label and button of the dialog; subclasses release them from it in
        their destructors, before this is destroyed. */
    PresetButtonLookAndFeel lookAndFeel;
    /** Given to a label whose text may be long (a reason with a file's path, a question
        with a long preset name): text too long for one line wraps onto two or three
        smaller ones instead of being cut. */
    class WrappingLookAndFeel final : public PresetButtonLookAndFeel
    {
    public:
        juce::Font getLabelFont (juce::Label& label) override;
    };
    WrappingLookAndFeel wrappingLookAndFeel;
    /** The panel, set by the subclass's layout; empty until then. */
    juce::Rectangle<float> panelBounds;

private:
    class ViewWatcher;
    std::unique_ptr<ViewWatcher> viewWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

/** Told when the user confirms a delete or an overwrite. */
class ConfirmDialogDelegate
{
public:
    virtual ~ConfirmDialogDelegate() = default;

    /** mode: 0 delete, 1 overwrite. True when it was done; on false the dialog stays
        open, and the owner tells the user why (ConfirmDialog::showFailure). */
    virtual bool dialogConfirmed (int mode) = 0;
};

/** Told when the user saves a preset under a new name. */
class SaveAsDialogDelegate
{
public:
    virtual ~SaveAsDialogDelegate() = default;

    /** Saves the preset; true when it was saved. On false the dialog stays open with what
        the user entered, and the owner tells the user why. */
    virtual bool saveAsConfirmed (juce::String name, std::vector<juce::String> categories) = 0;
};

/** Asks before a preset is deleted (mode 0) or overwritten (mode 1), naming it, or tells
    the user why something failed (mode 2, with one button that closes it). */
class ConfirmDialog final : public Dialog
{
public:
    static constexpr int deleteMode = 0;
    static constexpr int overwriteMode = 1;
    static constexpr int noticeMode = 2;

    /** delegate may be null (then confirming does nothing); it is not owned. */
    explicit ConfirmDialog (ConfirmDialogDelegate* delegate);
    ~ConfirmDialog() override;

    /** Picks the delete or overwrite texts and outline, naming the preset when a name is
        given; does not show the dialog. */
    void setMode (int mode, const juce::String& presetName = {});
    int getMode() const noexcept { return mode; }
    /** The preset the question names; empty when it names none. */
    const juce::String& getSubject() const noexcept { return subject; }

    /** Shows why the confirmed action failed in place of the question, in red, until the
        dialog is cancelled or given a mode again. */
    void showFailure (const juce::String& message);

    void resized() override;
    void visibilityChanged() override;
    /** Gives the keyboard to the confirm button, or to the notice's one button (its cancel
        button), so that Return answers with it. */
    void cameIntoView() override;
    /** Escape cancels. */
    bool keyPressed (const juce::KeyPress& key) override;

    ConfirmDialogDelegate* delegate = nullptr;
    /** Called once the user has cancelled, by CANCEL or Escape, after the dialog hid. */
    std::function<void()> onCancel;
    juce::Label messageLabel;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

private:
    void confirm();
    void cancel();

    int mode = deleteMode;
    juce::String subject;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmDialog)
};

/** Asks for the name and the categories of a new user preset. */
class SaveAsDialog final : public Dialog
{
public:
    /** delegate may be null (then saving does nothing); it is not owned. */
    explicit SaveAsDialog (SaveAsDialogDelegate* delegate);
    ~SaveAsDialog() override;

    /** Hands the name and categories to the delegate and hides when it saved them; does
        nothing without a delegate or with an empty name. */
    void confirmSave();

    /** Shows why the save failed in place of the title, in red, until the name is edited
        or the dialog cancelled. */
    void showFailure (const juce::String& message);

    void resized() override;
    void visibilityChanged() override;
    /** The name shows selected, so that typing at once replaces it: the field holds the
        keyboard from now on. */
    void cameIntoView() override;

    CategoriesSelector categoriesSelector;
    SaveAsDialogDelegate* delegate = nullptr;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;

private:
    void updateSaveButton();
    void showTitle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsDialog)
};

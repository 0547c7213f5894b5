/*
 * Two panels over a translucent veil. ConfirmDialog asks to confirm a preset delete or overwrite,
 * or shows a notice with one OK button, and SaveAsDialog takes a preset name and categories. Each
 * resized sets panelBounds, which Dialog::paint uses to draw the panel behind the children. The
 * actions go to a delegate whose answer decides whether the dialog hides, so a refusal keeps it
 * open for showFailure to explain in red. Hiding restores the normal text, and each time the
 * dialog comes into view, cameIntoView hands the keyboard to the right part.
 */
#include "ui/framework/overlays/Dialog.h"

#include "ui/framework/look/UIMetrics.h"
#include "ui/framework/overlays/Overlay.h"

namespace
{
constexpr juce::uint32 veilColour = 0x801d1d1d;
/** The accent darkened by 2. */
constexpr juce::uint32 panelColour = 0xff003d52;
constexpr juce::uint32 raisedBackground = 0xff252525;
constexpr juce::uint32 background = 0xff1d1d1d;
constexpr juce::uint32 accent = 0xff00b8f8;
constexpr juce::uint32 red = 0xffff6759;
constexpr juce::uint32 grey = 0xff808080;
constexpr juce::uint32 white = 0xffffffff;

constexpr float cornerShareOfHeight = 0.015f;
/** A failure message too wide for its label at the usual size is set at this share of
    the label's height, which leaves room for two lines. */
constexpr float twoLineFontShare = 0.45f;
/** ...and when two lines are not enough, at this share, for three. */
constexpr float threeLineFontShare = 0.3f;
/** Wrapped lines break at words, so each line is taken to hold a little less. */
constexpr float wrappedLineFill = 0.9f;

/** The panel is painted grown by this share of its size on every side. */
constexpr float panelGrowth = 0.1f;

const juce::String deleteMessage{ "Are you sure you want to delete this preset?" };
const juce::String overwriteMessage{ "Are your sure you want to overwrite this preset?" };
const juce::String deleteNamedMessage{ "Are you sure you want to delete " };
const juce::String overwriteNamedMessage{ "Are you sure you want to overwrite " };
const juce::String deleteText{ "DELETE" };
const juce::String okText{ "OK" };
const juce::String saveText{ "SAVE" };
const juce::String cancelText{ "CANCEL" };
const juce::String saveAsTitle{ "Save preset as..." };
const juce::String namePrompt{ "ENTER PRESET NAME..." };

/** Panel origin and the share of the size it leaves out, as fractions of the dialog. */
constexpr float confirmPanelX = 0.3f;
constexpr float confirmPanelY = 0.4f;
constexpr float confirmPanelWidthCut = 0.6f;
constexpr float confirmPanelHeightCut = 0.8f;
constexpr float saveAsPanelX = 0.25f;
constexpr float saveAsPanelY = 0.3f;
constexpr float saveAsPanelWidthCut = 0.5f;
constexpr float saveAsPanelHeightCut = 0.6f;
constexpr float gapShare = 0.1f;
constexpr float saveAsRowShare = 0.25f;
constexpr float nameFontShareOfRow = 0.75f;

/** Both dialogs' buttons: raised body, dark pressed body, the outline set by outline. */
void styleButton (juce::TextButton& button, juce::LookAndFeel& look, juce::uint32 outline)
{
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (raisedBackground));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (outline));
}

/** Long text wraps onto more lines rather than being squeezed onto one. */
void showWrapped (juce::Label& label, juce::LookAndFeel& wrappingLook)
{
    // A minimum scale of 1 forbids squeezing the text horizontally; the smaller font from the
    // wrapping look is what makes it fit.
    label.setLookAndFeel (&wrappingLook);
    label.setMinimumHorizontalScale (1.0f);
}

void showNormally (juce::Label& label, juce::LookAndFeel& look)
{
    label.setLookAndFeel (&look);
    label.setMinimumHorizontalScale (0.0f);
}

/** No room to lay anything out: the dialog keeps its previous layout. */
bool hasArea (const juce::Component& component) noexcept
{
    return component.getWidth() > 0 && component.getHeight() > 0;
}
} // namespace

/** Tells the dialog each time it comes into view, whichever of it and the components
    around it was hidden. */
class Dialog::ViewWatcher final : public juce::ComponentMovementWatcher
{
public:
    // Watching the dialog also reports visibility changes of its parents.
    explicit ViewWatcher (Dialog& d)
        : juce::ComponentMovementWatcher (&d)
        , dialog (d)
    {
    }

    // Only visibility matters here.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}

    void componentVisibilityChanged() override
    {
        // isShowing needs the dialog and all its parents to be visible, so a dialog made visible
        // inside a hidden parent waits until the parent appears.
        if (dialog.isShowing())
            dialog.cameIntoView();
    }

private:
    Dialog& dialog;
};

Dialog::Dialog()
    : viewWatcher (std::make_unique<ViewWatcher> (*this))
{
    // Tab moves among the dialog's own parts for keys, never out of the dialog.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

Dialog::~Dialog() = default;

void Dialog::paint (juce::Graphics& g)
{
    // The veil covers the dialog in its own coordinates wherever the owner puts it.
    const auto bounds = getLocalBounds().toFloat();
    // One corner radius, taken from the dialog height, rounds both the veil and the panel.
    const auto corner = cornerShareOfHeight * bounds.getHeight();

    g.setColour (juce::Colour (veilColour));
    g.fillRoundedRectangle (bounds, corner);

    // Until a layout with area has run, only the veil is drawn.
    if (panelBounds.isEmpty())
        return;

    // Grown by 10% of the panel size on each side: a 400 × 100 panel is painted 480 × 120,
    // starting 40 left of and 10 above its origin.
    const auto panel = juce::Rectangle<float> (panelBounds.getX() - panelGrowth * panelBounds.getWidth(),
                                               panelBounds.getY() - panelGrowth * panelBounds.getHeight(),
                                               std::max (0.0f, (1.0f + 2.0f * panelGrowth) * panelBounds.getWidth()),
                                               std::max (0.0f, (1.0f + 2.0f * panelGrowth) * panelBounds.getHeight()));
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (panel, corner);
}

juce::Font Dialog::WrappingLookAndFeel::getLabelFont (juce::Label& label)
{
    // Starts from the normal label font and can only shrink it.
    const auto oneLine = PresetButtonLookAndFeel::getLabelFont (label);
    const auto width = static_cast<float> (label.getWidth());
    const auto height = static_cast<float> (label.getHeight());

    if (oneLine.getStringWidthFloat (label.getText()) <= width)
        return oneLine;

    // Two lines are taken to fit when the text measures at most 1.8 label widths. For a 200 × 40
    // label, the two-line font is at most 18 px high and is used if the text is within 360 px.
    // Otherwise the three-line font, at most 12 px, is used.
    const auto twoLines = oneLine.withHeight (std::min (oneLine.getHeight(), twoLineFontShare * height));

    if (twoLines.getStringWidthFloat (label.getText()) <= 2.0f * wrappedLineFill * width)
        return twoLines;

    return oneLine.withHeight (std::min (oneLine.getHeight(), threeLineFontShare * height));
}

// Starts with the delete question and the DELETE button; setMode replaces both with the wording of
// the chosen mode.
ConfirmDialog::ConfirmDialog (ConfirmDialogDelegate* delegateToUse)
    : delegate (delegateToUse)
{
    addAndMakeVisible (messageLabel);
    messageLabel.setLookAndFeel (&lookAndFeel);
    messageLabel.setText (deleteMessage, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    cancelButton.setButtonText (cancelText);
    confirmButton.setButtonText (deleteText);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (confirmButton);
    styleButton (cancelButton, lookAndFeel, grey);
    styleButton (confirmButton, lookAndFeel, red);

    cancelButton.onClick = [this]
    { cancel(); };
    confirmButton.onClick = [this]
    { confirm(); };
}

ConfirmDialog::~ConfirmDialog()
{
    // Detached from the look-and-feel members so no child keeps a pointer to them while the dialog
    // is destroyed.
    messageLabel.setLookAndFeel (nullptr);
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void ConfirmDialog::setMode (int newMode, const juce::String& presetName)
{
    mode = newMode;
    subject = presetName;
    // Clears a red failure colour left by showFailure.
    messageLabel.removeColour (juce::Label::textColourId);
    confirmButton.setVisible (mode != noticeMode);
    // A notice keeps only the cancel button, labelled OK.
    cancelButton.setButtonText (mode == noticeMode ? okText : cancelText);

    // A preset's name may be long: the question wraps rather than being cut.
    if (subject.isEmpty())
        showNormally (messageLabel, lookAndFeel);
    else
        showWrapped (messageLabel, wrappingLookAndFeel);

    // Puts the name in quotes after the question, then adds a question mark. In notice mode the
    // label is left empty, and showFailure is the method here that fills it.
    const auto named = [this] (const juce::String& question)
    { return question + "\"" + subject + "\"?"; };

    if (mode == deleteMode)
    {
        confirmButton.setButtonText (deleteText);
        confirmButton.setColour (juce::TextButton::textColourOnId, juce::Colour (red));
        messageLabel.setText (subject.isEmpty() ? deleteMessage : named (deleteNamedMessage), juce::dontSendNotification);
    }
    else if (mode == overwriteMode)
    {
        confirmButton.setButtonText (saveText);
        confirmButton.setColour (juce::TextButton::textColourOnId, juce::Colour (accent));
        messageLabel.setText (subject.isEmpty() ? overwriteMessage : named (overwriteNamedMessage), juce::dontSendNotification);
    }
    else
    {
        messageLabel.setText ({}, juce::dontSendNotification);
    }

    // Layout again, because the cancel button's place depends on the mode.
    resized();
}

void ConfirmDialog::confirm()
{
    if (delegate == nullptr)
        return;

    // When the delegate answers false, the dialog stays open with its text, where showFailure can
    // show the reason.
    if (delegate->dialogConfirmed (mode))
        setVisible (false);
}

void ConfirmDialog::cancel()
{
    // Hidden before onCancel, so the callback finds the dialog already hidden and its text already
    // reset by visibilityChanged.
    setVisible (false);

    if (onCancel != nullptr)
        onCancel();
}

void ConfirmDialog::showFailure (const juce::String& message)
{
    showWrapped (messageLabel, wrappingLookAndFeel);
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (red));
    messageLabel.setText (message, juce::dontSendNotification);
}

void ConfirmDialog::resized()
{
    if (! hasArea (*this))
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // For a 1000 × 500 dialog, the panel is 400 × 100 at (300, 200). half = 50 and gap = 5, so the
    // label is 47.5 high, and the buttons start at y = 255, 197.5 wide and 45 high.
    panelBounds = { confirmPanelX * w, confirmPanelY * h, w - confirmPanelWidthCut * w, h - confirmPanelHeightCut * h };

    const auto half = panelBounds.getHeight() * 0.5f;
    const auto gap = half * gapShare;
    const auto halfGap = gap * 0.5f;
    const auto px = panelBounds.getX();
    const auto py = panelBounds.getY();
    const auto pw = panelBounds.getWidth();
    const auto buttonY = half + py + gap;
    const auto buttonWidth = pw * 0.5f - halfGap;

    setBoundsTruncated (messageLabel, px, py, pw, half - halfGap);
    setBoundsTruncated (confirmButton, px, buttonY, buttonWidth, half - gap);

    // A notice's one button sits in the middle.
    const auto cancelX = mode == noticeMode ? px + 0.5f * (pw - buttonWidth) : pw * 0.5f + px + halfGap;
    // In a notice, OK is centred at 300 + (400 − 197.5) / 2 = 401.25. Otherwise cancel sits right
    // of confirm, at 502.5, truncated to 502.
    setBoundsTruncated (cancelButton, cancelX, buttonY, buttonWidth, half - gap);
}

void ConfirmDialog::visibilityChanged()
{
    // A failure shown last time must not greet the next request.
    if (! isVisible())
    {
        // Reapplying the same mode and subject restores the question, its colour and its look.
        setMode (mode, subject);
        return;
    }

    // The dialog comes to the front of its siblings and takes focus, then the confirm button is
    // raised and takes it.
    toFront (true);
    confirmButton.toFront (true);
}

void ConfirmDialog::cameIntoView()
{
    // A notice hides the confirm button, so the keyboard goes to OK instead.
    TextFieldKeyboard::giveTo (confirmButton.isVisible() ? confirmButton : cancelButton);
}

bool ConfirmDialog::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets other keys reach the parents.
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    // As CANCEL does.
    cancel();
    return true;
}

SaveAsDialog::SaveAsDialog (SaveAsDialogDelegate* delegateToUse)
    : delegate (delegateToUse)
{
    categoriesSelector.singleRow = true;

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (categoriesSelector);
    titleLabel.setLookAndFeel (&lookAndFeel);
    titleLabel.setText (saveAsTitle, juce::dontSendNotification);
    cancelButton.setButtonText (cancelText);
    saveButton.setButtonText (saveText);
    titleLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
    styleButton (cancelButton, lookAndFeel, grey);
    styleButton (saveButton, lookAndFeel, accent);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (raisedBackground));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (white));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (accent));
    nameEditor.setTextToShowWhenEmpty (namePrompt, juce::Colour (grey));
    // Focusing the name selects all of it, so typing replaces the previous name.
    nameEditor.setSelectAllWhenFocused (true);

    cancelButton.onClick = [this]
    { setVisible (false); };
    saveButton.onClick = [this]
    { confirmSave(); };
    nameEditor.onReturnKey = [this]
    { confirmSave(); };
    // Escape is CANCEL.
    nameEditor.onEscapeKey = [this]
    { setVisible (false); };

    // Clicks on the buttons leave the keyboard with the name, its caret and selection.
    for (auto* button : { &saveButton, &cancelButton })
        button->setWantsKeyboardFocus (false);
    // Editing the name also clears a shown failure and brings back the title.
    nameEditor.onTextChange = [this]
    {
        updateSaveButton();
        showTitle();
    };

    // The editor starts empty, so SAVE starts disabled.
    updateSaveButton();
}

SaveAsDialog::~SaveAsDialog()
{
    titleLabel.setLookAndFeel (nullptr);
    saveButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SaveAsDialog::updateSaveButton()
{
    // SAVE is enabled only while the name has at least one character.
    saveButton.setEnabled (nameEditor.getTotalNumChars() > 0);
}

void SaveAsDialog::showFailure (const juce::String& message)
{
    showWrapped (titleLabel, wrappingLookAndFeel);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (red));
    titleLabel.setText (message, juce::dontSendNotification);
}

void SaveAsDialog::showTitle()
{
    showNormally (titleLabel, lookAndFeel);
    titleLabel.removeColour (juce::Label::textColourId);
    titleLabel.setText (saveAsTitle, juce::dontSendNotification);
}

void SaveAsDialog::confirmSave()
{
    // The return key also lands here, so the empty check still matters while SAVE is disabled.
    if (delegate == nullptr || nameEditor.isEmpty())
        return;

    // A copy of the selection is handed over, leaving the selector's own list as it is.
    auto categories = categoriesSelector.selectedCategories;

    // A refused name or a failed write must not lose what the user entered.
    if (delegate->saveAsConfirmed (nameEditor.getText(), std::move (categories)))
        setVisible (false);
}

void SaveAsDialog::resized()
{
    if (! hasArea (*this))
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // For a 1000 × 500 dialog, the panel is 500 × 200 at (250, 150), so row = 50 and gap = 5.
    panelBounds = { saveAsPanelX * w, saveAsPanelY * h, w - saveAsPanelWidthCut * w, h - saveAsPanelHeightCut * h };

    const auto row = panelBounds.getHeight() * saveAsRowShare;
    const auto gap = row * gapShare;
    const auto halfGap = gap * 0.5f;
    const auto px = panelBounds.getX();
    const auto py = panelBounds.getY();
    const auto pw = panelBounds.getWidth();
    // The rows are title, name, categories and buttons, each inset by half a gap: the buttons
    // start at 150 + 150 + 2.5 = 302.5. The categories row is 50 − 15 = 35 high.
    const auto buttonY = 3.0f * row + py + halfGap;
    const auto buttonWidth = pw * 0.5f - halfGap;

    setBoundsTruncated (titleLabel, px, halfGap + py, pw, row - gap);
    setBoundsTruncated (nameEditor, px, row + py + halfGap, pw, row - gap);
    setBoundsTruncated (categoriesSelector, px, 2.0f * row + py + 1.5f * gap, pw, row - 3.0f * gap);
    setBoundsTruncated (saveButton, px, buttonY, buttonWidth, row - gap);
    setBoundsTruncated (cancelButton, pw * 0.5f + px + halfGap, buttonY, buttonWidth, row - gap);

    // The name font follows the row: three quarters of a 50 px row is 37.5 px.
    nameEditor.setFont (lookAndFeel.getUITypeface().withHeight (nameFontShareOfRow * row));
}

void SaveAsDialog::visibilityChanged()
{
    // A failure shown last time must not greet the next save.
    if (! isVisible())
    {
        showTitle();
        return;
    }

    toFront (true);
    // The name field is raised without taking focus; cameIntoView gives it the keyboard.
    nameEditor.toFront (false);
}

void SaveAsDialog::cameIntoView()
{
    TextFieldKeyboard::giveTo (nameEditor);
}

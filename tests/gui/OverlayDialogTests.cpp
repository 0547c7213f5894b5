/*
 * Exercises the Overlay base, ConfirmDialog, SaveAsDialog and an IconPath by laying them out,
 * rendering them to images and driving them with simulated clicks and keys. The recording
 * delegates keep each argument they are handed and return a settable answer, so a test can make a
 * confirm or a save fail and then check what the dialog keeps. Most tests first call host, which
 * adds a dialog hidden to the fixture's editor and gives it 1000 x 600, before they check bounds,
 * pixels or visibility. A dialog is shown with setVisible, and its buttons and name field are then
 * pressed through the shared test helpers.
 */
#include "MetricsEditor.h"
#include "SurfaceTestSupport.h"

#include "ui/framework/look/IconPath.h"
#include "ui/framework/overlays/Dialog.h"
#include "ui/framework/overlays/Overlay.h"

namespace
{
// The size host gives each dialog; the expected panel and child bounds in
// DialogsLayOutAt1000By600AsDesigned are centred in this 1000 x 600 area.
constexpr int dialogWidth = 1000;
constexpr int dialogHeight = 600;
// Expected colour of a dialog's backdrop; its alpha of 0x80 is the 0.5-opacity row of
// OverlayFillFollowsItsOpacityRounded.
const juce::Colour veil{ 0x801d1d1d };
// Expected fill sampled inside a dialog's panel.
const juce::Colour panel{ 0xff003d52 };
// Expected colour of the delete-mode confirm outline and of failure text in either dialog.
const juce::Colour red{ 0xffff6759 };
// Expected outline of the confirm button in overwrite mode.
const juce::Colour accent{ 0xff00b8f8 };

// Records the mode of each confirm in call order and returns answer; setting answer to false makes
// the dialog treat the confirm as failed, so it stays visible.
class RecordingConfirmDelegate final : public ConfirmDialogDelegate
{
public:
    bool dialogConfirmed (int mode) override
    {
        modes.push_back (mode);
        return answer;
    }

    bool answer = true;
    std::vector<int> modes;
};

// Records each save request, with its name and categories at the same index of two vectors, and
// returns answer, which decides whether the dialog hides afterwards.
class RecordingSaveAsDelegate final : public SaveAsDialogDelegate
{
public:
    bool saveAsConfirmed (juce::String name, std::vector<juce::String> categories) override
    {
        names.push_back (name);
        // categories arrives by value, so it is moved into the record.
        categoryLists.push_back (std::move (categories));
        return answer;
    }

    bool answer = true;
    std::vector<juce::String> names;
    std::vector<std::vector<juce::String>> categoryLists;
};

/** An overlay whose content sits in a smaller box, as the about overlay's does. */
class BoxedOverlay final : public Overlay
{
public:
    // The box spans x 50 to 149 and y 40 to 99, because a Rectangle's right and bottom edges are
    // exclusive; the click cases in OverlayHidesOnAClickOutsideItsBoxOnly sit on either side of
    // these edges.
    void resized() override { contentBounds = { 50, 40, 100, 60 }; }
};

class TriangleIcon final : public IconPath
{
public:
    // The x and y arguments are ignored, so the path always occupies 0..width by 0..height, which
    // is what IconPathsDrawInTheirOwnBoxWhateverThePosition checks.
    juce::Path createPath (float, float, float width, float height) override
    {
        juce::Path path;
        // For 20 x 10 the points are (0, 10), (10, 0) and (20, 10), giving bounds of (0, 0, 20,
        // 10).
        path.addTriangle (0.0f, height, width / 2.0f, 0.0f, width, height);
        return path;
    }
};

/** The outline colour of a text button as drawn: the middle of its top edge. */
juce::Colour drawnOutline (juce::TextButton& button)
{
    // For the 197-pixel-wide confirm button this samples pixel (98, 0) of the button's own
    // rendered image.
    return render (button).getPixelAt (button.getWidth() / 2, 0);
}

class OverlayDialogTest : public GuiTest
{
protected:
    // Removes any children still attached to the editor when the test ends.
    ~OverlayDialogTest() override { editor.removeAllChildren(); }

    /** Puts the dialog on the editor at its origin, hidden, as the browser does. */
    void host (Dialog& dialog)
    {
        // Hidden first, so adding it does not show it and the visibility checks start from a
        // closed dialog.
        dialog.setVisible (false);
        editor.addChildComponent (dialog);
        // Setting the bounds after the dialog is added gives it its size, and with that its
        // laid-out panel and children.
        dialog.setBounds (0, 0, dialogWidth, dialogHeight);
    }

    void type (juce::TextEditor& field, const juce::String& text) { typeInto (field, text); }
    void pressReturn (juce::TextEditor& field) { pressKey (field, juce::KeyPress::returnKey); }
    void backspace (juce::TextEditor& field) { pressKey (field, juce::KeyPress::backspaceKey); }

    MetricsEditor editor{ 600.0f };
};

TEST_F (OverlayDialogTest, OverlayFillFollowsItsOpacityRounded)
{
    struct Case
    {
        float opacity;
        juce::uint32 argb;
    };

    // The fill alpha is opacity times 255, rounded and clamped to 0..255. So 0.85 gives 216.75 and
    // then 217 (0xd9), 0.95 gives 242.25 and then 242 (0xf2), and 0.5 gives 127.5 and then 128
    // (0x80); -1 and 2 clamp to 0 and 255. The colour channels stay 1d1d1d in every case.
    const std::vector<Case> cases{
        { 0.85f, 0xd91d1d1d },
        { 0.95f, 0xf21d1d1d },
        { 0.5f, 0x801d1d1d },
        { 0.0f, 0x001d1d1d },
        { -1.0f, 0x001d1d1d },
        { 1.0f, 0xff1d1d1d },
        { 2.0f, 0xff1d1d1d },
    };

    for (const auto& c : cases)
    {
        Overlay overlay;
        overlay.opacity = c.opacity;
        overlay.setSize (200, 100);
        EXPECT_EQ (overlay.getBoxColour().getARGB(), c.argb) << "opacity " << c.opacity;

        const auto image = render (overlay);
        // A zero-alpha fill is compared against the default juce::Colour, which is transparent
        // black, because the rendered pixel then carries no colour of its own.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (100, 50), juce::Colour (c.argb).getAlpha() == 0 ? juce::Colour() : juce::Colour (c.argb), 2))
            << "opacity " << c.opacity;
    }

    Overlay overlay;
    // A new Overlay starts at 0.85 opacity, the first row of the table above.
    EXPECT_FLOAT_EQ (overlay.opacity, 0.85f);
    overlay.setSize (400, 240);
    EXPECT_TRUE (writeSurfacePng (overlay, "overlay.png", juce::Colour (0xff00b8f8)));
}

TEST_F (OverlayDialogTest, OverlayHidesOnAClickOutsideItsBoxOnly)
{
    BoxedOverlay boxed;
    editor.addAndMakeVisible (boxed);
    boxed.setBounds (0, 0, 200, 120);

    struct Case
    {
        int x, y;
        bool staysOpen;
    };

    // Against the box spanning x 50..149 and y 40..99, (50, 40) and (149, 99) are its first and
    // last pixels and keep it open. (150, 70), (100, 100) and (49, 70) each lie one pixel past an
    // edge and hide it.
    const std::vector<Case> cases{
        { 50, 40, true },
        { 149, 99, true },
        { 100, 70, true },
        { 150, 70, false },
        { 100, 100, false },
        { 49, 70, false },
        { 0, 0, false },
    };

    for (const auto& c : cases)
    {
        // An earlier case may have hidden the overlay, so each click starts from a shown one.
        boxed.setVisible (true);
        // mouseDown is called directly with a press built at the case's point, not routed through
        // the desktop.
        boxed.mouseDown (pressAt (boxed, c.x, c.y));
        EXPECT_EQ (boxed.isVisible(), c.staysOpen) << c.x << ", " << c.y;
    }

    const auto image = render (boxed);
    // (20, 20) lies outside the content box, so a zero alpha there shows that only the box is
    // painted.
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0) << "nothing outside the box is painted";
    EXPECT_TRUE (writeSurfacePng (boxed, "overlay-boxed.png", juce::Colour (0xff00b8f8)));

    // A plain Overlay, with no smaller box set, stays open for clicks at both corners and at the
    // centre of its 200 x 120 bounds.
    Overlay whole;
    editor.addAndMakeVisible (whole);
    whole.setBounds (0, 0, 200, 120);

    for (const auto& [x, y] : std::vector<std::pair<int, int>>{ { 0, 0 }, { 199, 119 }, { 100, 60 } })
    {
        whole.mouseDown (pressAt (whole, x, y));
        EXPECT_TRUE (whole.isVisible()) << x << ", " << y;
    }
}

TEST_F (OverlayDialogTest, IconPathsDrawInTheirOwnBoxWhateverThePosition)
{
    TriangleIcon icon;
    const auto atOrigin = icon.createPath (0.0f, 0.0f, 20.0f, 10.0f);
    const auto elsewhere = icon.createPath (300.0f, 200.0f, 20.0f, 10.0f);
    EXPECT_EQ (atOrigin.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 10.0f));
    // The path built at (300, 200) has the same bounds as the one built at the origin.
    EXPECT_EQ (elsewhere.getBounds(), atOrigin.getBounds());
}

TEST_F (OverlayDialogTest, DialogsLayOutAt1000By600AsDesigned)
{
    // Null delegates are enough here, since only layout is checked.
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);
    host (confirm);
    host (saveAs);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> actual, expected;
    };

    // Each panel is centred in 1000 x 600: the 400 x 120 confirm panel sits at ((1000 - 400) / 2,
    // (600 - 120) / 2) = (300, 240), and the 500 x 240 save-as panel at (250, 180). Buttons split
    // the panel width around a 6-pixel gap: 197 + 6 + 197 = 400 and 247 + 6 + 247 = 500. The
    // confirm buttons end on the panel's bottom, 306 + 54 = 360. The save-as rows run title
    // 183..237, name 243..297, selector 309..351 and buttons 363..417, all inside 180..420.
    const std::vector<Case> cases{
        { "confirm panel", confirm.panelBounds.toNearestInt(), { 300, 240, 400, 120 } },
        { "message", confirm.messageLabel.getBounds(), { 300, 240, 400, 57 } },
        { "confirm button", confirm.confirmButton.getBounds(), { 300, 306, 197, 54 } },
        { "cancel button", confirm.cancelButton.getBounds(), { 503, 306, 197, 54 } },
        { "save-as panel", saveAs.panelBounds.toNearestInt(), { 250, 180, 500, 240 } },
        { "title", saveAs.titleLabel.getBounds(), { 250, 183, 500, 54 } },
        { "name field", saveAs.nameEditor.getBounds(), { 250, 243, 500, 54 } },
        { "selector", saveAs.categoriesSelector.getBounds(), { 250, 309, 500, 42 } },
        { "save button", saveAs.saveButton.getBounds(), { 250, 363, 247, 54 } },
        { "save-as cancel", saveAs.cancelButton.getBounds(), { 503, 363, 247, 54 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;

    // The dialog's categories selector lays its buttons out in a single row, and the name field's
    // font is 45 pixels high.
    EXPECT_TRUE (saveAs.categoriesSelector.singleRow);
    EXPECT_FLOAT_EQ (saveAs.nameEditor.getFont().getHeight(), 45.0f);
}

TEST_F (OverlayDialogTest, DialogsPaintTheVeilAndTheGrownPanel)
{
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);
    host (confirm);
    host (saveAs);
    // Categories are selected by their lower-case form while the labels are passed capitalised, as
    // setSelectedCategories is used throughout these tests.
    saveAs.categoriesSelector.setCategories ({ "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" });
    saveAs.categoriesSelector.setSelectedCategories ({ "double" });

    struct Case
    {
        Dialog* dialog;
        juce::Point<int> veilPoint, panelPoint, outsideGrownPanel;
    };

    // The panels grown by a tenth: (260, 228, 480, 144) and (200, 156, 600, 288).
    const std::vector<Case> cases{
        { &confirm, { 500, 100 }, { 265, 300 }, { 255, 300 } },
        { &saveAs, { 500, 100 }, { 205, 300 }, { 195, 300 } },
    };

    for (const auto& c : cases)
    {
        const auto image = render (*c.dialog);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c.veilPoint.x, c.veilPoint.y), veil, 2));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c.panelPoint.x, c.panelPoint.y), panel));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c.outsideGrownPanel.x, c.outsideGrownPanel.y), veil, 2));
    }

    EXPECT_TRUE (writeSurfacePng (confirm, "confirm-dialog-delete.png"));
    // The same dialog is written again in overwrite mode, so both looks can be compared.
    confirm.setMode (ConfirmDialog::overwriteMode);
    EXPECT_TRUE (writeSurfacePng (confirm, "confirm-dialog-overwrite.png"));
    saveAs.nameEditor.setText ("MY PRESET", true);
    // TextEditor posts its text-change notification as a message, so pending messages are
    // delivered before the dialog is drawn with the new name.
    deliverPendingMessages();
    EXPECT_TRUE (writeSurfacePng (saveAs, "save-as-dialog.png"));
}

TEST_F (OverlayDialogTest, BeforeTheFirstLayoutOnlyTheVeilIsPainted)
{
    // The base lays nothing out, so its panel stays as before any layout.
    Dialog unlaid;
    unlaid.setSize (dialogWidth, dialogHeight);
    const auto image = render (unlaid);

    EXPECT_TRUE (unlaid.panelBounds.isEmpty());
    // No pixel more opaque than the veil means that no panel or child was drawn over it.
    EXPECT_EQ (countPixels (image, [] (juce::Colour c, int, int)
                            { return c.getAlpha() > veil.getAlpha(); }),
               0);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, 300), veil, 2));

    // The dialogs themselves, not yet given a size, paint nothing at all.
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);

    for (Dialog* dialog : { static_cast<Dialog*> (&confirm), static_cast<Dialog*> (&saveAs) })
    {
        // paint is called directly onto a full 1000 x 600 canvas, so what is measured is what
        // paint draws for a dialog that was never sized.
        const auto drawn = renderWith (dialogWidth, dialogHeight, [dialog] (juce::Graphics& g)
                                       { dialog->paint (g); });
        EXPECT_TRUE (dialog->panelBounds.isEmpty());
        EXPECT_EQ (countVisiblePixels (drawn), 0);
    }
}

TEST_F (OverlayDialogTest, ZeroSizeDialogsLayOutNothing)
{
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);
    // Both dialogs are given zero size; their panels and the save-as selector must stay empty.
    confirm.setSize (0, 0);
    saveAs.setSize (0, 0);

    EXPECT_TRUE (confirm.panelBounds.isEmpty());
    EXPECT_TRUE (saveAs.panelBounds.isEmpty());
    EXPECT_TRUE (saveAs.categoriesSelector.getBounds().isEmpty());
}

TEST_F (OverlayDialogTest, ModesSwapConfirmTextMessageAndOutline)
{
    RecordingConfirmDelegate delegate;
    ConfirmDialog confirm (&delegate);
    host (confirm);

    struct Case
    {
        int mode;
        const char* button;
        const char* message;
        juce::Colour outline;
    };

    // Mode 1 is overwrite (SAVE, accent) and mode 0 is delete (DELETE, red). The sequence 1, 0, 1
    // switches in both directions, starting from the delete state checked just before the loop.
    const std::vector<Case> cases{
        { 1, "SAVE", "Are your sure you want to overwrite this preset?", accent },
        { 0, "DELETE", "Are you sure you want to delete this preset?", red },
        { 1, "SAVE", "Are your sure you want to overwrite this preset?", accent },
    };

    // A new ConfirmDialog starts in delete mode.
    EXPECT_EQ (confirm.confirmButton.getButtonText(), "DELETE");
    EXPECT_EQ (confirm.messageLabel.getText(), "Are you sure you want to delete this preset?");
    EXPECT_EQ (confirm.cancelButton.getButtonText(), "CANCEL");
    // The cancel outline is grey and, unlike the confirm button's, does not follow the mode.
    EXPECT_TRUE (coloursMatch (drawnOutline (confirm.cancelButton), juce::Colour (0xff808080)));

    for (const auto& c : cases)
    {
        confirm.setMode (c.mode);
        EXPECT_FALSE (confirm.isVisible()) << "setMode does not show the dialog";
        EXPECT_EQ (confirm.getMode(), c.mode);
        EXPECT_EQ (confirm.confirmButton.getButtonText(), c.button);
        EXPECT_EQ (confirm.messageLabel.getText(), c.message);
        // The outline is read from the button's textColourOnId and then checked again as drawn, so
        // both the colour setting and the painted edge must follow the mode.
        EXPECT_EQ (confirm.confirmButton.findColour (juce::TextButton::textColourOnId), c.outline);
        EXPECT_TRUE (coloursMatch (drawnOutline (confirm.confirmButton), c.outline)) << "mode " << c.mode;
    }

    confirm.setVisible (true);
    // The last case left mode 1, so the delegate receives 1; with answer true, the dialog hides.
    click (confirm.confirmButton);
    EXPECT_EQ (delegate.modes, std::vector<int>{ 1 });
    EXPECT_FALSE (confirm.isVisible());
}

TEST_F (OverlayDialogTest, CancelHidesEitherDialogWithoutACall)
{
    RecordingConfirmDelegate confirmDelegate;
    RecordingSaveAsDelegate saveAsDelegate;
    ConfirmDialog confirm (&confirmDelegate);
    SaveAsDialog saveAs (&saveAsDelegate);
    host (confirm);
    host (saveAs);

    confirm.setVisible (true);
    click (confirm.cancelButton);
    saveAs.setVisible (true);
    // Text in the name field does not change that cancelling makes no delegate call.
    type (saveAs.nameEditor, "KEPT");
    click (saveAs.cancelButton);

    EXPECT_FALSE (confirm.isVisible());
    EXPECT_FALSE (saveAs.isVisible());
    EXPECT_TRUE (confirmDelegate.modes.empty());
    EXPECT_TRUE (saveAsDelegate.names.empty());
}

TEST_F (OverlayDialogTest, WithoutADelegateConfirmingLeavesTheDialogOpen)
{
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);
    host (confirm);
    host (saveAs);

    // With no delegate, neither confirm nor save nor Return in the name field can succeed, so both
    // dialogs stay shown.
    confirm.setVisible (true);
    click (confirm.confirmButton);
    saveAs.setVisible (true);
    type (saveAs.nameEditor, "NAME");
    click (saveAs.saveButton);
    pressReturn (saveAs.nameEditor);

    EXPECT_TRUE (confirm.isVisible());
    EXPECT_TRUE (saveAs.isVisible());
}

// Keyboard focus needs a window on the desktop, which this X server cannot give JUCE (no
// window-manager atoms); what is checked here is the order that showing sets up.
TEST_F (OverlayDialogTest, ShowingBringsTheDialogAndItsConfirmButtonOrNameFieldToTheFront)
{
    ConfirmDialog confirm (nullptr);
    SaveAsDialog saveAs (nullptr);
    juce::Component sibling;
    host (confirm);
    host (saveAs);
    editor.addAndMakeVisible (sibling);

    // JUCE paints the last child above its siblings, so topmost tells which component showing
    // brought forward.
    const auto topmost = [] (juce::Component& parent)
    { return parent.getChildComponent (parent.getNumChildComponents() - 1); };

    confirm.setVisible (true);
    // The sibling was added after confirm, so confirm being topmost shows that setVisible (true)
    // brought it to the front.
    EXPECT_EQ (topmost (editor), &confirm);
    // Inside the dialog, the confirm button is brought in front of the other children.
    EXPECT_EQ (topmost (confirm), &confirm.confirmButton);

    editor.addAndMakeVisible (sibling);
    saveAs.setVisible (true);
    EXPECT_EQ (topmost (editor), &saveAs);
    // For the save-as dialog it is the name field that comes to the front, and the field is set to
    // want keyboard focus.
    EXPECT_EQ (topmost (saveAs), &saveAs.nameEditor);
    EXPECT_TRUE (saveAs.nameEditor.getWantsKeyboardFocus());
}

TEST_F (OverlayDialogTest, SaveIsEnabledExactlyWhileTheNameFieldHoldsACharacter)
{
    RecordingSaveAsDelegate delegate;
    SaveAsDialog saveAs (&delegate);
    host (saveAs);
    saveAs.setVisible (true);

    // A new save-as dialog has an empty name, so save starts disabled.
    EXPECT_FALSE (saveAs.saveButton.isEnabled());
    EXPECT_EQ (saveAs.nameEditor.getTextToShowWhenEmpty(), "ENTER PRESET NAME...");
    EXPECT_EQ (saveAs.titleLabel.getText(), "Save preset as...");

    pressReturn (saveAs.nameEditor);
    EXPECT_TRUE (delegate.names.empty()) << "return on an empty field is ignored";

    // Any character enables save, a lone space included, and removing it disables save again.
    type (saveAs.nameEditor, " ");
    EXPECT_TRUE (saveAs.saveButton.isEnabled()) << "one space is a name";
    backspace (saveAs.nameEditor);
    EXPECT_FALSE (saveAs.saveButton.isEnabled());

    // Text set by code with a change notification also enables and disables save, once the posted
    // notification is delivered.
    saveAs.nameEditor.setText ("FROM THE OWNER", true);
    deliverPendingMessages();
    EXPECT_TRUE (saveAs.saveButton.isEnabled());
    saveAs.nameEditor.setText ({}, true);
    deliverPendingMessages();
    EXPECT_FALSE (saveAs.saveButton.isEnabled());
}

TEST_F (OverlayDialogTest, ReturnOrSaveHandsOverNameAndCategoriesAndHidesOnceSaved)
{
    struct Case
    {
        bool viaReturn;
        juce::String name;
    };

    // One case confirms with Return in the name field and the other with the save button; each
    // uses a new dialog and a new delegate.
    for (const auto& c : std::vector<Case>{ { true, "LEAD" }, { false, "BASS" } })
    {
        RecordingSaveAsDelegate delegate;
        SaveAsDialog saveAs (&delegate);
        host (saveAs);
        saveAs.categoriesSelector.setCategories ({ "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" });
        saveAs.setVisible (true);
        type (saveAs.nameEditor, c.name);
        // The delegate gets the categories in the order they were selected here, midi before tune,
        // not in the selector's label order.
        saveAs.categoriesSelector.setSelectedCategories ({ "midi", "tune" });

        if (c.viaReturn)
            pressReturn (saveAs.nameEditor);
        else
            click (saveAs.saveButton);

        EXPECT_EQ (delegate.names, std::vector<juce::String>{ c.name });
        EXPECT_EQ (delegate.categoryLists, std::vector<std::vector<juce::String>>{ (std::vector<juce::String>{ "midi", "tune" }) });
        EXPECT_FALSE (saveAs.isVisible());
        // Takes the dialog off the editor before the dialog is destroyed at the end of the
        // iteration.
        editor.removeAllChildren();
    }
}

TEST_F (OverlayDialogTest, AFailedSaveKeepsTheDialogOpenWithWhatWasEntered)
{
    RecordingSaveAsDelegate delegate;
    delegate.answer = false;
    SaveAsDialog saveAs (&delegate);
    host (saveAs);
    saveAs.categoriesSelector.setCategories ({ "Tune", "Double" });
    saveAs.setVisible (true);
    type (saveAs.nameEditor, "TAKEN");
    // The second button is the Double category; its selection is stored as "double".
    click (saveAs.categoriesSelector.getButtons()[1].operator*());

    click (saveAs.saveButton);

    EXPECT_EQ (delegate.names, std::vector<juce::String>{ "TAKEN" });
    EXPECT_TRUE (saveAs.isVisible());
    EXPECT_EQ (saveAs.nameEditor.getText(), "TAKEN");
    // A false answer leaves the name, the categories and the enabled save button as they were, so
    // the user can retry.
    EXPECT_EQ (saveAs.categoriesSelector.selectedCategories, std::vector<juce::String>{ "double" });
    EXPECT_TRUE (saveAs.saveButton.isEnabled());

    // The failure reason replaces the title until a retry succeeds and the dialog hides with its
    // normal title back.
    saveAs.showFailure ("The preset folder can't be written.");
    delegate.answer = true;
    pressReturn (saveAs.nameEditor);
    EXPECT_FALSE (saveAs.isVisible());
    EXPECT_EQ (saveAs.titleLabel.getText(), "Save preset as...") << "a retry that worked leaves no stale reason";
}
TEST_F (OverlayDialogTest, AFailedConfirmKeepsTheDialogOpenWithTheReasonInRedUntilCancelled)
{
    RecordingConfirmDelegate delegate;
    delegate.answer = false;
    ConfirmDialog confirm (&delegate);
    host (confirm);
    confirm.setMode (ConfirmDialog::deleteMode);
    confirm.setVisible (true);

    // The confirm fails, so the dialog stays visible, and the caller then posts the reason with
    // showFailure.
    click (confirm.confirmButton);
    ASSERT_TRUE (confirm.isVisible());
    confirm.showFailure ("The file could not be deleted.");
    EXPECT_EQ (confirm.messageLabel.getText(), "The file could not be deleted.");
    EXPECT_EQ (confirm.messageLabel.findColour (juce::Label::textColourId), red);

    // Cancel hides the dialog and restores the mode's message and colour; the delegate was called
    // once, with mode 0.
    click (confirm.cancelButton);
    EXPECT_FALSE (confirm.isVisible());
    EXPECT_EQ (confirm.messageLabel.getText(), "Are you sure you want to delete this preset?");
    EXPECT_NE (confirm.messageLabel.findColour (juce::Label::textColourId), red);
    EXPECT_EQ (delegate.modes, std::vector<int>{ 0 });

    // A retry that works hides the dialog without leaving the reason for the next request.
    confirm.setVisible (true);
    click (confirm.confirmButton);
    confirm.showFailure ("The file could not be deleted.");
    delegate.answer = true;
    click (confirm.confirmButton);
    EXPECT_FALSE (confirm.isVisible());
    EXPECT_EQ (confirm.messageLabel.getText(), "Are you sure you want to delete this preset?");
}

TEST_F (OverlayDialogTest, ASaveFailureReplacesTheTitleUntilTheNameIsEditedOrTheDialogCancelled)
{
    SaveAsDialog saveAs (nullptr);
    host (saveAs);
    saveAs.setVisible (true);

    // The failure is cleared either by typing into the name field or by cancelling; each is tried
    // after the failure is set afresh.
    const std::vector<std::function<void()>> clearers{ [&]
                                                       { type (saveAs.nameEditor, "X"); },
                                                       [&]
                                                       { click (saveAs.cancelButton); } };

    for (const auto& clear : clearers)
    {
        saveAs.showFailure ("The name can't be a file name.");
        EXPECT_EQ (saveAs.titleLabel.getText(), "The name can't be a file name.");
        EXPECT_EQ (saveAs.titleLabel.findColour (juce::Label::textColourId), red);

        clear();
        EXPECT_EQ (saveAs.titleLabel.getText(), "Save preset as...");
        // The title goes back to its normal text and loses the red.
        EXPECT_NE (saveAs.titleLabel.findColour (juce::Label::textColourId), red);
    }
}
} // namespace

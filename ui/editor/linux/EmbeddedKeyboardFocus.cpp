// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/EmbeddedKeyboardFocus.h"
#include "ui/editor/linux/HostWindows.h"

using namespace HostWindows;

namespace
{
juce::TextEditor* textFieldAt (juce::Component* component)
{
    if (auto* field = dynamic_cast<juce::TextEditor*> (component))
        return field;

    return component != nullptr ? component->findParentComponentOfClass<juce::TextEditor>() : nullptr;
}

/** The time of the mouse press being handled now, or of the last one. */
juce::Time lastPressTime()
{
    return juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
}
} // namespace

/** Moves the X input focus onto the editor's window while a text field is meant to have
    the keyboard, and back to the host's once none is. */
class EmbeddedKeyboardFocus::Watcher final : public juce::MouseListener,
                                             public juce::TextEditor::Listener,
                                             private juce::AsyncUpdater,
                                             private juce::Timer
{
public:
    explicit Watcher (juce::Component& e)
        : editor (e)
    {
        editor.addMouseListener (this, true);
        juce::Desktop::getInstance().addGlobalMouseListener (&menus);
    }

    ~Watcher() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&menus);
        cancelPendingUpdate();
        stopTimer();
        editor.removeMouseListener (this);
        release();
        giveBack();
    }

    /** The field has the keyboard from now on, until the user is done with it. */
    void hold (juce::TextEditor& field)
    {
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        wantedField = &field;
        heldForPress = lastPressTime();
        retries = 0;
        field.addListener (this);
        take (field);
    }

    void focusMoved()
    {
        if (handling)
            return;

        const juce::ScopedValueSetter<bool> busy (handling, true);
        check();
    }

    void mouseEnter (const juce::MouseEvent&) override
    {
        // Before the framework moves the focus for a click, where the host keeps it, to
        // give it back there at once after the click.
        if (returnWindow == 0)
            noteHostFocus();
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (auto* field = editableFieldAt (event.originalComponent))
        {
            hold (*field);
            return;
        }

        // The press opened a field for typing (a right click opens the control editor):
        // the field keeps the keyboard.
        if (usableWantedField() != nullptr && heldForPress == event.mouseDownTime)
            return;

        // Any other press is not for typing. The framework moved the X input focus onto the
        // window for it: the host gets it back at once, so that keys typed right after the
        // click are the host's shortcuts.
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        giveBack();
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        // What the click did (a browser that opened, say) may have moved the focus onto the
        // window again, with no field to type into.
        focusMoved();
    }

    void textEditorReturnKeyPressed (juce::TextEditor&) override { doneTyping(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { doneTyping(); }

private:
    /** Sees the clicks on the windows the editor opens outside its own, its drop-down
        menus: once a menu closes, the framework moves the X input focus back onto the
        editor's window for the part the menu belonged to. */
    struct MenuClicks final : public juce::MouseListener
    {
        explicit MenuClicks (Watcher& w)
            : watcher (w)
        {
        }

        void mouseUp (const juce::MouseEvent& event) override
        {
            if (event.eventComponent != &watcher.editor && ! watcher.editor.isParentOf (event.eventComponent))
                watcher.lookAgainForAWhile();
        }

        Watcher& watcher;
    };

    /** The checks go on for a while, as after a field took the keyboard. */
    void lookAgainForAWhile()
    {
        takenAt = juce::Time::getMillisecondCounter();
        startTimer (recheckMs);
    }

    /** Keys typed from now on are the host's, also while the field's owner carries out
        what Return asked for. */
    void doneTyping()
    {
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        giveBack();
    }

    /** One try at moving the focus to the field; the host may take it back for the same
        click, which the checks that follow see. */
    void take (juce::TextEditor& field)
    {
        if (const auto window = embeddedWindow())
            moveInputFocusTo (window);

        // Keys typed right after the click may already wait behind it, and the framework
        // reads them before anything posted now: the field takes them from here on.
        field.grabKeyboardFocus();

        // The focus events of the move come later, and a host or window manager still
        // handling the click may move the focus to a window of its own after them: the
        // field's hold is looked at again until that is over.
        triggerAsyncUpdate();
        lookAgainForAWhile();
    }

    void handleAsyncUpdate() override
    {
        focusMoved();
    }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounter() - takenAt > takeBackWindowMs)
            stopTimer();

        focusMoved();
    }

    void check()
    {
        // The framework moves the keyboard for a press before the press reaches the
        // listeners; what the press means for the keyboard is settled there.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            return;

        if (auto* field = usableWantedField())
        {
            if (! windowHasInputFocus())
            {
                if (juce::Time::getMillisecondCounter() - takenAt < takeBackWindowMs && retries < mostRetries)
                {
                    ++retries;
                    take (*field);
                }
                else
                {
                    // Later than the click's handling it is the user who took the keyboard
                    // elsewhere.
                    release();
                }

                return;
            }

            // On a focus gain the framework gives the keyboard back to whichever part had it
            // when the focus last left, which may be a field hidden behind the one shown.
            if (juce::Component::getCurrentlyFocusedComponent() != field)
                field->grabKeyboardFocus();

            return;
        }

        release();
        giveBack();
    }

    /** The field meant to have the keyboard while it can take typing: shown, editable and
        not covered by anything else. */
    juce::TextEditor* usableWantedField() const
    {
        auto* field = wantedField.getComponent();

        if (field == nullptr || editableFieldAt (field) != field || ! field->isShowing())
            return nullptr;

        const auto centre = editor.getLocalPoint (field, field->getLocalBounds().getCentre());
        auto* atCentre = editor.getComponentAt (centre);
        return atCentre == field || field->isParentOf (atCentre) ? field : nullptr;
    }

    juce::TextEditor* editableFieldAt (juce::Component* component) const
    {
        auto* field = textFieldAt (component);
        return field != nullptr && editor.isParentOf (field) && field->isEnabled() && ! field->isReadOnly() ? field : nullptr;
    }

    void release()
    {
        if (auto* field = wantedField.getComponent())
            field->removeListener (this);

        wantedField = nullptr;
    }

    /** Notes the window holding the X input focus when it is the host's, inside the
        top-level window the editor sits in. */
    void noteHostFocus()
    {
        const auto window = embeddedWindow();

        if (window == 0)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (isHostWindowToReturnTo (focused, window))
            returnWindow = focused;
    }

    /** Puts the X input focus on the editor's window, noting where it comes from. */
    void moveInputFocusTo (XWindow window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (isHostWindowToReturnTo (focused, window))
            returnWindow = focused;

        // Set even where the framework moved the focus for the click already: it stamps the
        // move with the click's time, as do the window manager and the host handling the
        // same click, and on a busy machine theirs may come later. At the server's present
        // time, a request stamped with the click's time no longer takes the focus away.
        x11().xSetInputFocus (display(), window, RevertToParent, CurrentTime);
        x11().xSync (display(), False);
    }

    /** With the X input focus on a window around the editor's (the host's top-level, or
        the socket the editor sits in), the server sends each key to the window under the
        pointer inside it: to the editor's window, while the pointer is over it. */
    static bool sendsKeysTo (XWindow focused, XWindow window)
    {
        return isInside (focused, window) || isInside (window, focused);
    }

    /** A window of the host's own, in the top-level the editor sits in, that keys typed
        over the editor reach: neither the editor's window nor one around it. */
    static bool isHostWindowToReturnTo (XWindow focused, XWindow window)
    {
        return focused != 0 && ! sendsKeysTo (focused, window) && isInside (focused, topLevelOf (window));
    }

    /** The editor's X window while a host's window holds it, else 0. */
    XWindow hostedWindow() const
    {
        auto* peer = editor.getPeer();

        if (peer == nullptr || display() == nullptr)
            return 0;

        const auto window = reinterpret_cast<XWindow> (peer->getNativeHandle());
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return parentOf (window) != 0 ? window : 0;
    }

    /** The hosted window while it shows. */
    XWindow embeddedWindow() const
    {
        const auto window = hostedWindow();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return isViewable (window) ? window : 0;
    }

    bool windowHasInputFocus() const
    {
        if (const auto window = embeddedWindow())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto focused = focusWindow();
            return focused != 0 && isInside (focused, window);
        }

        auto* peer = editor.getPeer();
        return peer != nullptr && peer->isFocused();
    }

    /** No field of the editor keeps the keyboard (it would take it again when the input
        focus returns some day), and the focus goes to the host's window the editor sits in,
        unless it is elsewhere already. */
    void giveBack()
    {
        const auto window = hostedWindow();

        if (window == 0)
            return;

        if (auto* field = textFieldAt (juce::Component::getCurrentlyFocusedComponent()); field != nullptr && editor.isParentOf (field))
            field->giveAwayKeyboardFocus();

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (focused == 0 || ! sendsKeysTo (focused, window))
            return;

        const auto topLevel = topLevelOf (window);

        if (isViewable (returnWindow) && isHostWindowToReturnTo (returnWindow, window))
        {
            x11().xSetInputFocus (display(), returnWindow, RevertToParent, CurrentTime);
        }
        else
        {
            returnWindow = 0;
            askToTakeFocus (topLevel);
        }

        x11().xFlush (display());
    }

    static constexpr int mostRetries = 3;
    static constexpr int recheckMs = 50;
    static constexpr juce::uint32 takeBackWindowMs = 500;

    juce::Component& editor;
    bool handling = false;
    int retries = 0;
    XWindow returnWindow = 0;
    juce::uint32 takenAt = 0;
    juce::Time heldForPress;
    juce::Component::SafePointer<juce::TextEditor> wantedField;
    MenuClicks menus{ *this };
};

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component& editor)
    : watcher (std::make_unique<Watcher> (editor))
{
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus() = default;

void EmbeddedKeyboardFocus::grab (juce::TextEditor& field)
{
    watcher->hold (field);
}

void EmbeddedKeyboardFocus::focusMoved()
{
    watcher->focusMoved();
}

// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/EmbeddedKeyboardFocus.h"
#include "ui/editor/linux/HostWindows.h"
#include "ui/framework/overlays/Dialog.h"
#include "ui/framework/overlays/Overlay.h"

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

/** Moves the X input focus onto the editor's window while a part is meant to have the
    keyboard (a text field, a dialog's default button, a drop-down's menu), and back to the
    host's once none is. */
class EmbeddedKeyboardFocus::Watcher final : public juce::MouseListener,
                                             public juce::TextEditor::Listener,
                                             public juce::KeyListener,
                                             private juce::FocusChangeListener,
                                             private juce::AsyncUpdater,
                                             private juce::Timer
{
public:
    explicit Watcher (juce::Component& e)
        : editor (e)
    {
        editor.addMouseListener (this, true);
        juce::Desktop::getInstance().addGlobalMouseListener (&menus);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~Watcher() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        juce::Desktop::getInstance().removeGlobalMouseListener (&menus);
        cancelPendingUpdate();
        stopTimer();
        secondStamp.stopTimer();
        editor.removeMouseListener (this);
        release();
        giveBack();
    }

    /** The part has the keyboard from now on, until the user is done with it. */
    void hold (juce::Component& part)
    {
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        held = &part;
        heldForPress = lastPressTime();
        retries = 0;

        if (auto* field = dynamic_cast<juce::TextEditor*> (&part))
            field->addListener (this);
        else if (! isMenu (part))
            part.addKeyListener (this);

        take (part);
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
        // give it back there after the click.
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

        // The press opened a part for keys (a right click opens the control editor): the
        // part keeps the keyboard.
        if (usableHeldPart() != nullptr && heldForPress == event.mouseDownTime)
            return;

        // A press beside the field in what it belongs to (a dialog's pills, buttons or
        // empty space) leaves it the keyboard. The window manager may move the focus to
        // the host's window for the same click: taken now, the focus stays.
        if (auto* part = usableHeldPart(); part != nullptr && keepsHeldField (event.originalComponent))
        {
            const juce::ScopedValueSetter<bool> busy (handling, true);
            take (*part);
            return;
        }

        // Any other press is not for typing. The framework moved the X input focus onto the
        // window for it: the host gets it back once the click has done what it does, unless
        // that opened a part for keys (SAVE AS): asked now, the host could take the focus
        // after that part took it.
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        lookAgainForAWhile();
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        // What the click did (a browser that opened, say) may have moved the focus onto the
        // window again, with no part to type into.
        focusMoved();
    }

    void textEditorReturnKeyPressed (juce::TextEditor&) override { doneTyping(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { doneTyping(); }

    /** Return and Escape answer a question held for them (its default button): the keys
        after them are the host's, also while the answer is carried out. */
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey))
            doneTyping();

        return false;
    }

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

    /** The checks go on for a while, as after a part took the keyboard; a menu's for as
        long as it is open, and more often, as nothing else tells of a click outside it. */
    void lookAgainForAWhile()
    {
        takenAt = juce::Time::getMillisecondCounter();
        startTimer (holdsMenu() ? menuRecheckMs : recheckMs);
    }

    /** Keys typed from now on are the host's, also while the field's owner carries out
        what Return asked for. Carrying it out may move the focus onto the window again (a
        list brought to the front with the keyboard): the checks go on for a while. */
    void doneTyping()
    {
        const juce::ScopedValueSetter<bool> busy (handling, true);
        release();
        giveBack();
        lookAgainForAWhile();
    }

    /** The framework moved the keyboard, also onto the editor itself as its window gained
        the focus, which no part of it tells. */
    void globalFocusChanged (juce::Component*) override
    {
        focusMoved();
    }

    /** One try at moving the focus to the part; the host may take it back for the same
        click, which the checks that follow see. */
    void take (juce::Component& part)
    {
        if (const auto window = embeddedWindow())
            moveInputFocusTo (window);

        // Keys typed right after the click may already wait behind it, and the framework
        // reads them before anything posted now: the part takes them from here on. A menu
        // takes no focus of its own: being modal, it gets the keys the window gets.
        if (part.getWantsKeyboardFocus())
            part.grabKeyboardFocus();

        // The focus events of the move come later, and a host or window manager still
        // handling the click may move the focus after them: the hold is looked at again
        // until that is over.
        triggerAsyncUpdate();
        lookAgainForAWhile();
    }

    void handleAsyncUpdate() override
    {
        focusMoved();
    }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounter() - takenAt > takeBackWindowMs && ! holdsMenu())
            stopTimer();

        focusMoved();
    }

    void check()
    {
        // The framework moves the keyboard for a press before the press reaches the
        // listeners; what the press means for the keyboard is settled there.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            return;

        auto* part = usableHeldPart();

        if (part == nullptr)
        {
            release();
            giveBack();
            return;
        }

        if (! windowHasInputFocus() && ! menuHasInputFocus (*part))
        {
            keepOrLetGo (*part);
            return;
        }

        if (isMenu (*part))
        {
            if (pressedOutsideEditorAnd (*part))
                juce::PopupMenu::dismissAllActiveMenus();

            return;
        }

        // On a focus gain the framework gives the keyboard back to whichever part had it
        // when the focus last left, which may be a field hidden behind the one shown.
        if (part->getWantsKeyboardFocus() && juce::Component::getCurrentlyFocusedComponent() != part)
            part->grabKeyboardFocus();
    }

    /** The X input focus has left the editor's window while the part holds the keyboard.
        On a window of the host's or of another application it is where the user put it:
        the part lets go, and an open menu closes, as a click outside it would. Taken back
        only from nowhere (a window that closed, say), while the hold is new. */
    void keepOrLetGo (juce::Component& part)
    {
        if (isFocusNowhere() && juce::Time::getMillisecondCounter() - takenAt < takeBackWindowMs && retries < mostRetries)
        {
            ++retries;
            take (part);
            return;
        }

        // A request for the focus stamped no later than the part's own move (the window
        // manager's or the host's for the same click, the host's answer to an earlier
        // request) may land after the move: the move is stamped again once the server's
        // clock has moved on.
        if (awaitsSecondStamp() && isFocusInHostTopLevel())
            return;

        // A window manager moves the focus to the host's window for a press on the editor
        // before the press reaches it: where that press lands decides. A menu the editor
        // opened is the editor's own: JUCE may place it over the spot that was clicked.
        if (isPointerOverOwnWindow (part))
            return;

        if (isMenu (part))
            juce::PopupMenu::dismissAllActiveMenus();

        release();
    }

    /** The part meant to have the keyboard while it can take keys: a menu until it goes;
        a part of the editor while shown, enabled, editable and not covered by anything
        else. */
    juce::Component* usableHeldPart() const
    {
        auto* part = held.getComponent();

        if (part == nullptr || isMenu (*part))
            return part;

        if (! editor.isParentOf (part) || ! part->isShowing() || ! part->isEnabled())
            return nullptr;

        if (auto* field = dynamic_cast<juce::TextEditor*> (part); field != nullptr && field->isReadOnly())
            return nullptr;

        const auto centre = editor.getLocalPoint (part, part->getLocalBounds().getCentre());
        auto* atCentre = editor.getComponentAt (centre);
        return atCentre == part || part->isParentOf (atCentre) ? part : nullptr;
    }

    /** A window of its own the editor opened: a drop-down's menu. */
    bool isMenu (const juce::Component& part) const
    {
        return part.isOnDesktop() && ! editor.isParentOf (&part);
    }

    bool holdsMenu() const
    {
        auto* part = held.getComponent();
        return part != nullptr && isMenu (*part);
    }

    /** A press beside the held field in what it belongs to: anywhere in a dialog, or on
        an overlay's empty space or category pills (the browser's search). */
    bool keepsHeldField (juce::Component* pressed) const
    {
        auto* field = dynamic_cast<juce::TextEditor*> (held.getComponent());

        if (field == nullptr || pressed == nullptr)
            return false;

        if (auto* dialog = field->findParentComponentOfClass<Dialog>())
            return dialog == pressed || dialog->isParentOf (pressed);

        auto* overlay = field->findParentComponentOfClass<Overlay>();
        const auto isPill = dynamic_cast<CategoriesSelector*> (pressed) != nullptr || pressed->findParentComponentOfClass<CategoriesSelector>() != nullptr;
        return overlay != nullptr && (overlay == pressed || (overlay->isParentOf (pressed) && isPill));
    }

    /** A mouse button is down outside the editor's window and the menu: on a window of the
        host's that keeps the X input focus where it is. */
    bool pressedOutsideEditorAnd (const juce::Component& menu) const
    {
        if (display() == nullptr)
            return false;

        XWindow root = 0, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned int buttons = 0;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            root = x11().xDefaultRootWindow (display());

            if (x11().xQueryPointer (display(), root, &root, &child, &x, &y, &windowX, &windowY, &buttons) == False)
                return false;
        }

        if ((buttons & (Button1Mask | Button2Mask | Button3Mask)) == 0)
            return false;

        const auto at = juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));
        return ! menu.getScreenBounds().contains (at) && ! editor.getScreenBounds().contains (at);
    }

    void release()
    {
        auto* part = held.getComponent();

        if (auto* field = dynamic_cast<juce::TextEditor*> (part))
            field->removeListener (this);
        else if (part != nullptr)
            part->removeKeyListener (this);

        const auto wasMenu = part != nullptr && isMenu (*part);
        held = nullptr;

        // Once a menu has closed the framework moves the focus back onto the window for
        // the part it belonged to: the checks go on to give it back after that.
        if (wasMenu)
            lookAgainForAWhile();
    }

    juce::TextEditor* editableFieldAt (juce::Component* component) const
    {
        auto* field = textFieldAt (component);
        return field != nullptr && editor.isParentOf (field) && field->isEnabled() && ! field->isReadOnly() ? field : nullptr;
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
        const auto stamp = clock.now();

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto focused = focusWindow();

            if (isHostWindowToReturnTo (focused, window))
                returnWindow = focused;

            // Set even where the framework moved the focus for the click already: it stamps
            // the move with the click's time, as do the window manager and the host handling
            // the same click, and on a busy machine theirs may come later, as may the host's
            // answer to an earlier request to take the focus. Stamped with the server's time
            // now, this move outlasts all of those stamped earlier; a click the user makes
            // after it still wins.
            x11().xSetInputFocus (display(), window, RevertToParent, stamp);
            x11().xFlush (display());
        }

        // Those stamped in the same millisecond would still win: the move is stamped again
        // once the server's clock has moved on, without keeping the host's thread waiting.
        stampAgainAfter (stamp);
    }

    void stampAgainAfter (::Time stamp)
    {
        if (stamp == CurrentTime)
        {
            secondStamp.stopTimer();
            return;
        }

        firstStamp = stamp;
        firstStampedAt = juce::Time::getMillisecondCounter();
        secondStamp.startTimer (secondStampLookMs);
    }

    bool awaitsSecondStamp() const
    {
        return secondStamp.isTimerRunning();
    }

    /** Once the server's clock is past the first stamp, moves the focus onto the editor's
        window again, stamped with that later time, where it still is or where a request
        for the host's window stamped no later than the first move took it: in the
        millisecond or two since, the user cannot have put it there. */
    void stampAgain()
    {
        const auto window = embeddedWindow();

        if (usableHeldPart() == nullptr || window == 0 || juce::Time::getMillisecondCounter() - firstStampedAt > takeBackWindowMs)
        {
            secondStamp.stopTimer();
            return;
        }

        const auto time = clock.now();

        if (time != CurrentTime && ! isLater (time, firstStamp))
            return;

        secondStamp.stopTimer();

        if (time == CurrentTime)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (focused == 0 || isInside (focused, topLevelOf (window)))
        {
            x11().xSetInputFocus (display(), window, RevertToParent, time);
            x11().xFlush (display());
        }
    }

    /** Looks at the server's clock on the message thread until it has moved past the
        first stamp. */
    struct SecondStamp final : public juce::Timer
    {
        explicit SecondStamp (Watcher& w)
            : watcher (w)
        {
        }

        void timerCallback() override { watcher.stampAgain(); }

        Watcher& watcher;
    };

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

    /** The part's own X window while it is a menu of the editor's, else 0: where JUCE puts
        a menu over the spot that was clicked, the pointer is over it and the framework
        may move the X input focus onto it. */
    XWindow menuWindowOf (const juce::Component& part) const
    {
        auto* peer = isMenu (part) ? part.getPeer() : nullptr;
        return peer != nullptr ? reinterpret_cast<XWindow> (peer->getNativeHandle()) : XWindow{ 0 };
    }

    /** The window is inside the editor's, or inside the part's while it is a menu of the
        editor's. */
    bool isOwnWindow (XWindow window, const juce::Component& part) const
    {
        const auto editorWindow = embeddedWindow();
        const auto menuWindow = menuWindowOf (part);
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return window != 0 && ((editorWindow != 0 && isInside (window, editorWindow)) || (menuWindow != 0 && isInside (window, menuWindow)));
    }

    /** The pointer is over the editor's window or over the part's menu: not over a window
        of someone else's on top of them. */
    bool isPointerOverOwnWindow (const juce::Component& part) const
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return isOwnWindow (windowUnderPointer(), part);
    }

    /** The X input focus is on a window of the host's top-level the editor sits in. */
    bool isFocusInHostTopLevel() const
    {
        const auto window = embeddedWindow();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();
        return window != 0 && focused != 0 && isInside (focused, topLevelOf (window));
    }

    static bool isFocusNowhere()
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return focusWindow() == 0;
    }

    /** The X input focus is on the part's own window while it is a menu of the editor's. */
    bool menuHasInputFocus (const juce::Component& part) const
    {
        const auto menuWindow = menuWindowOf (part);

        if (menuWindow == 0)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return isInside (focusWindow(), menuWindow);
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

        // Not a field only: a part that keeps the keyboard takes it back onto the window for
        // its dialog or list when that hides (the framework hands it to the parent).
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && (focused == &editor || editor.isParentOf (focused)))
            focused->giveAwayKeyboardFocus();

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
            // Stamped now, the host's answer has no effect once a part took the focus
            // again or the user clicked somewhere, however late it comes.
            askToTakeFocus (topLevel, clock.now());
        }

        x11().xFlush (display());
    }

    static constexpr int mostRetries = 3;
    static constexpr int secondStampLookMs = 1;
    static constexpr int recheckMs = 50;
    static constexpr int menuRecheckMs = 20;
    static constexpr juce::uint32 takeBackWindowMs = 500;

    juce::Component& editor;
    bool handling = false;
    int retries = 0;
    XWindow returnWindow = 0;
    juce::uint32 takenAt = 0;
    juce::Time heldForPress;
    juce::Component::SafePointer<juce::Component> held;
    MenuClicks menus{ *this };
    ServerClock clock;
    ::Time firstStamp = CurrentTime;
    juce::uint32 firstStampedAt = 0;
    SecondStamp secondStamp{ *this };
};

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component& editor)
    : watcher (std::make_unique<Watcher> (editor))
{
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus() = default;

void EmbeddedKeyboardFocus::grab (juce::Component& part)
{
    watcher->hold (part);
}

void EmbeddedKeyboardFocus::focusMoved()
{
    watcher->focusMoved();
}

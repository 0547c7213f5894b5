// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/EmbeddedKeyboardFocus.h"

namespace
{
using XWindow = ::Window;

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* display()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** The window's parent, or 0 when it is a top-level window or gone. */
XWindow parentOf (XWindow window)
{
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned int count = 0;

    if (x11().xQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x11().xFree (children);

    return parent == root ? 0 : parent;
}

bool isInside (XWindow window, XWindow ancestor)
{
    for (auto w = window; w != 0; w = parentOf (w))
        if (w == ancestor)
            return true;

    return false;
}

bool isClientWindow (XWindow window)
{
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_STATE");
    const juce::XWindowSystemUtilities::GetXProperty property (display(), window, wmState, 0, 1, false, wmState);
    return wmState != None && property.success && property.actualType == wmState;
}

/** The host's top-level window holding this one: the one the window manager manages (it
    may sit in a frame of the manager's own), else the outermost below the root. */
XWindow topLevelOf (XWindow window)
{
    auto top = window;

    for (auto w = window; w != 0; w = parentOf (w))
    {
        if (isClientWindow (w))
            return w;

        top = w;
    }

    return top;
}

/** Hands the focus to a top-level window: it goes to the window itself, and a client that
    keeps its focus on a window of its own inside (as GTK does) is asked to move it there. */
void askToTakeFocus (XWindow topLevel)
{
    x11().xSetInputFocus (display(), topLevel, RevertToParent, CurrentTime);

    const auto protocols = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_PROTOCOLS");
    const auto takeFocus = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_TAKE_FOCUS");

    if (protocols == None || takeFocus == None)
        return;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = topLevel;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (takeFocus);
    event.xclient.data.l[1] = CurrentTime;
    x11().xSendEvent (display(), topLevel, False, NoEventMask, &event);
}

bool isViewable (XWindow window)
{
    XWindowAttributes attributes{};
    return window != 0 && x11().xGetWindowAttributes (display(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

XWindow focusWindow()
{
    XWindow focused = 0;
    int revert = 0;
    x11().xGetInputFocus (display(), &focused, &revert);
    return focused == PointerRoot ? 0 : focused;
}

juce::TextEditor* textFieldAt (juce::Component* component)
{
    if (auto* field = dynamic_cast<juce::TextEditor*> (component))
        return field;

    return component != nullptr ? component->findParentComponentOfClass<juce::TextEditor>() : nullptr;
}
} // namespace

/** Moves the X input focus onto the editor's window for a text field and back to the host
    once no text field of the editor has the keyboard. */
class EmbeddedKeyboardFocus::Watcher final : public juce::MouseListener,
                                             public juce::FocusChangeListener,
                                             public juce::TextEditor::Listener,
                                             private juce::AsyncUpdater
{
public:
    explicit Watcher (juce::Component& e)
        : editor (e)
    {
        editor.addMouseListener (this, true);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~Watcher() override
    {
        cancelPendingUpdate();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        editor.removeMouseListener (this);
        stopListening();
        giveBack();
    }

    /** Takes the X input focus onto the editor's window for the field, which gets the
        keyboard once the window has handled the focus events; false where the editor's
        window is not embedded in a host's. */
    bool takeFor (juce::TextEditor& field)
    {
        retries = 0;
        return take (field);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        auto* field = textFieldAt (event.originalComponent);

        if (field != nullptr && field->isEnabled() && ! field->isReadOnly())
        {
            takeFor (*field);
            return;
        }

        // A click whose focus change the window manager made first may have handed the
        // focus back already, before the framework, handling the click, moved it onto the
        // editor's window again (and gave the keyboard to some field of its choosing).
        if ((taken || gaveBackRecently()) && pendingField == nullptr)
            returnSoon();
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (! taken || pendingField != nullptr)
            return;

        auto* field = textFieldAt (focused);

        if (field != nullptr && editor.isParentOf (field))
            return;

        // Right after the focus moved for a click, a host or window manager still handling
        // that click may move it to its own window: the field takes it once more.
        auto* wanted = wantedField.getComponent();
        const auto sinceTake = juce::Time::getMillisecondCounter() - takenAt;

        if (wanted != nullptr && wanted->isShowing() && sinceTake < takeBackWindowMs && retries < mostRetries && ! returnPending)
        {
            ++retries;
            take (*wanted);
            return;
        }

        returnSoon();
    }

    void textEditorReturnKeyPressed (juce::TextEditor&) override { returnSoon(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { returnSoon(); }

private:
    /** One try at it; the host may take the focus back for the same click. */
    bool take (juce::TextEditor& field)
    {
        const auto window = embeddedWindow();

        if (window == 0 || ! editor.isParentOf (&field) || ! field.isShowing())
            return false;

        moveInputFocusTo (window);

        // Keys typed right after the click may already wait behind it, and the framework
        // reads them before anything posted now: the field takes them from here on.
        field.grabKeyboardFocus();

        // The focus events are queued before the framework reads on. On a focus gain the
        // framework gives the keyboard back to whichever component had it when the focus
        // last left, which is not the field clicked: the field takes it again after that.
        taken = true;
        takenAt = juce::Time::getMillisecondCounter();
        pendingField = &field;
        wantedField = &field;
        triggerAsyncUpdate();
        return true;
    }

    /** Puts the X input focus on the editor's window, noting where it comes from. */
    void moveInputFocusTo (XWindow window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (focused == 0 || ! isInside (focused, window))
            returnWindow = focused;
        else if (! taken)
            // The framework moved the focus for the click already, from wherever it was:
            // the host's window will be asked to take it back.
            returnWindow = 0;

        // Set even where the framework moved the focus for the click already: it stamps the
        // move with the click's time, as do the window manager and the host handling the
        // same click, and on a busy machine theirs may come later. At the server's present
        // time, a request stamped with the click's time no longer takes the focus away.
        x11().xSetInputFocus (display(), window, RevertToParent, CurrentTime);
        x11().xSync (display(), False);
    }

    /** The editor's X window while a host's window holds it, else 0. */
    XWindow embeddedWindow() const
    {
        auto* peer = editor.getPeer();

        if (peer == nullptr || display() == nullptr)
            return 0;

        const auto window = reinterpret_cast<XWindow> (peer->getNativeHandle());
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return isViewable (window) && parentOf (window) != 0 ? window : 0;
    }

    void returnSoon()
    {
        returnPending = true;
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        if (auto* field = pendingField.getComponent())
        {
            pendingField = nullptr;
            field->grabKeyboardFocus();

            // The host or the window manager may have moved the focus away again for the
            // same click after the window took it: the field takes it once more.
            if (! field->hasKeyboardFocus (false) && retries++ < mostRetries && ! returnPending)
            {
                take (*field);
                return;
            }

            stopListening();
            listenedField = field;
            field->addListener (this);
        }

        pendingField = nullptr;

        if (returnPending)
        {
            returnPending = false;
            giveBack();
        }
        else if (taken && textFieldAt (juce::Component::getCurrentlyFocusedComponent()) == nullptr)
        {
            giveBack();
        }
    }

    void stopListening()
    {
        if (auto* field = listenedField.getComponent())
            field->removeListener (this);

        listenedField = nullptr;
    }

    /** The field lets go of the keyboard first, so that the window does not give it back
        when the input focus returns some day; then the focus goes to the host's window,
        unless the host took it meanwhile. */
    void giveBack()
    {
        if (! taken && ! gaveBackRecently())
            return;

        taken = false;
        gaveBackAt = juce::Time::getMillisecondCounter();
        stopListening();

        if (auto* field = textFieldAt (juce::Component::getCurrentlyFocusedComponent()); field != nullptr && editor.isParentOf (field))
            field->giveAwayKeyboardFocus();

        auto* peer = editor.getPeer();

        if (peer == nullptr || display() == nullptr)
            return;

        const auto window = reinterpret_cast<XWindow> (peer->getNativeHandle());
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto focused = focusWindow();

        if (focused == 0 || ! isInside (focused, window))
            return;

        if (isViewable (returnWindow))
            x11().xSetInputFocus (display(), returnWindow, RevertToParent, CurrentTime);
        else
            askToTakeFocus (topLevelOf (window));

        x11().xFlush (display());
    }

    bool gaveBackRecently() const { return gaveBackAt != 0 && juce::Time::getMillisecondCounter() - gaveBackAt < clickHandlingMs; }

    static constexpr int mostRetries = 3;
    static constexpr juce::uint32 takeBackWindowMs = 500;
    static constexpr juce::uint32 clickHandlingMs = 1000;

    juce::Component& editor;
    int retries = 0;
    bool taken = false;
    bool returnPending = false;
    XWindow returnWindow = 0;
    juce::uint32 takenAt = 0, gaveBackAt = 0;
    juce::Component::SafePointer<juce::TextEditor> pendingField, wantedField, listenedField;
};

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component& editor)
    : watcher (std::make_unique<Watcher> (editor))
{
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus() = default;

void EmbeddedKeyboardFocus::grab (juce::TextEditor& field)
{
    if (! watcher->takeFor (field))
        field.grabKeyboardFocus();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps the keyboard where the user expects it in hosts that embed the editor's window by
    XEmbed.

    The framework lets a text field take the keyboard only while the X input focus is on
    the editor's own window, and it moves that focus there for every click. Hosts built on
    GTK keep the focus on a window of their own for their shortcuts and hand the view
    neither the focus nor keys it could use: a field there shows its caret but never gets
    what is typed, and after a click on a knob the host's shortcuts are gone. Inside such a
    host the editor's window holds the X input focus only while one of its parts is meant
    to have the keyboard: a text field clicked into or one an overlay opens for typing, a
    question's default button, a drop-down's open menu, from the moment it shows. Once none
    is (Return, Escape, a click elsewhere, the part hidden or closing) and after any click
    on a part that takes no keys, the focus goes back to the host, to the window it came
    from. Clicks beside a field in the dialog it belongs to leave it the keyboard. The
    focus is never taken back from a window of the host's or of another application: once
    it goes there the part lets go, and an open menu closes. A menu the editor opened counts
    as the editor's own window, wherever the framework places it (over the spot clicked, on
    a short screen): the pointer or the focus on it keeps the hold. Keys the editor's other parts
    could use are left to the host's shortcuts. While a part is meant to have the keyboard,
    no other part gets it from the framework restoring an older focus. Where the editor's
    window is not embedded and where there is no X, the framework's focus handling stays as
    it is.
    [message thread] */
class EmbeddedKeyboardFocus final
{
public:
    explicit EmbeddedKeyboardFocus (juce::Component& editor);
    ~EmbeddedKeyboardFocus();

    EmbeddedKeyboardFocus (const EmbeddedKeyboardFocus&) = delete;
    EmbeddedKeyboardFocus& operator= (const EmbeddedKeyboardFocus&) = delete;

    /** Gives the part the keyboard, as its grabKeyboardFocus does where the editor's
        window has the input focus, and keeps it there until the user is done with it: a
        text field, a dialog's default button, or a drop-down's menu (a window of its own,
        held until it goes). */
    void grab (juce::Component& part);

    /** Told by the editor, as it happens, whenever the keyboard focus moves among its
        parts. */
    void focusMoved();

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher;
};

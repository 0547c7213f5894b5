#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Gives the editor's text fields the keyboard in hosts that embed its window by XEmbed.

    The framework lets a text field take the keyboard only while the X input focus is on
    the editor's own window. Hosts built on GTK keep that focus on a window of their own
    and hand the view neither the focus nor (with their socket) keys it could use, so a
    field there shows its caret but never gets what is typed. Inside such a host a click
    into a text field of the editor, or a field the editor opens for typing, moves the X
    input focus onto the editor's window, so that keys go to the field and not to the
    host's shortcuts; once no text field of the editor has the keyboard (Return, Escape, a
    click elsewhere, the field closing) the focus goes back to the window that had it.
    Where the editor's window already has the focus (hosts that hand it on, windows of the
    editor's own) and where there is no X, the framework's focus handling stays as it is.
    [message thread] */
class EmbeddedKeyboardFocus final
{
public:
    explicit EmbeddedKeyboardFocus (juce::Component& editor);
    ~EmbeddedKeyboardFocus();

    EmbeddedKeyboardFocus (const EmbeddedKeyboardFocus&) = delete;
    EmbeddedKeyboardFocus& operator= (const EmbeddedKeyboardFocus&) = delete;

    /** Gives the field the keyboard, as its grabKeyboardFocus does where the editor's
        window has the input focus. */
    void grab (juce::TextEditor& field);

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher;
};

#pragma once

// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

/** The host's windows around the editor's, as the module's own display connection sees
    them. Every call asks the server; the caller holds the framework's X lock.
    [message thread] */
namespace HostWindows
{
using XWindow = ::Window;

juce::X11Symbols& x11();
/** The module's display connection; null where there is none. */
::Display* display();

/** The window's parent, or 0 when it is a top-level window or gone. */
XWindow parentOf (XWindow window);
bool isInside (XWindow window, XWindow ancestor);
/** The host's top-level window holding this one: the one the window manager manages (it
    may sit in a frame of the manager's own), else the outermost below the root. */
XWindow topLevelOf (XWindow window);
bool isViewable (XWindow window);
/** The window holding the X input focus; 0 for none or the pointer's. */
XWindow focusWindow();

/** Hands the focus to a top-level window. A client that takes it itself (as GTK does, onto
    a window of its own inside) is asked to: the focus then moves between two windows inside
    the top-level, which a window manager takes for no change of the active window. Set on
    the top-level itself from inside, the focus looks to some window managers (openbox) as
    if it reverted, and they move it to a window of their choosing. */
void askToTakeFocus (XWindow topLevel);
} // namespace HostWindows

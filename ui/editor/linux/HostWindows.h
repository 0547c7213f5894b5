#pragma once

// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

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
/** The innermost window under the pointer on its screen, whoever's it is; 0 for none. */
XWindow windowUnderPointer();

/** Hands the focus to a top-level window. A client that takes it itself (as GTK does, onto
    a window of its own inside) is asked to: the focus then moves between two windows inside
    the top-level, which a window manager takes for no change of the active window. Set on
    the top-level itself from inside, the focus looks to some window managers (openbox) as
    if it reverted, and they move it to a window of their choosing. */
void askToTakeFocus (XWindow topLevel, ::Time time);

/** The server's clock counts milliseconds in 32 bits and starts again from 0 after 49.7
    days: of two times, the later is the one a difference of less than half the count
    ahead, as the server itself compares them. */
constexpr bool isLater (::Time time, ::Time than) noexcept
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (time - than)) > 0;
}

/** Reads the X server's clock: the time a request asks to be carried out at decides
    between requests for the input focus that arrive late. A window of its own, never
    shown, gives the time of a change to one of its properties. Each call asks the server
    once, never waits for the clock, and takes the framework's X lock itself.
    [message thread] */
class ServerClock final
{
public:
    ServerClock() = default;
    ~ServerClock();

    ServerClock (const ServerClock&) = delete;
    ServerClock& operator= (const ServerClock&) = delete;

    /** The server's time now, as late as any event it has sent so far and possibly no
        later; CurrentTime where it cannot be read. */
    ::Time now();

private:
    XWindow window = 0;
};
} // namespace HostWindows

// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/linux/HostWindows.h"

#include <algorithm>

namespace HostWindows
{
namespace
{
// True only where the window carries a WM_STATE property of type WM_STATE, the mark a window
// manager puts on the client windows it manages; if that atom was never interned, no window can
// carry it.
bool isClientWindow (XWindow window)
{
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_STATE");
    const juce::XWindowSystemUtilities::GetXProperty property (display(), window, wmState, 0, 1, false, wmState);
    return wmState != None && property.success && property.actualType == wmState;
}

bool acceptsTakeFocus (XWindow topLevel, Atom protocols, Atom takeFocus)
{
    // Reads at most 32 entries of WM_PROTOCOLS, so a protocol listed after the 32nd is not seen.
    const juce::XWindowSystemUtilities::GetXProperty property (display(), topLevel, protocols, 0, 32, false, XA_ATOM);

    if (! property.success || property.actualFormat != 32)
        return false;

    // Xlib hands format-32 property data back as an array of longs, one per item, whatever the
    // server's 32-bit width.
    const auto* atoms = reinterpret_cast<const unsigned long*> (property.data);
    return std::find (atoms, atoms + property.numItems, takeFocus) != atoms + property.numItems;
}
} // namespace

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* display()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

XWindow parentOf (XWindow window)
{
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned int count = 0;

    // A failed query, as for a window already destroyed, ends any walk up the tree here.
    if (x11().xQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x11().xFree (children);

    // Stopping below the root keeps every upward walk inside one top-level window.
    return parent == root ? 0 : parent;
}

bool isInside (XWindow window, XWindow ancestor)
{
    // The window counts as inside itself.
    for (auto w = window; w != 0; w = parentOf (w))
        if (w == ancestor)
            return true;

    return false;
}

XWindow topLevelOf (XWindow window)
{
    auto top = window;

    for (auto w = window; w != 0; w = parentOf (w))
    {
        // The first ancestor marked as a managed client wins, so a manager's frame above it is
        // never returned.
        if (isClientWindow (w))
            return w;

        // Without any managed client, the last window before the root is the answer.
        top = w;
    }

    return top;
}

void askToTakeFocus (XWindow topLevel, ::Time time)
{
    const auto protocols = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_PROTOCOLS");
    const auto takeFocus = juce::XWindowSystemUtilities::Atoms::getIfExists (display(), "WM_TAKE_FOCUS");

    // Without the atoms, or where the client does not list WM_TAKE_FOCUS, the focus is set
    // directly and reverts to the parent if the window goes away.
    if (protocols == None || takeFocus == None || ! acceptsTakeFocus (topLevel, protocols, takeFocus))
    {
        x11().xSetInputFocus (display(), topLevel, RevertToParent, time);
        return;
    }

    // An ICCCM WM_TAKE_FOCUS message carries the protocol atom first and the request's timestamp
    // second.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = topLevel;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (takeFocus);
    event.xclient.data.l[1] = static_cast<long> (time);
    // With no event mask and no propagation, the server delivers the event to the client that
    // created the window.
    x11().xSendEvent (display(), topLevel, False, NoEventMask, &event);
}

bool isViewable (XWindow window)
{
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped; a zero window is never asked
    // about.
    return window != 0 && x11().xGetWindowAttributes (display(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

XWindow focusWindow()
{
    XWindow focused = 0;
    int revert = 0;
    x11().xGetInputFocus (display(), &focused, &revert);
    // None is already 0; PointerRoot, meaning the focus follows the pointer, is folded into 0 as
    // well.
    return focused == PointerRoot ? 0 : focused;
}

XWindow windowUnderPointer()
{
    auto window = x11().xDefaultRootWindow (display());
    XWindow root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;

    // Each query names the child holding the pointer; the descent stops at the window with no such
    // child. The query fails, giving 0, when the pointer is on another screen.
    while (x11().xQueryPointer (display(), window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != False)
    {
        if (child == 0)
            return window;

        window = child;
    }

    return 0;
}

ServerClock::~ServerClock()
{
    // The window exists only after a first successful now(), and cannot be destroyed without a
    // display.
    if (window == 0 || display() == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11().xDestroyWindow (display(), window);
}

::Time ServerClock::now()
{
    if (display() == nullptr)
        return CurrentTime;

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // The window is created on first use and kept: input-only, never mapped, and listening only
    // for its own property changes.
    if (window == 0)
    {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = x11().xCreateWindow (display(), x11().xDefaultRootWindow (display()), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
    }

    if (window == 0)
        return CurrentTime;

    // Appending nothing changes no value but still stamps the change with the server's time.
    const auto property = juce::XWindowSystemUtilities::Atoms::getCreating (display(), "HALVYN_CLOCK");
    x11().xChangeProperty (display(), window, property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    // Waiting for the server to handle the change puts its PropertyNotify in the local queue
    // before the check below.
    x11().xSync (display(), False);

    ::Time time = CurrentTime;
    XEvent event{};

    // Drains every queued change notice on this window without blocking and keeps the last one's
    // time; with none queued the result stays CurrentTime.
    while (x11().xCheckTypedWindowEvent (display(), window, PropertyNotify, &event) != False)
        time = event.xproperty.time;

    return time;
}
} // namespace HostWindows

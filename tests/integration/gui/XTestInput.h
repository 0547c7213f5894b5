#pragma once

// The keyboard and mouse as a user drives them, through XTest on the test's display, and the
// screen's pixels: shared by the editor's typing tests in the framework's host and in the GTK
// host.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace halvyn::xtest
{
/** A connection of the test's own to the display, closed when it goes. */
class Connection
{
public:
    /** To the display named, or to the one the environment names. */
    explicit Connection (const char* name = nullptr)
        : display (XOpenDisplay (name))
    {
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    bool isOpen() const { return display != nullptr; }

    Display* const display;
};

/** Moves the pointer to a place on the screen and clicks the button there. */
inline void click (Display* display, int x, int y, unsigned int button = 1)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display, button, True, CurrentTime);
    XTestFakeButtonEvent (display, button, False, CurrentTime);
    XSync (display, False);
}

/** Presses and lets go a key, with the shift key held round it where asked. */
inline void press (Display* display, KeySym symbol, bool shifted)
{
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    const auto key = XKeysymToKeycode (display, symbol);

    if (shifted)
        XTestFakeKeyEvent (display, shift, True, CurrentTime);

    XTestFakeKeyEvent (display, key, True, CurrentTime);
    XTestFakeKeyEvent (display, key, False, CurrentTime);

    if (shifted)
        XTestFakeKeyEvent (display, shift, False, CurrentTime);

    XSync (display, False);
}

/** What the screen shows in an area, row by row. */
inline std::vector<unsigned long> screenPixels (Display* display, int x, int y, unsigned int width, unsigned int height)
{
    std::vector<unsigned long> pixels;
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, width, height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.reserve (static_cast<size_t> (width) * height);

    for (unsigned int row = 0; row < height; ++row)
        for (unsigned int column = 0; column < width; ++column)
            pixels.push_back (XGetPixel (image, static_cast<int> (column), static_cast<int> (row)));

    XDestroyImage (image);
    return pixels;
}
} // namespace halvyn::xtest

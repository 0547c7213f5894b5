// Another application on the same screen: moves the input focus between two top-level
// windows of its own, raising each in turn, until it is killed (or after five minutes at
// most). It stands for a user working elsewhere while a host opens and closes the
// plug-in's window, so that focus leaves and enters the host's windows as they come and go.

#include <X11/Xlib.h>

#include <unistd.h>

namespace
{
constexpr int windowSize = 200;
constexpr unsigned int lifeLimitSeconds = 300;
constexpr useconds_t pauseMicroseconds = 2000;
constexpr int mapWaitRounds = 200;

// Focusing a window the manager has not mapped yet fails; that is no reason to stop.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

Window makeWindow (Display* display, int x)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, 0, windowSize, windowSize, 0, 0, 0xffffff);
    XStoreName (display, window, "focus mover");
    XMapWindow (display, window);
    return window;
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace

int main()
{
    alarm (lifeLimitSeconds);
    XSetErrorHandler (ignoreErrors);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 1;

    const Window windows[] = { makeWindow (display, 0), makeWindow (display, 2 * windowSize) };

    for (int round = 0; round < mapWaitRounds && ! (isViewable (display, windows[0]) && isViewable (display, windows[1])); ++round)
        usleep (pauseMicroseconds);

    for (unsigned int turn = 0;; ++turn)
    {
        const auto window = windows[turn % 2];
        XRaiseWindow (display, window);
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
        usleep (pauseMicroseconds);
    }
}

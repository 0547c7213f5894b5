// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/DisplayEventPump.h"

// The framework's own hook for running its handler of a file descriptor, as a host's run
// loop does when the descriptor is ready.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

class DisplayEventPump::Timer final : private juce::Timer
{
public:
    Timer() { startTimer (queueCheckMs); }
    ~Timer() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return;

        auto& x11 = *juce::X11Symbols::getInstance();
        int queued = 0;
        int connection = -1;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = x11.xEventsQueued (display, QueuedAlready);
            connection = x11.xConnectionNumber (display);
        }

        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }

    static constexpr int queueCheckMs = 20;
};

DisplayEventPump::DisplayEventPump()
    : timer (std::make_unique<Timer>())
{
}

DisplayEventPump::~DisplayEventPump() = default;

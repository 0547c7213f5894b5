// The framework's X11 declarations (its display and the libX11 it loaded at run time)
// come with its GUI header only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/DisplayErrorGuard.h"

#include <dlfcn.h>

#include <atomic>

namespace
{
/** The first try at putting the host's handler back runs on the message loop right after
    the close; while the module still has a window (a menu or tooltip going away after its
    editor), it tries again this often. */
constexpr int firstReleaseDelayMs = 1;
constexpr int windowWaitMs = 50;

// Read by the handler, which runs on whichever thread made the failing request.
std::atomic<::Display*> ownDisplay{ nullptr };
std::atomic<XErrorHandler> previousHandler{ nullptr };

// [message thread]
int guardCount = 0;
bool installed = false;

/** Says in a debug build which of the module's own requests failed. */
void logOwnError ([[maybe_unused]] ::Display* display, [[maybe_unused]] const XErrorEvent& event)
{
#if JUCE_DEBUG
    constexpr int textLength = 128;
    char text[textLength] = {};
    juce::X11Symbols::getInstance()->xGetErrorText (display, event.error_code, text, textLength);
    const auto request = static_cast<int> (event.request_code);
    const auto resource = juce::String::toHexString (static_cast<juce::int64> (event.resourceid));
    DBG ("X error on the plug-in's own connection, kept from the host: " << text << " (request " << request << ", resource " << resource << ")");
#endif
}

int dropOwnErrors (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == ownDisplay.load())
    {
        logOwnError (display, *event);
        return 0;
    }

    if (const auto previous = previousHandler.load())
        return previous (display, event);

    return 0;
}

/** A handler left in another handler's chain has to stay mapped after the host unloads
    the module, or the next X error in the process calls into freed code. */
void keepModuleLoaded()
{
    static bool kept = false;
    Dl_info info{};

    if (! kept && dladdr (reinterpret_cast<void*> (&dropOwnErrors), &info) != 0 && info.dli_fname != nullptr)
        kept = dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

/** Syncs the module's connection, so that the errors of every request made so far arrive
    while ours is current, then puts the previous handler back if ours is still current.
    Otherwise another handler went in after ours and may pass errors on to it: both stay. */
void release()
{
    if (! installed)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    if (auto* display = ownDisplay.load())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync (display, False);
    }

    const auto current = x11->xSetErrorHandler (previousHandler.load());

    if (current == dropOwnErrors)
    {
        installed = false;
        ownDisplay = nullptr;
        return;
    }

    x11->xSetErrorHandler (current);
    keepModuleLoaded();
}

/** Releases once the last editor and every other window of the module are gone, and
    before the framework closes the module's connection when it shuts down. */
class Releaser final : public juce::DeletedAtShutdown,
                       private juce::Timer
{
public:
    static Releaser& get()
    {
        if (instance == nullptr)
            instance = new Releaser();

        return *instance;
    }

    static void cancel()
    {
        if (instance != nullptr)
            instance->stopTimer();
    }

    void releaseSoon() { startTimer (firstReleaseDelayMs); }

    ~Releaser() override
    {
        stopTimer();
        release();

        // The connection closes after this: a handler left chained must not match its
        // address, which a new connection may reuse.
        ownDisplay = nullptr;
        instance = nullptr;
    }

private:
    Releaser() = default;

    void timerCallback() override
    {
        if (guardCount > 0)
        {
            stopTimer();
            return;
        }

        if (juce::ComponentPeer::getNumPeers() > 0)
        {
            startTimer (windowWaitMs);
            return;
        }

        stopTimer();
        release();
    }

    inline static Releaser* instance = nullptr;
};

void install()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return;

    // A handler left chained through a shutdown of the framework takes the new connection.
    ownDisplay = display;

    if (! installed)
    {
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (dropOwnErrors);
        installed = true;
    }

    Releaser::get();
}
} // namespace

DisplayErrorGuard::DisplayErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++guardCount;
    Releaser::cancel();
    install();
}

DisplayErrorGuard::~DisplayErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The editor goes before its window does: the window's own requests as it closes
    // (and a host destroying the parent at the same time) must still be covered.
    if (--guardCount == 0 && installed)
        Releaser::get().releaseSoon();
}

bool DisplayErrorGuard::isInstalled()
{
    return installed;
}

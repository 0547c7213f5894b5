// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The host's own display connection is reached through the framework's X11 declarations,
// which its GUI header brings only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "../IntegrationSupport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace halvyn::integration;

namespace
{
constexpr int cycles = 100;
/** No child this test starts outlives it by more than this, whatever happens to it. */
constexpr unsigned int childLifeLimitSeconds = 300;
constexpr int busyNiceness = 10;

/** Every core kept busy by processes of their own for the life of the object, as a
    loaded machine is: the host's, the module's and the X server's work then interleave
    at odd moments. */
class BusyCores final
{
public:
    BusyCores()
    {
        const auto cores = std::max (1u, std::thread::hardware_concurrency());

        for (unsigned int core = 0; core < cores; ++core)
        {
            const auto pid = fork();

            if (pid == 0)
                spin();

            if (pid > 0)
                children.push_back (pid);
        }
    }

    ~BusyCores()
    {
        for (const auto pid : children)
            kill (pid, SIGKILL);

        for (const auto pid : children)
            waitpid (pid, nullptr, 0);
    }

    BusyCores (const BusyCores&) = delete;
    BusyCores& operator= (const BusyCores&) = delete;

private:
    [[noreturn]] static void spin()
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        alarm (childLifeLimitSeconds);
        // Below the test's own priority, so that a hundred cycles stay within a CI budget;
        // every core is still taken whenever the host, the module or the server waits.
        [[maybe_unused]] const auto niceness = nice (busyNiceness);

        for (volatile unsigned long n = 0;; n = n + 1)
        {
        }
    }

    std::vector<pid_t> children;
};

/** Another application moving the focus between two windows of its own until stopped. */
class FocusMover final
{
public:
    FocusMover()
    {
        process.start (juce::StringArray{ HALVYN_FOCUS_MOVER }, 0);
    }

    ~FocusMover() { process.kill(); }

    bool isRunning() const { return process.isRunning(); }

private:
    mutable juce::ChildProcess process;
};

/** Where the errors that reached the host's handler came from. */
struct ErrorCounts
{
    std::atomic<int> hostConnection{ 0 }, testConnection{ 0 }, otherConnection{ 0 }, fromModuleCode{ 0 };
    std::atomic<int> firstModuleError{ 0 }, firstModuleRequest{ 0 };
};

ErrorCounts errors;
::Display* hostDisplay = nullptr;
::Display* testDisplay = nullptr;

/** True when a frame of the calling thread's stack lies in the module's shared library:
    the failing call was made by the module's own copy of the framework. */
bool stackPassesThroughModule()
{
    constexpr int mostFrames = 128;
    void* frames[mostFrames];
    const auto count = backtrace (frames, mostFrames);
    static const auto moduleFile = moduleBundle().getFileName();

    for (int i = 0; i < count; ++i)
    {
        Dl_info info{};

        if (dladdr (frames[i], &info) != 0 && info.dli_fname != nullptr && juce::String (info.dli_fname).contains (moduleFile))
            return true;
    }

    return false;
}

/** The host's handler: records where each error comes from instead of exiting as a GTK
    host's does. The host's own copy of the framework has none of its own, so its errors
    arrive here too; the module's are told apart by the call stack and by the connection. */
int recordingHostHandler (::Display* display, XErrorEvent* event)
{
    if (display == hostDisplay)
        ++errors.hostConnection;
    else if (display == testDisplay)
        ++errors.testConnection;
    else
        ++errors.otherConnection;

    if (stackPassesThroughModule() && errors.fromModuleCode++ == 0)
    {
        errors.firstModuleError = event->error_code;
        errors.firstModuleRequest = event->request_code;
    }

    return 0;
}

XErrorHandler currentHandler()
{
    const auto current = XSetErrorHandler (recordingHostHandler);
    XSetErrorHandler (current);
    return current;
}

/** The editor as the test host shows it: in a top-level window of the host's own. */
std::unique_ptr<juce::AudioProcessorEditor> openOnDesktop (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    return editor;
}
} // namespace

// A host that exits on X errors (a GTK host) died within twenty closes on a loaded machine:
// the module's framework asked the server about host windows that were just destroyed.
TEST (HostedEditorClose, OpeningAndClosingAHundredTimesWithFocusMovingOnABusyMachineRaisesNoErrorFromTheModule)
{
    hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    testDisplay = XOpenDisplay (nullptr);
    ASSERT_NE (hostDisplay, nullptr);
    ASSERT_NE (testDisplay, nullptr);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // backtrace loads its unwinder on first use; not inside a handler.
    stackPassesThroughModule();
    const auto before = XSetErrorHandler (recordingHostHandler);

    {
        const BusyCores busy;
        const FocusMover mover;
        juce::Random random (42);

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            auto editor = openOnDesktop (*instance);
            ASSERT_NE (editor, nullptr);
            pumpMessages (10 + random.nextInt (20));
            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));

            // The pointer over the plug-in and the focus on its host window, so that the
            // mover's next move takes the focus out of the module's window.
            XWarpPointer (testDisplay, None, window, 0, 0, 0, 0, editor->getWidth() / 2, editor->getHeight() / 2);
            XSetInputFocus (testDisplay, window, RevertToParent, CurrentTime);
            XFlush (testDisplay);
            pumpMessages (random.nextInt (15));

            // Nothing of the host's own queued about the window, so the close below races
            // only the server.
            EXPECT_TRUE (halvyn::hosting::deliverPendingMessages()) << "the message loop stayed busy";

            // The close: the view's removed(), and the window it was attached to destroyed
            // at once by another connection of the host's, as a GTK host destroys its
            // plug-in window, so the server sees the two in either order.
            XDestroyWindow (testDisplay, window);
            XFlush (testDisplay);
            instance->editorBeingDeleted (editor.get());
            editor.reset();
            XSync (testDisplay, False);
            pumpMessages (random.nextInt (5));
        }

        pumpMessages (300);
        EXPECT_TRUE (mover.isRunning()) << "the focus mover stopped";
    }

    EXPECT_EQ (errors.fromModuleCode.load(), 0) << "first: error code " << errors.firstModuleError.load() << ", request " << errors.firstModuleRequest.load();
    EXPECT_EQ (errors.otherConnection.load(), 0) << "errors on a connection that is neither the host's nor the test's";
    RecordProperty ("HostConnectionErrors", errors.hostConnection.load());
    std::cout << "errors reaching the host's handler: module " << errors.fromModuleCode.load() << ", other connection " << errors.otherConnection.load()
              << ", host's own connection " << errors.hostConnection.load() << ", test's connection " << errors.testConnection.load() << std::endl;

    // Once the module has no window left, its handler leaves the host's current again.
    EXPECT_TRUE (halvyn::hosting::pumpMessagesUntil ([]
                                                     { return currentHandler() == recordingHostHandler; },
                                                     3000));

    XSetErrorHandler (before);
    XCloseDisplay (testDisplay);
    testDisplay = nullptr;
}

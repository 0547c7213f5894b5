// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The framework's display connection is reached through its X11 declarations, which its
// GUI header brings only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/plugin/PitchProcessor.h"
#include "ui/editor/DisplayErrorGuard.h"

#include "../../presets/PresetTestSupport.h"
#include "../GuiTestSupport.h"

#include <X11/Xproto.h>

#include <memory>
#include <vector>

namespace
{
struct RecordedError
{
    ::Display* display = nullptr;
    int errorCode = 0;
    int requestCode = 0;
};

/** What the "host's" handlers were called with; a handler is a plain function. */
std::vector<RecordedError> hostErrors, trapErrors;

int recordingHostHandler (::Display* display, XErrorEvent* event)
{
    hostErrors.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

/** A host's error trap, pushed over whatever handler is current and popped later. */
int recordingTrap (::Display* display, XErrorEvent* event)
{
    trapErrors.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** The handler current now, left current. */
XErrorHandler currentHandler()
{
    const auto current = XSetErrorHandler (recordingHostHandler);
    XSetErrorHandler (current);
    return current;
}

/** The host's own connection: it makes and destroys the windows the framework asks about. */
class HostConnection final
{
public:
    HostConnection()
        : display (XOpenDisplay (nullptr))
    {
    }

    ~HostConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    HostConnection (const HostConnection&) = delete;
    HostConnection& operator= (const HostConnection&) = delete;

    /** A top-level window that the host has just destroyed. */
    ::Window destroyedWindow() const
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XSync (display, False);
        XDestroyWindow (display, window);
        XSync (display, False);
        return window;
    }

    ::Display* const display;
};

/** Asks on display about a window that no longer exists, then waits for every answer:
    the server answers BadWindow to the query. */
void queryTree (::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &childCount) != 0 && children != nullptr)
        XFree (children);

    XSync (display, False);
}

/** An instance with its editor open in a window of its own, as a host shows it. */
struct OpenEditor
{
    OpenEditor()
    {
        editor.reset (processor.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessages (50);
        }
    }

    void close()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    ~OpenEditor() { close(); }

    OpenEditor (const OpenEditor&) = delete;
    OpenEditor& operator= (const OpenEditor&) = delete;

    PitchProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Runs the message loop until the module's handler is out, for at most a few seconds. */
bool pumpUntilReleased()
{
    constexpr int stepMs = 10;
    constexpr int mostSteps = 300;

    for (int step = 0; step < mostSteps && DisplayErrorGuard::isInstalled(); ++step)
        pumpMessages (stepMs);

    return ! DisplayErrorGuard::isInstalled();
}
} // namespace

/** A host process: its own X error handler, which records instead of exiting as GTK's does. */
class DisplayErrorGuardTest : public GuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE (frameworkDisplay(), nullptr);
        ASSERT_NE (host.display, nullptr);
        ASSERT_FALSE (DisplayErrorGuard::isInstalled());
        hostErrors.clear();
        trapErrors.clear();
        before = XSetErrorHandler (recordingHostHandler);
    }

    void TearDown() override
    {
        pumpUntilReleased();
        XSetErrorHandler (before);
    }

    TemporaryHome home;
    HostConnection host;
    XErrorHandler before = nullptr;
};

TEST_F (DisplayErrorGuardTest, ErrorsOnTheFrameworksConnectionNeverReachTheHostWhileAnEditorIsOpen)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    ASSERT_NE (open.editor->getPeer(), nullptr);
    EXPECT_TRUE (DisplayErrorGuard::isInstalled());

    // The request the framework makes as focus moves, about a window the host destroyed.
    queryTree (frameworkDisplay(), host.destroyedWindow());
    // And one about a window of its own connection.
    const auto own = XCreateSimpleWindow (frameworkDisplay(), DefaultRootWindow (frameworkDisplay()), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (frameworkDisplay(), own);
    queryTree (frameworkDisplay(), own);

    EXPECT_TRUE (hostErrors.empty()) << hostErrors.size() << " errors reached the host";
}

TEST_F (DisplayErrorGuardTest, ErrorsOnAnotherConnectionStillReachTheHostsHandler)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    const auto gone = host.destroyedWindow();
    queryTree (host.display, gone);
    queryTree (frameworkDisplay(), gone);

    ASSERT_EQ (hostErrors.size(), 1u);
    EXPECT_EQ (hostErrors[0].display, host.display);
    EXPECT_EQ (hostErrors[0].errorCode, BadWindow);
    EXPECT_EQ (hostErrors[0].requestCode, X_QueryTree);
}

TEST_F (DisplayErrorGuardTest, AfterTheLastEditorClosesTheHostsHandlerIsCurrentAgain)
{
    OpenEditor first, second;
    ASSERT_NE (first.editor, nullptr);
    ASSERT_NE (second.editor, nullptr);
    EXPECT_NE (currentHandler(), recordingHostHandler);

    first.close();
    pumpMessages (200);
    EXPECT_TRUE (DisplayErrorGuard::isInstalled()) << "one editor is still open";
    queryTree (frameworkDisplay(), host.destroyedWindow());
    EXPECT_TRUE (hostErrors.empty());

    second.close();
    ASSERT_TRUE (pumpUntilReleased());
    EXPECT_EQ (currentHandler(), recordingHostHandler);

    // Out of the way: the framework's errors go where they went before any editor.
    queryTree (frameworkDisplay(), host.destroyedWindow());
    ASSERT_EQ (hostErrors.size(), 1u);
    EXPECT_EQ (hostErrors[0].display, frameworkDisplay());
}

TEST_F (DisplayErrorGuardTest, AHostsErrorTrapPushedOverOursStaysCurrentAndTheChainIsWholeAfterItsPopped)
{
    auto open = std::make_unique<OpenEditor>();
    ASSERT_NE (open->editor, nullptr);

    const auto ours = XSetErrorHandler (recordingTrap);
    open.reset();
    pumpMessages (200);

    EXPECT_EQ (currentHandler(), recordingTrap) << "the host's trap was taken out from under it";
    EXPECT_TRUE (DisplayErrorGuard::isInstalled()) << "a trap may pass errors on to ours";
    queryTree (host.display, host.destroyedWindow());
    EXPECT_EQ (trapErrors.size(), 1u);

    // The trap pops, putting ours back; the next editor's close puts the host's back.
    XSetErrorHandler (ours);
    queryTree (frameworkDisplay(), host.destroyedWindow());
    EXPECT_TRUE (hostErrors.empty());

    open = std::make_unique<OpenEditor>();
    ASSERT_NE (open->editor, nullptr);
    open.reset();
    ASSERT_TRUE (pumpUntilReleased());
    EXPECT_EQ (currentHandler(), recordingHostHandler);
}

// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The framework's display connection is reached through its X11 declarations, which its
// GUI header brings only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/plugin/PitchProcessor.h"

#include "../../presets/PresetTestSupport.h"
#include "../GuiTestSupport.h"

#include <memory>

namespace
{
::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** Counts the presses the framework hands to any component. */
struct PressCounter final : public juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

/** A press and its release on the window at x, y, as the server would deliver them. */
void sendClick (::Window window, int x, int y)
{
    auto* display = frameworkDisplay();

    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, False, NoEventMask, &event);
    }
}
} // namespace

class DisplayEventPumpTest : public GuiTest
{
protected:
    TemporaryHome home;
};

// A call that waits for the server's answer outside the framework's handler for its
// connection reads the events that came first into the connection's queue and leaves the
// socket empty; a run loop watching the socket would not hand them on by itself.
TEST_F (DisplayEventPumpTest, AClickReadIntoTheConnectionsQueueReachesTheEditorWithoutFurtherEvents)
{
    PitchProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (300);
    ASSERT_NE (editor->getPeer(), nullptr);

    PressCounter counter;
    juce::Desktop::getInstance().addGlobalMouseListener (&counter);

    const auto window = reinterpret_cast<::Window> (editor->getPeer()->getNativeHandle());
    sendClick (window, 5, 5);
    XSync (frameworkDisplay(), False);
    ASSERT_GT (XEventsQueued (frameworkDisplay(), QueuedAlready), 0) << "the click is not waiting in the queue";

    pumpMessages (500);
    juce::Desktop::getInstance().removeGlobalMouseListener (&counter);
    EXPECT_EQ (counter.presses, 1);

    processor.editorBeingDeleted (editor.get());
}

#include "PeripheryTestSupport.h"

#include "ui/framework/containers/XYControlContainers.h"

#include <thread>

namespace
{
constexpr int padWidth = 240;
constexpr int padHeight = 200;
} // namespace

class XYControlTest : public PeripheryTest
{
protected:
    using Pad = XYControlContainer<XYControlView>;

    Pad& placePad()
    {
        return place (std::make_unique<Pad> (parameterAt (PeripheryKernel::padX), parameterAt (PeripheryKernel::padDepth), "Pad"), padWidth, padHeight);
    }

    XYMidiContainer& placeMidiPad (bool withHold = true)
    {
        auto* hold = withHold ? parameterAt (PeripheryKernel::padHold) : nullptr;
        return place (std::make_unique<XYMidiContainer> (parameterAt (PeripheryKernel::padX), parameterAt (PeripheryKernel::padDepth), hold, "Touch"), padWidth, padHeight);
    }

    static void drag (XYControlView& view, juce::Point<float> from, juce::Point<float> to)
    {
        view.mouseDown (mouseAt (view, from));
        view.mouseDrag (mouseAt (view, to));
    }
};

// The drag maps the pad's corners onto both ranges, clamping what lies beyond the edges.
TEST_F (XYControlTest, ADragToTheTopRightSendsBothMaximaAndClampsBeyondTheEdges)
{
    struct Case
    {
        juce::Point<float> to;
        float x, depth;
    };

    auto& pad = placePad();
    auto& view = *pad.view;
    const auto w = static_cast<float> (view.getWidth());
    const auto h = static_cast<float> (view.getHeight());

    for (const auto& c : { Case{ { w, 0.0f }, 100.0f, 24.0f },
                           Case{ { w + 80.0f, -50.0f }, 100.0f, 24.0f },
                           Case{ { -30.0f, h + 40.0f }, 0.0f, -24.0f },
                           Case{ { w * 0.25f, h * 0.5f }, 25.0f, 0.0f } })
    {
        drag (view, { w * 0.5f, h * 0.5f }, c.to);
        EXPECT_NEAR (valueOf ("PadX"), c.x, 1.0e-3f) << c.to.toString();
        EXPECT_NEAR (valueOf ("PadDepth"), c.depth, 1.0e-3f) << c.to.toString();
        view.mouseUp (mouseAt (view, c.to));
    }
}

// Where each pad goes when let go: the plain pad to both minima, the MIDI pad to both
// centres, and, with HOLD on, nowhere.
TEST_F (XYControlTest, ReleasingSendsTheRestPositionUnlessHeld)
{
    auto& plain = placePad();
    drag (*plain.view, { 10.0f, 10.0f }, { 200.0f, 20.0f });
    plain.view->mouseUp (mouseAt (*plain.view, { 200.0f, 20.0f }));
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadDepth"), -24.0f);

    setValue ("PadHold", 0.0f);
    auto& midi = placeMidiPad();
    drag (*midi.view, { 10.0f, 10.0f }, { 200.0f, 20.0f });
    midi.view->mouseUp (mouseAt (*midi.view, { 200.0f, 20.0f }));
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadDepth"), 0.0f);

    setValue ("PadHold", 1.0f);
    EXPECT_TRUE (midi.view->hold);
    drag (*midi.view, { 10.0f, 10.0f }, { 30.0f, 20.0f });
    const auto heldX = valueOf ("PadX");
    const auto heldDepth = valueOf ("PadDepth");
    WriteCounter writes (hostParameter ("PadX"));
    midi.view->mouseUp (mouseAt (*midi.view, { 30.0f, 20.0f }));
    EXPECT_EQ (writes.writes.load(), 0);
    EXPECT_FLOAT_EQ (valueOf ("PadX"), heldX);
    EXPECT_FLOAT_EQ (valueOf ("PadDepth"), heldDepth);
}

// The host sees a drag, release included, as one touch of each axis.
TEST_F (XYControlTest, ADragIsOneGesturePerAxis)
{
    auto& pad = placePad();
    WriteCounter x (hostParameter ("PadX"));
    WriteCounter depth (hostParameter ("PadDepth"));
    drag (*pad.view, { 10.0f, 10.0f }, { 100.0f, 50.0f });
    pad.view->mouseDrag (mouseAt (*pad.view, { 120.0f, 70.0f }));
    EXPECT_EQ (x.gestureEnds.load(), 0);
    pad.view->mouseUp (mouseAt (*pad.view, { 120.0f, 70.0f }));

    for (auto* counter : { &x, &depth })
    {
        EXPECT_EQ (counter->writes.load(), 4);
        EXPECT_EQ (counter->gestureStarts.load(), 1);
        EXPECT_EQ (counter->gestureEnds.load(), 1);
    }
}

// Switching HOLD off returns the pad to its centre: at once from the switch, at the next
// refresh when a host automates it from its own thread.
TEST_F (XYControlTest, SwitchingHoldOffSendsTheCentres)
{
    auto& midi = placeMidiPad();
    ASSERT_NE (midi.holdSwitch, nullptr);
    ASSERT_TRUE (midi.view->hold);
    drag (*midi.view, { 0.0f, 0.0f }, { 20.0f, 30.0f });
    midi.view->mouseUp (mouseAt (*midi.view, { 20.0f, 30.0f }));
    ASSERT_LT (valueOf ("PadX"), 20.0f);

    midi.holdSwitch->button.triggerClick();
    deliverPendingMessages();
    EXPECT_FLOAT_EQ (valueOf ("PadHold"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadDepth"), 0.0f);

    setValue ("PadHold", 1.0f);
    setValue ("PadX", 90.0f);
    setValue ("PadDepth", -20.0f);
    std::thread host ([]
                      { setValue ("PadHold", 0.0f); });
    host.join();
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 90.0f);
    EXPECT_TRUE (midi.view->hold);

    tick (midi);
    EXPECT_FALSE (midi.view->hold);
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadDepth"), 0.0f);
}

// Idle, the plain pad is an outline only; the MIDI pad always shows its handle on a
// crosshair. The handle stays whole inside the pad.
TEST_F (XYControlTest, IdlePadsDrawOutlineOrHandleAndCrosshair)
{
    auto& plain = placePad();
    plain.setAccentColour (0xffffa600);
    const auto idle = render (*plain.view);
    const auto w = idle.getWidth();
    const auto h = idle.getHeight();
    EXPECT_EQ (countPixels (idle, [w, h] (juce::Colour c, int px, int py)
                            { return px > 2 && py > 2 && px < w - 3 && py < h - 3 && c.getAlpha() != 0; }),
               0);
    for (const auto edge : { idle.getPixelAt (0, h / 2), idle.getPixelAt (w / 2, 0), idle.getPixelAt (w - 1, h / 2), idle.getPixelAt (w / 2, h - 1) })
    {
        EXPECT_GT (edge.getAlpha(), 0x80);
        EXPECT_GT (edge.getBrightness(), 0.95f);
    }

    setValue ("PadX", 0.0f);
    setValue ("PadDepth", 12.0f);
    auto& midi = placeMidiPad();
    midi.setAccentColour (0xffffa600);
    tick (midi);
    auto& view = *midi.view;
    const auto r = view.getHandleDiameter() * 0.5f;
    const auto handle = view.getHandleCentre();
    EXPECT_FLOAT_EQ (handle.x, r);
    EXPECT_FLOAT_EQ (handle.y, 0.25f * static_cast<float> (view.getHeight()));

    const auto image = render (view);
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (handle.x), juce::roundToInt (handle.y)).getARGB(), 0xffffa600u);
    // The vertical bar of the crosshair, far below the handle: white at alpha 76.
    const auto bar = image.getPixelAt (juce::roundToInt (handle.x), view.getHeight() - 20);
    EXPECT_GT (bar.getAlpha(), 0);
    EXPECT_LE (bar.getAlpha(), 76);
    EXPECT_GT (bar.getBrightness(), 0.95f);

    ASSERT_TRUE (writeSurfacePng (plain, "container-xy-pad.png", juce::Colour (0xff1d1d1d)));
    // The switch takes a tenth of the pad's width: its text needs a pad of some size.
    midi.setSize (360, 280);
    ASSERT_TRUE (writeSurfacePng (midi, "container-xy-midi.png", juce::Colour (0xff1d1d1d)));
}

// A dragged plain pad shows its position as a tint and its handle, for a look by eye.
TEST_F (XYControlTest, WritesADraggedPad)
{
    auto& plain = placePad();
    plain.setAccentColour (0xff54bd61);
    drag (*plain.view, { 10.0f, 10.0f }, { 150.0f, 60.0f });
    const auto image = render (*plain.view);
    const auto handle = plain.view->getHandleCentre();
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (handle.x), juce::roundToInt (handle.y)).getARGB(), 0xff54bd61u);
    ASSERT_TRUE (writeSurfacePng (plain, "container-xy-pad-dragged.png", juce::Colour (0xff1d1d1d)));
    plain.view->mouseUp (mouseAt (*plain.view, { 150.0f, 60.0f }));
}

// Host changes, from the message thread or a worker, reach the handle at the next refresh.
TEST_F (XYControlTest, HostChangesShowAtTheNextRefresh)
{
    setValue ("PadHold", 1.0f);
    auto& midi = placeMidiPad();
    auto& view = *midi.view;
    const auto r = view.getHandleDiameter() * 0.5f;
    const auto before = view.getHandleCentre();

    setValue ("PadX", 100.0f);
    EXPECT_FLOAT_EQ (view.getHandleCentre().x, before.x);
    tick (midi);
    EXPECT_FLOAT_EQ (view.getHandleCentre().x, static_cast<float> (view.getWidth()) - r);

    std::thread worker ([]
                        { setValue ("PadDepth", -24.0f); setValue ("PadX", 25.0f); });
    worker.join();
    EXPECT_FLOAT_EQ (view.x, 1.0f);
    tick (midi);
    EXPECT_FLOAT_EQ (view.x, 0.25f);
    EXPECT_FLOAT_EQ (view.y, 0.0f);
}

// A right click offers both axes, named from their IDs, whatever the pad's title.
TEST_F (XYControlTest, ARightClickOffersBothAxes)
{
    auto& pad = placePad();
    RecordingDelegate delegate;
    pad.delegate = &delegate;
    pad.mouseDown (mouseAt (pad, { 30.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));

    ASSERT_EQ (delegate.calls, 1);
    ASSERT_EQ (delegate.last.size(), 2u);
    EXPECT_EQ (delegate.last[0].displayName, "PAD X");
    EXPECT_EQ (delegate.last[0].parameter, parameterAt (PeripheryKernel::padX));
    EXPECT_EQ (delegate.last[1].displayName, "PAD DEPTH");
    EXPECT_EQ (delegate.last[1].parameter, parameterAt (PeripheryKernel::padDepth));

    // The pad's own right clicks write nothing.
    WriteCounter writes (hostParameter ("PadX"));
    pad.view->mouseDown (mouseAt (*pad.view, { 30.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));
    pad.view->mouseUp (mouseAt (*pad.view, { 30.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (writes.writes.load(), 0);
}

// A pad without area has no position to take from the mouse.
TEST_F (XYControlTest, AZeroSizePadIgnoresADrag)
{
    auto& pad = placePad();
    pad.setSize (0, 0);
    ASSERT_TRUE (pad.view->getBounds().isEmpty());
    WriteCounter xWrites (hostParameter ("PadX"));
    WriteCounter depthWrites (hostParameter ("PadDepth"));

    drag (*pad.view, { 0.0f, 0.0f }, { 10.0f, -10.0f });
    pad.view->mouseUp (mouseAt (*pad.view, { 10.0f, -10.0f }));
    EXPECT_EQ (xWrites.writes.load() + depthWrites.writes.load(), 0);
    EXPECT_FALSE (pad.view->dragging);
}

// An axis the tree lacks is neither read nor written; an axis of no span sits at 0.
TEST_F (XYControlTest, AnAxisTheTreeLacksIsLeftAlone)
{
    Parameter missing (PeripheryKernel::padDepth, "PadMissing", makeSpec (ParameterType::plain, 5.0f, 5.0f), 5.0f, 0);
    auto& pad = place (std::make_unique<Pad> (parameterAt (PeripheryKernel::padX), &missing, "Pad"), padWidth, padHeight);
    EXPECT_EQ (pad.view->yHostParameter, nullptr);

    drag (*pad.view, { 0.0f, 0.0f }, { static_cast<float> (pad.view->getWidth()), 0.0f });
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 100.0f);
    pad.view->mouseUp (mouseAt (*pad.view, { 0.0f, 0.0f }));

    float n = -1.0f;
    pad.view->toNormalised (5.0f, &n, *pad.view->yBinding);
    EXPECT_EQ (n, 0.0f);
}

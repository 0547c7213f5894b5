/*
 * Tests a two-thumb frequency slider and a step-sequencer step, each placed in the editor of a
 * PeripheryTest fixture and bound to its host parameters. The tests drive the views with synthetic
 * mouse events. They then check view fields, parameter values, labels and written images. The
 * slider maps thumb proportions to frequencies pitch-linearly through each thumb's own range. The
 * step tests call refresh directly, because flashes fade and repaints raised from other threads
 * are taken only there.
 */
#include "PeripheryTestSupport.h"

#include "ui/framework/views/DoubleSliderView.h"
#include "ui/framework/views/StepSequencerStep.h"

#include <cmath>
#include <thread>

class DoubleSliderViewTest : public PeripheryTest
{
protected:
    // Ranges, host parameters and the tree are bound before the view joins the editor and gets its
    // 400-pixel width, so a press at proportion p lands at x = p × width.
    void SetUp() override
    {
        view.lowRange = AxisBinding::from (parameterAt (PeripheryKernel::bandLow));
        view.highRange = AxisBinding::from (parameterAt (PeripheryKernel::bandHigh));
        view.lowParameter = &hostParameter ("BandLow");
        view.highParameter = &hostParameter ("BandHigh");
        view.parameters = &tree();
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, width, 40);
    }

    /** Places both thumbs and their parameters. */
    void placeThumbs (float low, float high)
    {
        view.lowPosition = low;
        view.highPosition = high;
        // Positions and parameter values are set together, each converted through its own thumb's
        // range, so view and host agree before a press.
        setValue ("BandLow", DoubleSliderView::proportionToFrequency (low, *view.lowRange));
        setValue ("BandHigh", DoubleSliderView::proportionToFrequency (high, *view.highRange));
    }

    static constexpr int width = 400;
    DoubleSliderView view;
};

// Pitch-linear: the middle of 20 to 20000 Hz is their geometric mean.
TEST_F (DoubleSliderViewTest, TheMiddleOfTheBandIsTheGeometricMean)
{
    EXPECT_NEAR (DoubleSliderView::proportionToFrequency (0.5f, *view.lowRange), 632.46f, 0.5f);

    float p = 0.0f;
    // The result comes back through the pointer; 632.46 is √(20 × 20000), so it must map back to
    // 0.5, and the top of the band to 1.
    DoubleSliderView::frequencyToProportion (632.46f, &p, *view.lowRange);
    EXPECT_NEAR (p, 0.5f, 1.0e-4f);
    DoubleSliderView::frequencyToProportion (20000.0f, &p, *view.lowRange);
    EXPECT_NEAR (p, 1.0f, 1.0e-5f);
}

// Far from both thumbs a press between them takes both; near one it takes that one.
TEST_F (DoubleSliderViewTest, APressBetweenDistantThumbsTakesBoth)
{
    struct Case
    {
        float press;
        int mode;
    };

    // With thumbs at 0.2 and 0.8, a press at 0.5 is far from both and takes both. Presses at 0.23
    // and 0.78 sit near one thumb and take it. A press at 0.1, left of the low thumb, takes the
    // low one.
    for (const auto c : { Case{ 0.5f, DoubleSliderView::dragBoth }, Case{ 0.23f, DoubleSliderView::dragLow }, Case{ 0.78f, DoubleSliderView::dragHigh }, Case{ 0.1f, DoubleSliderView::dragLow } })
    {
        // Thumbs are placed again for each case so no earlier press can shift them.
        placeThumbs (0.2f, 0.8f);
        view.mouseDown (mouseAt (view, { c.press * width, 20.0f }));
        EXPECT_EQ (view.dragMode, c.mode) << c.press;
        view.mouseUp (mouseAt (view, { c.press * width, 20.0f }));
        // Releasing must always return the mode to dragNone, whatever the press took.
        EXPECT_EQ (view.dragMode, DoubleSliderView::dragNone);
    }

    placeThumbs (0.2f, 0.8f);
    view.mouseDown (mouseAt (view, { 0.5f * width, 20.0f }));
    // A dragBoth move from x 200 to 240 shifts both thumbs by 0.1, to 0.3 and 0.9, keeping their
    // gap of 0.6.
    view.mouseDrag (mouseAt (view, { 0.6f * width, 20.0f }));
    EXPECT_NEAR (view.lowPosition, 0.3f, 1.0e-5f);
    EXPECT_NEAR (view.highPosition, 0.9f, 1.0e-5f);
    EXPECT_NEAR (valueOf ("BandLow"), DoubleSliderView::proportionToFrequency (0.3f, *view.lowRange), 0.5f);
    // The wider tolerance is because, in a pitch-linear band, the same proportion error costs more
    // hertz near the top.
    EXPECT_NEAR (valueOf ("BandHigh"), DoubleSliderView::proportionToFrequency (0.9f, *view.highRange), 5.0f);
    view.mouseUp (mouseAt (view, { 0.6f * width, 20.0f }));
    // Rendering lays out the label, which shows the rounded BandLow value followed by " Hz".
    render (view);
    EXPECT_EQ (view.lowLabel.getText(), juce::String (juce::roundToInt (valueOf ("BandLow"))) + " Hz");
    EXPECT_TRUE (writePng (renderOnBackground (view), "DoubleSliderView.png"));
}

// Right presses and a slider without its parameters write nothing.
TEST_F (DoubleSliderViewTest, ARightPressOrAMissingParameterWritesNothing)
{
    placeThumbs (0.2f, 0.8f);
    WriteCounter low (hostParameter ("BandLow"));
    // At x = 10 (proportion 0.025) a left press would take the low thumb; the right press must
    // not.
    view.mouseDown (mouseAt (view, { 10.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    // With only the high parameter removed, the following left press and drag must still leave
    // BandLow unwritten and the low thumb at 0.2.
    view.highParameter = nullptr;
    view.mouseDown (mouseAt (view, { 10.0f, 20.0f }));
    view.mouseDrag (mouseAt (view, { 20.0f, 20.0f }));
    EXPECT_EQ (low.writes, 0);
    EXPECT_NEAR (view.lowPosition, 0.2f, 1.0e-6f);
}

//==============================================================================
class StepSequencerStepTest : public PeripheryTest
{
protected:
    // The step is bound to stepValue and placed 40 wide by 400 high.
    StepSequencerStep& placeStep()
    {
        return place (std::make_unique<StepSequencerStep> (parameterAt (PeripheryKernel::stepValue), "StepValue"), 40, height);
    }

    // Half a percent of 400 is 2 pixels, so a 1-pixel move stays a click.
    static constexpr int height = 400;
};

// A click switches the step between its minimum and maximum; a move under half a percent
// of the height is still a click, a longer one sets the value under the mouse.
TEST_F (StepSequencerStepTest, AClickTogglesAndOnlyALongerMoveDrags)
{
    auto& step = placeStep();
    const auto click = [&step] (float fromY, float toY)
    {
        step.mouseDown (mouseAt (step, { 20.0f, fromY }));
        const auto drag = mouseAt (step, { 20.0f, toY });
        // The drag is rebuilt with {20, fromY} as its mouse-down position and a click count of 1,
        // so the distance since the press is toY − fromY.
        step.mouseDrag (juce::MouseEvent (drag.source, drag.position, drag.mods, drag.pressure, drag.orientation, drag.rotation, drag.tiltX, drag.tiltY, &step, &step, drag.eventTime, { 20.0f, fromY }, drag.mouseDownTime, 1, false));
        step.mouseUp (mouseAt (step, { 20.0f, toY }));
    };

    EXPECT_FLOAT_EQ (valueOf ("StepValue"), 0.0f);
    click (200.0f, 200.0f);
    EXPECT_FLOAT_EQ (valueOf ("StepValue"), 1.0f);
    // A 1-pixel move is under the 2-pixel limit, so it toggles back to 0 and leaves dragged false.
    click (200.0f, 201.0f);
    EXPECT_FLOAT_EQ (valueOf ("StepValue"), 0.0f);
    EXPECT_FALSE (step.dragged);
    // A 100-pixel move is a drag, and y = 100 of 400 gives 1 − 100/400 = 0.75, so values rise
    // towards the top.
    click (200.0f, 100.0f);
    EXPECT_TRUE (step.dragged);
    EXPECT_NEAR (valueOf ("StepValue"), 0.75f, 1.0e-3f);
    EXPECT_TRUE (writePng (renderOnBackground (step), "StepSequencerStep.png"));
}

// A flash starts at 0.8 and is gone after flashLength + 1 refreshes.
TEST_F (StepSequencerStepTest, AFlashFadesOverItsLengthPlusOneRefreshes)
{
    auto& step = placeStep();
    step.flashing = true;
    std::vector<float> alphas;

    // The loop makes flashLength + 1 refreshes; flashing is still true after them, and only the
    // next refresh clears it and resets flashCount.
    for (int i = 0; i <= static_cast<int> (step.flashLength); ++i)
    {
        step.refresh();
        alphas.push_back (step.flashAlpha);
    }

    EXPECT_FLOAT_EQ (alphas.front(), 0.8f);
    EXPECT_FLOAT_EQ (alphas[5], 0.4f);
    EXPECT_FLOAT_EQ (alphas.back(), 0.0f);
    EXPECT_TRUE (step.flashing);
    step.refresh();
    EXPECT_FALSE (step.flashing);
    EXPECT_EQ (step.flashCount, 0);
}

// A change from another thread only raises the flag; refresh takes it.
TEST_F (StepSequencerStepTest, AWorkerThreadChangeRepaintsAtTheNextRefresh)
{
    auto& step = placeStep();
    // The write comes from a thread other than the message thread, so the step only raises
    // repaintPending; the refresh on the test thread takes it.
    std::thread worker ([]
                        { setValue ("StepValue", 0.5f); });
    worker.join();
    EXPECT_TRUE (step.repaintPending);
    step.refresh();
    EXPECT_FALSE (step.repaintPending);
}

// A right click opens the control editor and edits nothing.
TEST_F (StepSequencerStepTest, ARightClickOpensTheControlEditorOnly)
{
    auto& step = placeStep();
    RecordingDelegate delegate;
    step.delegate = &delegate;
    WriteCounter writes (hostParameter ("StepValue"));

    // Both the right press and its release go through, and together they must call the delegate
    // once and write nothing.
    step.mouseDown (mouseAt (step, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    step.mouseUp (mouseAt (step, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (delegate.calls, 1);
    EXPECT_EQ (writes.writes, 0);
}

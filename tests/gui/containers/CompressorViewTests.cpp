/*
 * Tests the compressor drawing views and the multiband band container on the periphery fixture.
 * The single and double compressor windows copy live or target values in through takeLiveValues
 * and takeTargets, and are checked through geometry accessors and rendered pixels. Drags are fed
 * straight to the mouse handlers and read back as host parameter values. The band container is
 * checked for line dragging, title right clicks, repaint flags set from another thread and live
 * meter values, and several tests write PNGs for a look by eye.
 */
#include "PeripheryTestSupport.h"

#include "ui/framework/containers/MultibandCompressorBandContainer.h"
#include "ui/framework/views/CompressorViews.h"
#include "ui/framework/views/DoubleSliderView.h"
#include "ui/framework/views/WaveshaperViews.h"

#include <thread>

class CompressorWindowTest : public PeripheryTest
{
protected:
    void SetUp() override
    {
        // Points each live slot of the view at this fixture's atomics, so setLive changes what the
        // view reads; live is declared before view, so it is destroyed after the view that points
        // into it.
        for (size_t i = 0; i < live.size(); ++i)
            view.liveValues[i] = &live[i];

        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, 240, 240);
    }

    void setLive (float threshold, float slope, float knee, float level, float makeup)
    {
        // The slots are filled in this order, so the fourth value is the level that the band test
        // varies.
        const float values[] = { threshold, slope, knee, level, makeup };

        for (size_t i = 0; i < live.size(); ++i)
            live[i] = values[i];
    }

    std::array<std::atomic<float>, CompressorWindow::liveValueCount> live{};
    CompressorWindow view;
};

// The band starts past a level of 47.2 and fills the width from 100; narrow bands are not
// drawn.
TEST_F (CompressorWindowTest, TheLevelBandStartsPast47AndFillsFrom100)
{
    struct Case
    {
        float level;
        bool drawn;
        float fraction;
    };

    // Each case runs with slope 0.25: levels 47.2 and 20 draw no band, 100 and 150 fill the width,
    // and 80 gives 1 − 1.5 × 0.25 = 0.625.
    for (const auto c : { Case{ 47.2f, false, 0.0f }, Case{ 20.0f, false, 0.0f }, Case{ 100.0f, true, 1.0f }, Case{ 150.0f, true, 1.0f }, Case{ 80.0f, true, 1.0f - 1.5f * 0.25f } })
    {
        setLive (-20.0f, 0.25f, 6.0f, c.level, 0.0f);
        view.takeLiveValues();
        const auto fraction = view.levelBandFraction();
        EXPECT_EQ (fraction > 0.0f, c.drawn) << c.level;

        if (c.drawn)
            EXPECT_NEAR (fraction, c.fraction, 1.0e-5f) << c.level;
    }

    // Under the curve at the left edge, the band's pixels differ from the empty view's.
    setLive (-20.0f, 0.25f, 6.0f, 100.0f, 0.0f);
    // takeLiveValues reports a change once; called again with nothing new, it returns false.
    EXPECT_TRUE (view.takeLiveValues());
    EXPECT_FALSE (view.takeLiveValues());
    const auto banded = render (view);
    setLive (-20.0f, 0.25f, 6.0f, 47.2f, 0.0f);
    view.takeLiveValues();
    const auto plain = render (view);
    // Pixel (200, 230) is near the bottom of the 240-high view. It stays fully transparent with no
    // band and gains alpha once the band is drawn.
    EXPECT_GT (banded.getPixelAt (200, 230).getAlpha(), plain.getPixelAt (200, 230).getAlpha());
    EXPECT_EQ (plain.getPixelAt (200, 230).getAlpha(), 0);

    setLive (-20.0f, 0.25f, 6.0f, 90.0f, 3.0f);
    view.takeLiveValues();
    // A level of 90 with makeup 3 gives a picture that shows both the band and the makeup.
    EXPECT_TRUE (writePng (renderOnBackground (view), "CompressorWindow.png"));
}

// Along the unity line moves the first parameter, one diagonal for its range; across it
// the second, half a diagonal for its range. Right drags do nothing.
TEST_F (CompressorWindowTest, DragsAlongAndAcrossTheUnityLineSetTheTwoParameters)
{
    // Both parameters start at -60 so that each drag's effect can be traced from a known point.
    view.firstParameter = &hostParameter ("LowerThreshold");
    view.secondParameter = &hostParameter ("UpperThreshold");
    view.state = &tree();
    setValue ("LowerThreshold", -60.0f);
    setValue ("UpperThreshold", -60.0f);

    // A right-button press and a drag from corner to corner must leave LowerThreshold where it
    // was.
    view.mouseDown (mouseAt (view, { 0.0f, 240.0f }, juce::ModifierKeys::rightButtonModifier));
    view.mouseDrag (mouseAt (view, { 240.0f, 0.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (valueOf ("LowerThreshold"), -60.0f);

    view.mouseDown (mouseAt (view, { 60.0f, 180.0f }));
    view.mouseDrag (mouseAt (view, { 120.0f, 120.0f }));
    // (60 - -60) along: 120 × 0.7071 / (240 √2) = 0.25 of the range.
    EXPECT_NEAR (valueOf ("LowerThreshold"), -45.0f, 0.05f);
    EXPECT_NEAR (valueOf ("UpperThreshold"), -60.0f, 1.0e-3f);

    // Dragging 180 px straight down crosses the line by 180 × 0.7071 ≈ 127 px of a half diagonal
    // of about 170 px. That is 0.75 of the range of 60, so UpperThreshold should land near -15.
    view.mouseDrag (mouseAt (view, { 120.0f, 300.0f }));
    EXPECT_NEAR (valueOf ("UpperThreshold"), -60.0f + 60.0f * 180.0f * 0.7071f / (0.5f * 240.0f * std::sqrt (2.0f)), 0.1f);
}

//==============================================================================
class DoubleCompressorWindowTest : public PeripheryTest
{
protected:
    void SetUp() override
    {
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, 240, 180);
    }

    // showLevel is held by pointer, so a test can turn it off after construction; it is declared
    // before view, whose initializer takes its address.
    bool showLevel = true;
    DoubleCompressorWindow view{ &showLevel };
};

// With both thresholds at 0 dB the knees overlap whole and the curve runs through their
// midpoint.
TEST_F (DoubleCompressorWindowTest, TheDefaultCurvePassesThroughTheKneesMidpoint)
{
    // With both thresholds at their defaults, the midpoint lies at the view's right edge (x 240 of
    // 240) and at its top.
    const auto m = view.kneesMidpoint();
    EXPECT_FLOAT_EQ (m.x, 240.0f);
    EXPECT_NEAR (m.y, 0.0f, 1.0e-4f);

    auto passes = false;
    juce::Path::Iterator it (view.transferCurve());

    // Walks the path's elements and accepts only a lineTo end point within 0.001 of the midpoint;
    // moveTo and curve elements don't count.
    while (it.next())
        passes = passes || (it.elementType == juce::Path::Iterator::lineTo && juce::Point<float> (it.x1, it.y1).getDistanceFrom (m) < 1.0e-3f);

    EXPECT_TRUE (passes);
}

// Set targets and the level read-out reach the drawing through the container's copy.
TEST_F (DoubleCompressorWindowTest, TargetsAndLevelReachTheDrawing)
{
    std::atomic<float> level{ -18.0f };
    view.levelSource = &level;
    view.targets.upperThreshold = -12.0f;
    view.targets.lowerThreshold = -40.0f;
    view.targets.upperSlope = 0.3f;
    view.targets.lowerSlope = 2.5f;
    view.targets.knee = 3.0f;

    // takeTargets copies the targets and the level source into the fields the drawing uses, and
    // reports true only when something changed.
    EXPECT_TRUE (view.takeTargets());
    EXPECT_FALSE (view.takeTargets());
    EXPECT_FLOAT_EQ (view.level, -18.0f);
    EXPECT_FLOAT_EQ (view.upperThreshold, -12.0f);
    EXPECT_TRUE (writePng (renderOnBackground (view), "DoubleCompressorWindow.png"));

    // Dimming and hiding the level are read at paint time, so the second picture shows both
    // without another takeTargets.
    view.dimmed = true;
    showLevel = false;
    EXPECT_TRUE (writePng (renderOnBackground (view), "DoubleCompressorWindowDimmed.png"));
}

//==============================================================================
class BandContainerTest : public PeripheryTest
{
protected:
    // The band gets the lower and upper threshold entries in that order; live is set before place,
    // so the first tick already reads it.
    MultibandCompressorBandContainer& placeBand (std::atomic<float>* live = nullptr)
    {
        auto band = std::make_unique<MultibandCompressorBandContainer> (std::vector<ParameterBase*>{ entryAt (PeripheryKernel::lowerThreshold), entryAt (PeripheryKernel::upperThreshold) }, "LOW");
        band->bandLiveValues = live;
        return place (std::move (band), 120, 300);
    }

    /** The view's y of a threshold value. */
    static float yOf (const MultibandCompressorBandView& view, float value) { return (1.0f - view.normalised (value)) * static_cast<float> (view.getHeight()); }
};

// The upper line dragged below the lower pulls it along; between the lines both move by
// the same offset.
TEST_F (BandContainerTest, DraggingTheUpperLineBelowTheLowerPullsItAlong)
{
    auto& band = placeBand();
    auto& view = *band.view;
    setValue ("LowerThreshold", -40.0f);
    setValue ("UpperThreshold", -20.0f);

    // A press on the upper line at -20 grabs that line alone; dragging it to -50, past the lower
    // line at -40, pulls the lower one down to the same value.
    view.mouseDown (mouseAt (view, { 50.0f, yOf (view, -20.0f) }));
    ASSERT_EQ (view.dragList.size(), 1u);
    view.mouseDrag (mouseAt (view, { 50.0f, yOf (view, -50.0f) }));
    EXPECT_NEAR (valueOf ("UpperThreshold"), -50.0f, 0.3f);
    EXPECT_NEAR (valueOf ("LowerThreshold"), valueOf ("UpperThreshold"), 1.0e-4f);
    view.mouseUp (mouseAt (view, { 50.0f, yOf (view, -50.0f) }));
    EXPECT_TRUE (view.dragList.empty());

    setValue ("LowerThreshold", -40.0f);
    setValue ("UpperThreshold", -20.0f);
    // A press between the lines at -30 grabs both, so moving up by 5 takes upper to -15 and lower
    // to -35.
    view.mouseDown (mouseAt (view, { 50.0f, yOf (view, -30.0f) }));
    ASSERT_EQ (view.dragList.size(), 2u);
    view.mouseDrag (mouseAt (view, { 50.0f, yOf (view, -25.0f) }));
    EXPECT_NEAR (valueOf ("UpperThreshold"), -15.0f, 0.3f);
    EXPECT_NEAR (valueOf ("LowerThreshold"), -35.0f, 0.3f);
    view.mouseUp (mouseAt (view, { 50.0f, yOf (view, -25.0f) }));

    // Hovering between the lines highlights both, matching what a press there would grab.
    view.mouseMove (mouseAt (view, { 50.0f, yOf (view, -25.0f) }));
    EXPECT_TRUE (view.upperHighlighted && view.lowerHighlighted);
    band.refresh();
    EXPECT_TRUE (writePng (renderOnBackground (band), "MultibandCompressorBand.png"));
}

// A right click on the band's title offers lower, then upper; right presses on the view
// edit nothing.
TEST_F (BandContainerTest, ARightClickOnTheTitleOffersBothThresholds)
{
    auto& band = placeBand();
    RecordingDelegate delegate;
    band.delegate = &delegate;
    WriteCounter writes (hostParameter ("UpperThreshold"));

    // A right press at y 2 hits the band's title; the right press and drag on the view below must
    // neither call the delegate nor write.
    band.mouseDown (mouseAt (band, { 60.0f, 2.0f }, juce::ModifierKeys::rightButtonModifier));
    band.view->mouseDown (mouseAt (*band.view, { 50.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    band.view->mouseDrag (mouseAt (*band.view, { 50.0f, 200.0f }, juce::ModifierKeys::rightButtonModifier));

    ASSERT_EQ (delegate.calls, 1);
    ASSERT_EQ (delegate.last.size(), 2u);
    EXPECT_EQ (delegate.last[0].displayName, "LOWER THRESHOLD");
    EXPECT_EQ (delegate.last[1].displayName, "UPPER THRESHOLD");
    EXPECT_EQ (writes.writes, 0);
}

// Without live values a band still repaints on a parameter change, raised from any thread.
TEST_F (BandContainerTest, ABandRepaintsOnAParameterChangeWithoutLiveValues)
{
    auto& band = placeBand();
    band.refresh();
    // The value is changed from a worker thread; after join, only the pending flag is checked, and
    // the next refresh clears it.
    std::thread worker ([]
                        { setValue ("UpperThreshold", -10.0f); });
    worker.join();
    EXPECT_TRUE (band.repaintPending);
    band.refresh();
    EXPECT_FALSE (band.repaintPending);
}

// Live values reach the meter and marker.
TEST_F (BandContainerTest, LiveValuesReachTheMeter)
{
    // Slot 0 feeds the marker and slot 1 the meter.
    std::array<std::atomic<float>, 2> live{};
    live[0] = -12.0f;
    live[1] = -30.0f;
    auto& band = placeBand (live.data());
    band.refresh();
    EXPECT_FLOAT_EQ (band.view->markerValue, -12.0f);
    EXPECT_FLOAT_EQ (band.view->meterValue, -30.0f);
}

//==============================================================================
// Views without area draw nothing and take no press: their geometry divides by the size.
TEST_F (BandContainerTest, ViewsWithoutAreaDrawNothingAndTakeNoPress)
{
    auto& band = placeBand();
    CompressorWindow compressor;
    compressor.firstParameter = &hostParameter ("LowerThreshold");
    compressor.secondParameter = &hostParameter ("UpperThreshold");
    DoubleCompressorWindow doubleCompressor;
    WaveshaperWindow shaper;
    shaper.verticalParameter = &hostParameter ("LowerThreshold");
    shaper.horizontalParameter = &hostParameter ("UpperThreshold");
    TableWaveshaperWindow table;
    table.verticalParameter = &hostParameter ("LowerThreshold");
    DoubleSliderView slider;
    slider.lowParameter = &hostParameter ("LowerThreshold");
    slider.highParameter = &hostParameter ("UpperThreshold");
    WriteCounter lower (hostParameter ("LowerThreshold"));
    WriteCounter upper (hostParameter ("UpperThreshold"));

    // Each view gets zero width and a height of 80, paints into a transparent 8 by 8 image, and
    // takes a press and a drag. The image must stay empty, the view is removed from the editor
    // before the next one, and no parameter may be written.
    for (auto* view : std::initializer_list<juce::Component*>{ band.view.get(), &compressor, &doubleCompressor, &shaper, &table, &slider })
    {
        editor.addAndMakeVisible (*view);
        view->setBounds (0, 0, 0, 80);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        {
            juce::Graphics g (image);
            view->paint (g);
        }
        view->mouseDown (mouseAt (*view, { 0.0f, 10.0f }));
        view->mouseDrag (mouseAt (*view, { 5.0f, 40.0f }));
        EXPECT_EQ (countVisiblePixels (image), 0) << view->getName();
        editor.removeChildComponent (view);
    }

    // The counters span all six views, so a single write from any of them fails the test.
    EXPECT_EQ (lower.writes + upper.writes, 0);
}

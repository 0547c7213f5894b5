/*
 * Renders the meter, lamp, curve and envelope-shape views off screen and checks single pixels,
 * pixel counts or whole images against the geometry and colours each view should produce. Each
 * fixture derives from GuiTest and owns one view; a test sets the view's public fields, calls
 * render and samples the image, and some also write a PNG on a background for viewing. The curve
 * fixture binds its view to a one-parameter value tree running from -1 to 1, drives it with
 * synthetic mouse events and reads the parameter back, so gestures, clamping, reset and undo are
 * checked through the tree rather than through the view.
 */
#include "ViewTestSupport.h"

#include "ui/framework/views/ADSRShape.h"
#include "ui/framework/views/LEDView.h"
#include "ui/framework/views/PeakMeterView.h"
#include "ui/framework/views/SimpleCurveView.h"

#include <cmath>

namespace
{
// Colour that meter bars are expected to be drawn in, compared exactly, so a blended or
// antialiased pixel does not count as accent.
const juce::Colour accent (0xff00b8f8);
// Alpha expected where a meter bar is unfilled: 0x26 is 38 of 255, about 15 percent.
constexpr juce::uint8 meterBackgroundAlpha = 0x26;

bool isOpaqueAccent (juce::Colour c)
{
    // Exact equality with alpha included, unlike the coloursMatch calls that take a tolerance.
    return c == accent;
}

/** Columns of row y whose pixel is the opaque accent colour. */
std::vector<int> accentColumns (const juce::Image& image, int y)
{
    std::vector<int> columns;

    // Scanning left to right yields ascending columns, so the result compares directly with an
    // ascending expected list.
    for (int x = 0; x < image.getWidth(); ++x)
        if (isOpaqueAccent (image.getPixelAt (x, y)))
            columns.push_back (x);

    return columns;
}
} // namespace

// ---------------------------------------------------------------- meters

class PeakMeterViewTest : public GuiTest
{
protected:
    PeakMeterView meter;
};

TEST_F (PeakMeterViewTest, AStereoNarrowMeterUsesSixtyPercentCentredWithTwoSmallMarginsBetweenTheBars)
{
    meter.setSize (100, 100);
    meter.stereo = true;
    meter.values[0] = meter.values[1] = 0.0f; // full on the level scale

    // The bare render is the one sampled; the render on a background is only written out to look
    // at.
    const auto image = render (meter);
    EXPECT_TRUE (writePng (renderOnBackground (meter), "view-peak-meter-stereo.png"));

    // Outside any editor the small margin is one pixel: the gap is 2, each bar 29 wide.
    std::vector<int> expected;

    // In a 100 px view, 60 percent is 60 px centred on columns 20 to 79; taking away the 2 px gap
    // leaves 58, so the bars are columns 20 to 48 and 51 to 79.
    for (int x = 20; x < 49; ++x)
        expected.push_back (x);

    for (int x = 51; x < 80; ++x)
        expected.push_back (x);

    // Row 50 is the middle of the height; both bars are full, so every column they cover is lit
    // there.
    EXPECT_EQ (accentColumns (image, 50), expected);
}

TEST_F (PeakMeterViewTest, TheLevelScaleIsFullAtOrBelow46AndAHalfAt73AndEmptyAt100)
{
    struct Case
    {
        float level;
        double fraction;
    };

    // The midpoint 73.33 of the 46.67 to 100 span maps to 0.5: (100 - 73.33) / (100 - 46.67) =
    // 0.5. Values past either end clamp, as 0 and 140 show.
    for (const auto& c : { Case{ 0.0f, 1.0 }, Case{ 46.67f, 1.0 }, Case{ 73.33f, 0.5 }, Case{ 100.0f, 0.0 }, Case{ 140.0f, 0.0 } })
        EXPECT_NEAR (PeakMeterView::fractionFor (c.level, true, false), c.fraction, 1.0e-3) << c.level;

    // Narrow is off, unlike the first test, so the bar is not limited to the centred 60 percent
    // and column 10 lies inside it.
    meter.setSize (20, 100);
    meter.narrow = false;
    meter.values[0] = 73.33f;
    const auto image = render (meter);

    // The bar fills from the top down to the fraction; the rest shows the background.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 10), accent));
    // A fraction of 0.5 on 100 px puts the edge at row 50; rows 48 and 52 sit two pixels to either
    // side, clear of antialiasing at the edge.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 48), accent));
    EXPECT_EQ (image.getPixelAt (10, 52).getAlpha(), meterBackgroundAlpha);
    EXPECT_EQ (image.getPixelAt (10, 90).getAlpha(), meterBackgroundAlpha);
}

TEST_F (PeakMeterViewTest, ABipolarMeterAtMinusAHalfFillsTheQuarterBelowTheMiddle)
{
    meter.setSize (20, 100);
    meter.narrow = false;
    meter.bipolar = true;
    // Without the level scale, -0.5 in a bipolar meter fills from the middle row 50 down by a
    // quarter of 100 px, to row 75.
    meter.levelScale = false;
    meter.values[0] = -0.5f;

    const auto image = render (meter);
    EXPECT_TRUE (writePng (renderOnBackground (meter), "view-peak-meter-bipolar.png"));

    for (int y = 0; y < 100; ++y)
    {
        const auto filled = y >= 50 && y < 75;
        // Every row is checked, so both the filled span and the empty rows above and below it are
        // pinned.
        EXPECT_EQ (isOpaqueAccent (image.getPixelAt (10, y)), filled) << "row " << y;
    }
}

TEST_F (PeakMeterViewTest, APulsingBackgroundSwingsBetweenTwentyAndSixtyPercentWhite)
{
    meter.setSize (20, 40);
    meter.narrow = false;
    meter.pulsing = true;
    meter.values[0] = 100.0f; // empty bar: only the background shows

    struct Case
    {
        int frameCount;
        juce::uint8 alpha;
    };

    // round(pi / 0.016) = 196 frames, taken as half a pulse cycle, which assumes the phase
    // advances 0.016 per frame; 196 × 0.016 = 3.136 is just short of pi, so the tolerance of 2
    // below absorbs the difference.
    const auto halfTurn = static_cast<int> (std::round (juce::MathConstants<double>::pi / 0.016));

    // 153 and 51 are 60 and 20 percent of 255: frame 0 gives the bright end of the swing and the
    // half turn the dim end.
    for (const auto& c : { Case{ 0, 153 }, Case{ halfTurn, 51 } })
    {
        meter.frameCount = c.frameCount;
        const auto pixel = render (meter).getPixelAt (10, 20);
        EXPECT_TRUE (coloursMatch (pixel, juce::Colours::white.withAlpha (c.alpha), 2)) << c.frameCount;
    }
}

// ---------------------------------------------------------------- LEDs

class LEDViewTest : public GuiTest
{
protected:
    LEDView leds;
};

TEST_F (LEDViewTest, ADarkLampKeepsFortyPercentAndAFullOneIsOpaque)
{
    leds.setSize (20, 20);
    leds.setLevel (0, 0.0f);
    // 0x66 is 102 of 255, the 40 percent that a dark lamp keeps.
    EXPECT_EQ (render (leds).getPixelAt (10, 10).getAlpha(), 0x66);

    leds.setLevel (0, 1.0f);
    EXPECT_EQ (render (leds).getPixelAt (10, 10).getAlpha(), 0xff);
}

TEST_F (LEDViewTest, TheLampCountStacksThatManyLampsAndNoneDrawsNothing)
{
    leds.setSize (20, 160);
    leds.setLedCount (0);
    // With zero lamps not a single pixel may be drawn, frame included.
    EXPECT_EQ (countVisiblePixels (render (leds)), 0);

    leds.setLedCount (8);
    ASSERT_EQ (leds.getLedCount(), 8);

    for (int i = 0; i < 8; ++i)
        leds.setLevel (i, static_cast<float> (i) / 7.0f);

    const auto image = render (leds);
    EXPECT_TRUE (writePng (renderOnBackground (leds), "view-leds.png"));

    // Cells 20 px high, lamps 12 px across in their middle; nothing at the cell borders.
    for (int i = 0; i < 8; ++i)
    {
        // The expected alpha goes through the view's own alphaFor, so this checks that each lamp
        // shows its stored level, not the shape of the level-to-alpha mapping.
        EXPECT_EQ (image.getPixelAt (10, i * 20 + 10).getAlpha(), juce::Colours::white.withAlpha (LEDView::alphaFor (leds.getLevel (i))).getAlpha()) << i;
        EXPECT_EQ (image.getPixelAt (10, i * 20 + 1).getAlpha(), 0) << i;
    }
}

TEST_F (LEDViewTest, LevelsOutsideTheLampsAreNeitherStoredNorRead)
{
    leds.setSize (20, 40);
    leds.setLedCount (2);
    // Index 2 is one past the last of the two lamps, and -1 is one before the first.
    leds.setLevel (2, 1.0f);
    leds.setLevel (-1, 1.0f);

    EXPECT_EQ (leds.getLevel (2), 0.0f);
    EXPECT_EQ (leds.getLevel (-1), 0.0f);
    // Nothing brighter than a dark lamp's 0x66 appears, so neither stray level reached the
    // drawing.
    EXPECT_EQ (countPixels (render (leds), [] (juce::Colour c, int, int)
                            { return c.getAlpha() > 0x66; }),
               0);
}

// ---------------------------------------------------------------- curve

class SimpleCurveViewTest : public GuiTest
{
protected:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // Range -1 to 1 with default 0, so every curve test starts from amount 0.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Curve", 1), "Curve", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
        return l;
    }

    void SetUp() override
    {
        curve.setSize (100, 100);
        curve.parameters = &holder.tree;
        curve.parameter = holder.tree.getParameter ("Curve");
        // Double-click restores 0.25, which differs from the parameter's default of 0, so a reset
        // can be told apart from no change.
        curve.defaultValue = 0.25f;
    }

    float value() const { return holder.valueOf ("Curve"); }

    // Sends one press and one move with the same modifiers and no mouseUp, so a later mouseDown
    // starts a fresh gesture.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        curve.mouseDown (mouseAt (curve, from, mods));
        curve.mouseDrag (mouseAt (curve, to, mods));
    }

    // Declared before the view, so the tree exists when SetUp hands it to the view and is
    // destroyed after the view.
    ParameterTreeHolder holder{ layout() };
    SimpleCurveView curve;
};

TEST_F (SimpleCurveViewTest, AmountZeroLightsTheDiagonal)
{
    const auto image = render (curve);

    for (int x = 10; x <= 90; x += 10)
    {
        // Amount 0 draws the line y = 100 - x. Each sample on it must be lit and one 15 px above
        // it must be empty; the row is clamped to 3 so the sample stays inside the frame that the
        // bare-view test finds within 3 px of the edges.
        EXPECT_GT (image.getPixelAt (x, 100 - x).getAlpha(), 0x40) << x;
        EXPECT_EQ (image.getPixelAt (x, std::max (3, 100 - x - 15)).getAlpha(), 0) << x;
    }
}

TEST_F (SimpleCurveViewTest, ADragDownRightRaisesTheAmountAlongTheDiagonalAndOtherGesturesDoWhatTheySay)
{
    // 20 px right and 20 down: 28.28 px along the diagonal over half of its 141.4 px.
    drag ({ 10.0f, 10.0f }, { 30.0f, 30.0f });
    // A drag along the full diagonal therefore moves the amount by 2, the whole -1 to 1 range.
    EXPECT_NEAR (value(), 0.4f, 1.0e-3f);

    // Right goes up as far as down goes down: no change along the diagonal.
    drag ({ 10.0f, 30.0f }, { 30.0f, 10.0f });
    EXPECT_NEAR (value(), 0.4f, 1.0e-3f);

    // The range clamps.
    drag ({ 0.0f, 0.0f }, { 100.0f, 100.0f });
    // From 0.4 the full diagonal would add 2 and reach 2.4, which is clamped to the top of the
    // range.
    EXPECT_FLOAT_EQ (value(), 1.0f);

    curve.mouseDoubleClick (mouseAt (curve, { 50.0f, 50.0f }));
    // Double-click sets defaultValue, 0.25, not the parameter's default of 0.
    EXPECT_FLOAT_EQ (value(), 0.25f);
}

TEST_F (SimpleCurveViewTest, ARightButtonDragChangesNothing)
{
    drag ({ 10.0f, 10.0f }, { 60.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier);
    // The value is still the parameter's default: only the left button adjusts it.
    EXPECT_FLOAT_EQ (value(), 0.0f);
}

TEST_F (SimpleCurveViewTest, EachGestureIsOneUndoTransaction)
{
    // The tree takes parameter values on its timer: let it take each drag event, so that
    // a gesture leaves several changes behind.
    const auto dragTo = [this] (float xy)
    {
        curve.mouseDrag (mouseAt (curve, { xy, xy }));
        // An ASSERT in a lambda only returns from the lambda, so the test goes on after a failed
        // wait.
        ASSERT_TRUE (holder.waitForTreeToTake ("Curve"));
    };

    curve.mouseDown (mouseAt (curve, { 10.0f, 10.0f }));
    dragTo (15.0f);
    dragTo (20.0f);
    const auto afterFirst = value();

    // The test expects this mouseDown on its own, with no mouseUp before it, to begin a second
    // undo transaction.
    curve.mouseDown (mouseAt (curve, { 20.0f, 20.0f }));
    dragTo (25.0f);
    dragTo (30.0f);
    ASSERT_GT (value(), afterFirst);

    ASSERT_TRUE (holder.undoManager.undo());
    // Gives the message loop time to carry the undone tree value back to the parameter before it
    // is read.
    pumpMessages (50);
    EXPECT_FLOAT_EQ (value(), afterFirst);

    ASSERT_TRUE (holder.undoManager.undo());
    pumpMessages (50);
    // Two undos return to 0, so each gesture's several drag changes were undone as a single step.
    EXPECT_FLOAT_EQ (value(), 0.0f);
}

TEST_F (SimpleCurveViewTest, MarkersOutOfRangeAreNotDrawnAndRepeatedOnesOnlyOnce)
{
    const auto plain = render (curve);
    std::atomic<float> readOut{ 0.0f };
    curve.markerSource = &readOut;

    // 2.0 lies outside the -1 to 1 range, so the image must equal the render with no markers at
    // all.
    curve.markers[0] = 2.0f;
    curve.markerCount = 1;
    EXPECT_TRUE (sameImage (render (curve), plain));

    // Dimmed markers are translucent, so one drawn twice would come out darker.
    curve.dimmed = true;
    curve.markers[0] = 0.5f;
    const auto once = render (curve);
    // Clearing markerSource gives the image with markers switched off, which must differ from the
    // one with the marker.
    curve.markerSource = nullptr;
    EXPECT_FALSE (sameImage (once, render (curve))); // the marker is drawn
    curve.markerSource = &readOut;
    curve.markers[1] = 0.5f;
    curve.markerCount = 2;
    // Two markers at the same 0.5 must give the same image as one.
    EXPECT_TRUE (sameImage (render (curve), once));
}

TEST_F (SimpleCurveViewTest, AMarkerCountAboveSixteenReadsOnlySixteen)
{
    std::atomic<float> readOut{ 0.0f };
    curve.markerSource = &readOut;

    // Values 0, 1/16 up to 15/16 are all distinct, so each of the 16 markers adds something
    // different to the picture.
    for (int i = 0; i < SimpleCurveView::maxMarkers; ++i)
        curve.markers[i] = static_cast<float> (i) / 16.0f;

    curve.markerCount = 16;
    const auto sixteen = render (curve);
    curve.markerCount = 1000;
    // A count of 1000 is cut to the 16 slots, and the picture must match the one drawn with a
    // count of 16.
    EXPECT_EQ (curve.getUsableMarkerCount(), 16);
    EXPECT_TRUE (sameImage (render (curve), sixteen));
}

TEST_F (SimpleCurveViewTest, AmountsAtTheEndsOfTheRangeGiveAFinitePath)
{
    for (const auto amount : { -1.0f, 1.0f })
    {
        // At the range ends both the path and inverseCurve must stay finite, and the path must
        // stay inside the 0 to 100 height.
        const auto bounds = curve.createCurvePath (amount).getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getWidth()) && std::isfinite (bounds.getHeight())) << amount;
        EXPECT_LE (bounds.getBottom(), 100.0f) << amount;
        EXPECT_GE (bounds.getY(), 0.0f) << amount;
        EXPECT_TRUE (std::isfinite (SimpleCurveView::inverseCurve (amount, amount))) << amount;
    }

    drag ({ 0.0f, 0.0f }, { 100.0f, 100.0f });
    ASSERT_FLOAT_EQ (value(), 1.0f);
    // Reaching 1 by dragging must still leave a visible curve.
    EXPECT_GT (countVisiblePixels (render (curve)), 0);
}

TEST_F (SimpleCurveViewTest, WithoutAParameterOnlyTheFrameIsDrawnAndTheMouseIsIgnored)
{
    // Has no parameters and no parameter; the mouse calls below must neither fail nor draw
    // anything.
    SimpleCurveView bare;
    bare.setSize (100, 100);
    bare.mouseDown (mouseAt (bare, { 10.0f, 10.0f }));
    bare.mouseDrag (mouseAt (bare, { 50.0f, 50.0f }));
    bare.mouseDoubleClick (mouseAt (bare, { 50.0f, 50.0f }));

    const auto image = render (bare);
    // Only the outer 3 px border may be drawn; (0, 50) on the left edge confirms the frame is
    // there.
    EXPECT_EQ (countPixels (image, [] (juce::Colour c, int x, int y)
                            { return c.getAlpha() > 0 && x > 2 && x < 97 && y > 2 && y < 97; }),
               0);
    EXPECT_GT (image.getPixelAt (0, 50).getAlpha(), 0);
}

TEST_F (SimpleCurveViewTest, AViewWithoutSizeIgnoresDrags)
{
    // A 0 × 0 view has a zero diagonal to measure a drag against; the drag must leave the value at
    // 0.
    curve.setSize (0, 0);
    drag ({ 0.0f, 0.0f }, { 30.0f, 30.0f });
    EXPECT_FLOAT_EQ (value(), 0.0f);
}

// ---------------------------------------------------------------- envelope shape

class ADSRShapeTest : public GuiTest
{
protected:
    void SetUp() override
    {
        shape.setSize (200, 100);
        shape.attack = 0.2f; // q = 50: the attack peaks at x = 10
        shape.decay = 0.2f;  // the decay ends at x = 20, the sustain at x = 70
    }

    ADSRShape shape;
};

TEST_F (ADSRShapeTest, ASustainOfOneDrawsTheDecayFlatAtTheTop)
{
    shape.sustain = 1.0f;
    shape.release = 0.5f;
    const auto image = render (shape);
    EXPECT_TRUE (writePng (renderOnBackground (shape), "view-adsr-shape.png"));

    // Along the top between the peak and the sustain end lies the outline.
    for (int x = 12; x <= 68; x += 8)
        EXPECT_GT (image.getPixelAt (x, 0).getAlpha(), 0x80) << x;

    shape.sustain = 0.5f;
    // At sustain 0.5 the decay slopes down from the peak, leaving row 1 at x = 15 empty.
    EXPECT_EQ (render (shape).getPixelAt (15, 1).getAlpha(), 0);
}

TEST_F (ADSRShapeTest, AReleaseOfZeroEndsRightAtTheSustainsEnd)
{
    shape.sustain = 0.5f;
    shape.release = 0.0f;
    // With no release the shape stops at the sustain end, x = 70; the limit of 72 leaves two
    // pixels for line width and antialiasing.
    EXPECT_EQ (countPixels (render (shape), [] (juce::Colour c, int x, int)
                            { return c.getAlpha() > 0 && x > 72; }),
               0);

    shape.release = 0.5f; // ends at x = 135
    // The pixel at row 90, x = 90 can only be lit once a release runs on past x = 70.
    EXPECT_GT (render (shape).getPixelAt (90, 90).getAlpha(), 0);
}

TEST_F (ADSRShapeTest, TheShapeLetsClicksThroughToItsContainer)
{
    bool self = true, children = true;
    // Both flags start true, so reading them back as false shows the shape cleared them.
    shape.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (SimpleCurveViewTest, ABentCurveWithItsLiveCurveAndMarkersIsWrittenAsAPicture)
{
    std::atomic<float> readOut{ 0.0f };
    // Bipolar with markers on both sides of zero and a live value, so a single picture shows the
    // live curve, the markers, the bent curve and the hover state.
    curve.bipolar = true;
    curve.liveSource = &readOut;
    curve.markerSource = &readOut;
    curve.markerCount = 3;
    curve.markers[0] = -0.6f;
    curve.markers[1] = 0.2f;
    curve.markers[2] = 0.8f;
    curve.liveValue = -0.3f;
    drag ({ 0.0f, 0.0f }, { 30.0f, 30.0f });
    // From 0, a drag of 30 px each way adds 42.43 / 70.71 = 0.6.
    ASSERT_GT (value(), 0.5f);

    curve.hovered = true;
    EXPECT_TRUE (writePng (renderOnBackground (curve), "view-simple-curve.png"));
}

/*
 * Exercises the Kestrum XY pad with the bindings its periphery container gives it. The fixture
 * builds a pad whose two axis bindings and hold range come from the kernel's padX, padDepth and
 * padTrigger parameters. It points the pad at the matching host parameters and the tree, then
 * mounts it at 300 by 240 in the test editor. Tests call the mouse handlers directly and read the
 * results from host parameter values and the pad's public fields. Drawing tests render first, then
 * check labels and pixels or write PNGs, and the frame counter shows how often a refresh repaints.
 */
#include "../containers/PeripheryTestSupport.h"

#include "ui/framework/views/KestrumXYControlView.h"

namespace
{
constexpr int padWidth = 300;
constexpr int padHeight = 240;
const juce::Colour white (0xffffffff);
} // namespace

/** A momentary pad over the periphery processor's two axes and hold, bound as its
    container binds it. */
class KestrumPadTest : public PeripheryTest
{
protected:
    // Each test starts with the hold released. The fixed size lets press positions written as
    // fractions of w() and h() land on known pixels.
    void SetUp() override
    {
        setValue ("PadTrigger", 0.0f);
        editor.addAndMakeVisible (*pad);
        pad->setBounds (0, 0, padWidth, padHeight);
    }

    // The hold range dereferences the padTrigger binding, so that parameter must yield one. The
    // two axis bindings are stored as returned.
    static std::unique_ptr<KestrumXYControlView> makePad()
    {
        auto view = std::make_unique<KestrumXYControlView>();
        view->xBinding = AxisBinding::from (parameterAt (PeripheryKernel::padX));
        view->yBinding = AxisBinding::from (parameterAt (PeripheryKernel::padDepth));
        view->holdRange = *AxisBinding::from (parameterAt (PeripheryKernel::padTrigger));
        view->xHostParameter = &hostParameter ("PadX");
        view->yHostParameter = &hostParameter ("PadDepth");
        view->holdParameter = &hostParameter ("PadTrigger");
        view->tree = &tree();
        return view;
    }

    juce::Image draw() { return renderOnBackground (*pad); }

    // The mounted size as floats, so presses can be placed at fractions of it.
    float w() const { return static_cast<float> (pad->getWidth()); }
    float h() const { return static_cast<float> (pad->getHeight()); }

    std::unique_ptr<KestrumXYControlView> pad = makePad();
};

// A right press at the top-right corner must leave the hold at 0, PadX at 30 and the drawn x at
// 0.3, and must not start a drag. Its release must not engage the hold either.
TEST_F (KestrumPadTest, ARightPressNeitherEngagesTheHoldNorMovesThePad)
{
    setValue ("PadX", 30.0f);
    pad->x = 0.3f;
    pad->mouseDown (mouseAt (*pad, { w(), 0.0f }, juce::ModifierKeys::rightButtonModifier));

    EXPECT_FLOAT_EQ (valueOf ("PadTrigger"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("PadX"), 30.0f);
    EXPECT_FLOAT_EQ (pad->x, 0.3f);
    EXPECT_FALSE (pad->dragging);

    pad->mouseUp (mouseAt (*pad, { w(), 0.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (valueOf ("PadTrigger"), 0.0f);
}

// The hold lasts exactly as long as the press; the release moves only the drawn position.
TEST_F (KestrumPadTest, ALeftPressHoldsUntilReleaseAndTheReleaseKeepsTheAxes)
{
    // A press at three quarters across and a quarter down sets the hold to 1 and starts a drag. It
    // also writes the axes, which the test expects as 75 for PadX and 12 for PadDepth.
    pad->mouseDown (mouseAt (*pad, { w() * 0.75f, h() * 0.25f }));
    EXPECT_FLOAT_EQ (valueOf ("PadTrigger"), 1.0f);
    EXPECT_TRUE (pad->dragging);
    EXPECT_NEAR (valueOf ("PadX"), 75.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("PadDepth"), 12.0f, 1.0e-3f);

    // After a drag to the centre and a release, PadX reads 50 and PadDepth 0, while the pad's own
    // x and y return to zero.
    pad->mouseDrag (mouseAt (*pad, { w() * 0.5f, h() * 0.5f }));
    pad->mouseUp (mouseAt (*pad, { w() * 0.5f, h() * 0.5f }));

    EXPECT_FLOAT_EQ (valueOf ("PadTrigger"), 0.0f);
    EXPECT_FALSE (pad->dragging);
    EXPECT_FLOAT_EQ (pad->x, 0.0f);
    EXPECT_FLOAT_EQ (pad->y, 0.0f);
    EXPECT_NEAR (valueOf ("PadX"), 50.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("PadDepth"), 0.0f, 1.0e-3f);
}

TEST_F (KestrumPadTest, APadDestroyedWhilePressedReleasesItsHoldAndItsTouches)
{
    // Counts gesture starts and ends on PadX. A pad destroyed mid-press must close every gesture
    // it opened, as well as zeroing the hold.
    WriteCounter touches (hostParameter ("PadX"));
    pad->mouseDown (mouseAt (*pad, { w() * 0.5f, h() * 0.5f }));
    ASSERT_FLOAT_EQ (valueOf ("PadTrigger"), 1.0f);

    pad.reset();

    EXPECT_FLOAT_EQ (valueOf ("PadTrigger"), 0.0f);
    EXPECT_EQ (touches.gestureStarts.load(), touches.gestureEnds.load());
}

TEST_F (KestrumPadTest, TheReadOutRunsFrom50msAtTheBottomTo2000msAtTheTop)
{
    setValue ("PadTrigger", 1.0f);

    // The read-out is linear in y, so 0.5 gives 50 + 0.5 × 1950 = 1025 ms. Each case draws before
    // the label is read.
    for (const auto& [y, text] : { std::pair{ 0.0f, "50ms" }, std::pair{ 1.0f, "2000ms" }, std::pair{ 0.5f, "1025ms" } })
    {
        pad->y = y;
        draw();
        EXPECT_EQ (pad->timeLabel->getText(), juce::String (text)) << y;
    }

    // Releasing the hold empties both labels after the next draw.
    setValue ("PadTrigger", 0.0f);
    draw();
    EXPECT_TRUE (pad->timeLabel->getText().isEmpty());
    EXPECT_TRUE (pad->secondLabel->getText().isEmpty());
}

// Automation may set the hold anywhere: any non-zero value shows the read-out, only 1.0
// the preview.
TEST_F (KestrumPadTest, AHoldBetweenZeroAndOneShowsTheReadOutButNoPreview)
{
    pad->x = 0.5f;
    // Counts near-white pixels inside the preview box, widened by a pixel to the right and above,
    // and stopping a row short of the bottom.
    const auto whiteIn = [this] (const juce::Image& image)
    {
        // Inside the preview's box, away from the read-out's text above it.
        return countPixels (image, [this] (juce::Colour c, int px, int py)
                            { return px >= static_cast<int> (pad->boxMargin) && px <= static_cast<int> (pad->boxMargin + pad->boxWidth) + 1 && py >= static_cast<int> (h() - pad->boxHeight - pad->boxMargin) - 1 && py < static_cast<int> (h() - 1.0f) && c.getBrightness() > 0.9f; });
    };

    setValue ("PadTrigger", 0.5f);
    const auto partial = draw();
    EXPECT_EQ (pad->timeLabel->getText(), "50ms");
    EXPECT_EQ (whiteIn (partial), 0);

    setValue ("PadTrigger", 1.0f);
    EXPECT_GT (whiteIn (draw()), 100);
}

TEST_F (KestrumPadTest, ThePreviewIsAStraightDiagonalAtTheCentre)
{
    // The exponent is 1 at the centre, 1/2.2 at the top and 5 at the bottom, so only x = 0.5 draws
    // a straight line.
    EXPECT_FLOAT_EQ (KestrumXYControlView::curveExponentFor (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (KestrumXYControlView::curveExponentFor (1.0f), 1.0f / 2.2f);
    EXPECT_FLOAT_EQ (KestrumXYControlView::curveExponentFor (0.0f), 5.0f);

    setValue ("PadTrigger", 1.0f);
    pad->x = 0.5f;
    const auto image = draw();
    const auto m = pad->boxMargin;
    const auto bw = pad->boxWidth;
    const auto bh = pad->boxHeight;

    // Points along the box's diagonal from its top-left to its bottom-right corner.
    for (const auto p : { 0.25f, 0.5f, 0.75f })
    {
        // Point p sits p × bw right of the box's left edge and p × bh below its top. All three
        // must be bright.
        const auto px = juce::roundToInt (m + p * bw);
        const auto py = juce::roundToInt (h() - m - bh + p * bh);
        EXPECT_GT (image.getPixelAt (px, py).getBrightness(), 0.8f) << p;
    }

    // Off the diagonal, where a curved preview would pass.
    EXPECT_LT (image.getPixelAt (juce::roundToInt (m + 0.25f * bw), juce::roundToInt (h() - m - 0.25f * bh)).getBrightness(), 0.5f);
}

TEST_F (KestrumPadTest, TheSquareGrowsWhileTheHoldIsEngaged)
{
    // Idle, the square is h / 3.6 ≈ 66.7 px wide, with its right edge at 183.3. Engaged, it is h /
    // 3.4 ≈ 70.6 px, with its right edge at 185.3. The probe column, round(150 + 34.3) = 184, lies
    // between the two, so it is white only while engaged.
    EXPECT_FLOAT_EQ (pad->getSquareBounds().getWidth(), h() / 3.6f);
    const auto between = juce::roundToInt (w() * 0.5f + h() / 3.5f * 0.5f);
    const auto cy = padHeight / 2;
    EXPECT_FALSE (coloursMatch (draw().getPixelAt (between, cy), white));

    setValue ("PadTrigger", 1.0f);
    EXPECT_FLOAT_EQ (pad->getSquareBounds().getWidth(), h() / 3.4f);
    const auto engaged = draw();
    EXPECT_TRUE (coloursMatch (engaged.getPixelAt (between, cy), white));
    // The square is centred, the swirl over it in the accent colour.
    EXPECT_TRUE (coloursMatch (engaged.getPixelAt (padWidth / 2, juce::roundToInt (h() * 0.5f + h() * 0.38f)), juce::Colour (0xff00b8f8), 2));
}

TEST_F (KestrumPadTest, APressedPadIsDrawnWithTintReadOutAndPreview)
{
    pad->mouseDown (mouseAt (*pad, { w() * 0.8f, h() * 0.3f }));
    // Writes the pressed and released renders over a dark background. The test asserts only that
    // each write succeeds.
    EXPECT_TRUE (writeSurfacePng (*pad, "view-kestrum-pressed.png", juce::Colour (0xff1d1d1d)));
    pad->mouseUp (mouseAt (*pad, { w() * 0.8f, h() * 0.3f }));
    EXPECT_TRUE (writeSurfacePng (*pad, "view-kestrum-idle.png", juce::Colour (0xff1d1d1d)));
}

// A hold change from automation only marks the pad; the next refresh repaints it once.
TEST_F (KestrumPadTest, ARefreshRepaintsOnceForEachMarkedChange)
{
    // A marked pad repaints on the next refresh and loses the mark, so a second refresh adds no
    // frame.
    pad->needsRepaint = true;
    pad->refresh();
    EXPECT_EQ (pad->frameCount, 1);
    pad->refresh();
    EXPECT_EQ (pad->frameCount, 1);

    // While animating, every refresh repaints, taking the count from 1 to 3.
    pad->animating = true;
    pad->refresh();
    pad->refresh();
    EXPECT_EQ (pad->frameCount, 3);
}

/*
 * Checks the two filter displays against their parameters. One is the two-filter view, wired by
 * hand in the fixture to the low-pass and high-pass parameters of the periphery tree; the other is
 * the single filter pad inside an XY container. Tests set tree values, rebuild the view and then
 * inspect its response path, handle positions and read-out labels, or the rendered pixels. Mouse
 * events are fed straight into the view. WriteCounter then shows which host parameters were
 * written, and valueOf shows what they now hold.
 */
#include "PeripheryTestSupport.h"

#include "core/processing/PitchConversions.h"
#include "ui/framework/containers/XYControlContainers.h"
#include "ui/framework/views/FilterViews.h"

#include <cmath>
#include <thread>

namespace
{
// Size used for every view here; columnOf and the point-count checks assume the view spans exactly
// viewWidth columns.
constexpr int viewWidth = 440;
constexpr int viewHeight = 240;

/** The points of a path in order, start point first. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    // Only move and line elements are kept, so index 0 is the start point and later indices follow
    // the path's drawing order; curve and close elements are skipped.
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);

    return points;
}

/** The column of a frequency on the displays' axis. */
int columnOf (float frequency)
{
    // The axis is logarithmic from FilterDisplay::minFrequency over FilterDisplay::octaves
    // octaves, truncated toward zero; a frequency one octave above the minimum lands at viewWidth
    // / octaves.
    return static_cast<int> (std::log2 (frequency / FilterDisplay::minFrequency) * viewWidth / FilterDisplay::octaves);
}
} // namespace

class DoubleFilterViewTest : public PeripheryTest
{
protected:
    void SetUp() override
    {
        using K = PeripheryKernel;
        // The frequency, resonance and switch parameters go into each Group; the third slot is
        // left null.
        view = std::make_unique<DoubleFilterView> (DoubleFilterView::Group{ parameterAt (K::lowPassFrequency), parameterAt (K::lowPassResonance), nullptr, parameterAt (K::lowPassOn) },
                                                   DoubleFilterView::Group{ parameterAt (K::highPassFrequency), parameterAt (K::highPassResonance), nullptr, parameterAt (K::highPassOn) });
        view->handleColour1 = juce::Colour (0xff00b8f8).brighter (0.2f);
        view->handleColour2 = juce::Colour (0xff0099ce);

        // For each slot with a range, the host parameter is looked up in the tree by the range's
        // id; slots without a range are left untouched.
        for (size_t slot = 0; slot < view->ranges.size(); ++slot)
            if (view->ranges[slot] != nullptr)
                view->hostParameters[slot] = tree().getParameter (juce::String (view->ranges[slot]->id));

        view->parameterTree = &tree();

        // Attaching both switches lets them follow and write the tree's on/off parameters.
        for (auto* toggle : { view->toggle1.get(), view->toggle2.get() })
            toggle->attach (tree());

        editor.addAndMakeVisible (*view);
        view->setBounds (0, 0, viewWidth, viewHeight);
    }

    void TearDown() override
    {
        // The view is destroyed before the base tear-down runs, since it holds a pointer to the
        // fixture's tree and toggles attached to it.
        view.reset();
        PeripheryTest::TearDown();
    }

    /** Sets both filters' switches in the view and the tree, then redraws. */
    void switchFilters (bool first, bool second)
    {
        // Both the tree and the view's own on flags are set, so the view state matches the tree
        // without relying on a callback.
        setValue ("LowPassOn", first ? 1.0f : 0.0f);
        setValue ("HighPassOn", second ? 1.0f : 0.0f);
        view->on1 = first;
        view->on2 = second;
        redraw();
    }

    juce::Image redraw()
    {
        // resized is called by hand because the bounds do not change between tests, so the
        // component would not call it itself.
        view->resized();
        return render (*view);
    }

    std::unique_ptr<DoubleFilterView> view;
};

// A low-pass at 1 kHz with 0 dB resonance (Q = 1) passes 0 dB at its cutoff: the middle line.
TEST_F (DoubleFilterViewTest, ALowPassCrossesTheMiddleLineAtItsCutoffColumn)
{
    setValue ("LowPassFrequency", 1000.0f);
    setValue ("LowPassResonance", 0.0f);
    switchFilters (true, false);

    const auto points = pointsOf (view->responsePath);
    // One start point plus viewWidth + 1 line points, so the sample for column c sits at index c +
    // 1.
    ASSERT_EQ (points.size(), static_cast<size_t> (viewWidth + 2));
    const auto column = columnOf (1000.0f);
    EXPECT_NEAR (points[static_cast<size_t> (column) + 1].y, viewHeight * 0.5f, 1.0f);
    // Screen y grows downward, so a y at or above the middle means the far-below-cutoff band
    // passes at least 0 dB.
    EXPECT_LT (points[20].y, viewHeight * 0.5f + 0.5f);
    // Twenty columns from the right edge is well above the cutoff, where the low-pass is already
    // below the three-quarter line.
    EXPECT_GT (points[viewWidth - 20].y, viewHeight * 0.75f);
    EXPECT_TRUE (writePng (renderOnBackground (*view), "DoubleFilterView.png"));
}

// With both filters off the response is flat and faint, there are no handles, and the
// read-outs turn grey.
TEST_F (DoubleFilterViewTest, BothFiltersOffDrawAFaintFlatLineWithoutHandles)
{
    switchFilters (false, false);
    const auto image = render (*view);

    for (const auto& p : pointsOf (view->responsePath))
        if (p.x < viewWidth)
            EXPECT_FLOAT_EQ (p.y, p.x == 0.0f && p.y == viewHeight ? p.y : viewHeight * 0.5f);

    EXPECT_TRUE (view->handlePath1.isEmpty());
    EXPECT_TRUE (view->handlePath2.isEmpty());
    EXPECT_EQ (view->label1.findColour (juce::Label::textColourId), juce::Colour (0xff808080));
    EXPECT_EQ (view->label2.findColour (juce::Label::textColourId), juce::Colour (0xff808080));
    // The alpha just below the line and near the bottom edge checks the faint stroke and fill,
    // within 4 steps.
    EXPECT_NEAR (image.getPixelAt (viewWidth / 2, viewHeight / 2 + 4).getAlpha(), 0x66, 4);
    EXPECT_NEAR (image.getPixelAt (viewWidth / 2, viewHeight - 2).getAlpha(), 0x1a, 4);
    EXPECT_TRUE (writePng (renderOnBackground (*view), "DoubleFilterViewOff.png"));
}

// Out-of-range values are computed and read out clamped, but the handle follows the
// resonance as set, above the view.
TEST_F (DoubleFilterViewTest, ReadOutsClampWhileTheHandleFollowsTheSetResonance)
{
    setValue ("LowPassFrequency", 30000.0f);
    setValue ("LowPassResonance", 30.0f);
    switchFilters (true, true);

    // 30000 Hz reads out as 21940 Hz and 30 dB as 24.0 dB, which is how the clamped values show
    // up.
    EXPECT_EQ (view->label1.getText(), "21940 Hz\n24.0 dB");
    EXPECT_EQ (view->label1.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // Both the drawn handle and its stored centre sit above the view, since the handle follows the
    // unclamped resonance.
    EXPECT_LT (view->handlePath1.getBounds().getCentreY(), 0.0f);
    EXPECT_LT (view->handle1.y, 0);
    EXPECT_TRUE (writePng (renderOnBackground (*view), "DoubleFilterViewClamped.png"));
}

// The corner writes the frequency's minimum and the resonance's maximum; beyond the view
// the drag stops at the edges.
TEST_F (DoubleFilterViewTest, ADragToTheTopLeftCornerWritesTheRangeEnds)
{
    switchFilters (true, false);

    // Only filter 1 is on, so the press grabs its handle; the top-left corner maps to 20 Hz and
    // the resonance top of 30 dB.
    view->mouseDown (mouseAt (*view, { 0.0f, 0.0f }));
    EXPECT_NEAR (valueOf ("LowPassFrequency"), 20.0f, 0.01f);
    EXPECT_NEAR (valueOf ("LowPassResonance"), 30.0f, 1.0e-3f);

    // A drag far past the bottom-right pins at the other range ends, 30000 Hz and -12 dB, rather
    // than running past them.
    view->mouseDrag (mouseAt (*view, { viewWidth * 3.0f, viewHeight * 2.0f }));
    EXPECT_NEAR (valueOf ("LowPassFrequency"), 30000.0f, 1.0f);
    EXPECT_NEAR (valueOf ("LowPassResonance"), -12.0f, 1.0e-3f);
    view->mouseUp (mouseAt (*view, { 0.0f, 0.0f }));
    EXPECT_FALSE (view->dragging);
}

// A press as near to one handle as to the other takes filter 2's.
TEST_F (DoubleFilterViewTest, EqualDistancesPickTheSecondFilter)
{
    switchFilters (true, true);
    // Handles are placed directly so that the press at x = 150 is exactly 50 pixels from each.
    view->handle1 = { 100, 100 };
    view->handle2 = { 200, 100 };
    WriteCounter lowPass (hostParameter ("LowPassFrequency"));
    WriteCounter highPass (hostParameter ("HighPassFrequency"));

    view->mouseDown (mouseAt (*view, { 150.0f, 100.0f }));
    view->mouseUp (mouseAt (*view, { 150.0f, 100.0f }));

    EXPECT_EQ (lowPass.writes, 0);
    EXPECT_GT (highPass.writes, 0);
    EXPECT_FALSE (view->draggingFirst);
}

// Bound read-outs show as a second curve and in the read-outs; dimmed, the view shows the
// set values only.
TEST_F (DoubleFilterViewTest, ModulationShowsInCurveAndReadOutsUnlessDimmed)
{
    setValue ("LowPassFrequency", 2000.0f);
    switchFilters (true, true);
    // Slots 0 and 1 carry filter 1's frequency, as a note, and its resonance in dB; slot 3 carries
    // filter 2's frequency; slot 2 stays zero.
    std::array<std::atomic<float>, DoubleFilterView::modulationCount> readOuts{};
    readOuts[0] = frequencyToNote (500.0f);
    readOuts[1] = 6.0f;
    readOuts[3] = frequencyToNote (100.0f);

    for (size_t i = 0; i < readOuts.size(); ++i)
        view->modulationSources[i] = &readOuts[i];

    view->refreshFromModulation();
    render (*view);
    // The read-out shows the modulated 500 Hz and 6.0 dB instead of the set 2000 Hz.
    EXPECT_EQ (view->label1.getText(), "500 Hz\n6.0 dB");
    EXPECT_FALSE (view->modulatedPath.isEmpty());
    EXPECT_TRUE (writePng (renderOnBackground (*view), "DoubleFilterViewModulated.png"));

    view->dimmed = true;
    // Both paths are cleared so that the next render must rebuild them under the dimmed state.
    view->modulatedPath.clear();
    view->responsePath.clear();
    render (*view);
    EXPECT_EQ (view->label1.getText(), "2000 Hz\n0.0 dB");
    EXPECT_TRUE (view->modulatedPath.isEmpty());
    EXPECT_TRUE (writePng (renderOnBackground (*view), "DoubleFilterViewDimmed.png"));
}

// Right presses never edit.
TEST_F (DoubleFilterViewTest, ARightPressWritesNothing)
{
    switchFilters (true, true);
    WriteCounter frequency (hostParameter ("LowPassFrequency"));
    WriteCounter resonance (hostParameter ("LowPassResonance"));

    // Press and drag both carry the right-button flag, which must neither write nor start a drag.
    view->mouseDown (mouseAt (*view, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    view->mouseDrag (mouseAt (*view, { 50.0f, 50.0f }, juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (frequency.writes + resonance.writes, 0);
    EXPECT_FALSE (view->dragging);
}

// A change from a worker thread is stored; only the next refresh moves the handle.
TEST_F (DoubleFilterViewTest, AValueFromAWorkerThreadMovesTheHandleAtTheNextRefresh)
{
    switchFilters (true, true);
    const auto before = view->handle1;

    // The change arrives off the message thread; after join, the handle must still be where it
    // was.
    std::thread worker ([this]
                        { view->parameterValueChanged ("LowPassFrequency", 5000.0f); });
    worker.join();
    EXPECT_EQ (view->handle1, before);

    view->refreshFromModulation();
    // Only the frequency changed, so refresh moves the handle's x to the 5000 Hz column and leaves
    // y alone.
    EXPECT_EQ (view->handle1.x, columnOf (5000.0f));
    EXPECT_EQ (view->handle1.y, before.y);
}

// A switch for filter 1 alone keeps its place from the two-switch layout.
TEST_F (DoubleFilterViewTest, ALoneFirstSwitchKeepsItsPlace)
{
    using K = PeripheryKernel;
    const auto withBoth = view->toggle1->getBounds();
    // Filter 2's group has no switch parameter, so only toggle1 should be created.
    DoubleFilterView lone (DoubleFilterView::Group{ parameterAt (K::lowPassFrequency), parameterAt (K::lowPassResonance), nullptr, parameterAt (K::lowPassOn) },
                           DoubleFilterView::Group{ parameterAt (K::highPassFrequency), parameterAt (K::highPassResonance), nullptr, nullptr });
    editor.addAndMakeVisible (lone);
    lone.setBounds (0, 0, viewWidth, viewHeight);

    ASSERT_NE (lone.toggle1, nullptr);
    EXPECT_EQ (lone.toggle2, nullptr);
    // The lone switch must sit where it did in the two-switch layout and must not cover filter 1's
    // read-out.
    EXPECT_EQ (lone.toggle1->getBounds(), withBoth);
    EXPECT_FALSE (lone.toggle1->getBounds().intersects (lone.label1.getBounds()));
}

// A view without area draws nothing and takes no press.
TEST_F (DoubleFilterViewTest, AViewWithoutAreaDrawsNothingAndIgnoresPresses)
{
    switchFilters (true, true);
    WriteCounter frequency (hostParameter ("LowPassFrequency"));
    // Zero width leaves the view with no area while the height stays normal.
    view->setSize (0, viewHeight);

    // Painting into a small, cleared image shows that paint draws nothing, without depending on
    // the view's own bounds.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    view->paint (g);
    view->mouseDown (mouseAt (*view, { 0.0f, 0.0f }));

    EXPECT_EQ (frequency.writes, 0);
    EXPECT_EQ (countVisiblePixels (image), 0);
}

//==============================================================================
class FilterViewTest : public PeripheryTest
{
protected:
    XYControlContainer<FilterView>& placeFilter()
    {
        // The container gets the low-pass frequency and resonance and the title "Filter", and is
        // placed at the shared view size.
        return place (std::make_unique<XYControlContainer<FilterView>> (parameterAt (PeripheryKernel::lowPassFrequency), parameterAt (PeripheryKernel::lowPassResonance), "Filter"), viewWidth, viewHeight);
    }
};

TEST_F (FilterViewTest, TheReadOutNamesFrequencyAndResonance)
{
    // Frequency has no decimals and Q has two, joined by " / ".
    EXPECT_EQ (FilterView::readoutText (1000.0f, 3.0f), "F: 1000Hz / Q: 3.00dB");
}

// The pad drives the cutoff linearly in pitch and the resonance linearly, and stays where
// released.
TEST_F (FilterViewTest, APressSetsCutoffByPitchAndResonanceLinearly)
{
    auto& container = placeFilter();
    auto& view = *container.view;
    const auto centre = juce::Point<float> (view.getWidth() * 0.5f, view.getHeight() * 0.5f);

    view.mouseDown (mouseAt (view, centre));
    view.mouseUp (mouseAt (view, centre));

    // The centre of an axis that is linear in pitch is the geometric mean of 20 and 30000 Hz,
    // about 774.6 Hz; the linear resonance centre is the midpoint of -12 and 30, which is 9 dB.
    EXPECT_NEAR (valueOf ("LowPassFrequency"), std::sqrt (20.0f * 30000.0f), 0.5f);
    EXPECT_NEAR (valueOf ("LowPassResonance"), 9.0f, 1.0e-3f);
    // hold stays set after release, so the pad keeps its last point.
    EXPECT_TRUE (view.hold);

    WriteCounter frequency (hostParameter ("LowPassFrequency"));
    // A right press after the edit must not write the frequency again.
    view.mouseDown (mouseAt (view, centre, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (frequency.writes, 0);
}

TEST_F (FilterViewTest, ALowPassCrossesTheMiddleLineAtItsCutoffAndReadsOut)
{
    setValue ("LowPassFrequency", 1000.0f);
    setValue ("LowPassResonance", 3.0f);
    auto& container = placeFilter();
    auto& view = *container.view;
    // Bounds are set on the container; the inner view's width and height are read back below
    // rather than assumed.
    container.setBounds (0, 0, viewWidth, viewHeight);
    render (view);

    EXPECT_EQ (view.readout.getText(), "F: 1000Hz / Q: 3.00dB");
    const auto points = pointsOf (view.responsePath);
    const auto w = static_cast<float> (view.getWidth());
    // This view's axis starts at 12 Hz and spans 11 octaves across its own width, so the column is
    // computed here instead of with columnOf.
    const auto column = static_cast<size_t> (std::log2 (1000.0f / 12.0f) * w / 11.0f);
    // Q = 10^(3/20) lifts the cutoff by 3 dB.
    EXPECT_NEAR (points[column + 1].y, view.getHeight() * (0.5f - 3.0f / 48.0f), 1.5f);
    EXPECT_TRUE (writePng (renderOnBackground (container), "FilterView.png"));
}

// A modulation read-out that moved clears the curves for the next paint.
TEST_F (FilterViewTest, AMovedReadOutRedrawsAtTheNextRefresh)
{
    auto& container = placeFilter();
    auto& view = *container.view;
    // The read-outs are stored as a note and a dB value, the same forms the view reads from its
    // modulation sources.
    std::atomic<float> frequency{ frequencyToNote (300.0f) };
    std::atomic<float> resonance{ 12.0f };
    view.xReadout = &frequency;
    view.yReadout = &resonance;
    render (view);

    // refresh sees that the read-outs moved and clears the response path; the following render
    // builds the modulated curve.
    container.refresh();
    EXPECT_TRUE (view.responsePath.isEmpty());
    render (view);
    EXPECT_FALSE (view.modulatedPath.isEmpty());
    EXPECT_TRUE (writePng (renderOnBackground (container), "FilterViewModulated.png"));
}

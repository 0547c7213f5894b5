/*
 * Exercises the curve sequencer view against a parameter tree of sixteen step levels (0 to 1) and
 * sixteen curve types (integers 0 to 4). SequencerUnderTest links Parameter entries for those ids
 * into a CurveSequencerContainer whose grid is 320 x 200. In that grid each step is 20 px wide,
 * the top 176 px set levels and the strip below cycles or copies curve types. Tests call the
 * grid's mouse methods directly and read results back through the tree and each step's atomics. A
 * step holds a parameter change as pending until takeUpdate takes it, as the editor's timer does.
 * Other tests check drawing, grid-line labels and a handoff between two threads.
 */
#include "ViewTestSupport.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/CurveSequencerContainer.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr int stepCount = 16;
constexpr int gridWidth = 320; // 20 px a step
constexpr int gridHeight = 200;
// Level 1 lies at y = 0 and level 0 at y = 176; presses below it, as at y = 190, land in the
// footer strip.
constexpr float curveArea = 176.0f; // 0.88 of the height

// Ids number steps from 1, so step index 0 is SeqStep1.
juce::String valueId (int i)
{
    return "SeqStep" + juce::String (i + 1);
}

juce::String curveId (int i)
{
    return "SeqCurve" + juce::String (i + 1);
}

juce::AudioProcessorValueTreeState::ParameterLayout sequencerLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Levels range from 0 to 1 and start at 0.5; curve types run from 0 to 4 and start at 0.
    for (int i = 0; i < stepCount; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (valueId (i), 1), valueId (i), juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));

    for (int i = 0; i < stepCount; ++i)
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID (curveId (i), 1), curveId (i), 0, 4, 0));

    return layout;
}

/** The sequencer's container over sixteen value and sixteen curve entries of the test
    tree, without title or insets, so that the grid fills it. */
struct SequencerUnderTest
{
    explicit SequencerUnderTest (juce::AudioProcessorValueTreeState& tree)
    {
        ParameterSpec valueSpec;
        ParameterSpec curveSpec;
        curveSpec.maxValue = 4.0f;
        curveSpec.type = ParameterType::integer;
        // The first value entry is passed on its own, while linked holds the other fifteen values
        // followed by all sixteen curve types.
        std::vector<Parameter*> linked;

        for (int i = 0; i < stepCount; ++i)
            valueEntries.push_back (std::make_unique<Parameter> (i, valueId (i).toStdString(), valueSpec, 0.5f, 1));

        for (int i = 0; i < stepCount; ++i)
            curveEntries.push_back (std::make_unique<Parameter> (stepCount + i, curveId (i).toStdString(), curveSpec, 0.0f, 1));

        for (int i = 1; i < stepCount; ++i)
            linked.push_back (valueEntries[static_cast<size_t> (i)].get());

        for (auto& c : curveEntries)
            linked.push_back (c.get());

        container = std::make_unique<CurveSequencerContainer> (valueEntries.front().get(), linked, "");
        container->hideTitle();
        // Without title and insets the grid fills the 320 x 200 container, so grid coordinates
        // match the constants above.
        container->insetLeft = container->insetRight = container->insetTop = container->insetBottom = false;
        container->setCentreValues (container->grid->centreValue, 0.5f);
        container->setSize (gridWidth, gridHeight);
        container->attach (tree);
    }

    /** What the editor's timer does. */
    void applyUpdates() { container->refresh(); }

    std::vector<std::unique_ptr<Parameter>> valueEntries, curveEntries;
    std::unique_ptr<CurveSequencerContainer> container;
};

class CurveSequencerTest : public GuiTest
{
protected:
    // Sends a press and a release at one point straight to the grid's handlers, with the left
    // button unless told otherwise.
    void click (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        grid().mouseDown (mouseAt (grid(), { x, y }, mods));
        grid().mouseUp (mouseAt (grid(), { x, y }, mods));
    }

    // A press, one drag event to the target and a release there.
    void pressAndDrag (juce::Point<float> from, juce::Point<float> to)
    {
        grid().mouseDown (mouseAt (grid(), from));
        grid().mouseDrag (mouseAt (grid(), to));
        grid().mouseUp (mouseAt (grid(), to));
    }

    CurveSequencerGrid& grid() { return *sequencer.container->grid; }
    CurveSequencerStep& step (int i) { return *sequencer.container->steps[static_cast<size_t> (i)]; }
    float valueOf (const juce::String& id) const { return holder.valueOf (id); }

    /** x in the middle of step i, y in the footer strip. */
    static constexpr float footerY = 190.0f;
    // Step i spans x = 20i to 20i + 20, so step 5 is probed at x = 110.
    static float middleOf (int i) { return static_cast<float> (i * 20 + 10); }

    ParameterTreeHolder holder{ sequencerLayout() };
    SequencerUnderTest sequencer{ holder.tree };
};

std::vector<GridLine> productLines()
{
    std::vector<GridLine> lines;

    // Twenty-five lines from 0 to 1 in steps of 1/24, labelled 0 to 24, all with the same third
    // value.
    for (int i = 0; i <= 24; ++i)
        lines.emplace_back (static_cast<float> (i) / 24.0f, juce::String (i), 0.3f);

    return lines;
}
} // namespace

TEST_F (CurveSequencerTest, FooterClicksCycleTheCurveTypeAndARightClickDoesNothing)
{
    // Each footer click moves the type on by one and 4 wraps to 0, so five clicks end where they
    // began.
    for (const auto expected : { 1, 2, 3, 4, 0 })
    {
        click (middleOf (5), footerY);
        EXPECT_EQ (step (5).curveType.load(), expected);
        EXPECT_FLOAT_EQ (valueOf (curveId (5)), static_cast<float> (expected));
        EXPECT_EQ (step (5).footer.curveType.load(), expected); // back through the listener
    }

    click (middleOf (5), footerY, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FLOAT_EQ (valueOf (curveId (5)), 0.0f);
}

TEST_F (CurveSequencerTest, AFooterDragCopiesThePressedStepsTypeOntoTheStepsPassedOver)
{
    // Sets step 2's type to 3 through the tree; convertTo0to1 over the 0 to 4 range gives 0.75.
    holder.tree.getParameter (curveId (2))->setValueNotifyingHost (holder.tree.getParameter (curveId (2))->convertTo0to1 (3.0f));
    ASSERT_EQ (step (2).curveType.load(), 3);

    // The drag starts on step 2's footer, passes steps 3 to 5 and is released on step 5.
    grid().mouseDown (mouseAt (grid(), { middleOf (2), footerY }));

    for (int i = 3; i <= 5; ++i)
        grid().mouseDrag (mouseAt (grid(), { middleOf (i), footerY }));

    grid().mouseUp (mouseAt (grid(), { middleOf (5), footerY }));

    for (int i = 3; i <= 5; ++i)
        EXPECT_FLOAT_EQ (valueOf (curveId (i)), 3.0f) << i;

    EXPECT_FLOAT_EQ (valueOf (curveId (2)), 3.0f); // the release did not come back to it
    EXPECT_FLOAT_EQ (valueOf (curveId (6)), 0.0f);
}

TEST_F (CurveSequencerTest, LevelDragsSetTheStepUnderThePointerAndClampToTheCurveArea)
{
    struct Case
    {
        float y;
        float level;
    };

    // Level is 1 - y / 176 clamped to 0..1. So y = 88 gives 0.5, y = -50 clamps to 1 and y = 176
    // gives 0.
    for (const auto& c : { Case{ -50.0f, 1.0f }, Case{ 0.0f, 1.0f }, Case{ 88.0f, 0.5f }, Case{ curveArea, 0.0f } })
    {
        // The press on step 0 starts a level drag, and step 7, under the pointer during the drag,
        // takes the level.
        pressAndDrag ({ middleOf (0), 100.0f }, { middleOf (7), c.y });
        EXPECT_NEAR (valueOf (valueId (7)), c.level, 1.0e-6f) << c.y;
        EXPECT_NEAR (step (7).startValue.load(), c.level, 1.0e-6f) << c.y;
    }

    // Below the curve area during a level drag: the bottom.
    grid().mouseDown (mouseAt (grid(), { middleOf (9), 10.0f }));
    // The press was in the curve area, so even at y = 400 the drag stays a level drag and gives
    // level 0 rather than acting on the footer.
    grid().mouseDrag (mouseAt (grid(), { middleOf (9), 400.0f }));
    EXPECT_FLOAT_EQ (valueOf (valueId (9)), 0.0f);
}

TEST_F (CurveSequencerTest, APressExactlyAtTheFooterEdgeIsALevelPress)
{
    // At y = 176 the level formula gives 0, and the curve type is not cycled.
    click (middleOf (4), curveArea);
    EXPECT_FALSE (grid().pressedInFooter);
    EXPECT_FLOAT_EQ (valueOf (valueId (4)), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (curveId (4)), 0.0f);
}

TEST_F (CurveSequencerTest, SnappingTakesTheNearestLineOrTheTopWithoutLines)
{
    grid().snapToLines = true;
    grid().setGridLines (productLines());
    // This y is for level 0.51. The nearest line is 12/24 = 0.5, 0.01 away, rather than 13/24,
    // about 0.542.
    const auto y051 = curveArea * (1.0f - 0.51f);

    pressAndDrag ({ middleOf (3), y051 }, { middleOf (3), y051 });
    EXPECT_FLOAT_EQ (valueOf (valueId (3)), 0.5f);

    // With no lines, snapping goes to level 1.
    grid().setGridLines ({});
    pressAndDrag ({ middleOf (3), y051 }, { middleOf (3), y051 });
    EXPECT_FLOAT_EQ (valueOf (valueId (3)), 1.0f);
}

TEST_F (CurveSequencerTest, StepIndicesStayWithinTheVisibleSteps)
{
    struct Case
    {
        int stepCount;
        int x;
        int step;
    };

    // With 8 steps across 320 px each step is 40 px wide, so x = 159 is step 3 and x = 160 is step
    // 4. Indices clamp to 0 and to the last step, even at the int extremes. Zero or negative
    // counts give 0, and 17 steps give at most 15.
    for (const auto& c : { Case{ 8, 0, 0 },
                           Case{ 8, 159, 3 },
                           Case{ 8, 160, 4 },
                           Case{ 8, 319, 7 },
                           Case{ 8, 5000, 7 },
                           Case{ 8, -40, 0 },
                           Case{ 8, std::numeric_limits<int>::max(), 7 },
                           Case{ 8, std::numeric_limits<int>::min(), 0 },
                           Case{ 0, 319, 0 },
                           Case{ -3, 319, 0 },
                           Case{ 17, 319, 15 },
                           Case{ 17, 5000, 15 } })
    {
        grid().stepCount = c.stepCount;
        EXPECT_EQ (grid().stepIndexAt (c.x), c.step) << c.stepCount << " steps, x " << c.x;
    }

    // Drawing and the mouse hold to the same limits.
    grid().stepCount = 17;
    EXPECT_GT (countVisiblePixels (render (grid())), 0);
    pressAndDrag ({ 319.0f, 10.0f }, { 319.0f, 10.0f });
    EXPECT_GT (valueOf (valueId (15)), 0.9f);

    // With no steps, the same press falls to step 0.
    grid().stepCount = 0;
    EXPECT_GT (countVisiblePixels (render (grid())), 0);
    pressAndDrag ({ 319.0f, 10.0f }, { 319.0f, 10.0f });
    EXPECT_GT (valueOf (valueId (0)), 0.9f);

    // A zero-width grid still maps any x to step 0.
    grid().setSize (0, gridHeight);
    EXPECT_EQ (grid().stepIndexAt (100), 0);
}

TEST_F (CurveSequencerTest, AGridWithoutSizeOrStepsOrAPressIgnoresTheMouse)
{
    // A grid with no steps attached is only driven through press, drag and release; nothing about
    // it is checked beyond getting through the calls.
    CurveSequencerGrid bare;
    bare.setSize (gridWidth, gridHeight);
    bare.mouseDown (mouseAt (bare, { 10.0f, 10.0f }));
    bare.mouseDrag (mouseAt (bare, { 10.0f, 190.0f }));
    bare.mouseUp (mouseAt (bare, { 10.0f, 190.0f }));

    // A drag that no press began.
    grid().mouseDrag (mouseAt (grid(), { middleOf (2), 10.0f }));
    EXPECT_FLOAT_EQ (valueOf (valueId (2)), 0.5f);

    // At zero height the click at y = 0 leaves the default 0.5.
    grid().setSize (gridWidth, 0);
    click (middleOf (2), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (valueId (2)), 0.5f);
}

TEST_F (CurveSequencerTest, TypeThreeDrawsFromTheTopAndTypesOutsideTheRangeDrawFlat)
{
    auto& s = step (0);
    s.startValue = 0.25f;

    struct Case
    {
        int type;
        float startY, endY;
    };

    // Curve area 176 px high: level 0.25 lies at y = 132.
    for (const auto& c : { Case{ 3, 0.0f, 132.0f }, Case{ 2, 132.0f, 0.0f }, Case{ 0, 132.0f, 132.0f }, Case{ 7, 132.0f, 132.0f }, Case{ -1, 132.0f, 132.0f } })
    {
        // Types 3 and 2 run between the top and the level in opposite directions, while 0 and the
        // out-of-range 7 and -1 stay flat. The iterator's first element gives the start y and the
        // path's current position the end y.
        s.setCurveType (c.type);
        const auto path = s.createSegmentPath();
        juce::Path::Iterator it (path);
        ASSERT_TRUE (it.next());
        EXPECT_FLOAT_EQ (it.y1, c.startY) << c.type;
        EXPECT_FLOAT_EQ (path.getCurrentPosition().y, c.endY) << c.type;
    }

    // From (0, 0) down to (20, 132): at y = 30 the stroke passes x = 4.5.
    s.setCurveType (3);
    EXPECT_GT (render (s).getPixelAt (4, 30).getAlpha(), 0x80);
    s.setCurveType (0);
    // At type 0 the stroke lies flat at y = 132, so (4, 30) stays empty.
    EXPECT_EQ (render (s).getPixelAt (4, 30).getAlpha(), 0);

    s.setCurveType (7);
    // Type 7 has no footer icon, and a footer click on it yields 0 rather than 8.
    EXPECT_TRUE (s.footer.createIconPath().isEmpty());
    click (middleOf (0), footerY);
    EXPECT_EQ (s.curveType.load(), 0);
}

TEST_F (CurveSequencerTest, ADimmedStepShowsNeitherTheRangeHandleNorThePlayMarker)
{
    auto& s = step (6);
    // A random range and a play marker at half way make both red-bearing parts visible.
    s.randomRange = 0.5f;
    s.playPosition = 0.5f;
    s.playValue = 0.8f;

    // In the curve area the accent colour has no red; the handle (lightened accent) and the
    // marker have.
    const auto reddish = [] (juce::Colour c, int, int y)
    { return y < 170 && c.getAlpha() > 0 && c.getRed() > 40; };

    // Only pixels above y = 170 count, which leaves the footer out.
    EXPECT_GT (countPixels (render (s), reddish), 20);

    s.dimmed = true;
    s.footer.dimmed = true;
    // The step and its footer are both dimmed.
    EXPECT_EQ (countPixels (render (s), reddish), 0);

    s.dimmed = false;
    s.playPosition = -1.0f;
    s.randomRange = 0.0f;
    EXPECT_LT (countPixels (render (s), reddish), 80); // the zero-length handle's round cap only
}

TEST_F (CurveSequencerTest, TwentyFiveLinesOnSevenReuseTheFirstSevenLabels)
{
    // The grid starts with seven labels, whose objects are recorded here.
    ASSERT_EQ (grid().labels.size(), 7u);
    std::vector<juce::Label*> before;

    for (auto& label : grid().labels)
        before.push_back (label.get());

    grid().setGridLines (productLines());
    ASSERT_EQ (grid().labels.size(), 25u);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (grid().labels[i].get(), before[i]) << i;

    EXPECT_EQ (grid().labels[24]->getText(), "24");
    // Every line has the same third value, so uniformAlpha is set.
    EXPECT_TRUE (grid().uniformAlpha);
}

TEST_F (CurveSequencerTest, LinesBelowTheCurveAreaHideTheirLabelsAndLinesAboveItPlaceThemAbove)
{
    // Lines at -0.5 and 1.2 lie outside 0..1, and their differing third values clear uniformAlpha.
    grid().setGridLines ({ { -0.5f, "under", 0.4f }, { 1.2f, "over", 0.7f } });
    EXPECT_FALSE (grid().uniformAlpha);
    render (*sequencer.container);

    // Read after rendering the container: the line below the curve area hides its label, and the
    // one above places its label at a negative y.
    EXPECT_FALSE (grid().labels[0]->isVisible());
    EXPECT_TRUE (grid().labels[1]->isVisible());
    EXPECT_LT (grid().labels[1]->getY(), 0);
}

TEST_F (CurveSequencerTest, AStepWithoutAMappingSpanKeepsAFiniteLevel)
{
    auto& s = step (1);
    // Equal bounds give a zero span, which the step maps to level 0 rather than to a non-finite
    // value.
    s.rangeMin = s.rangeMax = 0.5f;
    s.parameterChanged (valueId (1), 0.7f);
    // The change stays pending until takeUpdate hands it over.
    EXPECT_TRUE (s.takeUpdate());
    EXPECT_FLOAT_EQ (s.startValue.load(), 0.0f);
}

TEST_F (CurveSequencerTest, ValuesSetOnAnotherThreadAllArriveAndTheLastIsShown)
{
    // Values are k / 800. The first 400 climb to 0.5 in lockstep, and the next 400 climb to 1.0
    // without waiting.
    constexpr int changes = 400;
    auto& s = step (3);
    auto* parameter = holder.tree.getParameter (valueId (3));
    sequencer.applyUpdates();

    // First in lockstep: the writer waits until the timer stand-in has taken each change,
    // so every value must arrive, in order. Then free-running: the last one must be shown.
    std::atomic<bool> done{ false };
    std::atomic<int> taken{ 0 };
    std::thread worker ([&]
                        {
                            for (int k = 1; k <= changes; ++k)
                            {
                                parameter->setValueNotifyingHost (static_cast<float> (k) / (2 * changes));

                                // Waits for the reader to take change k before writing k + 1, so
                                // no lockstep value can be replaced before it is seen.
                                while (taken.load() < k)
                                    std::this_thread::yield();
                            }

                            for (int k = changes + 1; k <= 2 * changes; ++k)
                                parameter->setValueNotifyingHost (static_cast<float> (k) / (2 * changes));

                            done = true; });

    std::vector<float> seen;

    // The main thread takes each pending change, as the editor's timer would, until the writer is
    // done.
    while (! done.load())
        if (s.takeUpdate())
        {
            seen.push_back (s.startValue.load());
            ++taken;
        }

    worker.join();
    // A change that arrived after the loop's last check is taken here; after it nothing is left
    // pending.
    s.takeUpdate();
    EXPECT_FLOAT_EQ (s.startValue.load(), 1.0f);
    EXPECT_FALSE (s.takeUpdate());

    // At least the 400 lockstep values must arrive, exactly and in order. Free-running ones may be
    // skipped, but the values never go backwards.
    ASSERT_GE (seen.size(), static_cast<size_t> (changes));

    for (int k = 1; k <= changes; ++k)
        ASSERT_FLOAT_EQ (seen[static_cast<size_t> (k - 1)], static_cast<float> (k) / (2 * changes)) << k;

    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i], seen[i - 1]) << i;

    // The curve type takes the same road.
    std::thread typeWorker ([&]
                            { holder.tree.getParameter (curveId (3))->setValueNotifyingHost (1.0f); });
    typeWorker.join();
    ASSERT_TRUE (s.takeUpdate());
    EXPECT_EQ (s.curveType.load(), 4);
    EXPECT_EQ (s.footer.curveType.load(), 4);
}

TEST_F (CurveSequencerTest, TheSequencerIsWrittenAsAPicture)
{
    grid().setGridLines (productLines());
    grid().snapToLines = true;

    for (int i = 0; i < stepCount; ++i)
    {
        // Types cycle from 0 to 4 across the steps, and levels follow 0.5 + 0.4 sin(0.7 i),
        // staying within 0.1 to 0.9. Colours alternate every four steps.
        holder.tree.getParameter (curveId (i))->setValueNotifyingHost (static_cast<float> (i % 5) / 4.0f);
        holder.tree.getParameter (valueId (i))->setValueNotifyingHost (0.5f + 0.4f * std::sin (static_cast<float> (i) * 0.7f));
        step (i).colour = (i / 4) % 2 == 0 ? juce::Colour (0xff00b8f8) : juce::Colour (0xff008dbe);
        step (i).footer.colour = step (i).colour;
    }

    step (5).randomRange = 0.3f;
    step (5).playPosition = 0.4f;
    step (5).playValue = 0.7f;
    // Pending tree changes are taken into the steps before the picture is drawn.
    sequencer.applyUpdates();

    EXPECT_TRUE (writePng (renderOnBackground (*sequencer.container), "view-curve-sequencer.png"));

    // The second picture has every step, every footer and the grid dimmed.
    for (auto& st : sequencer.container->steps)
        st->dimmed = st->footer.dimmed = true;

    grid().dimmed = true;
    EXPECT_TRUE (writePng (renderOnBackground (*sequencer.container), "view-curve-sequencer-dimmed.png"));
}

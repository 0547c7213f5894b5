/*
 * Tests for the ADSR and curve-sequencer containers over the shared test processor. Each test
 * builds a container from a first parameter and a list of linked ones and places it. It then
 * drives the container with mouse events, with setValue, and with tick, which makes the container
 * pick up new values. The tests check the envelope shape, the step layout and end values, the beat
 * colours, the parameter a right click names, and the play-position display. The fixture's
 * TearDown puts back the sixteen step values and curves, the five envelope parameters and both
 * sequencer feedback floats before the base's teardown.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/containers/ADSRContainer.h"
#include "ui/framework/containers/CurveSequencerContainer.h"

#include <cmath>
#include <limits>

namespace
{
// A right-button modifier. Only events carrying it are expected to reach the delegate; a left
// click records nothing.
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
constexpr int steps = 16;

// Builds a 1-based, two-digit id from a 0-based step: stepId(4, "Value") gives
// "SequencerStep05Value".
std::string stepId (int step, const char* what)
{
    return "SequencerStep" + juce::String (step + 1).paddedLeft ('0', 2).toStdString() + what;
}
} // namespace

class SequenceContainerTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        for (int i = 0; i < steps; ++i)
        {
            // The default is normalised, so convertFrom0to1 turns it back into the plain units
            // that setValue takes.
            setValue (stepId (i, "Value"), hostParameter (stepId (i, "Value")).convertFrom0to1 (hostParameter (stepId (i, "Value")).getDefaultValue()));
            setValue (stepId (i, "Curve"), 0.0f);
        }

        for (const auto* id : { "MidiAttack", "MidiDecay", "MidiSustain", "MidiRelease", "MidiVelocity" })
            setValue (id, hostParameter (id).convertFrom0to1 (hostParameter (id).getDefaultValue()));

        // Clears both feedback floats: index 0 holds the play position and index 1 the value
        // played.
        for (int i = 0; i < 2; ++i)
            processor->kernel->displayValues[ParameterIndex::SequencerFeedback][i].store (0.0f);

        ContainerTest::TearDown();
    }

    ADSRContainer& envelope()
    {
        std::vector<Parameter*> linked;

        // Links every index after MidiAttack up to and including MidiVelocity. The tests expect
        // five sliders from this, with velocity last.
        for (int i = ParameterIndex::MidiAttack + 1; i <= ParameterIndex::MidiVelocity; ++i)
            linked.push_back (parameterAt (i));

        // 500 px wide, so the tests' five columns are 100 px each.
        return place (std::make_unique<ADSRContainer> (parameterAt (ParameterIndex::MidiAttack), linked, "Amplitude"), 500, 200);
    }

    /** As the design gives it: step 1's value, the other values, then the sixteen curves. */
    CurveSequencerContainer& sequencer (int width = 16 * 30 + 20)
    {
        std::vector<Parameter*> linked;

        // Values and curves alternate in the index space, two apart. The linked list holds the
        // values of steps 2 to 16 and then all sixteen curves, 31 entries in all, which with step
        // 1's value gives the 32 that turn curves on.
        for (int i = 1; i < steps; ++i)
            linked.push_back (parameterAt (ParameterIndex::SequencerStep01Value + 2 * i));

        for (int i = 0; i < steps; ++i)
            linked.push_back (parameterAt (ParameterIndex::SequencerStep01Curve + 2 * i));

        return place (std::make_unique<CurveSequencerContainer> (parameterAt (ParameterIndex::SequencerStep01Value), linked, "Sequencer"), width, 200);
    }

    // Points at the feedback read-out's floats: [0] is the position and [1] is the value.
    static std::atomic<float>* feedback() { return processor->kernel->displayValues[ParameterIndex::SequencerFeedback].get(); }
};

TEST_F (SequenceContainerTest, TheShapeFollowsTheSlidersAndADragOfOne)
{
    setValue ("MidiSustain", hostParameter ("MidiSustain").convertFrom0to1 (0.25f));
    auto& adsr = envelope();
    ASSERT_EQ (adsr.sliders.size(), 5u);
    EXPECT_FALSE (adsr.showTitle);
    EXPECT_NEAR (adsr.shape->sustain, adsr.sliders[2]->slider.valueToProportionOfLength (adsr.sliders[2]->slider.getValue()), 1e-6);

    auto& decay = adsr.sliders[1]->slider;
    // Dragging from 90% to 20% of the height moves the decay up. The shape is checked before
    // mouseUp, so it has to follow during the drag, not only at the end.
    decay.mouseDown (mouseAt (decay, { decay.getWidth() * 0.5f, decay.getHeight() * 0.9f }));
    decay.mouseDrag (mouseAt (decay, { decay.getWidth() * 0.5f, decay.getHeight() * 0.2f }));
    const auto during = adsr.shape->decay;
    EXPECT_NEAR (during, decay.valueToProportionOfLength (decay.getValue()), 1e-6);
    EXPECT_GT (during, 0.5f);
    decay.mouseUp (mouseAt (decay, { decay.getWidth() * 0.5f, decay.getHeight() * 0.2f }));

    // The four under the shape have no title; the fifth is the velocity slider with its own.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE (adsr.sliders[i]->showTitle) << i;

    EXPECT_EQ (adsr.sliders[4]->name, "VELOCITY");
    EXPECT_EQ (adsr.shape->getX(), static_cast<int> (adsr.getLeftInset()));
    // The tolerance grows with the width: at 500 px it is 500 × 0.075 / 5 + 2 = 9.5 px between the
    // shape's right edge and the velocity slider.
    EXPECT_NEAR (adsr.shape->getRight(), adsr.sliders[4]->getX(), adsr.getWidth() * 0.075f / 5.0f + 2.0f);
}

TEST_F (SequenceContainerTest, ARightClickOnAColumnNamesItsParameter)
{
    auto& adsr = envelope();
    RecordingDelegate recorder;
    adsr.delegate = &recorder;

    struct Case
    {
        float x;
        int index;
    };

    // Five columns of 100 px: the fifth is the velocity's.
    for (const auto& c : { Case{ 10.0f, ParameterIndex::MidiAttack }, Case{ 210.0f, ParameterIndex::MidiSustain }, Case{ 450.0f, ParameterIndex::MidiVelocity }, Case{ 499.0f, ParameterIndex::MidiVelocity } })
    {
        adsr.mouseDown (mouseAt (adsr, { c.x, 100.0f }, rightButton));
        ASSERT_FALSE (recorder.last.empty());
        EXPECT_EQ (recorder.last.front().displayName, juce::String (parameterAt (c.index)->id));
        EXPECT_EQ (recorder.last.front().parameter, parameterAt (c.index));
    }

    EXPECT_EQ (recorder.last.front().displayName, "MidiVelocity");

    // A left click must not reach the delegate, so the call count stays the same.
    const auto calls = recorder.calls;
    adsr.mouseDown (mouseAt (adsr, { 10.0f, 100.0f }));
    EXPECT_EQ (recorder.calls, calls);
}

TEST_F (SequenceContainerTest, AStepsStartEndsTheStepBeforeAtTheNextTick)
{
    auto& seq = sequencer();
    EXPECT_FLOAT_EQ (seq.stepHeight, 0.88f);
    EXPECT_EQ (seq.steps[4]->valueParameterId, juce::String (stepId (4, "Value")));
    EXPECT_EQ (seq.steps[4]->curveParameterId, juce::String (stepId (4, "Curve")));

    // Step index 5's value is the end value of step 4, and it only arrives on the next tick.
    setValue (stepId (5, "Value"), 0.8f);
    EXPECT_NE (seq.steps[4]->endValue, 0.8f);
    tick (seq);
    EXPECT_FLOAT_EQ (seq.steps[4]->endValue, 0.8f);

    // The first step ends the last visible one.
    seq.stepCount = 12;
    seq.resized();
    setValue (stepId (0, "Value"), 0.3f);
    tick (seq);
    EXPECT_FLOAT_EQ (seq.steps[11]->endValue, 0.3f);
    EXPECT_NE (seq.steps[15]->endValue, 0.3f);

    // A step of mode 3 starts at the top, whatever its value.
    setValue (stepId (5, "Curve"), 3.0f);
    tick (seq);
    EXPECT_EQ (seq.steps[5]->footer.curveType.load(), 3);
    EXPECT_FLOAT_EQ (seq.steps[4]->endValue, 1.0f);
}

TEST_F (SequenceContainerTest, StepsPerBeatGroupTheStepColours)
{
    auto& seq = sequencer();
    const juce::Colour accent (0xff00b8f8);
    const juce::Colour darker (0xff008dbe);

    struct Case
    {
        float stepsPerBeat;
        int group;
    };

    // Steps alternate between the accent and darker colours in groups of beatGroupSize. For
    // example, 4 steps per beat gives steps 0–3 accent, 4–7 darker, and so on. A rate of 0 or NaN
    // gives 16, one group across the row.
    for (const auto& c : { Case{ 4.0f, 4 }, Case{ 0.5f, 2 }, Case{ 0.125f, 2 }, Case{ 0.0625f, 1 }, Case{ 0.0f, 16 }, Case{ std::numeric_limits<float>::quiet_NaN(), 16 } })
    {
        seq.stepsPerBeat = c.stepsPerBeat;
        // The accent is set again after each stepsPerBeat change, and that call recolours the
        // steps with the new grouping.
        seq.setAccentColour (0xff00b8f8);
        EXPECT_EQ (CurveSequencerContainer::beatGroupSize (c.stepsPerBeat), c.group) << c.stepsPerBeat;

        for (int i = 0; i < steps; ++i)
        {
            const auto expected = (i / c.group) % 2 == 0 ? accent : darker;
            EXPECT_EQ (seq.steps[static_cast<size_t> (i)]->colour, expected) << c.stepsPerBeat << " step " << i;
            EXPECT_EQ (seq.steps[static_cast<size_t> (i)]->footer.colour, expected) << c.stepsPerBeat << " step " << i;
        }
    }
}

TEST_F (SequenceContainerTest, ARightClickNamesTheCurveInTheFooterAndTheValueAbove)
{
    auto& seq = sequencer();
    RecordingDelegate recorder;
    seq.delegate = &recorder;
    const auto grid = seq.grid->getBounds();
    // 2.5/16 of the grid width is the middle of step index 2, so the expected ids end in "03".
    const auto x = static_cast<float> (grid.getX()) + static_cast<float> (grid.getWidth()) * 2.5f / 16.0f;

    // A point 2 px above the grid's bottom lies in the footer, which names the curve; a point 10
    // px below the top names the value.
    seq.mouseDown (mouseAt (seq, { x, static_cast<float> (grid.getBottom()) - 2.0f }, rightButton));
    ASSERT_EQ (recorder.last.size(), 1u);
    EXPECT_EQ (recorder.last.front().displayName, "SequencerStep03Curve");

    seq.mouseDown (mouseAt (seq, { x, static_cast<float> (grid.getY()) + 10.0f }, rightButton));
    EXPECT_EQ (recorder.last.front().displayName, "SequencerStep03Value");
    EXPECT_EQ (recorder.calls, 2);
}

TEST_F (SequenceContainerTest, TheLengthHidesTheStepsPastItAndWidensTheOthers)
{
    auto& seq = sequencer();
    const auto grid = seq.grid->getBounds();

    struct Case
    {
        int length, shown;
    };

    // The length is clamped to between 1 and 16: 0 and -3 show one step, and 17 shows sixteen.
    for (const auto& c : { Case{ 12, 12 }, Case{ 16, 16 }, Case{ 0, 1 }, Case{ 17, 16 }, Case{ -3, 1 } })
    {
        seq.stepCount = c.length;
        seq.resized();
        // Each visible step gets grid width / shown: its x is floored and its width is rounded up,
        // so neighbouring steps never leave a gap.
        const auto width = static_cast<float> (grid.getWidth()) / static_cast<float> (c.shown);

        for (int k = 0; k < steps; ++k)
        {
            auto& s = *seq.steps[static_cast<size_t> (k)];
            EXPECT_EQ (s.isVisible(), k < c.shown) << c.length << " step " << k;

            if (k < c.shown)
            {
                EXPECT_EQ (s.getX(), grid.getX() + static_cast<int> (std::floor (width * static_cast<float> (k))));
                EXPECT_EQ (s.getWidth(), static_cast<int> (std::ceil (width)));
            }
        }

        // The first step's start ends the last visible step, itself when it is the only one.
        seq.stepStartChanged (0, 0.2f);
        EXPECT_FLOAT_EQ (seq.steps[static_cast<size_t> (c.shown - 1)]->endValue, 0.2f) << c.length;
    }
}

TEST_F (SequenceContainerTest, ThePlayPositionIsShownButNotWhileDimmed)
{
    auto& seq = sequencer();
    seq.bindPlayPosition (tree(), *entryAt (ParameterIndex::SequencerFeedback));
    ASSERT_EQ (seq.playPosition, feedback());

    // Position 5.25 falls in step 5 at a quarter of its width, and the second float is the value
    // shown there.
    feedback()[0].store (5.25f);
    feedback()[1].store (0.6f);
    tick (seq);
    EXPECT_FLOAT_EQ (seq.steps[5]->playPosition, 0.25f);
    EXPECT_FLOAT_EQ (seq.steps[5]->playValue, 0.6f);

    // Moving the position to 6.5 clears step 5 (-1 means none) and moves the marker to step 6 at
    // 0.5.
    feedback()[0].store (6.5f);
    tick (seq);
    EXPECT_FLOAT_EQ (seq.steps[5]->playPosition, -1.0f);
    EXPECT_FLOAT_EQ (seq.steps[6]->playPosition, 0.5f);

    // Positions outside the steps, or not numbers, leave the display as it is.
    for (const auto position : { -0.5f, 16.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        feedback()[0].store (position);
        tick (seq);
        EXPECT_FLOAT_EQ (seq.steps[6]->playPosition, 0.5f) << position;
    }

    // While dimmed, no step shows the position, and the dimming reaches the steps, their footers
    // and the grid.
    seq.setDimmed (true);
    feedback()[0].store (2.75f);
    tick (seq);
    EXPECT_FLOAT_EQ (seq.steps[2]->playPosition, -1.0f);
    EXPECT_TRUE (seq.steps[2]->dimmed && seq.steps[2]->footer.dimmed && seq.grid->dimmed);

    // An entry with a single read-out float is not a play position.
    seq.bindPlayPosition (tree(), *entryAt (ParameterIndex::EnvelopeMeter));
    EXPECT_EQ (seq.playPosition, nullptr);
}

TEST_F (SequenceContainerTest, FewerThanThirtyTwoEntriesMakeStepsWithoutCurves)
{
    std::vector<Parameter*> linked;

    for (int i = 1; i < steps; ++i)
        linked.push_back (parameterAt (ParameterIndex::SequencerStep01Value + 2 * i));

    // Only 16 entries (step 1 plus 15 linked values), so the steps get no curve entries and the
    // full height.
    auto& seq = place (std::make_unique<CurveSequencerContainer> (parameterAt (ParameterIndex::SequencerStep01Value), linked, "Sequencer"), 300, 200);
    EXPECT_FLOAT_EQ (seq.stepHeight, 1.0f);
    EXPECT_FLOAT_EQ (seq.grid->curveFraction, 1.0f);

    RecordingDelegate recorder;
    seq.delegate = &recorder;
    const auto grid = seq.grid->getBounds();
    // Even a click 1 px above the grid's bottom names the value, because there is no curve footer
    // to hit.
    seq.mouseDown (mouseAt (seq, { static_cast<float> (grid.getX()) + 3.0f, static_cast<float> (grid.getBottom()) - 1.0f }, rightButton));
    ASSERT_EQ (recorder.calls, 1);
    EXPECT_EQ (recorder.last.front().displayName, "SequencerStep01Value");

    for (auto& s : seq.steps)
        EXPECT_FALSE (s->hasCurveEntry());
}

TEST_F (SequenceContainerTest, WritesTheEnvelopeAndSequencerSheet)
{
    setValue ("MidiAttack", hostParameter ("MidiAttack").convertFrom0to1 (0.3f));
    setValue ("MidiSustain", hostParameter ("MidiSustain").convertFrom0to1 (0.6f));

    for (int i = 0; i < steps; ++i)
    {
        // Values stay between 0.1 and 0.9, and the curve types cycle through 0 to 4, so the sheet
        // shows each kind.
        setValue (stepId (i, "Value"), 0.5f + 0.4f * std::sin (static_cast<float> (i) * 0.7f));
        setValue (stepId (i, "Curve"), static_cast<float> (i % 5));
    }

    auto& adsr = envelope();
    adsr.showTitle = true;
    adsr.titleLabel.setVisible (true);
    adsr.resized();
    adsr.setAccentColour (0xffff6759);
    adsr.setTopLeftPosition (10, 10);

    auto& seq = sequencer (500);
    seq.stepsPerBeat = 4.0f;
    std::vector<GridLine> lines;

    // 25 lines at i/24. Every sixth one gets a label and 0.4 as its last argument; the others get
    // no label and 0.15.
    for (int i = 0; i <= 24; ++i)
        lines.emplace_back (static_cast<float> (i) / 24.0f, i % 6 == 0 ? juce::String (i) : juce::String(), i % 6 == 0 ? 0.4f : 0.15f);

    seq.setGridLines (lines);
    seq.setCentreValues (0.5f, 0.5f);
    seq.setAccentColour (0xff54bd61);
    seq.bindPlayPosition (tree(), *entryAt (ParameterIndex::SequencerFeedback));
    feedback()[0].store (9.4f);
    feedback()[1].store (0.7f);
    seq.setTopLeftPosition (520, 10);

    // Ticks every placed container so each one picks up the values set above before rendering.
    for (auto& o : owned)
        tick (*o);

    // The clip of 1030 by 220 covers the envelope at x 10 to 510 and the sequencer at x 520 to
    // 1020.
    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, 1030, 220 });
    ASSERT_TRUE (writePng (image, "sequence-containers.png"));
    // At least one pixel must be exactly the sequencer's accent colour, which shows the sequencer
    // was drawn with it.
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int, int)
                            { return c == juce::Colour (0xff54bd61); }),
               0);
}

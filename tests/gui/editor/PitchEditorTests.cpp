/*
 * Exercises the pitch editor against a live PitchProcessor. SetUp builds a fresh editor over the
 * processor. Tests then write host parameters through setValue and read back either container
 * state or host values. Watched sequencer parameters reach the curve sequencer only when a test
 * calls the editor's timerCallback, so parameter writes alternate with explicit ticks. Containers
 * are looked up by parameter index in editor->containers and cast to the expected kind, which
 * throws when the kind differs.
 */
#include "EditorTestSupport.h"

#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterList.h"
#include "ui/editor/PitchEditor.h"
#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/containers/GroupContainers.h"
#include "ui/framework/containers/SliderContainer.h"

#include <functional>
#include <set>

namespace
{
using I = ParameterIndex;

/** Records the host parameters that the editor changed with notification. */
class HostWatch final : public juce::AudioProcessorListener
{
public:
    // Keeps only the last normalised value per parameter index, so a parameter changed twice
    // leaves one entry; the reset test relies on this when it uses map::count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override { values[parameterIndex] = newValue; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> values;
};
} // namespace

// Members are constructed in declaration order (home, processor, then the editor made in SetUp)
// and destroyed in reverse.
class PitchEditorTest : public GuiTest
{
public:
    void SetUp() override { editor = std::make_unique<PitchEditor> (processor); }

    void TearDown() override
    {
        // The editor is destroyed first and pending messages are then delivered, so anything it
        // queued is drained before the processor goes.
        editor.reset();
        deliverPendingMessages();
    }

    // Maps a parameter index to its string id through the kernel's parameter list; host parameters
    // are looked up by that id.
    std::string idOf (int index) const { return processor.kernel->parameterList->getEntry (index)->id; }

    void setValue (int index, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (idOf (index));
        // ASSERT_NE in a void helper returns only from the helper on a missing id; the test body
        // carries on after the fatal failure.
        ASSERT_NE (parameter, nullptr) << index;
        // Converts the plain value to the 0..1 range and uses setValueNotifyingHost so that
        // listeners, the editor included, hear the change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** The plain value the host parameter holds now. */
    float hostValue (int index)
    {
        auto* parameter = processor.parameters.getParameter (idOf (index));
        // Round-trips through the parameter's range, so the result is the nearest value the host
        // can hold rather than exactly what was set.
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    template <typename ContainerType>
    ContainerType& container (int index)
    {
        // at() throws for an index past the end of the list, and a wrong container kind throws
        // below; gtest reports an exception from a test body as a failure.
        auto* c = dynamic_cast<ContainerType*> (editor->containers.at (index).get());

        if (c == nullptr)
            throw std::runtime_error ("no container of the expected kind at " + std::to_string (index));

        return *c;
    }

    // Dereferences the editor's curveSequencer pointer without a check.
    CurveSequencerContainer& sequencer() { return *editor->curveSequencer; }

    TemporaryHome home;
    PitchProcessor processor;
    std::unique_ptr<PitchEditor> editor;
};

TEST_F (PitchEditorTest, FinishingRowsSetTitlesArrowsStylesAndFlags)
{
    // Each row pairs a property check with the container indices it must hold for; a failure
    // reports the row label and the index.
    struct Row
    {
        const char* what;
        std::vector<int> indices;
        std::function<bool (PitchEditorTest&, int)> holds;
    };

    // Builds a predicate for peak meters with the given stereo, level-scale and bipolar flags;
    // inverted must be true for every meter row.
    const auto meter = [] (bool stereo, bool levelScale, bool bipolar)
    {
        return [=] (PitchEditorTest& t, int i)
        {
            const auto& v = *t.container<PeakMeterContainer> (i).view;
            return v.stereo == stereo && v.levelScale == levelScale && v.inverted && v.bipolar == bipolar;
        };
    };

    // An index may appear in several rows, e.g. 33 must hide its title and also show eleven
    // markers.
    const std::vector<Row> rows{
        { "title hidden", { 2, 31, 33, 35, 36, 32, 37, 38, 80, 91, 102, 113, 58, 59, 60, 64, 65, 133, 130, 124, 126, 125, 148, 145, 139, 141, 140, 154, 171, 81, 92, 103, 114, 66 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = *t.editor->containers.at (i);
              // A hidden title needs all three at once: the flag off, zero height and an invisible
              // label.
              return ! c.showTitle && c.titleHeight == 0.0f && ! c.titleLabel.isVisible();
          } },
        { "eleven markers", { 33, 35, 36, 32, 37, 38 }, [] (PitchEditorTest& t, int i)
          { return t.container<SimpleCurveContainer> (i).view->markerCount == 11; } },
        { "one marker", { 31 }, [] (PitchEditorTest& t, int i)
          { return t.container<SimpleCurveContainer> (i).view->markerCount == 1; } },
        { "no arrows", { 47, 48, 3, 5, 23, 25, 11, 13, 7, 9, 27, 29, 15, 17, 19, 21, 134, 136, 149, 151, 158, 160, 202, 204, 57 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = t.container<DropdownListContainer> (i);
              // Both arrow buttons must be invisible as well as the flag cleared.
              return ! c.showArrows && ! c.previous.isVisible() && ! c.next.isVisible();
          } },
        { "radios side by side", { 81, 92, 103, 114, 66 }, [] (PitchEditorTest& t, int i)
          { return t.container<RadioContainer> (i).horizontal; } },
        { "horizontal bipolar pan", { 86, 97, 108, 119, 69 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = t.container<SliderContainer> (i);
              return c.slider.getSliderStyle() == juce::Slider::LinearHorizontal && c.lookAndFeel.bipolar;
          } },
        { "narrow", { 155, 0 }, [] (PitchEditorTest& t, int i)
          { return t.container<SliderContainer> (i).narrow; } },
        { "fixed bipolar curve", { 38, 37 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = t.container<SimpleCurveContainer> (i);
              return c.fixedBipolar && c.view->bipolar;
          } },
        { "waveform icons", { 130, 145 }, [] (PitchEditorTest& t, int i)
          { return t.container<RadioContainer> (i).lookAndFeel.drawIcon; } },
        { "stereo level meters", { 80, 91, 102, 113, 65 }, meter (true, true, false) },
        { "bipolar meters", { 133, 148 }, meter (false, false, true) },
        { "plain meter", { 154 }, meter (false, false, false) },
        { "title shown", { 74 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = *t.editor->containers.at (i);
              return c.showTitle && c.titleLabel.isVisible() && c.titleHeight > 0.0f;
          } },
        { "square buttons", { 165 }, [] (PitchEditorTest& t, int i)
          { return t.container<OnOffContainer> (i).lookAndFeel.squareShape; } },
        { "insets but the bottom", { 166 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = *t.editor->containers.at (i);
              return c.insetLeft && c.insetRight && c.insetTop && ! c.insetBottom;
          } },
        { "all insets", { 167 }, [] (PitchEditorTest& t, int i)
          {
              auto& c = *t.editor->containers.at (i);
              return c.insetLeft && c.insetRight && c.insetTop && c.insetBottom;
          } },
        { "eight lamps", { 64 }, [] (PitchEditorTest& t, int i)
          { return t.container<LEDContainer> (i).view->getLedCount() == 8; } },
    };

    // EXPECT_TRUE carries on after a mismatch, so one run lists every failing index; a container
    // of the wrong kind throws instead and ends the test.
    for (const auto& row : rows)
        for (const auto index : row.indices)
            EXPECT_TRUE (row.holds (*this, index)) << row.what << " at " << index;
}

TEST_F (PitchEditorTest, AllButtonSwitchesCorrectionBetweenNoneAndEveryNote)
{
    // The ALL button lives in the correction group's extra slot; it must share the group's accent
    // colour, have no insets and non-empty bounds.
    auto& group = container<BitFlagsGroupContainer> (I::TuneCorrection);
    ASSERT_NE (group.extraContainer, nullptr);
    auto& all = dynamic_cast<SimpleButtonContainer&> (*group.extraContainer);
    EXPECT_EQ (all.button.getButtonText(), "ALL");
    EXPECT_TRUE (all.isVisible());
    EXPECT_EQ (all.accentColour, group.accentColour);
    EXPECT_FALSE (all.insetLeft || all.insetRight || all.insetTop || all.insetBottom);
    EXPECT_FALSE (all.getBounds().isEmpty());

    // Starts from 5, which is neither 0 nor 31, so the first click is shown to go to the full
    // value rather than to none.
    setValue (I::TuneCorrection, 5.0f);

    // Each click toggles between 31 and 0; messages are delivered before reading, so the host
    // value has been written by then.
    for (const auto expected : { 31.0f, 0.0f, 31.0f })
    {
        all.button.triggerClick();
        deliverPendingMessages();
        EXPECT_FLOAT_EQ (hostValue (I::TuneCorrection), expected);
    }
}

TEST_F (PitchEditorTest, SequencerHasItsGridCentreAndPlayPosition)
{
    auto& grid = *sequencer().grid;
    // 25 lines cover 24 divisions, so positions run 0, 1/24, ..., 24/24 = 1.
    ASSERT_EQ (grid.gridLines.size(), 25u);

    for (size_t i = 0; i < grid.gridLines.size(); ++i)
    {
        EXPECT_FLOAT_EQ (grid.gridLines[i].position, static_cast<float> (i) / 24.0f);
        EXPECT_TRUE (grid.gridLines[i].label.isEmpty());
        EXPECT_FLOAT_EQ (grid.gridLines[i].alpha, 0.4f);
    }

    // The centre and every step's baseline sit at 0.5, the middle of the normalised range.
    EXPECT_FLOAT_EQ (grid.centreValue, 0.5f);

    for (auto& step : sequencer().steps)
        EXPECT_FLOAT_EQ (step->baseline, 0.5f);

    EXPECT_NE (sequencer().playPosition, nullptr);
    // The reset button reports to the editor itself, which is what the reset test below relies on.
    EXPECT_EQ (container<SimpleButtonContainer> (I::SequencerReset).buttonDelegate, editor.get());
}

TEST_F (PitchEditorTest, WatchedParametersReachTheSequencerOnTheTimer)
{
    // Step value parameters sit at every second index from SequencerStep01Value, hence the stride
    // of 2; step i gets 0.1 + 0.05 i, e.g. step 15 gets 0.85.
    for (int i = 0; i < 16; ++i)
        setValue (I::SequencerStep01Value + 2 * i, 0.1f + 0.05f * static_cast<float> (i));

    setValue (I::SequencerLength, 16.0f);
    editor->timerCallback();
    ASSERT_EQ (sequencer().stepCount, 16);
    // refresh recomputes the step curves so that step 0's startValue reflects its parameter; that
    // level is what the last step must lead back to after shortening.
    sequencer().refresh();
    const auto step0Level = sequencer().steps[0]->startValue.load();

    // 16 -> 8: the rest hide, and the new last step leads back to step 0.
    setValue (I::SequencerLength, 8.0f);
    EXPECT_EQ (sequencer().stepCount, 16) << "applied only on the timer";
    editor->timerCallback();
    EXPECT_EQ (sequencer().stepCount, 8);
    EXPECT_EQ (sequencer().grid->stepCount, 8);

    // Steps are hidden rather than removed, so all 16 still exist after the length drops to 8.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sequencer().steps[static_cast<size_t> (i)]->isVisible(), i < 8) << i;

    EXPECT_FLOAT_EQ (sequencer().steps[7]->endValue, step0Level);

    // Length 1 is the lower edge: the single step wraps to itself, so its end equals its own
    // start.
    setValue (I::SequencerLength, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (sequencer().stepCount, 1);
    EXPECT_TRUE (sequencer().steps[0]->isVisible());
    EXPECT_FALSE (sequencer().steps[1]->isVisible());
    EXPECT_FLOAT_EQ (sequencer().steps[0]->endValue, step0Level);

    struct Resolution
    {
        // choice is the plain choice value of the steps-per-beat parameter, and stepsPerBeat is
        // what the sequencer should get; oneColour says whether every step shares one colour.
        float choice, stepsPerBeat;
        bool oneColour;
    };

    // Choice 12 maps to 32 steps per beat and choice 0 to 0, both with uniform colour; choice 8
    // maps to 4 with more than one colour.
    for (const auto& r : { Resolution{ 12.0f, 32.0f, true }, Resolution{ 0.0f, 0.0f, true }, Resolution{ 8.0f, 4.0f, false } })
    {
        setValue (I::SequencerStepsPerBeat, r.choice);
        editor->timerCallback();
        EXPECT_FLOAT_EQ (sequencer().stepsPerBeat, r.stepsPerBeat) << r.choice;
        // Distinct ARGB values are counted over all 16 steps, hidden ones included.
        std::set<juce::uint32> colours;

        for (auto& step : sequencer().steps)
            colours.insert (step->colour.getARGB());

        EXPECT_EQ (colours.size() == 1, r.oneColour) << r.choice;
    }

    // Randomness is given in percent: 100 becomes 1.0 on the sequencer and on every step's
    // randomRange.
    setValue (I::SequencerRandomness, 100.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (sequencer().randomness, 1.0f);

    for (auto& step : sequencer().steps)
        EXPECT_FLOAT_EQ (step->randomRange, 1.0f);

    for (const auto [value, snaps] : { std::pair{ 1.0f, true }, std::pair{ 0.0f, false } })
    {
        // A snap value of 1 turns snapping to grid lines on and 0 turns it off.
        setValue (I::SequencerGridSnap, value);
        editor->timerCallback();
        EXPECT_EQ (sequencer().grid->snapToLines, snaps);
    }
}

TEST_F (PitchEditorTest, SeveralChangesInOneTickApplyOnceWithTheLast)
{
    // An initial tick clears whatever the editor had pending before the writes below.
    editor->timerCallback();

    for (const auto length : { 4.0f, 12.0f, 6.0f })
        setValue (I::SequencerLength, length);

    // Three writes between ticks coalesce, so only the last stored length, 6, is applied.
    editor->timerCallback();
    EXPECT_EQ (sequencer().stepCount, 6);

    // Nothing changed since: a later tick leaves the sequencer alone.
    sequencer().stepCount = 3;
    // The tick must not reapply 6 over the value set directly, which shows the change flag was
    // cleared on the previous tick.
    editor->timerCallback();
    EXPECT_EQ (sequencer().stepCount, 3);
}

TEST_F (PitchEditorTest, OutOfRangeWatchedValuesAreKeptToTheSequencerLimits)
{
    struct Case
    {
        // record indexes editor->watched; a stepCount or stepsPerBeat of -1 marks an outcome that
        // is not checked for that case.
        size_t record;
        float value;
        int stepCount;
        float stepsPerBeat;
    };

    // Record 0 drives the length: 40 clamps to 16, and -3 and NaN land on 1. Record 1 drives steps
    // per beat: 99 clamps to 32 and -5 to 0.
    for (const auto& c : { Case{ 0, 40.0f, 16, -1.0f }, Case{ 0, -3.0f, 1, -1.0f }, Case{ 0, std::nanf (""), 1, -1.0f }, Case{ 1, 99.0f, -1, 32.0f }, Case{ 1, -5.0f, -1, 0.0f } })
    {
        // Writing straight into the watched records bypasses the host parameter range, so only the
        // tick's own limits keep the sequencer valid.
        editor->watched[c.record].value.store (c.value);
        // Without the changed flag the tick would skip the record, as the coalescing test shows.
        editor->watched[c.record].changed.store (true);
        editor->timerCallback();

        if (c.stepCount >= 0)
            EXPECT_EQ (sequencer().stepCount, c.stepCount) << c.value;

        if (c.stepsPerBeat >= 0.0f)
            EXPECT_FLOAT_EQ (sequencer().stepsPerBeat, c.stepsPerBeat) << c.value;
    }
}

TEST_F (PitchEditorTest, ResetSetsEveryStepToTheCentreAndTellsTheHost)
{
    // With length 4, the check over all 16 steps shows the reset also reaches steps that are
    // hidden.
    setValue (I::SequencerLength, 4.0f);
    editor->timerCallback();

    // Alternating 0 and 1 makes every step differ from the 0.5 target.
    for (int i = 0; i < 16; ++i)
        setValue (I::SequencerStep01Value + 2 * i, i % 2 == 0 ? 0.0f : 1.0f);

    // The listener is attached only around the click, so it records just the reset's
    // notifications.
    HostWatch host;
    processor.addListener (&host);
    container<SimpleButtonContainer> (I::SequencerReset).button.triggerClick();
    deliverPendingMessages();
    processor.removeListener (&host);

    for (int i = 0; i < 16; ++i)
    {
        const auto index = I::SequencerStep01Value + 2 * i;
        EXPECT_FLOAT_EQ (hostValue (index), 0.5f) << i;
        EXPECT_FLOAT_EQ (sequencer().steps[static_cast<size_t> (i)]->startValue.load(), 0.5f) << i;

        const auto* hostParameter = processor.parameters.getParameter (idOf (index));
        ASSERT_NE (hostParameter, nullptr);
        // Exactly one recorded entry per step parameter, under its own host index, shows the host
        // was told of each change.
        ASSERT_EQ (host.values.count (hostParameter->getParameterIndex()), 1u) << i;
        // Recorded values are normalised, so they are converted back to plain before comparing.
        EXPECT_FLOAT_EQ (hostParameter->convertFrom0to1 (host.values[hostParameter->getParameterIndex()]), 0.5f) << i;
    }
}

TEST_F (PitchEditorTest, OpensWithTheStoredSequencerSettingsAndWritesEveryPage)
{
    // The editor is destroyed before the writes, so nothing is listening; the new editor must read
    // these values itself when built.
    editor.reset();
    setValue (I::SequencerLength, 5.0f);
    setValue (I::SequencerRandomness, 50.0f);
    setValue (I::SequencerState, 1.0f);
    setValue (I::TuneCorrection, 9.0f);
    editor = std::make_unique<PitchEditor> (processor);
    editor->timerCallback();
    EXPECT_EQ (sequencer().stepCount, 5);
    // Randomness 50 percent becomes a range of 0.5.
    EXPECT_FLOAT_EQ (sequencer().steps[0]->randomRange, 0.5f);

    for (size_t i = 0; i < editor->design->pages.size(); ++i)
    {
        // Each page is selected and ticked before the snapshot, so the image shows that page's
        // state.
        editor->pageSelected (static_cast<int> (i));
        editor->timerCallback();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // The file name comes from the page name with spaces turned into dashes and letters
        // lowercased, e.g. a page named "Step Seq" gives pitch-editor-page-step-seq.png.
        ASSERT_TRUE (writePng (image, "pitch-editor-page-" + juce::String (editor->design->pages[i]->name).replace (" ", "-").toLowerCase() + ".png"));
    }
}

/*
 * Tests the read-out containers: a peak meter, an LED strip, and a curve with an optional marker
 * read-out and mode switch. The read-outs are per-entry arrays of atomic floats in the processor
 * kernel, written here directly by the tests. Each container copies them into its view only when
 * it is ticked. TearDown zeroes every read-out the tests may have set and restores the slide and
 * dispatch parameters, because the processor outlives each test. The meter, leds and curve helpers
 * place one container of each kind at a fixed position.
 */
#include "ContainerTestSupport.h"

#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/DisplayContainers.h"

#include <cmath>
#include <limits>
#include <thread>

class DisplayContainerTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        // The inner loop is bounded by each entry's displayValueCount, so it clears only that
        // entry's floats.
        for (const auto index : { ParameterIndex::MidiMeter, ParameterIndex::MidiLEDs, ParameterIndex::SlideFeedback, ParameterIndex::SlideCurve })
            for (int i = 0; i < entryAt (index)->displayValueCount; ++i)
                processor->kernel->displayValues[static_cast<size_t> (index)][i].store (0.0f);

        readOut (ParameterIndex::EnvelopeMeter).store (0.0f);
        setValue ("SlideMode", 1.0f);
        setValue ("DispatchMode", 0.0f);
        setValue ("SlideCurve", 0.0f);
        ContainerTest::TearDown();
    }

    // The dynamic_cast yields null for an entry that is not a ParameterUI.
    static ParameterUI* displayEntry (int index) { return dynamic_cast<ParameterUI*> (entryAt (index)); }
    static std::atomic<float>* readOuts (int index) { return processor->kernel->displayValues[static_cast<size_t> (index)].get(); }

    PeakMeterContainer& meter (int index)
    {
        return place (std::make_unique<PeakMeterContainer> (displayEntry (index), "Meter"), 40, 160);
    }

    LEDContainer& leds (int index)
    {
        return place (std::make_unique<LEDContainer> (displayEntry (index), "LEDs"), 40, 200);
    }

    SimpleCurveContainer& curve (int curveIndex, int secondary, int switchIndex)
    {
        // A negative secondary or switch index passes nullptr, which gives a curve without a
        // marker entry or without a mode switch.
        return place (std::make_unique<SimpleCurveContainer> (parameterAt (curveIndex), "Curve", secondary >= 0 ? displayEntry (secondary) : nullptr, switchIndex >= 0 ? parameterAt (switchIndex) : nullptr), 200, 160);
    }
};

TEST_F (DisplayContainerTest, AMeterRepaintsOncePerChangedFloatAndNotWhileNothingChanges)
{
    auto& m = meter (ParameterIndex::MidiMeter);
    // Placing already ticks once, so this count is the baseline for the checks that follow.
    const auto afterFirstTick = m.view->frameCount;
    EXPECT_EQ (m.view->source, readOuts (ParameterIndex::MidiMeter));

    tick (m);
    // Nothing was stored since the last tick, so the frame count must not rise.
    EXPECT_EQ (m.view->frameCount, afterFirstTick);

    readOuts (ParameterIndex::MidiMeter)[0].store (0.5f);
    tick (m);
    EXPECT_EQ (m.view->frameCount, afterFirstTick + 1);
    EXPECT_FLOAT_EQ (m.view->values[0], 0.5f);
    tick (m);
    EXPECT_EQ (m.view->frameCount, afterFirstTick + 1);

    // The second float counts only once the meter shows two.
    readOuts (ParameterIndex::MidiMeter)[1].store (0.25f);
    // While the meter is mono, only the first float is compared, so a change to the second float
    // causes no repaint yet.
    tick (m);
    EXPECT_EQ (m.view->frameCount, afterFirstTick + 1);
    m.view->stereo = true;
    tick (m);
    // Switching to stereo makes the stored 0.25 differ from the shown value, which adds exactly
    // one frame.
    EXPECT_EQ (m.view->frameCount, afterFirstTick + 2);
    EXPECT_FLOAT_EQ (m.view->values[1], 0.25f);

    // A NaN is a change once; the same NaN again is not a value the meter already shows,
    // so it keeps repainting, as any unreadable level would.
    readOuts (ParameterIndex::MidiMeter)[0].store (std::numeric_limits<float>::quiet_NaN());
    tick (m);
    EXPECT_EQ (m.view->frameCount, afterFirstTick + 3);
    EXPECT_TRUE (std::isnan (m.view->values[0]));
}

TEST_F (DisplayContainerTest, AStereoMeterAndEightLedsOnAOneFloatEntryReadOneFloat)
{
    // This is the precondition for the whole test: EnvelopeMeter has a single float, so a stereo
    // meter or eight LEDs must not read a second one.
    ASSERT_EQ (entryAt (ParameterIndex::EnvelopeMeter)->displayValueCount, 1);
    readOut (ParameterIndex::EnvelopeMeter).store (0.7f);

    auto& m = meter (ParameterIndex::EnvelopeMeter);
    m.view->stereo = true;
    tick (m);
    EXPECT_EQ (m.sourceCount, 1);
    EXPECT_FLOAT_EQ (m.view->values[0], 0.7f);
    // The unread second channel holds -1 instead of a copy of the first.
    EXPECT_FLOAT_EQ (m.view->values[1], -1.0f);

    auto& l = leds (ParameterIndex::EnvelopeMeter);
    l.allocateLeds();
    tick (l);
    EXPECT_EQ (l.sourceCount, 1);
    // sourceCount limits the LEDs to one float, so LEDs 1 to 7 stay at 0.
    EXPECT_FLOAT_EQ (l.view->getLevel (0), 0.7f);

    for (int i = 1; i < 8; ++i)
        EXPECT_FLOAT_EQ (l.view->getLevel (i), 0.0f) << i;
}

TEST_F (DisplayContainerTest, AfterAllocateLedsEightLevelsFollowTheMidiLeds)
{
    auto& l = leds (ParameterIndex::MidiLEDs);
    // Before allocateLeds the view has a single LED.
    EXPECT_EQ (l.view->getLedCount(), 1);
    l.allocateLeds();
    ASSERT_EQ (l.view->getLedCount(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (l.view->getLevel (i), 0.0f);

    for (int i = 0; i < 8; ++i)
        readOuts (ParameterIndex::MidiLEDs)[i].store (0.1f * static_cast<float> (i + 1));

    tick (l);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (l.view->getLevel (i), 0.1f * static_cast<float> (i + 1)) << i;
        // Plain mode leaves the read-outs alone.
        EXPECT_FLOAT_EQ (readOuts (ParameterIndex::MidiLEDs)[i].load(), 0.1f * static_cast<float> (i + 1)) << i;
    }
}

TEST_F (DisplayContainerTest, InDecayModeATriggerLightsTheLedClearsTheReadOutAndFades)
{
    auto& l = leds (ParameterIndex::MidiLEDs);
    l.allocateLeds();
    // In decay mode a read-out acts as a trigger: the tick takes it, zeroes it, and lets the level
    // fall on later ticks.
    l.view->decaying = true;
    readOuts (ParameterIndex::MidiLEDs)[2].store (1.0f);

    tick (l);
    EXPECT_FLOAT_EQ (l.view->getLevel (2), 1.0f);
    EXPECT_FLOAT_EQ (readOuts (ParameterIndex::MidiLEDs)[2].load(), 0.0f);

    tick (l);
    // One tick of decay takes the level from 1.0 to 0.88.
    EXPECT_NEAR (l.view->getLevel (2), 0.88f, 1e-6f);

    float previous = l.view->getLevel (2);

    // The level must fall strictly on every tick and reach exactly 0 within twenty ticks, so the
    // fade has to end at zero rather than only approach it.
    for (int t = 0; t < 20 && previous > 0.0f; ++t)
    {
        tick (l);
        EXPECT_LT (l.view->getLevel (2), previous);
        previous = l.view->getLevel (2);
    }

    EXPECT_FLOAT_EQ (l.view->getLevel (2), 0.0f);
    // LED 1 was never triggered, so it stays dark.
    EXPECT_FLOAT_EQ (l.view->getLevel (1), 0.0f);
}

TEST_F (DisplayContainerTest, TheSlideCurveIsBipolarWhileRelativeAndUnipolarWhileAbsolute)
{
    setValue ("SlideMode", 1.0f);
    auto& c = curve (ParameterIndex::SlideCurve, ParameterIndex::SlideFeedback, ParameterIndex::SlideMode);
    // The container already shows the mode at construction, before any tick.
    EXPECT_TRUE (c.view->bipolar);
    ASSERT_NE (c.modeSwitch, nullptr);

    setValue ("SlideMode", 0.0f);
    tick (c);
    EXPECT_FALSE (c.view->bipolar);

    setValue ("SlideMode", 1.0f);
    tick (c);
    EXPECT_TRUE (c.view->bipolar);
}

TEST_F (DisplayContainerTest, AModeChangeFromAnotherThreadShowsAtTheNextTickNotBefore)
{
    setValue ("SlideMode", 1.0f);
    auto& c = curve (ParameterIndex::SlideCurve, ParameterIndex::SlideFeedback, ParameterIndex::SlideMode);
    ASSERT_TRUE (c.view->bipolar);

    // A change from another thread is only recorded; the view keeps its old state until the tick
    // on this thread applies it.
    std::thread automation ([&c]
                            { c.parameterChanged ("SlideMode", 0.0f); });
    automation.join();
    EXPECT_TRUE (c.view->bipolar);
    tick (c);
    EXPECT_FALSE (c.view->bipolar);

    // 0.4 rounds to off, 0.6 to on.
    std::thread second ([&c]
                        { c.parameterChanged ("SlideMode", 0.6f); });
    second.join();
    tick (c);
    EXPECT_TRUE (c.view->bipolar);
    // A change made on this thread also waits for the tick.
    c.parameterChanged ("SlideMode", 0.4f);
    tick (c);
    EXPECT_FALSE (c.view->bipolar);
}

TEST_F (DisplayContainerTest, AFixedBipolarCurveStaysBipolarWhateverItsSwitch)
{
    setValue ("DispatchMode", 0.0f);
    auto c = std::make_unique<SimpleCurveContainer> (parameterAt (ParameterIndex::DispatchCurve), "Curve", displayEntry (ParameterIndex::DispatchFeedback), parameterAt (ParameterIndex::DispatchMode));
    // With fixedBipolar set, no DispatchMode value, 2 included, turns bipolar off.
    c->fixedBipolar = true;
    c->view->bipolar = true;
    auto& placed = place (std::move (c), 200, 160);

    for (const auto mode : { 0.0f, 1.0f, 2.0f, 0.0f })
    {
        setValue ("DispatchMode", mode);
        tick (placed);
        EXPECT_TRUE (placed.view->bipolar) << mode;
    }
}

TEST_F (DisplayContainerTest, TheSwitchShowsItsTextsCutToThreeCharacters)
{
    auto& c = curve (ParameterIndex::SlideCurve, -1, ParameterIndex::SlideMode);
    // The SlideMode switch has two buttons, and the first one carries the full text.
    ASSERT_EQ (c.modeSwitch->buttons.size(), 2u);
    auto& absolute = *c.modeSwitch->buttons[0];
    EXPECT_EQ (absolute.getButtonText(), "Absolute");
    EXPECT_FALSE (c.modeSwitch->titleLabel.isVisible());

    // The switch's button drawn as it is, and one whose own text is "Abs", look alike.
    ButtonLookAndFeel plain;
    // Both buttons get the same accent, so the drawn text is the only thing that could tell the
    // two renders apart.
    plain.accentColour = c.modeSwitch->lookAndFeel.accentColour;
    juce::ToggleButton reference ("Abs");
    editor.addAndMakeVisible (reference);
    reference.setLookAndFeel (&plain);
    reference.setBounds (absolute.getBounds());
    reference.setToggleState (absolute.getToggleState(), juce::dontSendNotification);
    EXPECT_TRUE (sameImage (render (absolute), render (reference)));
    // The look-and-feel is detached before plain goes out of scope, so the reference button never
    // keeps a pointer to a destroyed object.
    reference.setLookAndFeel (nullptr);

    // Lower right corner of the content: a fifth of the width, a quarter of the height a button.
    const auto content = c.view->getBounds();
    const auto b = c.modeSwitch->getBounds();
    EXPECT_NEAR (b.getRight(), content.getRight(), 1);
    EXPECT_NEAR (b.getBottom(), content.getBottom(), 1);
    EXPECT_EQ (b.getWidth(), static_cast<int> (0.2f * static_cast<float> (content.getWidth())));
    // Two stacked buttons of a quarter each make half the content height: content 120 high gives
    // 60.
    EXPECT_EQ (b.getHeight(), static_cast<int> (2.0f * 0.25f * static_cast<float> (content.getHeight())));
}

TEST_F (DisplayContainerTest, TheCurveFollowsItsLiveValueAndItsMarker)
{
    auto& c = curve (ParameterIndex::SlideCurve, ParameterIndex::SlideFeedback, ParameterIndex::SlideMode);
    EXPECT_EQ (c.view->markerSource, readOuts (ParameterIndex::SlideFeedback));
    // The marker count follows the feedback entry's own display count.
    EXPECT_EQ (c.markerSourceCount, entryAt (ParameterIndex::SlideFeedback)->displayValueCount);

    readOuts (ParameterIndex::SlideFeedback)[0].store (0.3f);
    readOuts (ParameterIndex::SlideFeedback)[1].store (0.9f);
    tick (c);
    EXPECT_FLOAT_EQ (c.view->markers[0], 0.3f);
    // Only the first marker is followed.
    EXPECT_FLOAT_EQ (c.view->markers[1], 0.0f);
    // The tick leaves no repaint pending after it copies the marker.
    EXPECT_FALSE (c.view->needsRepaint);

    // The live-value checks run only when SlideCurve has read-outs of its own.
    if (entryAt (ParameterIndex::SlideCurve)->displayValueCount > 0)
    {
        const auto& host = hostParameter ("SlideCurve");
        readOuts (ParameterIndex::SlideCurve)[0].store (0.75f);
        tick (c);
        // The read-out is a 0..1 value, shown in the parameter's own range through
        // convertFrom0to1.
        EXPECT_NEAR (c.view->liveValue, host.convertFrom0to1 (0.75f), 1e-5f);
        // Out-of-range read-outs are clamped to the parameter's range.
        readOuts (ParameterIndex::SlideCurve)[0].store (1.5f);
        tick (c);
        EXPECT_NEAR (c.view->liveValue, host.convertFrom0to1 (1.0f), 1e-5f);
    }

    // A host change of the curve only asks for a repaint, handed over to the tick.
    setValue ("SlideCurve", 0.5f);
    tick (c);
    EXPECT_FALSE (c.view->needsRepaint);
    // Once ticked, the view's current value follows the host write of 0.5.
    EXPECT_NEAR (c.view->getCurrentValue(), 0.5f, 1e-3f);
}

TEST_F (DisplayContainerTest, ContainersWithoutReadOutsLeaveTheirViewsAlone)
{
    // A host parameter given where a display-only entry belongs builds a meter without one.
    auto& m = place (std::make_unique<PeakMeterContainer> (nullptr, "Meter"), 40, 160);
    const auto frames = m.view->frameCount;
    tick (m);
    EXPECT_EQ (m.view->source, nullptr);
    // With no source, the tick copies nothing and adds no frame.
    EXPECT_EQ (m.view->frameCount, frames);

    auto& l = place (std::make_unique<LEDContainer> (nullptr, "LEDs"), 40, 160);
    tick (l);
    EXPECT_EQ (l.view->source, nullptr);
    // An LED strip with no source stays at level 0.
    EXPECT_FLOAT_EQ (l.view->getLevel (0), 0.0f);
}

TEST_F (DisplayContainerTest, WritesTheDisplaySheet)
{
    readOuts (ParameterIndex::MidiMeter)[0].store (0.45f);
    readOuts (ParameterIndex::MidiMeter)[1].store (0.65f);

    for (int i = 0; i < 8; ++i)
        readOuts (ParameterIndex::MidiLEDs)[i].store (i % 3 == 0 ? 1.0f : 0.0f);

    readOuts (ParameterIndex::SlideFeedback)[0].store (0.4f);
    setValue ("SlideCurve", 0.6f);

    auto& m = meter (ParameterIndex::MidiMeter);
    m.view->stereo = true;
    m.setTopLeftPosition (10, 10);
    m.setAccentColour (0xff54bd61);

    auto& l = leds (ParameterIndex::MidiLEDs);
    l.allocateLeds();
    l.setTopLeftPosition (60, 10);
    l.setAccentColour (0xffff6759);

    auto& c = curve (ParameterIndex::SlideCurve, ParameterIndex::SlideFeedback, ParameterIndex::SlideMode);
    c.setTopLeftPosition (110, 10);
    c.setAccentColour (0xffffcc00);

    auto& dimmedCurve = curve (ParameterIndex::KeyboardCurve, ParameterIndex::KeyboardFeedback, -1);
    dimmedCurve.setTopLeftPosition (320, 10);
    dimmedCurve.setDimmed (true);

    // Each placed container is ticked once, so every view has copied its read-outs before the
    // render.
    for (auto& o : owned)
        tick (*o);

    // The clip spans all four containers, the last of them placed at x 320.
    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, 530, 220 });
    ASSERT_TRUE (writePng (image, "display-containers.png"));
    // At least one strongly yellow pixel must appear. Of the accents used here, only the curve's
    // 0xffffcc00 passes red > 200, green > 180 and blue < 60.
    EXPECT_GT (countPixels (image, [] (juce::Colour col, int, int)
                            { return col.getRed() > 200 && col.getGreen() > 180 && col.getBlue() < 60; }),
               0);
}

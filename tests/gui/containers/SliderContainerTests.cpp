/*
 * Tests for SliderContainer, KnobContainer and WaveformKnobContainer: host binding and undo,
 * read-out refreshing and repaint caching, the activity dot, slider and knob bounds, and how
 * labels, accent and dimming reach the look-and-feel. markCached puts a rectangle in the
 * look-and-feel's fillPath, and cacheDropped checks whether a refresh cleared it, which tells a
 * test whether the container asked for a redraw. TearDown zeroes the two read-outs the tests write
 * and puts DryWet back to 100.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>
#include <limits>

namespace
{
/** A path the look-and-feel keeps until the container drops its cache. */
void markCached (SliderLookAndFeel& look)
{
    look.fillPath.clear();
    look.fillPath.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
}

bool cacheDropped (const SliderLookAndFeel& look)
{
    return look.fillPath.isEmpty();
}
} // namespace

class SliderContainerTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        readOut (ParameterIndex::OutputGain).store (0.0f);
        readOut (ParameterIndex::EnvelopeMeter).store (0.0f);
        setValue ("DryWet", 100.0f);
        ContainerTest::TearDown();
    }
};

TEST_F (SliderContainerTest, ADragMovesTheHostParameterAndOneUndoRevertsIt)
{
    // Waits until the tree holds the value and then clears the history, so the drag is the only
    // thing left to undo.
    setValue ("DryWet", 100.0f);
    ASSERT_TRUE (waitForTreeToTake ("DryWet"));
    processor->undoManager.clearUndoHistory();

    auto& c = place (std::make_unique<SliderContainer> (parameterAt (ParameterIndex::DryWet), "Mix", std::vector<std::string>{}), 80, 200);
    auto& s = c.slider;
    EXPECT_DOUBLE_EQ (s.getValue(), 100.0);

    const juce::Point<float> top (s.getWidth() * 0.5f, 2.0f);
    s.mouseDown (mouseAt (s, top));
    // Ten moves of 5% of the height each, ending at half height, which leaves DryWet between 30
    // and 70.
    for (int step = 1; step <= 10; ++step)
        s.mouseDrag (mouseAt (s, top.translated (0.0f, static_cast<float> (step) * s.getHeight() * 0.05f)));
    s.mouseUp (mouseAt (s, top.translated (0.0f, s.getHeight() * 0.5f)));

    const auto dragged = valueOf ("DryWet");
    EXPECT_LT (dragged, 70.0f);
    EXPECT_GT (dragged, 30.0f);
    ASSERT_TRUE (waitForTreeToTake ("DryWet"));

    // A single undo brings back 100 and leaves nothing to undo, so the whole gesture counts as one
    // transaction.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (valueOf ("DryWet"), 100.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (SliderContainerTest, AnUnchangedReadOutCausesNoRepaintAndAChangeToNaNCausesOne)
{
    auto& c = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 100, 120);
    ASSERT_TRUE (c.needsRefresh);
    ASSERT_NE (c.displayValue, nullptr);
    ASSERT_NE (c.modulated, nullptr);

    readOut (ParameterIndex::OutputGain).store (0.5f);
    processor->kernel->modulatedFlags[ParameterIndex::OutputGain]->store (true);
    // Refresh copies the read-out and the modulated flag into the look-and-feel and remembers the
    // value in lastDisplayValue.
    c.refresh();
    EXPECT_EQ (c.lastDisplayValue, 0.5f);
    EXPECT_TRUE (c.lookAndFeel.modulated);
    EXPECT_EQ (c.lookAndFeel.modulatedValue, 0.5f);

    markCached (c.lookAndFeel);
    // The same value again must not clear the cached path.
    c.refresh();
    EXPECT_FALSE (cacheDropped (c.lookAndFeel));

    // A change to NaN counts as a change even though NaN compares unequal to everything, and it
    // clears the path.
    readOut (ParameterIndex::OutputGain).store (std::numeric_limits<float>::quiet_NaN());
    c.refresh();
    EXPECT_TRUE (cacheDropped (c.lookAndFeel));
    EXPECT_TRUE (std::isnan (c.lookAndFeel.modulatedValue));

    // NaN again is no change either.
    markCached (c.lookAndFeel);
    // NaN after NaN is treated as no change; otherwise every refresh would redraw while the
    // read-out stays NaN.
    c.refresh();
    EXPECT_FALSE (cacheDropped (c.lookAndFeel));
    // Cleared here because TearDown only zeroes the read-outs.
    processor->kernel->modulatedFlags[ParameterIndex::OutputGain]->store (false);
}

TEST_F (SliderContainerTest, WithoutAReadOutItIsNeverRefreshed)
{
    // ArpGate keeps no read-out.
    auto& gate = place (std::make_unique<SliderContainer> (parameterAt (ParameterIndex::ArpGate), "Gate", std::vector<std::string>{}), 80, 200);
    EXPECT_EQ (gate.displayValue, nullptr);
    EXPECT_FALSE (gate.needsRefresh);

    // A tree of another processor gives no read-outs at all.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> ("OutputGain", "OutputGain", 0.0f, 1.0f, 0.5f));
    ParameterTreeHolder other (std::move (layout));
    // Placed with false so it can be attached to the other tree by hand.
    auto& foreign = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 80, 200, false);
    // The foreign tree holds an "OutputGain" id, so an attachment is still made, but there is no
    // processor, so there are no read-outs.
    foreign.attach (other.tree);
    EXPECT_EQ (foreign.processor, nullptr);
    EXPECT_EQ (foreign.displayValue, nullptr);
    EXPECT_FALSE (foreign.needsRefresh);
    EXPECT_NE (foreign.attachment, nullptr);
    // Releases the attachment while other, which is local to this test, still exists.
    foreign.attachment.reset();
}

TEST_F (SliderContainerTest, AnIdOrParameterTheTreeLacksLeavesTheSliderUnbound)
{
    auto& none = place (std::make_unique<SliderContainer> (nullptr, "None", std::vector<std::string>{}), 80, 200);
    EXPECT_EQ (none.attachment, nullptr);
    EXPECT_FALSE (none.needsRefresh);

    ParameterSpec spec;
    spec.minValue = 0.0f;
    spec.maxValue = 1.0f;
    // A parameter whose id is not in the tree, so no attachment can be made.
    Parameter stray (ParameterIndex::OutputGain, "NoSuchParameter", spec, 0.0f, 1);
    auto& unknown = place (std::make_unique<SliderContainer> (&stray, "Stray", std::vector<std::string>{}), 80, 200);
    EXPECT_EQ (unknown.attachment, nullptr);
}

TEST_F (SliderContainerTest, ATriggerLightsTheDotWhichThenFades)
{
    auto& c = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 100, 120, false);
    c.activitySource = dynamic_cast<ParameterUI*> (entryAt (ParameterIndex::EnvelopeMeter));
    ASSERT_NE (c.activitySource, nullptr);
    c.attach (tree());
    ASSERT_NE (c.activityValue, nullptr);

    // A trigger sets the level to its value and is used up: the read-out is set back to 0.
    readOut (ParameterIndex::EnvelopeMeter).store (1.0f);
    c.refresh();
    EXPECT_FLOAT_EQ (c.activityLevel, 1.0f);
    EXPECT_EQ (readOut (ParameterIndex::EnvelopeMeter).load(), 0.0f);

    // With no new trigger, each refresh scales the level by 0.96.
    c.refresh();
    EXPECT_NEAR (c.activityLevel, 0.96f, 1e-6);

    // A new trigger replaces the faded level rather than adding to it.
    readOut (ParameterIndex::EnvelopeMeter).store (0.7f);
    c.refresh();
    EXPECT_FLOAT_EQ (c.activityLevel, 0.7f);

    // After 100 refreshes the level is exactly 0, not just close to it.
    for (int t = 0; t < 100; ++t)
        c.refresh();
    EXPECT_EQ (c.activityLevel, 0.0f);
}

TEST_F (SliderContainerTest, AnIdleDotShowsAtAlphaPointFour)
{
    auto& c = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 120, 140, false);
    c.activitySource = dynamic_cast<ParameterUI*> (entryAt (ParameterIndex::EnvelopeMeter));
    c.attach (tree());
    c.refresh();
    EXPECT_EQ (c.activityLevel, 0.0f);
    // The dot's alpha runs from 0.4 when idle to 1 at full level. At 0.4 that is alpha byte 102,
    // which the pixel check below expects.
    EXPECT_FLOAT_EQ (KnobContainer::activityAlpha (0.0f), 0.4f);
    EXPECT_FLOAT_EQ (KnobContainer::activityAlpha (1.0f), 1.0f);

    const auto& m = getUIMetrics (c);
    const auto i = m.scaled (m.inset);
    const auto hw = c.slider.getWidth() / 2;
    const auto hh = c.slider.getHeight() / 2;
    // The knob's radius is half its shorter side less two scaled insets. The dot is 0.24 of that
    // radius across and sits at the circle's top-right corner, pulled in by half its diameter.
    const auto r = static_cast<float> (std::min (hw, hh)) - 2.0f * i;
    const auto d = 0.24f * r;
    const auto centre = juce::Point<float> (static_cast<float> (c.slider.getX() + hw) + r - d * 0.5f, static_cast<float> (c.slider.getY() + hh) - r + d * 0.5f);

    // The slider is hidden so the pixel shows only the container's own drawing.
    c.slider.setVisible (false);
    const auto image = render (c);
    c.slider.setVisible (true);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y)), juce::Colour (0xff00b8f8).withAlpha (static_cast<juce::uint8> (102)), 2));
}

TEST_F (SliderContainerTest, ANarrowSliderIsCentredAndNarrowerByTheTitleLessSixPixels)
{
    auto& wide = place (std::make_unique<SliderContainer> (parameterAt (ParameterIndex::DryWet), "Mix", std::vector<std::string>{}), 81, 200);
    // The wide slider fills the content width, centred within the 81 px.
    const auto contentWidth = static_cast<int> (81.0f - wide.getLeftInset() - wide.getRightInset());
    const auto height = static_cast<int> (static_cast<float> (static_cast<int> (200.0f - wide.getTopInset() - wide.getBottomInset())) - wide.titleHeight);
    EXPECT_EQ (wide.slider.getBounds(), juce::Rectangle<int> ((81 - contentWidth) / 2, static_cast<int> (wide.titleHeight + wide.getTopInset()), contentWidth, height));

    auto narrow = std::make_unique<SliderContainer> (parameterAt (ParameterIndex::DryWet), "Mix", std::vector<std::string>{});
    narrow->narrow = true;
    auto& n = place (std::move (narrow), 81, 200);
    // The narrow slider is narrower by the title height less 6 px, at the same height and still
    // centred.
    const auto narrowWidth = static_cast<int> (static_cast<float> (contentWidth) - n.titleHeight + 6.0f);
    EXPECT_LT (narrowWidth, contentWidth);
    EXPECT_EQ (n.slider.getBounds(), juce::Rectangle<int> ((81 - narrowWidth) / 2, static_cast<int> (n.titleHeight + n.getTopInset()), narrowWidth, height));
}

TEST_F (SliderContainerTest, AKnobTakesTheWholeWidthAndTheHeightBelowTheTitle)
{
    auto& k = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 90, 130);
    // A knob takes the full 90 px width and everything below the title, with no side insets.
    EXPECT_EQ (k.slider.getBounds(), juce::Rectangle<int> (0, static_cast<int> (k.titleHeight), 90, static_cast<int> (130.0f - k.titleHeight)));
    EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST_F (SliderContainerTest, LabelsNameTheValuesAndAWaveformKnobDrawsItsFace)
{
    auto& labelled = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::ArpOctaveRange), "Range", std::vector<std::string>{ "One", "Two" }), 90, 130);
    // Choice names and the parameter are handed to the look-and-feel for drawing labels.
    EXPECT_EQ (labelled.lookAndFeel.choiceNames, (std::vector<std::string>{ "One", "Two" }));
    EXPECT_EQ (labelled.lookAndFeel.parameter, parameterAt (ParameterIndex::ArpOctaveRange));

    auto& face = place (std::make_unique<WaveformKnobContainer> (parameterAt (ParameterIndex::Lfo1Waveform), "Wave", std::vector<std::string>{ "waveform" }), 90, 130);
    // A "waveform" label makes the look-and-feel draw a face instead of text.
    EXPECT_TRUE (face.lookAndFeel.drawFace);
    EXPECT_EQ (face.lookAndFeel.faceStyle, "waveform");
    EXPECT_EQ (face.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST_F (SliderContainerTest, AccentAndDimmingReachTheLookAndFeel)
{
    auto& c = place (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Gain", std::vector<std::string>{}), 90, 130);
    // The accent and both dimming states must reach the look-and-feel that does the drawing.
    c.setAccentColour (0xffff6759);
    EXPECT_EQ (c.lookAndFeel.accentColour, juce::Colour (0xffff6759));
    c.setDimmed (true);
    EXPECT_TRUE (c.lookAndFeel.dimmed);
    c.setDimmed (false);
    EXPECT_FALSE (c.lookAndFeel.dimmed);
}

/*
 * Tests the toggle, radio and simple-button containers against the suite's shared processor. Each
 * test builds a container through place, which attaches it to the tree and gives it a first tick.
 * It then drives the container by parameterChanged, setValue or click, and checks what is shown
 * only after refresh, which is the editor's tick. Clicks are checked for one host write and one
 * undo step. Radios are checked for how host and normalised values map to a selected button, and
 * layouts against bounds recomputed from the container's insets and title height.
 */
#include "ContainerTestSupport.h"

#include "core/parameters/ParameterChoiceTexts.h"
#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
// Keeps every container a click is reported to, in order, so a test can check both how many clicks
// arrived and which container sent them.
class ClickRecorder final : public SimpleButtonContainerDelegate
{
public:
    void buttonClicked (SimpleButtonContainer* container) override { clicked.push_back (container); }

    std::vector<SimpleButtonContainer*> clicked;
};

// Text function for the range parameter: position 2 becomes "#2", so buttons named this way are
// easy to tell apart from labels.
std::string textOfRange (int position)
{
    return "#" + std::to_string (position);
}

/** A parameter of the range 1..3 that the tree does not hold. */
std::unique_ptr<Parameter> makeRangeParameter()
{
    // An integer parameter over 1..3 with a text function and no labels, so a radio built on it
    // names one button per integer through textOfRange.
    ParameterSpec spec;
    spec.minValue = 1.0f;
    spec.maxValue = 3.0f;
    spec.type = ParameterType::integer;
    spec.valueToText = textOfRange;
    // The id is not one of the tree's, so attaching the radio finds no host parameter for it.
    return std::make_unique<Parameter> (ParameterIndex::ArpRepeat, "NotInTheTree", spec, 1.0f, 0);
}

std::vector<std::string> texts (const RadioContainer& radio)
{
    std::vector<std::string> result;
    for (const auto& b : radio.buttons)
        result.push_back (b->getButtonText().toStdString());
    return result;
}

// Returns the index of the single toggled button, -1 when none is on, and -2 once a second one is
// on. For example, with buttons 0 and 2 on, found becomes 0 and then -2, so one comparison also
// catches a double selection.
int selected (const RadioContainer& radio)
{
    int found = -1;
    for (size_t i = 0; i < radio.buttons.size(); ++i)
        if (radio.buttons[i]->getToggleState())
            found = found < 0 ? static_cast<int> (i) : -2;
    return found;
}
} // namespace

class ButtonContainerTest : public ContainerTest
{
protected:
    // The processor lives for the whole suite, so the three parameters these tests change are put
    // back through the host before the base TearDown clears the undo history.
    void TearDown() override
    {
        setValue ("ArpState", 0.0f);
        setValue ("ArpSyncMode", 0.0f);
        setValue ("DryWet", 100.0f);
        ContainerTest::TearDown();
    }

    OnOffContainer& makeToggle (std::vector<std::string> labels)
    {
        // Every toggle sits on ArpState at 90 by 70; only the labels differ, and they choose the
        // on and off texts.
        return place (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Arp", labels), 90, 70);
    }

    RadioContainer& makeRadio (std::vector<std::string> labels, int width = 90, int height = 160, bool horizontal = false)
    {
        // horizontal is set before place sizes the container, so the layout made in place already
        // uses the chosen direction.
        auto radio = std::make_unique<RadioContainer> (parameterAt (ParameterIndex::ArpSyncMode), "Mode", labels);
        radio->horizontal = horizontal;
        return place (std::move (radio), width, height);
    }
};

TEST_F (ButtonContainerTest, AToggleShowsTheHostValueRoundedAtTheNextTick)
{
    auto& t = makeToggle ({});
    EXPECT_FALSE (t.button.getToggleState());

    // parameterChanged only records the value, so the button keeps its old state until refresh;
    // 0.5 then shows as on and 0.4 as off.
    t.parameterChanged ("ArpState", 0.5f);
    EXPECT_FALSE (t.button.getToggleState()) << "shown before the tick";
    t.refresh();
    EXPECT_TRUE (t.button.getToggleState());

    t.parameterChanged ("ArpState", 0.4f);
    t.refresh();
    EXPECT_FALSE (t.button.getToggleState());

    // A host change through the tree arrives the same way.
    setValue ("ArpState", 1.0f);
    EXPECT_FALSE (t.button.getToggleState());
    t.refresh();
    EXPECT_TRUE (t.button.getToggleState());
}

TEST_F (ButtonContainerTest, AToggleShowsOneLabelInBothStatesTwoAsOnAndOffAndNoneAsOnOff)
{
    // One label serves as both texts, no label falls back to ON and OFF, and two labels give the
    // on text first and the off text second.
    auto& hold = makeToggle ({ "HOLD" });
    EXPECT_EQ (hold.lookAndFeel.onText, "HOLD");
    EXPECT_EQ (hold.lookAndFeel.offText, "HOLD");

    auto& plain = makeToggle ({});
    EXPECT_EQ (plain.lookAndFeel.onText, "ON");
    EXPECT_EQ (plain.lookAndFeel.offText, "OFF");

    auto& pair = makeToggle ({ "LP", "HP" });
    EXPECT_EQ (pair.lookAndFeel.onText, "LP");
    EXPECT_EQ (pair.lookAndFeel.offText, "HP");
}

TEST_F (ButtonContainerTest, AToggleClickWritesOnceInOneUndoStep)
{
    auto& t = makeToggle ({});
    // The counter listens on the host parameter itself, so a count of exactly one proves the click
    // does not write the value twice.
    WriteCounter writes (hostParameter ("ArpState"));

    click (t.button);
    EXPECT_EQ (writes.writes.load(), 1);
    EXPECT_EQ (valueOf ("ArpState"), 1.0f);
    // The undo manager sees the change only once the tree's timer has copied it into its state, so
    // the test waits for that before refreshing and undoing.
    ASSERT_TRUE (waitForTreeToTake ("ArpState"));
    t.refresh();
    EXPECT_TRUE (t.button.getToggleState());

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (valueOf ("ArpState"), 0.0f);
    // Nothing left to undo after a single undo shows the click made exactly one undo step.
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ButtonContainerTest, AToggleFillsTheContentArea)
{
    auto& t = makeToggle ({});
    // The button fills the 90 by 70 area less the insets on each side and the title height above,
    // with every edge truncated to int.
    EXPECT_EQ (t.button.getBounds(),
               juce::Rectangle<int> (static_cast<int> (t.getLeftInset()),
                                     static_cast<int> (t.titleHeight + t.getTopInset()),
                                     static_cast<int> (90.0f - t.getLeftInset() - t.getRightInset()),
                                     static_cast<int> (70.0f - t.titleHeight - t.getTopInset() - t.getBottomInset())));
}

TEST_F (ButtonContainerTest, ARadioTruncatesTheHostValueAndANormalisedOneRoundsItsShare)
{
    auto& radio = makeRadio ({ "A", "B", "C", "D" });
    EXPECT_EQ (texts (radio), (std::vector<std::string>{ "A", "B", "C", "D" }));
    EXPECT_EQ (selected (radio), 0);

    // 2.7 is truncated rather than rounded, so the selection moves to button 2 (C), not 3.
    radio.parameterChanged ("ArpSyncMode", 2.7f);
    EXPECT_EQ (selected (radio), 0) << "shown before the tick";
    radio.refresh();
    EXPECT_EQ (selected (radio), 2);

    // A value no button stands for selects none.
    radio.parameterChanged ("ArpSyncMode", 7.0f);
    radio.refresh();
    EXPECT_EQ (selected (radio), -1);

    // Read as a share, 0.6 of the way across buttons 0..3 is 1.8, which rounds to button 2.
    radio.normalised = true;
    radio.parameterChanged ("ArpSyncMode", 0.6f);
    radio.refresh();
    EXPECT_EQ (selected (radio), 2);
}

TEST_F (ButtonContainerTest, ARangeRadioHasAButtonPerIntegerNamedByItsText)
{
    auto range = makeRangeParameter();
    // No labels are given, so the buttons take their texts from the parameter's valueToText, one
    // for each integer from min to max.
    auto& radio = place (std::make_unique<RadioContainer> (range.get(), "Repeat", std::vector<std::string>{}), 90, 160);
    EXPECT_EQ (texts (radio), (std::vector<std::string>{ "#1", "#2", "#3" }));
    EXPECT_EQ (radio.hostParameter, nullptr);

    // Value 2 is the second integer of 1..3, so button index 1 is the one selected.
    radio.parameterChanged ("NotInTheTree", 2.0f);
    radio.refresh();
    EXPECT_EQ (selected (radio), 1);

    // Without labels or texts there is no button, and a click has nothing to write.
    ParameterSpec plain;
    // Neither labels nor a text function are given, so the radio has no source for button texts.
    plain.maxValue = 3.0f;
    Parameter untexted (ParameterIndex::ArpRepeat, "Untexted", plain, 0.0f, 0);
    auto& empty = place (std::make_unique<RadioContainer> (&untexted, "None", std::vector<std::string>{}), 90, 160);
    EXPECT_TRUE (empty.buttons.empty());

    auto& mode = makeRadio ({});
    // ArpSyncMode with no labels takes its three button texts from rateModeName, in order.
    EXPECT_EQ (texts (mode), (std::vector<std::string>{ rateModeName (0), rateModeName (1), rateModeName (2) }));
}

TEST_F (ButtonContainerTest, ARadioClickWritesOnceInOneUndoStep)
{
    auto& radio = makeRadio ({});
    WriteCounter writes (hostParameter ("ArpSyncMode"));

    // Button 2 writes the plain value 2 as a single host change, and it must land in a single undo
    // step.
    click (*radio.buttons[2]);
    EXPECT_EQ (writes.writes.load(), 1);
    EXPECT_EQ (valueOf ("ArpSyncMode"), 2.0f);
    ASSERT_TRUE (waitForTreeToTake ("ArpSyncMode"));
    radio.refresh();
    EXPECT_EQ (selected (radio), 2);

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (valueOf ("ArpSyncMode"), 0.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());
    radio.refresh();
    // After the undo the refresh moves the selection back to button 0, so the container follows
    // undo like any other host change.
    EXPECT_EQ (selected (radio), 0);
}

TEST_F (ButtonContainerTest, ANormalisedRadioWritesItsShareAndASingleButtonWritesZero)
{
    // Three normalised buttons on DryWet; clicking the middle one is expected to read back near
    // 0.5.
    auto two = std::make_unique<RadioContainer> (parameterAt (ParameterIndex::DryWet), "Mix", std::vector<std::string>{ "DRY", "HALF", "WET" });
    two->normalised = true;
    auto& shares = place (std::move (two), 90, 160);
    click (*shares.buttons[1]);
    EXPECT_NEAR (valueOf ("DryWet"), 0.5f, 0.1f);

    // A lone button has a share of 0.
    EXPECT_FLOAT_EQ (RadioContainer::normalisedValueOf (0, 1), 0.0f);
    auto one = std::make_unique<RadioContainer> (parameterAt (ParameterIndex::DryWet), "Mix", std::vector<std::string>{ "DRY" });
    one->normalised = true;
    auto& single = place (std::move (one), 90, 160);
    // DryWet starts at 100, so the single button's write to 0 is a real change that the check can
    // see.
    setValue ("DryWet", 100.0f);
    single.parameterChanged ("DryWet", 100.0f);
    single.refresh();
    EXPECT_EQ (selected (single), 0);
    click (*single.buttons[0]);
    EXPECT_EQ (valueOf ("DryWet"), 0.0f);
}

TEST_F (ButtonContainerTest, RadioButtonsStackOrStandSideBySideWithHalfAMarginBetween)
{
    // Recomputes each button's expected bounds from the radio's insets, title height and
    // half-margin gap, so the check holds for any button count.
    const auto check = [] (RadioContainer& r, int w, int h)
    {
        const auto n = static_cast<float> (r.buttons.size());
        const auto g = scaledHalfSmallMargin (r);
        const auto l = r.getLeftInset(), rt = r.getRightInset(), t = r.getTopInset(), b = r.getBottomInset();
        const auto fw = static_cast<float> (w), fh = static_cast<float> (h);

        for (size_t k = 0; k < r.buttons.size(); ++k)
        {
            const auto kf = static_cast<float> (k);
            juce::Rectangle<float> expected;

            if (r.horizontal)
            {
                // Horizontal: the width left after the insets and n − 1 gaps is split evenly, and
                // button k starts k widths plus k gaps from the left inset.
                const auto bw = (fw - l - rt - (n - 1.0f) * g) / n;
                expected = { l + kf * (bw + g), t + r.titleHeight, bw, fh - r.titleHeight - t - b };
            }
            else
            {
                const auto bh = (fh - r.titleHeight - t - b - (n - 1.0f) * g) / n;
                // Vertical: the height under the title, less the gaps, is split evenly, and the
                // column is centred at x = (l + rt) / 2, which equals l when both insets match.
                expected = { (fw - (fw - l - rt)) * 0.5f, t + r.titleHeight + kf * (bh + g), fw - l - rt, bh };
            }

            // Each float edge is truncated to int, the same way the other bounds checks in this
            // file build their expected rectangles.
            EXPECT_EQ (r.buttons[k]->getBounds(), juce::Rectangle<int> (static_cast<int> (expected.getX()), static_cast<int> (expected.getY()), static_cast<int> (expected.getWidth()), static_cast<int> (expected.getHeight())));
        }

        // Neighbours never overlap.
        for (size_t k = 1; k < r.buttons.size(); ++k)
            EXPECT_FALSE (r.buttons[k]->getBounds().intersects (r.buttons[k - 1]->getBounds()));
    };

    check (makeRadio ({ "A", "B", "C" }, 90, 160), 90, 160);
    check (makeRadio ({ "A", "B", "C" }, 240, 60, true), 240, 60);
}

TEST_F (ButtonContainerTest, ASimpleButtonKeepsItsTextsCaseAndReportsClicksOnlyToADelegate)
{
    // No parameter is given; the button keeps the text as written, the name is upper-cased, and no
    // title is shown.
    auto& b = place (std::make_unique<SimpleButtonContainer> (nullptr, "Reset Steps"), 120, 40);
    EXPECT_EQ (b.button.getButtonText(), "Reset Steps");
    EXPECT_EQ (b.name, "RESET STEPS");
    EXPECT_FALSE (b.showTitle);
    EXPECT_FALSE (b.titleLabel.isVisible());
    EXPECT_EQ (b.button.getBounds(),
               juce::Rectangle<int> (static_cast<int> (b.getLeftInset()), static_cast<int> (b.getTopInset()), static_cast<int> (120.0f - b.getLeftInset() - b.getRightInset()), static_cast<int> (40.0f - b.getTopInset() - b.getBottomInset())));

    // With no delegate set, this click must be reported to no one, and the recorder attached
    // afterwards sees only the second click.
    click (b.button);

    ClickRecorder recorder;
    b.buttonDelegate = &recorder;
    click (b.button);
    ASSERT_EQ (recorder.clicked.size(), 1u);
    EXPECT_EQ (recorder.clicked[0], &b);
}

TEST_F (ButtonContainerTest, AccentAndDimmingReachTheButtonsLook)
{
    auto& t = makeToggle ({});
    auto& r = makeRadio ({ "A", "B" });
    auto& s = place (std::make_unique<SimpleButtonContainer> (nullptr, "Go"), 80, 40);

    // The setters are called through UIContainer pointers, so every container type must pass the
    // accent and the dimming on to its own look.
    for (auto* c : std::vector<UIContainer*>{ &t, &r, &s })
    {
        c->setAccentColour (0xff54bd61);
        c->setDimmed (true);
    }

    // Each of the three looks must hold both the accent colour and the dimmed flag.
    for (auto* look : { &t.lookAndFeel, &r.lookAndFeel, &s.lookAndFeel })
    {
        EXPECT_EQ (look->accentColour, juce::Colour (0xff54bd61));
        EXPECT_TRUE (look->dimmed);
    }
}

/*
 * Tests the UIContainer base through PlainContainer, which binds nothing, along with
 * toDisplayName, which turns parameter IDs into upper-case titles. Each container is placed at 200
 * by 120 with one label child. The tests check how the title is stored and sized, and how a right
 * click hands one entry to a RecordingDelegate. They also cover the insets, dimming, and the
 * accent lines drawn beside the title. Finally they check how presses on the child, heard by the
 * container as a listener, are told apart from its own presses.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/look/UIMetrics.h"

namespace
{
/** The base alone: a container that binds nothing. */
class PlainContainer final : public UIContainer
{
public:
    using UIContainer::UIContainer;
    // attach binds nothing here, so only the base class's own behaviour is under test.
    void attach (juce::AudioProcessorValueTreeState&) override {}

    juce::Label child{ {}, "child" };

    /** What JUCE's dispatch does for a press on one of the container's components. */
    void pressReachesListeners (const juce::MouseEvent& event) { childPresses.mouseDown (event); }
};

const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

struct DisplayNameCase
{
    const char* id;
    const char* expected;
};

class DisplayName : public ::testing::TestWithParam<DisplayNameCase>
{
};
} // namespace

TEST_P (DisplayName, SplitsAtCapitalsAndUpperCasesAsciiLetters)
{
    EXPECT_EQ (toDisplayName (GetParam().id), GetParam().expected);
}

// Digits do not start a word, so Voice1 stays together; each capital after the first starts one,
// so ABc becomes A BC; an empty ID stays empty.
INSTANTIATE_TEST_SUITE_P (Ids,
                          DisplayName,
                          ::testing::Values (DisplayNameCase{ "OutputGain", "OUTPUT GAIN" },
                                             DisplayNameCase{ "Voice1Pitch", "VOICE1 PITCH" },
                                             DisplayNameCase{ "DryWet", "DRY WET" },
                                             DisplayNameCase{ "ABc", "A BC" },
                                             DisplayNameCase{ "", "" },
                                             // UTF-8 bytes pass unchanged; only ASCII letters change case.
                                             DisplayNameCase{ "Gr\xc3\xb6\xc3\x9f"
                                                              "eMa\xc3\x9f",
                                                              "GR\xc3\xb6\xc3\x9f"
                                                              "E MA\xc3\x9f" }));

class UIContainerTest : public ContainerTest
{
protected:
    PlainContainer& make (ParameterBase* p, const std::string& title)
    {
        // The fixture's place owns the container; the child sits at (10, 60, 50, 20), away from
        // the (20, 20) presses used below.
        auto& c = place (std::make_unique<PlainContainer> (p, title), 200, 120);
        c.addAndMakeVisible (c.child);
        c.child.setBounds (10, 60, 50, 20);
        return c;
    }

    // Shared by every container a test makes, so its call count adds up across them.
    RecordingDelegate delegate;
};

TEST_F (UIContainerTest, StoresItsTitleUpperCasedAndShowsItInTheLabel)
{
    auto& c = make (parameterAt (ParameterIndex::OutputGain), "Gain dB");
    EXPECT_EQ (c.name, "GAIN DB");
    EXPECT_EQ (c.titleLabel.getText(), "GAIN DB");

    // setTitle must upper-case again and update both the stored name and the label.
    c.setTitle ("Level");
    EXPECT_EQ (c.name, "LEVEL");
    EXPECT_EQ (c.titleLabel.getText(), "LEVEL");
}

TEST_F (UIContainerTest, RightClickHandsOneEntryUnderItsNameOrTheIdsDisplayName)
{
    auto* gain = parameterAt (ParameterIndex::OutputGain);

    auto& named = make (gain, "Level");
    named.delegate = &delegate;
    named.mouseDown (mouseAt (named, { 20.0f, 20.0f }, rightButton));
    ASSERT_EQ (delegate.calls, 1);
    ASSERT_EQ (delegate.last.size(), 1u);
    EXPECT_EQ (delegate.last[0].displayName, "LEVEL");
    EXPECT_EQ (delegate.last[0].parameter, gain);
    // A plain entry carries no custom range, no conversion functions and no unit.
    EXPECT_FALSE (delegate.last[0].useCustomRange);
    EXPECT_EQ (delegate.last[0].toNormalised, nullptr);
    EXPECT_EQ (delegate.last[0].fromNormalised, nullptr);
    EXPECT_TRUE (delegate.last[0].unit.isEmpty());

    // With an empty title, the entry's name falls back to toDisplayName of the parameter's ID.
    auto& unnamed = make (gain, "");
    unnamed.delegate = &delegate;
    unnamed.mouseDown (mouseAt (unnamed, { 20.0f, 20.0f }, rightButton));
    ASSERT_EQ (delegate.calls, 2);
    EXPECT_EQ (delegate.last[0].displayName, "OUTPUT GAIN");
}

// Each container lacks one condition (a delegate, a parameter, or a right button), so none of the
// three presses may reach the delegate.
TEST_F (UIContainerTest, RightClickWithoutDelegateOrParameterOrWithLeftButtonDoesNothing)
{
    auto& noDelegate = make (parameterAt (ParameterIndex::OutputGain), "Level");
    noDelegate.mouseDown (mouseAt (noDelegate, { 20.0f, 20.0f }, rightButton));

    auto& noParameter = make (nullptr, "Level");
    noParameter.delegate = &delegate;
    noParameter.mouseDown (mouseAt (noParameter, { 20.0f, 20.0f }, rightButton));

    auto& leftClick = make (parameterAt (ParameterIndex::OutputGain), "Level");
    leftClick.delegate = &delegate;
    leftClick.mouseDown (mouseAt (leftClick, { 20.0f, 20.0f }));

    EXPECT_EQ (delegate.calls, 0);
}

TEST_F (UIContainerTest, RightClickOnADisplayOnlyEntryHandsANullParameter)
{
    // A display-only entry is still offered on a right click, named from its ID, but with a null
    // parameter.
    auto& meter = make (entryAt (ParameterIndex::EnvelopeMeter), "");
    meter.delegate = &delegate;
    meter.mouseDown (mouseAt (meter, { 20.0f, 20.0f }, rightButton));
    ASSERT_EQ (delegate.calls, 1);
    EXPECT_EQ (delegate.last[0].displayName, "ENVELOPE METER");
    EXPECT_EQ (delegate.last[0].parameter, nullptr);
}

TEST_F (UIContainerTest, TopAndBottomInsetsAreTwiceTheSidesAndOffWhenCleared)
{
    auto& c = make (nullptr, "x");
    const auto& m = getUIMetrics (c);
    const auto side = m.scaled (m.inset);
    // The side inset must exceed 1 so that doubling it gives a distinguishable value.
    ASSERT_GT (side, 1.0f);

    EXPECT_FLOAT_EQ (c.getLeftInset(), side);
    EXPECT_FLOAT_EQ (c.getRightInset(), side);
    EXPECT_FLOAT_EQ (c.getTopInset(), 2.0f * side);
    EXPECT_FLOAT_EQ (c.getBottomInset(), 2.0f * side);

    // Clearing every flag must zero each inset, not just shrink it.
    c.insetLeft = c.insetRight = c.insetTop = c.insetBottom = false;
    EXPECT_EQ (c.getLeftInset(), 0.0f);
    EXPECT_EQ (c.getRightInset(), 0.0f);
    EXPECT_EQ (c.getTopInset(), 0.0f);
    EXPECT_EQ (c.getBottomInset(), 0.0f);
}

TEST_F (UIContainerTest, TitleIsOnePointTwoFontHeightsAndNothingWhenHidden)
{
    auto& c = make (nullptr, "x");
    const auto font = getUIFont (c).getHeight();
    EXPECT_FLOAT_EQ (c.getTitleHeight(), 1.2f * font);
    EXPECT_FLOAT_EQ (c.titleHeight, 1.2f * font);
    // The label's height is truncated to int. With a font height of 15, for example, the title is
    // 18 high and the label's font 0.8 × 18 = 14.4.
    EXPECT_EQ (c.titleLabel.getHeight(), static_cast<int> (1.2f * font));
    EXPECT_NEAR (c.titleLabel.getFont().getHeight(), 0.8f * 1.2f * font, 1e-3);

    c.hideTitle();
    EXPECT_EQ (c.getTitleHeight(), 0.0f);
    EXPECT_EQ (c.titleHeight, 0.0f);
    EXPECT_FALSE (c.titleLabel.isVisible());

    // Laid out again without a title, the height stays as it was.
    c.titleHeight = 5.0f;
    c.setSize (180, 100);
    EXPECT_EQ (c.titleHeight, 5.0f);
}

TEST_F (UIContainerTest, DimmingSetsTheTitleAlphaAndUndimmingRestoresIt)
{
    auto& c = make (nullptr, "x");
    // Undimmed, the title text is opaque white; dimming keeps the colour and sets alpha 0x66,
    // about 0.4.
    EXPECT_EQ (c.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));

    c.setDimmed (true);
    EXPECT_TRUE (c.dimmed);
    EXPECT_EQ (c.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0x66ffffff));

    c.setDimmed (false);
    EXPECT_EQ (c.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
}

TEST_F (UIContainerTest, TitleLinesAreDrawnAtTheMiddleOfTheAreaBelowTheTitle)
{
    auto& c = make (nullptr, "");
    c.child.setVisible (false);
    const auto& m = getUIMetrics (c);
    // This is the middle of the area below the title; with titleHeight 18 and height 120 it is 18
    // + 102 × 0.5 = 69.
    const auto y = static_cast<int> (c.titleHeight + (static_cast<float> (c.getHeight()) - c.titleHeight) * 0.5f);
    // Sampling at half the line length puts each probe on the middle of a line, away from its
    // ends.
    const auto length = 0.8f * m.scaled (m.inset);
    const auto accent = juce::Colour (0xff00b8f8);
    const auto leftPixel = [&] (const juce::Image& image)
    { return image.getPixelAt (static_cast<int> (length * 0.5f), y); };
    const auto rightPixel = [&] (const juce::Image& image)
    { return image.getPixelAt (c.getWidth() - 1 - static_cast<int> (length * 0.5f), y); };

    // With the child hidden and both lines off nothing is drawn, so any pixel found below comes
    // from a line.
    EXPECT_EQ (countVisiblePixels (render (c)), 0);

    c.titleLines = { true, false };
    const auto left = render (c);
    EXPECT_TRUE (coloursMatch (leftPixel (left), accent, 1));
    EXPECT_EQ (rightPixel (left).getAlpha(), 0);
    // Six pixels above the line nothing is drawn, so the line is thin and sits only at y.
    EXPECT_EQ (left.getPixelAt (static_cast<int> (length * 0.5f), y - 6).getAlpha(), 0);

    c.titleLines = { false, true };
    const auto right = render (c);
    EXPECT_EQ (leftPixel (right).getAlpha(), 0);
    EXPECT_TRUE (coloursMatch (rightPixel (right), accent, 1));
    // Nothing beyond the line's length.
    EXPECT_EQ (right.getPixelAt (c.getWidth() - 1 - static_cast<int> (length + 3.0f), y).getAlpha(), 0);
}

TEST_F (UIContainerTest, APressOnAChildReachesTheContainerOnceAndItsOwnPressesOnlyDirectly)
{
    auto& c = make (parameterAt (ParameterIndex::OutputGain), "Level");
    c.delegate = &delegate;

    // A press on the child, heard by the container as a listener of its children.
    const auto onChild = mouseAt (c.child, { 5.0f, 5.0f }, rightButton);
    // A child's press is heard once as a listener and handed to the delegate with the container's
    // entry.
    c.pressReachesListeners (onChild);
    ASSERT_EQ (delegate.calls, 1);
    EXPECT_EQ (delegate.last[0].displayName, "LEVEL");

    // The container's own press comes to mouseDown directly; as a listener it is ignored.
    const auto own = mouseAt (c, { 150.0f, 100.0f }, rightButton);
    c.mouseDown (own);
    // The container's own press counts through mouseDown; heard again as a listener it is ignored,
    // so the total is 2, not 3.
    c.pressReachesListeners (own);
    EXPECT_EQ (delegate.calls, 2);
}

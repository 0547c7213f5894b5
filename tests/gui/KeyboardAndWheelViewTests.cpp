/*
 * Tests the on-screen keyboard and the pitch and modulation wheels against a delegate that only
 * records what they report. Each fixture builds its views around that delegate, so a test can
 * drive a key or slider through its mouse handlers or setters and then compare what was recorded.
 * The pitch wheel's spring back is waited for with pumpMessages. Values posted from another thread
 * are taken by calling the views' own take and apply methods by hand. Two tests also write PNG
 * snapshots beside the test program.
 */
#include "ViewTestSupport.h"

#include "ui/framework/views/KeyboardView.h"
#include "ui/framework/views/WheelView.h"

#include <thread>

namespace
{
/** Stands in for the MIDI editor: records what the keys and wheels report. */
struct RecordingDelegate final : public KeyboardKeyDelegate, public WheelViewDelegate
{
    // Key events are logged as text so a whole sequence can be compared with one vector in a
    // single expectation.
    void keyDown (int note) override { events.push_back ("down " + juce::String (note)); }
    void keyUp (int note) override { events.push_back ("up " + juce::String (note)); }
    // Wheel index and value pairs; the tests expect index 0 from the pitch wheel and 1 from the
    // modulation wheel.
    void wheelMoved (int wheel, float value) override { moves.emplace_back (wheel, value); }

    std::vector<juce::String> events;
    std::vector<std::pair<int, float>> moves;
};
} // namespace

class KeyboardViewTest : public GuiTest
{
protected:
    // Keys are indexed by MIDI note number, 0 to 127, straight into the keyboard's key vector.
    KeyboardKey& key (int note) { return *keyboard.keys[static_cast<size_t> (note)]; }

    RecordingDelegate delegate;
    // Declared after delegate, so the delegate already exists when the keyboard is built with its
    // address.
    KeyboardView keyboard{ &delegate };
};

TEST_F (KeyboardViewTest, SeventyFiveOfTheKeysAreWhiteAndTheBlackOnesFollowTheOctave)
{
    // Ten full octaves of seven white keys give 70, and notes 120 to 127 add five more: 70 + 5 =
    // 75.
    EXPECT_EQ (keyboard.whiteKeyCount, 75.0f);
    EXPECT_EQ (keyboard.keys.size(), 128u);

    struct Case
    {
        int note;
        bool black;
    };

    // The cases pick notes at matching places in different octaves: 1 and 61 lie one above a
    // multiple of 12, and 66 and 70 lie six and ten above 60. The white notes 59 and 60 and the
    // ends 0 and 127 are checked as well.
    for (const auto& c : { Case{ 0, false }, Case{ 1, true }, Case{ 59, false }, Case{ 60, false }, Case{ 61, true }, Case{ 66, true }, Case{ 70, true }, Case{ 127, false } })
    {
        EXPECT_EQ (key (c.note).isBlack, c.black) << c.note;
        EXPECT_EQ (key (c.note).note, c.note);
    }

    // Black keys lie on top: every one of them comes after every white key.
    const auto& children = keyboard.getChildren();
    // Later children are painted over earlier ones, so the first black child must come straight
    // after the 75 white ones.
    const auto firstBlack = std::find_if (children.begin(), children.end(), [] (juce::Component* c)
                                          { return static_cast<KeyboardKey*> (c)->isBlack; });
    EXPECT_EQ (std::distance (children.begin(), firstBlack), 75);
    EXPECT_TRUE (std::all_of (firstBlack, children.end(), [] (juce::Component* c)
                              { return static_cast<KeyboardKey*> (c)->isBlack; }));
}

TEST_F (KeyboardViewTest, AtSevenHundredFiftyPixelsKeysAreTenWideAndNoteOneStartsAtFive)
{
    // 750 pixels over 75 white keys gives each white key 10 pixels. Black keys are as wide but 65
    // high and straddle the border, so note 1 starts at 5. Note 60 is white key 35 (five octaves
    // of seven), hence x = 350. Note 127 is the last white key, at 74 × 10 = 740.
    keyboard.setSize (750, 100);

    struct Case
    {
        int note;
        juce::Rectangle<int> bounds;
    };

    for (const auto& c : { Case{ 0, { 0, 0, 10, 100 } }, Case{ 1, { 5, 0, 10, 65 } }, Case{ 2, { 10, 0, 10, 100 } }, Case{ 60, { 350, 0, 10, 100 } }, Case{ 127, { 740, 0, 10, 100 } } })
        EXPECT_EQ (key (c.note).getBounds(), c.bounds) << c.note;

    EXPECT_TRUE (writePng (renderOnBackground (keyboard), "view-keyboard.png"));
}

TEST_F (KeyboardViewTest, AKeyPressedAndReleasedOutsideStillSendsKeyUpForItsNote)
{
    keyboard.setSize (750, 100);
    auto& k = key (60);
    // Positions are local to the key, so (5, 50) lies inside it, while the release point (400,
    // 300) lies far outside its 10 × 100 bounds.
    k.mouseDown (mouseAt (k, { 5.0f, 50.0f }));
    EXPECT_TRUE (k.pressed.load());
    k.mouseUp (mouseAt (k, { 400.0f, 300.0f }));
    EXPECT_FALSE (k.pressed.load());

    EXPECT_EQ (delegate.events, (std::vector<juce::String>{ "down 60", "up 60" }));
}

TEST_F (KeyboardViewTest, TheOutputColourBeatsPressedWhichBeatsHover)
{
    struct Case
    {
        bool hovered, pressed, output;
        bool black;
        juce::uint32 colour;
    };

    // The last two cases set output together with pressed and expect the same colour for a black
    // and a white key, so output wins whatever else is set.
    for (const auto& c : { Case{ false, false, false, false, 0xffeee2df },
                           Case{ true, false, false, false, 0xffaaa19f },
                           Case{ false, false, false, true, 0xff000000 },
                           Case{ true, false, false, true, 0xff484848 },
                           Case{ true, true, false, false, 0xff00b8f8 },
                           Case{ false, true, true, true, 0xffffa600 },
                           Case{ true, true, true, false, 0xffffa600 } })
    {
        // The same two keys are reused across cases; every flag is written each time, so no state
        // carries over from one case to the next.
        auto& k = key (c.black ? 61 : 60);
        k.setSize (20, 100);
        k.hovered = c.hovered;
        k.pressed = c.pressed;
        k.outputNote = c.output;
        EXPECT_TRUE (coloursMatch (render (k).getPixelAt (10, 50), juce::Colour (c.colour))) << c.hovered << c.pressed << c.output << c.black;
    }
}

TEST_F (KeyboardViewTest, NotesPostedFromAnotherThreadReachTheTimer)
{
    auto& k = key (64);
    // A fresh key has no repaint pending. takeRepaint reports the flag and clears it, which is why
    // the second call below returns false.
    EXPECT_FALSE (k.takeRepaint());

    // Stands in for the audio thread; join makes its writes visible before the key is examined.
    std::thread audio ([&k]
                       {
                           k.postPressed (true);
                           k.postOutputNote (true); });
    audio.join();

    ASSERT_TRUE (k.takeRepaint());
    EXPECT_TRUE (k.pressed.load());
    EXPECT_TRUE (k.outputNote.load());
    EXPECT_FALSE (k.takeRepaint());
    // Posting only changes what the key shows; the delegate hears nothing.
    EXPECT_TRUE (delegate.events.empty()); // shown, not played again
}

class WheelViewTest : public GuiTest
{
protected:
    RecordingDelegate delegate;
    WheelView pitch{ &delegate, WheelView::pitchWheel };
    WheelView modulation{ &delegate, WheelView::modulationWheel };
};

TEST_F (WheelViewTest, ThePitchWheelSpringsBackAndReportsTheCentreAndTheModulationWheelStays)
{
    EXPECT_EQ (pitch.slider->getValue(), 0.5);
    EXPECT_EQ (modulation.slider->getValue(), 0.0);
    EXPECT_TRUE (delegate.moves.empty());

    pitch.slider->setValue (0.9, juce::sendNotificationSync);
    // Called directly, as a mouse release would call it; the spring back is then given 100 ms of
    // message delivery to arrive.
    pitch.sliderDragEnded (pitch.slider.get());
    pumpMessages (100);

    ASSERT_FALSE (delegate.moves.empty());
    EXPECT_EQ (delegate.moves.back(), std::make_pair (0, 0.5f));
    EXPECT_EQ (pitch.slider->getValue(), 0.5);

    delegate.moves.clear();
    modulation.slider->setValue (0.7, juce::sendNotificationSync);
    modulation.sliderDragEnded (modulation.slider.get());
    pumpMessages (100);

    // Exactly one move comes from the setValue report; ending the drag on the modulation wheel
    // adds none and keeps 0.7.
    EXPECT_EQ (delegate.moves, (std::vector<std::pair<int, float>>{ { 1, 0.7f } }));
    EXPECT_DOUBLE_EQ (modulation.slider->getValue(), 0.7);
}

TEST_F (WheelViewTest, AReleaseByTheMouseSpringsThePitchWheelBack)
{
    pitch.setSize (20, 100);
    auto& s = *pitch.slider;
    s.mouseDown (mouseAt (s, { 10.0f, 50.0f }));
    // The drag must raise the value above the centre before release, or the spring back would
    // prove nothing.
    s.mouseDrag (mouseAt (s, { 10.0f, 5.0f }));
    ASSERT_GT (s.getValue(), 0.5);
    s.mouseUp (mouseAt (s, { 10.0f, 5.0f }));
    pumpMessages (100);

    EXPECT_EQ (s.getValue(), 0.5);
    ASSERT_FALSE (delegate.moves.empty());
    EXPECT_EQ (delegate.moves.back(), std::make_pair (0, 0.5f));
}

TEST_F (WheelViewTest, APositionPostedFromAnotherThreadIsShownWithoutBeingReported)
{
    // applyPendingValue takes a posted value once: false before the post, true after it, and false
    // again after that.
    EXPECT_FALSE (modulation.applyPendingValue());

    std::thread audio ([this]
                       { modulation.postValue (0.25f); });
    audio.join();

    ASSERT_TRUE (modulation.applyPendingValue());
    EXPECT_DOUBLE_EQ (modulation.slider->getValue(), 0.25);
    EXPECT_FALSE (modulation.applyPendingValue());
    EXPECT_TRUE (delegate.moves.empty());
}

TEST_F (WheelViewTest, TheThumbIsAFifthOfTheHeightAtTheTopForOneAndTheBottomForZero)
{
    // In a 100-pixel-high wheel the thumb is 20 high. At value 1 it is centred on row 10 and at 0
    // on row 90, while row 50 shows only the track in both cases.
    modulation.setSize (20, 100);

    struct Case
    {
        double value;
        int thumbRow, trackRow;
    };

    for (const auto& c : { Case{ 1.0, 10, 50 }, Case{ 0.0, 90, 50 } })
    {
        modulation.slider->setValue (c.value, juce::dontSendNotification);
        const auto image = render (modulation);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (10, c.thumbRow), juce::Colour (0xff00a7e1))) << c.value;
        EXPECT_EQ (image.getPixelAt (10, c.trackRow).getAlpha(), 0x33) << c.value;
    }

    modulation.slider->setValue (0.7, juce::dontSendNotification);
    pitch.setSize (20, 100);
    // Both wheels side by side on one 60-wide sheet, pitch at x = 5 and modulation at x = 35, each
    // 20 wide.
    auto sheet = renderWith (60, 100, [this] (juce::Graphics& g)
                             {
                                 g.fillAll (juce::Colour (0xff1d1d1d));
                                 g.drawImageAt (render (pitch), 5, 0);
                                 g.drawImageAt (render (modulation), 35, 0); });
    EXPECT_TRUE (writePng (sheet, "view-wheels.png"));
}

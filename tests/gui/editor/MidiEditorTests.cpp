/*
 * Tests that the editor's performance strip sends key and wheel presses to the kernel as MIDI and
 * shows MIDI coming back from the kernel, using a real PitchProcessor driven by hand. Blocks are
 * rendered on the calling thread or on an async thread that stands in for the audio thread. Strip
 * messages reach the kernel only when a block is rendered, so each test posts, renders, then reads
 * the kernel's held notes or mod wheel. The fixture builds a RecordingEditor per test and deletes
 * it before the processor; several tests delete it early to check that the processor's MIDI
 * delegate is cleared and that held notes are released.
 */
#include "EditorTestSupport.h"

#include "engine/kernels/MidiKernel.h"
#include "ui/editor/PitchEditor.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using Bytes = std::vector<int>;

/** The product's editor, recording every message the strip posts before it goes on to the
    kernel. */
class RecordingEditor final : public PitchEditor
{
public:
    using PitchEditor::PitchEditor;

    // Records the message and then forwards it, so `posted` holds every message the strip sends,
    // even ones the base class might later drop.
    void post (const uint8_t* message, int64_t timeStamp) override
    {
        // Copies exactly three bytes, status and two data bytes, so each entry compares directly
        // against a three-value Bytes literal.
        posted.push_back ({ message[0], message[1], message[2] });
        PitchEditor::post (message, timeStamp);
    }

    std::vector<Bytes> posted;
};

// Renders one silent 256-sample block, the block size given to prepareToPlay in SetUp, so any
// queued strip messages and the given host MIDI are processed.
void renderBlock (PitchProcessor& processor, juce::MidiBuffer midi = {})
{
    // Uses the larger of the input and output channel counts so the buffer can serve both sides of
    // processBlock.
    juce::AudioBuffer<float> buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), 256);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

/** Renders the block with the host's MIDI, then as many more as the engine takes to play
    it: host MIDI reaches the engine, and the strip with it, the engine's MIDI delay after
    it arrives. */
void renderUntilHeard (PitchProcessor& processor, juce::MidiBuffer midi)
{
    renderBlock (processor, midi);

    // Renders one extra block per 256 samples of delay, plus one more because the test is `<=`: a
    // delay of 0 gives one extra block, and a delay of 300 gives two (at 0 and 256).
    for (int waited = 0; waited <= processor.kernel->getMidiDelaySamples(); waited += 256)
        renderBlock (processor);
}

/** The velocity of a held note in the kernel, or 0. */
int heldVelocity (PitchProcessor& processor, unsigned note)
{
    // The reference dynamic_cast throws std::bad_cast if the processor's kernel is not a
    // MidiKernel, so these tests rely on the MIDI kernel being loaded.
    const auto& held = dynamic_cast<MidiKernel&> (*processor.kernel).heldNotes.notes;
    const auto found = std::find_if (held.begin(), held.end(), [note] (const HeldNote& h)
                                     { return h.note == note; });
    // Returns the velocity of the first held entry for the note, so a note that is not held reads
    // as 0.
    return found != held.end() ? found->velocity : 0;
}
} // namespace

class MidiEditorTest : public GuiTest
{
public:
    void SetUp() override
    {
        // The block size of 256 here must match the buffer size renderBlock uses.
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<RecordingEditor> (processor);
        // A fixed size of 1000 by 393 gives the layout test exact pixel positions to check.
        editor->setSize (1000, 393);
    }

    void TearDown() override
    {
        // Deletes the editor first, then runs queued message-thread work, so any callbacks the
        // editor posted while closing run while the processor still exists.
        editor.reset();
        deliverPendingMessages();
    }

    // Keys are indexed by MIDI note number, so key (60) is middle C's key. The index is not
    // range-checked here.
    KeyboardKey& key (int note) { return *editor->performanceView->keyboard->keys[static_cast<size_t> (note)]; }

    // Members are destroyed in reverse order, so the editor, which refers to the processor, always
    // goes before the processor, and the temporary home goes last.
    TemporaryHome home;
    PitchProcessor processor;
    std::unique_ptr<RecordingEditor> editor;
};

TEST_F (MidiEditorTest, StripFillsTheBandBelowThePagesWithWheelsAndKeyboard)
{
    auto& strip = *editor->performanceView;
    ASSERT_EQ (strip.getWidth(), 1000);
    // A tolerance of one pixel lets the strip's truncated top and height round differently from
    // the editor's height.
    EXPECT_NEAR (strip.getBottom(), editor->getHeight(), 1) << "top and height are each truncated";
    EXPECT_EQ (processor.midiDelegate.load(), &strip);
    EXPECT_EQ (strip.wheelWidth, 20);
    EXPECT_EQ (strip.pitchWheel->getWidth(), 16);
    EXPECT_EQ (strip.modWheel->getWidth(), 16);
    // These positions are consistent with a 2-pixel margin and a 20-pixel column per wheel: mod
    // wheel at 2 + 20 = 22, keyboard at 22 + 20 = 42, keyboard ending 2 pixels before the
    // 1000-pixel edge.
    EXPECT_EQ (strip.modWheel->getX(), 22);
    EXPECT_EQ (strip.keyboard->getX(), 42);
    EXPECT_EQ (strip.keyboard->getRight(), 1000 - 2);
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), "midi-editor-strip.png"));
}

TEST_F (MidiEditorTest, KeysAndWheelsPostTheirMessagesForTheNextBlock)
{
    key (60).mouseDown (mouseAt (key (60), { 2.0f, 2.0f }));
    // A standard note-on on channel 1: 0x90 status, note 0x3c = 60, velocity 0x64 = 100. That
    // velocity of 100 is what the kernel reports after the next block.
    EXPECT_EQ (editor->posted.back(), (Bytes{ 0x90, 0x3c, 0x64 }));
    EXPECT_EQ (heldVelocity (processor, 60), 0) << "the kernel changes only on the audio thread";
    renderBlock (processor);
    EXPECT_EQ (heldVelocity (processor, 60), 100);

    key (60).mouseUp (mouseAt (key (60), { 2.0f, 2.0f }));
    // A note-off for note 60 with velocity 0.
    EXPECT_EQ (editor->posted.back(), (Bytes{ 0x80, 0x3c, 0x00 }));
    renderBlock (processor);
    EXPECT_EQ (heldVelocity (processor, 60), 0);

    auto& pitch = *editor->performanceView->pitchWheel->slider;
    // Moves the wheel off centre and ends the drag. The last posted message is then a pitch bend
    // with LSB 0 and MSB 0x40, which is the centre value 8192, so ending the drag posts a return
    // to centre.
    pitch.setValue (0.9, juce::sendNotificationSync);
    editor->performanceView->pitchWheel->sliderDragEnded (&pitch);
    // Runs queued message-thread work before the check, because the return to centre is only seen
    // after this.
    deliverPendingMessages();
    EXPECT_EQ (editor->posted.back(), (Bytes{ 0xe0, 0x00, 0x40 }));

    auto& modulation = *editor->performanceView->modWheel->slider;
    // Setting the mod wheel to its maximum posts controller 1 with value 127 right away, and the
    // kernel then stores it as 1.0.
    modulation.setValue (modulation.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (editor->posted.back(), (Bytes{ 0xb0, 0x01, 0x7f }));
    renderBlock (processor);
    EXPECT_FLOAT_EQ (dynamic_cast<MidiKernel&> (*processor.kernel).modWheel, 1.0f);
}

TEST_F (MidiEditorTest, HostAndOutgoingNotesAndHostWheelsShowOnTheNextTick)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (90)), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 10);
    // Note 64 and a mod-wheel controller come in from the host. They must pass through the
    // engine's MIDI delay before the strip is told, hence renderUntilHeard instead of a single
    // block.
    renderUntilHeard (processor, midi);
    editor->performanceView->noteOnReceived (66, true);

    // The audio side only sets needsRepaint. The editor's timer callback is what redraws the key
    // and clears the flag.
    EXPECT_TRUE (key (64).needsRepaint.load());
    editor->timerCallback();
    EXPECT_FALSE (key (64).needsRepaint.load());
    // These values equal the KEYBOARD and PRESSURE section colours in the design tests, so the
    // host note and the note reported by noteOnReceived (66, true) are drawn in different colours.
    EXPECT_EQ (key (64).getKeyColour(), juce::Colour (0xff00b8f8));
    EXPECT_EQ (key (66).getKeyColour(), juce::Colour (0xffffa600));
    EXPECT_DOUBLE_EQ (editor->performanceView->modWheel->slider->getValue(), 1.0);

    deliverPendingMessages();
    // Runs queued work so that any echo would be posted. An empty list shows that showing the
    // host's mod wheel did not post anything back.
    EXPECT_TRUE (editor->posted.empty()) << "a host move is shown, not sent back";

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    renderUntilHeard (processor, midi);
    editor->timerCallback();
    // Once the host's note-off has been heard, the next timer tick drops the host colour from key
    // 64.
    EXPECT_NE (key (64).getKeyColour(), juce::Colour (0xff00b8f8));
}

TEST_F (MidiEditorTest, ClosingTheEditorReleasesTheKeysItHolds)
{
    key (62).mouseDown (mouseAt (key (62), { 2.0f, 2.0f }));
    renderBlock (processor);
    ASSERT_EQ (heldVelocity (processor, 62), 100);

    // Deleting the editor must clear the processor's delegate and queue note-offs for keys it
    // still holds. The kernel only drops note 62 after the next rendered block.
    editor.reset();
    EXPECT_EQ (processor.midiDelegate.load(), nullptr);
    renderBlock (processor);
    EXPECT_EQ (heldVelocity (processor, 62), 0);
}

namespace
{
/** A delegate whose note-on call waits until the test lets it go. */
class SlowDelegate final : public MidiProcessorDelegate
{
public:
    // Raises inCall so the test knows the audio thread is inside the delegate, then spins until
    // release is set, and only then sets finished.
    void noteOnReceived (int, bool) override
    {
        inCall = true;

        while (! release)
            std::this_thread::yield();

        finished = true;
    }

    void noteOffReceived (int, bool) override {}
    void pitchWheelReceived (float) override {}
    void modWheelReceived (float) override {}

    // Atomics, because the audio thread writes them and the test thread reads them.
    std::atomic<bool> inCall{ false }, release{ false }, finished{ false };
};
} // namespace

TEST_F (MidiEditorTest, ClearingTheDelegateWaitsForACallUnderWay)
{
    // Deletes the fixture's editor first, so its delegate slot is free for the slow delegate.
    editor.reset();
    SlowDelegate slow;
    processor.midiDelegate = &slow;

    // Acts as the audio thread. Its note-on reaches the delegate only after the engine's MIDI
    // delay, which is why it uses renderUntilHeard.
    auto audio = std::async (std::launch::async, [this]
                             {
                                 juce::MidiBuffer midi;
                                 midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
                                 renderUntilHeard (processor, midi); });

    // Waits until the audio thread is blocked inside noteOnReceived before trying to clear the
    // delegate.
    while (! slow.inCall)
        std::this_thread::yield();

    std::atomic<bool> cleared{ false };
    // Runs clearMidiDelegate on a third thread and returns whether the delegate's call had
    // finished by the time clearing returned.
    auto clearing = std::async (std::launch::async, [&]
                                {
                                    processor.clearMidiDelegate();
                                    cleared = true;
                                    return slow.finished.load(); });

    // The delegate has not been released yet, so clearing must still be blocked.
    EXPECT_FALSE (cleared.load());
    slow.release = true;
    // Setting release lets the delegate call end. The clearing thread must then return true,
    // showing clearMidiDelegate waited for the call.
    EXPECT_TRUE (clearing.get()) << "cleared before the call ended";
    // Joins the audio thread before the fixture tears down the processor it renders.
    audio.get();
    EXPECT_EQ (processor.midiDelegate.load(), nullptr);
}

TEST_F (MidiEditorTest, EveryStripNoteOnGetsItsNoteOffWhileEditorsComeAndGoUnderAudio)
{
    editor.reset();

    /** Counts the strip's note-ons and note-offs as the kernel decodes them. */
    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };

    // Runs the processor nonstop on an async thread. Each block holds one host note in 30 to 39
    // that goes on and off, plus a pitch bend, so the audio thread keeps calling the delegate
    // while editors are built and deleted.
    auto audio = std::async (std::launch::async, [&]
                             {
                                 int n = 0;

                                 while (! stop)
                                 {
                                     juce::MidiBuffer midi;
                                     // Host notes stay in 30 to 39, so they never overlap the
                                     // strip's keys 60 to 63 checked at the end.
                                     midi.addEvent (juce::MidiMessage::noteOn (1, 30 + n % 10, static_cast<juce::uint8> (80)), 0);
                                     midi.addEvent (juce::MidiMessage::noteOff (1, 30 + n % 10), 100);
                                     midi.addEvent (juce::MidiMessage::pitchWheel (1, 4096 + n % 100), 120);
                                     renderBlock (processor, midi);
                                     ++n;
                                     ++blocks;
                                 } });

    // Fifty editors in turn take and give up the processor's delegate while blocks keep rendering.
    for (int round = 0; round < 50; ++round)
    {
        auto opened = std::make_unique<RecordingEditor> (processor);

        for (int note = 60; note < 64; ++note)
            opened->keyDown (note);

        opened->keyUp (60);
        opened->timerCallback();
        // Keys 61 to 63 are still held when the editor closes.
    }

    // Waits until two more blocks have been counted after the last editor closed, so at least one
    // whole block starts after that point and takes in its note-offs.
    const auto seen = blocks.load();

    while (blocks.load() < seen + 2)
        std::this_thread::yield();

    stop = true;
    audio.get();
    // One more block on this thread, after the audio thread has stopped, processes anything posted
    // late.
    renderBlock (processor);

    // Every strip note, including the ones still held at close, must have been released in the
    // kernel.
    for (unsigned note = 60; note < 64; ++note)
        EXPECT_EQ (heldVelocity (processor, note), 0) << note;

    EXPECT_EQ (processor.midiDelegate.load(), nullptr);
}

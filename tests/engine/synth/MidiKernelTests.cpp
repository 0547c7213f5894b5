/*
 * Checks how the MIDI kernel base class decodes messages and when it acts on them, using kernels
 * whose hooks only count calls. A table of byte sequences is fed straight into handleMidiMessage,
 * and each case reads back one decoded field. The other tests cover when hooks run relative to
 * process, the editor queue and the full PitchDSPKernel. The editor queue is a bounded queue that
 * is drained ahead of host MIDI and by process. For the full kernel they check allocation-free
 * processing while a second thread posts, chord dispatch values, and stray note-offs.
 */
#include "engine/kernels/PitchDSPKernel.h"

#include "../AllocationCounter.h"

#include "tests/CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A MIDI kernel that only records what its hooks were told. */
class RecordingKernel final : public MidiKernel
{
public:
    // Counting resets lets AllNotesOffTakesEffectOnTheAudioThread check that the deferred
    // all-notes-off resets the kernel exactly once, inside process.
    void reset (int, int, int) override { ++resets; }
    void parameterChanged (int, float) override {}
    void noteOn (int64_t) override { ++noteOns; }
    void noteOff (int64_t) override { ++noteOffs; }
    void notesChanged() override { ++notesChangedCalls; }

    int resets = 0;
    int noteOns = 0;
    int noteOffs = 0;
    int notesChangedCalls = 0;
};

// A filter kernel with empty hooks; FilterKernelIgnoresEveryMessage shows its handleMidiMessage
// leaves held notes, wheel, bend and pressure at zero.
class RecordingFilterKernel final : public FilterDSPKernel
{
public:
    void reset (int, int, int) override {}
    void parameterChanged (int, float) override {}
};

// Copies the bytes into a vector so handleMidiMessage gets contiguous storage, and delivers them
// at time offset 0.
void send (MidiKernel& kernel, std::initializer_list<uint8_t> bytes)
{
    const std::vector<uint8_t> message (bytes);
    kernel.handleMidiMessage (message.data(), 0);
}

// Maps a case's field name to the kernel member it checks. An unknown name returns -999, which no
// expected value in the table comes near, so a misspelt field fails its case rather than passing
// silently.
float readField (const RecordingKernel& k, const std::string& field)
{
    if (field == "pitchBend")
        return k.pitchBend;
    if (field == "channelPitchBend1")
        return k.channelPitchBend[1];
    if (field == "modWheel")
        return k.modWheel;
    if (field == "pressure3")
        return k.pressure[3];
    if (field == "slide0")
        return k.slide[0];
    if (field == "rawSlide0")
        return k.rawSlide[0];
    if (field == "controller113")
        return k.controller113;
    if (field == "controller114")
        return k.controller114;
    if (field == "releaseVelocity0")
        return k.releaseVelocity[0];
    if (field == "controller75_0")
        return k.controller75[0];
    if (field == "sustain")
        return k.heldNotes.sustain ? 1.0f : 0.0f;
    if (field == "heldNotes")
        return static_cast<float> (k.heldNotes.notes.size());
    return -999.0f;
}

// relativeSlide is set before any message is handled, the messages are fed in order, and field
// must then lie within tolerance of expected.
struct MessageCase
{
    std::string name;
    bool relativeSlide;
    std::vector<std::vector<uint8_t>> messages;
    std::string field;
    float expected;
    float tolerance;
};

class MidiKernelMessages : public ::testing::TestWithParam<MessageCase>
{
};

// One fresh kernel per case, so no decoded state leaks between rows of the table.
TEST_P (MidiKernelMessages, DecodeIntoTheirValues)
{
    const auto& c = GetParam();
    RecordingKernel kernel;
    kernel.setRelativeSlide (c.relativeSlide);

    for (const auto& m : c.messages)
        kernel.handleMidiMessage (m.data(), 0);

    EXPECT_NEAR (readField (kernel, c.field), c.expected, c.tolerance) << c.name;
}

// Two-byte values arrive low seven bits first, so a high byte of 0x40 with a low byte of 0 is
// 0x2000, the centre. On channel 2 the bend spans ±48: 0x3FFF gives (16383 - 8192) / 8192 * 48 =
// 47.994. Any data byte of 128 or more drops the message and keeps the earlier value. Relative
// slide is measured from the value at note-on and clamped to -1..1: 127 after 0 reads 1.
INSTANTIATE_TEST_SUITE_P (
    Table,
    MidiKernelMessages,
    ::testing::Values (
        MessageCase{ "bend ch1 high 0 any low", false, { { 0xE0, 0x7F, 0x00 } }, "pitchBend", -1.0f, 0.0f },
        MessageCase{ "bend ch1 centre", false, { { 0xE0, 0x00, 0x40 } }, "pitchBend", 0.0f, 0.0f },
        MessageCase{ "bend ch1 top", false, { { 0xE0, 0x7F, 0x7F } }, "pitchBend", 1.0f, 0.0f },
        MessageCase{ "bend ch2 0x2000", false, { { 0xE1, 0x00, 0x40 } }, "channelPitchBend1", 0.0f, 0.0f },
        MessageCase{ "bend ch2 0x3FFF", false, { { 0xE1, 0x7F, 0x7F } }, "channelPitchBend1", 47.994f, 0.001f },
        MessageCase{ "bend ch2 0", false, { { 0xE1, 0x00, 0x00 } }, "channelPitchBend1", -48.0f, 0.0f },
        MessageCase{ "bend with a data byte of 128 is dropped", false, { { 0xE1, 0x00, 0x40 }, { 0xE1, 0x00, 0x80 } }, "channelPitchBend1", 0.0f, 0.0f },
        MessageCase{ "mod wheel", false, { { 0xB0, 1, 127 } }, "modWheel", 1.0f, 0.0f },
        MessageCase{ "mod wheel value 255 is dropped", false, { { 0xB0, 1, 64 }, { 0xB0, 1, 0xFF } }, "modWheel", 64.0f / 127.0f, 1e-6f },
        MessageCase{ "controller number 129 is dropped", false, { { 0xB0, 0x81, 100 } }, "modWheel", 0.0f, 0.0f },
        MessageCase{ "pressure is squared", false, { { 0xD3, 64 } }, "pressure3", (64.0f / 127.0f) * (64.0f / 127.0f), 1e-6f },
        MessageCase{ "pressure 200 is dropped", false, { { 0xD3, 200 } }, "pressure3", 0.0f, 0.0f },
        MessageCase{ "sustain 63 releases", false, { { 0xB0, 64, 127 }, { 0xB0, 64, 63 } }, "sustain", 0.0f, 0.0f },
        MessageCase{ "sustain 64 engages", false, { { 0xB0, 64, 64 } }, "sustain", 1.0f, 0.0f },
        MessageCase{ "absolute slide", false, { { 0xB0, 74, 127 } }, "slide0", 1.0f, 0.0f },
        MessageCase{ "relative slide at the note-on value is 0", true, { { 0xB0, 74, 50 }, { 0x90, 60, 100 }, { 0xB0, 74, 50 } }, "slide0", 0.0f, 0.0f },
        MessageCase{ "relative slide 127 after 0 clamps to 1", true, { { 0xB0, 74, 0 }, { 0x90, 60, 100 }, { 0xB0, 74, 127 } }, "slide0", 1.0f, 0.0f },
        MessageCase{ "relative slide below the note-on value", true, { { 0xB0, 74, 127 }, { 0x90, 60, 100 }, { 0xB0, 74, 0 } }, "slide0", -1.0f, 0.0f },
        MessageCase{ "controller 114 leaves slide alone", false, { { 0xB0, 74, 127 }, { 0xB0, 114, 0 } }, "slide0", 1.0f, 0.0f },
        MessageCase{ "controller 114 leaves raw slide alone", false, { { 0xB0, 74, 127 }, { 0xB0, 114, 0 } }, "rawSlide0", 1.0f, 0.0f },
        MessageCase{ "controller 114 bipolar", false, { { 0xB0, 114, 0 } }, "controller114", -1.0f, 0.0f },
        MessageCase{ "controller 113 bipolar", false, { { 0xB0, 113, 127 } }, "controller113", 1.0f, 0.0f },
        MessageCase{ "controller 75 needs a note on its channel", false, { { 0xB0, 75, 127 } }, "controller75_0", 0.0f, 0.0f },
        MessageCase{ "controller 75 with a held note", false, { { 0x90, 60, 100 }, { 0xB0, 75, 127 } }, "controller75_0", 1.0f, 0.0f },
        MessageCase{ "note-off velocity", false, { { 0x90, 60, 100 }, { 0x80, 60, 127 } }, "releaseVelocity0", 1.0f, 0.0f },
        MessageCase{ "note-on velocity 0 leaves release velocity 0", false, { { 0x90, 60, 100 }, { 0x90, 60, 0 } }, "releaseVelocity0", 0.0f, 0.0f },
        MessageCase{ "note-on velocity 0 releases", false, { { 0x90, 60, 100 }, { 0x90, 60, 0 } }, "heldNotes", 0.0f, 0.0f },
        MessageCase{ "note-on data 128 adds nothing", false, { { 0x90, 0x80, 100 } }, "heldNotes", 0.0f, 0.0f },
        MessageCase{ "note-on data 128 still resets release velocity", false, { { 0x80, 61, 127 }, { 0x90, 60, 0x80 } }, "releaseVelocity0", 0.0f, 0.0f },
        MessageCase{ "program change ignored", false, { { 0xC0, 5 } }, "heldNotes", 0.0f, 0.0f }),
    [] (const auto& info)
    { return caseNameOf (info.param.name); });

// Sends a note, a wheel move, a channel-2 bend and pressure, and expects every one to be ignored.
TEST (MidiKernel, FilterKernelIgnoresEveryMessage)
{
    RecordingFilterKernel kernel;

    for (const std::vector<uint8_t>& m : std::vector<std::vector<uint8_t>>{ { 0x90, 60, 100 }, { 0xB0, 1, 127 }, { 0xE1, 0x7F, 0x7F }, { 0xD0, 100 } })
        kernel.handleMidiMessage (m.data(), 0);

    EXPECT_TRUE (kernel.heldNotes.notes.empty());
    EXPECT_EQ (kernel.modWheel, 0.0f);
    EXPECT_EQ (kernel.channelPitchBend[1], 0.0f);
    EXPECT_EQ (kernel.pressure[0], 0.0f);
}

// A note-on alone does not call notesChanged. The hook runs on the next process whose third
// argument is 0, stays pending through a process with 1, and runs once per change: a second block
// with no new notes adds no call.
TEST (MidiKernel, NotesChangedHookRunsOnBusZeroOnly)
{
    RecordingKernel kernel;
    send (kernel, { 0x90, 60, 100 });
    kernel.process (64, 0, 1);
    EXPECT_EQ (kernel.notesChangedCalls, 0);
    kernel.process (64, 0, 0);
    EXPECT_EQ (kernel.notesChangedCalls, 1);
    kernel.process (64, 0, 0);
    EXPECT_EQ (kernel.notesChangedCalls, 1);
}

// With sustain down the note stays held after allNotesOff, because the request waits for the audio
// thread. The next process clears the notes and the sustain flag and resets once.
TEST (MidiKernel, AllNotesOffTakesEffectOnTheAudioThread)
{
    RecordingKernel kernel;
    send (kernel, { 0xB0, 64, 127 });
    send (kernel, { 0x90, 60, 100 });
    kernel.allNotesOff();
    EXPECT_EQ (kernel.heldNotes.notes.size(), 1u);
    kernel.process (64, 0, 0);
    EXPECT_TRUE (kernel.heldNotes.notes.empty());
    EXPECT_FALSE (kernel.heldNotes.sustain);
    EXPECT_EQ (kernel.resets, 1);
}

// Posting from the editor changes nothing at once. The queued note is handled before the next host
// message, so it is held first, at index 0.
TEST (MidiKernel, EditorMessagesComeBeforeTheBlocksHostMidi)
{
    RecordingKernel kernel;
    const uint8_t editorNote[] = { 0x90, 64, 100 };
    ASSERT_TRUE (kernel.postMessageFromEditor (editorNote, 3));
    EXPECT_TRUE (kernel.heldNotes.notes.empty());

    send (kernel, { 0x90, 60, 100 });
    ASSERT_EQ (kernel.heldNotes.notes.size(), 2u);
    EXPECT_EQ (kernel.heldNotes.notes[0].note, 64u);
    EXPECT_EQ (kernel.heldNotes.notes[1].note, 60u);
}

// Posting capacity + 10 messages must be refused at least once. At least capacity - 1 must be
// accepted, which allows a ring that keeps one slot empty. Once full, the queue returns false
// instead of waiting, and a process drains it so posting succeeds again.
TEST (MidiKernel, AFullEditorQueueDropsInsteadOfBlocking)
{
    RecordingKernel kernel;
    const uint8_t wheel[] = { 0xB0, 1, 10 };
    int accepted = 0;

    for (int i = 0; i < MidiKernel::editorQueueCapacity + 10; ++i)
        accepted += kernel.postMessageFromEditor (wheel, 3) ? 1 : 0;

    EXPECT_LT (accepted, MidiKernel::editorQueueCapacity + 10);
    EXPECT_GE (accepted, MidiKernel::editorQueueCapacity - 1);
    EXPECT_FALSE (kernel.postMessageFromEditor (wheel, 4));
    EXPECT_FALSE (kernel.postMessageFromEditor (wheel, 0));

    kernel.process (64, 0, 0);
    EXPECT_TRUE (kernel.postMessageFromEditor (wheel, 3));
}

// A writer thread posts note-on, wheel, bend and note-off for 2000 notes, yielding and retrying
// whenever the queue is full. Meanwhile this thread processes 128-frame blocks until the writer is
// done and at least 10 blocks have run, counting heap allocations made inside each process call.
TEST (MidiKernel, EditorWriterThreadWhileTheAudioThreadProcesses)
{
    PitchDSPKernel kernel;
    kernel.prepare (2, 44100.0);
    constexpr int numNotes = 2000;
    std::atomic<bool> done{ false };
    std::atomic<int> posted{ 0 };

    std::thread writer ([&]
                        {
                            for (int i = 0; i < numNotes; ++i)
                            {
                                const auto note = static_cast<uint8_t> (36 + i % 48);
                                const uint8_t on[] = { 0x90, note, 100 };
                                const uint8_t off[] = { 0x80, note, 0 };
                                const uint8_t wheel[] = { 0xB0, 1, static_cast<uint8_t> (i % 128) };
                                const uint8_t bend[] = { 0xE0, 0, static_cast<uint8_t> (i % 128) };

                                for (const auto* m : { on, wheel, bend, off })
                                    while (! kernel.postMessageFromEditor (m, 3))
                                        std::this_thread::yield();

                                posted.fetch_add (4);
                            }

                            done = true; });

    int allocations = 0;
    int blocks = 0;

    while (! done.load() || blocks < 10)
    {
        ScopedAllocationCounter counter;
        kernel.process (128, 0, 0);
        allocations += counter.getCount();
        ++blocks;
    }

    writer.join();
    // Drains whatever the writer queued after the loop's last block.
    kernel.process (128, 0, 0);

    EXPECT_EQ (posted.load(), numNotes * 4);
    EXPECT_EQ (allocations, 0);
    // Every note went on and off again: nothing is held and no part's gate stays on.
    EXPECT_TRUE (kernel.heldNotes.notes.empty());

    // Further blocks give every voice slot's release time to pass before the gates are checked.
    for (int i = 0; i < 20; ++i)
        kernel.process (128, 0, 0);

    for (const auto& slot : kernel.polySynth->slots)
        EXPECT_FALSE (slot->isGateOn());
}

// mode is the DispatchMode parameter value; expected lists the dispatch values of the first eight
// notes of a chord, in order of arrival.
struct DispatchCase
{
    int mode;
    std::vector<float> expected;
};

class DispatchSequence : public ::testing::TestWithParam<DispatchCase>
{
};

TEST_P (DispatchSequence, AFreshChordReceivesTheModesValues)
{
    PitchDSPKernel kernel;
    // The mode is set before prepare, and one block is processed before any note arrives.
    kernel.setParameter (ParameterIndex::DispatchMode, static_cast<float> (GetParam().mode), 0);
    kernel.prepare (2, 44100.0);
    kernel.process (64, 0, 0);

    for (int i = 0; i < 8; ++i)
        send (kernel, { 0x90, static_cast<uint8_t> (48 + i), 100 });

    ASSERT_EQ (kernel.heldNotes.notes.size(), 8u);

    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (kernel.heldNotes.notes[i].dispatchValue, GetParam().expected[i]) << i;

    // Releasing every note starts the next chord from the first value again.
    for (int i = 0; i < 8; ++i)
        send (kernel, { 0x80, static_cast<uint8_t> (48 + i), 0 });

    // The processed block lets the release of the whole chord take effect before the new note
    // arrives.
    kernel.process (64, 0, 0);
    send (kernel, { 0x90, 70, 100 });
    EXPECT_FLOAT_EQ (kernel.heldNotes.notes.back().dispatchValue, GetParam().expected[0]);
}

// Mode 0 fans out from 0 in quarter steps, alternating sign; mode 1 starts at ±1 and works inward
// by quarters.
INSTANTIATE_TEST_SUITE_P (Table,
                          DispatchSequence,
                          ::testing::Values (DispatchCase{ 0, { 0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f, 1.0f } },
                                             DispatchCase{ 1, { 1.0f, -1.0f, 0.75f, -0.75f, 0.5f, -0.5f, 0.25f, -0.25f } }));

// Note-offs for a note that was never held leave the count at 0 rather than below it. The next two
// notes then count as 2, and the second gets 0.25, the second value of the mode-0 sequence, as if
// the stray offs had never come.
TEST (MidiKernel, StrayNoteOffsDoNotDriveTheHeldCountBelowZero)
{
    PitchDSPKernel kernel;
    kernel.prepare (2, 44100.0);

    for (int i = 0; i < 3; ++i)
        send (kernel, { 0x80, 40, 0 });

    EXPECT_EQ (kernel.heldNoteCount, 0);
    send (kernel, { 0x90, 60, 100 });
    send (kernel, { 0x90, 62, 100 });
    EXPECT_EQ (kernel.heldNoteCount, 2);
    EXPECT_FLOAT_EQ (kernel.heldNotes.notes[1].dispatchValue, 0.25f);
}
} // namespace

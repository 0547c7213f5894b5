/*
 * Exercises the polyphonic MIDI synth inside PitchDSPKernel by driving one kernel through a Rig,
 * which applies parameters at once, feeds raw MIDI bytes or hand-built note records, and renders
 * blocks of frames. After each render the tests read per-slot signals (gate, note starts, pitch,
 * envelope, modulation sources) and the synth's shared controller and channel buffers. They cover
 * controller ramp lengths, note-to-slot assignment in poly and mono modes, sample-accurate note
 * events at any block size, glide, velocity-scaled envelopes, per-channel expression, LFO sharing,
 * sequencer resets and destination propagation. One case routes a part's pitch and envelope into a
 * pitch shifter and measures the result with a spectrum. Parameters and messages are always issued
 * before the block that must see them.
 */
#include "engine/kernels/PitchDSPKernel.h"

#include "../psola/ShifterSpectrum.h"
#include "../psola/ShifterTestSignals.h"

#include "tests/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Frames per render unless a test asks for another length. Loops that count samples step by it, so
// the expected counts below assume 64.
constexpr int blockSize = 64;

/** One kernel as the processor drives it, with a few conveniences for playing it. */
struct Rig
{
    // Channel count and rate go into the kernel's fields before prepare is called with the same
    // values. The 44.1 kHz default is the rate behind the hard-coded sample counts in most tests,
    // such as 4410 samples for a 100 ms glide.
    explicit Rig (double rate = 44100.0)
    {
        kernel.numChannels = 2;
        kernel.sampleRate = rate;
        kernel.prepare (2, rate);
    }

    // Sets the value at sample offset 0. It then completes the parameter's smoother ramp, if it
    // has one, so the next block sees the final value and not a glide toward it. Without that
    // step, a test that sets attack or poly mode and renders straight away would measure
    // intermediate values.
    void set (int index, float value)
    {
        kernel.setParameter (index, value, 0);

        if (auto* ramp = kernel.parameterList->getParameter (index)->smoother->ramp.get())
            ramp->complete();
    }

    // The bytes are copied into a vector so handleMidiMessage receives one contiguous pointer.
    // Every message goes in at sample offset 0.
    void midi (std::initializer_list<uint8_t> bytes)
    {
        const std::vector<uint8_t> m (bytes);
        kernel.handleMidiMessage (m.data(), 0);
    }

    // The status byte is 0x90 with the zero-based channel in its low nibble, so channel 2 gives
    // 0x92.
    void noteOn (int note, int velocity = 100, int channel = 0) { midi ({ static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (note), static_cast<uint8_t> (velocity) }); }
    // Sends a note off as status 0x80 with velocity 0, using the same channel nibble as noteOn.
    void noteOff (int note, int channel = 0) { midi ({ static_cast<uint8_t> (0x80 | channel), static_cast<uint8_t> (note), 0 }); }
    // Renders n frames with the other two process arguments at 0.
    void block (int n = blockSize) { kernel.process (n, 0, 0); }
    void blocks (int count, int n = blockSize)
    {
        for (int i = 0; i < count; ++i)
            block (n);
    }

    // Returns a reference into the synth, so values read through it change with each later block.
    PitchMonoSynth& slot (int i) { return kernel.polySynth->getSlot (i); }

    // Lists the notes of every slot whose gate is open, sorted ascending. Tests can then compare
    // whole chords without caring which slot holds which note.
    std::vector<unsigned> soundingNotes()
    {
        std::vector<unsigned> notes;

        for (const auto& s : kernel.polySynth->slots)
            if (s->isGateOn())
                notes.push_back (s->currentNote.note);

        std::sort (notes.begin(), notes.end());
        return notes;
    }

    // Returns the index of the first gated slot playing the note, or -1 if there is none. Callers
    // assert a non-negative result before indexing with it.
    int slotOf (unsigned note)
    {
        for (const auto& s : kernel.polySynth->slots)
            if (s->isGateOn() && s->currentNote.note == note)
                return static_cast<int> (s->index);

        return -1;
    }

    PitchDSPKernel kernel;
};

/** Counts the samples a rendered signal spends below a level after a change, over blocks. */
template <typename Render>
int samplesBelow (float level, int maxSamples, Render render)
{
    // render is called once per block and must return at least blockSize values. maxSamples is
    // rounded up to whole blocks, so 100 renders two blocks, or 128 samples. A value counts as
    // below only if it sits more than 1e-4 under the level, so float error around the target is
    // ignored.
    int below = 0;

    for (int start = 0; start < maxSamples; start += blockSize)
    {
        const auto* values = render();

        for (int i = 0; i < blockSize; ++i)
            below += values[i] < level - 1.0e-4f ? 1 : 0;
    }

    return below;
}

//==============================================================================
struct RampCase
{
    // The sample rate the Rig is prepared at.
    double rate;
    // Expected samples under full scale after the wheel goes to 127. At 44.1 kHz, 882 is 0.02 s.
    int modWheelSamples;
    // Expected samples under the bend range after full bend. At 44.1 kHz, 1984 is about 0.045 s,
    // and the other rates scale the same way.
    int pitchBendSamples;
};

class ControllerRamps : public ::testing::TestWithParam<RampCase>
{
};

// One block is rendered first, so the controllers start from rest. The test then counts, over 8192
// samples (128 blocks), how many samples each controller buffer spends short of its target.
TEST_P (ControllerRamps, ModWheelAndPitchBendGlideOverTheirLengths)
{
    Rig rig (GetParam().rate);
    rig.block();
    // Control change 1, the mod wheel, to 127 on the first channel.
    rig.midi ({ 0xB0, 1, 127 });
    // Both data bytes at 0x7F give the largest 14-bit bend, so the bend buffer should settle at
    // pitchBendRange.
    rig.midi ({ 0xE0, 0x7F, 0x7F });

    auto& poly = *rig.kernel.polySynth;
    const float* modWheel = nullptr;
    int modBelow = 0;
    int bendBelow = 0;

    for (int start = 0; start < 8192; start += blockSize)
    {
        rig.block();
        // The buffer pointer is read again after every block rather than being held from before
        // the loop.
        modWheel = poly.modWheelBuffer;

        for (int i = 0; i < blockSize; ++i)
        {
            modBelow += modWheel[i] < 1.0f - 1.0e-4f ? 1 : 0;
            bendBelow += poly.pitchBendBuffer.data[i] < poly.pitchBendRange - 1.0e-4f ? 1 : 0;
        }
    }

    EXPECT_EQ (modBelow, GetParam().modWheelSamples);
    EXPECT_EQ (bendBelow, GetParam().pitchBendSamples);
    // Once settled, the bend buffer holds 2.0, which is the range value reached under these
    // defaults.
    EXPECT_FLOAT_EQ (poly.pitchBendBuffer.data[0], 2.0f);
}

// The counts scale with the rate. For example, 22050 Hz gives 441 wheel samples (0.02 s) and 992
// bend samples (about 0.045 s).
INSTANTIATE_TEST_SUITE_P (Table, ControllerRamps, ::testing::Values (RampCase{ 44100.0, 882, 1984 }, RampCase{ 48000.0, 960, 2160 }, RampCase{ 22050.0, 441, 992 }));

//==============================================================================
/** A step of an assignment scenario: a note on (> 0), a note off (< 0), or a block (0). */
struct AssignmentCase
{
    // Used to name the test case and to label failures.
    std::string name;
    bool poly;
    std::vector<int> steps;
    // Expected output of soundingNotes, sorted ascending.
    std::vector<unsigned> sounding;
    // Expected size of the kernel's held-note list after the steps and two final blocks.
    size_t held;
};

class NoteAssignment : public ::testing::TestWithParam<AssignmentCase>
{
};

// A 2 ms attack and a 4000 ms release keep released notes ringing out. This way, slots freed by a
// note off are still busy when later keys arrive in the same scenario.
TEST_P (NoteAssignment, GivesTheHeldNotesTheirSlots)
{
    const auto& c = GetParam();
    Rig rig;
    rig.set (ParameterIndex::MidiPolyMode, c.poly ? 1.0f : 0.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiRelease, 4000.0f);
    rig.block();

    for (const auto step : c.steps)
    {
        if (step > 0)
            rig.noteOn (step);
        else if (step < 0)
            rig.noteOff (-step);
        else
            rig.block();
    }

    // Two more blocks make sure the last steps have been rendered before the slots are inspected.
    rig.blocks (2);
    EXPECT_EQ (rig.soundingNotes(), c.sounding) << c.name;
    EXPECT_EQ (rig.kernel.heldNotes.notes.size(), c.held) << c.name;
}

// Builds a chord on whole tones from 48, with an optional block after each key. chordSteps (3,
// true) gives {48, 0, 50, 0, 52, 0}.
std::vector<int> chordSteps (int count, bool blockBetween)
{
    std::vector<int> steps;

    for (int i = 0; i < count; ++i)
    {
        steps.push_back (48 + 2 * i);

        if (blockBetween)
            steps.push_back (0);
    }

    return steps;
}

// Lists the expected notes of that chord from index first. chordNotes (1, 8) gives 50, 52, … 64.
std::vector<unsigned> chordNotes (int first, int count)
{
    std::vector<unsigned> notes;

    for (int i = first; i < first + count; ++i)
        notes.push_back (static_cast<unsigned> (48 + 2 * i));

    return notes;
}

// Concatenates two step lists. a is taken by value so it can be appended to and returned.
std::vector<int> joined (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The cases pin down the slot limits. Eleven simultaneous notes all sound, while a twelfth is held
// but gets no slot. With blocks between keys, the ninth key takes a slot from the oldest ringing
// note. In mono mode, the held list keeps every pressed key while only the newest sounds.
INSTANTIATE_TEST_SUITE_P (
    Table,
    NoteAssignment,
    ::testing::Values (
        AssignmentCase{ "one note", true, { 60 }, { 60 }, 1 },
        AssignmentCase{ "triad", true, { 60, 64, 67 }, { 60, 64, 67 }, 3 },
        AssignmentCase{ "seven at once", true, chordSteps (7, false), chordNotes (0, 7), 7 },
        AssignmentCase{ "eleven at once", true, chordSteps (11, false), chordNotes (0, 11), 11 },
        AssignmentCase{ "twelve at once: the highest gets no slot", true, chordSteps (12, false), chordNotes (0, 11), 12 },
        AssignmentCase{ "eight ringing: the ninth chokes the oldest", true, chordSteps (9, true), chordNotes (1, 8), 8 },
        AssignmentCase{ "release of one of a triad", true, { 60, 64, 67, 0, -64 }, { 60, 67 }, 2 },
        AssignmentCase{ "all released", true, { 60, 64, 0, -60, -64 }, {}, 0 },
        AssignmentCase{ "mono takes the newest key", false, { 60, 0, 64 }, { 64 }, 2 },
        AssignmentCase{ "mono returns to the key still held", false, { 60, 0, 64, 0, -64 }, { 60 }, 1 },
        AssignmentCase{ "mono all released", false, { 60, 0, 64, 0, -64, 0, -60 }, {}, 0 },
        AssignmentCase{ "a key pressed while all eleven still ring out sounds", true, joined (chordSteps (11, false), { 0, -48, -50, -52, -54, -56, -58, -60, -62, -64, -66, -68, 0, 72, 0 }), { 72 }, 1 }),
    [] (const auto& info)
    { return caseNameOf (info.param.name); });

// Notes 60 and 67 must stay in their slots while 64 is released and 62 is pressed. Slot indices
// are captured after one block so the notes are already assigned.
TEST (NoteAssignment, AHeldNoteKeepsItsSlotWhileOthersChange)
{
    Rig rig;
    rig.block();
    rig.noteOn (60);
    rig.noteOn (64);
    rig.noteOn (67);
    rig.block();
    const auto slot60 = rig.slotOf (60);
    const auto slot67 = rig.slotOf (67);

    rig.noteOff (64);
    rig.block();
    rig.noteOn (62);
    rig.block();

    EXPECT_EQ (rig.slotOf (60), slot60);
    EXPECT_EQ (rig.slotOf (67), slot67);
    // Re-use gives each note one start only.
    float starts = 0.0f;

    // Pressing 65 again in each block, after it already sounds, must never put a note start into
    // the slot that holds 60.
    for (int b = 0; b < 4; ++b)
    {
        rig.noteOn (65);
        rig.block();
        const auto* s = rig.slot (slot60).signals->noteStarts.data.get();
        starts += std::accumulate (s, s + blockSize, 0.0f);
    }

    EXPECT_EQ (starts, 0.0f);
}

// Three notes sound in poly mode. Switching to mono must leave only slot 0 gated and close slots 1
// to 10.
TEST (NoteAssignment, SwitchingToMonoReleasesEverySlotButTheFirst)
{
    Rig rig;
    rig.block();
    rig.noteOn (60);
    rig.noteOn (64);
    rig.noteOn (67);
    rig.block();
    ASSERT_EQ (rig.soundingNotes().size(), 3u);

    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.block();

    EXPECT_TRUE (rig.slot (0).isGateOn());

    for (int i = 1; i < 11; ++i)
        EXPECT_FALSE (rig.slot (i).isGateOn()) << i;
}

// Notes as the arpeggiator hands them over: each at its own sample of the block.
HeldNote noteAt (unsigned note, int offset, uint64_t order)
{
    // offset is the sample within the block at which the note takes effect. order is a rising
    // stamp that says which record is newer.
    HeldNote record;
    record.note = note;
    record.velocity = 100;
    record.offset = offset;
    record.order = order;
    return record;
}

TEST (NoteAssignment, AfterSwitchingToMonoOnlyANewNoteMovesTheFirstPart)
{
    // Blocks of 512 samples, so offsets 300, 200 and 100 all fall inside a single block.
    constexpr int block = 512;
    Rig rig;
    rig.block (block);

    // Two notes played in poly mode, then a third in mono mode, earlier in its block than
    // the first two were in theirs.
    NotesState notes;
    notes.appendRecord (noteAt (60, 300, 1));
    notes.appendRecord (noteAt (64, 200, 2));
    // assignNotes receives the record list, the sorted note list and the changed flag together, so
    // all three are filled in by hand here.
    notes.sortedNotes = { 60, 64 };
    notes.changed = true;
    rig.kernel.polySynth->assignNotes (notes);
    rig.block (block);
    ASSERT_EQ (rig.soundingNotes(), (std::vector<unsigned>{ 60, 64 }));

    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.block (block);

    notes.appendRecord (noteAt (67, 100, 3));
    notes.sortedNotes = { 60, 64, 67 };
    notes.changed = true;
    rig.kernel.polySynth->assignNotes (notes);
    // The third note, 67, is at offset 100: earlier in its block than 60 and 64 were in theirs.
    rig.block (block);

    const auto& slot = rig.slot (0);
    EXPECT_EQ (rig.soundingNotes(), std::vector<unsigned>{ 67 });
    // The slot's pitch at the end of the block is the new note's.
    EXPECT_FLOAT_EQ (slot.signals->pitch.data[block - 1], 67.0f);
    const auto* starts = slot.signals->noteStarts.data.get();
    // Exactly one start fires across the whole block, and it falls on sample 100, the new note's
    // offset. The notes still held from poly mode are not retriggered.
    EXPECT_EQ (std::accumulate (starts, starts + block, 0.0f), 1.0f) << "the held notes are not played again";
    EXPECT_EQ (starts[100], 1.0f);
}

TEST (NoteAssignment, InMonoModeTheLastOfAFloodOfNotesInOneBlockSounds)
{
    // More notes at one sample than a part queues in a block, as an arpeggiated chord over
    // several octaves gives them (its octaves reach above note 127).
    constexpr unsigned count = MonoSynth::maxPendingNotes + 44;
    Rig rig;
    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.block();

    // Notes 0 up to count - 1 all sit at sample 0 with rising order stamps, so the highest note is
    // also the newest. It must be the one left sounding, even though the records outnumber what a
    // part queues in one block.
    NotesState notes;

    for (unsigned i = 0; i < count; ++i)
    {
        notes.appendRecord (noteAt (i, 0, i + 1));
        notes.sortedNotes.push_back (i);
    }

    notes.changed = true;
    rig.kernel.polySynth->assignNotes (notes);
    rig.block();

    EXPECT_EQ (rig.soundingNotes(), std::vector<unsigned>{ count - 1 });
    EXPECT_FLOAT_EQ (rig.slot (0).signals->pitch.data[blockSize - 1], static_cast<float> (count - 1));
}

// Control change 64 at 127 presses the sustain pedal before the key. After the key is released the
// note keeps its gate for three blocks. Lifting the pedal with value 0 then clears both the
// sounding notes and the held list.
TEST (NoteAssignment, SustainPedalHoldsReleasedKeysUntilLifted)
{
    Rig rig;
    rig.block();
    rig.midi ({ 0xB0, 64, 127 });
    rig.noteOn (60);
    rig.block();
    rig.noteOff (60);
    rig.blocks (3);
    EXPECT_EQ (rig.soundingNotes(), std::vector<unsigned>{ 60 });

    rig.midi ({ 0xB0, 64, 0 });
    rig.blocks (2);
    EXPECT_TRUE (rig.soundingNotes().empty());
    EXPECT_TRUE (rig.kernel.heldNotes.notes.empty());
}

// Each of two separate kernels plays and releases note 60. Both read a release stamp of 0, so the
// second kernel's counter does not carry on from the first's.
TEST (NoteAssignment, ReleaseCountersBelongToEachInstance)
{
    Rig first;
    Rig second;

    for (auto* rig : { &first, &second })
    {
        rig->block();
        rig->noteOn (60);
        rig->block();
        rig->noteOff (60);
        rig->block();
    }

    EXPECT_EQ (first.slot (0).releaseStamp, 0);
    EXPECT_EQ (second.slot (0).releaseStamp, 0);
}

//==============================================================================
struct EventCase
{
    std::string name;
    // May exceed the block size. In that case the gate opens in a later block, as the last two
    // cases show.
    int noteOnOffset;
    int noteOffOffset; // -1: none
    // Index of the block in which the gate first opens, counting the blocks rendered after the
    // note is queued.
    int firstGateBlock;
    int firstGateSample;
    int lastGateSampleInFirstBlock; // exclusive end of the gate in that block
};

class NoteEvents : public ::testing::TestWithParam<EventCase>
{
};

// The records are queued straight into slot 0, bypassing MIDI. currentNote is set to the last
// record queued. Every sample of every block up to the expected one is checked, so a gate or start
// that fires too early fails as well.
TEST_P (NoteEvents, StartAndStopAtTheirSamples)
{
    const auto& c = GetParam();
    Rig rig;
    rig.block();
    auto& slot = rig.slot (0);

    HeldNote on;
    on.note = 64;
    on.velocity = 100;
    on.offset = c.noteOnOffset;
    on.order = 12345;
    slot.queueNote (on);
    slot.currentNote = on;

    if (c.noteOffOffset >= 0)
    {
        auto off = on;
        // Velocity 0 marks this record as the note's release.
        off.velocity = 0;
        off.offset = c.noteOffOffset;
        slot.queueNote (off);
        slot.currentNote = off;
    }

    for (int b = 0; b <= c.firstGateBlock; ++b)
    {
        rig.block();
        const auto* gate = slot.signals->gate.buffer.data.get();
        const auto* starts = slot.signals->noteStarts.data.get();

        for (int i = 0; i < blockSize; ++i)
        {
            // The gate may be open only in the expected block, from the first gated sample up to
            // the exclusive end. The note start must be a single 1 on that first gated sample.
            const bool inGate = b == c.firstGateBlock && i >= c.firstGateSample && i < c.lastGateSampleInFirstBlock;
            ASSERT_EQ (gate[i], inGate ? 1.0f : 0.0f) << c.name << " block " << b << " sample " << i;
            ASSERT_EQ (starts[i], b == c.firstGateBlock && i == c.firstGateSample ? 1.0f : 0.0f) << c.name << " block " << b << " sample " << i;
        }
    }
}

// An offset of exactly 64 lands on sample 0 of block 1, and 2 * 64 + 5 = 133 lands on sample 5 of
// block 2.
INSTANTIATE_TEST_SUITE_P (Table,
                          NoteEvents,
                          ::testing::Values (EventCase{ "inside the block", 10, -1, 0, 10, blockSize },
                                             EventCase{ "on and off in one block", 10, 40, 0, 10, 40 },
                                             EventCase{ "at exactly the block length", blockSize, -1, 1, 0, blockSize },
                                             EventCase{ "two blocks later", 2 * blockSize + 5, -1, 2, 5, blockSize }),
                          [] (const auto& info)
                          { return caseNameOf (info.param.name); });

TEST (NoteEvents, AnArpeggiatedNoteEndsOnItsSampleWhicheverBlockItsReleaseFallsIn)
{
    // Notes of a held chord, the arpeggio synced to the tempo at 1/16 with a gate of 50 %:
    // each played note lasts the same number of samples at any block size, whether the
    // steps go to parts in turn or all to the first in mono mode.
    const auto gateLengths = [] (int block, bool mono)
    {
        // A fresh rig per call: arpeggiator on, tempo-synced, gate at 50 %, playing a held
        // two-note chord.
        Rig rig;
        rig.set (ParameterIndex::MidiPolyMode, mono ? 0.0f : 1.0f);
        rig.set (ParameterIndex::ArpState, 1.0f);
        rig.set (ParameterIndex::ArpSyncMode, 1.0f);
        rig.set (ParameterIndex::ArpGate, 50.0f);
        rig.block (block);
        rig.noteOn (60);
        rig.noteOn (64);

        std::vector<int> lengths;
        // For each part, the count of consecutive gated samples. When the gate falls, the count is
        // pushed as one note's length and reset.
        std::vector<int> run (PitchDSPKernel::numMidiParts, 0);

        // As the processor does, each host block is rendered in as many calls as the kernel
        // takes: it renders up to the next step at once.
        for (int done = 0; done < 44100;)
        {
            // inBlock is the position inside the current host block. The kernel is asked for the
            // rest of that block and reports in renderedSamples how many frames it actually
            // rendered, which may be fewer. With blocks of 1000, after 2756 samples it asks for
            // 244 frames starting at offset 756.
            const auto inBlock = done % block;
            rig.kernel.process (block - inBlock, inBlock, 0);
            const auto rendered = rig.kernel.renderedSamples;
            done += rendered;

            for (int part = 0; part < PitchDSPKernel::numMidiParts; ++part)
            {
                const auto* gate = rig.slot (part).signals->gate.buffer.data.get();

                for (int i = 0; i < rendered; ++i)
                {
                    auto& samples = run[static_cast<size_t> (part)];

                    if (gate[i] > 0.0f)
                        ++samples;
                    else if (samples > 0)
                        lengths.push_back (std::exchange (samples, 0));
                }
            }
        }

        return lengths;
    };

    for (const auto mono : { false, true })
    {
        // Blocks of one sample serve as the reference that the other block sizes must reproduce
        // exactly.
        const auto reference = gateLengths (1, mono);
        ASSERT_GE (reference.size(), 6u);
        // A step of 0.125 s is 5512 samples. At a 50 % gate the first note then lasts 2755
        // samples, as the expectation below states.
        const auto stepLength = static_cast<int> (44100.0 * 0.125);
        EXPECT_EQ (reference.front(), stepLength / 2 - 1) << "the trigger's own sample counts as the note's first";

        // Lengths must match the reference at 64, at 1000, which does not divide a step evenly,
        // and at the largest block the processor allows.
        for (const auto block : { 64, 1000, ProcessBlock::maxBlockSize })
            EXPECT_EQ (gateLengths (block, mono), reference) << (mono ? "mono, " : "poly, ") << "blocks of " << block;
    }
}

//==============================================================================
struct GlideCase
{
    float glideMs;
    // 100 ms at 44.1 kHz gives 4410 samples, 10 ms gives 441, and no glide gives 0.
    int samplesToReach; // samples until a part's second note reaches its pitch
};

class Glide : public ::testing::TestWithParam<GlideCase>
{
};

TEST_P (Glide, APartsFirstNoteStartsAtItsPitchAndItsNextGlidesFromIt)
{
    Rig rig;
    rig.set (ParameterIndex::MidiGlide, GetParam().glideMs);
    rig.block();
    rig.noteOn (60);
    rig.block();
    // The first note in a part starts at its own pitch even with glide on, since that part has no
    // earlier pitch to glide from.
    EXPECT_FLOAT_EQ (rig.slot (0).signals->pitch.data[0], 60.0f);

    // Another part's first note starts at its own pitch too.
    rig.noteOn (67);
    rig.block();
    EXPECT_FLOAT_EQ (rig.slot (1).signals->pitch.data[0], 67.0f);

    // Once the first part has ended, its next note glides from where it left the pitch.
    rig.noteOff (60);
    // A hundred blocks let slot 0's envelope finish, which the assertion below requires before the
    // next note goes to that slot.
    rig.blocks (100);
    ASSERT_TRUE (rig.slot (0).isEnvelopeIdle());
    rig.noteOn (64);

    std::vector<float> pitch;

    for (int b = 0; b < 100; ++b)
    {
        rig.block();
        const auto* p = rig.slot (0).signals->pitch.data.get();
        pitch.insert (pitch.end(), p, p + blockSize);
    }

    ASSERT_EQ (rig.slotOf (64), 0);
    // With glide on, the first sample still sits at 60, where the slot left off. Without glide it
    // is already at 64.
    EXPECT_NEAR (pitch.front(), GetParam().glideMs > 0.0f ? 60.0f : 64.0f, 1.0e-2f);
    const auto reached = std::find_if (pitch.begin(), pitch.end(), [] (float v)
                                       { return v >= 64.0f - 1.0e-4f; });
    EXPECT_EQ (static_cast<int> (reached - pitch.begin()), GetParam().samplesToReach);
    EXPECT_FLOAT_EQ (pitch.back(), 64.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, Glide, ::testing::Values (GlideCase{ 0.0f, 0 }, GlideCase{ 100.0f, 4410 }, GlideCase{ 10.0f, 441 }));

struct GlideRestCase
{
    const char* name;
    double restSeconds;
};

// Lets gtest print the case by its name in failure messages.
void PrintTo (const GlideRestCase& c, std::ostream* os)
{
    *os << c.name;
}

class GlideOverARest : public ::testing::TestWithParam<GlideRestCase>
{
};

// A part that comes to rest in the middle of a glide takes the glide on over its rest, in one
// step whatever the rest's length: its next note glides from where the pitch would be had the
// part sounded throughout.
TEST_P (GlideOverARest, APartsNextNoteGlidesFromWhereThePitchWouldBe)
{
    // The rest is rendered in blocks of this length, so a long rest takes few calls.
    constexpr int restBlock = 4096;
    const auto glideFrom60To72 = [] (float releaseMs)
    {
        // Each call builds its own mono rig with a 1000 ms glide. It plays 60, then after ten
        // blocks plays 72, so a glide from 60 toward 72 is under way when the call returns.
        auto rig = std::make_unique<Rig>();
        rig->set (ParameterIndex::MidiPolyMode, 0.0f);
        rig->set (ParameterIndex::MidiGlide, 1000.0f);
        rig->set (ParameterIndex::MidiRelease, releaseMs);
        rig->block();
        rig->noteOn (60);
        rig->blocks (10);
        rig->noteOn (72);
        rig->block();
        return rig;
    };
    // The part that rests, and one given the same notes whose long release keeps it sounding,
    // block for block.
    auto rested = glideFrom60To72 (2.0f);
    // The 4000 ms release keeps this part active through the rest, so its pitch shows where the
    // glide has reached.
    auto held = glideFrom60To72 (4000.0f);

    for (auto* rig : { rested.get(), held.get() })
    {
        rig->noteOff (60);
        rig->noteOff (72);
    }
    auto glided = 0;

    // Both rigs advance block for block until the resting part goes inactive, giving up after 100
    // blocks.
    for (; glided < 100 && rested->slot (0).active; ++glided)
    {
        rested->block();
        held->block();
    }

    ASSERT_FALSE (rested->slot (0).active);
    // Whole rest blocks only. A quarter second is 11025 samples, which gives 2 blocks of 4096. Ten
    // seconds gives 107.
    const auto restBlocks = static_cast<int> (GetParam().restSeconds * 44100.0) / restBlock;
    rested->blocks (restBlocks, restBlock);
    held->blocks (restBlocks, restBlock);
    ASSERT_FALSE (rested->slot (0).active);

    rested->noteOn (64);
    rested->block();
    held->block();
    ASSERT_EQ (rested->slotOf (64), 0);
    // Within the glide the part that sounded on shows where the pitch has got to; past it, the
    // glide has reached its note.
    const auto withinGlide = GetParam().restSeconds < 1.0;
    ASSERT_TRUE (held->slot (0).active || ! withinGlide);
    // Within the glide, the reference is the sounding part's pitch in the same block. Past the
    // glide, it is the target note 72.
    const auto reached = withinGlide ? held->slot (0).signals->pitch.data[0] : 72.0f;
    EXPECT_NEAR (rested->slot (0).signals->pitch.data[0], reached, 1.0e-4f);
    EXPECT_TRUE (reached < 72.0f || ! withinGlide) << reached;
}

INSTANTIATE_TEST_SUITE_P (Rests, GlideOverARest, ::testing::Values (GlideRestCase{ "a quarter of the glide", 0.25 }, GlideRestCase{ "most of the glide", 0.75 }, GlideRestCase{ "ten seconds", 10.0 }));

TEST (NoteValues, UnderASoundingNoteTheyGlideToTheNextNotesAndFromSilenceTheyJump)
{
    Rig rig;
    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.block();
    rig.noteOn (72);
    rig.block();

    // From silence the key position is the note's from its first sample.
    const auto& slot = rig.slot (0);
    // From silence, the keyboard source already holds 72's key position, 0.2, on the first sample.
    EXPECT_FLOAT_EQ (slot.getSource (MonoSynth::keyboardSource)[0], 0.2f);
    // The dispatch value of the first key, kept to compare with the second key's.
    const auto firstDispatch = slot.getSource (MonoSynth::dispatchSource)[blockSize - 1];
    rig.blocks (20);

    // A legato key moves the key position and the dispatch value over the ramp length, as a
    // parameter moves, never in a step.
    rig.noteOn (60);
    // The 0.02 s ramp is 882 samples at 44.1 kHz.
    const auto rampLength = static_cast<int> (std::floor (44100.0 * 0.02));
    std::vector<float> keyboard, dispatch;

    // Collects two ramp lengths of samples of both sources after the legato key 60 is pressed.
    for (int b = 0; b * blockSize < 2 * rampLength; ++b)
    {
        rig.block();
        keyboard.insert (keyboard.end(), slot.getSource (MonoSynth::keyboardSource), slot.getSource (MonoSynth::keyboardSource) + blockSize);
        dispatch.insert (dispatch.end(), slot.getSource (MonoSynth::dispatchSource), slot.getSource (MonoSynth::dispatchSource) + blockSize);
    }

    const auto reached = std::find_if (keyboard.begin(), keyboard.end(), [] (float v)
                                       { return v <= 0.0f; });
    // The key position first reaches 60's value, 0, on sample 881. That is the last step of an
    // 882-sample linear ramp.
    EXPECT_EQ (static_cast<int> (reached - keyboard.begin()), rampLength - 1);
    // The first sample has already taken one step of 0.2 / 882 down from 0.2.
    EXPECT_NEAR (keyboard.front(), 0.2f - 0.2f / static_cast<float> (rampLength), 1.0e-5f);
    EXPECT_NE (dispatch.back(), firstDispatch) << "the second key has a dispatch value of its own";

    // No sample-to-sample change may exceed the total change divided by the ramp length, so the
    // dispatch value moves linearly and not in one step.
    for (size_t i = 1; i < dispatch.size(); ++i)
        EXPECT_LE (std::abs (dispatch[i] - dispatch[i - 1]), std::abs (dispatch.back() - firstDispatch) / static_cast<float> (rampLength) + 1.0e-6f) << i;
}

TEST (Glide, MonoLegatoGlidesBetweenKeys)
{
    Rig rig;
    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.set (ParameterIndex::MidiGlide, 50.0f);
    rig.block();
    rig.noteOn (60);
    rig.blocks (100);
    rig.noteOn (72);
    rig.block();
    const auto* p = rig.slot (0).signals->pitch.data.get();
    EXPECT_NEAR (p[0], 60.0f, 1.0e-3f);
    // A 50 ms glide spans 2205 samples and is linear in semitones. The block's last sample sits 12
    // × 63 / 2205, about 0.34 semitones, above 60.
    EXPECT_NEAR (p[blockSize - 1], 60.0f + 12.0f * static_cast<float> (blockSize - 1) / 2205.0f, 1.0e-2f);
}

//==============================================================================
TEST (Envelope, EachPartHasItsOwnEnvelopeScaledByVelocity)
{
    // Full velocity sensitivity, a 2 ms attack and a sustain of 1 let both envelopes settle at
    // their peak within the 20 blocks that follow.
    Rig rig;
    rig.set (ParameterIndex::MidiVelocity, 100.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);
    rig.set (ParameterIndex::MidiRelease, 20.0f);
    rig.block();
    rig.noteOn (60, 127);
    rig.noteOn (64, 64);
    rig.blocks (20);

    const auto loud = rig.slotOf (60);
    const auto soft = rig.slotOf (64);
    ASSERT_GE (loud, 0);
    ASSERT_GE (soft, 0);
    const auto loudLevel = rig.slot (loud).getEnvelope()[blockSize - 1];
    const auto softLevel = rig.slot (soft).getEnvelope()[blockSize - 1];
    EXPECT_NEAR (loudLevel, 1.0f, 1.0e-3f);
    // The envelope squares its output.
    EXPECT_NEAR (softLevel, (64.0f / 127.0f) * (64.0f / 127.0f), 1.0e-3f);

    // Forty blocks (2560 samples, about 58 ms) outlast the 20 ms release, so the soft part's
    // envelope reaches 0.
    rig.noteOff (64);
    rig.blocks (40);
    EXPECT_EQ (rig.slot (soft).getEnvelope()[blockSize - 1], 0.0f);
    EXPECT_NEAR (rig.slot (loud).getEnvelope()[blockSize - 1], 1.0f, 1.0e-3f);
    // A part whose envelope has ended turns inactive.
    EXPECT_FALSE (rig.slot (soft).sounding);
    EXPECT_TRUE (rig.slot (loud).sounding);
}

TEST (Envelope, WithoutVelocitySensitivityTheLevelIgnoresVelocity)
{
    Rig rig;
    // With sensitivity 0, a key at velocity 20 still reaches full level.
    rig.set (ParameterIndex::MidiVelocity, 0.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);
    rig.block();
    rig.noteOn (60, 20);
    rig.blocks (20);
    EXPECT_NEAR (rig.slot (rig.slotOf (60)).getEnvelope()[blockSize - 1], 1.0f, 1.0e-3f);
}

//==============================================================================
TEST (ChannelExpression, EachPartFollowsItsOwnChannel)
{
    Rig rig;
    rig.block();
    // Channels 2, 3 and 3 again (status nibbles 1, 2, 2), so two parts share one channel.
    rig.noteOn (60, 100, 1);
    rig.noteOn (64, 100, 2);
    rig.noteOn (67, 100, 2);
    rig.block();

    // Channel 3 (status nibble 2) bends +12 semitones: 0x2800.
    rig.midi ({ 0xE2, 0x00, 0x50 });
    // Channel pressure at its maximum on the same channel as the bend.
    rig.midi ({ 0xD2, 127 });

    const auto a = rig.slotOf (64);
    const auto b = rig.slotOf (67);
    const auto other = rig.slotOf (60);
    int belowA = 0;
    int belowB = 0;

    for (int i = 0; i < 40; ++i)
    {
        rig.block();
        const auto* pa = rig.slot (a).signals->pitch.data.get();
        const auto* pb = rig.slot (b).signals->pitch.data.get();

        for (int s = 0; s < blockSize; ++s)
        {
            // Both parts on the bent channel move together by the same number of semitones from
            // their own notes on every sample.
            ASSERT_NEAR (pa[s] - 64.0f, pb[s] - 67.0f, 1.0e-4f);
            belowA += pa[s] < 76.0f - 1.0e-3f ? 1 : 0;
            belowB += pb[s] < 79.0f - 1.0e-3f ? 1 : 0;
        }
    }

    // Shared by two parts, the channel's ramp still takes its own length: 0.0125 s.
    EXPECT_EQ (belowA, 551);
    EXPECT_EQ (belowB, 551);
    // The part on another channel is untouched by the bend.
    EXPECT_FLOAT_EQ (rig.slot (other).signals->pitch.data[0], 60.0f);

    // Pressure takes 0.08 s.
    rig.blocks (20);
    EXPECT_FLOAT_EQ (rig.slot (a).getSource (MonoSynth::pressureSource)[0], 1.0f);
    EXPECT_FLOAT_EQ (rig.slot (other).getSource (MonoSynth::pressureSource)[0], 0.0f);
}

//==============================================================================
TEST (Lfos, WithoutRetriggerEveryPartCarriesTheFirstPartsLfo)
{
    Rig rig;
    // LFO 1 on at 5 Hz free rate. The second note comes a block after the first, yet its LFO
    // output must equal slot 0's sample for sample.
    rig.set (ParameterIndex::Lfo1State, 1.0f);
    rig.set (ParameterIndex::Lfo1FreeRate, 5.0f);
    rig.block();
    rig.noteOn (60);
    rig.block();
    rig.noteOn (64);
    rig.blocks (10);

    const auto* first = rig.slot (0).getLfoOutput (0);
    const auto* other = rig.slot (rig.slotOf (64)).getLfoOutput (0);
    EXPECT_TRUE (std::equal (first, first + blockSize, other));
    // A non-zero sum shows the compared outputs are actually moving and not both silent.
    EXPECT_GT (std::abs (first[0]) + std::abs (first[blockSize - 1]), 0.0f);
}

//==============================================================================
struct PlayedPitchCase
{
    std::string name;
    int note;
    int channel;
    // Raw messages sent right after the note on, at offset 0.
    std::vector<std::vector<uint8_t>> controllers;
    double expectedNote;
};

class PlayedPitch : public ::testing::TestWithParam<PlayedPitchCase>
{
};

TEST_P (PlayedPitch, ThePartSoundsAtItsNote)
{
    using namespace ShifterTesting;
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    constexpr unsigned shifterBlock = 256;

    // The rig renders one shifter block per shifter call, so the part's pitch and envelope buffers
    // always cover the block being shifted.
    Rig rig (rate);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);
    rig.block (shifterBlock);

    Harness harness (rate, 1);
    harness.enableOnly ({ 4 });
    // Slot 4 is the only shifter voice on. Its pitch comes from part 0's pitch output and its
    // amplitude from part 0's envelope, both as buffers, so the shifted vowel follows the played
    // note.
    harness.slot (4).setPitchShiftingMode (Shifter::Voice::flattenMode);
    auto& part = rig.slot (0);
    harness.settings[4].pitch = ValueOrBuffer{ 0.0f, part.getPitchOut(), true };
    harness.settings[4].postProcess.amplitude = ValueOrBuffer{ 0.0f, part.getEnvelope(), true };

    // A 55 Hz vowel lasting 2.5 s. Only whole 256-sample blocks are processed, and the tail past
    // them stays at zero.
    const auto input = vowel (55.0, rate, static_cast<size_t> (rate * 2.5));
    std::vector<float> output (input.size(), 0.0f);
    std::vector<float> block (shifterBlock);

    rig.noteOn (c.note, 100, c.channel);

    for (const auto& m : c.controllers)
        rig.kernel.handleMidiMessage (m.data(), 0);

    for (size_t start = 0; start + shifterBlock <= input.size(); start += shifterBlock)
    {
        rig.block (shifterBlock);
        std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + shifterBlock), block.begin());
        harness.shifter->process (block.data(), shifterBlock, 0, harness.settings);
        std::copy (block.begin(), block.end(), output.begin() + static_cast<long> (start));
    }

    // Analysis starts one second in and runs for one second, skipping the note's onset.
    const auto from = static_cast<size_t> (rate);
    const Spectrum spectrum (output, from, static_cast<size_t> (rate), rate);
    const auto intended = noteToHz (c.expectedNote);
    // The peak is searched within about a semitone either side of the intended frequency, since
    // 1.0595 is close to 2^(1/12). The result must then lie within 5 cents.
    const auto found = spectrum.peakFrequency (intended / 1.0595, intended * 1.0595);
    EXPECT_NEAR (1200.0 * std::log2 (found / intended), 0.0, 5.0) << c.name;
}

// The global bend at full scale raises 60 to 62 with the 2-semitone range measured earlier. The
// channel case expects its second-channel bend to take 72 down to 60.
INSTANTIATE_TEST_SUITE_P (Table,
                          PlayedPitch,
                          ::testing::Values (PlayedPitchCase{ "plain note", 67, 0, {}, 67.0 },
                                             PlayedPitchCase{ "low note", 48, 0, {}, 48.0 },
                                             PlayedPitchCase{ "global bend up", 60, 0, { { 0xE0, 0x7F, 0x7F } }, 62.0 },
                                             PlayedPitchCase{ "channel bend down an octave", 72, 1, { { 0xE1, 0x00, 0x30 } }, 60.0 }),
                          [] (const auto& info)
                          { return caseNameOf (info.param.name); });
} // namespace

//==============================================================================
namespace
{
/** Plays key after key in one slot, and returns the slot's sequencer output over each note's
    first blocks, with what the note start and the gate did at each note's first sample. */
struct SequencerRun
{
    // One vector per key, holding 300 blocks of the slot's sequencer output.
    std::vector<std::vector<float>> outputs;
    // For each key, whether a note start fired, and whether the gate went from 0 at the end of the
    // previous block to 1 on the key's first sample.
    std::vector<bool> noteStarted, gateRose;
};

SequencerRun runSequencer (int motionMode, bool releaseBetweenKeys)
{
    Rig rig;
    rig.set (ParameterIndex::MidiPolyMode, 0.0f);
    rig.set (ParameterIndex::SequencerState, 1.0f);
    rig.set (ParameterIndex::SequencerMotionMode, static_cast<float> (motionMode));
    rig.set (ParameterIndex::SequencerLoopMode, 1.0f);
    rig.set (ParameterIndex::SequencerStepsPerBeat, 16.0f);

    // Step values are every second parameter from step 1's value on. Step n is given n / 16, so
    // the steps are distinct.
    for (int step = 0; step < 16; ++step)
        rig.set (ParameterIndex::SequencerStep01Value + 2 * step, static_cast<float> (step) / 16.0f);

    rig.block();
    SequencerRun run;
    // Carries the gate's last sample across keys, so a key that arrives while the gate is up does
    // not count as a rising gate.
    float lastGate = 0.0f;

    for (const int key : { 60, 64, 67 })
    {
        rig.noteOn (key);
        std::vector<float> output;

        for (int b = 0; b < 300; ++b)
        {
            rig.block();
            auto& slot = rig.slot (0);

            if (b == 0)
            {
                run.noteStarted.push_back (slot.signals->noteStarts.data[0] > 0.0f);
                run.gateRose.push_back (slot.signals->gate.buffer.data[0] == 1.0f && lastGate == 0.0f);
            }

            lastGate = slot.signals->gate.buffer.data[blockSize - 1];
            output.insert (output.end(), slot.getSequencerOutput(), slot.getSequencerOutput() + blockSize);
        }

        run.outputs.push_back (std::move (output));

        if (releaseBetweenKeys)
        {
            rig.noteOff (key);
            // Thirty-seven blocks (2368 samples) after the release, the gate is read again, so the
            // next key sees the gate's state after the release.
            rig.blocks (37);
            lastGate = rig.slot (0).signals->gate.buffer.data[blockSize - 1];
        }
    }

    return run;
}
} // namespace

TEST (Sequencer, NoteResetRestartsWhereTheGateRisesNotOnALegatoKey)
{
    // The motion mode whose behaviour is under test.
    constexpr int noteReset = 3;
    // Past the 1 ms crossfade at 44.1 kHz, well inside a step of 16 a beat.
    constexpr size_t settled = 60;
    const float firstStep = -1.0f; // step 0's value 0, bipolar

    // Released between keys: every key raises the gate, so every key starts from step 0.
    const auto released = runSequencer (noteReset, true);
    // With the keys released between them, every key raises the gate and every output has settled
    // back on step 0.
    EXPECT_EQ (released.gateRose, (std::vector<bool>{ true, true, true }));

    for (const auto& output : released.outputs)
        EXPECT_FLOAT_EQ (output[settled], firstStep);

    // Legato in mono: a new key starts a note while the gate stays up, and the steps run on.
    const auto legato = runSequencer (noteReset, false);
    EXPECT_EQ (legato.gateRose, (std::vector<bool>{ true, false, false }));
    EXPECT_EQ (legato.noteStarted, (std::vector<bool>{ true, true, true }));
    EXPECT_FLOAT_EQ (legato.outputs[0][settled], firstStep);
    // Legato keys still start notes, but the gate stays up and the sequencer runs on past step 0.
    EXPECT_NE (legato.outputs[1][settled], firstStep);
    EXPECT_NE (legato.outputs[2][settled], firstStep);
}

//==============================================================================
// The channel ramps are rendered only while one moves or something was posted to them; the
// frames must still follow every message and every block length.
TEST (ChannelExpression, FramesAtRestFollowLaterMessagesAndBlockLengths)
{
    Rig rig;
    const auto& frames = rig.kernel.polySynth->getChannelFrames();
    // frames is a reference into the synth, so each call reads the values from the latest block.
    const auto pressureOf = [&frames] (int channel)
    { return frames.get (ChannelRampSet::Controller::pressure, channel); };

    rig.blocks (4);
    // Frames report the last block's length even while every channel rests.
    EXPECT_EQ (frames.numSamples, static_cast<uint64_t> (blockSize));

    // Block lengths change each call, including a single sample. Channel 6 must stay at 0 through
    // all of them.
    for (const auto length : { 17, 64, 512, 1 })
    {
        rig.block (length);
        ASSERT_EQ (frames.numSamples, static_cast<uint64_t> (length));
        ASSERT_EQ (pressureOf (5)[length - 1], 0.0f) << length;
    }

    // Pressure on channel 6 with no note held: its ramp takes 0.08 s (3528 samples) from 0
    // to 1, block after block, and then rests at 1.
    rig.midi ({ 0xD5, 127 });
    float previous = 0.0f;
    int rising = 0;

    for (int b = 0; b < 60; ++b)
    {
        rig.block();
        const auto* values = pressureOf (5);

        for (int i = 0; i < blockSize; ++i)
        {
            // Values never fall across blocks. The counter takes every sample still under 1.
            ASSERT_GE (values[i], previous);
            rising += values[i] < 1.0f ? 1 : 0;
            previous = values[i];
        }
    }

    EXPECT_EQ (rising, 3528);
    // The neighbouring channel stays at 0.
    EXPECT_EQ (pressureOf (4)[0], 0.0f);

    // A 300-sample block at rest still updates the length and holds the settled value.
    rig.block (300);
    EXPECT_EQ (frames.numSamples, 300u);
    EXPECT_EQ (pressureOf (5)[299], 1.0f);

    // A message after blocks at rest is taken at the next block.
    rig.midi ({ 0xD5, 0 });
    rig.block();
    EXPECT_LT (pressureOf (5)[blockSize - 1], 1.0f);
}

// The slots take the destinations again only when one was set: every later setting must
// still reach every slot by the next block.
TEST (Destinations, EverySettingReachesEverySlotAtTheNextBlock)
{
    Rig rig;
    rig.blocks (3);

    // Each value is set twice over in a row of settings and then changed, ending at 0. A slot that
    // kept an earlier destination would then fail.
    for (const auto position : { 3.0f, 5.0f, 0.0f })
    {
        rig.set (ParameterIndex::ModWheelDestination2, position);
        rig.set (ParameterIndex::Lfo2Destination1, position);
        rig.set (ParameterIndex::SequencerDestination2, position);
        rig.blocks (2);

        for (const auto& slot : rig.kernel.polySynth->slots)
        {
            // The test expects mod wheel destination 2 at controllerSlots[7], LFO 2's first
            // destination at lfoSlots[2], and sequencer destination 2 at sequencerSlots[1], in
            // every slot.
            ASSERT_EQ (slot->controllerSlots[7].destination, static_cast<int> (position));
            ASSERT_EQ (slot->lfoSlots[2].destination, static_cast<int> (position));
            ASSERT_EQ (slot->sequencerSlots[1].destination, static_cast<int> (position));
        }
    }
}

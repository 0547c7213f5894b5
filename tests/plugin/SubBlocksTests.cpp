#include "core/plugin/SubBlocks.h"
#include "core/plugin/TransportHistory.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
struct Event
{
    int position;
    std::vector<uint8_t> bytes;
};

struct Slice
{
    int64_t start;
    int64_t end;
    std::vector<int> positions; // of the events it holds, clamped, in order

    bool operator== (const Slice& other) const
    {
        return start == other.start && end == other.end && positions == other.positions;
    }
};

std::ostream& operator<< (std::ostream& out, const Slice& s)
{
    out << "[" << s.start << ", " << s.end << ") {";
    for (auto p : s.positions)
        out << " " << p;
    return out << " }";
}

struct SplitCase
{
    const char* name;
    int numSamples;
    std::vector<Event> events;
    std::vector<Slice> expected;
    int64_t bendStep = 1;
};

std::vector<Slice> cut (const SplitCase& c)
{
    juce::MidiBuffer midi;
    for (const auto& e : c.events)
        midi.addEvent (e.bytes.data(), static_cast<int> (e.bytes.size()), e.position);

    MidiDelayQueue queue;
    const PendingBends bends (c.bendStep);
    SubBlocks::queueHostEvents (midi, c.numSamples, 0, 0, bends, queue, [] (const MidiDelayQueue::Event&) {});

    std::vector<Slice> slices;
    SubBlocks::forEach (queue, 0, c.numSamples, 0, nullptr, 0, bends, [&slices] (const SubBlock& s)
                        {
                            Slice slice{ s.startSample, s.endSample, {} };
                            for (auto i = s.firstEvent; i < s.endEvent; ++i)
                                slice.positions.push_back (s.positionOf (s.event (i)));
                            slices.push_back (slice); });
    return slices;
}

const std::vector<uint8_t> noteOn{ 0x90, 60, 100 };
const std::vector<uint8_t> silentNoteOn{ 0x90, 60, 0 };
const std::vector<uint8_t> noteOff{ 0x80, 60, 0 };
const std::vector<uint8_t> controller{ 0xb0, 1, 64 };
const std::vector<uint8_t> pitchBend{ 0xe1, 0, 64 };
const std::vector<uint8_t> sustainUp{ 0xb2, 64, 0 };
const std::vector<uint8_t> allSoundOff{ 0xb3, 120, 0 };
const std::vector<uint8_t> allNotesOff{ 0xb3, 123, 0 };
const std::vector<uint8_t> otherBend{ 0xe2, 0, 80 };
const std::vector<uint8_t> bentChannelNoteOn{ 0x91, 60, 100 };
const std::vector<uint8_t> bentChannelNoteOff{ 0x81, 60, 0 };
} // namespace

class SubBlockCutting : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SubBlockCutting, SlicesStartAtNoteEventsAndTileTheBlock)
{
    const auto& c = GetParam();
    EXPECT_EQ (cut (c), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    SubBlockCutting,
    ::testing::Values (
        SplitCase{ "NoteOnControllerNoteOff", 512, { { 0, noteOn }, { 100, controller }, { 300, noteOff } }, { { 0, 300, { 0, 100 } }, { 300, 512, { 300 } } } },
        SplitCase{ "TwoNotesAtOnePosition", 512, { { 200, noteOn }, { 200, noteOn } }, { { 0, 200, {} }, { 200, 512, { 200, 200 } } } },
        SplitCase{ "SilentNoteOnSplitsLikeNoteOff", 512, { { 50, silentNoteOn } }, { { 0, 50, {} }, { 50, 512, { 50 } } } },
        SplitCase{ "NoMidi", 512, {}, { { 0, 512, {} } } },
        SplitCase{ "ControllersNeverSplit", 64, { { 10, controller }, { 20, controller } }, { { 0, 64, { 10, 20 } } } },
        // A bend is taken where it comes and takes effect where the next sub-block begins, at
        // its step: with steps of one sample, at its own sample.
        SplitCase{ "PitchBendCutsAtItsOwnSampleWithUnitSteps", 64, { { 10, controller }, { 20, pitchBend } }, { { 0, 20, { 10, 20 } }, { 20, 64, {} } } },
        // Bends on any channel that fall within one step take effect together where it ends,
        // a later one of a channel in the place of the earlier; a bend on a step takes effect
        // there, and one whose step lies past the block waits.
        SplitCase{ "BendsWithinAStepCutOnceWhereItEnds", 64, { { 1, pitchBend }, { 9, otherBend }, { 31, pitchBend }, { 40, pitchBend } }, { { 0, 32, { 1, 9 } }, { 32, 64, { 40 } } }, 32 },
        SplitCase{ "ABendOnAStepCutsThere", 64, { { 32, pitchBend } }, { { 0, 32, { 32 } }, { 32, 64, {} } }, 32 },
        // A note-on takes the waiting bend of its own channel with it, ahead of it, and the
        // step no longer cuts; a note-on of another channel leaves the bend to its step. A
        // bend after the note-on waits apart from the one the note took.
        SplitCase{ "ANoteOnTakesItsChannelsBendAlong", 64, { { 3, pitchBend }, { 20, bentChannelNoteOn }, { 40, noteOff } }, { { 0, 20, { 3 } }, { 20, 40, { 20 } }, { 40, 64, { 40 } } }, 32 },
        SplitCase{ "ANoteOnOfAnotherChannelLeavesTheBendToItsStep", 64, { { 3, pitchBend }, { 20, noteOn }, { 40, noteOff } }, { { 0, 20, { 3 } }, { 20, 32, { 20 } }, { 32, 40, {} }, { 40, 64, { 40 } } }, 32 },
        SplitCase{ "ABendAfterTheNoteOnWaitsForTheStep", 64, { { 3, pitchBend }, { 20, bentChannelNoteOn }, { 25, pitchBend } }, { { 0, 20, { 3 } }, { 20, 32, { 20, 25 } }, { 32, 64, {} } }, 32 },
        SplitCase{ "AReleaseLeavesTheBendToItsStep", 64, { { 3, pitchBend }, { 20, bentChannelNoteOff } }, { { 0, 20, { 3 } }, { 20, 32, { 20 } }, { 32, 64, {} } }, 32 },
        SplitCase{ "SustainPedalSplits", 64, { { 10, controller }, { 30, sustainUp } }, { { 0, 30, { 10 } }, { 30, 64, { 30 } } } },
        SplitCase{ "ControllersEndingNotesSplit", 64, { { 10, allSoundOff }, { 30, allNotesOff } }, { { 0, 10, {} }, { 10, 30, { 10 } }, { 30, 64, { 30 } } } },
        SplitCase{ "PositionsPastTheEndAreClampedIn", 512, { { 511, noteOn }, { 600, noteOff }, { 9000, controller } }, { { 0, 511, {} }, { 511, 512, { 511, 511, 511 } } } },
        SplitCase{ "NegativePositionsCountAsTheStart", 32, { { -5, noteOn }, { 8, noteOff } }, { { 0, 8, { 0 } }, { 8, 32, { 8 } } } },
        SplitCase{ "EmptyBlockKeepsItsMidi", 0, { { 0, noteOn }, { 3, noteOff } }, { { 0, 0, { 0, 0 } } } },
        SplitCase{ "SingleSampleBlock", 1, { { 0, noteOn }, { 0, noteOff } }, { { 0, 1, { 0, 0 } } } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Events wait in the queue and take effect a delay after the sample they arrived at, also
// in a later host block, where the block is cut at their new places.
namespace
{
struct DelayedEvent
{
    int64_t origin; // stream sample the event arrived at
    std::vector<uint8_t> bytes;
};

struct DelayedCase
{
    const char* name;
    int64_t blockStart;
    int numSamples;
    int64_t delay;
    std::vector<DelayedEvent> events;
    std::vector<Slice> expected;
    size_t taken; // events due in the block
};

class DelayedCutting : public ::testing::TestWithParam<DelayedCase>
{
};
} // namespace

TEST_P (DelayedCutting, EventsTakeEffectTheDelayAfterTheirOwnSample)
{
    const auto& c = GetParam();
    MidiDelayQueue queue;

    for (const auto& e : c.events)
        queue.push (e.bytes.data(), static_cast<int> (e.bytes.size()), e.origin);

    std::vector<Slice> slices;
    const PendingBends unitSteps;
    const auto taken = SubBlocks::forEach (queue, c.blockStart, c.numSamples, c.delay, nullptr, 0, unitSteps, [&slices] (const SubBlock& s)
                                           {
                                               Slice slice{ s.startSample, s.endSample, {} };
                                               for (auto i = s.firstEvent; i < s.endEvent; ++i)
                                                   slice.positions.push_back (s.positionOf (s.event (i)));
                                               slices.push_back (slice); });
    EXPECT_EQ (slices, c.expected);
    EXPECT_EQ (taken, c.taken);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    DelayedCutting,
    ::testing::Values (
        // A note-on at stream sample 100, 1919 samples of delay: due at 2019, in the block [1536, 2048).
        DelayedCase{ "DueInALaterBlock", 1536, 512, 1919, { { 100, noteOn } }, { { 0, 483, {} }, { 483, 512, { 483 } } }, 1 },
        DelayedCase{ "NotYetDue", 1024, 512, 1919, { { 100, noteOn } }, { { 0, 512, {} } }, 0 },
        // Only the events due in the block are taken; the later ones wait.
        DelayedCase{ "TakesOnlyWhatIsDue", 2048, 512, 1919, { { 200, noteOn }, { 640, noteOff }, { 700, noteOn } }, { { 0, 71, {} }, { 71, 511, { 71 } }, { 511, 512, { 511 } } }, 2 },
        // The pedal and bends cut the block where they take effect, other controllers do not.
        DelayedCase{ "PedalAndBendCutWhereDue", 4096, 4096, 1919, { { 2177, controller }, { 2277, sustainUp }, { 2377, pitchBend } }, { { 0, 100, { 0 } }, { 100, 200, { 100, 200 } }, { 200, 4096, {} } }, 3 },
        // Events whose time has passed (the delay shrank) take effect at the block's start, in order.
        DelayedCase{ "PassedEventsTakeEffectAtTheStart", 4096, 512, 3, { { 2000, noteOn }, { 2001, noteOff }, { 4200, noteOn } }, { { 0, 107, { 0, 0 } }, { 107, 512, { 107 } } }, 3 }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (PendingBends, BendsOnEverySampleKeepOnePerChannelAndStepWaitingAndTheLatestValue)
{
    constexpr int64_t step = 32;
    constexpr int64_t delay = 1919;
    constexpr int blockSize = 512;
    const PendingBends grid (step);
    MidiDelayQueue queue;
    size_t takenAtOnce = 0;
    size_t mostWaiting = 0;

    for (int64_t blockStart = 0; blockStart < 16 * blockSize; blockStart += blockSize)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < blockSize; ++i)
            for (const uint8_t status : { 0xe0, 0xe5 })
            {
                const auto value = static_cast<uint8_t> ((blockStart + i) % 128);
                const uint8_t bytes[] = { status, value, value };
                midi.addEvent (bytes, 3, i);
            }

        SubBlocks::queueHostEvents (midi, blockSize, blockStart, delay, grid, queue, [&takenAtOnce] (const MidiDelayQueue::Event&)
                                    { ++takenAtOnce; });
        mostWaiting = std::max (mostWaiting, queue.size());

        // Every waiting bend is the last of its channel within its step.
        for (size_t k = 0; k < queue.size(); ++k)
        {
            const auto& event = queue[k];
            const auto stepEnd = grid.stepAtOrAfter (event.origin + delay);
            const auto lastOrigin = std::min (stepEnd - delay, blockStart + blockSize - 1);
            EXPECT_EQ (event.bytes[1], static_cast<uint8_t> (lastOrigin % 128)) << "origin " << event.origin;
        }

        queue.pop (SubBlocks::dueCount (queue, blockStart, blockSize, delay));
    }

    EXPECT_EQ (takenAtOnce, 0u);
    EXPECT_LE (mostWaiting, static_cast<size_t> (2 * ((delay + blockSize) / step + 2)));
}

TEST (PendingBends, TheGridCountsFromTheStreamsStartAndTheLatestBendOfAChannelWins)
{
    PendingBends bends (32);
    EXPECT_EQ (bends.stepAtOrAfter (0), 0);
    EXPECT_EQ (bends.stepAtOrAfter (1), 32);
    EXPECT_EQ (bends.stepAtOrAfter (32), 32);
    EXPECT_EQ (bends.stepAtOrAfter (-5), 0);
    EXPECT_EQ (bends.nextDue(), -1);

    bends.hold ({ 0xe1, 0, 10 }, 40);
    bends.hold ({ 0xe1, 0, 20 }, 50);
    bends.hold ({ 0xe0, 0, 30 }, 70);
    EXPECT_EQ (bends.nextDue(), 64);

    std::vector<int> applied;
    const auto take = [&applied] (int64_t sample, PendingBends& from)
    {
        from.takeDue (sample, [&applied] (const std::array<uint8_t, 3>& bytes)
                      { applied.push_back (bytes[2]); });
    };
    take (63, bends);
    EXPECT_TRUE (applied.empty());
    take (64, bends);
    EXPECT_EQ (applied, std::vector<int> ({ 20 }));
    EXPECT_EQ (bends.nextDue(), 96);
    take (96, bends);
    EXPECT_EQ (applied, std::vector<int> ({ 20, 30 }));
    EXPECT_EQ (bends.nextDue(), -1);
}

TEST (PendingBends, ANoteOnTakesTheWaitingBendOfItsChannelAndNoOther)
{
    PendingBends bends (32);
    bends.hold ({ 0xe1, 0, 10 }, 40);
    bends.hold ({ 0xe2, 0, 20 }, 41);
    EXPECT_EQ (bends.dueOf (1), 64);
    EXPECT_EQ (bends.dueOf (3), -1);

    std::vector<int> applied;
    const auto take = [&applied] (int channel, PendingBends& from)
    {
        from.takeChannel (channel, [&applied] (const std::array<uint8_t, 3>& bytes)
                          { applied.push_back (bytes[2]); });
    };
    take (1, bends);
    take (1, bends);
    take (3, bends);
    EXPECT_EQ (applied, std::vector<int> ({ 10 }));
    EXPECT_EQ (bends.dueOf (1), -1);
    EXPECT_EQ (bends.nextDue(), 64);
}

//==============================================================================
namespace
{
constexpr double historyRate = 48000.0;

HostTransport playingAt (double ppq, double tempo = 120.0)
{
    HostTransport t;
    t.tempo = tempo;
    t.ppqPosition = ppq;
    t.isPlaying = true;
    return t;
}
} // namespace

TEST (TransportHistory, ASteadyTransportIsOneEntryAndMovesOnWithTheSamples)
{
    TransportHistory history;
    const auto beatsPerSample = 120.0 / 60.0 / historyRate;

    // Blocks of 512 from stream sample 1000, the host playing from beat 0.
    for (int64_t origin = 1000; origin < 1000 + 512 * 20; origin += 512)
        history.add (playingAt (static_cast<double> (origin - 1000) * beatsPerSample), origin, historyRate);

    std::array<int, 4> changes{};
    EXPECT_EQ (history.changesWithin (1000, 1000 + 512 * 20, changes.data(), changes.size()), 0u);
    EXPECT_NEAR (history.at (1000 + 3333, historyRate).ppqPosition, 3333 * beatsPerSample, 1.0e-9);
    EXPECT_TRUE (history.at (1000 + 3333, historyRate).isPlaying);

    // Before the host was first heard from, it was not yet playing.
    EXPECT_FALSE (history.at (10, historyRate).isPlaying);
    EXPECT_EQ (history.at (10, historyRate).ppqPosition, 0.0);
}

TEST (TransportHistory, ATempoChangeOrJumpStartsAnEntryWhereItCame)
{
    TransportHistory history;
    history.add (playingAt (0.0), 0, historyRate);
    history.add (playingAt (512 * 120.0 / 60.0 / historyRate), 512, historyRate);
    history.add (playingAt (8.0, 90.0), 1024, historyRate); // a loop back and a new tempo
    history.add (playingAt (8.0 + 512 * 90.0 / 60.0 / historyRate, 90.0), 1536, historyRate);

    std::array<int, 4> changes{};
    ASSERT_EQ (history.changesWithin (900, 2000, changes.data(), changes.size()), 1u);
    EXPECT_EQ (changes[0], 124);
    EXPECT_EQ (history.at (1023, historyRate).tempo, 120.0);
    EXPECT_EQ (history.at (1024, historyRate).tempo, 90.0);
    EXPECT_NEAR (history.at (1100, historyRate).ppqPosition, 8.0 + 76 * 90.0 / 60.0 / historyRate, 1.0e-9);

    // What is no longer needed goes; the entry in force stays.
    history.forgetBefore (1500);
    EXPECT_EQ (history.at (1500, historyRate).tempo, 90.0);
    EXPECT_NEAR (history.at (1500, historyRate).ppqPosition, 8.0 + 476 * 90.0 / 60.0 / historyRate, 1.0e-9);
}

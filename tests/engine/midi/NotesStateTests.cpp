/*
 * Tests NotesState, the list of held keys: notes keeps entries in press order with an order stamp,
 * sortedNotes holds the ascending distinct held numbers, and changed is set on edits until
 * acknowledgeChanges clears it. Presses and releases go through addNote and removeNote, whole
 * channels through removeChannel, and setSustain keeps let-go keys as released entries until the
 * pedal lifts. Other tests cover key position and dispatch values bent by curves, offset clamping,
 * use without allocation, order stamps unique across instances on separate threads, and
 * NotesStateArpeggiatorOut's queued releases.
 */
#include "engine/midi/NotesState.h"

#include "../AllocationCounter.h"
#include "core/parameters/CurveBend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace
{
// Note numbers in list order, which is press order with re-pressed keys moved to the end.
std::vector<unsigned> heldNumbers (const NotesState& state)
{
    std::vector<unsigned> numbers;

    for (const auto& n : state.notes)
        numbers.push_back (n.note);

    return numbers;
}
} // namespace

TEST (NotesStateTest, PressingAHeldKeyAgainMovesItToTheEndWithANewStampAndVelocity)
{
    NotesState state;
    // Arguments are note, velocity, channel and sample offset.
    state.addNote (60, 100, 0, 0);
    state.addNote (64, 90, 1, 0);
    const auto firstOrder = state.notes.front().order;

    // Re-pressing 60 on the same channel replaces its entry rather than adding one: it moves
    // behind 64 with velocity 30 and a later stamp, while sortedNotes stays the same.
    state.addNote (60, 30, 0, 0);

    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 64, 60 }));
    EXPECT_EQ (state.notes.back().velocity, 30);
    EXPECT_EQ (state.notes.back().channel, 0);
    EXPECT_GT (state.notes.back().order, firstOrder);
    EXPECT_EQ (state.sortedNotes, (std::vector<unsigned>{ 60, 64 }));
}

TEST (NotesStateTest, OneKeyOnTwoChannelsIsTwoNotesEachLetGoByItsOwnChannel)
{
    struct Case
    {
        const char* name;
        bool pedal;
        int firstOff;
    };

    // Each case lets one of the two channels go first, with and without the pedal; the pedal is
    // lifted before checking, so both paths must end in the same state.
    for (const auto& c : { Case{ "free, first channel off", false, 3 }, Case{ "free, second channel off", false, 4 }, Case{ "pedal down, first channel off", true, 3 }, Case{ "pedal down, second channel off", true, 4 } })
    {
        NotesState state;
        state.setSustain (c.pedal);
        state.addNote (57, 100, 3, 0);
        state.addNote (57, 100, 4, 0);
        ASSERT_EQ (state.notes.size(), 2u) << c.name;

        // The third argument picks the channel, so only the entry on c.firstOff is let go although
        // both entries are note 57.
        state.removeNote (57, false, c.firstOff);

        if (c.pedal)
            state.setSustain (false);

        ASSERT_EQ (state.notes.size(), 1u) << c.name;
        EXPECT_EQ (state.notes.front().channel, c.firstOff == 3 ? 4 : 3) << c.name;
        EXPECT_FALSE (state.notes.front().released) << c.name;
        // 57 stays in sortedNotes, once, while the other channel still holds it.
        EXPECT_EQ (state.sortedNotes, (std::vector<unsigned>{ 57 })) << c.name;

        state.removeNote (57, false, c.firstOff == 3 ? 4 : 3);
        EXPECT_TRUE (state.notes.empty()) << c.name;
        EXPECT_TRUE (state.sortedNotes.empty()) << c.name;
    }
}

TEST (NotesStateTest, AForcedChannelReleaseCountsOnlyTheNotesItsKeysStillHeld)
{
    // A note let go under the pedal was counted as let go then.
    NotesState state;
    state.setSustain (true);
    state.addNote (60, 100, 1, 0);
    state.addNote (64, 100, 2, 0);
    state.addNote (67, 100, 2, 0);
    state.removeNote (64, false, 2);

    // Both 64 and 67 leave the list, but only 67 counts; the second call finds nothing on channel
    // 2 and returns 0.
    EXPECT_EQ (state.removeChannel (2, true), 1);
    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 60 }));
    EXPECT_EQ (state.removeChannel (2, false), 0);
}

TEST (NotesStateTest, TheSustainPedalHoldsReleasedKeysUntilItIsLifted)
{
    NotesState state;
    state.addNote (60, 100, 0, 0);
    state.addNote (67, 100, 0, 0);
    state.setSustain (true);
    // Clearing changed here shows that a release under the pedal does not set it, while lifting
    // the pedal does.
    state.acknowledgeChanges();

    state.removeNote (60, false);

    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 60, 67 }));
    EXPECT_TRUE (state.notes.front().released);
    // The released 60 stays in sortedNotes until the pedal lifts.
    EXPECT_TRUE (state.isSorted (60));
    EXPECT_FALSE (state.changed);

    state.setSustain (false);

    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 67 }));
    EXPECT_EQ (state.sortedNotes, (std::vector<unsigned>{ 67 }));
    EXPECT_TRUE (state.changed);
}

TEST (NotesStateTest, ARepressedKeyUnderThePedalStaysHeldWhenThePedalIsLifted)
{
    NotesState state;
    state.setSustain (true);
    state.addNote (60, 100, 0, 0);
    state.removeNote (60, false);
    // Pressing a pedal-held key again clears its released flag in place, so lifting the pedal no
    // longer removes it.
    state.addNote (60, 80, 0, 0);

    ASSERT_EQ (state.notes.size(), 1u);
    EXPECT_FALSE (state.notes.front().released);

    state.setSustain (false);

    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 60 }));
}

TEST (NotesStateTest, AForcedReleaseIgnoresThePedal)
{
    NotesState state;
    state.setSustain (true);
    state.addNote (60, 100, 0, 0);
    // The second argument forces the release, so the note goes at once despite the pedal.
    state.removeNote (60, true);

    EXPECT_TRUE (state.notes.empty());
    EXPECT_TRUE (state.sortedNotes.empty());
}

TEST (NotesStateTest, LettingGoOfAChannelLeavesTheOtherChannelsNotesAndThePedalHoldsItsOwnUnlessForced)
{
    struct Case
    {
        // letGo is the count removeChannel returns, both channel-0 notes even when the pedal keeps
        // them listed; left is the expected list in press order.
        const char* name;
        bool pedal, force;
        std::vector<unsigned> left;
        int letGo;
    };

    // The same key held on both channels stays held on the other one.
    for (const auto& c : { Case{ "free", false, false, { 64, 60 }, 2 }, Case{ "pedal down", true, false, { 60, 64, 67, 60 }, 2 }, Case{ "pedal down, forced", true, true, { 64, 60 }, 2 } })
    {
        NotesState state;
        state.setSustain (c.pedal);
        state.addNote (60, 100, 0, 0);
        state.addNote (64, 100, 1, 0);
        state.addNote (67, 100, 0, 0);
        // 60 on channel 1 at offset 1 is an entry of its own, separate from 60 on channel 0.
        state.addNote (60, 100, 1, 1);
        state.acknowledgeChanges();

        EXPECT_EQ (state.removeChannel (0, c.force), c.letGo) << c.name;
        // Under the pedal all four entries stay, the channel-0 ones marked released; otherwise
        // only the channel-1 entries 64 and 60 remain.
        EXPECT_EQ (heldNumbers (state), c.left) << c.name;

        if (! c.pedal || c.force)
            EXPECT_EQ (state.sortedNotes, (std::vector<unsigned>{ 60, 64 })) << c.name;

        // Under the pedal the channel's notes go when it is lifted.
        state.setSustain (false);
        // Lifting the pedal removes any channel-0 entries left as released, so none survive in any
        // case.
        EXPECT_FALSE (std::any_of (state.notes.begin(), state.notes.end(), [] (const HeldNote& n)
                                   { return n.channel == 0; }))
            << c.name;
    }
}

TEST (NotesStateTest, TheLastReleasedNoteIsTheOneThatEmptiedTheList)
{
    NotesState state;
    // Before any release the defaults are note 60 on channel 0.
    EXPECT_EQ (state.lastReleasedNote, 60);
    EXPECT_EQ (state.lastReleasedChannel, 0);

    state.addNote (50, 100, 3, 0);
    state.addNote (55, 100, 5, 0);
    state.removeNote (50, false);
    // 55 is still held, so the last released note is untouched: it only updates when a release
    // empties the list. The two-argument removeNote lets go notes held on channels 3 and 5 here.
    EXPECT_EQ (state.lastReleasedNote, 60);

    state.removeNote (55, false);
    EXPECT_EQ (state.lastReleasedNote, 55);
    EXPECT_EQ (state.lastReleasedChannel, 5);
}

TEST (NotesStateTest, ReleasingANoteThatIsNotHeldOnlyReportsAChange)
{
    NotesState state;
    state.addNote (60, 100, 0, 0);
    state.acknowledgeChanges();

    // 61 was never pressed: the list is unchanged, but changed is set anyway.
    state.removeNote (61, false);

    EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 60 }));
    EXPECT_TRUE (state.changed);
}

TEST (NotesStateTest, LiftingThePedalWithNothingFlaggedChangesNothing)
{
    for (const bool changedBefore : { false, true })
    {
        NotesState state;
        state.addNote (60, 100, 0, 0);
        state.setSustain (true);
        // changed is set to each value in turn to show that lifting the pedal with no released
        // entries neither sets nor clears it.
        state.changed = changedBefore;

        state.setSustain (false);

        EXPECT_EQ (heldNumbers (state), (std::vector<unsigned>{ 60 }));
        EXPECT_EQ (state.changed, changedBefore);
    }
}

TEST (NotesStateTest, KeyPositionAndDispatchValueFollowTheirCurves)
{
    struct Case
    {
        unsigned note;
        float keyboardCurve;
        float expectedKeyPosition;
    };

    // With a zero curve the key position is linear, (note − 60) / 60: 72 gives 0.2, 0 gives −1 and
    // 120 gives 1. Other curves bend that linear value with applyCurve, 90 starting from 0.5 and
    // 30 from −0.5.
    const Case cases[] = {
        { 72, 0.0f, 0.2f },
        { 0, 0.0f, -1.0f },
        { 60, 0.0f, 0.0f },
        { 120, 0.0f, 1.0f },
        { 90, 0.5f, applyCurve (0.5f, 0.5f) },
        { 30, -0.5f, applyCurve (-0.5f, -0.5f) },
    };

    for (const auto& c : cases)
    {
        NotesState state;
        // keyboardCurve is read through a pointer, here to the case's own value.
        state.keyboardCurve = &c.keyboardCurve;
        state.addNote (c.note, 100, 0, 0);

        EXPECT_FLOAT_EQ (state.notes.back().keyPosition, c.expectedKeyPosition) << "note " << c.note;
        // No dispatchProvider is set, so the dispatch value stays 0.
        EXPECT_EQ (state.notes.back().dispatchValue, 0.0f);
    }

    NotesState state;
    const float dispatchCurve = 0.3f;
    std::vector<int> counts;
    state.dispatchCurve = &dispatchCurve;
    // The provider gets the number of keys already held and returns a value that addNote bends
    // with dispatchCurve.
    state.dispatchProvider = [&counts] (int heldCount)
    {
        counts.push_back (heldCount);
        return 0.25f * static_cast<float> (heldCount);
    };

    state.addNote (60, 100, 0, 0);
    state.addNote (62, 100, 0, 0);
    state.addNote (60, 100, 0, 0);

    // The first two presses pass 0 and 1; re-pressing 60 passes 1, not 2, because the re-pressed
    // key is not counted among those already held.
    EXPECT_EQ (counts, (std::vector<int>{ 0, 1, 1 }));
    // After the re-press notes[0] is 62, whose provider value was 0.25 × 1.
    EXPECT_FLOAT_EQ (state.notes[0].dispatchValue, applyCurve (0.25f, dispatchCurve));
}

TEST (NotesStateTest, OffsetsAreStoredWithinTheBlockRange)
{
    // Offsets are clamped to 0 through 8192: −5 becomes 0 and 9000 becomes 8192.
    const std::pair<int, int> cases[] = { { -5, 0 }, { 0, 0 }, { 100, 100 }, { 8192, 8192 }, { 9000, 8192 } };

    for (const auto& [offset, expected] : cases)
    {
        NotesState state;
        state.addNote (60, 100, 0, offset);
        EXPECT_EQ (state.notes.back().offset, expected) << offset;
    }
}

TEST (NotesStateTest, AddingAndRemovingNotesNeverAllocatesEvenWhenFull)
{
    NotesState state;
    // Counting starts after construction, so only the press, pedal and release calls are measured.
    ScopedAllocationCounter allocations;

    // Each of the 17 passes presses all 128 keys again on the same channel (note % 16), so the
    // list fills to 128 entries and every later press moves an entry to the end.
    for (int offset = 0; offset < 17; ++offset)
        for (unsigned note = 0; note < 128; ++note)
            state.addNote (note, 100, static_cast<int> (note % 16), offset);

    state.setSustain (true);
    state.removeNote (64, false);
    state.setSustain (false);

    for (unsigned note = 0; note < 128; ++note)
        state.removeNote (static_cast<int> (note), false);

    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_TRUE (state.notes.empty());
}

TEST (NotesStateTest, TwoInstancesAddingNotesAtOnceNeverShareAStamp)
{
    constexpr int notesPerThread = 20000;
    std::vector<uint64_t> stamps[2];

    // Each thread owns its own NotesState, yet all stamps must be distinct across both and
    // increasing within one, so the stamp source is shared between instances and works across
    // threads.
    const auto play = [] (std::vector<uint64_t>& out)
    {
        NotesState state;

        for (int i = 0; i < notesPerThread; ++i)
        {
            state.addNote (static_cast<unsigned> (i % 128), 100, 0, 0);
            out.push_back (state.notes.back().order);
        }
    };

    std::thread first (play, std::ref (stamps[0]));
    std::thread second (play, std::ref (stamps[1]));
    first.join();
    second.join();

    std::set<uint64_t> all (stamps[0].begin(), stamps[0].end());
    all.insert (stamps[1].begin(), stamps[1].end());

    EXPECT_EQ (all.size(), 2u * notesPerThread);
    EXPECT_TRUE (std::is_sorted (stamps[0].begin(), stamps[0].end()));
}

TEST (NotesStateArpeggiatorOutTest, AcknowledgingEmptiesTheStateOrAppliesThePendingReleases)
{
    for (const bool clearOnAcknowledge : { true, false })
    {
        // A separate output state that takes note-offs as queued releases.
        NotesStateArpeggiatorOut out;
        out.clearOnAcknowledge = clearOnAcknowledge;
        out.addNote (60, 100, 4, 10);
        out.addNote (64, 100, 4, 10);
        const auto sounding60 = out.notes.front();

        // addRelease appends a note-off entry for the copied note, with velocity 0, offset 200 and
        // the original's order stamp, and sets changed.
        out.addRelease (sounding60, 200);

        ASSERT_EQ (out.notes.size(), 3u);
        EXPECT_EQ (out.notes.back().velocity, 0);
        EXPECT_EQ (out.notes.back().offset, 200);
        EXPECT_EQ (out.notes.back().order, sounding60.order);
        EXPECT_TRUE (out.changed);

        // Acknowledging clears changed and the release queue; with clearOnAcknowledge the whole
        // list goes, otherwise the queued release removes 60 and its note-off entry, leaving 64.
        out.acknowledgeChanges();

        EXPECT_FALSE (out.changed);
        EXPECT_TRUE (out.pendingReleases.empty());

        if (clearOnAcknowledge)
        {
            EXPECT_TRUE (out.notes.empty());
            EXPECT_TRUE (out.sortedNotes.empty());
        }
        else
        {
            EXPECT_EQ (heldNumbers (out), (std::vector<unsigned>{ 64 }));
            EXPECT_EQ (out.sortedNotes, (std::vector<unsigned>{ 64 }));
        }
    }
}

/*
 * Keeps the held MIDI notes in press order, next to a sorted set of their distinct note numbers,
 * with sustain-pedal handling and a changed flag for a reader. addNote stamps a record, appends it
 * and inserts its number. removeNote, removeChannel and setSustain erase records through
 * eraseRecordsWhere, which records the last note let go when the list empties; a number leaves
 * sortedNotes only once no record of it remains. The arpeggiator output appends release records
 * and applies the queued releases in acknowledgeChanges, where a record leaves only if its stamp
 * is no later than the one the release captured.
 */
#include "engine/midi/NotesState.h"

#include "core/parameters/CurveBend.h"

#include <algorithm>
#include <atomic>

namespace
{
// Before bending, key position is (note - 60) / 60: note 72 gives 0.2, note 0 gives -1 and note
// 120 gives 1.
constexpr float middleC = 60.0f;
constexpr float keyPositionSpan = 60.0f;

/** Every state of every instance stamps its notes from this counter; being atomic, two
    instances adding notes on two audio threads at once never hand out one stamp twice. */
std::atomic<uint64_t> noteCounter{ 1 };

// A null curve pointer or an amount of exactly 0 returns the value unbent, so applyCurve runs only
// for a real curve.
float bend (float value, const float* curveAmount) noexcept
{
    if (curveAmount != nullptr && *curveAmount != 0.0f)
        return applyCurve (value, *curveAmount);

    return value;
}
} // namespace

// Erases in one pass and advances only past records it keeps. The last-released note and channel
// change only when an erase leaves the list empty, so they name the note that emptied it.
template <typename Predicate>
void NotesState::eraseRecordsWhere (Predicate&& picks)
{
    for (auto n = notes.begin(); n != notes.end();)
    {
        if (! picks (*n))
        {
            ++n;
            continue;
        }

        const auto note = static_cast<int> (n->note);
        const auto channel = n->channel;
        n = notes.erase (n);

        if (notes.empty())
        {
            lastReleasedNote = note;
            lastReleasedChannel = channel;
        }
    }
}

NotesState::NotesState()
{
    notes.reserve (static_cast<size_t> (maxNotes));
    sortedNotes.reserve (static_cast<size_t> (maxNotes));
}

void NotesState::addNote (unsigned note, int velocity, int channel, int offset)
{
    // The old record with the same note, channel and offset goes first, so restriking a key frees
    // its own slot even when the list is full.
    notes.erase (std::remove_if (notes.begin(),
                                 notes.end(),
                                 [note, channel, offset] (const HeldNote& n)
                                 { return n.note == note && n.channel == channel && n.offset == offset; }),
                 notes.end());

    // A note beyond maxNotes is dropped without setting changed.
    if (notes.size() >= static_cast<size_t> (maxNotes))
        return;

    HeldNote record;
    record.note = note;
    record.velocity = velocity;
    record.channel = channel;
    record.keyPosition = bend ((static_cast<float> (note) - middleC) / keyPositionSpan, keyboardCurve);
    // The provider is asked with the count held before this note, so the first note gets
    // dispatchProvider(0).
    record.dispatchValue = dispatchProvider ? bend (dispatchProvider (static_cast<int> (notes.size())), dispatchCurve) : 0.0f;
    record.offset = std::clamp (offset, 0, maxOffset);
    // The atomic fetch_add hands out distinct stamps. They start at 1, so the 0 that lastOrderOf
    // returns for a missing note never equals a real stamp.
    record.order = noteCounter.fetch_add (1, std::memory_order_relaxed);
    record.released = false;

    notes.push_back (record);
    insertSorted (note);
    changed = true;
}

void NotesState::removeNote (int note, bool force, int channel)
{
    const auto picks = [note, channel] (const HeldNote& n)
    { return static_cast<int> (n.note) == note && (channel == anyChannel || n.channel == channel); };

    // Under the pedal without force the records stay and changed is left unset; setSustain(false)
    // removes them later.
    if (sustain && ! force)
    {
        for (auto& n : notes)
            if (picks (n))
                n.released = true;

        return;
    }

    eraseRecordsWhere (picks);

    // Note numbers are unsigned, so a negative note matched no record, and it is kept out of the
    // unsigned cast.
    if (note >= 0)
        eraseSortedIfGone (static_cast<unsigned> (note));

    // changed is set even when no record matched.
    changed = true;
}

int NotesState::removeChannel (int channel, bool force)
{
    int letGo = 0;

    for (auto& n : notes)
    {
        // Flagged records are skipped, so a note let go under the pedal is not counted a second
        // time.
        if (n.channel != channel || n.released)
            continue;

        ++letGo;

        if (sustain && ! force)
            n.released = true;
    }

    if (sustain && ! force)
        return letGo;

    const auto before = notes.size();

    // This pass takes every record on the channel, flagged or not, and checks sortedNotes per note
    // because another channel may still hold it.
    for (auto n = notes.begin(); n != notes.end();)
    {
        if (n->channel != channel)
        {
            ++n;
            continue;
        }

        const auto note = n->note;
        n = notes.erase (n);

        if (notes.empty())
        {
            lastReleasedNote = static_cast<int> (note);
            lastReleasedChannel = channel;
        }

        eraseSortedIfGone (note);
    }

    // Unlike removeNote, this sets changed only when something was erased.
    changed = changed || notes.size() != before;
    return letGo;
}

void NotesState::setSustain (bool on)
{
    sustain = on;

    if (on)
        return;

    // Only the records let go under the pedal leave: the same note held on another channel
    // stays with its key. Each note is let go once, in list order.
    while (true)
    {
        // Each pass erases every flagged record of the first flagged note, on any channel; each
        // pass removes at least one record, so the loop ends.
        const auto flagged = std::find_if (notes.begin(), notes.end(), [] (const HeldNote& n)
                                           { return n.released; });

        if (flagged == notes.end())
            break;

        const auto note = flagged->note;
        eraseRecordsWhere ([note] (const HeldNote& n)
                           { return n.note == note && n.released; });
        eraseSortedIfGone (note);
        changed = true;
    }
}

void NotesState::acknowledgeChanges()
{
    changed = false;
}

void NotesState::clear()
{
    notes.clear();
    sortedNotes.clear();
    sustain = false;
    changed = true;
}

bool NotesState::appendRecord (const HeldNote& record)
{
    // sortedNotes and changed are left to the caller.
    if (notes.size() >= static_cast<size_t> (maxNotes))
        return false;

    notes.push_back (record);
    return true;
}

uint64_t NotesState::lastOrderOf (unsigned note) const noexcept
{
    // Searches from the back, so among several records of the note the one appended last gives the
    // stamp.
    for (auto n = notes.rbegin(); n != notes.rend(); ++n)
        if (n->note == note)
            return n->order;

    return 0;
}

bool NotesState::isSorted (unsigned note) const noexcept
{
    // Correct only because insertSorted keeps sortedNotes ascending and distinct.
    return std::binary_search (sortedNotes.begin(), sortedNotes.end(), note);
}

void NotesState::eraseRecordsOf (int note, uint64_t upToOrder)
{
    // With records of a note stamped 5 and 9, upToOrder 7 erases only the first.
    eraseRecordsWhere ([note, upToOrder] (const HeldNote& n)
                       { return static_cast<int> (n.note) == note && n.order <= upToOrder; });
}

void NotesState::eraseSortedIfGone (unsigned note)
{
    if (std::none_of (notes.begin(), notes.end(), [note] (const HeldNote& n)
                      { return n.note == note; }))
        eraseSorted (note);
}

void NotesState::eraseSorted (unsigned note)
{
    const auto found = std::lower_bound (sortedNotes.begin(), sortedNotes.end(), note);

    if (found != sortedNotes.end() && *found == note)
        sortedNotes.erase (found);
}

void NotesState::insertSorted (unsigned note)
{
    const auto place = std::lower_bound (sortedNotes.begin(), sortedNotes.end(), note);

    // Inserting only when absent keeps one entry per number, however many channels hold it.
    if (place == sortedNotes.end() || *place != note)
        sortedNotes.insert (place, note);
}

//==============================================================================
NotesStateArpeggiatorOut::NotesStateArpeggiatorOut()
{
    // With this reservation, addRelease's size-below-capacity check bounds the queue without
    // reallocating.
    pendingReleases.reserve (static_cast<size_t> (maxNotes));
}

void NotesStateArpeggiatorOut::acknowledgeChanges()
{
    // pendingReleases is left alone because addRelease queues nothing while this flag is set;
    // lastReleasedNote is kept.
    if (clearOnAcknowledge)
    {
        notes.clear();
        sortedNotes.clear();
        sustain = false;
        changed = false;
        return;
    }

    for (const auto& release : pendingReleases)
    {
        const auto note = release.note;

        if (sustain)
        {
            for (auto& n : notes)
                if (static_cast<int> (n.note) == note && n.order <= release.order)
                    n.released = true;

            continue;
        }

        // A note struck again after its release has a larger stamp and stays. The release record
        // carries the stamp of the note it released, so it leaves with that note.
        eraseRecordsOf (note, release.order);

        if (note >= 0)
            eraseSortedIfGone (static_cast<unsigned> (note));
    }

    pendingReleases.clear();
    changed = false;
}

void NotesStateArpeggiatorOut::addRelease (const HeldNote& source, int sampleIndex)
{
    HeldNote record;
    record.note = source.note;
    record.velocity = 0;
    record.channel = source.channel;
    record.keyPosition = source.keyPosition;
    record.dispatchValue = source.dispatchValue;
    record.offset = std::clamp (sampleIndex, 0, maxOffset);
    // The release reuses the stamp of the newest record of the note; with no such record it is 0,
    // and the pending release then removes only order-0 records.
    record.order = lastOrderOf (source.note);
    record.released = false;

    // The release is queued even when the record finds no room, so the note never hangs.
    appendRecord (record);
    changed = true;

    // When the queue is full, the release record stays in notes and its note is not removed at
    // acknowledgement.
    if (! clearOnAcknowledge && pendingReleases.size() < pendingReleases.capacity())
        pendingReleases.push_back ({ static_cast<int> (source.note), record.order });
}

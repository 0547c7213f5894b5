#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

/** One held note: what was pressed, where on the keyboard it lies, and when it started. */
struct HeldNote
{
    /** MIDI note number; the arpeggiator may add octaves above 127. */
    unsigned note = 0;
    /** 1..127 for a pressed note; 0 marks a release record in the arpeggiator's output. */
    int velocity = 0;
    /** MIDI channel 0..15. */
    int channel = 0;
    /** (note - 60) / 60, bent by the keyboard curve. */
    float keyPosition = 0.0f;
    /** The dispatch provider's value for the number of notes already held, bent by the dispatch curve. */
    float dispatchValue = 0.0f;
    /** Sample offset inside the current block at which the note starts, 0..maxOffset. */
    int offset = 0;
    /** Stamp from the note counter; a later note has a larger stamp. */
    uint64_t order = 0;
    /** The key was let go while the sustain pedal was down. */
    bool released = false;
};

/** The MIDI notes that are held, in the order they were pressed, with a sorted set of their
    note numbers, the sustain pedal and the last note let go. Readers look at changed and
    acknowledge what they have seen.

    All storage is sized at construction for the most notes the product can hold (128 keys on
    16 channels), so adding a note never allocates; a note beyond that is dropped.
    No lock: one thread at a time may use a state. */
class NotesState
{
public:
    /** The most records a state holds: 128 keys on each of 16 MIDI channels. */
    static constexpr int maxNotes = 128 * 16;
    /** The largest start offset stored, in samples. */
    static constexpr int maxOffset = 8192;
    /** The note a state reports as last released before any release. */
    static constexpr int initialLastReleasedNote = 60;
    /** A removal that names no channel takes the note from every channel. */
    static constexpr int anyChannel = -1;

    NotesState();
    virtual ~NotesState() = default;

    NotesState (const NotesState&) = delete;
    NotesState& operator= (const NotesState&) = delete;

    /** Stores a pressed note; a record of the same note on the same channel at the same
        offset is replaced and the new one goes to the end of the list. The same note held on
        another channel is another key, and stays. */
    void addNote (unsigned note, int velocity, int channel, int offset);

    /** A note-off: lets go of the note on its channel only (every channel with anyChannel).
        Without force, a held sustain pedal keeps the note and only flags it released. */
    void removeNote (int note, bool force, int channel = anyChannel);

    /** Lets go of every note held on a MIDI channel, as a note-off for each would, and
        returns how many of them were still held by their keys: a note already let go under
        the pedal had its note-off counted then. Without force a held sustain pedal keeps
        them, flagged released. */
    int removeChannel (int channel, bool force);

    /** The sustain pedal; lifting it lets go of every note flagged released. */
    void setSustain (bool on);

    /** Called by the reader once it has read a changed state. */
    virtual void acknowledgeChanges();

    /** Empties both collections, lifts the pedal and sets changed (all-notes-off). */
    void clear();

    /** Appends a record as it stands, without replacing, bending or stamping it; false when
        the state is full. */
    bool appendRecord (const HeldNote& record);

    /** The order stamp of the last record of the note in the list, 0 when there is none. */
    uint64_t lastOrderOf (unsigned note) const noexcept;

    /** Whether the note number is in sortedNotes. */
    bool isSorted (unsigned note) const noexcept;

    //==============================================================================
    int lastReleasedNote = initialLastReleasedNote;
    int lastReleasedChannel = 0;
    bool sustain = false;
    /** Curve amount for keyPosition, or null; set by the owner. */
    const float* keyboardCurve = nullptr;
    /** Curve amount for dispatchValue, or null; set by the owner. */
    const float* dispatchCurve = nullptr;
    /** Returns the dispatch value for a count of held notes; empty gives 0. */
    std::function<float (int)> dispatchProvider;
    /** Held notes in the order they were added. */
    std::vector<HeldNote> notes;
    /** The distinct held note numbers, ascending; a note released under sustain stays. */
    std::vector<unsigned> sortedNotes;
    /** Something changed that the reader must see. */
    bool changed = false;

protected:
    /** Erases every record of the note (those up to an order stamp, when one is given),
        keeping track of the last note let go. */
    void eraseRecordsOf (int note, uint64_t upToOrder = std::numeric_limits<uint64_t>::max());
    /** Erases the records the predicate picks, keeping track of the last note let go. */
    template <typename Predicate>
    void eraseRecordsWhere (Predicate&& picks);
    /** Takes the note out of sortedNotes once no record of it is left. */
    void eraseSortedIfGone (unsigned note);
    void eraseSorted (unsigned note);
    void insertSorted (unsigned note);
};

/** The arpeggiator's output: the notes it sounds plus the releases it emitted, which leave
    the state when the reader acknowledges them. */
class NotesStateArpeggiatorOut final : public NotesState
{
public:
    NotesStateArpeggiatorOut();

    void acknowledgeChanges() override;

    /** Adds the release record of a sounding note and, unless the state empties itself on
        acknowledgement, queues the note for removal. */
    void addRelease (const HeldNote& source, int sampleIndex);

    /** true: acknowledging empties the whole state; false: it applies the pending releases. */
    bool clearOnAcknowledge = true;
    /** A note number whose release was emitted, with the order stamp of the note it let go. */
    struct PendingRelease
    {
        int note = 0;
        uint64_t order = 0;
    };

    /** Releases emitted, whose notes leave at the next acknowledgement; a note struck again
        after its release, in the same block, stays. */
    std::vector<PendingRelease> pendingReleases;
};

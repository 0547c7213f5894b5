/*
 * Assigns held MIDI notes to a fixed set of voice slots and renders those slots block by block.
 * assignNotes runs only when the NotesState has changed. It first takes any pending poly/mono
 * switch. In poly mode it spreads notes over the slots and then lets the reserve choke the oldest
 * sounding slot; in mono mode it drives slot 0 alone with last-note priority. It ends by marking
 * the newest gated slot as the focus. render takes the poly/mono switch too, renders the channel
 * ramps once into channelFrames (read by every slot through pointers set in prepare) and then each
 * active slot's notes; renderPitches follows after modulation. PitchPolySynth adds ramped mod
 * wheel and pitch bend, destinations published from any thread through a change counter, and LFO
 * and sequencer signals that each slot either renders itself or copies from slot 0.
 */
#include "engine/synth/PolySynth.h"

#include "core/parameters/ParameterIndex.h"
#include "engine/synth/PitchMonoSynth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Whole samples a ramp of the given length spans, floored and never below zero: 0.02 s at 48000 Hz
// gives 960 samples, 0.045 s gives 2160.
uint64_t rampLength (double seconds, double sampleRate) noexcept
{
    return static_cast<uint64_t> (std::max (0.0, std::floor (sampleRate * seconds)));
}
} // namespace

template <typename Voice>
PolySynth<Voice>::PolySynth (ParameterBufferList* buffers, ParameterList*)
    : modWheelRamp (std::make_unique<LinearRamp> (0.0f))
    , pitchBendRamp (std::make_unique<LinearRamp> (0.0f))
    , channelRamps (std::make_unique<ChannelRampSet> (defaultSampleRate))
    , parameterBuffers (buffers)
    , used (defaultVoiceCount, false)
{
    // assignMono takes this capacity as its cap on events per assignment, so its push_back stays
    // within the reserved storage.
    monoEvents.reserve (Voice::maxPendingNotes);

    // One slot per voiceCount, each given its index. The index later picks the slot's own
    // parameter buffer copy and decides which slot renders the signals the slots share.
    for (uint64_t i = 0; i < voiceCount; ++i)
    {
        slots.push_back (std::make_unique<Voice>());
        slots.back()->setup (static_cast<int64_t> (i), buffers);
    }
}

template <typename Voice>
PolySynth<Voice>::~PolySynth() = default;

template <typename Voice>
void PolySynth<Voice>::prepare (int newNumChannels, double newSampleRate)
{
    // The channel ramps and channelFrames belong to this object; every slot gets raw pointers to
    // them below, so both must outlive the slots' use of them.
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    channelRamps->setSampleRate (newSampleRate);

    for (auto& slot : slots)
    {
        slot->prepare (newNumChannels, newSampleRate);
        slot->channelRamps = channelRamps.get();
        slot->channelFrames = &channelFrames;
    }
}

template <typename Voice>
void PolySynth<Voice>::reset()
{
    // Unlike silenceAllSlots, this leaves each slot's notes in place.
    for (auto& slot : slots)
        slot->reset();
}

template <typename Voice>
void PolySynth<Voice>::silenceAllSlots() noexcept
{
    for (auto& slot : slots)
    {
        // forgetNotes follows reset, so the stopped slot has nothing queued that could start it
        // again.
        slot->reset();
        slot->forgetNotes();
    }
}

template <typename Voice>
void PolySynth<Voice>::chokeChannel (int channel, const NotesState& held) noexcept
{
    for (auto& slot : slots)
    {
        // Skips slots on another channel and slots already silent, meaning gate off and envelope
        // idle.
        if (slot->channel != channel || (! slot->isGateOn() && slot->isEnvelopeIdle()))
            continue;

        // The same note held on another channel sounds on in the slot.
        const auto note = slot->currentNote.note;

        if (slot->isGateOn() && std::any_of (held.notes.begin(), held.notes.end(), [note, channel] (const HeldNote& n)
                                             { return n.note == note && n.channel != channel && n.velocity != 0; }))
            continue;

        // Only a gated slot needs a queued note-off; release() then applies to any slot still
        // ringing, including one already in its release tail.
        if (slot->isGateOn())
            releaseSlot (*slot);

        slot->release();
    }
}

template <typename Voice>
void PolySynth<Voice>::updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept
{
    for (auto& slot : slots)
        slot->updateTransport (position, state, sampleOffset);
}

template <typename Voice>
void PolySynth<Voice>::setPolyMode (bool shouldBePoly) noexcept
{
    // Only the flag is written here; takePolyMode applies it on the audio thread.
    requestedPolyMode.store (shouldBePoly, std::memory_order_relaxed);
}

template <typename Voice>
void PolySynth<Voice>::takePolyMode() noexcept
{
    // Called from both render and assignNotes; the first to see a change applies it, and later
    // calls return early.
    const auto requested = requestedPolyMode.load (std::memory_order_relaxed);

    if (requested == polyMode)
        return;

    // Switching releases gated slots from index 1 on; their queued note-offs end them at the next
    // render.
    polyMode = requested;

    // Slot 0 keeps sounding into the new mode.
    for (uint64_t i = 1; i < slots.size(); ++i)
        if (slots[i]->isGateOn())
            releaseSlot (*slots[i]);
}

template <typename Voice>
void PolySynth<Voice>::setModWheel (float value) noexcept
{
    // Posting only on change keeps a repeated controller value from re-posting the target the ramp
    // already heads for.
    if (value != modWheelRamp->getTarget())
        modWheelRamp->postTarget (value);
}

template <typename Voice>
void PolySynth<Voice>::setPitchBend (float value) noexcept
{
    if (value != pitchBendRamp->getTarget())
        pitchBendRamp->postTarget (value);
}

template <typename Voice>
void PolySynth<Voice>::renderChannelControllers (int numSamples) noexcept
{
    const auto n = static_cast<uint64_t> (numSamples);
    // Rendered once for the whole block, before any slot renders, because the slots read these
    // frames through the pointer set in prepare.
    channelRamps->renderAll (n, channelFrames.values);
    channelFrames.numSamples = n;
}

template <typename Voice>
void PolySynth<Voice>::render (int numSamples) noexcept
{
    // Clamped to 0..maxBlockSize, so a negative count renders nothing and a larger one cannot
    // overrun block-sized buffers.
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    // Taken here too, so a mode switch lands at the next block even when no notes changed.
    takePolyMode();
    renderChannelControllers (n);

    for (auto& slot : slots)
    {
        // Stored so that renderPitches, and PitchPolySynth's isAwake, use the same decision later
        // in the block.
        slot->active = slot->isActive (n);

        // Only a rendered note writes note starts: a slot silent since its last fill still
        // holds its zeros.
        if (slot->clearNoteStarts < n)
            std::fill (slot->signals->noteStarts.data.get(), slot->signals->noteStarts.data.get() + n, 0.0f);

        if (! slot->active)
        {
            // clearNoteStarts counts the leading samples known to be zero. After a silent
            // 256-sample block it is 256, so a later 128-sample block skips the fill; a 512-sample
            // block fills 512 and raises it to 512.
            slot->clearNoteStarts = std::max (slot->clearNoteStarts, n);
            slot->restFor (n);
            continue;
        }

        // An active slot may write note starts, so nothing is known zero any more.
        slot->clearNoteStarts = 0;

        // The glide catches up before the block's notes are rendered.
        slot->catchUpGlide();
        slot->renderNotes (n);
    }
}

template <typename Voice>
void PolySynth<Voice>::renderPitches (int numSamples) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);

    for (auto& slot : slots)
    {
        if (! slot->active)
            continue;

        // Each slot glides over its own copy of MidiGlide, picked by its index; without a
        // parameter buffer list the glide pointer is null.
        const auto* glide = parameterBuffers != nullptr ? parameterBuffers->getReadBuffer (static_cast<uint64_t> (slot->index), ParameterIndex::MidiGlide) : nullptr;
        slot->renderPitch (n, glide, pitchBendBuffer.data.get());
    }
}

template <typename Voice>
void PolySynth<Voice>::releaseSlot (Voice& slot) noexcept
{
    // Velocity 0 marks the event as a release, and it is set on currentNote itself so the slot's
    // record shows the note as released as well.
    slot.currentNote.velocity = 0;
    auto noteOff = slot.currentNote;
    // The note-off is due now, not at the sample where its note once started.
    noteOff.offset = 0;
    slot.queueNote (noteOff);
    // The counter grows by one at each release, so a lower stamp means an earlier release;
    // assignPoly steals the unused slot with the lowest stamp.
    slot.releaseStamp = releaseCounter++;
}

template <typename Voice>
void PolySynth<Voice>::hand (Voice& slot, const NotesState& notes, unsigned note) noexcept
{
    // Every record of the note is queued, presses and releases from any channel, in the order
    // NotesState holds them; the last record becomes currentNote.
    const HeldNote* last = nullptr;
    // Keys of the note pressed before the one the slot started last were started with it.
    const auto sounds = slot.isGateOn() && slot.currentNote.note == note;

    for (const auto& record : notes.notes)
    {
        if (record.note != note)
            continue;

        auto event = record;

        // A note the slot has already started comes again only to keep the slot; it is due
        // now, not at the offset of the block it started in. Its release, carrying the same
        // order, is due where it falls.
        if (event.velocity != 0 && (event.order == slot.triggeredOrder || (sounds && event.order < slot.triggeredOrder)))
        {
            // Example: a slot triggered by order 7 gets the order-7 press again with offset 0. An
            // order-5 press of the same note, while the slot sounds it, is sent as order 7 at
            // offset 0. Releases keep their own order and offset.
            event.offset = 0;
            event.order = slot.triggeredOrder;
        }

        slot.queueNote (event);
        last = &record;
    }

    if (last != nullptr)
    {
        // currentNote takes the latest record of the note, which may be a release, and the slot
        // takes that record's channel.
        slot.currentNote = *last;
        slot.channel = last->channel;
    }
}

template <typename Voice>
void PolySynth<Voice>::play (Voice& slot, const HeldNote& event, const HeldNote& record) noexcept
{
    // event and record differ only where assignMono moves a returning note's offset; the slot
    // keeps the unmoved record.
    slot.queueNote (event);
    slot.currentNote = record;
    slot.channel = record.channel;
}

template <typename Voice>
void PolySynth<Voice>::assignNotes (NotesState& notes) noexcept
{
    if (! notes.changed)
        return;

    // Taken before choosing a mode, so notes are assigned under the requested mode.
    takePolyMode();

    if (polyMode)
        assignPoly (notes);
    else
        assignMono (notes);

    // What either mode has seen is not new to a later assignment in mono mode, which so
    // never plays again a note held since before it was switched on.
    for (const auto& record : notes.notes)
        seenOrder = std::max (seenOrder, record.order);

    // The focus is chosen after either mode has assigned its notes.
    chooseFocus();
    notes.acknowledgeChanges();
}

template <typename Voice>
void PolySynth<Voice>::assignPoly (NotesState& notes) noexcept
{
    // used marks slots given a note in this call, so the later searches skip them.
    std::fill (used.begin(), used.end(), false);

    // Each note is handed by its first record in notes.notes.
    for (const auto note : notes.sortedNotes)
    {
        const auto first = std::find_if (notes.notes.begin(), notes.notes.end(), [note] (const HeldNote& n)
                                         { return n.note == note; });

        // A note kept only in the sorted set has no record to play.
        if (first == notes.notes.end())
            continue;

        // slots.size() means no slot chosen yet. Each search runs only while none is chosen, which
        // ranks them: first the slot triggered by this record's order, then a gated slot sounding
        // the same note that was triggered later, then an idle slot, then a steal.
        auto chosen = slots.size();

        for (size_t i = 0; i < slots.size() && chosen == slots.size(); ++i)
            if (slots[i]->triggeredOrder == first->order)
                chosen = i;

        // The slot that sounds the note keeps it while a key it has played is held: a key let
        // go on one channel leaves the same note held since before on another sounding on,
        // not started anew.
        for (size_t i = 0; i < slots.size() && chosen == slots.size(); ++i)
            if (! used[i] && slots[i]->isGateOn() && slots[i]->currentNote.note == note && first->order < slots[i]->triggeredOrder)
                chosen = i;

        for (size_t i = 0; i < slots.size() && chosen == slots.size(); ++i)
            if (! used[i] && slots[i]->isEnvelopeIdle())
                chosen = i;

        if (chosen == slots.size())
        {
            // With no free or matching slot, the unused slot released earliest is stolen: with
            // stamps 4, 9 and 2, the slot stamped 2.
            auto oldest = std::numeric_limits<int>::max();

            for (size_t i = 0; i < slots.size(); ++i)
            {
                if (! used[i] && slots[i]->releaseStamp < oldest)
                {
                    oldest = slots[i]->releaseStamp;
                    chosen = i;
                }
            }
        }

        // Every slot is already used in this call, so the note gets no slot in this assignment.
        if (chosen == slots.size())
            continue;

        used[chosen] = true;
        hand (*slots[chosen], notes, note);
    }

    // The reserve runs before the leftover releases, so it counts slots still gated from before.
    applyReserve (notes);

    // A gated slot that got no note in this call has lost its key.
    for (size_t i = 0; i < slots.size(); ++i)
        if (! used[i] && slots[i]->isGateOn())
            releaseSlot (*slots[i]);
}

template <typename Voice>
void PolySynth<Voice>::applyReserve (NotesState& notes) noexcept
{
    // Counts slots whose envelope is not idle, release tails included.
    uint64_t soundingCount = 0;

    for (const auto& slot : slots)
        if (! slot->isEnvelopeIdle())
            ++soundingCount;

    // With 11 slots and a reserve of 3, 7 sounding slots return here, while 8 or more choke one.
    if (soundingCount + reserveSlots < voiceCount)
        return;

    // A slot given a note in this very call counts by that note's age, so that a key
    // pressed while every slot still rings is never the one choked.
    const auto ageOf = [this] (size_t i)
    { return used[i] ? slots[i]->currentNote.order : slots[i]->triggeredOrder; };

    auto chosen = slots.size();

    // Picks the sounding slot with the lowest age; on a tie the lower index stays chosen.
    for (size_t i = 0; i < slots.size(); ++i)
        if (! slots[i]->isEnvelopeIdle() && (chosen == slots.size() || ageOf (i) < ageOf (chosen)))
            chosen = i;

    if (chosen == slots.size())
        return;

    auto& slot = *slots[chosen];

    if (slot.isGateOn())
        releaseSlot (slot);

    slot.release();
    // The choked slot's note is removed from notes through removeNote.
    notes.removeNote (static_cast<int> (slot.currentNote.note), true);
}

template <typename Voice>
void PolySynth<Voice>::assignMono (NotesState& notes) noexcept
{
    auto& slot = *slots.front();

    // With no notes held, slot 0 gets a note-off for the last released note on its channel; a
    // negative last note becomes note 0.
    if (notes.notes.empty())
    {
        HeldNote noteOff;
        noteOff.note = static_cast<unsigned> (std::max (notes.lastReleasedNote, 0));
        noteOff.velocity = 0;
        noteOff.channel = notes.lastReleasedChannel;
        play (slot, noteOff, noteOff);
        return;
    }

    // The notes new to the slot and the releases, in the order they fall, so that notes
    // that start and end within one block are each heard where they fall, a note released
    // before the next starts detached, whatever the block. Under a flood the newest are the
    // ones taken, so that the last note still sounds.
    monoEvents.clear();
    const auto isEvent = [this] (const HeldNote& record)
    { return record.velocity == 0 || record.order > seenOrder; };
    const auto count = static_cast<size_t> (std::count_if (notes.notes.begin(), notes.notes.end(), isEvent));
    // Example: 10 events against a capacity of 8 gives a surplus of 2, so the first two events are
    // skipped and the last eight kept.
    auto surplus = count - std::min (count, monoEvents.capacity());

    for (size_t i = 0; i < notes.notes.size(); ++i)
    {
        if (! isEvent (notes.notes[i]))
            continue;

        if (surplus > 0)
            --surplus;
        else
            monoEvents.push_back (i);
    }

    // Stable, so that events at one sample keep the order they came in.
    for (size_t i = 1; i < monoEvents.size(); ++i)
        for (size_t j = i; j > 0 && notes.notes[monoEvents[j - 1]].offset > notes.notes[monoEvents[j]].offset; --j)
            std::swap (monoEvents[j - 1], monoEvents[j]);

    // 0 stands for no note playing, so a gate that is off matches no release.
    auto playing = slot.isGateOn() ? slot.currentNote.order : uint64_t{ 0 };
    // The offset of the last release that ended the slot's note; it stays 0 if none did, so a
    // returning note then starts at the block's start.
    auto releasedAt = 0;

    for (const auto i : monoEvents)
    {
        const auto& record = notes.notes[i];

        // A release ends the slot's note only if it is the one the slot plays.
        if (record.velocity == 0 && (playing == 0 || record.order != playing))
            continue;

        // Both presses and the release of the playing note are queued on slot 0.
        play (slot, record, record);

        // After a press its order plays; after a release nothing does.
        playing = record.velocity != 0 ? record.order : 0;

        if (record.velocity == 0)
            releasedAt = record.offset;
    }

    // Last-note priority: when the note the slot played has gone while others are held, it
    // returns to the newest of them, where the note it leaves ended.
    const auto released = [&notes] (uint64_t order)
    {
        // An order counts as released when any release record carries it.
        return std::any_of (notes.notes.begin(), notes.notes.end(), [order] (const HeldNote& n)
                            { return n.velocity == 0 && n.order == order; });
    };
    const auto held = [&notes, &released] (uint64_t order)
    {
        // An order counts as held only with a press record and no release record of the same
        // order.
        return std::any_of (notes.notes.begin(), notes.notes.end(), [order] (const HeldNote& n)
                            { return n.velocity != 0 && n.order == order; }) &&
               ! released (order);
    };

    // The played note is still held, so there is no return.
    if (playing != 0 && held (playing))
        return;

    // Walks the records from the end and returns to the first press whose order has no release.
    for (auto record = notes.notes.rbegin(); record != notes.notes.rend(); ++record)
    {
        if (record->velocity == 0 || released (record->order))
            continue;

        auto event = *record;
        // The returning note starts at the offset where the released note ended, while the
        // unchanged record becomes currentNote.
        event.offset = releasedAt;
        play (slot, event, *record);
        return;
    }
}

template <typename Voice>
void PolySynth<Voice>::chooseFocus() noexcept
{
    // The gated slot with the highest nonzero note order wins.
    Voice* newest = nullptr;

    for (auto& slot : slots)
        if (slot->isGateOn() && slot->currentNote.order != 0 && (newest == nullptr || slot->currentNote.order > newest->currentNote.order))
            newest = slot.get();

    // With no gated slot, the previous focus stays.
    if (newest == nullptr)
        return;

    // The editor's display copy follows the focus slot's index.
    if (parameterBuffers != nullptr)
        parameterBuffers->displayCopyIndex = newest->index;

    for (auto& slot : slots)
        slot->isFocus = false;

    newest->isFocus = true;
    // PitchPolySynth::render picks newestVoice up as its focusVoice.
    newestVoice = newest;
}

// Explicit instantiation, so the template members defined in this file exist for PitchMonoSynth.
template class PolySynth<PitchMonoSynth>;

//==============================================================================
PitchPolySynth::PitchPolySynth (ParameterBufferList* buffers, ParameterList* list)
    : PolySynth<PitchMonoSynth> (buffers, list)
{
    for (auto& slot : slots)
    {
        // Each slot gets the parameter list, a pointer to the one shared sequencer step and
        // pointers to the shared fine buffers.
        slot->parameterList = list;
        slot->sequencerStage->sequencer->sharedStep = &sequencerStep;

        for (size_t k = 0; k < voiceFineBuffers.size(); ++k)
            slot->voiceFine[k] = &voiceFineBuffers[k];
    }

    // Starting at slot 0 keeps focusVoice non-null before the first focus is chosen.
    focusVoice = slots.front().get();
}

PitchPolySynth::~PitchPolySynth() = default;

void PitchPolySynth::updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept
{
    // The slots take the transport first, then their sequencer stages.
    PolySynth<PitchMonoSynth>::updateTransport (position, state, sampleOffset);

    for (auto& slot : slots)
        slot->sequencerStage->updateTransport (position, state);
}

void PitchPolySynth::takeDestinations() noexcept
{
    // The acquire load pairs with the setters' release increments, so their relaxed destination
    // stores are visible here. The counter starts at 1 against a taken 0, so the first render
    // copies all destinations.
    const auto changes = destinationChanges.load (std::memory_order_acquire);

    if (changes == takenDestinationChanges)
        return;

    takenDestinationChanges = changes;

    for (auto& slot : slots)
    {
        for (size_t s = 0; s < slot->lfoSlots.size(); ++s)
            slot->lfoSlots[s].destination = lfoDestinations[s].load (std::memory_order_relaxed);

        for (size_t s = 0; s < slot->controllerSlots.size(); ++s)
            slot->controllerSlots[s].destination = controllerDestinations[s].load (std::memory_order_relaxed);

        for (size_t s = 0; s < slot->sequencerSlots.size(); ++s)
            slot->sequencerSlots[s].destination = sequencerDestinations[s].load (std::memory_order_relaxed);
    }
}

void PitchPolySynth::render (int numSamples) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    const auto count = static_cast<uint64_t> (n);
    bool changed = false;

    takeDestinations();

    // Each block restarts the ramp with its length in samples at the current rate.
    modWheelRamp->restart (rampLength (modWheelRampSeconds, sampleRate));
    // modWheelBuffer keeps the pointer render returns and is handed to every slot below.
    modWheelBuffer = modWheelRamp->render (count, changed);

    pitchBendRamp->restart (rampLength (pitchBendRampSeconds, sampleRate));
    const auto* bend = pitchBendRamp->render (count, changed);

    // Bend is scaled by the range: 0.5 with the default range of 2 stores 1.0.
    for (int i = 0; i < n; ++i)
        pitchBendBuffer.data[i] = bend[i] * pitchBendRange;

    // focusVoice then follows the newest gated slot from the last assignment, or keeps its value
    // if none was chosen.
    PolySynth<PitchMonoSynth>::render (n);

    if (newestVoice != nullptr)
        focusVoice = newestVoice;

    // The fine buffers are zeroed over the block's n samples before the slot loop.
    for (auto& fine : voiceFineBuffers)
        std::fill (fine.data.get(), fine.data.get() + n, 0.0f);

    const auto motionMode = sequencerMotionMode.load (std::memory_order_relaxed);
    // In the note jump and note reset modes each slot runs its own sequencer; otherwise one is
    // shared.
    const auto ownSequencer = motionMode == CurveSequencerStage::noteJumpMode || motionMode == CurveSequencerStage::noteResetMode;

    for (auto& slot : slots)
    {
        slot->modWheel = modWheelBuffer;
        slot->focus = focusVoice;
        const auto awake = isAwake (*slot);

        // A slot awake only as the focus, with no note, modulates what all parts share.
        if (awake)
            slot->applyControllerModulation (n, slot->active || slot->index == displayedSlot);

        // A slot's own sequencer keeps running while it sleeps, so that it wakes where it
        // would have been; a shared one is rendered by the first slot whatever it does.
        if (ownSequencer)
        {
            // Rendered whether the slot is awake or not.
            slot->renderSequencer (n);
        }
        else if (slot->index == 0)
        {
            // Slot 0 comes first in slots, so the shared buffer holds this block's values before
            // any later slot copies it.
            slot->renderSequencer (n);
            std::copy (slot->getSequencerOutput(), slot->getSequencerOutput() + n, sharedSequencerBuffer.data.get());
        }
        else if (awake)
        {
            // A sleeping slot skips the copy.
            std::copy (sharedSequencerBuffer.data.get(), sharedSequencerBuffer.data.get() + n, slot->getSequencerOutput());
        }
    }
}

bool PitchPolySynth::isAwake (const PitchMonoSynth& slot) const noexcept
{
    // Awake means active in this block, the focus voice, or the slot the editor displays.
    return slot.active || &slot == focusVoice || slot.index == displayedSlot;
}

void PitchPolySynth::processVoiceModulation (int numSamples) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);

    for (auto& slot : slots)
    {
        const auto awake = isAwake (*slot);

        for (int k = numLfos - 1; k >= 0; --k)
        {
            auto& share = lfoShared[static_cast<size_t> (k)];

            // A disabled LFO renders nothing, and its meter reads 0.
            if (! share.enabled.load (std::memory_order_relaxed))
            {
                share.meter.store (0.0f, std::memory_order_relaxed);
                continue;
            }

            // With retrigger on, each slot renders its own LFO; otherwise slot 0 renders it once
            // and the awake slots copy it.
            if (share.retrigger.load (std::memory_order_relaxed))
            {
                slot->renderLfo (k, n);
            }
            else if (slot->index == 0)
            {
                slot->renderLfo (k, n);
                std::copy (slot->getLfoOutput (k), slot->getLfoOutput (k) + n, share.buffer.data.get());
            }
            else if (awake)
            {
                std::copy (share.buffer.data.get(), share.buffer.data.get() + n, slot->getLfoOutput (k));
            }

            slot->focus = focusVoice;

            // A sleeping slot applies no LFO modulation.
            if (! awake)
                continue;

            // The meter shows the focus slot's first output sample of the block.
            if (slot.get() == focusVoice)
                share.meter.store (slot->getLfoOutput (k)[0], std::memory_order_relaxed);

            // LFO k modulates both of its destination slots, 0 and 1.
            slot->applyLfoModulation (k, 0, n);
            slot->applyLfoModulation (k, 1, n);
        }
    }
}

void PitchPolySynth::setLfoDestination (int lfoIndex, int slotIndex, int destinationPosition) noexcept
{
    // Out-of-range indices are ignored; each LFO has destination slots 0 and 1.
    if (lfoIndex < 0 || lfoIndex >= numLfos || slotIndex < 0 || slotIndex > 1)
        return;

    // Stored at lfoIndex*2+slotIndex: LFO 1, slot 0 goes to position 2.
    lfoDestinations[static_cast<size_t> (lfoIndex * 2 + slotIndex)].store (destinationPosition, std::memory_order_relaxed);
    // Released after the store, so takeDestinations sees the new value once it sees the count
    // move.
    destinationChanges.fetch_add (1, std::memory_order_release);
}

void PitchPolySynth::setControllerDestination (int slotIndex, int destinationPosition) noexcept
{
    if (slotIndex < 0 || slotIndex >= numControllerSlots)
        return;

    controllerDestinations[static_cast<size_t> (slotIndex)].store (destinationPosition, std::memory_order_relaxed);
    destinationChanges.fetch_add (1, std::memory_order_release);
}

void PitchPolySynth::setSequencerDestination (int slotIndex, int destinationPosition) noexcept
{
    if (slotIndex < 0 || slotIndex >= numSequencerSlots)
        return;

    sequencerDestinations[static_cast<size_t> (slotIndex)].store (destinationPosition, std::memory_order_relaxed);
    destinationChanges.fetch_add (1, std::memory_order_release);
}

// The mode is passed to every stage together with the current loop flag.
void PitchPolySynth::setSequencerMotionMode (int mode) noexcept
{
    sequencerMotionMode.store (mode, std::memory_order_relaxed);

    for (auto& slot : slots)
        slot->sequencerStage->setMotionMode (mode, sequencerLoop.load (std::memory_order_relaxed));
}

void PitchPolySynth::setSequencerLoop (bool loop) noexcept
{
    // The loop flag is passed together with the current motion mode.
    sequencerLoop.store (loop, std::memory_order_relaxed);

    for (auto& slot : slots)
        slot->sequencerStage->setMotionMode (sequencerMotionMode.load (std::memory_order_relaxed), loop);
}

const PitchMonoSynth& PitchPolySynth::readingSlot() const noexcept
{
    const auto motionMode = sequencerMotionMode.load (std::memory_order_relaxed);
    const auto followsFocus = motionMode == CurveSequencerStage::noteJumpMode || motionMode == CurveSequencerStage::noteResetMode;
    // In the note modes, positions follow the focus slot's own sequencer; otherwise slot 0, which
    // renders the shared one.
    return followsFocus && focusVoice != nullptr ? *focusVoice : *slots.front();
}

float PitchPolySynth::getSequencerPosition() const noexcept
{
    const auto& sequencer = *readingSlot().sequencerStage->sequencer;
    // Step plus phase within it: step 3 at phase 0.25 reads 3.25.
    return static_cast<float> (static_cast<double> (sequencer.currentStep) + sequencer.phaseInStep);
}

float PitchPolySynth::getSequencerValue() const noexcept
{
    return readingSlot().sequencerStage->sequencer->output;
}

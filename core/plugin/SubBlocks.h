#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

/** Host MIDI waiting to take effect. Each event keeps the sample it arrived at, counted from
    the start of the stream, and takes effect a delay after it, so that what the engine plays
    from MIDI comes out as late as the audio the engine delays: a host that compensates the
    latency then hears notes on its grid. The delay is applied when an event is taken, not
    when it is queued, so a new delay (RealTime switched) moves every waiting event with it;
    an event whose new time has passed takes effect at once, and the order of events never
    changes. Fixed capacity, nothing allocated after construction. [audio thread] */
class MidiDelayQueue
{
public:
    /** Far more events than a host sends within the longest delay. */
    static constexpr size_t capacity = 2048;

    /** One complete channel message and the stream sample it arrived at. */
    struct Event
    {
        int64_t origin = 0;
        std::array<uint8_t, 3> bytes{};
        int size = 0;
    };

    bool isEmpty() const noexcept { return count == 0; }
    bool isFull() const noexcept { return count == capacity; }
    size_t size() const noexcept { return count; }

    /** Appends a message of 1 to 3 bytes; does nothing when full or given another length. */
    void push (const uint8_t* data, int size, int64_t origin) noexcept
    {
        if (isFull() || data == nullptr || size < 1 || size > static_cast<int> (Event{}.bytes.size()))
            return;

        auto& event = events[(head + count) % capacity];
        event.origin = origin;
        event.bytes = {};
        std::copy (data, data + size, event.bytes.begin());
        event.size = size;
        ++count;
    }

    /** The index-th oldest event. */
    const Event& operator[] (size_t index) const noexcept { return events[(head + index) % capacity]; }
    Event& at (size_t index) noexcept { return events[(head + index) % capacity]; }

    /** Drops the n oldest events. */
    void pop (size_t n) noexcept
    {
        n = std::min (n, count);
        head = (head + n) % capacity;
        count -= n;
    }

    void clear() noexcept { pop (count); }

private:
    std::array<Event, capacity> events{};
    size_t head = 0;
    size_t count = 0;
};

/** One slice of a host block: the samples [startSample, endSample) and the waiting MIDI
    events that take effect in it, in order. */
struct SubBlock
{
    int64_t startSample = 0;
    int64_t endSample = 0;
    /** The events are entries [firstEvent, endEvent) of the queue. */
    const MidiDelayQueue* queue = nullptr;
    size_t firstEvent = 0;
    size_t endEvent = 0;
    /** Where the host block starts in the stream, and the delay events take effect after. */
    int64_t blockStart = 0;
    int64_t delay = 0;

    const MidiDelayQueue::Event& event (size_t index) const noexcept { return (*queue)[index]; }

    /** Where an event takes effect within the host block: its own sample plus the delay, or
        the block's start when that has passed. */
    int positionOf (const MidiDelayQueue::Event& e) const noexcept
    {
        return static_cast<int> (std::max<int64_t> (e.origin + delay - blockStart, 0));
    }
};

/** Pitch bends wait here between the sample they arrive at and the step of a grid over the
    stream where they take effect: bends closer together than a step move the pitch together,
    once, at the step that ends them, so that a controller bending on every sample costs a
    sub-block per step rather than one per bend. The grid counts from the stream's start, so
    the steps fall on the same samples whatever the host's block size. One bend per channel
    waits, the latest. A note-on takes its channel's waiting bend with it, before it: a
    controller that gives each note its own channel sends the note's bend just ahead of it,
    and the note starts there. Fixed size, nothing allocated. [audio thread] */
class PendingBends
{
public:
    static constexpr int numChannels = 16;

    explicit PendingBends (int64_t stepToUse = 1) noexcept { setStep (stepToUse); }

    void setStep (int64_t newStep) noexcept { step = std::max<int64_t> (newStep, 1); }
    int64_t getStep() const noexcept { return step; }

    /** The first step of the grid at or after a stream sample. */
    int64_t stepAtOrAfter (int64_t sample) const noexcept
    {
        const auto remainder = ((sample % step) + step) % step;
        return remainder == 0 ? sample : sample + step - remainder;
    }

    /** Keeps a bend, arrived at a stream sample, until its step. */
    void hold (const std::array<uint8_t, 3>& bytes, int64_t sample) noexcept
    {
        auto& bend = bends[static_cast<size_t> (bytes[0] & 0x0f)];
        bend.bytes = bytes;
        bend.due = stepAtOrAfter (sample);
        bend.waiting = true;
    }

    /** The step the channel's waiting bend takes effect at, or -1 when none waits. */
    int64_t dueOf (int channel) const noexcept
    {
        const auto& bend = bends[static_cast<size_t> (channel & 0x0f)];
        return bend.waiting ? bend.due : -1;
    }

    /** Hands the channel's waiting bend, if one waits, to apply at once and forgets it. */
    template <typename Apply>
    void takeChannel (int channel, Apply&& apply)
    {
        auto& bend = bends[static_cast<size_t> (channel & 0x0f)];

        if (! bend.waiting)
            return;

        bend.waiting = false;
        apply (bend.bytes);
    }

    /** The step the earliest waiting bend takes effect at, or -1 when none waits. */
    int64_t nextDue() const noexcept
    {
        int64_t due = -1;

        for (const auto& bend : bends)
            if (bend.waiting && (due < 0 || bend.due < due))
                due = bend.due;

        return due;
    }

    /** Hands every bend due at or before a stream sample to apply (its three bytes), in
        channel order, and forgets it. */
    template <typename Apply>
    void takeDue (int64_t sample, Apply&& apply)
    {
        for (auto& bend : bends)
        {
            if (bend.waiting && bend.due <= sample)
            {
                bend.waiting = false;
                apply (bend.bytes);
            }
        }
    }

    void clear() noexcept
    {
        for (auto& bend : bends)
            bend.waiting = false;
    }

private:
    struct Bend
    {
        std::array<uint8_t, 3> bytes{};
        int64_t due = 0;
        bool waiting = false;
    };

    std::array<Bend, numChannels> bends{};
    int64_t step = 1;
};

namespace SubBlocks
{
inline bool isPitchBend (const MidiDelayQueue::Event& event) noexcept
{
    constexpr uint8_t pitchBendStatus = 0xe0;
    return event.size == 3 && (event.bytes[0] & 0xf0) == pitchBendStatus;
}

/** A note-on that starts a note (velocity above 0): it takes its channel's waiting bend. */
inline bool startsNote (const MidiDelayQueue::Event& event) noexcept
{
    constexpr uint8_t noteOnStatus = 0x90;
    return event.size == 3 && (event.bytes[0] & 0xf0) == noteOnStatus && event.bytes[2] != 0;
}

inline int channelOf (const MidiDelayQueue::Event& event) noexcept
{
    return event.bytes[0] & 0x0f;
}

/** Note-on (any velocity) and note-off messages, the sustain pedal and the controllers that
    end a channel's notes start a new sub-block, so that each takes effect at its own sample.
    Pitch bends wait for their step (PendingBends). */
inline bool isSplitCandidate (const MidiDelayQueue::Event& event) noexcept
{
    if (event.size < 1)
        return false;

    const auto status = event.bytes[0] & 0xf0;
    constexpr uint8_t sustainController = 64;
    constexpr uint8_t allSoundOffController = 120;
    constexpr uint8_t allNotesOffController = 123;
    const auto controller = event.size > 1 ? event.bytes[1] : 0;
    const auto cutsAtOwnSample = controller == sustainController || controller == allSoundOffController || controller == allNotesOffController;
    return status == 0x80 || status == 0x90 || (status == 0xb0 && cutsAtOwnSample);
}

/** Whether a bend arriving at a stream sample can replace a waiting one of its channel in
    the queue, because both would take effect at the same step after the delay: the newest
    waiting events of that step are searched, back to a note-on of the channel, which takes
    the bend before it. The bend replaced then carries the newer value, which is what would
    have taken effect, so that bends on every sample never fill the queue. */
inline bool replaceWaitingBend (MidiDelayQueue& queue, const uint8_t* bend, int64_t origin, int64_t delay, const PendingBends& grid) noexcept
{
    const auto due = grid.stepAtOrAfter (origin + delay);

    for (auto k = queue.size(); k > 0; --k)
    {
        auto& waiting = queue.at (k - 1);

        if (grid.stepAtOrAfter (waiting.origin + delay) != due)
            return false;

        if (startsNote (waiting) && channelOf (waiting) == (bend[0] & 0x0f))
            return false;

        if (isPitchBend (waiting) && waiting.bytes[0] == bend[0])
        {
            waiting.bytes = { bend[0], bend[1], bend[2] };
            return true;
        }
    }

    return false;
}

/** Queues a host block's complete channel messages at their sample in the stream, clamped
    into the block; a bend that takes effect at the step of a waiting one of its channel
    replaces it (see replaceWaitingBend). When the queue is full the oldest waiting event is
    handed to takeAtOnce and dropped from it, so that nothing is lost and no note hangs. */
template <typename Handler>
void queueHostEvents (const juce::MidiBuffer& midi, int numSamples, int64_t blockStart, int64_t delay, const PendingBends& grid, MidiDelayQueue& queue, Handler&& takeAtOnce)
{
    const auto lastPosition = std::max (numSamples - 1, 0);

    for (const auto metadata : midi)
    {
        const auto status = metadata.numBytes > 0 ? metadata.data[0] : 0;

        // Only complete channel messages reach the engine; it handles nothing else.
        if (status < 0x80 || status >= 0xf0 || metadata.numBytes < juce::MidiMessage::getMessageLengthFromFirstByte (status))
            continue;

        const auto size = std::min (metadata.numBytes, juce::MidiMessage::getMessageLengthFromFirstByte (status));
        const auto origin = blockStart + std::clamp (metadata.samplePosition, 0, lastPosition);
        constexpr uint8_t pitchBendStatus = 0xe0;

        if ((status & 0xf0) == pitchBendStatus && replaceWaitingBend (queue, metadata.data, origin, delay, grid))
            continue;

        if (queue.isFull())
        {
            takeAtOnce (queue[0]);
            queue.pop (1);
        }

        queue.push (metadata.data, size, origin);
    }
}

/** How many of the oldest waiting events take effect in the block of numSamples that starts
    at blockStart: those due before its end (in an empty block, those due at its start). */
inline size_t dueCount (const MidiDelayQueue& queue, int64_t blockStart, int numSamples, int64_t delay) noexcept
{
    const auto end = blockStart + std::max (numSamples, 0);
    size_t due = 0;

    while (due < queue.size() && (queue[due].origin + delay < end || (numSamples <= 0 && queue[due].origin + delay <= blockStart)))
        ++due;

    return due;
}

/** Cuts a host block of numSamples at every split candidate among the events due in it (see
    dueCount) whose position differs from the current sub-block's start, at each of the given
    extra places (ascending, inside the block), and at each step of the bends' grid where a
    bend waiting in `bends` or due in the block takes effect, unless a note-on of its channel
    has taken it before; calls handle for each sub-block in order. The sub-blocks always tile
    [0, numSamples). Allocates nothing; takes no event from the queue. Returns the number of
    events due. */
template <typename Handler>
size_t forEach (const MidiDelayQueue& queue, int64_t blockStart, int numSamples, int64_t delay, const int* extraSplits, size_t numExtraSplits, const PendingBends& bends, Handler&& handle)
{
    const auto due = dueCount (queue, blockStart, numSamples, delay);
    const auto length = std::max (numSamples, 0);

    SubBlock current;
    current.queue = &queue;
    current.blockStart = blockStart;
    current.delay = delay;
    current.endSample = length;
    size_t nextExtra = 0;
    // The step, within the block, where each channel's waiting bend takes effect, -1 for
    // none; and the earliest of them.
    std::array<int64_t, PendingBends::numChannels> channelSteps{};

    for (int c = 0; c < PendingBends::numChannels; ++c)
    {
        const auto due = bends.dueOf (c);
        channelSteps[static_cast<size_t> (c)] = due >= 0 ? due - blockStart : int64_t{ -1 };
    }

    auto bendStep = int64_t{ -1 };
    const auto findBendStep = [&channelSteps, &bendStep]
    {
        bendStep = -1;

        for (const auto step : channelSteps)
            if (step >= 0 && (bendStep < 0 || step < bendStep))
                bendStep = step;
    };
    findBendStep();

    const auto cutAt = [&] (int64_t position, size_t eventIndex)
    {
        current.endSample = position;
        current.endEvent = eventIndex;
        handle (static_cast<const SubBlock&> (current));
        current.startSample = position;
        current.endSample = length;
        current.firstEvent = eventIndex;
    };

    // Cuts, in order, at the extra places before `position` and at the bends' step if it
    // lies at or before it; the events from eventIndex on fall after every such cut.
    const auto cutBefore = [&] (int64_t position, size_t eventIndex)
    {
        while (true)
        {
            const auto hasExtra = nextExtra < numExtraSplits && extraSplits[nextExtra] < position;
            const auto hasBend = bendStep >= 0 && bendStep <= position && bendStep < length;

            if (! hasExtra && ! hasBend)
                return;

            const auto place = hasExtra && (! hasBend || extraSplits[nextExtra] <= bendStep) ? int64_t{ extraSplits[nextExtra] } : bendStep;

            if (hasExtra && extraSplits[nextExtra] == place)
                ++nextExtra;

            if (hasBend && bendStep == place)
            {
                for (auto& step : channelSteps)
                    if (step >= 0 && step <= place)
                        step = -1;

                findBendStep();
            }

            if (place > current.startSample)
                cutAt (place, eventIndex);
        }
    };

    for (size_t i = 0; i < due; ++i)
    {
        const auto& event = queue[i];
        const auto position = std::min<int64_t> (current.positionOf (event), std::max (numSamples - 1, 0));
        cutBefore (position, i);

        if (isPitchBend (event))
        {
            channelSteps[static_cast<size_t> (channelOf (event))] = bends.stepAtOrAfter (blockStart + position) - blockStart;
            findBendStep();
            continue;
        }

        if (startsNote (event) && channelSteps[static_cast<size_t> (channelOf (event))] >= 0)
        {
            channelSteps[static_cast<size_t> (channelOf (event))] = -1;
            findBendStep();
        }

        if (isSplitCandidate (event) && position != current.startSample)
            cutAt (position, i);
    }

    cutBefore (length, due);
    current.endEvent = due;
    handle (static_cast<const SubBlock&> (current));
    return due;
}
} // namespace SubBlocks

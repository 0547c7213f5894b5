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

namespace SubBlocks
{
/** Note-on (any velocity) and note-off messages, the sustain pedal and pitch bend start a new
    sub-block, so that each takes effect at its own sample. */
inline bool isSplitCandidate (const MidiDelayQueue::Event& event) noexcept
{
    if (event.size < 1)
        return false;

    const auto status = event.bytes[0] & 0xf0;
    constexpr uint8_t sustainController = 64;
    return status == 0x80 || status == 0x90 || status == 0xe0 || (status == 0xb0 && event.size > 1 && event.bytes[1] == sustainController);
}

/** Queues a host block's complete channel messages at their sample in the stream, clamped
    into the block. When the queue is full the oldest waiting event is handed to takeAtOnce
    and dropped from it, so that nothing is lost and no note hangs. */
template <typename Handler>
void queueHostEvents (const juce::MidiBuffer& midi, int numSamples, int64_t blockStart, MidiDelayQueue& queue, Handler&& takeAtOnce)
{
    const auto lastPosition = std::max (numSamples - 1, 0);

    for (const auto metadata : midi)
    {
        const auto status = metadata.numBytes > 0 ? metadata.data[0] : 0;

        // Only complete channel messages reach the engine; it handles nothing else.
        if (status < 0x80 || status >= 0xf0 || metadata.numBytes < juce::MidiMessage::getMessageLengthFromFirstByte (status))
            continue;

        if (queue.isFull())
        {
            takeAtOnce (queue[0]);
            queue.pop (1);
        }

        const auto size = std::min (metadata.numBytes, juce::MidiMessage::getMessageLengthFromFirstByte (status));
        queue.push (metadata.data, size, blockStart + std::clamp (metadata.samplePosition, 0, lastPosition));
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
    dueCount) whose position differs from the current sub-block's start, and at each of the
    given extra places (ascending, inside the block), and calls handle for each sub-block in
    order. The sub-blocks always tile [0, numSamples). Allocates nothing; takes no event from
    the queue. Returns the number of events due. */
template <typename Handler>
size_t forEach (const MidiDelayQueue& queue, int64_t blockStart, int numSamples, int64_t delay, const int* extraSplits, size_t numExtraSplits, Handler&& handle)
{
    const auto due = dueCount (queue, blockStart, numSamples, delay);

    SubBlock current;
    current.queue = &queue;
    current.blockStart = blockStart;
    current.delay = delay;
    current.endSample = std::max (numSamples, 0);
    size_t nextExtra = 0;

    const auto cutAt = [&] (int64_t position, size_t eventIndex)
    {
        current.endSample = position;
        current.endEvent = eventIndex;
        handle (static_cast<const SubBlock&> (current));
        current.startSample = position;
        current.endSample = std::max (numSamples, 0);
        current.firstEvent = eventIndex;
    };

    const auto cutAtExtrasBefore = [&] (int64_t position, size_t eventIndex)
    {
        for (; nextExtra < numExtraSplits && extraSplits[nextExtra] < position; ++nextExtra)
            if (extraSplits[nextExtra] > current.startSample)
                cutAt (extraSplits[nextExtra], eventIndex);
    };

    for (size_t i = 0; i < due; ++i)
    {
        const auto& event = queue[i];

        if (! isSplitCandidate (event))
            continue;

        const auto position = std::min<int64_t> (current.positionOf (event), std::max (numSamples - 1, 0));
        cutAtExtrasBefore (position, i);

        if (position != current.startSample)
            cutAt (position, i);
    }

    cutAtExtrasBefore (std::max (numSamples, 0), due);
    current.endEvent = due;
    handle (static_cast<const SubBlock&> (current));
    return due;
}
} // namespace SubBlocks

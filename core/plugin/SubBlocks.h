#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>

/** One slice of a host block: the samples [startSample, endSample) and the host's MIDI
    events that belong to it, in host order. The events stay in the host's buffer. */
struct SubBlock
{
    int64_t startSample = 0;
    int64_t endSample = 0;
    juce::MidiBufferIterator firstEvent;
    juce::MidiBufferIterator endEvent;
    /** Samples of the whole host block, for clamping event positions into it. */
    int blockLength = 0;

    /** An event's position within the host block, clamped into it. */
    int positionOf (const juce::MidiMessageMetadata& event) const noexcept
    {
        return std::clamp (event.samplePosition, 0, std::max (blockLength - 1, 0));
    }
};

namespace SubBlocks
{
/** Note-on (any velocity) and note-off messages start a new sub-block. */
inline bool isSplitCandidate (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes > 0 && (event.data[0] & 0xe0) == 0x80;
}

/** Cuts a host block of numSamples at every note event whose position differs from the
    current sub-block's start and calls handle for each sub-block in order. Events are
    taken in the buffer's order; positions outside the block are clamped into it, so the
    sub-blocks always tile [0, numSamples). Allocates nothing. */
template <typename Handler>
void forEach (const juce::MidiBuffer& midi, int numSamples, Handler&& handle)
{
    SubBlock current;
    current.blockLength = std::max (numSamples, 0);
    current.endSample = current.blockLength;
    current.firstEvent = midi.cbegin();

    for (auto event = midi.cbegin(); event != midi.cend(); ++event)
    {
        const auto metadata = *event;

        if (! isSplitCandidate (metadata))
            continue;

        const auto position = current.positionOf (metadata);

        if (position == current.startSample)
            continue;

        current.endSample = position;
        current.endEvent = event;
        handle (static_cast<const SubBlock&> (current));

        current.startSample = position;
        current.endSample = current.blockLength;
        current.firstEvent = event;
    }

    current.endEvent = midi.cend();
    handle (static_cast<const SubBlock&> (current));
}
} // namespace SubBlocks

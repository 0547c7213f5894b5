/*
 * Delays each channel's input through its own ring buffer and copies each block's delayed samples
 * into a separate buffer that delayed hands out. prepare grows the rings while keeping their
 * contents in order; process writes a block in, then reads back the block lying delay samples
 * earlier; clear silences the contents without moving positions.
 */
#include "engine/kernels/DryDelay.h"

#include <algorithm>

void DryDelay::prepare (int numChannels, int64_t longestDelay, int64_t longestBlock)
{
    while (static_cast<int> (channels.size()) < numChannels)
        channels.emplace_back();

    for (auto& channel : channels)
        grow (channel, longestDelay, longestBlock);
}

void DryDelay::grow (Channel& channel, int64_t longestDelay, int64_t longestBlock)
{
    // Capacity covers the longest delay plus the longest block seen, since the block buffer never
    // shrinks: a delay of 100 with blocks of 64 gives 164.
    const auto delayedLength = std::max (channel.delayedLength, longestBlock);
    const auto capacity = longestDelay + delayedLength;

    if (channel.capacity < capacity)
    {
        // The samples held so far move over oldest first, so that the delay runs on.
        auto ring = std::make_unique<float[]> (static_cast<size_t> (capacity));

        // Copies from writePosition, the oldest sample, onwards, so the new ring holds them oldest
        // first and writing resumes right after them, at the old capacity.
        for (int64_t i = 0; i < channel.capacity; ++i)
            ring[static_cast<size_t> (i)] = channel.ring[static_cast<size_t> ((channel.writePosition + i) % channel.capacity)];

        channel.writePosition = channel.capacity;
        channel.capacity = capacity;
        channel.ring = std::move (ring);
    }

    if (channel.delayedLength < delayedLength)
    {
        channel.delayed = std::make_unique<float[]> (static_cast<size_t> (delayedLength));
        channel.delayedLength = delayedLength;
    }
}

void DryDelay::clear() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.ring.get(), channel.ring.get() + channel.capacity, 0.0f);
        std::fill (channel.delayed.get(), channel.delayed.get() + channel.delayedLength, 0.0f);
    }
}

void DryDelay::process (int index, const float* input, int n, int64_t wantedDelay) noexcept
{
    if (index < 0 || index >= getNumChannels())
        return;

    auto& channel = channels[static_cast<size_t> (index)];
    auto* ring = channel.ring.get();
    const auto capacity = channel.capacity;
    // Capped so the block read back stays inside the ring: capacity 164 and a block length of 64
    // allow a delay of at most 100.
    const auto delay = static_cast<int> (std::clamp<int64_t> (wantedDelay, 0, capacity - channel.delayedLength));

    // Samples already held sit at the old offset, so a new delay restarts the ring from silence at
    // position 0.
    if (channel.delay != delay)
    {
        std::fill (ring, ring + capacity, 0.0f);
        channel.delay = delay;
        channel.writePosition = 0;
    }

    // The block goes into the ring, then the block that lies delay samples before it comes
    // out; both in at most two runs around the ring's end.
    const auto write = channel.writePosition;

    for (int64_t done = 0; done < n;)
    {
        const auto at = (write + done) % capacity;
        const auto run = std::min<int64_t> (n - done, capacity - at);

        if (input != nullptr)
            std::copy (input + done, input + done + run, ring + at);
        else
            std::fill (ring + at, ring + at + run, 0.0f);

        done += run;
    }

    auto* delayed = channel.delayed.get();

    for (int64_t done = 0; done < n;)
    {
        // Adding capacity keeps the start non-negative: write 10, delay 100, capacity 164 starts
        // reading at 74.
        const auto at = (write - delay + done + capacity) % capacity;
        const auto run = std::min<int64_t> (n - done, capacity - at);
        std::copy (ring + at, ring + at + run, delayed + done);
        done += run;
    }

    channel.writePosition = (write + n) % capacity;
}

const float* DryDelay::delayed (int channel) const noexcept
{
    if (channel < 0 || channel >= getNumChannels())
        return nullptr;

    return channels[static_cast<size_t> (channel)].delayed.get();
}

int64_t DryDelay::getCapacity (int channel) const noexcept
{
    if (channel < 0 || channel >= getNumChannels())
        return 0;

    return channels[static_cast<size_t> (channel)].capacity;
}

#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// A fixed ring of samples that calls onWrap each time writing reaches its end, when the
// storage holds exactly the last size() samples in time order.
template <typename Sample>
class RingBuffer final
{
public:
    RingBuffer (size_t size, std::function<void()> wrapCallback)
        : onWrap (std::move (wrapCallback))
        , storage (size, Sample{})
    {
    }

    // [message thread] Replaces the storage by size zeroed samples when the size differs.
    void resize (size_t size)
    {
        if (size != storage.size())
            storage.assign (size, Sample{});
    }

    // [audio thread]
    void clear() noexcept { std::fill (storage.begin(), storage.end(), Sample{}); }

    // [audio thread] Both positions back to the start.
    void rewind() noexcept
    {
        writePosition = 0;
        readPosition = 0.0;
    }

    // [audio thread] Where the next read starts; a position before 0 skips that many
    // destination samples.
    void setReadPosition (double position) noexcept { readPosition = position; }
    double getReadPosition() const noexcept { return readPosition; }

    size_t size() const noexcept { return storage.size(); }
    const Sample* data() const noexcept { return storage.data(); }
    Sample* data() noexcept { return storage.data(); }
    juce::int64 getWritePosition() const noexcept { return writePosition; }

    // [audio thread] Appends count samples in pieces of at most size(); each piece that
    // reaches the end of the storage runs onWrap before the rest goes to the start.
    void write (const Sample* samples, size_t count) noexcept
    {
        const auto ringSize = static_cast<juce::int64> (storage.size());

        if (ringSize == 0)
            return;

        const auto chunk = std::min (static_cast<juce::int64> (count), ringSize);

        for (juce::int64 done = 0; done < static_cast<juce::int64> (count); done += chunk)
        {
            const auto length = std::min (chunk, static_cast<juce::int64> (count) - done);
            const auto* source = samples + done;

            if (writePosition + length < ringSize)
            {
                std::copy (source, source + length, storage.begin() + writePosition);
            }
            else
            {
                const auto head = ringSize - writePosition;
                std::copy (source, source + head, storage.begin() + writePosition);

                if (onWrap)
                    onWrap();

                std::copy (source + head, source + length, storage.begin());
            }

            writePosition = (writePosition + length) % ringSize;
        }
    }

    // [audio thread] Copies count samples from the read position, wrapping at the end of
    // the storage. A read position before the start leaves the first destination samples
    // as they are.
    void read (Sample* destination, juce::int64 count) noexcept
    {
        const auto ringSize = static_cast<juce::int64> (storage.size());

        if (ringSize == 0)
            return;

        const auto start = static_cast<juce::int64> (std::floor (readPosition));
        const auto end = start + count;

        if (end < 0)
            return;

        auto source = start;
        auto skipped = juce::int64{ 0 };

        if (start < 0)
        {
            skipped = std::min (-start, count);
            source = 0;
        }

        for (auto i = skipped; i < count; ++i)
            destination[i] = storage[static_cast<size_t> ((source + i - skipped) % ringSize)];

        readPosition = static_cast<double> (end % ringSize);
    }

    std::function<void()> onWrap;

private:
    juce::int64 writePosition = 0;
    double readPosition = 0.0;
    std::vector<Sample> storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingBuffer)
};

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** The host's transport as it stood at the start of a host block. */
struct HostTransport
{
    double tempo = 120.0;
    double timeSignatureNumerator = 4.0;
    int timeSignatureDenominator = 4;
    double ppqPosition = 0.0;
    int64_t timeInSamples = 0;
    double loopStartPpq = 0.0;
    double loopEndPpq = 0.0;
    bool isPlaying = false;
};

/** The host's transport over the recent past of the stream, so that what the engine plays
    from MIDI can follow the tempo and position as they stood a delay ago, as it takes the
    MIDI itself (see MidiDelayQueue). A host block whose transport follows on from the one
    kept last (the same tempo and state, the position moved on by the samples between) adds
    nothing, so a steady transport is one entry however small the blocks (its time in
    samples, which nothing steps by, is moved on with it). Fixed capacity;
    when it is full the oldest entry goes, and a sample before the oldest entry left then
    takes that entry moved back to it. [audio thread] */
class TransportHistory
{
public:
    static constexpr size_t capacity = 64;

    void clear() noexcept
    {
        count = 0;
        truncated = false;
    }

    /** The transport at the start of a host block at stream sample origin (ascending). */
    void add (const HostTransport& transport, int64_t origin, double sampleRate) noexcept
    {
        if (count > 0 && followsOn (entry (count - 1), transport, origin, sampleRate))
            return;

        if (count == capacity)
            dropOldest();

        entries[(head + count) % capacity] = { transport, origin };
        ++count;
    }

    /** The transport at a stream sample: the one kept last at or before it, its position and
        time moved on to the sample while the host plays. Before the first one kept, the host
        had not started: that one, at rest. */
    HostTransport at (int64_t sample, double sampleRate) const noexcept
    {
        if (count == 0)
            return {};

        if (sample < entry (0).origin && truncated)
            return movedOn (entry (0), sample, sampleRate);

        if (sample < entry (0).origin)
        {
            auto first = entry (0).transport;
            first.isPlaying = false;
            return first;
        }

        size_t k = count - 1;

        while (k > 0 && entry (k).origin > sample)
            --k;

        return movedOn (entry (k), sample, sampleRate);
    }

    /** Drops the entries that no sample from `sample` on needs. */
    void forgetBefore (int64_t sample) noexcept
    {
        while (count >= 2 && entry (1).origin <= sample)
            dropOldest();
    }

    /** Where kept transports begin within (from, to), as offsets from `from`, ascending;
        at most maxCount of them. */
    size_t changesWithin (int64_t from, int64_t to, int* offsets, size_t maxCount) const noexcept
    {
        size_t found = 0;

        for (size_t k = 0; k < count && found < maxCount; ++k)
            if (entry (k).origin > from && entry (k).origin < to)
                offsets[found++] = static_cast<int> (entry (k).origin - from);

        return found;
    }

private:
    struct Entry
    {
        HostTransport transport;
        int64_t origin = 0;
    };

    const Entry& entry (size_t k) const noexcept { return entries[(head + k) % capacity]; }

    void dropOldest() noexcept
    {
        head = (head + 1) % capacity;
        --count;
        truncated = true;
    }

    static double beatsPerSample (const HostTransport& t, double sampleRate) noexcept
    {
        constexpr double secondsPerMinute = 60.0;
        return sampleRate > 0.0 && std::isfinite (t.tempo) ? t.tempo / secondsPerMinute / sampleRate : 0.0;
    }

    static HostTransport movedOn (const Entry& e, int64_t sample, double sampleRate) noexcept
    {
        auto t = e.transport;

        if (t.isPlaying)
        {
            const auto elapsed = sample - e.origin;
            t.ppqPosition += static_cast<double> (elapsed) * beatsPerSample (t, sampleRate);
            t.timeInSamples += elapsed;
        }

        return t;
    }

    static bool followsOn (const Entry& last, const HostTransport& next, int64_t origin, double sampleRate) noexcept
    {
        // Far below a sample at any tempo, far above the rounding of a host's position.
        constexpr double allowedBeats = 1.0e-6;
        const auto& t = last.transport;
        const auto expected = movedOn (last, origin, sampleRate);

        const auto sameTempo = t.tempo == next.tempo && t.timeSignatureNumerator == next.timeSignatureNumerator && t.timeSignatureDenominator == next.timeSignatureDenominator;
        const auto sameState = t.isPlaying == next.isPlaying && t.loopStartPpq == next.loopStartPpq && t.loopEndPpq == next.loopEndPpq;
        return sameTempo && sameState && std::abs (expected.ppqPosition - next.ppqPosition) <= allowedBeats;
    }

    std::array<Entry, capacity> entries{};
    size_t head = 0;
    size_t count = 0;
    /** Entries have been dropped: the oldest left did not begin the stream. */
    bool truncated = false;
};

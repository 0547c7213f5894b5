#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A running total of a quantity kept position by position (samples or pieces of them) over a
// ring: each entry holds the total up to and including its position, and two entries give
// the quantity between them. A reader reads back no further than the ring holds, less the
// positions added past the newest one it reads.
//
// A plain running total grows without bound, and after hours of sound the difference of two
// large totals keeps only the last bits of each. So the total starts again from nothing at
// every whole multiple of a span (of a power of two positions, no fewer than the ring holds
// for the longest blocks), and a reader takes an entry before the latest such start it reads
// across less the total reached just before it: no stretch read spans more than one, and its
// sum keeps the precision it has that span after a start, however long the total runs. The
// starts lie where they do whatever the blocks and whatever came before, and so does every
// figure read.
class RunningTotals
{
public:
    // [message thread] Room for at least `length` positions; the total starts again at every
    // multiple of the room for at least `longestLength` of them (the length for the longest
    // blocks). Nothing added.
    void resize (size_t length, size_t longestLength)
    {
        const auto rounded = roundedUp (length);

        // A ring of another length is replaced rather than resized, so that a shorter one
        // gives its memory back.
        if (entries.size() != rounded)
            std::vector<double> (rounded, 0.0).swap (entries);

        startEvery = static_cast<int64_t> (std::max (roundedUp (longestLength), rounded));
        restart (0);
    }

    size_t size() const noexcept { return entries.size(); }

    // The total starts from nothing at `position`, the next one added: every position before
    // it reads nothing.
    void restart (int64_t position) noexcept
    {
        origin = position;
        total = 0.0;
        end = position;
    }

    // The total starts from nothing at the next position added; the entries before it are
    // still read, by readers that read nothing from it on.
    void startAgain() noexcept { total = 0.0; }

    // Adds value (k) at position + k for k in [0, n); position follows the last one added.
    template <typename Value>
    void add (int64_t position, int n, const Value& value) noexcept
    {
        const auto length = static_cast<int64_t> (entries.size());

        if (length == 0)
            return;

        const auto mask = length - 1;
        auto* ring = entries.data();
        auto k = 0;

        while (k < n)
        {
            const auto at = position + k;

            if ((at & (startEvery - 1)) == 0)
                total = 0.0;

            const auto run = static_cast<int> (std::min (static_cast<int64_t> (n - k), startEvery - (at & (startEvery - 1))));
            auto sum = total;

            for (int j = 0; j < run; ++j)
            {
                sum += value (k + j);
                ring[(at + j) & mask] = sum;
            }

            total = sum;
            k += run;
        }

        end = std::max (end, position + n);
    }

    // Adds one value at `position`, which follows the last one added.
    void add (int64_t position, double value) noexcept
    {
        if (entries.empty())
            return;

        if ((position & (startEvery - 1)) == 0)
            total = 0.0;

        total += value;
        entries[static_cast<size_t> (position) & (entries.size() - 1)] = total;
        end = std::max (end, position + 1);
    }

    // The total up to and including `position`, for a reader whose newest position read is
    // `newest`: it lies before the end of what was added, and `position` no further back than
    // the ring holds.
    double at (int64_t position, int64_t newest) const noexcept
    {
        const auto start = newest - (newest & (startEvery - 1));
        return position < start ? entry (position) - entry (start - 1) : entry (position);
    }

    // The position after the last one added.
    int64_t addedUpTo() const noexcept { return end; }

private:
    double entry (int64_t position) const noexcept
    {
        return position < origin ? 0.0 : entries[static_cast<size_t> (position) & (entries.size() - 1)];
    }

    // The least power of two no less than `length`.
    static size_t roundedUp (size_t length) noexcept
    {
        size_t rounded = 1;

        while (rounded < length)
            rounded <<= 1;

        return rounded;
    }

    std::vector<double> entries;
    int64_t startEvery = 1;
    // Where the total last started from nothing, the total so far and the position after the
    // last one added.
    int64_t origin = 0;
    double total = 0.0;
    int64_t end = 0;
};

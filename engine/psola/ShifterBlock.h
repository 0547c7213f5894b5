#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// A channel's source as the grains read it: samples[p] for p in [first, last] exist, and a
// grain reads silence outside them. Position 0 is the first sample of the current block's
// source.
struct ShifterSource
{
    const float* samples = nullptr;
    int first = 0;
    int last = -1;
};

// The block as every piece of a part reads it, handed down the part's chain: its length, its
// mode, the channel's source and the longest stretch of it a grain may read back.
struct ShifterBlock
{
    int numSamples = 0;
    bool realTime = false;
    ShifterSource source;
    int analysisWindow = 0;
};

// A place where a part starts afresh inside a block: it falls silent at silentFrom and
// begins again, having held nothing, at offset.
struct ShifterRestart
{
    int offset = 0;
    int silentFrom = 0;
};

// A part's restarts in one block, in order: each lies at or after the one before, and falls
// silent no earlier than that one began. Past `capacity` further ones are left out.
class ShifterRestarts
{
public:
    static constexpr size_t capacity = 32;

    void add (int offset, int silentFrom) noexcept
    {
        if (count >= restarts.size())
            return;

        const auto from = count > 0 ? restarts[count - 1].offset : 0;
        const auto at = std::max (offset, from);
        restarts[count++] = { at, std::clamp (silentFrom, from, at) };
    }

    void clear() noexcept { count = 0; }

    // Whether the first restart starts the part afresh from the block's start, silent since
    // it began: the part then drops all it held at once, as a reset does.
    bool startsAfresh() const noexcept { return count > 0 && restarts[0].silentFrom == 0; }

    size_t size() const noexcept { return count; }
    const ShifterRestart& operator[] (size_t index) const noexcept { return restarts[index]; }
    const ShifterRestart* begin() const noexcept { return restarts.data(); }
    const ShifterRestart* end() const noexcept { return restarts.data() + count; }

private:
    std::array<ShifterRestart, capacity> restarts{};
    size_t count = 0;
};

#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <vector>

// One channel's recent input as one contiguous run that reads need no wrap for: a guard of
// zeros, the last `length` samples and the current block after them. The run slides along a
// longer buffer as blocks arrive and is moved back to the buffer's start only when it reaches
// the end, so a block costs its own length (plus, averaged over blocks, at most as much again)
// rather than a move of the whole history.
class SlidingHistory final
{
public:
    SlidingHistory() = default;

    // [message thread] Sizes the buffer for a guard, a history length and blocks of at most
    // maximumBlock samples, and clears it.
    void prepare (int newGuard, int newLength, int newMaximumBlock)
    {
        guard = std::max (newGuard, 0);
        length = std::max (newLength, 0);
        maximumBlock = std::max (newMaximumBlock, 0);
        // Room to slide for a whole history length between moves back keeps the moves to at
        // most one sample copied per sample appended.
        slack = std::max (length, 1);
        const auto size = static_cast<size_t> (guard + length + maximumBlock + slack);

        if (storage.size() != size)
            std::vector<float> (size, 0.0f).swap (storage);

        clear();
    }

    // [audio thread] Zeros everything and puts the run at the buffer's start.
    void clear() noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);
        start = 0;
    }

    // [audio thread] Appends a block of at most the prepared maximum and returns the run: the
    // guard's zeros, then the last `length` samples, then these numSamples.
    float* append (const float* samples, int numSamples) noexcept
    {
        jassert (numSamples >= 0 && numSamples <= maximumBlock);

        if (start + maximumBlock + length + guard > static_cast<int> (storage.size()))
        {
            // Everything before the run is zeros already; only the history itself moves.
            auto* base = storage.data();
            std::memmove (base + guard, base + start + guard, static_cast<size_t> (length) * sizeof (float));
            start = 0;
        }

        auto* run = storage.data() + start;
        std::copy (samples, samples + numSamples, run + guard + length);
        return run;
    }

    // [audio thread] Moves the run on past a block appended before: its oldest numSamples of
    // history join the guard as zeros, so that anything read before the history is silent.
    void advance (int numSamples) noexcept
    {
        auto* run = storage.data() + start;
        std::fill (run + guard, run + guard + numSamples, 0.0f);
        start += numSamples;
    }

    // [audio thread] The run as the last append left it.
    const float* run() const noexcept { return storage.data() + start; }
    float* run() noexcept { return storage.data() + start; }

    size_t getStorageSize() const noexcept { return storage.size(); }
    int getGuard() const noexcept { return guard; }
    int getLength() const noexcept { return length; }

private:
    std::vector<float> storage;
    int guard = 0;
    int length = 0;
    int maximumBlock = 0;
    int slack = 1;
    int start = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlidingHistory)
};

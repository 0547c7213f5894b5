#pragma once

#include "engine/filters/BiquadCascade.h"

#include <array>

// Runs pairs of single-section cascades in series over several buffers at once: the
// streams are gathered a chunk at a time into frames of one sample per stream and filtered
// side by side, lanes wide, in one loop the compiler vectorises, so that four streams take
// about the time of one. Every lane does the single section's arithmetic in the same
// order, so each stream gets exactly the output of BiquadCascade::filterInSeries.
class BiquadStreams final
{
public:
    // Streams queued at most; a pair added beyond them is filtered at once.
    static constexpr int maxStreams = 16;
    // Streams filtered side by side in one loop.
    static constexpr int lanes = 4;
    // Samples gathered from the streams' buffers at a time.
    static constexpr int chunk = 64;

    BiquadStreams() = default;

    // [audio thread] Queues the samples to be filtered in place by first and then by
    // second when filter runs. A pair that cannot run side by side (not one initialised
    // section each, one cascade named twice, a length other than the queued streams' or
    // no room left) is filtered at once instead, with the same output.
    void add (BiquadCascade& first, BiquadCascade& second, float* samples, int numSamples) noexcept;

    // [audio thread] Filters every queued stream and forgets them.
    void filter() noexcept;

    int getNumStreams() const noexcept { return numStreams; }

private:
    struct Stream
    {
        BiquadCascade* first = nullptr;
        BiquadCascade* second = nullptr;
        float* samples = nullptr;
    };

    void filterGroup (const Stream* group, int width) noexcept;

    std::array<Stream, maxStreams> streams{};
    int numStreams = 0;
    int length = 0;
    alignas (16) std::array<float, chunk * lanes> interleaved{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadStreams)
};

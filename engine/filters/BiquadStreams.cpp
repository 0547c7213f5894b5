#include "engine/filters/BiquadStreams.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HALVYN_BIQUAD_STREAMS_SSE 1
#endif

namespace
{
constexpr auto lanes = BiquadStreams::lanes;

// One section on every lane, its taps and delay line laid out lane by lane so that each
// line of arithmetic is one vector operation.
struct Sections
{
    alignas (16) float b0[lanes]{}, b1[lanes]{}, b2[lanes]{}, a1[lanes]{}, a2[lanes]{};
    alignas (16) float x1[lanes]{}, x2[lanes]{}, y1[lanes]{}, y2[lanes]{};

    // The same grouping as the single section's step, lane by lane, so that every lane gives
    // the single section's output to the bit.
    void step (const float* x, float* y) noexcept
    {
        for (int k = 0; k < lanes; ++k)
            y[k] = ((b0[k] * x[k] + b1[k] * x1[k]) + (b2[k] * x2[k] - a2[k] * y2[k])) - a1[k] * y1[k];

        for (int k = 0; k < lanes; ++k)
        {
            x2[k] = x1[k];
            x1[k] = x[k];
            y2[k] = y1[k];
            y1[k] = y[k];
        }
    }
};

// Gathers count samples of four streams into frames of four, one sample of each stream.
void interleave (const float* const* sources, int count, float* frames) noexcept
{
    auto n = 0;
#if HALVYN_BIQUAD_STREAMS_SSE
    for (; n + lanes <= count; n += lanes)
    {
        auto r0 = _mm_loadu_ps (sources[0] + n), r1 = _mm_loadu_ps (sources[1] + n);
        auto r2 = _mm_loadu_ps (sources[2] + n), r3 = _mm_loadu_ps (sources[3] + n);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (frames + n * lanes, r0);
        _mm_storeu_ps (frames + n * lanes + 4, r1);
        _mm_storeu_ps (frames + n * lanes + 8, r2);
        _mm_storeu_ps (frames + n * lanes + 12, r3);
    }
#endif
    for (; n < count; ++n)
        for (int k = 0; k < lanes; ++k)
            frames[n * lanes + k] = sources[k][n];
}

// The reverse of interleave.
void deinterleave (const float* frames, int count, float* const* dests) noexcept
{
    auto n = 0;
#if HALVYN_BIQUAD_STREAMS_SSE
    for (; n + lanes <= count; n += lanes)
    {
        auto r0 = _mm_loadu_ps (frames + n * lanes), r1 = _mm_loadu_ps (frames + n * lanes + 4);
        auto r2 = _mm_loadu_ps (frames + n * lanes + 8), r3 = _mm_loadu_ps (frames + n * lanes + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (dests[0] + n, r0);
        _mm_storeu_ps (dests[1] + n, r1);
        _mm_storeu_ps (dests[2] + n, r2);
        _mm_storeu_ps (dests[3] + n, r3);
    }
#endif
    for (; n < count; ++n)
        for (int k = 0; k < lanes; ++k)
            dests[k][n] = frames[n * lanes + k];
}
} // namespace

void BiquadStreams::add (BiquadCascade& first, BiquadCascade& second, float* samples, int numSamples) noexcept
{
    const auto sideBySide = first.isInitialised() && second.isInitialised() && first.getNumSections() == 1 && second.getNumSections() == 1 && &first != &second;

    if (! sideBySide || numStreams == maxStreams || (numStreams > 0 && numSamples != length) || numSamples <= 0)
    {
        BiquadCascade::filterInSeries (first, second, samples, numSamples);
        return;
    }

    length = numSamples;
    streams[static_cast<size_t> (numStreams++)] = { &first, &second, samples };
}

void BiquadStreams::filter() noexcept
{
    for (int start = 0; start < numStreams; start += lanes)
    {
        const auto width = std::min (lanes, numStreams - start);
        const auto& stream = streams[static_cast<size_t> (start)];

        // A stream alone is quicker on its own than in a vector of copies.
        if (width == 1)
            BiquadCascade::filterInSeries (*stream.first, *stream.second, stream.samples, length);
        else
            filterGroup (&stream, width);
    }

    numStreams = 0;
    length = 0;
}

void BiquadStreams::filterGroup (const Stream* group, int width) noexcept
{
    // Lanes without a stream of their own repeat the group's first stream: they compute the
    // very values it does, so writing them back to its samples changes nothing.
    Sections a, b;
    float* samples[lanes];

    for (int k = 0; k < lanes; ++k)
    {
        const auto& stream = group[k < width ? k : 0];
        const auto& first = stream.first->sections[0];
        const auto& second = stream.second->sections[0];
        samples[k] = stream.samples;
        a.b0[k] = first.b0, a.b1[k] = first.b1, a.b2[k] = first.b2, a.a1[k] = first.a1, a.a2[k] = first.a2;
        a.x1[k] = first.x1, a.x2[k] = first.x2, a.y1[k] = first.y1, a.y2[k] = first.y2;
        b.b0[k] = second.b0, b.b1[k] = second.b1, b.b2[k] = second.b2, b.a1[k] = second.a1, b.a2[k] = second.a2;
        b.x1[k] = second.x1, b.x2[k] = second.x2, b.y1[k] = second.y1, b.y2[k] = second.y2;
    }

    auto* frames = interleaved.data();

    for (int start = 0; start < length; start += chunk)
    {
        const auto count = std::min (chunk, length - start);
        float* chunkSamples[lanes];

        for (int k = 0; k < lanes; ++k)
            chunkSamples[k] = samples[k] + start;

        interleave (chunkSamples, count, frames);

        for (int n = 0; n < count; ++n)
        {
            alignas (16) float between[lanes];
            auto* frame = frames + n * lanes;
            a.step (frame, between);
            b.step (between, frame);
        }

        deinterleave (frames, count, chunkSamples);
    }

    for (int k = 0; k < width; ++k)
    {
        auto& first = group[k].first->sections[0];
        auto& second = group[k].second->sections[0];
        first.x1 = a.x1[k], first.x2 = a.x2[k], first.y1 = a.y1[k], first.y2 = a.y2[k];
        second.x1 = b.x1[k], second.x2 = b.x2[k], second.y1 = b.y1[k], second.y2 = b.y2[k];
    }
}

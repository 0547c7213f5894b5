#include "engine/filters/BiquadStreams.h"

#include <algorithm>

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
        filterGroup (streams.data() + start, std::min (lanes, numStreams - start));

    numStreams = 0;
    length = 0;
}

void BiquadStreams::filterGroup (const Stream* group, int width) noexcept
{
    // Lanes without a stream run on zeros with zero taps and are never read back.
    Sections a, b;

    for (int k = 0; k < width; ++k)
    {
        const auto& first = group[k].first->sections[0];
        const auto& second = group[k].second->sections[0];
        a.b0[k] = first.b0, a.b1[k] = first.b1, a.b2[k] = first.b2, a.a1[k] = first.a1, a.a2[k] = first.a2;
        a.x1[k] = first.x1, a.x2[k] = first.x2, a.y1[k] = first.y1, a.y2[k] = first.y2;
        b.b0[k] = second.b0, b.b1[k] = second.b1, b.b2[k] = second.b2, b.a1[k] = second.a1, b.a2[k] = second.a2;
        b.x1[k] = second.x1, b.x2[k] = second.x2, b.y1[k] = second.y1, b.y2[k] = second.y2;
    }

    auto* frames = interleaved.data();

    if (width < lanes)
        std::fill (interleaved.begin(), interleaved.end(), 0.0f);

    for (int start = 0; start < length; start += chunk)
    {
        const auto count = std::min (chunk, length - start);

        for (int k = 0; k < width; ++k)
        {
            const auto* source = group[k].samples + start;

            for (int n = 0; n < count; ++n)
                frames[n * lanes + k] = source[n];
        }

        for (int n = 0; n < count; ++n)
        {
            alignas (16) float between[lanes];
            auto* frame = frames + n * lanes;
            a.step (frame, between);
            b.step (between, frame);
        }

        for (int k = 0; k < width; ++k)
        {
            auto* dest = group[k].samples + start;

            for (int n = 0; n < count; ++n)
                dest[n] = frames[n * lanes + k];
        }
    }

    for (int k = 0; k < width; ++k)
    {
        auto& first = group[k].first->sections[0];
        auto& second = group[k].second->sections[0];
        first.x1 = a.x1[k], first.x2 = a.x2[k], first.y1 = a.y1[k], first.y2 = a.y2[k];
        second.x1 = b.x1[k], second.x2 = b.x2[k], second.y1 = b.y1[k], second.y2 = b.y2[k];
    }
}

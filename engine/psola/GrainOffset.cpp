#include "engine/psola/GrainOffset.h"

#include "engine/psola/LaneSums.h"
#include "engine/psola/SineSquaredRamp.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

using ShifterTime::floorToLong;
using ShifterTime::onGrid;
using ShifterTime::tieTolerance;

namespace
{
// The same as GrainOffset::weigh, from one stretch `morePeriods` further back than the nearest
// that has arrived, or from the grain's own stretch when morePeriods is negative.
float periodsBack (const ShifterGrain& grain, double back, float ratio, const float* samples, int first, int last, int morePeriods) noexcept;
// The same at unity ratio: output sample m of the grain, weighed by the window, reads at
// firstWhole + anchor + m.
float atUnity (const float* samples, int first, int last, long firstWhole, double anchor, double lead, double length, int count) noexcept;

float periodsBack (const ShifterGrain& grain, double back, float ratio, const float* samples, int first, int last, int morePeriods) noexcept
{
    const auto rising = grain.risingLength();

    // The window is taken as falling as it rises: its fall is not final until the next grain
    // is made, and the offset must not depend on which block first needs it.
    const auto length = 2.0 * rising;
    const auto r = static_cast<double> (ratio);
    // The grain reads up to `reach` past its source position; on a voice that repeats over a
    // period, the stretch whole periods earlier carries the same offset and has all arrived.
    const auto reach = length * r - back;
    const auto periods = morePeriods < 0 ? 0.0 : std::max (1.0, std::ceil (reach / grain.sourcePeriod - tieTolerance)) + morePeriods;
    // Output sample m of the grain reads at firstWhole + anchor + m * ratio, all on the grid
    // the render uses, so that the weighing is the same whichever block it falls in.
    const auto lead = onGrid (grain.firstSampleOffset());
    const auto firstWhole = static_cast<long> (std::ceil (grain.outputPosition));
    const auto anchor = onGrid (onGrid (grain.sourcePosition - grain.outputPosition) - lead - back - periods * grain.sourcePeriod + lead * r);
    const auto count = static_cast<int> (std::ceil (length - lead));

    if (ratio == 1.0f)
        return atUnity (samples, first, last, firstWhole, anchor, lead, length, count);

    // The window sin^2 = (1 - cos)/2, its cosine stepped by a rotation. Every other output
    // sample is weighed, as at unity (see atUnity).
    constexpr int stride = 2;
    const auto step = juce::MathConstants<double>::twoPi / length;
    const auto twiceStepCosine = 2.0 * std::cos (stride * step);
    auto cosine = std::cos (lead * step);
    auto previousCosine = std::cos ((lead - stride) * step);
    double weighed = 0.0, weights = 0.0;

    for (int m = 0; m < count; m += stride)
    {
        const auto w = 0.5 * (1.0 - cosine);
        const auto nextCosine = twiceStepCosine * cosine - previousCosine;
        previousCosine = cosine;
        cosine = nextCosine;
        const auto inner = anchor + m * r;
        const auto wholeIndex = floorToLong (inner);
        const auto whole = static_cast<double> (wholeIndex);
        const auto p = firstWhole + wholeIndex;
        weights += w;

        if (p < first || p > last)
            continue;

        const auto x = static_cast<double> (samples[p]);
        const auto next = p + 1 <= last ? static_cast<double> (samples[p + 1]) : x;
        weighed += w * (x + (inner - whole) * (next - x));
    }

    return weights > 0.0 ? static_cast<float> (weighed / weights) : 0.0f;
}

float atUnity (const float* samples, int first, int last, long firstWhole, double anchor, double lead, double length, int count) noexcept
{
    // At the source's own speed every output sample reads between the same two neighbours, a
    // fixed fraction apart: the mean is two window-weighed sums of the source, taken a piece
    // of the window at a time. Every other sample is weighed: the window is smooth and a
    // voice holds next to nothing at half its rate's Nyquist frequency, so what that leaves
    // out of the mean lies far below hearing, and a constant comes out exactly.
    const auto whole = floorToLong (anchor);
    const auto fraction = anchor - static_cast<double> (whole);
    const auto start = firstWhole + whole;
    const auto step = static_cast<float> (juce::MathConstants<double>::pi / length);
    const auto phase = static_cast<float> (lead * juce::MathConstants<double>::pi / length);
    constexpr int piece = 512;
    constexpr int stride = 2;
    std::array<float, piece / stride> window;
    double weights = 0.0, here = 0.0, next = 0.0;

    for (int m = 0; m < count; m += piece)
    {
        const auto n = std::min (piece, count - m);
        const auto weighed = (n + stride - 1) / stride;
        sineSquaredRamp (window.data(), static_cast<size_t> (weighed), phase, stride * step, 1.0f, m / stride);
        const auto p = start + m;
        // Samples whose both neighbours exist, then the last one alone, which holds.
        const auto from = static_cast<int> (std::clamp<long> (first - p, 0, n));
        const auto to = static_cast<int> (std::clamp<long> (last - p, from, n));
        const auto firstWeighed = (from + stride - 1) / stride;
        const auto endWeighed = (to + stride - 1) / stride;
        const auto* v = window.data();
        const auto w = LaneSums::over (
                           weighed, [v] (int i)
                           { return v[i]; },
                           [] (int)
                           { return 0.0f; })
                           .first;
        const auto* x = samples + p + stride * firstWeighed;
        const auto* u = v + firstWeighed;
        auto [a, b] = LaneSums::over (
            endWeighed - firstWeighed, [u, x] (int i)
            { return u[i] * x[stride * i]; },
            [u, x] (int i)
            { return u[i] * x[stride * i + 1]; });

        if (to < n && to % stride == 0 && p + to == last && p + to >= first)
        {
            const auto v = static_cast<double> (window[static_cast<size_t> (to / stride)]) * static_cast<double> (samples[last]);
            a += v;
            b += v;
        }

        weights += w;
        here += a;
        next += b;
    }

    return weights > 0.0 ? static_cast<float> (((1.0 - fraction) * here + fraction * next) / weights) : 0.0f;
}
} // namespace

float GrainOffset::weigh (const ShifterGrain& grain, double back, float ratio, const ShifterBlock& block) noexcept
{
    const auto* samples = block.source.samples;
    const auto first = block.source.first;
    const auto last = block.source.last;
    const auto rising = grain.risingLength();

    if (samples == nullptr || ! (rising >= 1.0) || ! (grain.sourcePeriod >= 1.0))
        return 0.0f;

    // The stretch whole periods back carries the grain's own offset only while the voice
    // repeats at the marks' period. Right after the voice moves the marks keep the old period
    // for a while, and a stretch a period back can carry the opposite offset: taken away, it
    // would add twice what it should. Two stretches a period apart must agree in sign, or
    // nothing is shed.
    // Behind the analysis the grain's own stretch has all arrived: its mean is exact.
    if (! block.realTime)
        return periodsBack (grain, back, ratio, samples, first, last, -1);

    const auto nearer = periodsBack (grain, back, ratio, samples, first, last, 0);
    const auto further = periodsBack (grain, back, ratio, samples, first, last, 1);

    if (nearer * further <= 0.0f)
        return 0.0f;

    return nearer;
}

#include "engine/psola/GrainRenderer.h"

#include "core/processing/VectorOps.h"
#include "engine/psola/GrainOffset.h"
#include "engine/psola/SineSquaredRamp.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using ShifterTime::onGrid;

namespace
{
constexpr double halfPi = juce::MathConstants<double>::halfPi;
// Channels are read half a stereo offset to either side of the mark while the part reads
// behind the analysed input.
constexpr float centredStereoShift = 0.5f;
// The interpolator reads one sample before the point it interpolates and two after it.
constexpr int tapsBefore = 1;
constexpr int tapsAfter = 2;
} // namespace

GrainRenderer::GrainRenderer (float* sharedGrainBuffer, float* sharedWindowBuffer) noexcept
    : grainBuffer (sharedGrainBuffer)
    , windowBuffer (sharedWindowBuffer)
{
}

void GrainRenderer::prepare (size_t windowsLength)
{
    // A buffer of another length is replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (blockWindows.size() != windowsLength)
        std::vector<float> (windowsLength, 0.0f).swap (blockWindows);
}

GrainRenderer::Span GrainRenderer::spanInBlock (const ShifterGrain& grain, int numSamples) noexcept
{
    const auto first = std::max (0.0, std::ceil (grain.outputPosition));
    const auto end = std::min (static_cast<double> (numSamples), std::ceil (grain.endPosition()));

    if (! (end > first))
        return {};

    return { static_cast<int> (first), static_cast<int> (end - first), first - grain.outputPosition };
}

void GrainRenderer::render (const std::vector<ShifterGrain>& grains, const GrainCut* cuts, size_t numCuts, const GrainLevels& levels, const ShifterBlock& block, float* destination, int channel, int numChannels) noexcept
{
    size_t windowOffset = 0;

    forEachSounding (grains, cuts, numCuts, block.numSamples, [&] (const ShifterGrain& grain, const Span& span)
                     { renderGrain (grain, span, windowFor (grain, levels.of (grain), span, windowOffset), block, destination, channel, numChannels); });

    windowsReady = true;
}

const float* GrainRenderer::windowFor (const ShifterGrain& grain, const GrainLevels::Level& level, const Span& span, size_t& offset) noexcept
{
    const auto count = static_cast<size_t> (span.count);

    // Every channel walks the grains in the same order, so a grain finds its window at the
    // same offset on each.
    if (offset + count > blockWindows.size())
    {
        fillWindow (grain, level, span, windowBuffer);
        return windowBuffer;
    }

    auto* window = blockWindows.data() + offset;
    offset += count;

    if (! windowsReady)
        fillWindow (grain, level, span, window);

    return window;
}

void GrainRenderer::renderGrain (const ShifterGrain& grain, const Span& span, const float* window, const ShifterBlock& block, float* destination, int channel, int numChannels) noexcept
{
    // readBase[p] is source position p; the samples readBase[-baseOffset] to
    // readBase[readableSpan - 1] exist.
    const auto* readBase = block.source.samples;
    const auto baseOffset = -block.source.first;
    const auto readableSpan = block.source.last + 1;
    const auto count = span.count;

    // A raised formant reads the grain faster, so it starts further back; without enough
    // history the grain keeps the source's formant.
    auto ratio = grain.formantRatio;
    auto extra = static_cast<int> (std::ceil (std::max (ratio - 1.0f, 0.0f) * 2.0f * static_cast<float> (grain.sourcePeriod)));

    if (extra > baseOffset / 2)
    {
        ratio = 1.0f;
        extra = 0;
    }

    auto factor = static_cast<float> (grain.stereoOffset >= 0.0f ? channel : numChannels - channel);

    if (! block.realTime)
        factor -= centredStereoShift;

    const auto shift = static_cast<double> (std::abs (grain.stereoOffset) * factor);
    const auto grainOffset = grain.shedsOffset ? channelOffset (grain, extra + shift, ratio, block, channel) : 0.0f;
    // The source position read at the first sample.
    const auto source = grain.sourcePosition - extra - shift + span.firstTime * ratio;
    auto* target = destination + span.first;

    if (ratio == 1.0f)
    {
        // One fraction of a sample for the whole grain: a short filter reads it. The fraction
        // comes from where the grain reads against where it sounds, on a fine grid, so that it
        // is the same to the last bit in every block the grain spans.
        const auto offset = onGrid (grain.sourcePosition - grain.outputPosition - extra - shift);
        const auto source = span.first + offset;
        const auto whole = std::floor (source);
        const auto wholeIndex = static_cast<int> (whole);
        // Only samples whose every tap lies inside the history are read; the rest is silent.
        const auto from = std::clamp (-baseOffset + tapsBefore - wholeIndex, 0, count);
        const auto to = std::clamp (readableSpan - tapsAfter - wholeIndex, from, count);

        if (to > from)
        {
            addWindowedFractionalRead (readBase + wholeIndex - tapsBefore + from, lagrangeTaps (source - whole), window + from, target + from, static_cast<size_t> (to - from));

            if (grainOffset != 0.0f)
                multiplyAddConstant (window + from, -grainOffset, target + from, target + from, static_cast<uint64_t> (to - from));
        }

        return;
    }

    const auto n = static_cast<size_t> (count);
    const auto tableStart = std::max (static_cast<int> (std::floor (source)), -baseOffset);
    const auto lastPosition = source + (count - 1) * static_cast<double> (ratio);
    const auto tableEnd = std::min (readableSpan, static_cast<int> (std::floor (lastPosition)) + 2);

    if (tableEnd <= tableStart)
        return;

    VectorOps::ramp (grainBuffer, n, static_cast<float> (source - tableStart), ratio);
    linearInterpolate (grainBuffer, readBase + tableStart, static_cast<uint64_t> (tableEnd - tableStart), grainBuffer, n);

    // Positions past what the history holds are silent rather than held.
    const auto lastReadable = (static_cast<double> (readableSpan - 1) - source) / ratio;
    auto readable = n;

    if (lastReadable < count - 1)
    {
        readable = static_cast<size_t> (std::clamp (std::floor (lastReadable) + 1.0, 0.0, static_cast<double> (count)));
        VectorOps::zero (grainBuffer + readable, n - readable);
    }

    if (grainOffset != 0.0f)
        VectorOps::addConstant (grainBuffer, -grainOffset, grainBuffer, readable);

    multiplyAdd (grainBuffer, window, target, target, n);
}

float GrainRenderer::channelOffset (const ShifterGrain& grain, double back, float ratio, const ShifterBlock& block, int channel) noexcept
{
    auto& kept = offsets[grain.serial];
    const auto keeps = static_cast<size_t> (channel) < kept.values.size();
    const auto bit = static_cast<uint8_t> (keeps ? 1u << channel : 0u);

    if (keeps && (kept.known & bit) != 0)
        return kept.values[static_cast<size_t> (channel)];

    // The first channel read from the grain's own place at its own speed is the stretch the
    // levelling weighed when the grain was made, from the same source over the same span.
    const auto offset = channel == 0 && back == 0.0 && ratio == 1.0f ? grain.levelOffset : GrainOffset::weigh (grain, back, ratio, block);

    if (keeps)
    {
        kept.values[static_cast<size_t> (channel)] = offset;
        kept.known = static_cast<uint8_t> (kept.known | bit);
    }

    return offset;
}

void GrainRenderer::fillWindow (const ShifterGrain& grain, const GrainLevels::Level& level, const Span& span, float* window) noexcept
{
    const auto rising = grain.risingLength();
    const auto falling = grain.fallingLength();
    const auto risingStep = halfPi / rising;
    const auto fallingStep = halfPi / falling;
    // Samples before the window's peak rise, the rest fall.
    const auto split = static_cast<int> (std::clamp (std::ceil (rising - span.firstTime), 0.0, static_cast<double> (span.count)));

    // sin^2 rises from 0 to 1 over the rising half and falls back over the falling half;
    // the halves of neighbouring grains, sin^2 and cos^2, add up to one. Below the source,
    // where they leave gaps, the grains' levels make up for them.

    // Phases count whole samples from the grain's first output sample, so that a window
    // rendered over blocks of any size comes out the same to the last bit.
    const auto lead = onGrid (grain.firstSampleOffset());
    const auto firstSample = static_cast<int> (std::lround (span.firstTime - lead));
    // The level moves linearly in the grain's own time: from the start to the peak over the
    // rise, from the peak to the end over the fall.
    const auto guard = static_cast<double> (level.guard);
    const auto start = static_cast<double> (level.start) * guard;
    const auto peak = static_cast<double> (level.peak) * guard;
    const auto end = static_cast<double> (level.end) * guard;
    const auto risingLevel = start + (peak - start) * lead / rising;
    const auto fallingLevel = peak + (end - peak) * (lead - rising) / falling;
    sineSquaredRamp (window, static_cast<size_t> (split), static_cast<float> (lead * risingStep), static_cast<float> (risingStep), static_cast<float> (risingLevel), firstSample, static_cast<float> ((peak - start) / rising));
    sineSquaredRamp (window + split, static_cast<size_t> (span.count - split), static_cast<float> (halfPi + (lead - rising) * fallingStep), static_cast<float> (fallingStep), static_cast<float> (fallingLevel), firstSample + split, static_cast<float> ((end - peak) / falling));
}

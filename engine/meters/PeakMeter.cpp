#include "engine/meters/PeakMeter.h"

#include "core/processing/VectorOps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace
{
// -120 dB: the floor of the meter, so silence reads 0 once offset.
constexpr float silenceFloor = 0.000001f;
constexpr float levelOffsetDb = 100.0f;
// The floor applies to the peak, so no further floor on the level.
constexpr float noLevelFloor = -std::numeric_limits<float>::infinity();
} // namespace

void PeakMeter::reset()
{
    for (auto& window : windows)
        std::fill (window.data.get(), window.data.get() + window.size, 0.0f);

    levels.fill (0.0f);
}

void PeakMeter::process (float* samples, unsigned numSamples, unsigned channel, const ProcessBlockParameters&) noexcept
{
    if (channel >= static_cast<unsigned> (maxChannels))
    {
        jassertfalse;
        return;
    }

    for (unsigned start = 0; start < numSamples; start += static_cast<unsigned> (windowLength))
    {
        const auto length = std::min (static_cast<unsigned> (windowLength), numSamples - start);
        processChunk (samples + start, static_cast<int> (length), static_cast<int> (channel));
    }
}

void PeakMeter::processChunk (const float* chunk, int length, int channel) noexcept
{
    auto* window = windows[static_cast<size_t> (channel)].data.get();
    const auto kept = static_cast<size_t> (windowLength - length);

    // The window holds the newest samples at its front.
    VectorOps::copy (window, window + length, kept);
    VectorOps::copy (chunk, window, static_cast<size_t> (length));

    const auto peak = VectorOps::findMaximumAbsolute (window, windowLength);
    auto level = juce::Decibels::gainToDecibels (std::max (peak, silenceFloor), noLevelFloor);

    if (offsetLevels)
        level = std::max (level + levelOffsetDb, 0.0f);

    levels[static_cast<size_t> (channel)] = level;
}

#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"

#include <array>

// Measures the peak level of a channel over its last 1024 samples, in decibels offset by
// +100 and floored at 0, for the editor's level meters.
class PeakMeter final : public MultiChannelProcessBlock<ProcessBlockParameters>
{
public:
    static constexpr int windowLength = 1024;
    static constexpr int maxChannels = 2;

    PeakMeter() = default;

    // [audio thread] Forgets every sample measured: the levels read silence again.
    void reset() override;
    // [audio thread] Updates the level of channel 0 or 1 from the samples.
    void process (float* samples, unsigned numSamples, unsigned channel, const ProcessBlockParameters&) noexcept override;

    // [audio thread] The level left by the last chunk processed on the channel.
    float getLevel (int channel) const noexcept { return levels[static_cast<size_t> (channel)]; }

private:
    void processChunk (const float* chunk, int length, int channel) noexcept;

    // The window spans the meter's time, not a block: longer blocks are measured in chunks
    // of its length.
    std::array<WorkBuffer, maxChannels> windows{ WorkBuffer (windowLength), WorkBuffer (windowLength) };
    std::array<float, maxChannels> levels{};
    bool offsetLevels = true;
};

#pragma once

#include "engine/psola/GrainLevels.h"
#include "engine/psola/ShifterGrain.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Overlap-adds a part's grains: each grain's span of the block is read from the source
// between samples, at its formant's speed and its channel's stereo shift, less the offset it
// sheds, and weighed by its window and levels. The windows are worked out on the first channel
// rendered in a block and read by the others; each channel's offset of a grain is weighed on
// the channel's first render of it and kept.
class GrainRenderer
{
public:
    // The output samples of a block that fall inside a grain.
    struct Span
    {
        int first = 0;          // the first of them
        int count = 0;          // how many
        double firstTime = 0.0; // the grain's own time at the first
    };

    // grainBuffer and windowBuffer are scratch shared by the parts of one shifter, as long as
    // the longest block at least.
    GrainRenderer (float* grainBuffer, float* windowBuffer) noexcept;

    void useScratch (float* sharedGrainBuffer, float* sharedWindowBuffer) noexcept
    {
        grainBuffer = sharedGrainBuffer;
        windowBuffer = sharedWindowBuffer;
    }

    // [message thread] Keeps room for windowsLength samples of windows a block.
    void prepare (size_t windowsLength);
    // The windows kept are worked out anew.
    void reset() noexcept { windowsReady = false; }
    // A block begins: its windows are yet to be worked out.
    void beginBlock() noexcept { windowsReady = false; }
    // Whether a channel of the block has been rendered, whose windows the others read.
    bool windowsWorkedOut() const noexcept { return windowsReady; }

    static Span spanInBlock (const ShifterGrain& grain, int numSamples) noexcept;

    // Calls f (grain, span) for each of grains in order whose span in the block is not empty;
    // a grain of a chain that ended inside the block stops where the part starts afresh.
    template <typename Function>
    static void forEachSounding (const std::vector<ShifterGrain>& grains, const GrainCut* cuts, size_t numCuts, int numSamples, Function&& f)
    {
        size_t cut = 0;

        for (size_t index = 0; index < grains.size(); ++index)
        {
            const auto& grain = grains[index];
            auto span = spanInBlock (grain, numSamples);

            while (cut < numCuts && index >= cuts[cut].grains)
                ++cut;

            if (cut < numCuts)
                span.count = std::clamp (cuts[cut].at - span.first, 0, span.count);

            if (span.count > 0)
                f (grain, span);
        }
    }

    // Adds one channel of the block's grains, with the levels given them, into destination; the
    // block's source is the channel's. The first channel rendered works out the windows.
    void render (const std::vector<ShifterGrain>& grains, const GrainCut* cuts, size_t numCuts, const GrainLevels& levels, const ShifterBlock& block, float* destination, int channel, int numChannels) noexcept;

private:
    // The window of a grain's span in the block; every channel walks the grains in the same
    // order from an offset of 0, so a grain finds its window at the same offset on each.
    const float* windowFor (const ShifterGrain& grain, const GrainLevels::Level& level, const Span& span, size_t& offset) noexcept;
    // Adds a grain's span, weighed by window, into destination.
    void renderGrain (const ShifterGrain& grain, const Span& span, const float* window, const ShifterBlock& block, float* destination, int channel, int numChannels) noexcept;
    // A channel's offset of a grain, weighed on the channel's first render of it and kept.
    float channelOffset (const ShifterGrain& grain, double back, float ratio, const ShifterBlock& block, int channel) noexcept;
    static void fillWindow (const ShifterGrain& grain, const GrainLevels::Level& level, const Span& span, float* window) noexcept;

    // The offsets of a grain weighed so far, one bit a channel in `known`.
    struct ChannelOffsets
    {
        std::array<float, 2> values{};
        uint8_t known = 0;
    };

    float* grainBuffer;
    float* windowBuffer;
    // Each grain's window for the current block. At most two grains overlap at any sample,
    // so two blocks' worth and a few hold them all. Sized when the part is prepared; until
    // then every channel works its windows out anew.
    std::vector<float> blockWindows;
    bool windowsReady = false;
    PerGrain<ChannelOffsets> offsets;
};

#pragma once

#include "engine/psola/ShifterGrain.h"

#include <cstddef>
#include <vector>

// Overlap-adds a part's grains: each grain's span of the block is read from the source
// between samples, at its formant's speed and its channel's stereo shift, less the offset it
// sheds, and weighed by its window and levels. The windows are worked out on the first channel
// rendered in a block and read by the others.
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
    // The first channel of the block is rendered: the others read its windows.
    void finishFirstChannel() noexcept { windowsReady = true; }
    bool windowsWorkedOut() const noexcept { return windowsReady; }

    static Span spanInBlock (const ShifterGrain& grain, int numSamples) noexcept;
    // The window of a grain's span in the block; every channel walks the grains in the same
    // order from an offset of 0, so a grain finds its window at the same offset on each.
    const float* windowFor (const ShifterGrain& grain, const Span& span, size_t& offset) noexcept;
    // Adds a grain's span, weighed by window, into destination. readBase[p] is source position
    // p; the samples readBase[-baseOffset] to readBase[readableSpan - 1] exist, and a grain
    // reads silence outside them.
    void render (ShifterGrain& grain, const Span& span, const float* window, const float* readBase, float* destination, int channel, int numChannels, bool realTime, int readableSpan, int baseOffset) noexcept;

private:
    // A channel's offset of a grain, weighed on the channel's first render of it and kept.
    static float channelOffset (ShifterGrain& grain, double back, float ratio, const float* readBase, int channel, bool realTime, int readableSpan, int baseOffset) noexcept;
    static void fillWindow (const ShifterGrain& grain, const Span& span, float* window) noexcept;

    float* grainBuffer;
    float* windowBuffer;
    // Each grain's window for the current block. At most two grains overlap at any sample,
    // so two blocks' worth and a few hold them all. Sized when the part is prepared; until
    // then every channel works its windows out anew.
    std::vector<float> blockWindows;
    bool windowsReady = false;
};

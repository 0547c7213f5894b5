#pragma once

#include <cstddef>

// A setting of a block that is either one value or a per-sample buffer for the current block.
struct ValueOrBuffer
{
    float value = 0.0f;
    float* buffer = nullptr;
    bool useBuffer = false;

    // [audio thread] The setting at a sample of the block; a missing buffer falls back to the value.
    float at (size_t index) const noexcept { return readsBuffer() ? buffer[index] : value; }

    // [audio thread] The setting for blocks that take one value per call.
    float first() const noexcept { return at (0); }

    bool readsBuffer() const noexcept { return useBuffer && buffer != nullptr; }
};

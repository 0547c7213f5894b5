#pragma once

#include "core/processing/ProcessBlock.h"

// A zeroed scratch buffer allocated when its owner is built, so that processing never allocates.
struct WorkBuffer
{
    explicit WorkBuffer (juce::int64 numFloats = ProcessBlock::maxBlockSize)
        : data (static_cast<size_t> (numFloats), true)
        , size (numFloats)
    {
    }

    juce::HeapBlock<float> data;
    juce::int64 size;
};

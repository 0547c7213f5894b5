#pragma once

#include "core/processing/ProcessBlock.h"

#include <vector>

class WorkBufferPool;

/** A zeroed scratch buffer, so that processing never allocates. One made with a length
    keeps it from the start. One made without a length while a kernel is being built
    belongs to that kernel's pool and is allocated when the kernel is prepared, at the
    host's largest block, so an instance holds no scratch it will never use; made outside
    that, it holds ProcessBlock::maxBlockSize floats at once. */
struct WorkBuffer
{
    WorkBuffer();
    explicit WorkBuffer (juce::int64 numFloats);
    WorkBuffer (WorkBuffer&& other) noexcept;
    WorkBuffer& operator= (WorkBuffer&&) = delete;
    WorkBuffer (const WorkBuffer&) = delete;
    WorkBuffer& operator= (const WorkBuffer&) = delete;
    ~WorkBuffer();

    juce::HeapBlock<float> data;
    juce::int64 size = 0;

private:
    friend class WorkBufferPool;
    WorkBufferPool* pool = nullptr;
};

/** The buffers made without a length while its owner is built, sized together when the
    owner is prepared. [message thread] */
class WorkBufferPool
{
public:
    WorkBufferPool() = default;
    ~WorkBufferPool();

    WorkBufferPool (const WorkBufferPool&) = delete;
    WorkBufferPool& operator= (const WorkBufferPool&) = delete;

    /** Buffers made without a length on this thread join this pool until finishCollecting. */
    void startCollecting() noexcept;
    void finishCollecting() noexcept;

    /** Gives every member numFloats floats, keeping what it holds as far as they reach and
        zeroing the rest; members already that long are kept as they are. */
    void prepare (juce::int64 numFloats);

    size_t getNumBuffers() const noexcept { return members.size(); }

private:
    friend struct WorkBuffer;
    static WorkBufferPool* collecting() noexcept;
    void add (WorkBuffer& buffer);
    void remove (WorkBuffer& buffer) noexcept;

    std::vector<WorkBuffer*> members;
};

/*
 * Buffers made without a length register with whichever pool a thread-local pointer names while it
 * collects. They stay empty until that pool's prepare sizes them; made outside collection they
 * take ProcessBlock::maxBlockSize floats at once. The pool holds raw pointers, so moves register
 * the new object, each destructor unregisters its buffer, and the pool's destructor detaches its
 * surviving members.
 */
#include "core/processing/WorkBuffer.h"

#include <algorithm>

namespace
{
// Set by startCollecting and cleared by finishCollecting on the same thread, so kernels built on
// different threads collect into their own pools.
thread_local WorkBufferPool* collectingPool = nullptr;
}

WorkBuffer::WorkBuffer()
{
    // A pooled buffer keeps size 0 and no data until its pool's prepare runs.
    if (auto* owner = WorkBufferPool::collecting())
        owner->add (*this);
    else
    {
        data.calloc (static_cast<size_t> (ProcessBlock::maxBlockSize));
        size = ProcessBlock::maxBlockSize;
    }
}

WorkBuffer::WorkBuffer (juce::int64 numFloats)
    : data (static_cast<size_t> (numFloats), true)
    , size (numFloats)
{
}

WorkBuffer::WorkBuffer (WorkBuffer&& other) noexcept
    : data (std::move (other.data))
    , size (other.size)
{
    other.size = 0;

    // The moved-to buffer joins the source's pool; the source, now size 0, stays a member until
    // its own destructor removes it.
    if (other.pool != nullptr)
        other.pool->add (*this);
}

WorkBuffer::~WorkBuffer()
{
    if (pool != nullptr)
        pool->remove (*this);
}

WorkBufferPool::~WorkBufferPool()
{
    // Stops collection so no later buffer joins this pool, then clears each member's pool pointer
    // so their destructors skip remove.
    finishCollecting();

    for (auto* member : members)
        member->pool = nullptr;
}

WorkBufferPool* WorkBufferPool::collecting() noexcept
{
    return collectingPool;
}

void WorkBufferPool::startCollecting() noexcept
{
    collectingPool = this;
}

void WorkBufferPool::finishCollecting() noexcept
{
    if (collectingPool == this)
        collectingPool = nullptr;
}

void WorkBufferPool::prepare (juce::int64 numFloats)
{
    for (auto* member : members)
    {
        if (member->size == numFloats)
            continue;

        // What a member holds stays, as far as the new length reaches: owners may keep
        // state in their buffers across preparations.
        juce::HeapBlock<float> resized (static_cast<size_t> (numFloats), true);
        // Example: growing from 512 to 1024 floats keeps the first 512 values and leaves 512
        // zeros; a pooled member at size 0 copies nothing.
        std::copy (member->data.get(), member->data.get() + std::min (member->size, numFloats), resized.get());
        member->data.swapWith (resized);
        member->size = numFloats;
    }
}

void WorkBufferPool::add (WorkBuffer& buffer)
{
    buffer.pool = this;
    members.push_back (&buffer);
}

void WorkBufferPool::remove (WorkBuffer& buffer) noexcept
{
    // Members leave in the reverse of the order they joined, so the search starts at the end.
    const auto found = std::find (members.rbegin(), members.rend(), &buffer);

    if (found != members.rend())
        members.erase (std::next (found).base());

    buffer.pool = nullptr;
}

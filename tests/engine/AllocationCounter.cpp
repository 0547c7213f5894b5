/*
 * Replaces the global new and delete operators so that each allocation is counted by the innermost
 * ScopedAllocationCounter alive on the allocating thread. Counters nest through a thread_local
 * pointer that each constructor sets and each destructor restores, so they must end in reverse
 * order of construction on the thread that made them. Plain forms use malloc and free, and aligned
 * forms use an aligned allocator and its matching release; frees are not counted.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
thread_local ScopedAllocationCounter* activeCounter = nullptr;

void* allocate (std::size_t size)
{
    ScopedAllocationCounter::noteAllocation();
    // malloc(0) may return null, which operator new would take as failure and throw on; asking for
    // at least 1 byte avoids that.
    return std::malloc (size > 0 ? size : 1);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ScopedAllocationCounter::noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at alignment 16
    // rounds to 16, and 0 becomes 1 and then 16.
    const auto rounded = (std::max<std::size_t> (size, 1) + align - 1) / align * align;
#if defined(_WIN32)
    // Windows has no std::aligned_alloc: its C runtime keeps aligned blocks apart.
    return _aligned_malloc (rounded, align);
#else
    return std::aligned_alloc (align, rounded);
#endif
}

// Aligned blocks must go back through the release that matches their allocator, which is
// _aligned_free on Windows.
void releaseAligned (void* p) noexcept
{
#if defined(_WIN32)
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
    : previous (activeCounter)
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounter = previous;
}

void ScopedAllocationCounter::noteAllocation() noexcept
{
    // With no counter on this thread, allocations pass uncounted.
    if (activeCounter != nullptr)
        ++activeCounter->count;
}

void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // The array form forwards here, so each allocation is counted once.
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms return null on failure instead of throwing.
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// Plain blocks came from malloc, so free releases them; the sized variants ignore the size.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
// Aligned deletes must pair with aligned news, never with the plain free above.
void operator delete (void* p, std::align_val_t) noexcept
{
    releaseAligned (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    releaseAligned (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned (p);
}

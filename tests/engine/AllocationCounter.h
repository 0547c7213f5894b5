#pragma once

// Counts the heap allocations made through operator new on this thread while it is alive,
// so that tests can show that a processing call allocates nothing.
class ScopedAllocationCounter final
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    int getCount() const noexcept { return count; }

    // Called by the replaced operator new.
    static void noteAllocation() noexcept;

private:
    int count = 0;
    ScopedAllocationCounter* previous = nullptr;
};

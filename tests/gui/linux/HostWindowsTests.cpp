// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ui/editor/linux/HostWindows.h"

#include <vector>

namespace
{
// The server's clock is 32 bits of milliseconds: 49.7 days after it started, it counts from
// 0 again, and a focus request stamped just after that must still be the later one.
TEST (ServerTimes, TheLaterIsAheadByLessThanHalfTheClockAcrossItsWrap)
{
    struct Case
    {
        const char* name;
        ::Time time;
        ::Time than;
        bool later;
    };

    const std::vector<Case> cases{
        { "a millisecond on", 1001, 1000, true },
        { "the same", 1000, 1000, false },
        { "a millisecond before", 999, 1000, false },
        { "a millisecond past the wrap", 0, 0xffffffff, true },
        { "a few past the wrap, from a few before it", 5, 0xfffffffb, true },
        { "before the wrap, from past it", 0xfffffffb, 5, false },
        { "almost half the clock on", 0x7fffffff, 0, true },
        { "almost half the clock back", 0, 0x7fffffff, false },
        { "most of a day on, across the wrap", 0x0400ffff, 0xff000000, true },
        { "most of a day back, across the wrap", 0xff000000, 0x0400ffff, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HostWindows::isLater (c.time, c.than), c.later) << c.name;
}
} // namespace

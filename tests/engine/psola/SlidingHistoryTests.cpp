#include "engine/psola/SlidingHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// After every block the run must read as a history kept the plain way: the guard's zeros,
// then the last `length` samples of everything appended, then the block. The blocks run
// long enough for the run to reach the buffer's end and move back many times.
TEST (SlidingHistory, ReadsAsThePlainHistoryAcrossEveryMoveBackToTheStart)
{
    constexpr int guard = 5;
    constexpr int length = 12;
    const std::vector<std::vector<int>> blockPatterns{ { 1 }, { 7 }, { 16 }, { 3, 16, 1, 9 }, { 13, 2 } };

    for (const auto& pattern : blockPatterns)
    {
        int maximum = 0;

        for (const auto n : pattern)
            maximum = std::max (maximum, n);

        SlidingHistory history;
        history.prepare (guard, length, maximum);
        // The plain history: the guard and the last samples, shifted by each block.
        std::vector<float> plain (static_cast<size_t> (guard + length), 0.0f);
        float next = 1.0f;
        int moves = 0;
        const float* lastRun = history.run();

        for (int block = 0; block < 200; ++block)
        {
            const auto n = pattern[static_cast<size_t> (block) % pattern.size()];
            std::vector<float> samples (static_cast<size_t> (n));

            for (auto& s : samples)
                s = next++;

            const float* run = history.append (samples.data(), n);
            moves += run < lastRun ? 1 : 0;

            plain.insert (plain.end(), samples.begin(), samples.end());

            for (size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ (run[i], plain[i]) << "blocks of " << n << ", block " << block << ", position " << i;

            history.advance (n);
            lastRun = history.run();
            plain.erase (plain.begin() + guard, plain.begin() + guard + n);
        }

        EXPECT_GT (moves, 10) << "blocks of " << pattern.front();
        EXPECT_EQ (history.getStorageSize(), static_cast<size_t> (guard + 2 * length + maximum));
    }
}

TEST (SlidingHistory, ClearLeavesOnlyZerosAndPreparingAgainResizes)
{
    SlidingHistory history;
    history.prepare (2, 4, 3);
    const float samples[] = { 1.0f, 2.0f, 3.0f };

    for (int block = 0; block < 9; ++block)
    {
        history.append (samples, 3);
        history.advance (3);
    }

    history.clear();
    const float* run = history.append (samples, 1);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (run[i], 0.0f) << i;

    EXPECT_EQ (run[6], 1.0f);

    history.prepare (4, 8, 16);
    EXPECT_EQ (history.getStorageSize(), 4u + 2u * 8u + 16u);
}
} // namespace

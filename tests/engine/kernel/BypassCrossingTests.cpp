#include "engine/kernels/BypassCrossing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct CrossingCase
{
    double rate;
    int samplesToCross; // 10 ms at the rate, rounded
    int block;
};

class BypassCrossingAtRate : public ::testing::TestWithParam<CrossingCase>
{
};

// Renders `count` samples in blocks and returns the level of each.
std::vector<float> render (BypassCrossing& crossing, bool bypassing, int count, int block)
{
    std::vector<float> levels;

    for (int done = 0; done < count; done += block)
    {
        const auto n = std::min (block, count - done);
        crossing.render (bypassing, n);
        levels.insert (levels.end(), crossing.getLevels(), crossing.getLevels() + n);
    }

    return levels;
}
} // namespace

// Into bypass the level falls by one step a sample to exactly 0 in 10 ms, whatever the
// blocks, and back out it rises the same way to exactly 1.
TEST_P (BypassCrossingAtRate, CrossesIn10msByEqualStepsBothWays)
{
    const auto& c = GetParam();
    BypassCrossing crossing;
    crossing.prepare (c.rate);
    EXPECT_FLOAT_EQ (crossing.getStep(), 1.0f / static_cast<float> (c.samplesToCross));

    const auto down = render (crossing, true, c.samplesToCross + c.block, c.block);

    for (int i = 0; i + 1 < c.samplesToCross; ++i)
        ASSERT_NEAR (down[static_cast<size_t> (i)], 1.0f - static_cast<float> (i + 1) * crossing.getStep(), 1.0e-4f) << i;

    for (auto i = static_cast<size_t> (c.samplesToCross); i < down.size(); ++i)
        ASSERT_EQ (down[i], 0.0f) << i;

    const auto up = render (crossing, false, c.samplesToCross + c.block, c.block);

    for (auto i = static_cast<size_t> (c.samplesToCross); i < up.size(); ++i)
        ASSERT_EQ (up[i], 1.0f) << i;

    EXPECT_EQ (crossing.getLevel(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          BypassCrossingAtRate,
                          ::testing::Values (CrossingCase{ 22050.0, 221, 64 },
                                             CrossingCase{ 44100.0, 441, 1 },
                                             CrossingCase{ 48000.0, 480, 512 },
                                             CrossingCase{ 192000.0, 1920, 333 }));

// What the block says of itself: the mix of processed and delayed input is only crossed in a
// block where the level moves, and the parts only rest in one that is bypassed throughout.
TEST (BypassCrossing, ABlockTellsWhetherItCrossesOrIsBypassedThroughout)
{
    BypassCrossing crossing;
    crossing.prepare (48000.0);

    struct Step
    {
        bool bypassing;
        int samples;
        bool fading;
        bool bypassedThroughout;
    };

    const Step steps[] = {
        { false, 512, false, false }, // processing
        { true, 100, true, false },   // into bypass
        { true, 400, true, false },   // reaches 0 within it
        { true, 64, false, true },    // bypassed
        { false, 1, true, false },    // out of bypass
        { true, 1, true, false },     // turned back at once
        { true, 512, false, true },
    };

    for (const auto& step : steps)
    {
        crossing.render (step.bypassing, step.samples);
        EXPECT_EQ (crossing.isFading(), step.fading) << step.samples;
        EXPECT_EQ (crossing.isBypassedThroughout(), step.bypassedThroughout) << step.samples;
    }
}

// A new rate changes the step, not the level reached.
TEST (BypassCrossing, PreparingKeepsTheLevel)
{
    BypassCrossing crossing;
    crossing.prepare (48000.0);
    crossing.render (true, 240);
    const auto halfWay = crossing.getLevel();
    EXPECT_NEAR (halfWay, 0.5f, 1.0e-4f);

    crossing.prepare (96000.0);
    EXPECT_EQ (crossing.getLevel(), halfWay);
    crossing.render (true, 600);
    EXPECT_EQ (crossing.getLevel(), 0.0f);
    EXPECT_FALSE (crossing.isBypassedThroughout());
}

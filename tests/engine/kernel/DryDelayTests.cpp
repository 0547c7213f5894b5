#include "engine/kernels/DryDelay.h"

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Sample k of the input is k + 1, so that a delayed sample tells exactly which input it is
// and the silence before the first is 0.
float rampAt (int64_t k) noexcept
{
    return k < 0 ? 0.0f : static_cast<float> (k + 1);
}

// Feeds the ramp from sample `from` on in blocks of the given sizes (taken in turn) until
// `count` samples have gone through, and checks every delayed sample.
void feedAndCheck (DryDelay& delay, int channel, int64_t from, int64_t count, int64_t samples, const std::vector<int>& blocks, const char* what)
{
    std::vector<float> input;
    size_t b = 0;

    for (auto done = int64_t{ 0 }; done < count; ++b)
    {
        const auto n = static_cast<int> (std::min<int64_t> (blocks[b % blocks.size()], count - done));
        input.resize (static_cast<size_t> (n));

        for (int i = 0; i < n; ++i)
            input[static_cast<size_t> (i)] = rampAt (from + done + i);

        delay.process (channel, input.data(), n, samples);
        const auto* out = delay.delayed (channel);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out[i], rampAt (from + done + i - samples)) << what << ", sample " << from + done + i;

        done += n;
    }
}

struct DelayCase
{
    int64_t longestDelay;
    int64_t longestBlock;
    int64_t delay;
    std::vector<int> blocks;
};

class DryDelayExact : public ::testing::TestWithParam<DelayCase>
{
};
} // namespace

// Whatever the block sizes and however the ring wraps, each sample comes out exactly the
// delay after it went in, and silence before the first.
TEST_P (DryDelayExact, EverySampleComesOutTheDelayLater)
{
    const auto& c = GetParam();
    DryDelay delay;
    delay.prepare (2, c.longestDelay, c.longestBlock);
    feedAndCheck (delay, 0, 0, 5 * (c.longestDelay + c.longestBlock) + 3, c.delay, c.blocks, "channel 0");
    feedAndCheck (delay, 1, 0, 3 * (c.longestDelay + c.longestBlock) + 1, c.delay, { c.blocks.back() }, "channel 1");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          DryDelayExact,
                          ::testing::Values (DelayCase{ 2048, 512, 2048, { 512 } },
                                             DelayCase{ 2048, 512, 2048, { 1, 7, 512, 333 } },
                                             DelayCase{ 2048, 512, 0, { 64, 512 } },
                                             DelayCase{ 100, 4096, 37, { 4096, 1, 4095 } },
                                             DelayCase{ 8192, 1, 8192, { 1 } }));

TEST (DryDelay, ADelayBeyondTheRingIsHeldToTheLongestItWasPreparedFor)
{
    DryDelay delay;
    delay.prepare (1, 300, 64);
    EXPECT_EQ (delay.getCapacity (0), 364);

    std::vector<float> input (64);
    int64_t sample = 0;

    for (int block = 0; block < 20; ++block)
    {
        for (auto& x : input)
            x = rampAt (sample++);

        delay.process (0, input.data(), 64, 100000);
        EXPECT_EQ (delay.delayed (0)[63], rampAt (sample - 1 - 300)) << block;
    }
}

// A new preparation moves what the ring holds over, so that the dry signal runs on through
// it; a shorter one keeps the longer ring.
TEST (DryDelay, PreparingAgainKeepsTheSignalRunningAndNeverShrinks)
{
    DryDelay delay;
    delay.prepare (1, 1024, 256);
    feedAndCheck (delay, 0, 0, 3000, 1024, { 256, 100 }, "before growing");

    delay.prepare (2, 4096, 512);
    EXPECT_EQ (delay.getNumChannels(), 2);
    EXPECT_EQ (delay.getCapacity (0), 4096 + 512);
    feedAndCheck (delay, 0, 3000, 10000, 1024, { 512, 3 }, "after growing");

    delay.prepare (1, 512, 64);
    EXPECT_EQ (delay.getNumChannels(), 2);
    EXPECT_EQ (delay.getCapacity (0), 4096 + 512);
    feedAndCheck (delay, 0, 13000, 5000, 1024, { 64 }, "after a shorter preparation");
}

TEST (DryDelay, ANewDelayStartsFromSilence)
{
    DryDelay delay;
    delay.prepare (1, 2048, 128);
    feedAndCheck (delay, 0, 0, 4000, 2048, { 128 }, "long delay");

    // From the change on, nothing of what came before comes out.
    std::vector<float> input (128, 1.0f);
    delay.process (0, input.data(), 128, 200);
    const auto* out = delay.delayed (0);
    EXPECT_TRUE (std::all_of (out, out + 128, [] (float x)
                              { return x == 0.0f; }));

    // The next block reaches back 72 samples into the silence before the change.
    delay.process (0, input.data(), 128, 200);
    EXPECT_EQ (out[71], 0.0f);
    EXPECT_EQ (out[72], 1.0f);
    EXPECT_EQ (out[127], 1.0f);
}

TEST (DryDelay, ClearingSilencesWhatIsHeldAndMissingInputIsSilence)
{
    DryDelay delay;
    delay.prepare (2, 256, 64);
    std::vector<float> input (64, 0.5f);

    for (int block = 0; block < 10; ++block)
        delay.process (0, input.data(), 64, 256);

    delay.clear();
    delay.process (0, input.data(), 64, 256);
    const auto* out = delay.delayed (0);
    EXPECT_TRUE (std::all_of (out, out + 64, [] (float x)
                              { return x == 0.0f; }));

    // A channel that held a signal and is then given no input goes silent once the delay
    // has passed: what it held before comes out first, and nothing of it after.
    for (int block = 0; block < 10; ++block)
        delay.process (1, input.data(), 64, 10);

    delay.process (1, nullptr, 64, 10);
    out = delay.delayed (1);
    EXPECT_TRUE (std::all_of (out, out + 10, [] (float x)
                              { return x == 0.5f; }));
    EXPECT_TRUE (std::all_of (out + 10, out + 64, [] (float x)
                              { return x == 0.0f; }));

    for (int block = 0; block < 10; ++block)
        delay.process (1, nullptr, 64, 10);

    EXPECT_TRUE (std::all_of (out, out + 64, [] (float x)
                              { return x == 0.0f; }));
    EXPECT_EQ (delay.delayed (2), nullptr);
    EXPECT_EQ (delay.delayed (-1), nullptr);
}

TEST (DryDelay, ProcessingAllocatesNothing)
{
    DryDelay delay;
    delay.prepare (2, 8192, 4096);
    std::vector<float> input (4096, 0.25f);
    const ScopedAllocationCounter counter;

    for (const auto [n, samples] : { std::pair{ 4096, 8192 }, std::pair{ 1, 8192 }, std::pair{ 333, 17 } })
    {
        delay.process (0, input.data(), n, samples);
        delay.process (1, nullptr, n, samples);
        delay.process (5, input.data(), n, samples);
    }

    delay.clear();
    EXPECT_EQ (counter.getCount(), 0);
}

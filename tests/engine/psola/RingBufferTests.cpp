/*
 * Checks RingBuffer against runs of consecutive sample values, so each expected frame or read is a
 * plain count. One test sees the wrap callback once per buffer length written, with the buffer
 * then holding the latest samples. Another covers reads from fractional, wrapping and negative
 * read positions.
 */
#include "engine/psola/RingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
// Yields count consecutive values from `from`, e.g. counting (4) gives 1, 2, 3, 4.
std::vector<float> counting (size_t count, float from = 1.0f)
{
    std::vector<float> values (count);
    std::iota (values.begin(), values.end(), from);
    return values;
}

TEST (RingBuffer, EachWrapSeesTheLastSizeSamplesInTimeOrder)
{
    std::vector<std::vector<float>> frames;
    RingBuffer<float> ring (8, {});
    // Copies the whole buffer at each wrap to check what it holds then.
    ring.onWrap = [&]
    { frames.emplace_back (ring.data(), ring.data() + ring.size()); };

    // 3 + 13 samples: one wrap inside the second write's first piece, one at its end.
    const auto samples = counting (16);
    ring.write (samples.data(), 3);
    ring.write (samples.data() + 3, 13);

    ASSERT_EQ (frames.size(), 2u);
    EXPECT_EQ (frames[0], counting (8, 1.0f));
    EXPECT_EQ (frames[1], counting (8, 9.0f));
    EXPECT_EQ (ring.getWritePosition(), 0);
}

TEST (RingBuffer, ALongWriteWrapsOncePerSizeSamples)
{
    int wraps = 0;
    RingBuffer<float> ring (4, [&]
                            { ++wraps; });
    // Eighteen samples into four slots wrap after 4, 8, 12 and 16, leaving 17 and 18 at slots 0
    // and 1.
    const auto samples = counting (18);
    ring.write (samples.data(), samples.size());

    EXPECT_EQ (wraps, 4);
    EXPECT_EQ (ring.getWritePosition(), 2);
    EXPECT_EQ (ring.data()[0], 17.0f);
    EXPECT_EQ (ring.data()[1], 18.0f);
}

TEST (RingBuffer, ReadsWrapAndSkipDestinationSamplesBeforeTheStart)
{
    RingBuffer<float> ring (4, {});
    const auto samples = counting (4);
    ring.write (samples.data(), 4);

    std::vector<float> out (6, -1.0f);
    // The expected output starts at slot 2, so reading from 2.5 gives 3, 4, 1, 2, and 2 + 6 = 8
    // wraps to 0.
    ring.setReadPosition (2.5);
    ring.read (out.data(), 6);
    EXPECT_EQ (out, (std::vector<float>{ 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f }));
    EXPECT_EQ (ring.getReadPosition(), 0.0);

    std::fill (out.begin(), out.end(), -1.0f);
    // The first two destination slots fall before the start and keep -1, so only three samples are
    // read, ending at 3.
    ring.setReadPosition (-2.0);
    ring.read (out.data(), 5);
    EXPECT_EQ (out, (std::vector<float>{ -1.0f, -1.0f, 1.0f, 2.0f, 3.0f, -1.0f }));
    EXPECT_EQ (ring.getReadPosition(), 3.0);

    // Entirely before the start: nothing is read.
    ring.setReadPosition (-10.0);
    ring.read (out.data(), 5);
    EXPECT_EQ (out[0], -1.0f);
}
} // namespace

/*
 * Tests WorkBufferPool, which collects buffers default-constructed between startCollecting and
 * finishCollecting and later resizes them together through prepare. A buffer built with an
 * explicit size, or outside a collection, is not pooled: the first keeps its own size and the
 * second gets ProcessBlock::maxBlockSize samples, both zeroed. Moves and destructions keep the
 * pool's list current, and a pool destroyed first leaves the buffers that outlive it alone.
 */
#include "core/processing/WorkBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
bool allZero (const WorkBuffer& buffer)
{
    return std::all_of (buffer.data.get(), buffer.data.get() + buffer.size, [] (float x)
                        { return x == 0.0f; });
}
} // namespace

TEST (WorkBufferPool, BuffersMadeWhileCollectingWaitForThePoolsLengthAndOthersHoldTheLargestBlock)
{
    WorkBufferPool pool;
    pool.startCollecting();
    WorkBuffer member;
    WorkBuffer sized (100);
    pool.finishCollecting();
    WorkBuffer outside;

    // Only member is counted; sized has an explicit size, and outside was made after collecting
    // ended.
    EXPECT_EQ (pool.getNumBuffers(), 1u);
    EXPECT_EQ (member.size, 0);
    EXPECT_EQ (sized.size, 100);
    EXPECT_EQ (outside.size, ProcessBlock::maxBlockSize);
    EXPECT_TRUE (allZero (sized));
    EXPECT_TRUE (allZero (outside));

    for (const auto length : { 512, 64, 4096 })
    {
        pool.prepare (length);
        ASSERT_EQ (member.size, length);
        ASSERT_NE (member.data.get(), nullptr);
        EXPECT_TRUE (allZero (member));
        EXPECT_EQ (sized.size, 100);
        EXPECT_EQ (outside.size, ProcessBlock::maxBlockSize);
    }
}

TEST (WorkBufferPool, APreparationKeepsWhatTheBuffersHoldAsFarAsTheNewLengthReaches)
{
    WorkBufferPool pool;
    pool.startCollecting();
    WorkBuffer member;
    pool.finishCollecting();

    pool.prepare (256);
    member.data[0] = 2.0f;
    member.data[255] = 3.0f;
    pool.prepare (256);
    EXPECT_EQ (member.data[255], 3.0f);

    // Shrinking to 64 drops index 255, so after growing to 512 it reads 0, while index 0 survives
    // both changes.
    pool.prepare (64);
    EXPECT_EQ (member.data[0], 2.0f);
    pool.prepare (512);
    EXPECT_EQ (member.data[0], 2.0f);
    EXPECT_EQ (member.data[255], 0.0f);
    EXPECT_EQ (member.data[511], 0.0f);
}

TEST (WorkBufferPool, MovedAndDestroyedBuffersLeaveThePoolAndTheOnesThatOutliveItAreLeftAlone)
{
    auto pool = std::make_unique<WorkBufferPool>();
    pool->startCollecting();
    std::vector<WorkBuffer> buffers;
    // Room for only one means the second emplace reallocates and moves the first buffer.
    buffers.reserve (1);
    buffers.emplace_back();
    // Growing the vector moves the first buffer: the pool follows it to its new place.
    buffers.emplace_back();
    buffers.emplace_back();
    auto survivor = std::make_unique<WorkBuffer>();
    pool->finishCollecting();

    EXPECT_EQ (pool->getNumBuffers(), 4u);
    buffers.pop_back();
    EXPECT_EQ (pool->getNumBuffers(), 3u);

    pool->prepare (32);

    for (const auto& buffer : buffers)
        EXPECT_EQ (buffer.size, 32);

    EXPECT_EQ (survivor->size, 32);

    // The pool goes first, so the survivor's destruction must not reach it; a buffer made
    // afterwards gets maxBlockSize, as it would with no pool.
    pool.reset();
    survivor.reset();
    WorkBuffer afterwards;
    EXPECT_EQ (afterwards.size, ProcessBlock::maxBlockSize);
}

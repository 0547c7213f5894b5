#include "core/parameters/ParameterBufferList.h"
#include "tests/core/TestParameterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace
{
constexpr uint64_t panIndex = ParameterIndex::MidiPan;

/** A buffer list with one entry whose base the test writes by hand. */
struct BufferFixture : ::testing::Test
{
    void SetUp() override
    {
        base.fill (0.0f);
        buffers.entries[panIndex]->base = base.data();
        buffers.blockLength = 8;
    }

    void fillBase (float value) { std::fill (base.begin(), base.begin() + 8, value); }

    ParameterBufferList buffers;
    std::array<float, ParameterBufferList::bufferLength> base{};
};
} // namespace

TEST (ParameterBufferList, EveryIndexHasItsEntryFromConstruction)
{
    ParameterBufferList buffers;
    ASSERT_EQ (buffers.entries.size(), static_cast<size_t> (numParameterIndices));

    for (const auto& entry : buffers.entries)
    {
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->base, nullptr);
        EXPECT_FALSE (entry->hasCopies);
        EXPECT_EQ (entry->copyCount, 1u);
    }

    EXPECT_EQ (buffers.getBuffer (0, numParameterIndices + 10), nullptr);
    EXPECT_EQ (buffers.entries.size(), static_cast<size_t> (numParameterIndices)) << "reading never grows the list";

    buffers.ensureIndex (numParameterIndices + 2);
    EXPECT_EQ (buffers.entries.size(), static_cast<size_t> (numParameterIndices + 3));
}

TEST_F (BufferFixture, WithoutCopiesEveryCopyIndexReadsTheBase)
{
    for (const uint64_t copy : { 0u, 3u, 40u })
        EXPECT_EQ (buffers.getBuffer (copy, panIndex), base.data());
}

TEST_F (BufferFixture, ACopyIsFilledOncePerBlockOnFirstUse)
{
    buffers.allocateCopies (panIndex, 1);
    fillBase (0.5f);

    auto* copy = buffers.getBuffer (0, panIndex);
    ASSERT_NE (copy, base.data());
    EXPECT_EQ (copy[7], 0.5f);

    copy[0] = 9.0f; // modulation written into the copy
    fillBase (0.25f);
    EXPECT_EQ (buffers.getBuffer (0, panIndex), copy);
    EXPECT_EQ (copy[0], 9.0f) << "a second read in the same block does not copy again";
    EXPECT_EQ (copy[7], 0.5f);
    EXPECT_EQ (copy[8], 0.0f) << "only the block's length is copied";
}

TEST_F (BufferFixture, PerPartCopiesAreSeparateAndFallBackToCopyZero)
{
    buffers.allocateCopies ({ { static_cast<int64_t> (panIndex), true } });
    ASSERT_EQ (buffers.entries[panIndex]->copyCount, ParameterBufferList::perPartCopyCount);
    fillBase (1.0f);

    auto* part3 = buffers.getBuffer (3, panIndex);
    auto* part4 = buffers.getBuffer (4, panIndex);
    EXPECT_NE (part3, part4);
    part3[0] = -1.0f;
    EXPECT_EQ (part4[0], 1.0f);
    EXPECT_EQ (buffers.getBuffer (ParameterBufferList::perPartCopyCount, panIndex), buffers.getBuffer (0, panIndex));
}

TEST (ParameterBufferList, CopiesTakeTheLengthSetBeforeOrAfterTheyAreMade)
{
    ParameterBufferList buffers;
    buffers.setCopyLength (0);
    buffers.allocateCopies ({ { ParameterIndex::DryWet, false }, { ParameterIndex::MidiPan, true } });

    for (const auto i : { ParameterIndex::DryWet, ParameterIndex::MidiPan })
        for (const auto& copy : buffers.entries[static_cast<size_t> (i)]->copies)
            EXPECT_EQ (copy, nullptr);

    constexpr uint64_t length = 256;
    buffers.setCopyLength (length);
    buffers.allocateCopies (ParameterIndex::OutputGain, 1);

    for (const auto i : { ParameterIndex::DryWet, ParameterIndex::MidiPan, ParameterIndex::OutputGain })
        for (const auto& copy : buffers.entries[static_cast<size_t> (i)]->copies)
        {
            ASSERT_NE (copy, nullptr);
            EXPECT_TRUE (std::all_of (copy.get(), copy.get() + length, [] (float x)
                                      { return x == 0.0f; }));
        }
}

TEST (ParameterBufferList, CopiesAreAllocatedPerRecordInIndexOrder)
{
    ParameterBufferList buffers;
    buffers.allocateCopies ({ { ParameterIndex::DryWet, false }, { ParameterIndex::MidiPan, true }, { ParameterIndex::OutputGain, false } });

    EXPECT_EQ (buffers.entries[ParameterIndex::DryWet]->copyCount, 1u);
    EXPECT_EQ (buffers.entries[ParameterIndex::OutputGain]->copyCount, 1u);
    EXPECT_EQ (buffers.entries[ParameterIndex::MidiPan]->copyCount, ParameterBufferList::perPartCopyCount);

    for (const auto i : { ParameterIndex::DryWet, ParameterIndex::MidiPan, ParameterIndex::OutputGain })
    {
        const auto& entry = *buffers.entries[static_cast<size_t> (i)];
        EXPECT_TRUE (entry.hasCopies);

        for (uint64_t c = 0; c < entry.copyCount; ++c)
        {
            EXPECT_FALSE (entry.copyValid[c]);
            EXPECT_EQ (entry.copies[c][ParameterBufferList::bufferLength - 1], 0.0f);
        }
    }

    EXPECT_FALSE (buffers.entries[ParameterIndex::RealTime]->hasCopies);
}

// The block protocol: ramps render into the bases, copies go stale, the first read of
// the next block refills them from the new base.
TEST (ParameterBufferList, RenderingRampsRefreshesBasesAndCopies)
{
    TestParameterList list;
    auto& pan = list.addFromSpec (ParameterIndex::MidiPan, "MidiPan", makeSpec (ParameterType::plain, -1, 1), 0, 1);
    list.addFromSpec (ParameterIndex::RealTime, "RealTime", makeSpec (ParameterType::onOff, 0, 1, immediateFlag), 0, 0);

    ParameterBufferList buffers;
    buffers.allocateCopies ({ { ParameterIndex::MidiPan, false } });

    pan.smoother->ramp->setTarget (0.5f, 0, false);
    buffers.renderRamps (list, 16);
    EXPECT_EQ (buffers.blockLength, 16);
    EXPECT_EQ (buffers.entries[ParameterIndex::MidiPan]->base, pan.smoother->ramp->getBuffer());
    EXPECT_EQ (buffers.entries[ParameterIndex::RealTime]->base, nullptr) << "immediate parameters have no block buffer";

    auto* copy = buffers.getBuffer (0, ParameterIndex::MidiPan);
    EXPECT_EQ (copy[15], 0.5f);
    copy[15] = 3.0f;

    // A constant ramp reports no change, but the copies still go stale.
    buffers.renderRamps (list, 16);
    EXPECT_EQ (buffers.getBuffer (0, ParameterIndex::MidiPan)[15], 0.5f);

    pan.smoother->ramp->setTarget (-0.5f, 0, false);
    buffers.renderRamps (list, 4);
    copy = buffers.getBuffer (0, ParameterIndex::MidiPan);
    EXPECT_EQ (copy[0], -0.5f);
    EXPECT_EQ (copy[3], -0.5f);
}

// Blocks in which no ramp is asked anything and none moves leave the bases alone; a ramp
// that has just arrived still fills its resting value once, and a new target is taken.
TEST (ParameterBufferList, RestingRampsKeepTheirValuesAndNewTargetsAreTaken)
{
    TestParameterList list;
    auto& pan = list.addFromSpec (ParameterIndex::MidiPan, "MidiPan", makeSpec (ParameterType::plain, -1, 1), 0, 1);
    ParameterBufferList buffers;
    buffers.allocateCopies ({ { ParameterIndex::MidiPan, false } });

    pan.smoother->ramp->setTarget (0.5f, 24, false);
    buffers.renderRamps (list, 16);
    buffers.renderRamps (list, 16);
    EXPECT_LT (buffers.entries[ParameterIndex::MidiPan]->base[0], 0.5f) << "the ramp's last samples";

    for (int block = 0; block < 3; ++block)
    {
        buffers.renderRamps (list, 16);
        const auto* base = buffers.entries[ParameterIndex::MidiPan]->base;
        EXPECT_TRUE (std::all_of (base, base + 16, [] (float v)
                                  { return v == 0.5f; }))
            << block;

        auto* copy = buffers.getBuffer (0, ParameterIndex::MidiPan);
        EXPECT_EQ (copy[7], 0.5f) << block << ": copies still go stale every block";
        copy[7] = 2.0f;
    }

    pan.smoother->ramp->setTarget (-0.25f, 0, false);
    buffers.renderRamps (list, 16);
    EXPECT_EQ (buffers.entries[ParameterIndex::MidiPan]->base[0], -0.25f);
    EXPECT_EQ (buffers.getBuffer (0, ParameterIndex::MidiPan)[15], -0.25f);
}

// A reader takes the base while no modulation has claimed a part's copy in the block, and
// that part's copy, holding what was modulated, once one has; other parts still read the base.
TEST_F (BufferFixture, AReaderTakesTheBaseUntilAModulationClaimsTheCopy)
{
    buffers.allocateCopies (panIndex, 3);
    fillBase (0.25f);
    std::fill (buffers.entries[panIndex]->copyValid.get(), buffers.entries[panIndex]->copyValid.get() + 3, false);

    for (const uint64_t copy : { 0u, 1u, 2u, 9u })
        EXPECT_EQ (buffers.getReadBuffer (copy, panIndex), base.data()) << copy;

    auto* modulated = buffers.getBuffer (1, panIndex);
    modulated[0] += 0.5f;

    EXPECT_EQ (buffers.getReadBuffer (1, panIndex), modulated);
    EXPECT_EQ (buffers.getReadBuffer (1, panIndex)[0], 0.75f);
    EXPECT_EQ (buffers.getReadBuffer (0, panIndex), base.data());
    EXPECT_EQ (buffers.getReadBuffer (2, panIndex), base.data());
    EXPECT_EQ (buffers.getReadBuffer (0, numParameterIndices + 10), nullptr);
}

// The chain's settings: one value whenever the buffer read holds one through the block (a
// ramp at rest, or a copy modulated by a constant), the buffer itself while it moves.
TEST (ParameterBufferList, AReadSettingIsOneValueExactlyWhenTheBufferHoldsOne)
{
    TestParameterList list;
    auto& pan = list.addFromSpec (ParameterIndex::MidiPan, "MidiPan", makeSpec (ParameterType::plain, -1, 1), 0, 1);
    ParameterBufferList buffers;
    buffers.allocateCopies ({ { ParameterIndex::MidiPan, true } });
    const auto setting = [&buffers] (uint64_t copy)
    { return buffers.getReadSetting (copy, ParameterIndex::MidiPan); };

    pan.smoother->ramp->setTarget (0.5f, 0, false);
    buffers.renderRamps (list, 16);
    EXPECT_FALSE (setting (0).readsBuffer());
    EXPECT_EQ (setting (0).value, 0.5f);

    // A ramp moves over this block and comes to rest in the next.
    pan.smoother->ramp->setTarget (-0.5f, 24, false);
    buffers.renderRamps (list, 16);
    ASSERT_TRUE (setting (0).readsBuffer());
    EXPECT_EQ (setting (0).buffer, pan.smoother->ramp->getBuffer());
    buffers.renderRamps (list, 16);
    EXPECT_TRUE (setting (0).readsBuffer()) << "the ramp's last eight samples still move";
    buffers.renderRamps (list, 16);
    EXPECT_FALSE (setting (0).readsBuffer());
    EXPECT_EQ (setting (0).value, -0.5f);

    // A part whose copy is modulated: by a constant it holds one value, by a slope it moves;
    // the other parts still read the base.
    auto* copy = buffers.getBuffer (3, ParameterIndex::MidiPan);
    std::fill (copy, copy + 16, 0.25f);
    EXPECT_FALSE (setting (3).readsBuffer());
    EXPECT_EQ (setting (3).value, 0.25f);
    copy[15] = 0.3f;
    ASSERT_TRUE (setting (3).readsBuffer());
    EXPECT_EQ (setting (3).buffer, copy);
    EXPECT_EQ (setting (4).value, -0.5f);

    // A base written by hand, not by a ramp at rest, is looked through.
    std::array<float, 16> handWritten{};
    handWritten[7] = 1.0f;
    buffers.entries[ParameterIndex::MidiPan]->base = handWritten.data();
    buffers.entries[ParameterIndex::MidiPan]->baseHoldsOneValue = false;
    EXPECT_TRUE (setting (4).readsBuffer());

    EXPECT_FALSE (buffers.getReadSetting (0, numParameterIndices + 10).readsBuffer());
    EXPECT_EQ (buffers.getReadSetting (0, numParameterIndices + 10).value, 0.0f);
}

/*
 * Checks the starting state and small contracts of the shared processing pieces: a process block's
 * rate and channels before and after prepare, the zeroed work buffer, the dry/wet mixer's starting
 * flags and buffers, which of its value or its buffer a ValueOrBuffer reads, and how Gain turns
 * decibels into a factor on each sample. The Gain tests run on the ramp from rampOfSamples and
 * compare with factors worked by hand, such as -6.0206 dB giving 0.5 and 20 dB giving 10.
 */
#include "core/processing/DryWet.h"
#include "core/processing/Gain.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Its process does nothing, so only what MonoProcessBlock itself keeps for rate and channel count
// is under test.
class ProbeBlock final : public MonoProcessBlock<ProcessBlockParameters>
{
public:
    void process (float*, unsigned, const ProcessBlockParameters&) noexcept override {}
};

// Sample i is 0.001 * i - 1, so the run starts at -1, passes 0 at index 1000 and gives every index
// its own value, which lets a wrong factor at any index show.
std::vector<float> rampOfSamples (size_t count)
{
    std::vector<float> samples (count);

    for (size_t i = 0; i < count; ++i)
        samples[i] = 0.001f * static_cast<float> (i) - 1.0f;

    return samples;
}
} // namespace

TEST (ProcessBlock, ANeverPreparedBlockRunsAt44100HzWithTwoChannels)
{
    ProbeBlock block;
    EXPECT_EQ (block.getSampleRate(), 44100.0);
    EXPECT_EQ (block.getNumChannels(), 2);

    block.prepare (1, 96000.0);
    EXPECT_EQ (block.getSampleRate(), 96000.0);
    EXPECT_EQ (block.getNumChannels(), 1);
}

TEST (WorkBuffer, HoldsOneZeroedBlock)
{
    const WorkBuffer buffer;
    ASSERT_EQ (buffer.size, ProcessBlock::maxBlockSize);
    EXPECT_TRUE (std::all_of (buffer.data.get(), buffer.data + buffer.size, [] (float x)
                              { return x == 0.0f; }));
}

TEST (DryWet, StartsWithBothFlagsAndTheCurveExponent)
{
    const VarnokDSP::DryWet dryWet;
    EXPECT_TRUE (dryWet.fullLevelAtCentre);
    EXPECT_TRUE (dryWet.powerCurve);

    // The three per-sample buffers of the mixer start at zero, while the exponent buffer starts
    // filled with 1.5 on every sample.
    for (const auto* buffer : { &dryWet.mixAmount, &dryWet.dryGain, &dryWet.wetGain })
        EXPECT_TRUE (std::all_of (buffer->data.get(), buffer->data + buffer->size, [] (float x)
                                  { return x == 0.0f; }));

    EXPECT_TRUE (std::all_of (dryWet.exponent.data.get(), dryWet.exponent.data + dryWet.exponent.size, [] (float x)
                              { return x == 1.5f; }));
}

TEST (ValueOrBuffer, ReadsTheBufferOnlyWhenAskedAndPresent)
{
    float buffer[] = { 3.0f, 4.0f };
    // The flag decides: false reads the single value 2.0 whatever the pointer holds, true with a
    // pointer reads index 1, that is 4.0, and true with nullptr falls back to the value.
    EXPECT_EQ ((ValueOrBuffer{ 2.0f, buffer, false }).at (1), 2.0f);
    EXPECT_EQ ((ValueOrBuffer{ 2.0f, buffer, true }).at (1), 4.0f);
    EXPECT_EQ ((ValueOrBuffer{ 2.0f, buffer, true }).first(), 3.0f);
    EXPECT_EQ ((ValueOrBuffer{ 2.0f, nullptr, true }).at (1), 2.0f);
}

struct ConstantGainCase
{
    float gainDb;
    float expectedFactor;
};

class GainWithOneValue : public testing::TestWithParam<ConstantGainCase>
{
};

TEST_P (GainWithOneValue, ScalesEverySampleByTheFactorOfItsDecibels)
{
    const auto input = rampOfSamples (ProcessBlock::maxBlockSize);
    auto samples = input;
    Gain gain;
    gain.process (samples.data(), static_cast<unsigned> (samples.size()), { GetParam().gainDb, nullptr, false });

    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR (samples[i], input[i] * GetParam().expectedFactor, 1.0e-6f) << "sample " << i;
}

// 20 * log10 (0.5) is about -6.0206, so that case halves; -120 dB must still give 1e-6 rather than
// silence.
INSTANTIATE_TEST_SUITE_P (Decibels, GainWithOneValue, testing::Values (ConstantGainCase{ 0.0f, 1.0f }, ConstantGainCase{ -6.0206f, 0.5f }, ConstantGainCase{ 20.0f, 10.0f }, ConstantGainCase{ -120.0f, 1.0e-6f }));

TEST (Gain, ZeroDecibelsLeavesTheSamplesExactlyAsTheyWere)
{
    const auto input = rampOfSamples (512);
    auto samples = input;
    Gain gain;
    // Empty braces give the default ValueOrBuffer, taken here as zero decibels; the whole-vector
    // equality below demands every sample bit for bit.
    gain.process (samples.data(), static_cast<unsigned> (samples.size()), {});
    EXPECT_EQ (samples, input);
}

TEST (Gain, PerSampleDecibelsScaleEachSampleByItsOwnFactor)
{
    const auto input = rampOfSamples (ProcessBlock::maxBlockSize);
    std::vector<float> decibels (input.size(), 20.0f);
    // Two entries differ from the 20 dB around them, so each sample must read its own entry: index
    // 7 stays at 1x, index 100 halves, the rest grow tenfold.
    decibels[7] = 0.0f;
    decibels[100] = -6.0206f;

    auto samples = input;
    Gain gain;
    gain.process (samples.data(), static_cast<unsigned> (samples.size()), { 0.0f, decibels.data(), true });

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto factor = i == 7 ? 1.0f : (i == 100 ? 0.5f : 10.0f);
        ASSERT_NEAR (samples[i], input[i] * factor, 1.0e-5f) << "sample " << i;
    }
}

// A decibel buffer that holds one value gives, to the last bit, what one that moves gives
// on its samples with that value.
TEST (Gain, ASteadyDecibelBufferScalesExactlyAsAMovingOneDoes)
{
    const auto input = rampOfSamples (512);

    for (const auto db : { 0.0f, -4.0f, 6.5f, -60.0f })
    {
        std::vector<float> steady (input.size(), db);
        auto moving = steady;
        // Only the last entry moves, so a and b share every decibel value up to there and must
        // agree to the bit on all earlier samples; the final check shows b did use its own last
        // value.
        moving.back() = db + 1.0f;

        auto a = input;
        auto b = input;
        Gain gain;
        gain.process (a.data(), static_cast<unsigned> (a.size()), { 0.0f, steady.data(), true });
        gain.process (b.data(), static_cast<unsigned> (b.size()), { 0.0f, moving.data(), true });

        for (size_t i = 0; i + 1 < input.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << db << " dB, sample " << i;

        EXPECT_NE (a.back(), b.back());
    }
}

TEST (Gain, PerSampleDecibelsWorkForRunsLongerThanItsScratch)
{
    // Twice maxBlockSize plus ten samples, more than one block holds; every sample, the last ten
    // included, must come out at 10.
    const auto length = static_cast<size_t> (ProcessBlock::maxBlockSize) * 2 + 10;
    std::vector<float> samples (length, 1.0f);
    std::vector<float> decibels (length, 20.0f);
    Gain gain;
    gain.process (samples.data(), static_cast<unsigned> (length), { 0.0f, decibels.data(), true });
    EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (float x)
                              { return std::abs (x - 10.0f) < 1.0e-5f; }));
}

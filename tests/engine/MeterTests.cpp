/*
 * Tests for the envelope follower and the peak meter. Each envelope test prepares a follower and
 * runs one block through it in place, using parameters built by a helper. The tests check the
 * attack ramp, zero attack and release times, the output limit, buffered settings, reset and
 * non-finite input. The peak meter tests check its dB-style scale (0 for silence, 100 for full
 * scale), a 1024-sample window that carries across calls, blocks longer than the window, and
 * reset.
 */
#include "engine/meters/EnvelopeFollower.h"
#include "engine/meters/PeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// With cyclesPerSample 0.25 each sample steps a quarter period, so the samples run 0, A, 0, -A and
// the peak equals the amplitude; the meter tests rely on this.
std::vector<float> sine (size_t count, float amplitude, double cyclesPerSample)
{
    std::vector<float> samples (count);

    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float> (std::sin (twoPi * cyclesPerSample * static_cast<double> (i)));

    return samples;
}

EnvelopeFollowerParameters envelopeSettings (float attackMs, float releaseMs, float amount = 1.0f)
{
    EnvelopeFollowerParameters p;
    p.attackMs.value = attackMs;
    p.releaseMs.value = releaseMs;
    p.amount.value = amount;
    return p;
}

// The samples are taken by value, so the caller's vector stays as it was; the follower overwrites
// this copy on channel 0 and the copy is returned.
std::vector<float> followed (EnvelopeFollower& follower, std::vector<float> samples, const EnvelopeFollowerParameters& p)
{
    follower.process (samples.data(), static_cast<unsigned> (samples.size()), 0, p);
    return samples;
}
} // namespace

TEST (EnvelopeFollower, RisesLinearlyToTheBlockLevelInTheAttackTime)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    const auto out = followed (follower, std::vector<float> (512, 0.25f), envelopeSettings (10.0f, 100.0f, 2.0f));

    // The square root of the peak, 0.5, is reached at 480 samples; the output is its square times the amount.
    EXPECT_EQ (out[0], 0.0f);
    // 10 ms at 48 kHz is 480 samples, so halfway the root is 0.25; squared that is 0.0625, and
    // times the amount 2 it gives 0.125.
    EXPECT_NEAR (out[240], 2.0f * 0.25f * 0.25f, 1.0e-5f);
    EXPECT_NEAR (out[480], 2.0f * 0.25f, 1.0e-5f);
    EXPECT_NEAR (out[511], 2.0f * 0.25f, 1.0e-6f);
    // The state holds the root of the level (0.5), not the output (0.125).
    EXPECT_NEAR (follower.getState (0), 0.5f, 1.0e-6f);
}

TEST (EnvelopeFollower, ZeroAttackAndReleaseReachTheLevelAfterOneSample)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    const auto settings = envelopeSettings (0.0f, 0.0f);

    const auto rising = followed (follower, std::vector<float> (8, 0.64f), settings);
    // The output at a sample reflects the state before that sample, so even a zero attack shows
    // the new level one sample late.
    EXPECT_EQ (rising[0], 0.0f);
    EXPECT_NEAR (rising[1], 0.64f, 1.0e-6f);

    const auto falling = followed (follower, std::vector<float> (8, 0.04f), settings);
    // The first sample of this block still shows 0.64, so the state carries over from the previous
    // call.
    EXPECT_NEAR (falling[0], 0.64f, 1.0e-6f);
    EXPECT_NEAR (falling[1], 0.04f, 1.0e-6f);
}

TEST (EnvelopeFollower, NeverExceedsTheMaximumOutputAndReadsBufferedSettings)
{
    EnvelopeFollower follower;
    follower.prepare (1, 48000.0);
    std::vector<float> amounts (256, 0.5f);
    std::vector<float> attack (256, 0.0f);
    auto settings = envelopeSettings (50.0f, 50.0f);
    // The buffered values (amount 0.5, attack 0) replace the plain ones (1.0, 50 ms), so the state
    // jumps in one sample. Input 3.0 with 12 dB of gain would pass 1, but the state stays at or
    // below 1, and 1 squared times 0.5 gives the expected 0.5.
    settings.amount = { 1.0f, amounts.data(), true };
    settings.attackMs = { 50.0f, attack.data(), true };
    settings.inputGain.gainDb = 12.0f;

    const auto out = followed (follower, std::vector<float> (256, 3.0f), settings);
    EXPECT_NEAR (out[1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (out[255], 0.5f, 1.0e-6f);
    EXPECT_LE (follower.getState (0), 1.0f);
}

TEST (EnvelopeFollower, ResetAndNonFiniteInputReturnItToRest)
{
    EnvelopeFollower follower;
    follower.prepare (2, 48000.0);
    const auto settings = envelopeSettings (1.0f, 1.0f);

    // Only the state matters here, so the returned samples are discarded.
    followed (follower, std::vector<float> (512, 0.5f), settings);
    EXPECT_GT (follower.getState (0), 0.0f);
    follower.reset();
    EXPECT_EQ (follower.getState (0), 0.0f);

    auto bad = std::vector<float> (64, 0.1f);
    bad[3] = std::numeric_limits<float>::infinity();
    // A single infinite sample at index 3 must not leave any non-finite output in the block.
    const auto afterInfinity = followed (follower, bad, settings);

    for (const auto s : afterInfinity)
        ASSERT_TRUE (std::isfinite (s));

    bad[3] = std::numeric_limits<float>::quiet_NaN();
    // The NaN goes to channel 1, so only that channel's state is checked.
    follower.process (bad.data(), 64, 1, settings);
    EXPECT_TRUE (std::isfinite (follower.getState (1)));
}

TEST (PeakMeter, ReadsZeroForSilenceAndOneHundredForFullScale)
{
    PeakMeter meter;
    std::vector<float> silence (1024, 0.0f);
    // The empty braces pass default parameters.
    meter.process (silence.data(), 1024, 0, {});
    EXPECT_EQ (meter.getLevel (0), 0.0f);

    // The reading is 100 + 20·log10(peak): a peak of 1 reads 100, and the 0.1 sine below reads 80.
    auto fullScale = sine (2048, 1.0f, 0.25);
    meter.process (fullScale.data(), 2048, 1, {});
    EXPECT_NEAR (meter.getLevel (1), 100.0f, 1.0e-4f);
    // Channels keep separate levels, so the loud block on channel 1 leaves channel 0 at 0.
    EXPECT_EQ (meter.getLevel (0), 0.0f);

    auto quiet = sine (1024, 0.1f, 0.25);
    meter.process (quiet.data(), 1024, 0, {});
    EXPECT_NEAR (meter.getLevel (0), 80.0f, 1.0e-3f);
}

TEST (PeakMeter, RemembersTheLast1024SamplesAcrossCalls)
{
    PeakMeter meter;
    std::vector<float> loud (100, 0.5f), quiet (1000, 0.05f);
    // The 100 loud and 900 quiet samples total 1000, all within the 1024-sample window, so the
    // reading is still that of 0.5, about 93.98.
    meter.process (loud.data(), 100, 0, {});
    meter.process (quiet.data(), 900, 0, {});
    EXPECT_NEAR (meter.getLevel (0), 100.0f + 20.0f * std::log10 (0.5f), 1.0e-3f);

    // After 124 more samples the total is 1124, exactly enough to push the first 100 loud samples
    // out; only 0.05 remains, about 73.98.
    meter.process (quiet.data(), 124, 0, {});
    EXPECT_NEAR (meter.getLevel (0), 100.0f + 20.0f * std::log10 (0.05f), 1.0e-3f);
}

TEST (PeakMeter, ALongBlockLeavesTheLevelOfItsLastChunk)
{
    PeakMeter meter;
    std::vector<float> samples (3000, 0.01f);
    // The spike at index 10 lies in an earlier chunk, so only the 0.01 samples count: 100 +
    // 20·log10(0.01) = 60.
    samples[10] = 1.0f;
    meter.process (samples.data(), 3000, 0, {});
    // The last chunk holds samples 2048 to 2999 and the 72 before them.
    EXPECT_NEAR (meter.getLevel (0), 60.0f, 1.0e-3f);
}

TEST (PeakMeter, ResetForgetsEverySampleMeasured)
{
    PeakMeter meter;
    auto loud = sine (1024, 0.5f, 0.25);
    meter.process (loud.data(), 1024, 0, {});
    meter.process (loud.data(), 1024, 1, {});
    // A peak of 0.5 reads about 93.98, above the 90 checked here.
    ASSERT_GT (meter.getLevel (0), 90.0f);

    meter.reset();
    EXPECT_EQ (meter.getLevel (0), 0.0f);
    EXPECT_EQ (meter.getLevel (1), 0.0f);

    // The window holds nothing of the loud samples: a short quiet stretch reads as itself.
    std::vector<float> quiet (16, 0.001f);
    meter.process (quiet.data(), 16, 0, {});
    // 0.001 reads 100 + 20·log10(0.001) = 40.
    EXPECT_NEAR (meter.getLevel (0), 40.0f, 1.0e-3f);
}

/*
 * Tests a linear ramp that renders blocks into its own buffer and reports whether the buffer's
 * contents changed. setTarget starts a ramp of a given length from the value reached, jumps when
 * the length is 0, and can round the end to an integer. postTarget only stores a value, which the
 * next restart turns into a ramp of the restart's length. The tests cover continuing across
 * blocks, retargeting mid-ramp, the order of several requests between renders, complete, init,
 * rejection of non-finite targets, and a writer thread retargeting while another thread renders.
 */
#include "core/parameters/LinearRamp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Absolute tolerance for comparing rendered samples with expected ones.
constexpr float tolerance = 1.0e-6f;

// Copies the rendered block into a vector, so later renders cannot change what is compared.
std::vector<float> renderBlock (LinearRamp& ramp, uint64_t numSamples, bool& changed)
{
    const auto* samples = ramp.render (numSamples, changed);
    return { samples, samples + numSamples };
}

// Overload for tests that do not care about the changed flag.
std::vector<float> renderBlock (LinearRamp& ramp, uint64_t numSamples)
{
    bool changed = false;
    return renderBlock (ramp, numSamples, changed);
}

void expectSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    // A size mismatch stops the check before any indexing.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}
} // namespace

TEST (LinearRamp, RampsInEqualStepsAndHoldsItsEnd)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 4, false);
    // From 0 to 1 over 4 samples the step is 0.25; sample 0 is the start value, so the target
    // lands at index 4 and is held from then on.
    expectSamples (renderBlock (ramp, 8), { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f });
    expectSamples (renderBlock (ramp, 3), { 1.0f, 1.0f, 1.0f });
}

TEST (LinearRamp, ContinuesARampAcrossBlocks)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 4, false);
    expectSamples (renderBlock (ramp, 2), { 0.0f, 0.25f });
    expectSamples (renderBlock (ramp, 2), { 0.5f, 0.75f });
    expectSamples (renderBlock (ramp, 2), { 1.0f, 1.0f });
}

TEST (LinearRamp, ANewTargetDuringARampStartsFromTheValueReached)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 4, false);
    renderBlock (ramp, 2);
    // After samples 0 and 0.25 have been output, the current value is the next one, 0.5.
    EXPECT_NEAR (ramp.getCurrentValue(), 0.5f, tolerance);

    ramp.setTarget (-0.5f, 2, false);
    // The new ramp starts from 0.5 and steps by (-0.5 − 0.5) / 2 = -0.5, reaching -0.5 at index 2.
    expectSamples (renderBlock (ramp, 4), { 0.5f, 0.0f, -0.5f, -0.5f });
}

TEST (LinearRamp, LengthZeroJumpsAndTheConstantIsFilledOnce)
{
    LinearRamp ramp (0.25f);
    bool changed = false;
    // The first render after construction reports a change, because the buffer has not yet been
    // filled with the constant.
    renderBlock (ramp, 16, changed);
    EXPECT_TRUE (changed);

    ramp.setTarget (2.0f, 0, false);
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 2.0f);

    changed = false;
    expectSamples (renderBlock (ramp, 4, changed), { 2.0f, 2.0f, 2.0f, 2.0f });
    EXPECT_TRUE (changed);

    changed = false;
    renderBlock (ramp, 4, changed);
    // A held value is written into the buffer only when the value or the block length differs from
    // the last fill.
    EXPECT_FALSE (changed) << "a second render of the same length reports nothing";

    renderBlock (ramp, 5, changed);
    EXPECT_TRUE (changed) << "another length refills the constant";
}

TEST (LinearRamp, ARampingRenderAlwaysReportsAChange)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 10, false);

    for (int block = 0; block < 3; ++block)
    {
        bool changed = false;
        // While a ramp is running, every block holds new values, so each one must report a change.
        renderBlock (ramp, 3, changed);
        EXPECT_TRUE (changed) << "block " << block;
    }
}

TEST (LinearRamp, ARoundedRampEndsOnTheIntegerButKeepsTheTargetAsked)
{
    struct Case
    {
        float asked;
        float end;
    };

    // The end rounds half away from zero (2.5 to 3, -2.5 to -3, 2.4 to 2), while getTarget still
    // returns the value asked for.
    for (const auto& c : { Case{ 2.6f, 3.0f }, Case{ 2.5f, 3.0f }, Case{ -2.5f, -3.0f }, Case{ 2.4f, 2.0f } })
    {
        LinearRamp ramp;
        ramp.setTarget (c.asked, 2, true);
        EXPECT_FLOAT_EQ (ramp.getTarget(), c.asked);
        const auto samples = renderBlock (ramp, 4);
        EXPECT_FLOAT_EQ (samples.back(), c.end) << "asked " << c.asked;
    }
}

TEST (LinearRamp, ARoundedJumpKeepsTheRoundedTarget)
{
    LinearRamp ramp;
    // For a jump the stored target itself is rounded, so getTarget returns 3 rather than 2.6.
    ramp.setTarget (2.6f, 0, true);
    EXPECT_FLOAT_EQ (ramp.getTarget(), 3.0f);
    EXPECT_FLOAT_EQ (renderBlock (ramp, 1)[0], 3.0f);
}

TEST (LinearRamp, RestartWithoutAPostedTargetLeavesARunningRampAlone)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 4, false);
    renderBlock (ramp, 1);
    // With nothing posted, restart does not replace the running length-4 ramp with one of 100
    // samples.
    ramp.restart (100);
    expectSamples (renderBlock (ramp, 4), { 0.25f, 0.5f, 0.75f, 1.0f });
}

TEST (LinearRamp, RestartTakesUpAPostedTargetWithItsOwnLength)
{
    LinearRamp ramp;
    // Posting changes getTarget at once, but the output stays at 0 until a restart.
    ramp.postTarget (2.0f);
    EXPECT_FLOAT_EQ (ramp.getTarget(), 2.0f);
    {
        SCOPED_TRACE ("nothing moves before the restart");
        expectSamples (renderBlock (ramp, 2), { 0.0f, 0.0f });
    }

    ramp.restart (4);
    // restart(4) ramps from 0 to the posted 2 in steps of 0.5.
    expectSamples (renderBlock (ramp, 5), { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f });

    ramp.restart (4);
    {
        SCOPED_TRACE ("a target is taken up once");
        expectSamples (renderBlock (ramp, 2), { 2.0f, 2.0f });
    }

    ramp.postTarget (-1.0f);
    // A restart over 0 samples takes up the posted target as a jump.
    ramp.restart (0);
    {
        SCOPED_TRACE ("restart over 0 samples jumps");
        expectSamples (renderBlock (ramp, 2), { -1.0f, -1.0f });
    }
}

TEST (LinearRamp, RequestsBetweenTwoRendersTakeEffectInTheOrderMade)
{
    struct Step
    {
        float value;
        uint64_t length;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<float> expected;
    };

    // Requests act in order. A jump moves the start, so the following ramp runs from 5 to 1 in
    // steps of -1. A jump after a ramp ends it. A second ramp replaces the first and starts from
    // the unmoved 0, reaching 2 in steps of 1.
    const std::vector<Case> cases{
        { "jump then ramp ramps from the jump", { { 5.0f, 0 }, { 1.0f, 4 } }, { 5.0f, 4.0f, 3.0f, 2.0f, 1.0f } },
        { "ramp then jump jumps", { { 5.0f, 4 }, { 1.0f, 0 } }, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { "the last of two ramps wins", { { 5.0f, 4 }, { 2.0f, 2 } }, { 0.0f, 1.0f, 2.0f, 2.0f, 2.0f } },
        { "jump, ramp, jump ends on the last jump", { { 5.0f, 0 }, { 1.0f, 4 }, { 3.0f, 0 } }, { 3.0f, 3.0f, 3.0f, 3.0f, 3.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinearRamp ramp;

        for (const auto& step : c.steps)
            ramp.setTarget (step.value, step.length, false);

        expectSamples (renderBlock (ramp, c.expected.size()), c.expected);
    }
}

TEST (LinearRamp, CompleteEndsTheRampAtOnce)
{
    LinearRamp ramp;
    ramp.setTarget (4.0f, 1000, false);
    // complete sets the current value to the target without rendering the 1000 ramp samples.
    ramp.complete();
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 4.0f);
    expectSamples (renderBlock (ramp, 3), { 4.0f, 4.0f, 4.0f });
}

TEST (LinearRamp, NonFiniteTargetsAreIgnored)
{
    LinearRamp ramp (0.5f);

    // NaN and both infinities go through every way in; the target must stay at the constructed 0.5
    // and the output must be flat.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        ramp.setTarget (bad, 4, false);
        ramp.setTarget (bad, 0, true);
        ramp.postTarget (bad);
        ramp.restart (4);
    }

    EXPECT_FLOAT_EQ (ramp.getTarget(), 0.5f);
    expectSamples (renderBlock (ramp, 2), { 0.5f, 0.5f });
}

TEST (LinearRamp, InitPutsTheRampAtRestAndZeroesTheBuffer)
{
    LinearRamp ramp;
    ramp.setTarget (1.0f, 4, false);
    renderBlock (ramp, LinearRamp::capacity);
    // init after a full-capacity render must zero the whole buffer and leave both the target and
    // the output at the new value.
    ramp.init (-2.0f);

    for (uint64_t i = 0; i < LinearRamp::capacity; ++i)
        ASSERT_EQ (ramp.getBuffer()[i], 0.0f);

    EXPECT_FLOAT_EQ (ramp.getTarget(), -2.0f);
    expectSamples (renderBlock (ramp, 2), { -2.0f, -2.0f });
}

// A writer on another thread retargets the ramp while this thread renders it. Every
// block must be one ramp, whole: a straight line that may stop at its end, with every
// sample inside the range of the targets asked for.
TEST (LinearRamp, RetargetingFromAnotherThreadNeverTearsARamp)
{
    // The writer only asks for targets in [-1, 1] and the ramp starts at 0, so any sample outside
    // that range means a block mixed parts of different ramps.
    constexpr float lowest = -1.0f;
    constexpr float highest = 1.0f;
    constexpr int numBlocks = 100000;
    constexpr float lineTolerance = 1.0e-4f;

    LinearRamp ramp (0.0f);
    std::atomic<bool> stop{ false };

    std::thread writer ([&]
                        {
                            std::mt19937 random (7);
                            std::uniform_real_distribution<float> value (lowest, highest);
                            // Lengths include 0, so the writer also sends jumps.
                            std::uniform_int_distribution<int> length (0, 3000);

                            while (! stop.load())
                                ramp.setTarget (value (random), static_cast<uint64_t> (length (random)), false); });

    std::mt19937 random (11);
    // Block sizes vary from 1 to 512, so retargets land at many points within blocks.
    std::uniform_int_distribution<int> blockSize (1, 512);
    int linesChecked = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        bool changed = false;
        const auto samples = renderBlock (ramp, static_cast<uint64_t> (blockSize (random)), changed);

        for (const auto sample : samples)
            ASSERT_TRUE (sample >= lowest && sample <= highest) << "block " << block << " sample " << sample;

        // A block of fewer than three samples has at most one step, so there is no line to check.
        if (samples.size() < 3)
            continue;

        // Equal steps until the ramp's end, then the end held.
        const auto firstStep = samples[1] - samples[0];
        bool reachedEnd = false;

        for (size_t i = 1; i < samples.size(); ++i)
        {
            const auto stepHere = samples[i] - samples[i - 1];

            if (reachedEnd)
            {
                ASSERT_NEAR (stepHere, 0.0f, lineTolerance) << "block " << block << " moves after its end";
                continue;
            }

            if (std::abs (stepHere - firstStep) > lineTolerance)
            {
                // The differing step may be shorter than the slope, or zero, but never larger and
                // never in the opposite direction; otherwise two ramps were mixed.
                ASSERT_LE (std::abs (stepHere), std::abs (firstStep) + lineTolerance) << "block " << block << " is not one ramp";
                ASSERT_GE (stepHere * firstStep, 0.0f) << "block " << block << " turns back";
                reachedEnd = true;
            }
        }

        ++linesChecked;
    }

    stop.store (true);
    writer.join();
    // At least one block must have been long enough for its line to be checked.
    EXPECT_GT (linesChecked, 0);
}

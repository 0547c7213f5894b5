/*
 * Tests a set of linear ramps indexed by controller and MIDI channel, and the curve bend applied
 * to their targets. The sample rate given to the constructor fixes each controller's ramp length.
 * setTargets takes one value per channel plus a curve amount, bends each value and posts it.
 * Rendering either fills one controller's buffer for one channel, or fills a table of pointers for
 * every controller and channel at once. Channel numbers outside the range map onto the nearest
 * end.
 */
#include "core/parameters/ChannelRampSet.h"
#include "core/parameters/CurveBend.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using Controller = ChannelRampSet::Controller;

// Builds a target array holding the same value on every channel.
std::array<float, ChannelRampSet::numChannels> allChannels (float value)
{
    std::array<float, ChannelRampSet::numChannels> values{};
    values.fill (value);
    return values;
}
} // namespace

TEST (CurveBend, KeepsZeroAndTheEndsFixed)
{
    // Whatever the curve amount, -1, 0 and 1 must map to themselves.
    for (const auto c : { -0.98f, -0.5f, 0.0f, 0.3f, 0.98f })
    {
        EXPECT_FLOAT_EQ (applyCurve (1.0f, c), 1.0f) << c;
        EXPECT_FLOAT_EQ (applyCurve (-1.0f, c), -1.0f) << c;
        EXPECT_FLOAT_EQ (applyCurve (0.0f, c), 0.0f) << c;
    }

    struct Case
    {
        float x;
        float c;
        float expected;
    };

    // At x = 0.5 a curve of 0.5 gives 0.25 and -0.5 gives 0.75; the case at x = -0.5 gives -0.25,
    // the mirror of the positive case.
    for (const auto& [x, c, expected] : { Case{ 0.5f, 0.0f, 0.5f }, Case{ 0.5f, 0.5f, 0.25f }, Case{ 0.5f, -0.5f, 0.75f }, Case{ -0.5f, 0.5f, -0.25f } })
        EXPECT_FLOAT_EQ (applyCurve (x, c), expected) << x << ", " << c;
}

TEST (ChannelRampSet, EachControllerRampsOverItsOwnLength)
{
    struct Case
    {
        Controller controller;
        double sampleRate;
        uint64_t length;
    };

    // The lengths are whole samples of 12.5 ms (release velocity and channel pitch bend), 80 ms
    // (pressure) and about 24.5 ms (slide): for example 3528 = 44100 × 0.08 and 3840 = 48000 ×
    // 0.08.
    const std::vector<Case> cases{
        { Controller::releaseVelocity, 44100.0, 551 },
        { Controller::channelPitchBend, 44100.0, 551 },
        { Controller::pressure, 44100.0, 3528 },
        { Controller::slide, 44100.0, 1080 },
        { Controller::releaseVelocity, 48000.0, 600 },
        { Controller::pressure, 48000.0, 3840 },
        { Controller::slide, 48000.0, 1176 },
    };

    for (const auto& c : cases)
    {
        ChannelRampSet ramps (c.sampleRate);
        EXPECT_EQ (ramps.rampLengthOf (c.controller), c.length);

        const auto targets = allChannels (1.0f);
        ramps.setTargets (c.controller, targets.data(), 0.0f);
        // Rendering length+1 samples from 0 toward 1 shows the last ramp sample, at index
        // length−1, still below 1 and the first held sample, at index length, exactly 1.
        const auto* samples = ramps.renderSmoothedVoiceValue (c.controller, 5, c.length + 1);

        EXPECT_LT (samples[c.length - 1], 1.0f) << c.length;
        EXPECT_FLOAT_EQ (samples[c.length], 1.0f) << c.length;
        // The steps are equal, so sample 1 is one step, 1/length; sample 0 is the starting value.
        EXPECT_NEAR (samples[1], 1.0f / static_cast<float> (c.length), 1.0e-6f);
    }
}

TEST (ChannelRampSet, TargetsAreBentPerChannelAndPostedOnlyWhenTheyChange)
{
    ChannelRampSet ramps;
    auto values = allChannels (0.0f);
    values[2] = 0.5f;
    // With a curve of 0.5 the channel-2 value 0.5 bends to 0.25, as in the CurveBend case above,
    // and 0.25 is what the ramp stores as its target.
    ramps.setTargets (Controller::pressure, values.data(), 0.5f);

    EXPECT_FLOAT_EQ (ramps.getRamp (Controller::pressure, 2).getTarget(), 0.25f);
    EXPECT_FLOAT_EQ (ramps.getRamp (Controller::pressure, 3).getTarget(), 0.0f);
    EXPECT_FLOAT_EQ (ramps.getRamp (Controller::slide, 2).getTarget(), 0.0f) << "other controllers are untouched";

    // Half way through the ramp the same target again must not restart it.
    const auto length = ramps.rampLengthOf (Controller::pressure);
    ramps.renderSmoothedVoiceValue (Controller::pressure, 2, length / 2);
    ramps.setTargets (Controller::pressure, values.data(), 0.5f);
    // Had the repeated target restarted the ramp, it would run a full length again from the value
    // reached, and sample length − length/2 of this block would still be short of 0.25.
    const auto* rest = ramps.renderSmoothedVoiceValue (Controller::pressure, 2, length - length / 2 + 1);
    EXPECT_FLOAT_EQ (rest[length - length / 2], 0.25f);
}

TEST (ChannelRampSet, ChannelsOutsideTheSixteenAreClamped)
{
    ChannelRampSet ramps;
    // Equal addresses show that channel 99 is the same ramp object as channel 15 and -4 the same
    // as 0, not a copy.
    EXPECT_EQ (&ramps.getRamp (Controller::slide, 99), &ramps.getRamp (Controller::slide, 15));
    EXPECT_EQ (&ramps.getRamp (Controller::slide, -4), &ramps.getRamp (Controller::slide, 0));
    // Channel 16 is one past the last, yet rendering it still returns a buffer.
    EXPECT_NE (ramps.renderSmoothedVoiceValue (Controller::slide, 16, 8), nullptr);
}

// Rendering every ramp at once: a ramp that has just arrived still fills its resting value,
// blocks in which nothing was asked keep it, and a target posted later is taken.
TEST (ChannelRampSet, RenderingAllKeepsRestingValuesAndTakesNewTargets)
{
    // A rate of 1000 keeps the ramp lengths short.
    ChannelRampSet ramps (1000.0);
    // renderAll fills this with one sample pointer per controller and channel.
    std::array<std::array<const float*, ChannelRampSet::numChannels>, ChannelRampSet::numControllers> values{};
    const auto pressure = static_cast<size_t> (Controller::pressure);
    const auto length = ramps.rampLengthOf (Controller::pressure);
    // A block just over half the ramp means two renderAll calls cover the whole ramp, and the ramp
    // arrives inside the second one.
    const auto block = length / 2 + 1;

    ramps.setTargets (Controller::pressure, allChannels (0.5f).data(), 0.0f);
    ramps.renderAll (block, values);
    ramps.renderAll (block, values);

    // In three further blocks after arrival, every sample of every channel must hold the resting
    // value 0.5.
    for (int round = 0; round < 3; ++round)
    {
        ramps.renderAll (block, values);

        for (size_t c = 0; c < ChannelRampSet::numChannels; ++c)
            for (uint64_t i = 0; i < block; ++i)
                ASSERT_EQ (values[pressure][c][i], 0.5f) << round << " channel " << c << " sample " << i;
    }

    ramps.setTargets (Controller::pressure, allChannels (-1.0f).data(), 0.0f);
    ramps.renderAll (block, values);
    EXPECT_LT (values[pressure][3][block - 1], 0.5f) << "the new target is taken";
    // Slide was never given a target, so it stays at 0.
    EXPECT_EQ (values[static_cast<size_t> (Controller::slide)][3][0], 0.0f);
}

#include "engine/psola/ScaleCorrection.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr double rate = 48000.0;
constexpr std::array<float, 7> majorDegrees{ 0.0f, 2.0f, 4.0f, 5.0f, 7.0f, 9.0f, 11.0f };

ScaleCorrection::Scale majorIn (int key, float amount)
{
    return { key, ScaleCorrection::maskOf (majorDegrees.data(), static_cast<int> (majorDegrees.size())), amount };
}

ValueOrBuffer glideOf (float seconds)
{
    ValueOrBuffer glide;
    glide.value = seconds;
    return glide;
}

struct LineCase
{
    float note; // a line held this far from the scale
    int key;
    float amount;
    float expected; // the correction once settled
};

class ScaleCorrectionOfALine : public testing::TestWithParam<LineCase>
{
};

// Without a glide the correction takes the line to the scale note at once, by the amount asked
// for, at every point of the line.
TEST_P (ScaleCorrectionOfALine, MovesItOntoTheNearestScaleNoteByTheAmountAskedFor)
{
    const auto& c = GetParam();
    ScaleCorrection correction;
    correction.prepare (rate);
    correction.reset();

    for (int at = 0; at < 4800; at += 480)
        EXPECT_NEAR (correction.correctionFor (c.note, majorIn (c.key, c.amount), glideOf (0.0f), at), c.expected, 1.0e-5f) << at;
}

INSTANTIATE_TEST_SUITE_P (Lines, ScaleCorrectionOfALine, testing::Values (LineCase{ 61.4f, 0, 1.0f, 0.6f },   // C#+40 cents to D
                                                                          LineCase{ 61.4f, 0, 0.5f, 0.3f },   // halfway
                                                                          LineCase{ 60.2f, 0, 1.0f, -0.2f },  // C+20 cents back to C
                                                                          LineCase{ 63.0f, 2, 1.0f, -1.0f },  // F natural down to E in D major
                                                                          LineCase{ 64.0f, 0, 1.0f, 0.0f },   // on the scale already
                                                                          LineCase{ 61.4f, 0, 0.0f, 0.0f })); // no correction asked for

// With a glide the correction moves in a straight line from where it stood to its target,
// over the glide time, then holds; the timeline moves on with the blocks.
TEST (ScaleCorrectionGlide, MovesLinearlyToItsTargetOverTheGlideTime)
{
    ScaleCorrection correction;
    correction.prepare (rate);
    correction.reset();
    const auto scale = majorIn (0, 1.0f);
    const auto glide = glideOf (0.0125f); // 600 samples

    EXPECT_EQ (correction.correctionFor (61.4f, scale, glide, 0.0), 0.0f);
    EXPECT_NEAR (correction.getTarget(), 0.6f, 1.0e-5f);
    EXPECT_NEAR (correction.correctionFor (61.4f, scale, glide, 150.0), 0.15f, 1.0e-5f);
    EXPECT_NEAR (correction.correctionFor (61.4f, scale, glide, 300.0), 0.3f, 1.0e-5f);
    // A block of 300 samples later, the same place on the glide lies 300 samples earlier.
    correction.age (300);
    EXPECT_NEAR (correction.correctionFor (61.4f, scale, glide, 150.0), 0.45f, 1.0e-5f);
    EXPECT_NEAR (correction.correctionFor (61.4f, scale, glide, 300.0), 0.6f, 1.0e-5f);
    EXPECT_NEAR (correction.correctionFor (61.4f, scale, glide, 1000.0), 0.6f, 1.0e-5f);
}

// A reset leaves the correction as a prepared one: the next line glides from nothing again,
// rather than from where the line before left it.
TEST (ScaleCorrectionGlide, StartsFromNothingAfterAReset)
{
    const auto scale = majorIn (0, 1.0f);
    const auto glide = glideOf (0.0125f);
    ScaleCorrection fresh;
    fresh.prepare (rate);
    fresh.reset();
    ScaleCorrection used;
    used.prepare (rate);
    used.reset();

    for (int at = 0; at < 2000; at += 100)
        used.correctionFor (61.4f, scale, glide, at);

    used.age (2000);
    used.reset();

    for (int at = 0; at < 600; at += 50)
        EXPECT_EQ (used.correctionFor (62.7f, scale, glide, at), fresh.correctionFor (62.7f, scale, glide, at)) << at;

    EXPECT_EQ (used.getTarget(), fresh.getTarget());
}
} // namespace

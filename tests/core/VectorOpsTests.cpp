/*
 * Tests the vector routines against scalar rules written out in the test: each elementwise
 * operation against a lambda, in place and out of place, the reductions with not-a-numbers and
 * infinities, fill, copy and ramp, linear interpolation against a one-position rule compared bit
 * for bit, multiply-add into its own or a separate output, splitting a phase at a level and the
 * four-tap Lagrange fractional read. The elementwise cases share the fixed arrays a and b; the
 * interpolation test draws its positions from a seeded generator, so every run sees the same ones.
 */
#include "core/processing/VectorOps.h"
#include "tests/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace TestSignals;

// a spans both signs, zero and fractions so truncate and fractionalPart see both directions; b
// holds no zero, so 2 / y stays finite for divideConstantBy.
const std::vector<float> a{ -2.5f, -1.0f, -0.25f, 0.0f, 0.5f, 1.75f, 3.0f };
const std::vector<float> b{ 1.0f, 2.0f, -4.0f, 0.5f, 0.5f, -1.0f, 8.0f };

// Each case pairs a routine taking first input, second input, output and count with the scalar
// rule it must match; routines of one input or with a constant are wrapped to fit and ignore the
// input they do not use.
struct ElementwiseCase
{
    std::string name;
    std::function<void (const float*, const float*, float*, size_t)> operation;
    std::function<float (float, float)> reference;
};

class VectorOpsElementwise : public testing::TestWithParam<ElementwiseCase>
{
};

TEST_P (VectorOpsElementwise, MatchesTheScalarOperationOutOfPlaceAndInPlace)
{
    const auto& c = GetParam();
    std::vector<float> out (a.size());
    c.operation (a.data(), b.data(), out.data(), a.size());

    // The same array is passed as first input and output, and the result must agree with the
    // separate run, so a routine that reads an entry after overwriting it fails here.
    auto inPlace = a;
    c.operation (inPlace.data(), b.data(), inPlace.data(), inPlace.size());

    for (size_t i = 0; i < a.size(); ++i)
    {
        // EXPECT_FLOAT_EQ allows a difference of a few units in the last place, which leaves exp
        // and sin room to differ slightly from the standard library.
        EXPECT_FLOAT_EQ (out[i], c.reference (a[i], b[i])) << c.name << " at " << i;
        EXPECT_FLOAT_EQ (inPlace[i], out[i]) << c.name << " in place at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Operations, VectorOpsElementwise, testing::Values (ElementwiseCase{ "add", VectorOps::add, [] (float x, float y)
                                                                        { return x + y; } },
                                                       ElementwiseCase{ "subtract", VectorOps::subtract, [] (float x, float y)
                                                                        { return x - y; } },
                                                       ElementwiseCase{ "multiply", VectorOps::multiply, [] (float x, float y)
                                                                        { return x * y; } },
                                                       ElementwiseCase{ "maximum", VectorOps::maximum, [] (float x, float y)
                                                                        { return std::max (x, y); } },
                                                       ElementwiseCase{ "addConstant", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::addConstant (s, 1.5f, d, n); },
                                                                        [] (float x, float)
                                                                        { return x + 1.5f; } },
                                                       ElementwiseCase{ "multiplyByConstant", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::multiplyByConstant (s, -3.0f, d, n); },
                                                                        [] (float x, float)
                                                                        { return x * -3.0f; } },
                                                       ElementwiseCase{ "divideConstantBy", [] (const float*, const float* s, float* d, size_t n)
                                                                        { VectorOps::divideConstantBy (2.0f, s, d, n); },
                                                                        [] (float, float y)
                                                                        { return 2.0f / y; } },
                                                       ElementwiseCase{ "clampBelow", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::clampBelow (s, -0.5f, d, n); },
                                                                        [] (float x, float)
                                                                        { return std::max (x, -0.5f); } },
                                                       ElementwiseCase{ "clampAbove", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::clampAbove (s, 1.0f, d, n); },
                                                                        [] (float x, float)
                                                                        { return std::min (x, 1.0f); } },
                                                       ElementwiseCase{ "replaceBelowAndAbove", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::replaceBelowAndAbove (s, 0.0f, -9.0f, 1.0f, 9.0f, d, n); },
                                                                        [] (float x, float)
                                                                        { return x < 0.0f ? -9.0f : (x > 1.0f ? 9.0f : x); } },
                                                       ElementwiseCase{ "exp", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::exp (s, d, n); },
                                                                        [] (float x, float)
                                                                        { return std::exp (x); } },
                                                       ElementwiseCase{ "sin", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::sin (s, d, n); },
                                                                        [] (float x, float)
                                                                        { return std::sin (x); } },
                                                       ElementwiseCase{ "truncate", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::truncate (s, d, n); },
                                                                        [] (float x, float)
                                                                        { return std::trunc (x); } },
                                                       ElementwiseCase{ "fractionalPart", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::fractionalPart (s, d, n); },
                                                                        [] (float x, float)
                                                                        { return x - std::trunc (x); } },
                                                       ElementwiseCase{ "squareInPlace", [] (const float* s, const float*, float* d, size_t n)
                                                                        { VectorOps::copy (s, d, n); VectorOps::squareInPlace (d, n); },
                                                                        [] (float x, float)
                                                                        { return x * x; } }),
    [] (const testing::TestParamInfo<ElementwiseCase>& info)
    { return info.param.name; });
} // namespace

TEST (VectorOps, ReductionsFindTheFirstLargestAndTheExtremes)
{
    const std::vector<float> values{ 1.0f, -7.0f, 5.0f, 2.0f, 5.0f, -3.0f };
    // Two entries share the largest value 5 and the index must be 2, the first of them; the
    // largest magnitude is 7, from -7.
    int index = 0;
    EXPECT_EQ (VectorOps::findMaximum (values.data(), values.size(), index), 5.0f);
    EXPECT_EQ (index, 2);
    EXPECT_EQ (VectorOps::findMaximumAbsolute (values.data(), values.size()), 7.0f);

    float minimum = 0.0f, maximum = 0.0f;
    VectorOps::findMinAndMax (values.data(), values.size(), minimum, maximum);
    EXPECT_EQ (minimum, -7.0f);
    EXPECT_EQ (maximum, 5.0f);

    // With a not-a-number in the middle the answer is 0.75, the largest magnitude of the other
    // entries, so the NaN is passed over rather than returned.
    const float withNaN[]{ 0.5f, std::numeric_limits<float>::quiet_NaN(), -0.75f };
    EXPECT_EQ (VectorOps::findMaximumAbsolute (withNaN, 3), 0.75f);
}

// The largest magnitude over a long run, as a plain loop over std::max finds it, with
// negative zeros, infinities and not-a-numbers anywhere in it.
TEST (VectorOps, FindMaximumAbsoluteAgreesWithAPlainLoopOnEveryKindOfValue)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    std::vector<float> values (1000);

    // Scaling by i % 17 makes every seventeenth entry zero and lets magnitudes reach up to 16
    // times the sine.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin (static_cast<float> (i) * 0.37f) * static_cast<float> (i % 17);

    const auto plainMaximum = [] (const std::vector<float>& v)
    {
        // Starting at 0 with std::max (best, |x|) never takes a NaN, since std::max keeps its
        // first argument when the comparison is false; an empty run gives 0.
        auto best = 0.0f;

        for (const auto x : v)
            best = std::max (best, std::abs (x));

        return best;
    };

    EXPECT_EQ (VectorOps::findMaximumAbsolute (values.data(), values.size()), plainMaximum (values));

    // Each special value goes into two places, index 3 and index 511; with -infinity both sides
    // must give infinity, and with -0, NaN or the subnormal 1e-40 the ordinary maximum of the sine
    // must still come out.
    for (const auto special : { -0.0f, nan, -nan, 1.0e-40f, -infinity })
    {
        auto withSpecial = values;
        withSpecial[511] = special;
        withSpecial[3] = special;
        EXPECT_EQ (VectorOps::findMaximumAbsolute (withSpecial.data(), withSpecial.size()), plainMaximum (withSpecial)) << special;
    }

    // With only odd values, -0 and NaN add nothing, so the subnormal 1e-40 is the answer; with a
    // count of zero nothing is read and the result is 0.
    const std::vector<float> onlyOdd{ -0.0f, nan, 1.0e-40f };
    EXPECT_EQ (VectorOps::findMaximumAbsolute (onlyOdd.data(), onlyOdd.size()), 1.0e-40f);
    EXPECT_EQ (VectorOps::findMaximumAbsolute (onlyOdd.data(), 0), 0.0f);
}

TEST (VectorOps, FillZeroCopyAndRampWriteWhatTheySay)
{
    std::vector<float> values (5, 3.0f);
    VectorOps::ramp (values.data(), values.size(), 1.0f, 0.5f);
    EXPECT_EQ (values, (std::vector<float>{ 1.0f, 1.5f, 2.0f, 2.5f, 3.0f }));

    std::vector<float> copied (5);
    VectorOps::copy (values.data(), copied.data(), values.size());
    EXPECT_EQ (copied, values);

    // fill and zero act only on the count given, so together they rewrite the first three and the
    // last two entries of the ramp.
    VectorOps::fill (values.data(), -2.0f, 3);
    VectorOps::zero (values.data() + 3, 2);
    EXPECT_EQ (values, (std::vector<float>{ -2.0f, -2.0f, -2.0f, 0.0f, 0.0f }));
}

namespace
{
struct InterpolationCase
{
    float position, expected;
};
} // namespace

TEST (LinearInterpolate, ReadsBetweenEntriesAndHoldsTheEnds)
{
    // 2.25 lies a quarter of the way from 20 to 30, giving 22.5, and 2.999 gives 29.99; positions
    // below 0 hold the first entry and positions at or past 3, the last index, hold 30.
    const float table[]{ 0.0f, 10.0f, 20.0f, 30.0f };
    const InterpolationCase cases[]{ { 2.25f, 22.5f }, { -1.0f, 0.0f }, { 3.0f, 30.0f }, { 7.5f, 30.0f }, { 0.0f, 0.0f }, { 0.5f, 5.0f }, { 2.999f, 29.99f } };

    for (const auto& c : cases)
    {
        float position = c.position;
        float out = -1.0f;
        linearInterpolate (&position, table, 4, &out, 1);
        EXPECT_NEAR (out, c.expected, 1.0e-4f) << "at " << c.position;

        // positions and out may be the same array
        linearInterpolate (&position, table, 4, &position, 1);
        EXPECT_EQ (position, out);
    }
}

namespace
{
// The interpolation rule one position at a time: the lower entry's share and the sum in
// double precision, the upper entry's share in single.
float interpolatedAt (float position, const std::vector<float>& table)
{
    // last is the final index; a table of one entry has last 0, so every position takes one of the
    // two branches below and reads table[0].
    const auto last = table.size() - 1;

    if (position < 0.0f)
        return table[0];

    // Written as not-less-than so that NaN, for which every comparison is false, lands here too
    // and reads the last entry, as do positions at or past last and +infinity.
    if (! (position < static_cast<float> (last)))
        return table[last];

    // Example: 2.25 gives cell 2 and fraction 0.25, so 20 * 0.75 + 0.25 * 30 = 22.5; -0.0 passes
    // both checks above, floors to -0.0 and gives index 0 with fraction 0.
    const auto cell = std::floor (position);
    const auto index = static_cast<size_t> (cell);
    const auto fraction = position - cell;
    return static_cast<float> (static_cast<double> (table[index]) * (1.0 - static_cast<double> (fraction)) + static_cast<double> (fraction * table[index + 1]));
}
} // namespace

TEST (LinearInterpolate, FollowsTheRuleExactlyOverManyPositionsInPlaceOrNot)
{
    // The fixed seed keeps the positions the same on every run; the spread reaches below 0 and
    // past the last index of all three tables, so both ends are held often.
    std::mt19937 random (9);
    std::uniform_real_distribution<float> spread (-20.0f, 1100.0f);

    for (const size_t tableSize : { size_t (1), size_t (2), size_t (1000) })
    {
        const auto table = noise (tableSize, static_cast<unsigned> (tableSize));
        // More positions than one pass of the routine takes, with the ends, negative zero,
        // infinities and not-a-number among them.
        std::vector<float> positions (777);

        for (auto& p : positions)
            p = spread (random);

        // These overwrite positions 60 to 68: zeros of both signs, a tiny negative, the last index
        // itself and the float just below it, a huge value, both infinities and NaN.
        const float special[]{ 0.0f, -0.0f, -1.0e-30f, static_cast<float> (tableSize - 1), std::nextafter (static_cast<float> (tableSize - 1), 0.0f), 1.0e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
        std::copy (std::begin (special), std::end (special), positions.begin() + 60);

        std::vector<float> expected (positions.size()), out (positions.size());

        for (size_t i = 0; i < positions.size(); ++i)
            expected[i] = interpolatedAt (positions[i], table);

        linearInterpolate (positions.data(), table.data(), tableSize, out.data(), out.size());
        EXPECT_TRUE (sameBits (out, expected)) << tableSize << " entries";

        // positions is also the output here, so each position must be read before its own slot is
        // written.
        linearInterpolate (positions.data(), table.data(), tableSize, positions.data(), positions.size());
        EXPECT_TRUE (sameBits (positions, expected)) << tableSize << " entries, in place";
    }
}

TEST (MultiplyAdd, GivesTheSameResultIntoZAndIntoAnotherArray)
{
    const float x[]{ 1.0f, 2.0f, -3.0f }, y[]{ 0.5f, 4.0f, 2.0f };
    float z[]{ 10.0f, 20.0f, 30.0f };
    float out[3];

    // out = x * y + z: 1 * 0.5 + 10 = 10.5, 2 * 4 + 20 = 28 and -3 * 2 + 30 = 24.
    multiplyAdd (x, y, z, out, 3);
    EXPECT_EQ (out[0], 10.5f);
    EXPECT_EQ (out[1], 28.0f);
    EXPECT_EQ (out[2], 24.0f);

    multiplyAdd (x, y, z, z, 3);
    EXPECT_EQ (z[2], 24.0f);

    float w[]{ 1.0f, 1.0f, 1.0f };
    // With a constant the rule is x * -2 + w, so 2 * -2 + 1 = -3 and, written back into w, -3 * -2
    // + 1 = 7.
    multiplyAddConstant (x, -2.0f, w, out, 3);
    EXPECT_EQ (out[1], -3.0f);
    multiplyAddConstant (x, -2.0f, w, w, 3);
    EXPECT_EQ (w[2], 7.0f);
}

TEST (SplitAtLevel, TurnsAPhaseIntoASquareWave)
{
    const float phases[]{ 0.0f, 0.25f, 0.4999f, 0.5f, 0.5001f, 0.99f };
    float out[6];
    // Phases below 0.5 give -1 and phases above give 1, while a phase exactly at 0.5 gives 0.5, so
    // the edge is not counted on either side.
    splitAtLevel (phases, 0.5f, 1.0f, out, 6);
    EXPECT_EQ (std::vector<float> (out, out + 6), (std::vector<float>{ -1.0f, -1.0f, -1.0f, 0.5f, 1.0f, 1.0f }));
}

TEST (FractionalRead, LagrangeTapsHitTheSamplesAndFollowACubicExactly)
{
    const auto cubic = [] (double t)
    { return 0.5 - 0.25 * t + 0.125 * t * t - 0.0625 * t * t * t; };

    for (const auto fraction : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.999, 1.0 })
    {
        const auto taps = lagrangeTaps (fraction);
        EXPECT_NEAR (taps[0] + taps[1] + taps[2] + taps[3], 1.0f, 1.0e-6f) << fraction;

        // The taps weigh the samples at -1, 0, 1 and 2; a cubic through them is read exactly.
        const auto read = taps[0] * cubic (-1.0) + taps[1] * cubic (0.0) + taps[2] * cubic (1.0) + taps[3] * cubic (2.0);
        EXPECT_NEAR (read, cubic (fraction), 1.0e-6) << fraction;
    }

    // At the ends a single tap carries all the weight: fraction 0 reads the sample at 0 and
    // fraction 1 the sample at 1, exactly.
    EXPECT_EQ (lagrangeTaps (0.0), (std::array<float, 4>{ 0.0f, 1.0f, 0.0f, 0.0f }));
    EXPECT_EQ (lagrangeTaps (1.0), (std::array<float, 4>{ 0.0f, 0.0f, 1.0f, 0.0f }));
}

TEST (FractionalRead, AddsTheWindowedReadToWhatIsThere)
{
    constexpr size_t count = 37;
    // source has three more entries than count because each output reads four source samples
    // starting at its own index; out starts at 0.5 so that adding is told apart from writing.
    std::vector<float> source (count + 3), window (count), out (count, 0.5f);

    for (size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin (0.3f * static_cast<float> (i));
    for (size_t i = 0; i < count; ++i)
        window[i] = static_cast<float> (i) / count;

    const auto taps = lagrangeTaps (0.3);
    addWindowedFractionalRead (source.data(), taps, window.data(), out.data(), count);

    for (size_t i = 0; i < count; ++i)
    {
        // The tap for -1 falls on source[i], so output i reads source[i] to source[i + 3], scaled
        // by window[i] and added to the 0.5 already there.
        const auto read = taps[0] * source[i] + taps[1] * source[i + 1] + taps[2] * source[i + 2] + taps[3] * source[i + 3];
        EXPECT_FLOAT_EQ (out[i], 0.5f + window[i] * read) << i;
    }
}

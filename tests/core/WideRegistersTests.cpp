/*
 * Checks that the loops run in wide registers give exactly the bits of a plain one-value-at-a-time
 * computation. Four operations are covered: elementwise add and multiply by a constant, a four-tap
 * windowed fractional read that adds into existing output, a sine-squared ramp checked against its
 * own polynomial, and a test for whether a buffer holds one value. The first three sweep every
 * entry of the lengths table at three start offsets, and the last sweeps the lengths alone. Inputs
 * come from seeded noise, so any failing count and offset can be reproduced.
 */
#include "core/processing/VectorOps.h"
#include "engine/psola/SineSquaredRamp.h"
#include "tests/TestSignals.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The loops that run in eight-wide registers where the processor has them must give the very
// bits of the one-value-at-a-time rule, at every length (whole registers and the tail after
// them) and wherever the data starts.
namespace
{
using namespace TestSignals;

// The lengths sit on and around multiples of eight (7, 8, 9; 15, 16, 17; 31, 33; 63), so each
// routine meets whole registers alone, a tail alone, and both together; 0 checks an empty call,
// and 257 and 512 give long runs with and without a tail.
const size_t lengths[] = { 0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 100, 257, 512 };
} // namespace

TEST (WideRegisters, ElementwiseLoopsGiveTheBitsOfTheRule)
{
    for (const auto count : lengths)
    {
        // Offsets 0 to 2 move the first element off the buffer's own start, so the wide loads are
        // also exercised on data that does not begin where the allocation does.
        for (size_t start = 0; start < 3; ++start)
        {
            // Each source is eight longer than count, so reading count values (or count plus three
            // for the four-tap read) from an offset of up to 2 stays inside it; the +1000 seed
            // keeps y different from x.
            const auto x = noise (count + 8, static_cast<unsigned> (count + start));
            const auto y = noise (count + 8, static_cast<unsigned> (count + start + 1000));
            std::vector<float> sum (count), product (count), expectedSum (count), expectedProduct (count);
            VectorOps::add (x.data() + start, y.data() + start, sum.data(), count);
            VectorOps::multiplyByConstant (x.data() + start, 0.7f, product.data(), count);

            // The reference is built one float operation at a time in the same order, and sameBits
            // compares exact bits, so any change in rounding in the wide path fails the test.
            for (size_t i = 0; i < count; ++i)
            {
                expectedSum[i] = x[start + i] + y[start + i];
                expectedProduct[i] = x[start + i] * 0.7f;
            }

            EXPECT_TRUE (sameBits (sum, expectedSum)) << count << " from " << start;
            EXPECT_TRUE (sameBits (product, expectedProduct)) << count << " from " << start;
        }
    }
}

TEST (WideRegisters, WindowedFractionalReadGivesTheBitsOfTheRule)
{
    // Both paths use these same four taps, so only their arithmetic is compared, not the
    // interpolation itself.
    const auto taps = lagrangeTaps (0.37);

    for (const auto count : lengths)
    {
        for (size_t start = 0; start < 3; ++start)
        {
            const auto source = noise (count + 8, static_cast<unsigned> (count + start));
            const auto window = noise (count + 8, static_cast<unsigned> (count + start + 2000));
            // out starts as noise rather than zeros, so the test proves the read is added to what
            // is already there instead of overwriting it.
            auto out = noise (count, static_cast<unsigned> (count + 3000));
            auto expected = out;
            addWindowedFractionalRead (source.data() + start, taps, window.data() + start, out.data(), count);

            for (size_t i = 0; i < count; ++i)
            {
                const auto* x = source.data() + start + i;
                // Output i reads source samples i to i+3 from the offset, weights them by the
                // taps, scales by the window sample at i and adds the result to the old output.
                expected[i] += window[start + i] * (taps[0] * x[0] + taps[1] * x[1] + taps[2] * x[2] + taps[3] * x[3]);
            }

            EXPECT_TRUE (sameBits (out, expected)) << count << " from " << start;
        }
    }
}

TEST (WideRegisters, SineSquaredRampGivesTheBitsOfItsPolynomial)
{
    constexpr float pi = 3.14159265358979323846f;

    for (const auto count : lengths)
    {
        // Three cases: index 0 with a fixed level; index 5, to prove the first index feeds the
        // phase; and index 5 with a falling level, to prove the level moves by levelStep per
        // index.
        for (const auto& [firstIndex, levelStep] : { std::pair{ 0, 0.0f }, std::pair{ 5, 0.0f }, std::pair{ 5, -0.0023f } })
        {
            // Spreading pi over count+10 steps keeps the largest phase, 0.013 + step × (count+4),
            // below pi, so every sample lies on one arch of the sine.
            const auto step = pi / static_cast<float> (count + 10);
            const auto start = 0.013f;
            const auto level = 1.3f;
            std::vector<float> ramp (count), expected (count);
            sineSquaredRamp (ramp.data(), count, start, step, level, firstIndex, levelStep);

            for (size_t i = 0; i < count; ++i)
            {
                const auto k = static_cast<float> (firstIndex + static_cast<int> (i));
                const auto phase = start + step * k;
                // Phases past pi/2 are folded to pi minus the phase; sine is symmetric about pi/2,
                // so the value is unchanged, and the odd series only ever sees arguments up to
                // pi/2.
                const auto folded = pi - phase;
                const auto y = phase < folded ? phase : folded;
                const auto y2 = y * y;
                // Sine as its series up to the y^11 term in nested form; for the bits to match,
                // the ramp must evaluate the same terms in the same order.
                const auto sine = y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f + y2 * (-1.0f / 39916800.0f))))));
                expected[i] = (levelStep == 0.0f ? level : level + levelStep * k) * sine * sine;
            }

            EXPECT_TRUE (sameBits (ramp, expected)) << count << " from " << firstIndex << ", level moving by " << levelStep;
        }
    }
}

TEST (WideRegisters, HoldsOneValueFindsADifferenceAnywhere)
{
    for (const auto count : lengths)
    {
        // A buffer of one repeated value must be reported as holding one value at every length,
        // including 0 and 1.
        std::vector<float> values (count, 0.25f);
        EXPECT_TRUE (VectorOps::holdsOneValue (values.data(), count)) << count;

        // Each position from 1 onward holds the single different value in turn and is then
        // restored, so a difference in any lane of a register or in the tail must be found.
        for (size_t i = 1; i < count; ++i)
        {
            values[i] = 0.5f;
            EXPECT_FALSE (VectorOps::holdsOneValue (values.data(), count)) << count << " at " << i;
            values[i] = 0.25f;
        }
    }
}

/*
 * Checks Waveshaper's curves by running samples through its process method. A parameterised table
 * pins each curve type's output at known inputs. Separate tests cover the bias added ahead of the
 * curve, a per-sample amount buffer, finite output over wide inputs and amounts, the ripple term
 * and the DC blocker. Each test prepares a one-channel shaper at 48 kHz and sets the type and
 * flags as plain fields. It then shapes samples in place, so settings made before one call carry
 * into the next.
 */
#include "engine/modulation/Waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
// One row of the curve table: the curve type, an input sample, the amount, the sign flag, and the
// output expected within 1e-5.
struct CurveCase
{
    int type;
    float x;
    float amount;
    bool positiveSign;
    float expected;
};

class WaveshaperCurves : public ::testing::TestWithParam<CurveCase>
{
};

// Builds parameters with only the fixed amount set; every other field, the bias included, keeps
// the value a default WaveshaperParameters gives it.
WaveshaperParameters withAmount (float amount)
{
    WaveshaperParameters p;
    p.amount.value = amount;
    return p;
}

// Shapes one sample: x is a by-value copy, so process rewrites it in place with a count of 1 and
// the result is returned without touching the caller's variable.
float shapedThroughProcess (Waveshaper& shaper, float x, const WaveshaperParameters& p)
{
    shaper.process (&x, 1, 0, p);
    return x;
}
} // namespace

// A fresh shaper per row keeps filter or curve state from leaking between rows; the single shaped
// sample is compared with the row's expected value.
TEST_P (WaveshaperCurves, GivesItsValueAtAKnownInput)
{
    const auto c = GetParam();
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    shaper.type = c.type;
    shaper.positiveSign = c.positiveSign;

    EXPECT_NEAR (shapedThroughProcess (shaper, c.x, withAmount (c.amount)), c.expected, 1.0e-5f);
}

// Inputs such as 1.5 and -4 pin what the curves do past -1..+1, and the type 12 and type -1 rows
// expect their input back, 0.3 and 7.0. For type 9 at amount 0.5, flipping positiveSign turns
// 0.255 into 0.745, and the two sum to 1.
INSTANTIATE_TEST_SUITE_P (TwelveCurves,
                          WaveshaperCurves,
                          ::testing::Values (CurveCase{ 0, 1.5f, 0.0f, false, 1.0f },
                                             CurveCase{ 0, -0.3f, 0.0f, false, -0.3f },
                                             CurveCase{ 1, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 1, 0.5f, 0.0f, false, 0.6875f },
                                             CurveCase{ 1, -4.0f, 0.0f, false, -1.0f },
                                             CurveCase{ 2, 1.0f, 0.3f, false, 1.0f },
                                             CurveCase{ 2, 1.0f, 0.9f, false, 1.0f },
                                             CurveCase{ 2, 0.5f, 0.0f, false, 0.529993f },
                                             CurveCase{ 3, 0.0f, 0.7f, false, 0.0f },
                                             CurveCase{ 3, 0.5f, 0.05f, false, 0.393469f },
                                             CurveCase{ 3, -0.5f, 0.05f, false, -0.393469f },
                                             CurveCase{ 4, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 4, 0.5f, 0.0f, false, 0.707107f },
                                             CurveCase{ 5, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 5, 0.5f, 0.0f, false, -0.5f },
                                             CurveCase{ 6, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 6, 0.5f, 0.0f, false, -1.0f },
                                             CurveCase{ 7, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 7, 0.5f, 0.0f, false, -0.5f },
                                             CurveCase{ 8, 1.0f, 0.0f, false, 1.0f },
                                             CurveCase{ 8, 0.5f, 0.0f, false, 0.5f },
                                             CurveCase{ 8, 1.2f, 0.0f, false, 1.0f },
                                             CurveCase{ 9, 0.5f, 0.5f, true, 0.255f },
                                             CurveCase{ 9, 0.5f, 0.5f, false, 0.745f },
                                             CurveCase{ 9, 1.0f, 0.95f, true, 1.0f },
                                             CurveCase{ 9, -1.0f, 0.95f, true, -1.0f },
                                             CurveCase{ 9, 0.0f, 0.95f, true, 0.0f },
                                             CurveCase{ 10, 0.25f, 0.5f, false, 0.420448f },
                                             CurveCase{ 10, -0.25f, 0.5f, false, -0.420448f },
                                             CurveCase{ 11, 0.5f, 0.0f, false, 0.590334f },
                                             CurveCase{ 11, 0.5f, 0.5f, false, 0.676008f },
                                             CurveCase{ 11, 0.2f, 0.5f, false, 0.652300f },
                                             CurveCase{ 11, -0.5f, 1.0f, false, -0.698963f },
                                             CurveCase{ 12, 0.3f, 0.5f, false, 0.3f },
                                             CurveCase{ -1, 7.0f, 0.5f, false, 7.0f }));

TEST (Waveshaper, BiasIsAddedInPercentBeforeTheCurve)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    auto p = withAmount (0.0f);
    p.biasPercent.value = 10.0f;

    shaper.type = 12;
    EXPECT_NEAR (shapedThroughProcess (shaper, 0.3f, p), 0.4f, 1.0e-6f);
    shaper.type = Waveshaper::hardClip;
    EXPECT_EQ (shapedThroughProcess (shaper, 0.95f, p), 1.0f);
    shaper.type = Waveshaper::chebyshev2;
    EXPECT_NEAR (shapedThroughProcess (shaper, 0.4f, p), -0.5f, 1.0e-6f);
}

// Because useBuffer is set, the amount comes from the buffer and the fixed value is not read; the
// iota inputs -100 to 155 must come back bit for bit, so a zero per-sample amount leaves samples
// untouched instead of clipping them.
TEST (Waveshaper, PhaseWarpWithAnAllZeroAmountBufferPassesTheInput)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    shaper.type = Waveshaper::phaseWarp;
    shaper.positiveSign = true;
    std::vector<float> zeros (256, 0.0f);
    WaveshaperParameters p;
    p.amount.buffer = zeros.data();
    p.amount.useBuffer = true;
    std::vector<float> x (256);
    std::iota (x.begin(), x.end(), -100.0f); // far outside -1..+1, where the curve would clip
    const auto input = x;
    shaper.process (x.data(), 256, 0, p);

    EXPECT_EQ (x, input);
}

// Each sample reads the amount at its own index: 0 leaves 0.5 unchanged, while 0.5 and -0.5 give
// 0.255 and 0.745, the same pair the table gives for type 9 at amount 0.5 with positive and
// negative sign.
TEST (Waveshaper, PhaseWarpFollowsAPerSampleAmount)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    shaper.type = Waveshaper::phaseWarp;
    shaper.positiveSign = true;
    std::vector<float> amounts{ 0.0f, 0.5f, -0.5f };
    WaveshaperParameters p;
    p.amount.buffer = amounts.data();
    p.amount.useBuffer = true;
    std::vector<float> x (3, 0.5f);
    shaper.process (x.data(), 3, 0, p);

    EXPECT_NEAR (x[0], 0.5f, 1.0e-6f);
    EXPECT_NEAR (x[1], 0.255f, 1.0e-6f);
    EXPECT_NEAR (x[2], 0.745f, 1.0e-6f);
}

// Sweeps every curve type, both signs and amounts from -2 to +2 in steps of 1/12, over 801 inputs
// from -2 in 0.005 steps (index 800 gives -2 + 4 = 2). The input is rebuilt on each pass because
// process overwrites it, and ASSERT stops at the first non-finite sample, printing its case.
TEST (Waveshaper, EveryCurveStaysFiniteOverWideInputsAndAmounts)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);

    for (int type = 0; type < Waveshaper::numCurves; ++type)
    {
        for (int sign = 0; sign < 2; ++sign)
        {
            for (float amount = -2.0f; amount <= 2.0f; amount += 1.0f / 12.0f)
            {
                shaper.type = type;
                shaper.positiveSign = sign == 1;
                std::vector<float> x (801);

                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = -2.0f + 0.005f * static_cast<float> (i);

                shaper.process (x.data(), static_cast<unsigned> (x.size()), 0, withAmount (amount));

                for (size_t i = 0; i < x.size(); ++i)
                    ASSERT_TRUE (std::isfinite (x[i])) << "type " << type << " amount " << amount << " input " << -2.0f + 0.005f * static_cast<float> (i);
            }
        }
    }
}

// The shaper and p persist across all three calls: the first uses depth 1 with the default rate,
// and the second halves the depth and sets the rate to 0.2, so the two reference values differ in
// both settings. Ripple is still on for the final hardClip call.
TEST (Waveshaper, RippleAddsASineOfTheShapedValue)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    shaper.type = Waveshaper::sineCurve;
    shaper.ripple = true;
    auto p = withAmount (0.0f);
    p.rippleDepth.value = 1.0f;
    EXPECT_NEAR (shapedThroughProcess (shaper, 0.5f, p), 0.975912f, 1.0e-5f);

    p.rippleDepth.value = 0.5f;
    p.rippleRate.value = 0.2f;
    EXPECT_NEAR (shapedThroughProcess (shaper, 0.5f, p), 0.655892f, 1.0e-5f);

    // The plain clipper takes no ripple.
    shaper.type = Waveshaper::hardClip;
    EXPECT_EQ (shapedThroughProcess (shaper, 0.5f, p), 0.5f);
}

// Feeds 12 blocks of 4096 samples of 0.5, which is 49152 samples or just over a second at 48 kHz,
// and refills x each block because process overwrites it. hardClip passes 0.5 unchanged, so only
// the DC blocker can pull the last sample toward zero.
TEST (Waveshaper, DcBlockRemovesAConstantOffset)
{
    Waveshaper shaper;
    shaper.prepare (1, 48000.0);
    shaper.type = Waveshaper::hardClip;
    shaper.dcBlock = true;
    std::vector<float> x (4096);

    for (int block = 0; block < 12; ++block)
    {
        std::fill (x.begin(), x.end(), 0.5f);
        shaper.process (x.data(), 4096, 0, withAmount (0.0f));
    }

    // A second of a 20 Hz highpass leaves nothing of the offset.
    EXPECT_LT (std::abs (x.back()), 1.0e-3f);
}

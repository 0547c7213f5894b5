/*
 * Tests for RealFft::forward on known spectra and against a direct double-precision DFT. The
 * result is packed into the input buffer: the real part R[k] sits at index k for k from 0 to n/2,
 * and the sine sum I[k] sits at index n - k for k from 1 to n/2 - 1. Other tests check that
 * unsupported sizes are refused without touching the data, and that the tables are kept for equal
 * or smaller sizes without allocating and replaced for larger ones.
 */
#include "engine/analysis/RealFft.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct Spectrum
{
    std::vector<double> re, im; // im is the plus-sine sum
};

// The DFT by its definition, in double precision.
Spectrum directDft (const std::vector<float>& x)
{
    // One period of cosines and sines is tabled, and (j·k) mod n picks each angle, so no large
    // arguments are passed to sin or cos. For example, with n 1024, j 500 and k 3, the index is
    // 1500 mod 1024 = 476.
    const auto n = x.size();
    std::vector<double> cosines (n), sines (n);

    for (size_t i = 0; i < n; ++i)
    {
        cosines[i] = std::cos (twoPi * static_cast<double> (i) / static_cast<double> (n));
        sines[i] = std::sin (twoPi * static_cast<double> (i) / static_cast<double> (n));
    }

    Spectrum s{ std::vector<double> (n / 2 + 1), std::vector<double> (n / 2 + 1) };

    for (size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;

        for (size_t j = 0; j < n; ++j)
        {
            const auto index = (j * k) % n;
            re += x[j] * cosines[index];
            im += x[j] * sines[index];
        }

        s.re[k] = re;
        s.im[k] = im;
    }

    return s;
}

std::vector<float> transformed (std::vector<float> data)
{
    RealFft fft;
    // EXPECT_TRUE records a refused size as a failure but still returns the data, so the caller's
    // checks run anyway.
    EXPECT_TRUE (fft.forward (static_cast<int> (data.size()), data.data()));
    return data;
}
} // namespace

TEST (RealFft, AnImpulseGivesAFlatRealSpectrum)
{
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 1.0f;
    // A unit impulse at 0 must give R = 1 in every bin and I = 0.
    const auto out = transformed (impulse);

    for (size_t k = 0; k <= 128; ++k)
        EXPECT_NEAR (out[k], 1.0f, 1.0e-6f) << "R[" << k << "]";

    for (size_t k = 1; k < 128; ++k)
        EXPECT_NEAR (out[256 - k], 0.0f, 1.0e-6f) << "I[" << k << "]";
}

TEST (RealFft, OneSinePeriodGivesAPositiveFirstSineTermAtTheTop)
{
    const size_t n = 1024;
    std::vector<float> sine (n);

    for (size_t j = 0; j < n; ++j)
        sine[j] = static_cast<float> (std::sin (twoPi * static_cast<double> (j) / n));

    const auto out = transformed (sine);
    // A single sine period puts n/2 = 512 into I[1], stored at index n - 1; the positive sign
    // confirms the plus-sine convention.
    EXPECT_NEAR (out[n - 1], n / 2.0f, 1.0e-3f);

    for (size_t k = 0; k <= n / 2; ++k)
        EXPECT_NEAR (out[k], 0.0f, 1.0e-3f) << "R[" << k << "]";

    // This loop starts at 2 because I[1] is the term checked above.
    for (size_t k = 2; k < n / 2; ++k)
        EXPECT_NEAR (out[n - k], 0.0f, 1.0e-3f) << "I[" << k << "]";
}

TEST (RealFft, OnesSumWithoutScaling)
{
    const auto out = transformed (std::vector<float> (64, 1.0f));
    // Bin 0 holds the plain sum, 64, with no 1/n scaling. Index 32 is R at Nyquist, which is 0 for
    // constant input.
    EXPECT_FLOAT_EQ (out[0], 64.0f);
    EXPECT_NEAR (out[32], 0.0f, 1.0e-5f);
}

TEST (RealFft, SizesItCannotTransformLeaveTheDataUntouched)
{
    // The refused sizes include 0, 1 and 32 as well as the non-powers of two 63, 96 and 1000.
    for (const auto n : { 0, 1, 32, 63, 96, 1000 })
    {
        // At least one element is allocated, so data() gives a real buffer even for n = 0.
        std::vector<float> data (static_cast<size_t> (std::max (n, 1)));

        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<float> (i) + 0.5f;

        const auto before = data;
        RealFft fft;
        EXPECT_FALSE (fft.forward (n, data.data())) << "n = " << n;
        EXPECT_EQ (data, before) << "n = " << n;
    }

    // A size the tables cannot be made for is refused before the data is read.
    float sample = 0.5f;
    RealFft fft;
    // Twice maxSize is refused, the one sample is not changed and no tables are built, so the
    // table size stays 0.
    EXPECT_FALSE (fft.forward (RealFft::maxSize * 2, &sample));
    EXPECT_EQ (sample, 0.5f);
    EXPECT_EQ (fft.getTableSize(), 0);
}

TEST (RealFft, KeepsItsTablesForEqualAndSmallerSizesAndReplacesThemForLarger)
{
    RealFft fft;
    std::vector<float> data (4096, 0.25f);

    ASSERT_TRUE (fft.forward (1024, data.data()));
    EXPECT_EQ (fft.getTableSize(), 1024);
    // The table pointer is saved so the test can later confirm that the same tables are still in
    // use.
    const auto* firstTables = fft.getTables();

    {
        ScopedAllocationCounter allocations;
        // An equal and then a smaller size must both run on the existing 1024 tables without
        // allocating.
        ASSERT_TRUE (fft.forward (1024, data.data()));
        ASSERT_TRUE (fft.forward (256, data.data()));
        EXPECT_EQ (allocations.getCount(), 0);
    }

    EXPECT_EQ (fft.getTables(), firstTables);
    EXPECT_EQ (fft.getTableSize(), 1024);

    ASSERT_TRUE (fft.forward (4096, data.data()));
    EXPECT_EQ (fft.getTableSize(), 4096);

    // Preparing for a smaller size succeeds but keeps the 4096 tables.
    EXPECT_TRUE (fft.prepare (2048));
    EXPECT_EQ (fft.getTableSize(), 4096);
}

TEST (RealFft, SmallerSizesAfterALargerOneStillGiveTheirOwnSpectrum)
{
    RealFft fft;
    ASSERT_TRUE (fft.prepare (16384));

    std::vector<float> x (128);

    for (size_t j = 0; j < x.size(); ++j)
        x[j] = static_cast<float> (std::cos (twoPi * 5.0 * j / 128.0));

    ASSERT_TRUE (fft.forward (128, x.data()));
    // A cosine at bin 5 of 128 gives R[5] = n/2 = 64, even though the tables were built for 16384.
    EXPECT_NEAR (x[5], 64.0f, 1.0e-3f);
    EXPECT_NEAR (x[6], 0.0f, 1.0e-3f);
}

class RealFftAgainstDirectDft : public testing::TestWithParam<int>
{
};

TEST_P (RealFftAgainstDirectDft, AgreesForRandomInput)
{
    const auto n = static_cast<size_t> (GetParam());
    // Seeding from n makes each size's input the same on every run.
    std::mt19937 random (static_cast<unsigned> (n));
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);

    for (auto& sample : x)
        sample = uniform (random);

    const auto reference = directDft (x);
    const auto out = transformed (x);

    // Single-precision rounding grows with sqrt(n) times log(n) for unit-range input.
    const auto tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * std::log2 (static_cast<double> (n));
    double worst = 0;

    for (size_t k = 0; k <= n / 2; ++k)
        worst = std::max (worst, std::abs (out[k] - reference.re[k]));

    for (size_t k = 1; k < n / 2; ++k)
        worst = std::max (worst, std::abs (out[n - k] - reference.im[k]));

    EXPECT_LT (worst, tolerance) << "n = " << n;
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, RealFftAgainstDirectDft, testing::Values (64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384));

/*
 * Tests the biquad design function, the raw BiquadCascade sections and the BiquadFilter that wraps
 * them. Each design is checked by comparing its digital response with the analogue prototype at
 * bilinear pre-warped frequencies, and each cascade against a direct-form difference equation.
 * Filter tests cover memory across calls and per channel, redesign while settings move, reset,
 * recovery after NaN or infinity, flush-to-zero tails and the rate used when never prepared. They
 * also check that processInSeries, and the queued sequence of addInSeries, one streams.filter and
 * then finishInSeries, give output bit-identical to two separate process calls.
 */
#include "engine/filters/BiquadCascade.h"
#include "engine/filters/BiquadCoefficients.h"
#include "engine/filters/BiquadFilter.h"
#include "tests/TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace TestSignals;
using Complex = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rootTwo = juce::MathConstants<double>::sqrt2;

// Evaluates H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) on the unit circle, with
// z^-1 = e^(-j 2 pi f / fs).
double digitalMagnitude (const BiquadCoefficients& c, double frequency)
{
    const auto zInverse = std::polar (1.0, -2.0 * pi * frequency / c.sampleRate);
    const auto numerator = Complex (c.b0) + Complex (c.b1) * zInverse + Complex (c.b2) * zInverse * zInverse;
    const auto denominator = Complex (1.0) + Complex (c.a1) * zInverse + Complex (c.a2) * zInverse * zInverse;
    return std::abs (numerator / denominator);
}

// The analogue prototype with its corner at s = j, evaluated at the pre-warped frequency.
double analogueMagnitude (uint32_t type, double omega, double resonanceDb, double gainDb)
{
    const Complex s (0.0, omega);
    // The resonance in dB gives Q directly: -3 dB gives q ≈ 0.708, the value the low-pass test
    // hard-codes. A peak takes its level from gainDb, while every other type uses resonanceDb, so
    // shelves boost or cut by their resonance value. A negative level turns the gained section
    // into the denominator.
    const auto q = std::pow (10.0, resonanceDb / 20.0);
    const auto g = type == peakBiquad ? gainDb : resonanceDb;
    const auto v = std::pow (10.0, std::abs (g) / 20.0);
    const auto cut = g < 0.0;
    const auto resonant = s * s + s / q + 1.0;
    // The shelves use a fixed denominator with sqrt 2 damping that does not depend on q.
    const auto flatShelf = s * s + rootTwo * s + 1.0;

    switch (type)
    {
        case lowPassBiquad:
            return std::abs (1.0 / resonant);
        case highPassBiquad:
            return std::abs (s * s / resonant);
        case bandPassBiquad:
            return std::abs (s / q / resonant);
        case notchBiquad:
            return std::abs ((s * s + 1.0) / resonant);
        case peakBiquad:
        {
            const auto gained = s * s + s * v / q + 1.0;
            return cut ? std::abs (resonant / gained) : std::abs (gained / resonant);
        }
        case lowShelfBiquad:
        {
            const auto gained = s * s + std::sqrt (2.0 * v) * s + v;
            return cut ? std::abs (flatShelf / gained) : std::abs (gained / flatShelf);
        }
        case highShelfBiquad:
        {
            const auto gained = v * s * s + std::sqrt (2.0 * v) * s + 1.0;
            return cut ? std::abs (flatShelf / gained) : std::abs (gained / flatShelf);
        }
        case allPassBiquad:
            return std::abs ((s * s - s / q + 1.0) / resonant);
        default:
            return 0.0;
    }
}

struct DesignCase
{
    uint32_t type;
    float sampleRate, frequency, resonanceDb, gainDb;
};

std::ostream& operator<< (std::ostream& out, const DesignCase& c)
{
    return out << "type " << c.type << " at " << c.frequency << " Hz, " << c.resonanceDb << " dB resonance, "
               << c.gainDb << " dB gain, " << c.sampleRate << " Hz";
}

class BiquadDesign : public testing::TestWithParam<DesignCase>
{
};

TEST_P (BiquadDesign, FollowsTheAnaloguePrototypeAtPrewarpedFrequencies)
{
    const auto& d = GetParam();
    BiquadCoefficients c;
    c.sampleRate = d.sampleRate;
    computeBiquadCoefficients (c, d.frequency, d.resonanceDb, d.gainDb, d.type);
    // K = tan(pi fc / fs) is the pre-warped corner. Dividing each test frequency's warped value by
    // K maps the corner to omega = 1, where the prototype puts it.
    const auto corner = std::tan (pi * d.frequency / d.sampleRate);

    for (const auto ratio : { 0.1, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0 })
    {
        const auto f = d.frequency * ratio;

        // Points at or above 0.45 fs are skipped. For example, 5 kHz at 44.1 kHz times 4 gives 20
        // kHz, which is past the 19845 Hz limit.
        if (f >= 0.45 * d.sampleRate)
            continue;

        const auto omega = std::tan (pi * f / d.sampleRate) / corner;
        const auto expected = analogueMagnitude (d.type, omega, d.resonanceDb, d.gainDb);
        // The tolerance is 1e-3 relative when the expected magnitude is above 1, and 1e-3 absolute
        // below it.
        EXPECT_NEAR (digitalMagnitude (c, f), expected, 1.0e-3 * std::max (1.0, expected)) << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    EightTypes, BiquadDesign, testing::Values (DesignCase{ lowPassBiquad, 48000.0f, 1000.0f, -3.0f, 0.0f }, DesignCase{ lowPassBiquad, 44100.0f, 5000.0f, 12.0f, 0.0f }, DesignCase{ highPassBiquad, 48000.0f, 1000.0f, -3.0f, 0.0f }, DesignCase{ highPassBiquad, 96000.0f, 200.0f, 6.0f, 0.0f }, DesignCase{ bandPassBiquad, 48000.0f, 2000.0f, 10.0f, 0.0f }, DesignCase{ notchBiquad, 48000.0f, 2000.0f, 0.0f, 0.0f }, DesignCase{ peakBiquad, 48000.0f, 1500.0f, 3.0f, 9.0f }, DesignCase{ peakBiquad, 48000.0f, 1500.0f, 3.0f, -9.0f }, DesignCase{ lowShelfBiquad, 48000.0f, 300.0f, 6.0f, 0.0f }, DesignCase{ lowShelfBiquad, 48000.0f, 300.0f, -6.0f, 0.0f }, DesignCase{ highShelfBiquad, 44100.0f, 4000.0f, 6.0f, 0.0f }, DesignCase{ highShelfBiquad, 44100.0f, 4000.0f, -6.0f, 0.0f }, DesignCase{ allPassBiquad, 48000.0f, 1000.0f, 0.0f, 0.0f }));

// Defaults to 48 kHz. Some tests pass 44100 to match a filter that was never prepared.
BiquadCoefficients designed (uint32_t type, float frequency, float resonanceDb, float gainDb, float sampleRate = 48000.0f)
{
    BiquadCoefficients c;
    c.sampleRate = sampleRate;
    computeBiquadCoefficients (c, frequency, resonanceDb, gainDb, type);
    return c;
}

BiquadFilterParameters constantSettings (float frequency, float resonanceDb, float gainDb = 0.0f)
{
    BiquadFilterParameters p;
    p.frequency.value = frequency;
    p.resonance.value = resonanceDb;
    p.gain.value = gainDb;
    return p;
}

// Takes the samples by value and returns the filtered copy, so callers can reuse their input
// vector unchanged.
std::vector<float> filtered (BiquadFilter& filter, std::vector<float> samples, const BiquadFilterParameters& p, unsigned channel = 0)
{
    filter.process (samples.data(), static_cast<unsigned> (samples.size()), channel, p);
    return samples;
}
} // namespace

TEST (ComputeBiquadCoefficients, LowPassAt1kHzHasTheWarpedCornerAndUnityAtDc)
{
    const auto c = designed (lowPassBiquad, 1000.0f, -3.0f, 0.0f);
    // K = tan(pi * 1000 / 48000) = tan(pi / 48), and Q = 10^(-3/20). The second check shows unity
    // at DC: at z = 1 the numerator and denominator sums must be equal.
    const auto K = std::tan (pi / 48.0);
    const auto Q = 0.70795;
    EXPECT_NEAR (c.b0, K * K / (1.0 + K / Q + K * K), 1.0e-6);
    EXPECT_NEAR (c.b0 + c.b1 + c.b2, 1.0f + c.a1 + c.a2, 1.0e-6f);
}

TEST (ComputeBiquadCoefficients, HighPassPassesNothingAtDc)
{
    const auto c = designed (highPassBiquad, 1000.0f, -3.0f, 0.0f);
    // At DC H equals (b0 + b1 + b2) / (1 + a1 + a2), so a zero numerator sum means DC is fully
    // blocked.
    EXPECT_NEAR (c.b0 + c.b1 + c.b2, 0.0f, 1.0e-7f);
}

TEST (ComputeBiquadCoefficients, AnUnknownTypeLeavesThePreviousCoefficients)
{
    auto c = designed (bandPassBiquad, 700.0f, 4.0f, 0.0f);
    const auto before = c;
    // Neither 8 nor 1000 is one of the designed types, and each call must leave all five
    // coefficients exactly as they were.
    computeBiquadCoefficients (c, 3000.0f, -3.0f, 6.0f, 8);
    computeBiquadCoefficients (c, 3000.0f, -3.0f, 6.0f, 1000);
    EXPECT_EQ (c.b0, before.b0);
    EXPECT_EQ (c.b1, before.b1);
    EXPECT_EQ (c.b2, before.b2);
    EXPECT_EQ (c.a1, before.a1);
    EXPECT_EQ (c.a2, before.a2);
}

TEST (ComputeBiquadCoefficients, ZeroGainPeakAndShelvesAreFlat)
{
    // With zero gain, b0 = 1 and the numerator equals the denominator, so H = 1 at every
    // frequency. This holds even for the peak designed with 6 dB of resonance.
    for (const auto& c : { designed (peakBiquad, 1000.0f, 6.0f, 0.0f),
                           designed (lowShelfBiquad, 1000.0f, 0.0f, 0.0f),
                           designed (highShelfBiquad, 1000.0f, 0.0f, 0.0f) })
    {
        EXPECT_NEAR (c.b0, 1.0f, 1.0e-6f);
        EXPECT_NEAR (c.b1, c.a1, 1.0e-6f);
        EXPECT_NEAR (c.b2, c.a2, 1.0e-6f);
    }
}

TEST (BiquadCascade, MatchesTheDifferenceEquationAndKeepsItsMemoryAcrossCalls)
{
    // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
    const float taps[]{ 0.2f, 0.3f, 0.1f, 1.0f, -0.6f, 0.25f };
    std::vector<float> input (300);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.05f * static_cast<float> (i)) + (i % 7 == 0 ? 0.5f : 0.0f);

    std::vector<double> expected (input.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The reference is computed in double, so the check below allows 1e-5 for float rounding
        // in the cascade.
        expected[i] = taps[0] * input[i] + taps[1] * x1 + taps[2] * x2 - taps[4] * y1 - taps[5] * y2;
        x2 = x1;
        x1 = input[i];
        y2 = y1;
        y1 = expected[i];
    }

    BiquadCascade cascade (1);
    cascade.init (taps, nullptr);
    auto output = input;
    cascade.filter (output.data(), 100);

    // Re-seeding from its own delay line continues where the section left off.
    float delay[BiquadCascade::delayValuesPerSection];
    cascade.getDelayLine (delay);
    cascade.init (taps, delay);
    cascade.filter (output.data() + 100, 200);

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR (output[i], expected[i], 1.0e-5) << "sample " << i;
}

TEST (BiquadCascade, RunsSectionsInSeries)
{
    // Each section is a plain gain of 0.5 with no feedback, so two sections in series quarter the
    // input: 4 becomes 1 and -2 becomes -0.5, exactly in float.
    const float half[]{ 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    float taps[12];
    std::copy (half, half + 6, taps);
    std::copy (half, half + 6, taps + 6);

    BiquadCascade cascade (2);
    cascade.init (taps, nullptr);
    float samples[]{ 1.0f, -2.0f, 4.0f };
    cascade.filter (samples, 3);
    EXPECT_EQ (samples[0], 0.25f);
    EXPECT_EQ (samples[1], -0.5f);
    EXPECT_EQ (samples[2], 1.0f);
}

TEST (BiquadFilter, RunsTheDesignedDifferenceEquation)
{
    BiquadFilter filter (lowPassBiquad);
    filter.prepare (1, 48000.0);
    const auto input = noise (4096);
    const auto output = filtered (filter, input, constantSettings (1000.0f, -3.0f));
    const auto c = designed (lowPassBiquad, 1000.0f, -3.0f, 0.0f);

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // Mirrors the design's coefficients in double and compares with 1e-4, leaving room for
        // float accumulation over 4096 samples.
        const auto y = c.b0 * input[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        ASSERT_NEAR (output[i], y, 1.0e-4) << "sample " << i;
        x2 = x1;
        x1 = input[i];
        y2 = y1;
        y1 = y;
    }
}

TEST (BiquadFilter, KeepsItsMemoryAcrossCallsAndPerChannel)
{
    const auto input = noise (1000);
    const auto settings = constantSettings (800.0f, 6.0f);

    BiquadFilter whole (highPassBiquad);
    const auto expected = filtered (whole, input, settings);

    BiquadFilter split (highPassBiquad);
    auto samples = input;
    split.process (samples.data(), 300, 0, settings);
    // Another channel in between must not disturb channel 0.
    filtered (split, noise (500, 7), settings, 1);
    split.process (samples.data() + 300, 700, 0, settings);

    EXPECT_EQ (samples, expected);
}

// When only the frequency moves, the design comes from the block's first sample (500 Hz) and is
// held for all 512 samples. The output therefore matches a fixed 500 Hz filter exactly.
TEST (BiquadFilter, WithOnlyTheFrequencyMovingKeepsTheFirstSamplesCoefficientsForTheBlock)
{
    std::vector<float> frequencies (512);

    for (size_t i = 0; i < frequencies.size(); ++i)
        frequencies[i] = 500.0f + 10.0f * static_cast<float> (i);

    auto moving = constantSettings (0.0f, -3.0f);
    moving.frequency = { 0.0f, frequencies.data(), true };

    const auto input = noise (512);
    BiquadFilter modulated (lowPassBiquad);
    BiquadFilter fixed (lowPassBiquad);
    EXPECT_EQ (filtered (modulated, input, moving), filtered (fixed, input, constantSettings (500.0f, -3.0f)));
}

TEST (BiquadFilter, WithFrequencyAndResonanceMovingUpdatesEvery64Samples)
{
    const size_t length = 300;
    std::vector<float> frequencies (length), resonances (length, 3.0f);

    for (size_t i = 0; i < length; ++i)
        frequencies[i] = 2000.0f - 5.0f * static_cast<float> (i);

    auto moving = constantSettings (0.0f, 0.0f);
    moving.frequency = { 0.0f, frequencies.data(), true };
    moving.resonance = { 0.0f, resonances.data(), true };

    const auto input = noise (length);
    BiquadFilter modulated (bandPassBiquad);
    const auto output = filtered (modulated, input, moving);

    BiquadFilter stepped (bandPassBiquad);
    auto expected = input;

    // When frequency and resonance both move, the filter redesigns at each modulationChunk
    // boundary from that chunk's first values. Constant-setting calls per chunk reproduce this,
    // starting at 0, 64, 128, 192 and 256.
    for (size_t start = 0; start < length; start += BiquadFilter::modulationChunk)
    {
        const auto count = std::min<size_t> (BiquadFilter::modulationChunk, length - start);
        stepped.process (expected.data() + start, static_cast<unsigned> (count), 0, constantSettings (frequencies[start], 3.0f));
    }

    EXPECT_EQ (output, expected);
    // The last chunk starts at sample 256, so the final design is for 2000 - 5 * 256 = 720 Hz. It
    // is made at 44100 Hz because the filter was never prepared.
    EXPECT_EQ (modulated.getCoefficients().b0, designed (bandPassBiquad, frequencies[256], 3.0f, 0.0f, 44100.0f).b0);
}

TEST (BiquadFilter, ResetClearsTheFilterMemory)
{
    const auto settings = constantSettings (300.0f, 10.0f);
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 1.0f;

    BiquadFilter fresh (lowPassBiquad);
    const auto expected = filtered (fresh, impulse, settings);

    BiquadFilter used (lowPassBiquad);
    filtered (used, noise (2048), settings);
    // After reset, the impulse response must match a fresh filter's bit for bit, despite the 2048
    // noise samples that came before.
    used.reset();
    EXPECT_EQ (filtered (used, impulse, settings), expected);
}

TEST (BiquadFilter, RecoversByItselfAfterANonFiniteInput)
{
    const auto settings = constantSettings (1200.0f, 0.0f);
    const auto clean = noise (512, 3);
    BiquadFilter fresh (highPassBiquad);
    const auto expected = filtered (fresh, clean, settings);

    // NaN and then infinity at sample 100 poison the recursion. The next clean block must still
    // come out identical to a fresh filter's, so no trace of the bad sample is left.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        BiquadFilter filter (highPassBiquad);
        auto broken = noise (512, 4);
        broken[100] = bad;
        filtered (filter, broken, settings);
        EXPECT_EQ (filtered (filter, clean, settings), expected);
    }
}

TEST (BiquadFilter, UnderFlushToZeroMatchesAndItsTailEndsInExactZeros)
{
    // Flush-to-zero is on. A 48000-sample impulse runs on channel 1 in calls of 4096, with a last
    // call of 2944 samples, so the decay crosses many call boundaries.
    juce::ScopedNoDenormals noDenormals;
    const auto settings = constantSettings (100.0f, -3.0f);
    BiquadFilter filter (lowPassBiquad);
    filter.prepare (2, 48000.0);

    std::vector<float> samples (48000, 0.0f);
    samples[0] = 1.0f;
    const auto c = designed (lowPassBiquad, 100.0f, -3.0f, 0.0f);

    for (size_t start = 0; start < samples.size(); start += 4096)
        filter.process (samples.data() + start, static_cast<unsigned> (std::min<size_t> (4096, samples.size() - start)), 1, settings);

    // The first samples of the impulse response are well inside the normal range.
    double x1 = 1, y1 = c.b0, y2 = 0;
    EXPECT_NEAR (samples[0], c.b0, 1.0e-9);

    for (size_t i = 1; i < 200; ++i)
    {
        const auto y = (i == 1 ? c.b1 * x1 : (i == 2 ? c.b2 : 0.0)) - c.a1 * y1 - c.a2 * y2;
        ASSERT_NEAR (samples[i], y, 1.0e-6) << "sample " << i;
        y2 = y1;
        y1 = y;
    }

    // No sample may be subnormal, and the decay has to reach exactly zero by the end rather than
    // lingering in tiny values.
    for (const auto s : samples)
        ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL);

    EXPECT_EQ (samples.back(), 0.0f);
}

struct SeriesCase
{
    const char* name;
    uint32_t firstType;
    BiquadFilterParameters first;
    uint32_t secondType;
    BiquadFilterParameters second;
};

// Takes the vectors by reference because the modulated settings keep pointers into them, so they
// must outlive the returned cases.
std::vector<SeriesCase> seriesCases (std::vector<float>& frequencies, std::vector<float>& resonances)
{
    auto modulated = constantSettings (0.0f, 0.0f);
    modulated.frequency = { 0.0f, frequencies.data(), true };
    modulated.resonance = { 0.0f, resonances.data(), true };

    // Four pairs: a fixed tone control, a resonant low-pass into a boosted peak, a band-pass into
    // a notch, and one whose first filter moves frequency and resonance every sample.
    return {
        { "tone control", highPassBiquad, constantSettings (26.0f, -3.0f), lowPassBiquad, constantSettings (22857.0f, -3.0f) },
        { "resonant low-pass into a peak", lowPassBiquad, constantSettings (1000.0f, 12.0f), peakBiquad, constantSettings (3000.0f, 3.0f, 9.0f) },
        { "band-pass into a notch", bandPassBiquad, constantSettings (500.0f, 6.0f), notchBiquad, constantSettings (700.0f, 0.0f) },
        { "modulated first", bandPassBiquad, modulated, lowShelfBiquad, constantSettings (300.0f, -6.0f) },
    };
}

TEST (BiquadFilter, InSeriesGivesExactlyTheOutputOfTwoProcessCalls)
{
    std::vector<float> frequencies (4096), resonances (4096, 3.0f);

    for (size_t i = 0; i < frequencies.size(); ++i)
        frequencies[i] = 2000.0f - 0.4f * static_cast<float> (i);

    for (const auto& c : seriesCases (frequencies, resonances))
    {
        BiquadFilter first (c.firstType), second (c.secondType), seriesFirst (c.firstType), seriesSecond (c.secondType);

        for (auto* filter : { &first, &second, &seriesFirst, &seriesSecond })
            filter->prepare (2, 48000.0);

        // Calls of many lengths on two channels, one holding a non-finite sample, so that the
        // memory carried between calls and the recovery after a bad input are compared too.
        unsigned seed = 10;

        // Lengths such as 1, 37 and 300 are not multiples of modulationChunk, so chunk boundaries
        // fall inside and across calls.
        for (const auto length : { 512u, 1u, 37u, 300u, 4096u, 64u })
        {
            for (unsigned channel = 0; channel < 2; ++channel)
            {
                auto expected = noise (length, ++seed);

                if (length == 37 && channel == 1)
                    expected[5] = std::numeric_limits<float>::quiet_NaN();

                auto output = expected;
                first.process (expected.data(), length, channel, c.first);
                second.process (expected.data(), length, channel, c.second);
                BiquadFilter::processInSeries (seriesFirst, c.first, seriesSecond, c.second, output.data(), length, channel);
                ASSERT_TRUE (sameBits (output, expected)) << c.name << ", " << length << " samples on channel " << channel;
            }
        }

        // After all the calls, the in-series second filter must end on the same design as the
        // separately run one.
        EXPECT_EQ (seriesSecond.getCoefficients().b0, second.getCoefficients().b0) << c.name;
    }
}

TEST (BiquadFilter, QueuedOnSharedStreamsGivesExactlyTheOutputOfInSeries)
{
    std::vector<float> frequencies (4096), resonances (4096, 3.0f);

    for (size_t i = 0; i < frequencies.size(); ++i)
        frequencies[i] = 2000.0f - 0.4f * static_cast<float> (i);

    // Every case's pair on both channels shares one set of streams, as the parts of the
    // shifter do, over calls of many lengths, one channel holding a non-finite sample.
    const auto cases = seriesCases (frequencies, resonances);
    // Each case adds its first and second filter in turn, so case k's pair sits at 2k and 2k + 1,
    // with the same layout in both vectors.
    std::vector<std::unique_ptr<BiquadFilter>> expectedFilters, queuedFilters;

    for (const auto& c : cases)
    {
        for (auto* filters : { &expectedFilters, &queuedFilters })
        {
            filters->push_back (std::make_unique<BiquadFilter> (c.firstType));
            filters->push_back (std::make_unique<BiquadFilter> (c.secondType));
        }
    }

    for (auto* filters : { &expectedFilters, &queuedFilters })
        for (auto& filter : *filters)
            filter->prepare (2, 48000.0);

    BiquadStreams streams;
    unsigned seed = 40;

    for (const auto length : { 512u, 1u, 37u, 300u, 4096u, 64u })
    {
        std::vector<std::vector<float>> expected, output;

        // Buffer i belongs to case i / 2 on channel i % 2. The NaN goes into buffer 1, which is
        // case 0's channel 1, in the 37-sample call.
        for (size_t i = 0; i < cases.size() * 2; ++i)
        {
            expected.push_back (noise (length, ++seed));

            if (length == 37 && i == 1)
                expected.back()[5] = std::numeric_limits<float>::quiet_NaN();

            output.push_back (expected.back());
        }

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& c = cases[i / 2];
            const auto channel = static_cast<unsigned> (i % 2);
            BiquadFilter::processInSeries (*expectedFilters[i / 2 * 2], c.first, *expectedFilters[i / 2 * 2 + 1], c.second, expected[i].data(), length, channel);
            // addInSeries queues the pair on the shared streams. The results are compared only
            // after one streams.filter call and a finishInSeries for every pair and channel.
            BiquadFilter::addInSeries (streams, *queuedFilters[i / 2 * 2], c.first, *queuedFilters[i / 2 * 2 + 1], c.second, output[i].data(), length, channel);
        }

        streams.filter();

        for (size_t i = 0; i < expected.size(); ++i)
            BiquadFilter::finishInSeries (*queuedFilters[i / 2 * 2], *queuedFilters[i / 2 * 2 + 1], static_cast<unsigned> (i % 2));

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE (sameBits (output[i], expected[i])) << cases[i / 2].name << ", " << length << " samples on channel " << i % 2;
    }
}

TEST (BiquadFilter, ANeverPreparedFilterRunsTwoChannelsAt44100Hz)
{
    BiquadFilter filter (lowPassBiquad);
    std::vector<float> ones (4096, 1.0f);
    // Never prepared, the filter still accepts channel 1 and designs at 44100 Hz. A run of ones
    // settles to 1 through the unity-DC low-pass.
    const auto output = filtered (filter, ones, constantSettings (1000.0f, -3.0f), 1);
    EXPECT_NEAR (output.back(), 1.0f, 1.0e-4f);
    EXPECT_EQ (filter.getCoefficients().sampleRate, 44100.0f);
}

TEST (BiquadFilter, PreparingAtANewRateRedesignsWithTheSameSettings)
{
    BiquadFilter filter (lowPassBiquad);
    const auto settings = constantSettings (1000.0f, -3.0f);
    filtered (filter, noise (64), settings);
    EXPECT_EQ (filter.getCoefficients().b0, designed (lowPassBiquad, 1000.0f, -3.0f, 0.0f, 44100.0f).b0);

    // Preparing at 96 kHz makes the next process redesign from the same settings. This shows up as
    // a new b0 without any change to the settings.
    filter.prepare (2, 96000.0);
    filtered (filter, noise (64), settings);
    EXPECT_EQ (filter.getCoefficients().b0, designed (lowPassBiquad, 1000.0f, -3.0f, 0.0f, 96000.0f).b0);
}

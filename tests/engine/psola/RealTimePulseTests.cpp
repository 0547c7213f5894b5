#include "engine/psola/RealTimePulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A train of narrow bumps, one a period, centred on phase + k * period.
std::vector<float> pulseTrain (size_t length, double period, double phase, double secondPhase = -1.0)
{
    std::vector<float> samples (length, 0.0f);

    for (size_t i = 0; i < length; ++i)
    {
        const auto bump = [&] (double at)
        {
            auto offset = std::fmod (static_cast<double> (i) - at, period);
            offset = offset > 0.5 * period ? offset - period : (offset < -0.5 * period ? offset + period : offset);
            return std::exp (-0.5 * offset * offset / 4.0);
        };
        samples[i] = static_cast<float> (bump (phase) + (secondPhase >= 0.0 ? bump (secondPhase) : 0.0));
    }

    return samples;
}

ShifterGrain grainAbove (double mark, double period)
{
    ShifterGrain grain;
    grain.voiced = true;
    grain.sourcePosition = mark;
    grain.sourcePeriod = period;
    grain.outputPeriod = 0.5 * period; // an octave above: it rises over half a period
    grain.nextOutputPeriod = grain.outputPeriod;
    return grain;
}

// How far the point at `position` lies from the nearest pulse at phase + k * period.
double distanceToPulse (double position, double period, double phase)
{
    const auto turns = (position - phase) / period;
    return std::abs (turns - std::round (turns)) * period;
}

struct PulseCase
{
    double period;
    double phase;
    double mark;
};

class RealTimePulsePlacement : public testing::TestWithParam<PulseCase>
{
};

// A grain above its source reads from where its window peaks on a pulse of the waveform, no
// later than its mark and less than a period before it.
TEST_P (RealTimePulsePlacement, PeaksTheGrainsWindowOnAPulseNoLaterThanItsMark)
{
    const auto& c = GetParam();
    const auto samples = pulseTrain (6000, c.period, c.phase);
    const ShifterSource source{ samples.data(), 0, static_cast<int> (c.mark) };
    RealTimePulse pulse;
    pulse.prepare (48000.0);
    pulse.reset();
    const auto grain = grainAbove (c.mark, c.period);

    const auto position = pulse.pulsePosition (grain, source);

    EXPECT_LE (position, c.mark);
    EXPECT_GT (position, c.mark - c.period);
    EXPECT_LT (distanceToPulse (position + grain.risingLength(), c.period, c.phase), 0.05);
    EXPECT_NEAR (pulse.getPulsePhase(), (position - c.mark) / c.period - std::floor ((position - c.mark) / c.period), 1.0e-12);
}

INSTANTIATE_TEST_SUITE_P (Trains, RealTimePulsePlacement, testing::Values (PulseCase{ 100.0, 0.0, 3000.0 }, PulseCase{ 100.0, 17.3, 3000.0 }, PulseCase{ 100.0, 50.5, 3041.7 }, PulseCase{ 100.0, 99.0, 3000.25 }, PulseCase{ 123.25, 5.5, 3000.0 }, PulseCase{ 123.25, 80.0, 4017.5 }, PulseCase{ 271.0, 133.0, 5000.0 }));

// Where a period holds two pulses, grain after grain keeps to the one the first took, even
// where the other grows a little higher, rather than hopping between them; a reset forgets it.
TEST (RealTimePulseChain, KeepsToThePulseOfTheGrainBeforeUntilReset)
{
    constexpr double period = 100.0;
    constexpr double rise = 0.5 * period;
    // Pulses at phase 20 and 70: the one at 70 lower where the first grain reads, a tenth
    // higher after it.
    auto samples = pulseTrain (8000, period, 20.0);
    const auto other = pulseTrain (8000, period, 70.0);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += (i < 2960 ? 0.9f : 1.1f) * other[i];

    const auto placeAt = [&samples] (RealTimePulse& pulse, double mark)
    { return pulse.pulsePosition (grainAbove (mark, period), { samples.data(), 0, static_cast<int> (mark) }); };
    RealTimePulse pulse;
    pulse.prepare (48000.0);
    pulse.reset();
    ASSERT_LT (distanceToPulse (placeAt (pulse, 3000.0) + rise, period, 20.0), 0.05);

    // Marks that drift against the waveform, as they do in real time, keep the grains on it.
    for (int k = 1; k < 12; ++k)
        EXPECT_LT (distanceToPulse (placeAt (pulse, 3000.0 + k * (period + 3.0)) + rise, period, 20.0), 0.05) << k;

    pulse.reset();
    EXPECT_LT (pulse.getPulsePhase(), 0.0);
    EXPECT_LT (distanceToPulse (placeAt (pulse, 5000.0) + rise, period, 70.0), 0.05);
}

// A voice's onset repeats however fast it swells, and over a little breath: grain after grain
// keeps to its pulse while the marks drift against it.
TEST (RealTimePulseChain, KeepsToThePulseOfASwellingOnset)
{
    constexpr double period = 100.0;
    constexpr double rise = 0.5 * period;
    constexpr double onset = 2000.0;
    const auto pulses = pulseTrain (8000, period, 20.0);
    std::mt19937 random (3);
    std::normal_distribution<float> gauss (0.0f, 0.002f);

    for (const auto swellPerPeriod : { 1.5, 3.0 })
    {
        std::vector<float> samples (pulses.size());

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto periods = (static_cast<double> (i) - onset) / period;
            const auto level = periods < 0.0 ? 0.0 : std::min (1.0, 0.1 * std::pow (swellPerPeriod, periods));
            samples[i] = static_cast<float> (level) * pulses[i] + gauss (random);
        }

        const auto placeAt = [&samples] (RealTimePulse& pulse, double mark)
        { return pulse.pulsePosition (grainAbove (mark, period), { samples.data(), 0, static_cast<int> (mark) }); };
        RealTimePulse pulse;
        pulse.prepare (48000.0);
        pulse.reset();
        const auto firstMark = onset + 2.0 * period + 30.0;
        // The breath moves the crest a little; a grain keeping the phase of the one before
        // instead would drift with the marks, 7 samples a grain.
        constexpr double nearPulse = 1.0;
        ASSERT_LT (distanceToPulse (placeAt (pulse, firstMark) + rise, period, 20.0), nearPulse) << swellPerPeriod;

        for (int k = 1; k < 12; ++k)
            EXPECT_LT (distanceToPulse (placeAt (pulse, firstMark + k * (period + 7.0)) + rise, period, 20.0), nearPulse) << swellPerPeriod << " grain " << k;
    }
}

// The voice's period, measured between samples on a tone whose period is known.
TEST (RealTimePulsePeriod, MeasuresAKnownPeriodBetweenSamples)
{
    for (const auto period : { 37.5, 123.4, 301.9 })
    {
        std::vector<float> tone (4000);

        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float> (std::sin (2.0 * pi * static_cast<double> (i) / period) + 0.3 * std::sin (4.0 * pi * static_cast<double> (i) / period + 0.7));

        double measured = 0.0;
        const auto guess = static_cast<long> (period);
        ASSERT_TRUE (RealTimePulse::measurePeriod (tone.data(), 0, 3999, guess, guess * 3 / 4, guess * 5 / 4 + 1, 3, measured)) << period;
        EXPECT_NEAR (measured, period, 0.05) << period;

        // Marks a semitone off, as they are while they lag a glide, give way to the measure;
        // marks within a cent or two of it are taken as they are.
        RealTimePulse pulse;
        pulse.prepare (48000.0);
        pulse.reset();
        const ShifterSource source{ tone.data(), 0, 3999 };
        EXPECT_NEAR (pulse.periodAbout (3500.0, period * 1.0595, source), period, 0.1) << period;
        pulse.reset();
        EXPECT_NEAR (pulse.periodAbout (3500.0, period * 1.0005, source), period * 1.0005, 1.0e-5) << period;
    }
}
} // namespace

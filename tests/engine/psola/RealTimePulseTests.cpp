#include "engine/psola/RealTimePulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// A low voice with a vibrato of 35 cents either way at 5.5 Hz: its partials, the lowest
// strongest, and the phase of its fundamental at every sample.
struct VibratoVoice
{
    double sampleRate;
    std::vector<float> samples;
    std::vector<double> phase;

    VibratoVoice (double rate, double hz, size_t length)
        : sampleRate (rate)
        , samples (length)
        , phase (length)
    {
        double turned = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            turned += 2.0 * pi * hzAt (static_cast<double> (i), hz) / rate;
            phase[i] = turned;
            double sum = 0.0;

            for (int h = 1; h <= 12; ++h)
                sum += std::sin (h * turned + 0.3 * h * h) / h;

            samples[i] = static_cast<float> (0.1 * sum);
        }
    }

    double hzAt (double at, double hz) const { return hz * std::exp2 (35.0 / 1200.0 * std::sin (2.0 * pi * 5.5 * at / sampleRate)); }

    // Where the fundamental's phase passes the whole turn nearest `at`.
    double pulseNear (double at) const
    {
        const auto i = static_cast<size_t> (at);
        const auto turn = 2.0 * pi * std::round ((phase[i] + (at - static_cast<double> (i)) * (phase[i + 1] - phase[i])) / (2.0 * pi));
        auto j = i;

        while (phase[j] > turn)
            --j;

        while (phase[j + 1] < turn)
            ++j;

        return static_cast<double> (j) + (turn - phase[j]) / (phase[j + 1] - phase[j]);
    }
};

struct FollowCase
{
    double hz;
    double semitones;
};

class RealTimePulseFollowing : public testing::TestWithParam<FollowCase>
{
};

// A part above or below a low vibrato, its grains spaced by the period followed and cut on
// the voice's pulses from marks laid an analysis frame late, as real time lays them: the
// part's pulses, read from where each grain carries one, lie at the voice's period and
// interval within 10 cents for half of them and 20 for nine in ten, wherever the grains fall.
TEST_P (RealTimePulseFollowing, PulsesOfAPartFollowALowVibratoWithin10Cents)
{
    constexpr double rate = 48000.0;
    constexpr double frameLate = 0.045 * rate;
    constexpr int blockSize = 512;
    const auto& c = GetParam();
    const auto ratio = std::exp2 (c.semitones / 12.0);
    const VibratoVoice voice (rate, c.hz, static_cast<size_t> (2.5 * rate));
    const auto markPeriodAt = [&] (double at)
    { return rate / voice.hzAt (std::max (0.0, at - frameLate), c.hz); };
    std::vector<double> marks;

    for (auto at = 100.0; at < static_cast<double> (voice.samples.size()) - 2000.0; at += markPeriodAt (at))
        marks.push_back (at);

    RealTimePulse pulse;
    pulse.prepare (rate);
    pulse.reset();
    pulse.setLowVoice (true);
    size_t mark = 0;
    std::vector<double> partPulses;

    for (auto at = 0.3 * rate; at < static_cast<double> (voice.samples.size()) - 3000.0;)
    {
        const ShifterSource source{ voice.samples.data(), 0, static_cast<int> ((std::floor (at / blockSize) + 1.0) * blockSize) - 1 };

        while (mark + 1 < marks.size() && marks[mark + 1] <= at - RealTimePulse::sourceLag + 1.0)
            ++mark;

        ShifterGrain grain;
        grain.voiced = true;
        grain.sourcePosition = marks[mark];
        grain.sourcePeriod = pulse.periodAbout (at, markPeriodAt (marks[mark]), source);
        grain.outputPeriod = grain.sourcePeriod / ratio;
        grain.nextOutputPeriod = grain.outputPeriod;
        const auto read = pulse.pulsePosition (grain, source);
        partPulses.push_back (at + voice.pulseNear (read + grain.risingLength()) - read);
        at += grain.outputPeriod;
    }

    std::vector<double> errors;

    for (size_t k = 20; k + 1 < partPulses.size(); ++k)
    {
        const auto middle = 0.5 * (partPulses[k] + partPulses[k + 1]);
        errors.push_back (std::abs (1200.0 * std::log2 (rate / (partPulses[k + 1] - partPulses[k]) / voice.hzAt (middle, c.hz) / ratio)));
    }

    std::sort (errors.begin(), errors.end());
    EXPECT_LT (errors[errors.size() / 2], 10.0);
    EXPECT_LT (errors[errors.size() * 9 / 10], 20.0);
}

INSTANTIATE_TEST_SUITE_P (AboveAndBelow, RealTimePulseFollowing, testing::Values (FollowCase{ 98.0, 3.0 }, FollowCase{ 98.0, 12.0 }, FollowCase{ 98.0, -5.0 }, FollowCase{ 98.0, -12.0 }, FollowCase{ 131.0, 3.0 }, FollowCase{ 131.0, -5.0 }));
} // namespace

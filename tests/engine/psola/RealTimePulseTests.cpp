#include "engine/psola/RealTimePulse.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A phrase of 200-sample periods rising from a rest: at 24 kHz a low voice (120 Hz), at 48
// kHz a middle one (240 Hz).
struct AttackCase
{
    const char* name;
    double sampleRate;
    bool readsAhead; // whether grains over the attack read past their marks
};

class RealTimePulseAttack : public ::testing::TestWithParam<AttackCase>
{
};

// The period before a grain's mark lies in the rest or the attack. Under a low voice, over the
// phrase's first periods, a grain reads most of the way towards the newest sample that has
// arrived for its output place, three quarters of the way from its mark, its window still
// peaking on a pulse; once the voice holds, grains keep to their marks again. Above a low
// voice a period late is a few milliseconds, and grains keep to their marks throughout.
TEST_P (RealTimePulseAttack, ReadsTheLatestPeriodOverALowPhrasesFirstPeriodsAndKeepsToTheMarkOnceItHolds)
{
    const auto& c = GetParam();
    constexpr double period = 200.0;
    constexpr double rise = 0.5 * period;
    constexpr double phase = 37.0;
    constexpr int attackFrom = 4000;
    const auto attackSamples = 0.03 * c.sampleRate;
    const auto train = pulseTrain (12000, period, phase);
    std::vector<float> samples (train.size());

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (std::clamp ((static_cast<double> (i) - attackFrom) / attackSamples, 0.0, 1.0)) * (train[i] - 0.2f);

    // On a pulse: the window peaks within the stretch a pulse is weighed over, which a narrow
    // bump fills evenly.
    constexpr double onPulse = 0.0625 * period;
    // Each grain's mark lies 150 samples before the newest sample that has arrived for it.
    const auto placeAt = [&samples] (RealTimePulse& pulse, double mark)
    {
        auto grain = grainAbove (mark, period);
        grain.outputPosition = mark + 150.0 + RealTimePulse::sourceLag;
        return pulse.pulsePosition (grain, { samples.data(), 0, static_cast<int> (samples.size()) - 1 });
    };
    RealTimePulse pulse;
    pulse.prepare (c.sampleRate);
    pulse.reset();

    for (auto mark = 3000.0; mark < attackFrom; mark += rise)
        EXPECT_EQ (placeAt (pulse, mark), mark) << "a grain in the rest, at " << mark;

    for (auto mark = attackFrom + period; mark < attackFrom + 4.0 * period; mark += rise)
    {
        const auto position = placeAt (pulse, mark);

        if (c.readsAhead)
        {
            EXPECT_GT (position, mark + 0.75 * 150.0 - period) << "a grain in the attack, at " << mark;
            EXPECT_LE (position, mark + 0.75 * 150.0) << "a grain in the attack, at " << mark;
            EXPECT_LT (distanceToPulse (position + rise, period, phase), onPulse) << "a grain in the attack, at " << mark;
        }
        else
        {
            EXPECT_LE (position, mark) << "a grain in the attack, at " << mark;
        }
    }

    for (auto mark = 8000.0; mark < 9000.0; mark += rise)
    {
        const auto position = placeAt (pulse, mark);
        EXPECT_LE (position, mark) << "a grain where the voice holds, at " << mark;
        EXPECT_LT (distanceToPulse (position + rise, period, phase), onPulse) << "a grain where the voice holds, at " << mark;
    }
}

// A low voice whose periods hold two crests half a period apart, the second a little lower,
// swelling into its phrase: the swell raises whichever crest came last in a grain's search.
// Over the attack every grain still reads on one of the two, a whole number of periods from
// where the first grain did, so that grains never read half a period apart and cancel.
TEST (RealTimePulseAttackChain, KeepsToOneCrestAsTheVoiceSwellsUnderIt)
{
    constexpr double sampleRate = 24000.0;
    constexpr double period = 200.0;
    constexpr double rise = 0.5 * period;
    constexpr double phase = 37.0;
    constexpr int attackFrom = 4000;
    const auto attackSamples = 0.03 * sampleRate;
    const auto first = pulseTrain (12000, period, phase);
    const auto second = pulseTrain (12000, period, phase + 0.5 * period);
    std::vector<float> samples (first.size());

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (std::clamp ((static_cast<double> (i) - attackFrom) / attackSamples, 0.0, 1.0)) * (first[i] + 0.85f * second[i] - 0.2f);

    constexpr double onPulse = 0.0625 * period;

    for (const auto ahead : { 100.0, 150.0, 190.0 })
    {
        const auto placeAt = [&samples, ahead] (RealTimePulse& pulse, double mark)
        {
            auto grain = grainAbove (mark, period);
            grain.outputPosition = mark + ahead + RealTimePulse::sourceLag;
            return pulse.pulsePosition (grain, { samples.data(), 0, static_cast<int> (samples.size()) - 1 });
        };
        RealTimePulse pulse;
        pulse.prepare (sampleRate);
        pulse.reset();

        for (auto mark = 3000.0; mark < attackFrom; mark += rise)
            ASSERT_EQ (placeAt (pulse, mark), mark) << "a grain in the rest, at " << mark;

        auto firstCrest = -1.0;

        for (auto mark = attackFrom + period; mark < attackFrom + attackSamples; mark += rise)
        {
            const auto crest = placeAt (pulse, mark) + rise;

            if (firstCrest < 0.0)
                firstCrest = crest;

            EXPECT_LT (distanceToPulse (crest, period, firstCrest), onPulse) << "a grain in the attack, at " << mark << ", reading " << ahead << " samples ahead";
        }
    }
}

// A low phrase that starts on another note after a rest, its marks still a sixth away at the
// period of the note before. Read early at that period, the attack's first periods would
// sound at the old note's interval and loud: until the voice bears out the marks' period over
// two periods, and wherever it does not, grains keep to their marks.
TEST (RealTimePulseAttackLeap, KeepsToTheMarksWhereTheirPeriodIsTheNoteBeforeTheRest)
{
    constexpr double sampleRate = 24000.0;
    constexpr double period = 200.0;
    constexpr double markPeriod = 1.2 * period;
    constexpr double rise = 0.5 * markPeriod;
    constexpr int attackFrom = 4000;
    const auto attackSamples = 0.03 * sampleRate;
    const auto train = pulseTrain (12000, period, 37.0);
    std::vector<float> samples (train.size());
    // Without its mean, as a voice holds none: its periods then repeat only at its own period.
    const auto mean = static_cast<float> (std::sqrt (2.0 * pi) * 2.0 / period);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (std::clamp ((static_cast<double> (i) - attackFrom) / attackSamples, 0.0, 1.0)) * (train[i] - mean);

    RealTimePulse pulse;
    pulse.prepare (sampleRate);
    pulse.reset();

    for (auto mark = 3000.0; mark < attackFrom + attackSamples; mark += rise)
    {
        auto grain = grainAbove (mark, markPeriod);
        grain.outputPosition = mark + 150.0 + RealTimePulse::sourceLag;
        EXPECT_LE (pulse.pulsePosition (grain, { samples.data(), 0, static_cast<int> (samples.size()) - 1 }), mark) << "a grain at " << mark;
    }
}

// A low phrase that starts a fourth from the note before the rest, swelling over 30 ms as a
// singer begins one, its marks still at the period of the note before. Over its first periods
// the voice swells too fast for one period to match the one before it. Once the voice has
// sounded for two and a half periods, the period the grains are spaced by is the voice's, and
// they read on its pulses, over the attack its newest periods: spaced and read at the old
// period, the part would sound the old note's interval, or swell in behind the voice a period
// late.
struct PhraseLeap
{
    const char* name;
    double markShare; // the marks' period against the voice's
};

class RealTimePulsePhraseLeap : public ::testing::TestWithParam<PhraseLeap>
{
};

TEST_P (RealTimePulsePhraseLeap, SpacesAndReadsTheGrainsAtThePhrasesPeriodFromItsFirstPeriods)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 24000.0;
    constexpr double period = 200.0;
    constexpr double phase = 37.0;
    constexpr double ahead = 150.0;
    constexpr int attackFrom = 4000;
    const auto markPeriod = c.markShare * period;
    const auto attackSamples = 0.03 * sampleRate;
    const auto train = pulseTrain (12000, period, phase);
    std::vector<float> samples (train.size());
    const auto mean = static_cast<float> (std::sqrt (2.0 * pi) * 2.0 / period);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto x = std::clamp ((static_cast<double> (i) - attackFrom) / attackSamples, 0.0, 1.0);
        samples[i] = static_cast<float> (0.5 * (1.0 - std::cos (pi * x))) * (train[i] - mean);
    }

    RealTimePulse pulse;
    pulse.prepare (sampleRate);
    pulse.reset();
    pulse.setLowVoice (true);
    const ShifterSource source{ samples.data(), 0, static_cast<int> (samples.size()) - 1 };
    auto judged = 0;

    // Grains as the scheduler makes them: each spaced by the period asked for at its output
    // place, its mark `ahead` samples before the newest sample that has arrived for it.
    for (auto at = 3000.0; at < attackFrom + 2.0 * attackSamples;)
    {
        const auto spacing = pulse.periodAbout (at, markPeriod, source);
        auto grain = grainAbove (at - ahead - RealTimePulse::sourceLag, spacing);
        grain.outputPosition = at;
        const auto position = pulse.pulsePosition (grain, source);

        const auto sounded = at - RealTimePulse::sourceLag - attackFrom;

        if (sounded >= 2.5 * period)
        {
            EXPECT_NEAR (spacing, period, 0.01 * period) << "a grain at " << at;
            EXPECT_LT (distanceToPulse (position + grain.risingLength(), period, phase), 0.0625 * period) << "a grain at " << at;
        }

        // Over the attack, past its mark towards the newest sample.
        if (sounded >= 2.5 * period && sounded < 1.5 * attackSamples)
        {
            ++judged;
            EXPECT_GT (position, grain.sourcePosition + 0.75 * ahead - period) << "a grain at " << at;
        }

        at += grain.outputPeriod;
    }

    EXPECT_GE (judged, 4);
}

INSTANTIATE_TEST_SUITE_P (Leaps,
                          RealTimePulsePhraseLeap,
                          ::testing::Values (PhraseLeap{ "MarksAFourthLower", 4.0 / 3.0 }, PhraseLeap{ "MarksASixthLower", 1.66 }, PhraseLeap{ "MarksAFourthHigher", 0.75 }, PhraseLeap{ "MarksAtTheVoice", 1.0 }),
                          [] (const ::testing::TestParamInfo<PhraseLeap>& info)
                          { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (Voices,
                          RealTimePulseAttack,
                          ::testing::Values (AttackCase{ "LowVoice", 24000.0, true }, AttackCase{ "MiddleVoice", 48000.0, false }),
                          [] (const ::testing::TestParamInfo<AttackCase>& info)
                          { return std::string (info.param.name); });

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
// interval within 9 cents for half of them and 12 for nine in ten, wherever the grains fall.
TEST_P (RealTimePulseFollowing, PulsesOfAPartFollowALowVibratoWithin9Cents)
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
    EXPECT_LT (errors[errors.size() / 2], 9.0);
    EXPECT_LT (errors[errors.size() * 9 / 10], 12.0);
}

INSTANTIATE_TEST_SUITE_P (AboveAndBelow, RealTimePulseFollowing, testing::Values (FollowCase{ 98.0, 3.0 }, FollowCase{ 98.0, 12.0 }, FollowCase{ 98.0, -5.0 }, FollowCase{ 98.0, -12.0 }, FollowCase{ 131.0, 3.0 }, FollowCase{ 131.0, -5.0 }));
} // namespace

#include "ShifterTestSignals.h"
#include "engine/psola/RealTimePulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// A low voice just risen out of a rest, before it has sounded two whole periods: its period is
// taken from a short newest stretch of its first periods, whether the marks still stand at the
// note before the rest a fourth above or below it, or at the voice itself. Breath swelling out
// of silence the same way gives no period at all.
namespace
{
using namespace ShifterTesting;

constexpr double reach = 1.6817928305074290; // as far as the swelling measure looks either way
constexpr double window = 0.3;               // the newest stretch, against the marks' period
constexpr double coarsePeriodRate = 16000.0; // the coarse search's step, per second
constexpr double onsetSeconds = 0.1, attackSeconds = 0.03;
constexpr double nearShare = 0.02;

struct FirstPeriodCase
{
    double note;
    double sampleRate;
    double markShare; // the marks' period against the voice's
};

std::vector<float> swellingOutOfSilence (std::vector<float> signal, double sampleRate)
{
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate - onsetSeconds;
        signal[i] *= static_cast<float> (std::clamp (t / attackSeconds, 0.0, 1.0));
    }

    return signal;
}

bool measureAt (const std::vector<float>& samples, double sampleRate, double markPeriod, double periodsIn, double voicePeriod, double& period)
{
    const auto onset = onsetSeconds * sampleRate;
    const auto newest = static_cast<long> (onset + periodsIn * voicePeriod);
    const auto stretch = std::max (2L, std::lround (window * markPeriod));
    return RealTimePulse::measureFirstPeriod (samples.data(), 0, newest, stretch, static_cast<long> (markPeriod / reach), static_cast<long> (markPeriod * reach) + 1, static_cast<long> (sampleRate / coarsePeriodRate), period);
}

class RealTimePulseFirstPeriod : public testing::TestWithParam<FirstPeriodCase>
{
};

// Where another lag repeats nearly as closely the measure is declined, and the marks serve as
// before: what it must never do is give a lag that is not the voice's period. On so short a
// stretch of a swelling voice the lag may stand a fifth of a semitone off; a partial's or a
// formant's ringing, which repeat nearly as well, lie many semitones away.
TEST_P (RealTimePulseFirstPeriod, TakesTheVoicesPeriodBeforeItHasSoundedTwo)
{
    const auto& c = GetParam();
    const auto length = static_cast<size_t> ((onsetSeconds + 0.1) * c.sampleRate);
    const auto samples = swellingOutOfSilence (vowel (c.note, c.sampleRate, length), c.sampleRate);
    const auto voicePeriod = c.sampleRate / noteToHz (c.note);
    auto taken = 0;

    for (auto periodsIn = 1.25; periodsIn < 2.0; periodsIn += 0.05)
    {
        auto period = 0.0;

        if (measureAt (samples, c.sampleRate, c.markShare * voicePeriod, periodsIn, voicePeriod, period))
        {
            ++taken;
            EXPECT_NEAR (period, voicePeriod, nearShare * voicePeriod) << periodsIn << " periods in";
        }
    }

    EXPECT_GE (taken, 3);
}

TEST_P (RealTimePulseFirstPeriod, TakesNoPeriodInBreath)
{
    const auto& c = GetParam();
    const auto length = static_cast<size_t> ((onsetSeconds + 0.1) * c.sampleRate);
    const auto voicePeriod = c.sampleRate / noteToHz (c.note);

    for (const auto seed : { 1u, 2u, 3u })
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        std::vector<float> breath (length);
        std::generate (breath.begin(), breath.end(), [&]
                       { return noise (random); });
        const auto samples = swellingOutOfSilence (std::move (breath), c.sampleRate);

        for (const auto periodsIn : { 1.5, 1.75, 1.95 })
        {
            auto period = 0.0;
            EXPECT_FALSE (measureAt (samples, c.sampleRate, c.markShare * voicePeriod, periodsIn, voicePeriod, period)) << "seed " << seed << ", " << periodsIn << " periods in: " << period;
        }
    }
}

std::vector<FirstPeriodCase> firstPeriodCases()
{
    std::vector<FirstPeriodCase> cases;

    for (const auto note : { 36.0, 43.0, 50.0 }) // 65, 98 and 147 Hz
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            for (const auto share : { 0.75, 1.0, 4.0 / 3.0 })
                cases.push_back ({ note, rate, share });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (LowVoicesRatesAndMarks,
                          RealTimePulseFirstPeriod,
                          testing::ValuesIn (firstPeriodCases()),
                          [] (const testing::TestParamInfo<FirstPeriodCase>& info)
                          {
                              const auto& c = info.param;
                              return "Hz" + std::to_string (static_cast<int> (std::lround (noteToHz (c.note)))) + "At" + std::to_string (static_cast<int> (c.sampleRate / 100.0)) + "MarksAt" + std::to_string (static_cast<int> (std::lround (100.0 * c.markShare)));
                          });
} // namespace

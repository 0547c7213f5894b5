#include "ShifterTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// A low sung phrase after a rest, a few semitones from where the phrase before it ended, as a
// part above hears it in real time: the marks still hold the note before the rest as the
// voice swells into the new one. The part comes in at its level with the voice, and sounds
// the new note's interval once the voice's first periods have passed.
namespace
{
using namespace ShifterTesting;

constexpr double firstStart = 0.1, firstSeconds = 0.6, restSeconds = 0.4, secondSeconds = 0.5;
constexpr double attackSeconds = 0.03, releaseSeconds = 0.04;
constexpr double vibratoCents = 20.0;

struct LeapCase
{
    double sampleRate;
    double before; // the note of the phrase before the rest
    double after;  // the note of the phrase after it
    float interval;
};

// The two phrases, each swelling in over 30 ms and fading over 40 ms, the second starting at
// secondStart().
double secondStart()
{
    return firstStart + firstSeconds + restSeconds;
}

std::vector<float> phrasesAcrossARest (const LeapCase& c)
{
    const auto length = static_cast<size_t> ((secondStart() + secondSeconds + 0.3) * c.sampleRate);
    std::vector<float> input (length, 0.0f);
    const auto addPhrase = [&] (double note, double start, double seconds)
    {
        const auto from = static_cast<size_t> (start * c.sampleRate);
        const auto count = static_cast<size_t> (seconds * c.sampleRate);
        const auto sung = vowel (note, c.sampleRate, count, vibratoCents);

        for (size_t i = 0; i < count && from + i < length; ++i)
        {
            const auto t = static_cast<double> (i) / c.sampleRate;
            const auto rise = std::clamp (t / attackSeconds, 0.0, 1.0);
            const auto fall = std::clamp ((seconds - t) / releaseSeconds, 0.0, 1.0);
            input[from + i] = static_cast<float> (rise * fall) * sung[i];
        }
    };
    addPhrase (c.before, firstStart, firstSeconds);
    addPhrase (c.after, secondStart(), secondSeconds);
    return input;
}

double levelDb (const std::vector<float>& audio, size_t from, size_t count)
{
    double sum = 0.0;

    for (auto i = from; i < std::min (from + count, audio.size()); ++i)
        sum += static_cast<double> (audio[i]) * audio[i];

    return 10.0 * std::log10 (sum / static_cast<double> (std::max<size_t> (count, 1)) + 1.0e-20);
}

// The first 30 ms from `onset` against the level 100 to 300 ms in.
double first30AgainstSteadyDb (const std::vector<float>& audio, size_t onset, double sampleRate)
{
    const auto first = levelDb (audio, onset, static_cast<size_t> (0.03 * sampleRate));
    const auto steady = levelDb (audio, onset + static_cast<size_t> (0.1 * sampleRate), static_cast<size_t> (0.2 * sampleRate));
    return first - steady;
}

constexpr double softestFirst30Db = -6.0;
// By the time the voice has sounded this long its period is known, and a part spaced by it
// sounds its interval over the tracker's next frame.
constexpr double intervalAfterSeconds = 0.03;
constexpr double intervalToleranceSemitones = 0.5;

class PhraseLeapEntry : public testing::TestWithParam<LeapCase>
{
};

// Kept until a part above reads the phrase's first periods at its new interval as the voice
// swells: 18 of the 24 cases fall short, their first 30 ms 6.2 to 16.5 dB under the part's
// steady level (16.5 dB for the +12 part at 96 kHz two semitones up from 38), where the grains
// before the phrase's period is known keep to the pulse before their marks, which still hold
// the note before the rest. At 48 kHz, from 36 rising to 40, the +7 and +12 parts are heard
// at about the voice's own note over their first 100 ms.
TEST_P (PhraseLeapEntry, DISABLED_ThePartAboveEntersAtItsLevelAndTheNewNotesInterval)
{
    const auto& c = GetParam();
    Harness harness (c.sampleRate, 1);
    harness.shifter->setRealTime (true);
    harness.enableOnly ({ 0 });
    harness.settings[0].pitch = Harness::fixed (c.interval);

    const auto input = phrasesAcrossARest (c);
    const auto out = harness.run (input);
    const auto latency = static_cast<size_t> (harness.shifter->getLatencySamples());
    const auto onset = static_cast<size_t> (secondStart() * c.sampleRate);
    const auto voiceOwn = first30AgainstSteadyDb (input, onset, c.sampleRate);
    const auto part = first30AgainstSteadyDb (out.front(), onset + latency, c.sampleRate);

    const auto heard = trackedNote (std::vector<float> (out.front().begin() + static_cast<long> (onset + latency + static_cast<size_t> (intervalAfterSeconds * c.sampleRate)), out.front().begin() + static_cast<long> (onset + latency + static_cast<size_t> (0.1 * c.sampleRate))), c.sampleRate, 0);
    std::cout << "[ measured ] first 30 ms " << part - voiceOwn << " dB, note " << heard - c.after - c.interval << " semitones off\n";

    EXPECT_GE (part - voiceOwn, softestFirst30Db) << "the part's first 30 ms against its steady level, net of the voice's own";
    EXPECT_NEAR (heard, c.after + c.interval, intervalToleranceSemitones) << "the part's note just after the voice's first periods";
}

std::vector<LeapCase> leapCases()
{
    std::vector<LeapCase> cases;
    const std::pair<double, double> leaps[] = { { 41.0, 38.0 }, { 43.0, 38.0 }, { 38.0, 40.0 }, { 36.0, 40.0 } };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [before, after] : leaps)
            for (const auto interval : { 7.0f, 12.0f })
                cases.push_back ({ rate, before, after, interval });

    return cases;
}

std::string leapCaseName (const testing::TestParamInfo<LeapCase>& info)
{
    const auto& c = info.param;
    const auto leap = static_cast<int> (c.after - c.before);
    return "At" + std::to_string (static_cast<int> (c.sampleRate / 100.0)) + (leap < 0 ? "Down" : "Up") + std::to_string (std::abs (leap)) + "From" + std::to_string (static_cast<int> (c.before)) + "Plus" + std::to_string (static_cast<int> (c.interval));
}
} // namespace

INSTANTIATE_TEST_SUITE_P (LowLeapsRatesAndParts, PhraseLeapEntry, testing::ValuesIn (leapCases()), leapCaseName);

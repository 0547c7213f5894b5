#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include "../TestSignals.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

using namespace halvyn::integration;

// A shifted part keeps the voice's level as a listener hears it: over 20 ms through note
// changes, onsets and stops, at its peak, at any block size, on a held vowel, and with an
// offset under the voice.
namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double bandHz = 8000.0;

double noteToHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

// A sawtooth at hzAt (seconds), shaped by gainAt, of its harmonics below 8 kHz, scaled to
// `peak`, on both channels, at sampleRate.
juce::AudioBuffer<float> sawtooth (const std::function<double (double)>& hzAt, const std::function<double (double)>& gainAt, double seconds, float peak, double sampleRate = rate)
{
    const auto length = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> signal (2, length);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto f0 = hzAt (i / sampleRate);
        phase += f0 / sampleRate;
        phase -= std::floor (phase);
        const auto harmonics = static_cast<int> (bandHz / f0);
        signal.setSample (0, i, static_cast<float> (gainAt (i / sampleRate) * TestSignals::sawtoothPartials (twoPi * phase, harmonics)));
    }

    signal.applyGain (0, 0, length, peak / std::max (signal.getMagnitude (0, 0, length), 1.0e-9f));
    signal.copyFrom (1, 0, signal, 0, 0, length);
    return signal;
}

double steady (double)
{
    return 1.0;
}

// Notes held for `seconds` each, in turn, moving legato (the phase runs on).
std::function<double (double)> steps (std::vector<double> notes, double seconds)
{
    return [notes, seconds] (double t)
    {
        const auto index = static_cast<size_t> (t / seconds) % notes.size();
        return noteToHz (notes[index]);
    };
}

enum class Line
{
    legato,      // G3 D4 B3 G4 E3 E4 A3 A4 G3 C4, 300 ms each, twice
    alternation, // 110 and 165 Hz, 100 ms each
    leaps,       // A3 and A4, 250 ms each
    sung         // phrases with onsets, stops, glides and vibrato
};

// A sung-like line: notes that start from silence over 15 ms, glide 40 ms into the next
// note of a phrase, carry a light vibrato and stop over 40 ms between phrases.
juce::AudioBuffer<float> sungLine (double sampleRate)
{
    struct Note
    {
        double note, start, end;
        bool joinsNext;
    };
    static const Note notes[] = { { 57, 0.05, 0.45, true }, { 60, 0.45, 0.80, false }, { 64, 0.95, 1.30, true }, { 62, 1.30, 1.60, false }, { 55, 1.72, 2.10, true }, { 67, 2.10, 2.45, true }, { 50, 2.45, 2.90, false } };
    constexpr double glide = 0.04, attack = 0.015, release = 0.04;

    const auto noteAt = [] (double t)
    {
        for (size_t k = 0; k < std::size (notes); ++k)
        {
            const auto& n = notes[k];

            if (t < n.end || k + 1 == std::size (notes))
            {
                const auto& before = notes[k > 0 ? k - 1 : 0];
                const auto into = before.joinsNext ? std::clamp ((t - n.start) / glide, 0.0, 1.0) : 1.0;
                return before.note + (n.note - before.note) * into;
            }
        }

        return notes[0].note;
    };
    const auto gainAt = [] (double t)
    {
        for (const auto& n : notes)
            if (t >= n.start && t < n.end + release)
            {
                const auto rise = std::clamp ((t - n.start) / attack, 0.0, 1.0);
                const auto fall = n.joinsNext ? 1.0 : std::clamp ((n.end + release - t) / release, 0.0, 1.0);
                return std::min (rise, fall);
            }

        return 0.0;
    };

    return sawtooth ([noteAt] (double t)
                     { return noteToHz (noteAt (t) + 0.25 * std::sin (twoPi * 5.5 * t)); },
                     gainAt,
                     3.0,
                     0.4f,
                     sampleRate);
}

juce::AudioBuffer<float> makeLine (Line line, double sampleRate)
{
    switch (line)
    {
        case Line::legato: return sawtooth (steps ({ 55, 62, 59, 67, 52, 64, 57, 69, 55, 60 }, 0.3), steady, 6.0, 0.4f, sampleRate);
        case Line::alternation:
            return sawtooth ([] (double t)
                             { return static_cast<int> (t / 0.1) % 2 == 0 ? 110.0 : 165.0; },
                             steady,
                             3.0,
                             0.4f,
                             sampleRate);
        case Line::leaps: return sawtooth (steps ({ 57, 69 }, 0.25), steady, 3.0, 0.4f, sampleRate);
        case Line::sung: break;
    }

    return sungLine (sampleRate);
}

// Each line at each rate, made once.
const juce::AudioBuffer<float>& lineInput (Line line, double sampleRate = rate)
{
    static std::map<std::pair<Line, double>, juce::AudioBuffer<float>> lines;
    const auto key = std::make_pair (line, sampleRate);
    auto found = lines.find (key);

    if (found == lines.end())
        found = lines.emplace (key, makeLine (line, sampleRate)).first;

    return found->second;
}

const char* lineName (Line line)
{
    switch (line)
    {
        case Line::legato: return "Legato";
        case Line::alternation: return "Alternation";
        case Line::leaps: return "Leaps";
        case Line::sung: break;
    }

    return "Sung";
}

constexpr int intervals[] = { -12, -5, 4, 7, 12 };

// The bus of a part at each interval.
struct IntervalBus
{
    const juce::AudioBuffer<float>* audio = nullptr;
    int latency = 0;
};

// Every interval's part for a line, timing and block size, rendered once: four parts on one
// instance and the fifth on another.
const std::map<int, IntervalBus>& partsFor (Line line, bool realTime, int blockSize, double sampleRate = rate)
{
    static std::map<std::tuple<Line, bool, int, double>, std::pair<std::vector<PartsRender>, std::map<int, IntervalBus>>> renders;
    auto& found = renders[{ line, realTime, blockSize, sampleRate }];

    if (! found.second.empty())
        return found.second;

    const auto& input = lineInput (line, sampleRate);
    const std::vector<int> first (std::begin (intervals), std::begin (intervals) + 4);
    const std::vector<int> second (std::begin (intervals) + 4, std::end (intervals));
    found.first.push_back (renderHarmonyParts (input, first, realTime, sampleRate, blockSize));
    found.first.push_back (renderHarmonyParts (input, second, realTime, sampleRate, blockSize));

    for (size_t r = 0; r < found.first.size(); ++r)
    {
        const auto& rendered = found.first[r];
        const auto& used = r == 0 ? first : second;

        if (rendered.outputs.empty())
            return found.second;

        for (size_t part = 0; part < used.size(); ++part)
            found.second[used[part]] = { &busAudio (rendered.outputs, "Voice " + juce::String (static_cast<int> (part) + 1)), rendered.latency };
    }

    return found.second;
}

using halvyn::analysis::loudestBurstDb;
using halvyn::analysis::loudestBurstPeakDb;

struct BurstCase
{
    Line line;
    bool realTime;
};

class ShiftedPartBursts : public testing::TestWithParam<BurstCase>
{
};

TEST_P (ShiftedPartBursts, NoTwentyMillisecondsStandMoreThan3DbAboveTheInputNorAnyPeak8Db)
{
    const auto& c = GetParam();
    const auto& input = lineInput (c.line);

    for (const auto blockSize : { 512, 1024 })
    {
        const auto& parts = partsFor (c.line, c.realTime, blockSize);
        ASSERT_EQ (parts.size(), std::size (intervals));

        for (const auto semitones : intervals)
        {
            const auto& bus = parts.at (semitones);
            ASSERT_EQ (bus.audio->getNumChannels(), 2);
            const auto bursts = halvyn::analysis::burstsIn (*bus.audio, bus.latency, input, rate, loudestBurstDb);
            const auto where = "interval " + std::to_string (semitones) + ", block " + std::to_string (blockSize);
            std::cout << "[ measured ] " << where << ": loudest 20 ms " << bursts.loudestDb << " dB at " << bursts.atSeconds << " s, " << bursts.msAbove << " ms above +3 dB, peak " << bursts.peakDb << " dB\n";
            EXPECT_LT (bursts.loudestDb, loudestBurstDb) << where << ", at " << bursts.atSeconds << " s (" << bursts.msAbove << " ms above)";
            EXPECT_LT (bursts.peakDb, loudestBurstPeakDb) << where;
        }
    }

    // Whatever the host's block size, the part is the same.
    const auto& small = partsFor (c.line, c.realTime, 512);
    const auto& large = partsFor (c.line, c.realTime, 1024);

    for (const auto semitones : intervals)
    {
        const auto& a = *small.at (semitones).audio;
        const auto& b = *large.at (semitones).audio;
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            EXPECT_LT (halvyn::analysis::differenceDb (a, b, channel), -100.0) << "interval " << semitones << ", channel " << channel;
    }
}

// Every line, in either timing.
std::vector<BurstCase> everyLineAndTiming()
{
    std::vector<BurstCase> cases;

    for (const auto line : { Line::legato, Line::alternation, Line::leaps, Line::sung })
        for (const auto realTime : { false, true })
            cases.push_back ({ line, realTime });

    return cases;
}

std::string burstCaseName (const testing::TestParamInfo<BurstCase>& info)
{
    return std::string (lineName (info.param.line)) + (info.param.realTime ? "RealTime" : "");
}

INSTANTIATE_TEST_SUITE_P (LinesAndTimings,
                          ShiftedPartBursts,
                          testing::ValuesIn (everyLineAndTiming()),
                          burstCaseName);
} // namespace

// A shifted part is the same wherever the host's blocks begin, every line and interval, in
// either timing, at 44.1, 48 and 96 kHz: in blocks of 512 and of an odd 61 samples it differs
// from the part in blocks of 1024 by less than -100 dB.
namespace
{
class ShiftedPartBlockSizes : public testing::TestWithParam<BurstCase>
{
};

TEST_P (ShiftedPartBlockSizes, EveryIntervalIsTheSameInBlocksOf512And61AsIn1024)
{
    const auto& c = GetParam();

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto& large = partsFor (c.line, c.realTime, 1024, sampleRate);
        ASSERT_EQ (large.size(), std::size (intervals));

        for (const auto blockSize : { 512, 61 })
        {
            const auto& other = partsFor (c.line, c.realTime, blockSize, sampleRate);
            ASSERT_EQ (other.size(), std::size (intervals));

            for (const auto semitones : intervals)
            {
                const auto& a = *other.at (semitones).audio;
                const auto& b = *large.at (semitones).audio;
                ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
                const auto where = std::to_string (static_cast<int> (sampleRate)) + " Hz, interval " + std::to_string (semitones) + ", block " + std::to_string (blockSize);
                auto largest = -1000.0;

                for (int channel = 0; channel < a.getNumChannels(); ++channel)
                    largest = std::max (largest, halvyn::analysis::differenceDb (a, b, channel));

                std::cout << "[ measured ] " << where << " against 1024: " << largest << " dB\n";
                EXPECT_LT (largest, -100.0) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (LinesAndTimings,
                          ShiftedPartBlockSizes,
                          testing::ValuesIn (everyLineAndTiming()),
                          burstCaseName);
} // namespace

// Settings made before playback, or loaded from a state, hold from the first sample: with
// DryWet at 0% the main output is the dry input, delayed by the reported latency, in either
// timing.
namespace
{
struct StartCase
{
    bool realTime;
    bool fromState;
};

class FirstBlock : public testing::TestWithParam<StartCase>
{
};

TEST_P (FirstBlock, PlaysTheDryInputFromTheFirstSampleAtDryWet0Percent)
{
    const auto& c = GetParam();
    constexpr int blockSize = 512;
    const auto input = sawtooth ([] (double)
                                 { return 220.0; },
                                 steady,
                                 0.5,
                                 0.5f);
    const std::vector<juce::String> settings{ c.realTime ? "RealTime=On" : "RealTime=Off", "DryWet=0%", "Voice1State=Off", "Voice2State=On", "Voice2Pitch=7" };
    auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);

    if (c.fromState)
    {
        const auto source = createInstance (rate, blockSize);
        ASSERT_NE (source, nullptr);

        for (const auto& setting : settings)
            set (*source, setting);

        halvyn::hosting::restoreState (*instance, halvyn::hosting::saveState (*source));
    }
    else
    {
        for (const auto& setting : settings)
            set (*instance, setting);
    }

    prepareAndSettle (*instance, 2, rate, blockSize);
    const auto latency = instance->getLatencySamples();
    EXPECT_EQ (latency, c.realTime ? 132 : 2048);
    const auto outputs = halvyn::hosting::stream (*instance, input, {}, rate, blockSize);
    const auto& main = busAudio (outputs, "Main Output");
    double largest = 0.0;

    for (int channel = 0; channel < main.getNumChannels(); ++channel)
        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            const auto dry = i >= latency ? input.getSample (channel, i - latency) : 0.0f;
            largest = std::max (largest, std::abs (static_cast<double> (main.getSample (channel, i)) - dry));
        }

    EXPECT_LT (largest, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (TimingsAndOrigins,
                          FirstBlock,
                          testing::Values (StartCase{ false, false }, StartCase{ true, false }, StartCase{ false, true }, StartCase{ true, true }),
                          [] (const testing::TestParamInfo<StartCase>& info)
                          {
                              return std::string (info.param.realTime ? "RealTime" : "Analysed") + (info.param.fromState ? "FromState" : "SetBeforePlayback");
                          });
} // namespace

// On a held vowel every part keeps the voice's level, below it as above it, in either timing.
namespace
{
// A steady "ah" on A3, on both channels, with an offset added.
juce::AudioBuffer<float> steadyVowel (double seconds, float offset = 0.0f)
{
    const auto mono = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (seconds * rate));
    juce::AudioBuffer<float> signal (2, mono.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
    {
        signal.copyFrom (channel, 0, mono, 0, 0, mono.getNumSamples());

        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (channel, i, signal.getSample (channel, i) + offset);
    }

    return signal;
}

// Parts at the given intervals, four to an instance, each part's bus by interval; `keep`
// holds the renders.
std::map<int, IntervalBus> partsAt (const juce::AudioBuffer<float>& input, const std::vector<int>& semitones, bool realTime, std::vector<PartsRender>& keep, double sampleRate = rate)
{
    constexpr int blockSize = 512;
    std::map<int, IntervalBus> buses;
    keep.reserve (keep.size() + (semitones.size() + 3) / 4);

    for (size_t first = 0; first < semitones.size(); first += 4)
    {
        const std::vector<int> used (semitones.begin() + static_cast<long> (first), semitones.begin() + static_cast<long> (std::min (first + 4, semitones.size())));
        keep.push_back (renderHarmonyParts (input, used, realTime, sampleRate, blockSize));

        if (keep.back().outputs.empty())
            return {};

        for (size_t part = 0; part < used.size(); ++part)
            buses[used[part]] = { &busAudio (keep.back().outputs, "Voice " + juce::String (static_cast<int> (part) + 1)), keep.back().latency };
    }

    return buses;
}

// RMS in dB of samples [from, from + count) of a channel.
double rmsDb (const juce::AudioBuffer<float>& audio, int channel, int from, int count)
{
    from = std::clamp (from, 0, audio.getNumSamples());
    count = std::clamp (count, 0, audio.getNumSamples() - from);
    return juce::Decibels::gainToDecibels (static_cast<double> (audio.getRMSLevel (channel, from, count)), -1000.0);
}

std::string timingName (const testing::TestParamInfo<bool>& info)
{
    return info.param ? "RealTime" : "Analysed";
}

class ShiftedPartLevel : public testing::TestWithParam<bool>
{
};

TEST_P (ShiftedPartLevel, EveryIntervalKeepsAHeldVowelsRmsWithin1Point5Db)
{
    const auto realTime = GetParam();
    const auto input = steadyVowel (1.0);
    // Past the part's start and the levelling's settling.
    const auto from = static_cast<int> (0.4 * rate);
    const auto count = input.getNumSamples() - from;
    const std::vector<int> semitones{ -12, -7, -5, 1, 4, 7, 12 };
    std::vector<PartsRender> keep;
    const auto buses = partsAt (input, semitones, realTime, keep);
    ASSERT_EQ (buses.size(), semitones.size());

    for (const auto& [interval, bus] : buses)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto difference = rmsDb (*bus.audio, channel, from + bus.latency, count) - rmsDb (input, channel, from, count);
            std::cout << "[ measured ] interval " << interval << ", channel " << channel << ": " << difference << " dB re the input's RMS\n";
            EXPECT_LT (std::abs (difference), 1.5) << "interval " << interval << ", channel " << channel;
        }
}

INSTANTIATE_TEST_SUITE_P (Timings, ShiftedPartLevel, testing::Bool(), timingName);
} // namespace

// An offset under the voice reaches no part: a constant input is silent on every part, and a
// vowel with an offset sounds as it does without one.
namespace
{
class ShiftedPartOffset : public testing::TestWithParam<bool>
{
};

TEST_P (ShiftedPartOffset, AConstantInputIsSilentAndAVowelSoundsTheSameWithAnOffset)
{
    const auto realTime = GetParam();
    constexpr double seconds = 0.8;
    const std::vector<int> semitones{ -12, -5, 7 };
    // Past the onset of the offset and the tone control's settling after it.
    const auto from = static_cast<int> (0.4 * rate);
    std::vector<PartsRender> keep;

    for (const auto offset : { 0.01f, 0.05f })
    {
        juce::AudioBuffer<float> constant (2, static_cast<int> (seconds * rate));

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (constant.getWritePointer (channel), offset, constant.getNumSamples());

        const auto buses = partsAt (constant, semitones, realTime, keep);
        ASSERT_EQ (buses.size(), semitones.size());

        for (const auto& [interval, bus] : buses)
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto start = std::min (from + bus.latency, bus.audio->getNumSamples());
                const auto peak = juce::Decibels::gainToDecibels (bus.audio->getMagnitude (channel, start, bus.audio->getNumSamples() - start), -1000.0f);
                std::cout << "[ measured ] constant " << offset << ", interval " << interval << ", channel " << channel << ": peak " << peak << " dBFS\n";
                EXPECT_LT (peak, -90.0f) << "constant " << offset << ", interval " << interval << ", channel " << channel;
            }
    }

    const auto clean = partsAt (steadyVowel (seconds), semitones, realTime, keep);
    const auto offset = partsAt (steadyVowel (seconds, 0.05f), semitones, realTime, keep);
    ASSERT_EQ (clean.size(), semitones.size());
    ASSERT_EQ (offset.size(), semitones.size());

    for (const auto interval : semitones)
    {
        const auto& a = *clean.at (interval).audio;
        const auto& b = *offset.at (interval).audio;
        const auto start = std::min (from + clean.at (interval).latency, a.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
        {
            juce::AudioBuffer<float> difference (1, a.getNumSamples() - start);
            difference.copyFrom (0, 0, b, channel, start, difference.getNumSamples());
            difference.addFrom (0, 0, a, channel, start, difference.getNumSamples(), -1.0f);
            const auto apart = rmsDb (difference, 0, 0, difference.getNumSamples()) - rmsDb (a, channel, start, difference.getNumSamples());
            std::cout << "[ measured ] vowel with offset 0.05, interval " << interval << ", channel " << channel << ": difference " << apart << " dB re the part\n";
            EXPECT_LT (apart, -40.0) << "interval " << interval << ", channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Timings, ShiftedPartOffset, testing::Bool(), timingName);
} // namespace

// A part far below a low voice keeps a steady level: its level over 50 ms swings no more than
// the voice's own, plus a decibel, in either timing; and it stays within 1.5 dB of the
// voice's.
namespace
{
constexpr double steadySeconds = 1.2;
constexpr int wobbleWindow = static_cast<int> (0.05 * rate);
constexpr int wobbleHop = static_cast<int> (0.005 * rate);
constexpr double largestExtraSwingDb = 1.0;

struct WobbleCase
{
    double hz;
    bool realTime;
};

// Peak to peak of the 50 ms levels over [from, from + length), in dB.
double swingDb (const juce::AudioBuffer<float>& audio, int channel, int from, int length)
{
    const auto count = (length - wobbleWindow) / wobbleHop;
    const auto levels = halvyn::analysis::windowPowersDb (audio.getReadPointer (channel), audio.getNumSamples(), from, count, wobbleWindow, wobbleHop);
    const auto [low, high] = std::minmax_element (levels.begin(), levels.end());
    return *high - *low;
}

struct LowParts
{
    juce::AudioBuffer<float> input;
    std::vector<PartsRender> keep;
    std::map<int, IntervalBus> buses;
};

// An octave and a fifth below a steady vowel at `hz`.
LowParts lowPartsOf (const WobbleCase& c)
{
    halvyn::voicelines::Voice voice;
    voice.hz = [hz = c.hz] (double)
    { return hz; };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    LowParts parts;
    parts.input = halvyn::voicelines::sing (voice, steadySeconds, rate);
    parts.buses = partsAt (parts.input, { -12, -7 }, c.realTime, parts.keep);
    return parts;
}

// Past the part's start and the levelling's settling.
constexpr int steadyFrom = static_cast<int> (0.4 * rate);
constexpr int steadyLength = static_cast<int> ((steadySeconds - 0.5) * rate);

class LowPartWobble : public testing::TestWithParam<WobbleCase>
{
};

TEST_P (LowPartWobble, APartBelowALowVowelSwingsNoMoreThanTheVowelPlus1Db)
{
    const auto parts = lowPartsOf (GetParam());
    ASSERT_EQ (parts.buses.size(), 2u);
    const auto inputSwing = swingDb (parts.input, 0, steadyFrom, steadyLength);

    for (const auto& [interval, bus] : parts.buses)
    {
        const auto swing = swingDb (*bus.audio, 0, steadyFrom + bus.latency, steadyLength);
        std::cout << "[ measured ] interval " << interval << ": 50 ms level swings " << swing - inputSwing << " dB beyond the input's\n";
        EXPECT_LE (swing, inputSwing + largestExtraSwingDb) << "interval " << interval;
    }
}

TEST_P (LowPartWobble, APartBelowALowVowelKeepsItsLevelWithin1Point5Db)
{
    const auto parts = lowPartsOf (GetParam());
    ASSERT_EQ (parts.buses.size(), 2u);

    for (const auto& [interval, bus] : parts.buses)
    {
        const auto level = rmsDb (*bus.audio, 0, steadyFrom + bus.latency, steadyLength) - rmsDb (parts.input, 0, steadyFrom, steadyLength);
        std::cout << "[ measured ] interval " << interval << ": level " << level << " dB re the input\n";
        EXPECT_LT (std::abs (level), 1.5) << "interval " << interval;
    }
}

std::string wobbleCaseName (const testing::TestParamInfo<WobbleCase>& info)
{
    return std::to_string (static_cast<int> (info.param.hz)) + "Hz" + (info.param.realTime ? "RealTime" : "Analysed");
}

INSTANTIATE_TEST_SUITE_P (NotesAndTimings,
                          LowPartWobble,
                          testing::Values (WobbleCase{ 82.0, false }, WobbleCase{ 82.0, true }, WobbleCase{ 98.0, false }, WobbleCase{ 98.0, true }, WobbleCase{ 131.0, false }, WobbleCase{ 131.0, true }),
                          wobbleCaseName);
} // namespace

// A part at any interval keeps a steady voice's level, from a low male voice to a high
// soprano, in either timing: past its start, its RMS lies within 1.5 dB of the voice's.
namespace
{
using SteadyCase = std::tuple<double, bool, double>;

class ShiftedPartSteadyLevel : public testing::TestWithParam<SteadyCase>
{
};

TEST_P (ShiftedPartSteadyLevel, EveryIntervalKeepsASteadyVoicesRmsWithin1Point5Db)
{
    const auto [hz, realTime, sampleRate] = GetParam();
    halvyn::voicelines::Voice voice;
    voice.hz = [hz = hz] (double)
    { return hz; };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    const auto input = halvyn::voicelines::sing (voice, steadySeconds, sampleRate);
    const std::vector<int> semitones{ -12, -7, -5, 1, 4, 7, 12 };
    std::vector<PartsRender> keep;
    const auto buses = partsAt (input, semitones, realTime, keep, sampleRate);
    ASSERT_EQ (buses.size(), semitones.size());
    const auto from = static_cast<int> (steadyFrom * sampleRate / rate);
    const auto length = static_cast<int> (steadyLength * sampleRate / rate);

    for (const auto& [interval, bus] : buses)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto level = rmsDb (*bus.audio, channel, from + bus.latency, length) - rmsDb (input, channel, from, length);
            std::cout << "[ measured ] interval " << interval << ", channel " << channel << ": level " << level << " dB re the input\n";
            EXPECT_LT (std::abs (level), 1.5) << "interval " << interval << ", channel " << channel;
        }
}

std::string steadyCaseName (const testing::TestParamInfo<SteadyCase>& info)
{
    const auto sampleRate = std::get<2> (info.param);
    const auto atRate = sampleRate == rate ? std::string() : "At" + std::to_string (static_cast<int> (sampleRate / 100.0));
    return std::to_string (static_cast<int> (std::get<0> (info.param))) + "Hz" + (std::get<1> (info.param) ? "RealTime" : "Analysed") + atRate;
}

INSTANTIATE_TEST_SUITE_P (VoicesAndTimings,
                          ShiftedPartSteadyLevel,
                          testing::Combine (testing::Values (82.0, 131.0, 220.0, 440.0, 880.0), testing::Bool(), testing::Values (rate)),
                          steadyCaseName);

// At rates whose periods fall differently on the sample grid, a low voice's overlaps cancel
// differently: the low voices again at the other common rates, in real-time mode.
INSTANTIATE_TEST_SUITE_P (LowVoicesAtOtherRates,
                          ShiftedPartSteadyLevel,
                          testing::Combine (testing::Values (82.0), testing::Values (true), testing::Values (44100.0, 96000.0)),
                          steadyCaseName);
} // namespace

// A part's onset follows the voice's: over a note's first 20 ms, or its first two periods
// where those last longer, from the latency the instance reports, the part's level against
// its own steady level lies within 6 dB of the voice's over the same stretch against the
// voice's steady level; for a soft onset, a breathy one
// (breath first, the voice rising through it) and a hard one, at 82, 185 and 440 Hz, an
// octave and a fifth below and a fifth above, in either timing, whether the note is the
// first one sung or follows a note of another pitch after a rest.
namespace
{
enum class Onset
{
    soft,    // the voice rises over 80 ms
    breathy, // breath for 60 ms, the voice rising over 50 ms from 40 ms in
    hard     // the voice at once
};

constexpr double onsetAt = 0.3;
constexpr double onsetSeconds = 1.0;
constexpr int onsetWindow = static_cast<int> (0.02 * rate);
constexpr double onsetPeriods = 2.0;
constexpr double largestOnsetDb = 6.0;
// The note before, where there is one: a tritone above, held from 20 to 150 ms, then a rest
// long enough to hold a whole analysis frame of silence.
constexpr double earlierNoteRatio = 1.41421356;
constexpr double earlierNoteFrom = 0.02, earlierNoteTo = 0.15;

struct OnsetCase
{
    Onset onset;
    double hz;
    bool realTime;
    bool afterEarlierNote;
};

juce::AudioBuffer<float> noteWithOnset (const OnsetCase& c)
{
    halvyn::voicelines::Voice voice;
    voice.hz = [hz = c.hz, after = c.afterEarlierNote] (double t)
    { return after && t < 0.5 * (earlierNoteTo + onsetAt) ? hz * earlierNoteRatio : hz; };
    const auto earlier = [after = c.afterEarlierNote] (double t)
    { return after ? halvyn::voicelines::rise (t, earlierNoteFrom, 0.01) * (1.0 - halvyn::voicelines::rise (t, earlierNoteTo - 0.02, 0.02)) : 0.0; };

    switch (c.onset)
    {
        case Onset::soft:
            voice.voiced = [earlier] (double t)
            { return earlier (t) + halvyn::voicelines::rise (t, onsetAt, 0.08); };
            break;
        case Onset::breathy:
            voice.voiced = [earlier] (double t)
            { return earlier (t) + halvyn::voicelines::rise (t, onsetAt + 0.04, 0.05); };
            voice.breath = [] (double t)
            { return 2.0 * halvyn::voicelines::rise (t, onsetAt, 0.02) * (1.0 - halvyn::voicelines::rise (t, onsetAt + 0.06, 0.04)); };
            break;
        case Onset::hard:
            voice.voiced = [earlier] (double t)
            { return earlier (t) + halvyn::voicelines::rise (t, onsetAt, 0.0); };
            break;
    }

    return halvyn::voicelines::sing (voice, onsetSeconds, rate);
}

class PartOnsets : public testing::TestWithParam<OnsetCase>
{
};

TEST_P (PartOnsets, TheFirst20MsOrTwoPeriodsFollowTheVoicesWithin6Db)
{
    const auto& c = GetParam();
    const auto input = noteWithOnset (c);
    const std::vector<int> semitones{ -12, -7, 7 };
    std::vector<PartsRender> keep;
    const auto buses = partsAt (input, semitones, c.realTime, keep);
    ASSERT_EQ (buses.size(), semitones.size()) << "the module loads";
    const auto start = static_cast<int> (onsetAt * rate);
    const auto steadyFrom = static_cast<int> ((onsetAt + 0.3) * rate);
    const auto steadyLength = static_cast<int> (0.3 * rate);
    // A part sounds each of the voice's pulses up to half a period of the voice from where
    // the voice has it, so a stretch holding a pulse or two of a low voice would weigh
    // whether one falls just inside it or just outside: it spans whole periods.
    const auto window = std::max (onsetWindow, static_cast<int> (std::ceil (onsetPeriods * rate / c.hz)));
    const auto inputOnset = rmsDb (input, 0, start, window) - rmsDb (input, 0, steadyFrom, steadyLength);

    for (const auto& [interval, bus] : buses)
    {
        const auto partOnset = rmsDb (*bus.audio, 0, start + bus.latency, window) - rmsDb (*bus.audio, 0, steadyFrom + bus.latency, steadyLength);
        std::cout << "[ measured ] interval " << interval << ": first " << 1000.0 * window / rate << " ms " << partOnset << " dB re the part's steady level, the input's " << inputOnset << " dB\n";
        // A part may enter softer than the voice while the voice's pitch is not yet heard,
        // rather than double it; it may never stand out above it.
        EXPECT_LT (partOnset - inputOnset, largestOnsetDb) << "interval " << interval;
    }
}

std::vector<OnsetCase> onsetCases()
{
    std::vector<OnsetCase> cases;

    for (const auto afterEarlierNote : { false, true })
        for (const auto onset : { Onset::soft, Onset::breathy, Onset::hard })
            for (const auto hz : { 82.0, 185.0, 440.0 })
                for (const auto realTime : { false, true })
                    cases.push_back ({ onset, hz, realTime, afterEarlierNote });

    return cases;
}

std::string onsetCaseName (const testing::TestParamInfo<OnsetCase>& info)
{
    const char* names[] = { "Soft", "Breathy", "Hard" };
    return std::string (names[static_cast<int> (info.param.onset)]) + std::to_string (static_cast<int> (info.param.hz)) + "Hz" + (info.param.realTime ? "RealTime" : "Analysed") + (info.param.afterEarlierNote ? "AfterAnotherNote" : "");
}

INSTANTIATE_TEST_SUITE_P (OnsetsNotesAndTimings, PartOnsets, testing::ValuesIn (onsetCases()), onsetCaseName);
} // namespace

// No onset is lost in the mix: with one part at any slot, mixed half and half with the dry
// voice, the main output's first 20 ms of a note, from the latency the instance reports,
// against its own steady level, lie within 6 dB of the voice's over the same 20 ms against
// the voice's steady level; a fifth above and a fourth below, on a soft and a hard onset at
// 185 Hz, in either timing.
namespace
{
struct MixOnsetCase
{
    int slot; // 1 to 4
    int semitones;
    Onset onset;
    bool realTime;
};

// The case as the test's name gives it, without the struct's padding.
void PrintTo (const MixOnsetCase& c, std::ostream* out)
{
    *out << "Voice" << c.slot << " at " << c.semitones << ", " << (c.onset == Onset::soft ? "soft" : "hard") << (c.realTime ? ", real time" : ", analysed");
}

class MixOnsets : public testing::TestWithParam<MixOnsetCase>
{
};

TEST_P (MixOnsets, TheMainOutputsFirst20MsFollowTheVoicesWithin6Db)
{
    const auto& c = GetParam();
    constexpr int blockSize = 512;
    const auto input = noteWithOnset ({ c.onset, 185.0, c.realTime, false });
    auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr) << "the module loads";

    for (int slot = 1; slot <= 4; ++slot)
        set (*instance, "Voice" + juce::String (slot) + (slot == c.slot ? "State=On" : "State=Off"));

    set (*instance, "Voice" + juce::String (c.slot) + "Pitch=" + juce::String (c.semitones));
    set (*instance, "DryWet=50%");
    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, rate, blockSize);
    const auto latency = instance->getLatencySamples();
    const auto outputs = halvyn::hosting::stream (*instance, input, {}, rate, blockSize);
    const auto& main = busAudio (outputs, "Main Output");
    ASSERT_EQ (main.getNumChannels(), 2);

    const auto start = static_cast<int> (onsetAt * rate);
    const auto steadyFrom = static_cast<int> ((onsetAt + 0.3) * rate);
    const auto steadyLength = static_cast<int> (0.3 * rate);
    const auto inputOnset = rmsDb (input, 0, start, onsetWindow) - rmsDb (input, 0, steadyFrom, steadyLength);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto mixOnset = rmsDb (main, channel, start + latency, onsetWindow) - rmsDb (main, channel, steadyFrom + latency, steadyLength);
        std::cout << "[ measured ] channel " << channel << ": first 20 ms " << mixOnset << " dB re the mix's steady level, the input's " << inputOnset << " dB\n";
        EXPECT_LT (std::abs (mixOnset - inputOnset), largestOnsetDb) << "channel " << channel;
    }
}

std::vector<MixOnsetCase> mixOnsetCases()
{
    std::vector<MixOnsetCase> cases;

    for (int slot = 1; slot <= 4; ++slot)
        for (const auto semitones : { 7, -5 })
            for (const auto onset : { Onset::soft, Onset::hard })
                for (const auto realTime : { false, true })
                    cases.push_back ({ slot, semitones, onset, realTime });

    return cases;
}

std::string mixOnsetCaseName (const testing::TestParamInfo<MixOnsetCase>& info)
{
    return "Voice" + std::to_string (info.param.slot) + (info.param.semitones < 0 ? "Down" : "Up") + std::to_string (std::abs (info.param.semitones)) + (info.param.onset == Onset::soft ? "Soft" : "Hard") + (info.param.realTime ? "RealTime" : "Analysed");
}

INSTANTIATE_TEST_SUITE_P (SlotsIntervalsOnsetsAndTimings, MixOnsets, testing::ValuesIn (mixOnsetCases()), mixOnsetCaseName);
} // namespace

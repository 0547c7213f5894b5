#include "ShifterTestSignals.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <map>

// A shifted part on a moving voice, as a listener hears it: it keeps the input's level
// wherever the voice glides or wavers, and the host's block size and where the input starts
// change nothing.
namespace
{
using namespace ShifterTesting;

constexpr double rate = 48000.0;
constexpr double inputSeconds = 4.0;
constexpr double levelWindowSeconds = 0.25;
constexpr double quietestInputDb = -30.0;
constexpr double levelToleranceDb = 1.0;
constexpr double largestResidualDb = -100.0;
constexpr double largestOffsetDb = -12.0;
// The harmony part under test (Voice 2); the others stay off.
constexpr int part = 1;

enum class Voice
{
    sungLine,      // the test host's sung line: a vowel singing C D E F G and back, with vibrato and drift
    sawtoothGlide, // a sawtooth gliding down an octave less two semitones and back, with vibrato
    lowGlide       // a sawtooth gliding from C#2 down to B1 and back, with a wide vibrato
};

const std::vector<float>& inputOf (Voice voice)
{
    static std::map<Voice, std::vector<float>> inputs;
    auto& input = inputs[voice];
    const auto length = static_cast<size_t> (rate * inputSeconds);

    if (input.empty() && voice == Voice::sungLine)
    {
        const auto sung = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::sung, rate, static_cast<int> (length));
        input.assign (sung.getReadPointer (0), sung.getReadPointer (0) + sung.getNumSamples());
    }
    else if (input.empty() && voice == Voice::sawtoothGlide)
    {
        input = sawtoothGlide (62.0, 52.0, 40.0, rate, length);
    }
    else if (input.empty())
    {
        input = sawtoothGlide (37.0, 35.0, 50.0, rate, length);
    }

    return input;
}

struct MovingVoiceCase
{
    Voice voice;
    int mode;    // Transpose or Flatten
    float pitch; // semitones in Transpose, the note in Flatten
    bool realTime = false;

    std::string name() const
    {
        std::string text = voice == Voice::sungLine ? "SungLine" : (voice == Voice::sawtoothGlide ? "SawtoothGlide" : "LowGlide");

        if (mode == Shifter::Voice::flattenMode)
            text += "FlattenTo" + std::to_string (static_cast<int> (pitch));
        else
            text += (pitch < 0.0f ? "Down" : "Up") + std::to_string (static_cast<int> (std::abs (pitch)));

        return text + (realTime ? "RealTime" : "");
    }
};

struct Render
{
    std::vector<std::vector<float>> channels;
    size_t latency = 0;
};

// Block sizes: a fixed size, or 0 for sizes drawn at random from 1 to 4096.
Render render (const MovingVoiceCase& c, const std::vector<float>& input, unsigned blockSize, size_t leadingSilence = 0)
{
    Harness harness (rate, 2);
    harness.shifter->setRealTime (c.realTime);
    harness.enableOnly ({ part });
    harness.slot (part).setPitchShiftingMode (c.mode);
    harness.settings[part].pitch = Harness::fixed (c.pitch);

    std::vector<float> padded (leadingSilence, 0.0f);
    padded.insert (padded.end(), input.begin(), input.end());
    juce::Random random (static_cast<juce::int64> (input.size()));
    auto out = harness.runInBlocks (
        padded, [&]
        { return blockSize > 0 ? blockSize : 1 + static_cast<unsigned> (random.nextInt (random.nextBool() ? ProcessBlock::maxBlockSize : 300)); },
        [] (size_t, unsigned) {});

    for (auto& channel : out)
        channel.erase (channel.begin(), channel.begin() + static_cast<long> (leadingSilence));

    return { std::move (out), static_cast<size_t> (harness.shifter->getLatencySamples()) };
}

// The 512-sample render of a case, made once.
const Render& reference (const MovingVoiceCase& c)
{
    static std::map<std::string, Render> renders;
    auto& found = renders[c.name()];

    if (found.channels.empty())
        found = render (c, inputOf (c.voice), 512);

    return found;
}

double powerDb (const float* samples, size_t count)
{
    double sum = 0.0;

    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return 10.0 * std::log10 (sum / static_cast<double> (count) + 1.0e-30);
}

// The part's level against the input's, in dB, for every window where the input is loud
// enough to hear; the part is taken its latency later.
std::vector<double> levelsAgainstInput (const std::vector<float>& input, const std::vector<float>& output, size_t latency)
{
    const auto window = static_cast<size_t> (levelWindowSeconds * rate);
    std::vector<double> levels;

    for (size_t start = 0; start + window + latency <= output.size(); start += window)
    {
        const auto inputDb = powerDb (input.data() + start, window);

        if (inputDb > quietestInputDb)
            levels.push_back (powerDb (output.data() + start + latency, window) - inputDb);
    }

    return levels;
}

double residualDb (const std::vector<float>& actual, const std::vector<float>& expected, size_t length)
{
    double error = 0.0, power = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto difference = static_cast<double> (actual[i]) - expected[i];
        error += difference * difference;
        power += static_cast<double> (expected[i]) * expected[i];
    }

    return 10.0 * std::log10 (error / power + 1.0e-300);
}

class ShiftedPartOnAMovingVoice : public testing::TestWithParam<MovingVoiceCase>
{
};

TEST_P (ShiftedPartOnAMovingVoice, KeepsTheInputsLevelWithin1DbEvery250MsAtAnyBlockSize)
{
    const auto& c = GetParam();
    const auto& input = inputOf (c.voice);

    for (const unsigned blockSize : { 64u, 512u, 4096u })
    {
        const auto rendered = blockSize == 512 ? reference (c) : render (c, input, blockSize);

        for (size_t channel = 0; channel < rendered.channels.size(); ++channel)
        {
            const auto levels = levelsAgainstInput (input, rendered.channels[channel], rendered.latency);
            ASSERT_GE (levels.size(), 10u);

            for (size_t k = 0; k < levels.size(); ++k)
                EXPECT_NEAR (levels[k], 0.0, levelToleranceDb) << "block " << blockSize << ", channel " << channel << ", window " << k;
        }
    }
}

namespace
{
void expectTheSameWhateverTheHostsBlockSize (const MovingVoiceCase& c)
{
    const auto& input = inputOf (c.voice);
    const auto& expected = reference (c);

    // Block size 1 over the first second only, to keep the test short; the part is causal.
    const std::vector<float> opening (input.begin(), input.begin() + static_cast<long> (rate));

    for (const unsigned blockSize : { 1u, 64u, 1024u, 4096u, 0u })
    {
        const auto rendered = render (c, blockSize == 1 ? opening : input, blockSize);

        for (size_t channel = 0; channel < rendered.channels.size(); ++channel)
            EXPECT_LT (residualDb (rendered.channels[channel], expected.channels[channel], rendered.channels[channel].size()), largestResidualDb)
                << (blockSize > 0 ? "block " + std::to_string (blockSize) : std::string ("random blocks")) << ", channel " << channel;
    }
}
} // namespace

TEST_P (ShiftedPartOnAMovingVoice, IsTheSameWhateverTheHostsBlockSize)
{
    expectTheSameWhateverTheHostsBlockSize (GetParam());
}

TEST_P (ShiftedPartOnAMovingVoice, KeepsItsLevelAndPitchWhereverTheInputStarts)
{
    const auto& c = GetParam();

    if (c.realTime)
        GTEST_SKIP() << "the block-size cases cover real-time mode";

    const auto& input = inputOf (c.voice);
    const auto& expected = reference (c);
    const auto expectedLevels = levelsAgainstInput (input, expected.channels[0], expected.latency);
    const auto from = expected.latency + static_cast<size_t> (levelWindowSeconds * rate);
    const auto expectedNote = trackedNote (expected.channels[0], rate, from);

    for (const size_t silence : { 1u, 64u })
    {
        const auto rendered = render (c, input, 512, silence);
        const auto levels = levelsAgainstInput (input, rendered.channels[0], rendered.latency);
        ASSERT_EQ (levels.size(), expectedLevels.size());

        for (size_t k = 0; k < levels.size(); ++k)
            EXPECT_NEAR (levels[k], expectedLevels[k], levelToleranceDb) << silence << " samples of silence, window " << k;

        EXPECT_NEAR (trackedNote (rendered.channels[0], rate, from), expectedNote, 0.01) << silence << " samples of silence";
    }
}

INSTANTIATE_TEST_SUITE_P (VoicesAndIntervals,
                          ShiftedPartOnAMovingVoice,
                          testing::Values (MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, 4.0f },
                                           MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, 7.0f },
                                           MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, 12.0f },
                                           MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, -5.0f },
                                           MovingVoiceCase{ Voice::sungLine, Shifter::Voice::flattenMode, 64.0f },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, 4.0f },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, 7.0f },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, 12.0f },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, -5.0f },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::flattenMode, 57.0f }),
                          [] (const testing::TestParamInfo<MovingVoiceCase>& info)
                          { return info.param.name(); });

// A voice wavering about C2, whose pulses lie further apart than twice the slots' reading
// lag: a grain far above it may be nearer the mark after its place than the one before, and
// that mark may lie past the block's end, where it is not laid for good yet.
class ShiftedPartOnALowVoice : public testing::TestWithParam<MovingVoiceCase>
{
};

TEST_P (ShiftedPartOnALowVoice, IsTheSameWhateverTheHostsBlockSize)
{
    expectTheSameWhateverTheHostsBlockSize (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Intervals,
                          ShiftedPartOnALowVoice,
                          testing::Values (MovingVoiceCase{ Voice::lowGlide, Shifter::Voice::transposeMode, 12.0f },
                                           MovingVoiceCase{ Voice::lowGlide, Shifter::Voice::transposeMode, 24.0f },
                                           MovingVoiceCase{ Voice::lowGlide, Shifter::Voice::flattenMode, 67.0f }),
                          [] (const testing::TestParamInfo<MovingVoiceCase>& info)
                          { return info.param.name(); });

// In real-time mode the marks keep to the pitch alone, but the part is still the same for
// any block size.
class RealTimePartOnAMovingVoice : public testing::TestWithParam<MovingVoiceCase>
{
};

TEST_P (RealTimePartOnAMovingVoice, IsTheSameWhateverTheHostsBlockSize)
{
    const auto& c = GetParam();
    const auto& input = inputOf (c.voice);
    const auto& expected = reference (c);

    for (const unsigned blockSize : { 64u, 4096u, 0u })
    {
        const auto rendered = render (c, input, blockSize);

        for (size_t channel = 0; channel < rendered.channels.size(); ++channel)
            EXPECT_LT (residualDb (rendered.channels[channel], expected.channels[channel], input.size()), largestResidualDb) << "block " << blockSize << ", channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (VoicesAndIntervals,
                          RealTimePartOnAMovingVoice,
                          testing::Values (MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, 7.0f, true },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, -5.0f, true }),
                          [] (const testing::TestParamInfo<MovingVoiceCase>& info)
                          { return info.param.name(); });

// In real-time mode grains are cut wherever the marks fall on the waveform. Above the voice
// each grain then carries some of the source's lowest partials as an offset, and from grain
// to grain those add up to a wander below hearing that the part's tone control takes out,
// and the part's level with it. The part carries none: what it holds below about 20 Hz, a
// 50 ms running mean of it, stays far below its level in every 250 ms.
class RealTimePartAboveAMovingVoice : public testing::TestWithParam<MovingVoiceCase>
{
};

TEST_P (RealTimePartAboveAMovingVoice, CarriesNoOffsetThatWandersBelowHearing)
{
    const auto& c = GetParam();
    const auto& rendered = reference (c);
    const auto window = static_cast<size_t> (levelWindowSeconds * rate);
    const auto meanLength = static_cast<size_t> (0.05 * rate);
    // Past the first window, where the part starts up.
    const auto from = window;

    for (size_t channel = 0; channel < rendered.channels.size(); ++channel)
    {
        const auto& out = rendered.channels[channel];
        std::vector<float> slow (out.size(), 0.0f);
        double sum = 0.0;

        for (size_t i = 0; i < out.size(); ++i)
        {
            sum += out[i];

            if (i >= meanLength)
                sum -= out[i - meanLength];

            slow[i] = static_cast<float> (sum / static_cast<double> (meanLength));
        }

        for (auto start = from; start + window <= out.size(); start += window)
            EXPECT_LT (powerDb (slow.data() + start, window) - powerDb (out.data() + start, window), largestOffsetDb)
                << "channel " << channel << ", from " << start << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P (VoicesAndIntervals,
                          RealTimePartAboveAMovingVoice,
                          testing::Values (MovingVoiceCase{ Voice::sungLine, Shifter::Voice::transposeMode, 12.0f, true },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, 12.0f, true },
                                           MovingVoiceCase{ Voice::sawtoothGlide, Shifter::Voice::transposeMode, 7.0f, true }),
                          [] (const testing::TestParamInfo<MovingVoiceCase>& info)
                          { return info.param.name(); });
} // namespace

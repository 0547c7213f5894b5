/*
 * Checks that harmony parts keep the level of a moving input in 250 ms windows and render the same
 * whatever the host's block size. Each render creates an instance, applies settings, prepares it
 * and streams the input through it; `powerDb` then compares each input window with the output
 * window one reported latency later. `sawtooth` builds the moving inputs without aliasing.
 * RealTime renders live in a function-local map keyed by input and block size, so the eight
 * parameterised cases share four renders.
 */
#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "../TestSignals.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace halvyn::integration;

namespace
{
constexpr double rate = 48000.0;
// 0.25 s at 48 kHz: 12000 samples per window.
constexpr int windowLength = static_cast<int> (0.25 * rate);

// Mean square in decibels; for example a constant 0.1 gives a mean square of 0.01, or -20 dB.
double powerDb (const float* samples, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    // The 1e-30 keeps the logarithm finite on an all-zero window, which reads as -300 dB rather
    // than minus infinity.
    return 10.0 * std::log10 (sum / count + 1.0e-30);
}

constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

// A sawtooth following hzAt (seconds), made of its harmonics up to 0.4 times the rate so that
// none folds back, on both channels.
juce::AudioBuffer<float> sawtooth (const std::function<double (double)>& hzAt, double seconds)
{
    const auto length = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> signal (2, length);
    // Phase is kept in cycles and carried from sample to sample, so the waveform stays continuous
    // while the pitch moves.
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto f0 = hzAt (i / rate);
        phase += f0 / rate;
        // Wrapping to [0, 1) stops the phase from growing, which would cost precision over a long
        // signal.
        phase -= std::floor (phase);
        // Recomputed on every sample as the pitch moves: at 392 Hz, 0.4 * 48000 / 392 gives 48
        // harmonics, the highest at 18816 Hz, below 19200 Hz; at 196 Hz it gives 97.
        const auto harmonics = static_cast<int> (0.4 * rate / f0);
        const auto sum = TestSignals::sawtoothPartials (twoPi * phase, harmonics);

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            signal.setSample (channel, i, static_cast<float> (0.3 * sum));
    }

    return signal;
}
} // namespace

// Harmony part 2 a fifth above the test host's sung line, alone and fully wet, as the host
// renders it in blocks of different sizes: the part keeps the line's level every 250 ms,
// and every bus is the same at every block size.
TEST (MovingVoice, AFifthAboveTheSungLineKeepsItsLevelAndIsTheSameAtAnyBlockSize)
{
    const auto line = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::sung, rate, static_cast<int> (4.0 * rate));
    // Both channels carry the line, but later level checks read only the input's channel 0.
    juce::AudioBuffer<float> input (2, line.getNumSamples());

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        input.copyFrom (channel, 0, line, 0, 0, line.getNumSamples());

    std::map<int, std::vector<halvyn::hosting::BusOutput>> renders;
    int latency = 0;

    // Each block size gets its own instance, so no render inherits state from another.
    for (const auto blockSize : { 512, 64, 1024, 4096 })
    {
        const auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);

        for (const auto* setting : { "Voice1State=Off", "Voice2State=On", "Voice2Pitch=7", "DryWet=100%" })
            set (*instance, setting);

        prepareAndSettle (*instance, 2, rate, blockSize);
        latency = instance->getLatencySamples();
        renders[blockSize] = halvyn::hosting::stream (*instance, input, {}, rate, blockSize);
    }

    // Only the last instance's latency is kept, so every block size is assumed to report the same
    // value.
    ASSERT_EQ (latency, 2048);

    for (const auto blockSize : { 64, 512 })
    {
        for (const auto* bus : { "Voice 2", "Main Output" })
        {
            const auto& audio = busAudio (renders[blockSize], bus);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                int windows = 0;

                // Starts step by 12000 and stop where the latency-shifted window would run past
                // the end: with 192000 samples and latency 2048 that gives 15 windows, starting at
                // 0 through 168000.
                for (int start = 0; start + windowLength + latency <= input.getNumSamples(); start += windowLength)
                {
                    const auto inputDb = powerDb (input.getReadPointer (0, start), windowLength);

                    // Windows at -30 dB or below are skipped, so quiet stretches of the sung line
                    // do not count; at least ten windows must remain.
                    if (inputDb <= -30.0)
                        continue;

                    ++windows;
                    EXPECT_NEAR (powerDb (audio.getReadPointer (channel, start + latency), windowLength), inputDb, 1.0)
                        << bus << ", block " << blockSize << ", channel " << channel << ", from " << start << " samples";
                }

                EXPECT_GE (windows, 10) << bus;
            }
        }
    }

    // The 512-sample render is the reference that every other block size must match to better than
    // -100 dB on each bus and channel.
    const auto& expected = renders[512];

    for (const auto blockSize : { 64, 1024, 4096 })
    {
        const auto& actual = renders[blockSize];
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t bus = 0; bus < expected.size(); ++bus)
        {
            const auto& a = actual[bus].audio;
            const auto& e = expected[bus].audio;
            ASSERT_EQ (a.getNumChannels(), e.getNumChannels());

            for (int channel = 0; channel < e.getNumChannels(); ++channel)
                EXPECT_LT (halvyn::analysis::differenceDb (e, a, channel), -100.0) << expected[bus].name << ", channel " << channel << ", block " << blockSize;
        }
    }
}

// In RealTime mode the marks keep to the pitch alone; the four harmony parts, one interval
// each on its own bus, still keep a moving sawtooth's level every 250 ms, whatever the host's
// block size.
namespace
{
constexpr double realTimeToleranceDb = 1.5;

enum class MovingSawtooth
{
    // 196 * 2^(t / 4) reaches 392 Hz at t = 4 s: one octave over the whole input.
    glide,  // 196 to 392 Hz over 4 s
    // The exponent swings by 0.5 / 12 of an octave, which is 50 cents either side of 220 Hz.
    vibrato // 220 Hz with a 5.5 Hz vibrato of 50 cents
};

// A test case's `part` indexes this table, so its order fixes which bus and interval each case
// checks.
constexpr struct
{
    const char* bus;
    int semitones;
} harmonyParts[] = { { "Voice 1", 4 }, { "Voice 2", 7 }, { "Voice 3", 12 }, { "Voice 4", -5 } };

const juce::AudioBuffer<float>& sawtoothInput (MovingSawtooth kind)
{
    // Function-local statics: each 4 s sawtooth is built once, on first use, and then shared.
    static const auto glide = sawtooth ([] (double t)
                                        { return 196.0 * std::exp2 (t / 4.0); },
                                        4.0);
    static const auto vibrato = sawtooth ([] (double t)
                                          { return 220.0 * std::exp2 (0.5 / 12.0 * std::sin (twoPi * 5.5 * t)); },
                                          4.0);
    return kind == MovingSawtooth::glide ? glide : vibrato;
}

// Every part's bus for an input and block size in RealTime mode, rendered once.
const PartsRender& realTimeRender (MovingSawtooth kind, int blockSize)
{
    static std::map<std::pair<MovingSawtooth, int>, PartsRender> renders;
    // operator[] inserts an empty entry on a miss; empty outputs mark an entry that still needs
    // rendering, so such an entry is rendered again on the next call.
    auto& found = renders[{ kind, blockSize }];

    if (found.outputs.empty())
    {
        std::vector<int> semitones;

        for (const auto& part : harmonyParts)
            semitones.push_back (part.semitones);

        found = renderHarmonyParts (sawtoothInput (kind), semitones, true, rate, blockSize);
    }

    return found;
}

struct RealTimeLevelCase
{
    MovingSawtooth input;
    int part;
};

class RealTimeShiftedPart : public testing::TestWithParam<RealTimeLevelCase>
{
};

TEST_P (RealTimeShiftedPart, KeepsTheInputsLevelWithin1_5DbEvery250MsAtBlocks512And1024)
{
    const auto& c = GetParam();
    const auto& input = sawtoothInput (c.input);

    for (const auto blockSize : { 512, 1024 })
    {
        const auto& rendered = realTimeRender (c.input, blockSize);
        ASSERT_FALSE (rendered.outputs.empty());
        // In RealTime mode the reported latency is 132 samples at both block sizes.
        EXPECT_EQ (rendered.latency, 132) << "block " << blockSize;

        const auto& audio = busAudio (rendered.outputs, harmonyParts[c.part].bus);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            std::vector<double> levels;

            // Each level is the output window's power minus the input window's power, so 0 dB
            // means the part matches the input. With latency 132 this still yields 15 windows over
            // the 4 s input.
            for (int start = 0; start + windowLength + rendered.latency <= input.getNumSamples(); start += windowLength)
                levels.push_back (powerDb (audio.getReadPointer (channel, start + rendered.latency), windowLength) - powerDb (input.getReadPointer (0, start), windowLength));

            ASSERT_GE (levels.size(), 15u);
            // The extremes are only used to report the full spread of levels when a window fails.
            const auto [lowest, highest] = std::minmax_element (levels.begin(), levels.end());

            for (size_t k = 0; k < levels.size(); ++k)
                EXPECT_NEAR (levels[k], 0.0, realTimeToleranceDb) << "block " << blockSize << ", channel " << channel << ", window " << k << " (all windows " << *lowest << " to " << *highest << " dB)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SawtoothsAndIntervals,
                          RealTimeShiftedPart,
                          testing::Values (RealTimeLevelCase{ MovingSawtooth::glide, 0 },
                                           RealTimeLevelCase{ MovingSawtooth::glide, 1 },
                                           RealTimeLevelCase{ MovingSawtooth::glide, 2 },
                                           RealTimeLevelCase{ MovingSawtooth::glide, 3 },
                                           RealTimeLevelCase{ MovingSawtooth::vibrato, 0 },
                                           RealTimeLevelCase{ MovingSawtooth::vibrato, 1 },
                                           RealTimeLevelCase{ MovingSawtooth::vibrato, 2 },
                                           RealTimeLevelCase{ MovingSawtooth::vibrato, 3 }),
                          [] (const testing::TestParamInfo<RealTimeLevelCase>& info)
                          {
                              const auto semitones = harmonyParts[info.param.part].semitones;
                              // The name is built from the input and the interval's direction and
                              // size; for example, glide with part 3 (-5 semitones) gives
                              // "GlideDown5".
                              return std::string (info.param.input == MovingSawtooth::glide ? "Glide" : "Vibrato") + (semitones < 0 ? "Down" : "Up") + std::to_string (std::abs (semitones));
                          });
} // namespace

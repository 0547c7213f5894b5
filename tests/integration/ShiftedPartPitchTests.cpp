#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace halvyn::integration;

// Parts follow the voice's pitch as it moves, at their interval and on time: the part's
// pitch contour, less the interval, against the voice's, both measured from the sound.
namespace
{
constexpr double centsPerSemitone = 100.0;
constexpr int blockSize = 512;
const std::vector<int> intervals{ 3, 7, 12, -5 };

// Pitch frames of 20 ms every millisecond; the first 0.25 s, where the parts enter, is left out.
constexpr double frameSeconds = 0.02;
constexpr double hopSeconds = 0.001;
constexpr double settledSeconds = 0.25;
// The contours are compared at lags up to this far either way.
constexpr double longestLagSeconds = 0.12;
// On a legato line nine frames in ten lie within this of the interval; a part 10 ms late to
// a leap of a fifth lies a semitone off over a glide.
constexpr double legatoLargestCents = 10.0;

enum class PitchLine
{
    vibrato, // held notes with a 5.5 Hz vibrato of 35 cents either way
    legato   // notes of 300 ms gliding 40 ms into the next
};

// Notes of `seconds` each, gliding `glide` seconds into the next, with a vibrato of `cents`
// either way at 5.5 Hz.
halvyn::voicelines::Voice notesWithVibrato (std::vector<double> notes, double seconds, double glide, double cents)
{
    halvyn::voicelines::Voice voice;
    voice.hz = [notes, seconds, glide, cents] (double t)
    {
        const auto index = std::min (static_cast<size_t> (t / seconds), notes.size() - 1);
        const auto before = notes[index > 0 ? index - 1 : 0];
        const auto into = halvyn::voicelines::rise (t - seconds * static_cast<double> (index), 0.0, glide);
        const auto vibrato = cents / centsPerSemitone * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t);
        return halvyn::voicelines::noteToHz (before + (notes[index] - before) * into + vibrato);
    };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    voice.vowel = [] (double t)
    { return 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.4 * t); };
    return voice;
}

halvyn::voicelines::Voice pitchVoice (PitchLine line)
{
    if (line == PitchLine::vibrato)
        return notesWithVibrato ({ 57, 62, 55, 60 }, 0.8, 0.04, 35.0);

    return notesWithVibrato ({ 55, 62, 59, 64, 57, 60, 53, 58, 62, 55 }, 0.3, 0.04, 0.0);
}

constexpr double lineSeconds = 3.0;

const char* lineName (PitchLine line)
{
    return line == PitchLine::vibrato ? "Vibrato" : "Legato";
}

// The pitch of every frame in cents, 0 where a frame holds none.
std::vector<double> contourCents (const juce::AudioBuffer<float>& audio, int offset, double sampleRate, double lowestHz, double highestHz)
{
    const auto frame = static_cast<int> (frameSeconds * sampleRate);
    const auto hop = static_cast<int> (hopSeconds * sampleRate);
    std::vector<double> cents;

    for (auto start = offset; start + frame <= audio.getNumSamples(); start += hop)
    {
        const auto hz = halvyn::analysis::estimatePitchHz (audio.getReadPointer (0, start), frame, sampleRate, lowestHz, highestHz);
        cents.push_back (hz > 0.0 ? centsPerSemitone * halvyn::analysis::hzToNote (hz) : 0.0);
    }

    return cents;
}

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 1.0e9;

    const auto at = values.begin() + static_cast<std::ptrdiff_t> (share * static_cast<double> (values.size() - 1));
    std::nth_element (values.begin(), at, values.end());
    return *at;
}

struct Following
{
    double lagMs = 1.0e9;          // how far the part's contour trails the voice's
    double medianCents = 1.0e9;    // the part's pitch less the voice's and the interval, median
    double medianAbsCents = 1.0e9; // the same, its size, median
    double p90AbsCents = 1.0e9;    // and 90th percentile
};

// How the part's contour, less the interval, follows the voice's: at which lag they lie
// nearest (refined between frames), and how far apart they lie frame by frame.
Following following (const std::vector<double>& voice, const std::vector<double>& part, double interval)
{
    Following result;
    const auto from = static_cast<int> (settledSeconds / hopSeconds);
    const auto count = std::min (voice.size(), part.size());
    const auto longest = static_cast<int> (longestLagSeconds / hopSeconds);
    std::vector<double> errors, sizes;

    for (auto i = static_cast<size_t> (from); i < count; ++i)
        if (voice[i] > 0.0 && part[i] > 0.0)
        {
            errors.push_back (part[i] - voice[i] - interval);
            sizes.push_back (std::abs (errors.back()));
        }

    if (errors.size() < count / 2)
        return result;

    result.medianCents = percentile (errors, 0.5);
    result.medianAbsCents = percentile (sizes, 0.5);
    result.p90AbsCents = percentile (sizes, 0.9);

    // How far apart the contours lie at a lag: their mean squared distance, each frame's
    // counted up to a semitone, so that a frame read an octave off weighs no more than one a
    // note late. A frame where the part holds no pitch counts as a semitone at every lag.
    const auto distanceAt = [&] (int lag)
    {
        constexpr double largest = centsPerSemitone * centsPerSemitone;
        double sum = 0.0;
        int n = 0;

        for (auto i = static_cast<size_t> (from + longest); i + static_cast<size_t> (longest) < count; ++i)
        {
            const auto j = static_cast<size_t> (static_cast<long> (i) + lag);

            if (voice[i] > 0.0)
            {
                const auto error = part[j] - voice[i] - interval;
                sum += part[j] > 0.0 ? std::min (error * error, largest) : largest;
                ++n;
            }
        }

        return n > 0 ? sum / n : largest;
    };

    std::map<int, double> distances;
    auto best = -longest;

    for (auto lag = -longest; lag <= longest; ++lag)
    {
        distances[lag] = distanceAt (lag);

        if (distances[lag] < distances[best])
            best = lag;
    }

    auto refined = static_cast<double> (best);

    if (best > -longest && best < longest)
    {
        const auto before = distances[best - 1], after = distances[best + 1];
        const auto curvature = before - 2.0 * distances[best] + after;

        if (curvature > 0.0)
            refined += 0.5 * (before - after) / curvature;
    }

    result.lagMs = refined * hopSeconds * 1000.0;
    return result;
}

using PitchCase = std::tuple<PitchLine, bool, double>;

class ShiftedPartPitch : public testing::TestWithParam<PitchCase>
{
};

// Four parts at once, above and below the voice.
TEST_P (ShiftedPartPitch, EveryPartFollowsTheVoiceAtItsIntervalWithin10MsAnd3Cents)
{
    const auto [line, realTime, sampleRate] = GetParam();
    const auto input = halvyn::voicelines::sing (pitchVoice (line), lineSeconds, sampleRate);
    const auto rendered = renderHarmonyParts (input, intervals, realTime, sampleRate, blockSize);
    ASSERT_FALSE (rendered.outputs.empty());

    constexpr double lowestHz = 120.0, highestHz = 700.0;
    const auto voice = contourCents (input, 0, sampleRate, lowestHz, highestHz);

    for (size_t part = 0; part < intervals.size(); ++part)
    {
        const auto& audio = busAudio (rendered.outputs, "Voice " + juce::String (static_cast<int> (part) + 1));
        const auto contour = contourCents (audio, rendered.latency, sampleRate, lowestHz, highestHz);
        const auto result = following (voice, contour, centsPerSemitone * intervals[part]);
        std::cout << "[ measured ] interval " << intervals[part] << ": lag " << result.lagMs << " ms, median " << result.medianCents
                  << " cents, median size " << result.medianAbsCents << ", 90th percentile " << result.p90AbsCents << "\n";
        EXPECT_LT (std::abs (result.medianCents), 3.0) << "interval " << intervals[part];

        // A vibrato's contour is smooth, and the lag it gives is sharp; a legato line's steps
        // give a lag as blunt as the glides between them, where a part's pitch is read
        // least surely, and a part late to its notes shows in how far off it lies.
        if (line == PitchLine::vibrato)
            EXPECT_LT (std::abs (result.lagMs), 10.0) << "interval " << intervals[part];
        else
            EXPECT_LT (result.p90AbsCents, legatoLargestCents) << "interval " << intervals[part];
    }
}

std::string pitchCaseName (const testing::TestParamInfo<PitchCase>& info)
{
    return std::string (lineName (std::get<0> (info.param))) + (std::get<1> (info.param) ? "RealTime" : "Analysed") + "At" + std::to_string (static_cast<int> (std::get<2> (info.param) / 100.0));
}

INSTANTIATE_TEST_SUITE_P (LinesTimingsAndRates,
                          ShiftedPartPitch,
                          testing::Combine (testing::Values (PitchLine::vibrato, PitchLine::legato), testing::Bool(), testing::Values (44100.0, 48000.0, 96000.0)),
                          pitchCaseName);

// A part an octave above the vibrato line in real-time mode: what it holds at the voice's own
// pitch against its fundamental, in dB. Each is read by turning the part down by the voice's
// phase, once and twice over, and weighing what is left about nothing over 40 ms Hann windows,
// which keep the partials further away more than 60 dB out.
double voicePitchComponentDb (double sampleRate)
{
    const auto voice = pitchVoice (PitchLine::vibrato);
    const auto input = halvyn::voicelines::sing (voice, lineSeconds, sampleRate);
    const auto rendered = renderHarmonyParts (input, { 12 }, true, sampleRate, blockSize);

    if (rendered.outputs.empty())
        return 1000.0;

    const auto& audio = busAudio (rendered.outputs, "Voice 1");
    const auto length = static_cast<int> (0.04 * sampleRate);
    const auto from = static_cast<int> (settledSeconds * sampleRate);
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    std::vector<double> phase (static_cast<size_t> (input.getNumSamples()), 0.0);

    for (size_t i = 1; i < phase.size(); ++i)
        phase[i] = phase[i - 1] + twoPi * voice.hz (static_cast<double> (i) / sampleRate) / sampleRate;

    double voicePitch = 0.0, fundamental = 0.0;

    for (auto start = from; start + length + rendered.latency < audio.getNumSamples() && start + length < input.getNumSamples(); start += length / 2)
    {
        std::complex<double> once, twice;

        for (int i = 0; i < length; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (twoPi * i / length);
            const auto sample = window * audio.getSample (0, start + rendered.latency + i);
            const auto at = phase[static_cast<size_t> (start + i)];
            once += sample * std::polar (1.0, -at);
            twice += sample * std::polar (1.0, -2.0 * at);
        }

        voicePitch += std::norm (once);
        fundamental += std::norm (twice);
    }

    return 10.0 * std::log10 ((voicePitch + 1.0e-30) / (fundamental + 1.0e-30));
}

class RealTimeOctaveAbove : public testing::TestWithParam<double>
{
};

TEST_P (RealTimeOctaveAbove, HoldsTheVoicesOwnPitchMoreThan30DbUnderItsFundamental)
{
    const auto component = voicePitchComponentDb (GetParam());
    std::cout << "[ measured ] the voice's pitch " << component << " dB re the part's fundamental\n";
    EXPECT_LT (component, -30.0);
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          RealTimeOctaveAbove,
                          testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& info)
                          { return "At" + std::to_string (static_cast<int> (info.param / 100.0)); });
} // namespace

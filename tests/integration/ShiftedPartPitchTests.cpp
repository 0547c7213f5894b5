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

// Pitch frames every millisecond; the first 0.25 s, where the parts enter, is left out.
constexpr double hopSeconds = 0.001;
constexpr double settledSeconds = 0.25;
// The contours are compared at lags up to this far either way.
constexpr double longestLagSeconds = 0.12;
// On a legato line nine frames in ten lie within this of the interval; a part 10 ms late to
// a leap of a fifth lies a semitone off over a glide.
constexpr double legatoLargestCents = 10.0;

enum class PitchLine
{
    vibrato,    // held notes with a 5.5 Hz vibrato of 35 cents either way
    legato,     // notes of 300 ms gliding 40 ms into the next
    lowVibrato, // the same two as a man sings them, 82 to 131 Hz
    lowLegato
};

bool isVibrato (PitchLine line)
{
    return line == PitchLine::vibrato || line == PitchLine::lowVibrato;
}

bool isLow (PitchLine line)
{
    return line == PitchLine::lowVibrato || line == PitchLine::lowLegato;
}

// Where pitch is looked for on a line, over how long a frame (one that holds at least two of
// the longest periods looked for), and how late a vibrato's part may follow it. A period is
// known only once two have arrived, and stands a period back when it is: on a low line, whose
// lowest period is 12 ms, a part may follow a period and a half late.
struct PitchReading
{
    double lowestHz;
    double highestHz;
    double frameSeconds;
    double largestLagMs;
};

PitchReading pitchReading (PitchLine line)
{
    return isLow (line) ? PitchReading{ 55.0, 350.0, 0.04, 18.0 } : PitchReading{ 120.0, 700.0, 0.02, 10.0 };
}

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
    switch (line)
    {
        case PitchLine::vibrato:
            return notesWithVibrato ({ 57, 62, 55, 60 }, 0.8, 0.04, 35.0);
        case PitchLine::legato:
            return notesWithVibrato ({ 55, 62, 59, 64, 57, 60, 53, 58, 62, 55 }, 0.3, 0.04, 0.0);
        case PitchLine::lowVibrato:
            return notesWithVibrato ({ 43, 47, 40, 45 }, 0.8, 0.04, 35.0);
        case PitchLine::lowLegato:
            break;
    }

    return notesWithVibrato ({ 41, 48, 45, 43, 40, 47, 44, 41, 46, 43 }, 0.3, 0.04, 0.0);
}

constexpr double lineSeconds = 3.0;

std::string lineName (PitchLine line)
{
    return std::string (isLow (line) ? "Low" : "") + (isVibrato (line) ? "Vibrato" : "Legato");
}

// Above this rate, pitch is read on the mean of each pair of samples: a low-pass that leaves
// the partials the estimator reads, at a quarter of the cost.
constexpr double highestReadRate = 60000.0;

// The pitch of every frame in cents, 0 where a frame holds none.
std::vector<double> contourCents (const juce::AudioBuffer<float>& audio, int offset, double sampleRate, const PitchReading& reading)
{
    const auto step = sampleRate > highestReadRate ? 2 : 1;
    const auto rate = sampleRate / step;
    std::vector<float> samples;

    for (auto i = offset; i + step <= audio.getNumSamples(); i += step)
        samples.push_back (step == 1 ? audio.getSample (0, i) : 0.5f * (audio.getSample (0, i) + audio.getSample (0, i + 1)));

    const auto frame = static_cast<int> (reading.frameSeconds * rate);
    const auto hop = static_cast<int> (hopSeconds * rate);
    std::vector<double> cents;

    for (size_t start = 0; start + static_cast<size_t> (frame) <= samples.size(); start += static_cast<size_t> (hop))
    {
        const auto hz = halvyn::analysis::estimatePitchHz (samples.data() + start, frame, rate, reading.lowestHz, reading.highestHz);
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

// A line starts after this many milliseconds of silence: where its notes fall against the
// shifter's analysis frames moves with it, and a part must follow the voice wherever they fall.
using PitchCase = std::tuple<PitchLine, bool, double, int>;

juce::AudioBuffer<float> afterSilence (const juce::AudioBuffer<float>& line, int leadMs, double sampleRate)
{
    const auto lead = static_cast<int> (leadMs * sampleRate / 1000.0);
    juce::AudioBuffer<float> input (line.getNumChannels(), line.getNumSamples() + lead);
    input.clear();

    for (int channel = 0; channel < line.getNumChannels(); ++channel)
        input.copyFrom (channel, lead, line, channel, 0, line.getNumSamples());

    return input;
}

class ShiftedPartPitch : public testing::TestWithParam<PitchCase>
{
};

// Four parts at once, above and below the voice.
TEST_P (ShiftedPartPitch, EveryPartFollowsTheVoiceAtItsIntervalOnTimeAndWithin3Cents)
{
    const auto [line, realTime, sampleRate, leadMs] = GetParam();
    const auto input = afterSilence (halvyn::voicelines::sing (pitchVoice (line), lineSeconds, sampleRate), leadMs, sampleRate);
    const auto rendered = renderHarmonyParts (input, intervals, realTime, sampleRate, blockSize);
    ASSERT_FALSE (rendered.outputs.empty());

    const auto reading = pitchReading (line);
    const auto voice = contourCents (input, 0, sampleRate, reading);

    for (size_t part = 0; part < intervals.size(); ++part)
    {
        const auto& audio = busAudio (rendered.outputs, "Voice " + juce::String (static_cast<int> (part) + 1));
        const auto contour = contourCents (audio, rendered.latency, sampleRate, reading);
        const auto result = following (voice, contour, centsPerSemitone * intervals[part]);
        std::cout << "[ measured ] interval " << intervals[part] << ": lag " << result.lagMs << " ms, median " << result.medianCents
                  << " cents, median size " << result.medianAbsCents << ", 90th percentile " << result.p90AbsCents << "\n";
        EXPECT_LT (std::abs (result.medianCents), 3.0) << "interval " << intervals[part];

        // A vibrato's contour is smooth, and the lag it gives is sharp; a legato line's steps
        // give a lag as blunt as the glides between them, where a part's pitch is read
        // least surely, and a part late to its notes shows in how far off it lies.
        if (isVibrato (line))
            EXPECT_LT (std::abs (result.lagMs), reading.largestLagMs) << "interval " << intervals[part];
        else
            EXPECT_LT (result.p90AbsCents, legatoLargestCents) << "interval " << intervals[part];
    }
}

std::string pitchCaseName (const testing::TestParamInfo<PitchCase>& info)
{
    return lineName (std::get<0> (info.param)) + (std::get<1> (info.param) ? "RealTime" : "Analysed") + "At" + std::to_string (static_cast<int> (std::get<2> (info.param) / 100.0)) + "After" + std::to_string (std::get<3> (info.param)) + "Ms";
}

INSTANTIATE_TEST_SUITE_P (LinesTimingsAndRates,
                          ShiftedPartPitch,
                          testing::Combine (testing::Values (PitchLine::vibrato, PitchLine::legato, PitchLine::lowVibrato, PitchLine::lowLegato), testing::Bool(), testing::Values (44100.0, 48000.0, 96000.0), testing::Values (0, 6)),
                          pitchCaseName);

// A part an octave above a vibrato line in real-time mode: what it holds at the voice's own
// pitch against its fundamental, in dB. Each is read by turning the part down by the voice's
// phase, once and twice over, and weighing what is left about nothing over Hann windows of 40
// ms (80 ms on the low line), which keep the partials further away more than 60 dB out.
double voicePitchComponentDb (PitchLine line, double sampleRate)
{
    const auto voice = pitchVoice (line);
    const auto input = halvyn::voicelines::sing (voice, lineSeconds, sampleRate);
    const auto rendered = renderHarmonyParts (input, { 12 }, true, sampleRate, blockSize);

    if (rendered.outputs.empty())
        return 1000.0;

    const auto& audio = busAudio (rendered.outputs, "Voice 1");
    const auto length = static_cast<int> ((isLow (line) ? 0.08 : 0.04) * sampleRate);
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

// The same part on a steady vowel, read plainly: one long Hann window over a second of the
// settled part, the strongest line within a quarter tone of the voice's pitch against the
// strongest within a quarter tone of the octave above.
constexpr double steadySeconds = 2.5;
constexpr double steadyFromSeconds = 1.2;
constexpr double steadyWindowSeconds = 1.0;

double steadyVoicePitchComponentDb (double hz, double sampleRate)
{
    halvyn::voicelines::Voice voice;
    voice.hz = [hz] (double)
    { return hz; };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    const auto input = halvyn::voicelines::sing (voice, steadySeconds, sampleRate);
    const auto rendered = renderHarmonyParts (input, { 12 }, true, sampleRate, blockSize);

    if (rendered.outputs.empty())
        return 1000.0;

    const auto& audio = busAudio (rendered.outputs, "Voice 1");
    const auto length = static_cast<int> (steadyWindowSeconds * sampleRate);
    const auto start = static_cast<int> (steadyFromSeconds * sampleRate) + rendered.latency;

    if (start + length > audio.getNumSamples())
        return 1000.0;

    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    const auto strongestNear = [&] (double centre)
    {
        constexpr double quarterTone = 1.0293;
        const auto step = 0.25 / steadyWindowSeconds;
        double strongest = 0.0;

        for (auto f = centre / quarterTone; f <= centre * quarterTone; f += step)
        {
            std::complex<double> sum;

            for (int i = 0; i < length; ++i)
            {
                const auto window = 0.5 - 0.5 * std::cos (twoPi * i / length);
                sum += window * audio.getSample (0, start + i) * std::polar (1.0, -twoPi * f * i / sampleRate);
            }

            strongest = std::max (strongest, std::norm (sum));
        }

        return strongest;
    };

    return 10.0 * std::log10 ((strongestNear (hz) + 1.0e-30) / (strongestNear (2.0 * hz) + 1.0e-30));
}

// The voice's pitch, or a vibrato line where it is 0 (the low one where it is below), and the rate.
using OctaveCase = std::tuple<double, double>;

class RealTimeOctaveAbove : public testing::TestWithParam<OctaveCase>
{
};

TEST_P (RealTimeOctaveAbove, HoldsTheVoicesOwnPitchMoreThan30DbUnderItsFundamental)
{
    const auto [hz, sampleRate] = GetParam();
    const auto component = hz > 0.0 ? steadyVoicePitchComponentDb (hz, sampleRate) : voicePitchComponentDb (hz < 0.0 ? PitchLine::lowVibrato : PitchLine::vibrato, sampleRate);
    std::cout << "[ measured ] the voice's pitch " << component << " dB re the part's fundamental\n";
    EXPECT_LT (component, -30.0);
}

INSTANTIATE_TEST_SUITE_P (LinesAndRates,
                          RealTimeOctaveAbove,
                          testing::Combine (testing::Values (0.0, -1.0, 220.0, 110.0, 82.41), testing::Values (44100.0, 48000.0, 96000.0)),
                          [] (const testing::TestParamInfo<OctaveCase>& info)
                          {
                              const auto hz = std::get<0> (info.param);
                              const auto line = hz > 0.0 ? "SteadyAt" + std::to_string (static_cast<int> (hz)) + "Hz" : std::string (hz < 0.0 ? "LowVibrato" : "Vibrato");
                              return line + "At" + std::to_string (static_cast<int> (std::get<1> (info.param) / 100.0));
                          });
} // namespace

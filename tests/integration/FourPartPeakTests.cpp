#include "IntegrationSupport.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace halvyn::integration;
namespace lines = halvyn::voicelines;

// Four parts at -6 dB each over a low vowel in RealTime mode, held steady or under a wide
// vibrato, peak no higher than four parts that share nothing but the voice: the crest each part carries every period may meet
// another's now and then, as any four independent parts' do, but the parts must never line
// their crests up with one another. Where the crests meet hangs on where each part's chain of
// grains began, so the vowel is played from a dozen starts against the host's blocks, and the
// independent parts are each taken from another start's render.
namespace
{
namespace hosting = halvyn::hosting;

const std::vector<int> fourParts{ 3, 7, 12, -5 };
constexpr int blockSize = 512;
constexpr int numStarts = 12;
// Starts 1.13 ms apart: together they span more than a period of the vowel and a block of
// 512 at every rate.
constexpr double startStep = 0.00113;
constexpr double vowelStart = 0.2, vowelEnd = 2.7, tail = 0.33;
// The median peak over the starts may stand this far above the independent parts': four
// parts whose crests line up peak some 3 to 4 dB above them.
constexpr double largestPeakExcessDb = 0.75;

// A vowel held on G2 (98 Hz) for 2.5 s under a vibrato this many semitones either way, its
// vowel moving slowly. A slight vibrato leaves the marks holding the voice's period; a wide
// one outruns them, and the parts below then follow the voice's own periods and pulses as the
// parts above do.
juce::AudioBuffer<float> heldVowel (double sampleRate, double vibrato)
{
    lines::Voice voice;
    voice.hz = [vibrato] (double t)
    { return lines::noteToHz (43.0 + vibrato * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t)); };
    voice.voiced = [] (double t)
    { return lines::rise (t, vowelStart, 0.005) * (1.0 - lines::rise (t, vowelEnd, 0.03)); };
    voice.vowel = [] (double t)
    { return 0.2 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t); };
    return lines::sing (voice, vowelEnd + tail, sampleRate);
}

struct StartRender
{
    juce::AudioBuffer<float> mix;
    std::vector<juce::AudioBuffer<float>> parts;
};

// The four parts over the vowel begun `delay` samples into the render, each bus cut back to
// the vowel's own time.
StartRender renderFrom (const juce::AudioBuffer<float>& vowel, double sampleRate, int delay)
{
    const auto length = vowel.getNumSamples();
    juce::AudioBuffer<float> input (2, length + delay);
    input.clear();

    for (int channel = 0; channel < 2; ++channel)
        input.copyFrom (channel, delay, vowel, channel, 0, length);

    StartRender rendered;
    const auto instance = createInstance (sampleRate, blockSize);

    if (instance == nullptr)
        return rendered;

    for (size_t part = 0; part < fourParts.size(); ++part)
    {
        const auto prefix = "Voice" + juce::String (static_cast<int> (part) + 1);
        set (*instance, prefix + "State=On");
        set (*instance, prefix + "Pitch=" + juce::String (fourParts[part]));
        set (*instance, prefix + "Volume=-6");
    }

    set (*instance, "DryWet=100%");
    set (*instance, "RealTime=On");
    prepareAndSettle (*instance, 2, sampleRate, blockSize);
    const auto from = delay + instance->getLatencySamples();
    const auto outputs = hosting::stream (*instance, input, {}, sampleRate, blockSize);
    const auto cut = [from, length] (const juce::AudioBuffer<float>& bus)
    {
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        for (int channel = 0; channel < 2; ++channel)
            out.copyFrom (channel, 0, bus, channel, from, std::clamp (bus.getNumSamples() - from, 0, length));

        return out;
    };

    rendered.mix = cut (busAudio (outputs, "Main Output"));

    for (size_t part = 0; part < fourParts.size(); ++part)
        rendered.parts.push_back (cut (busAudio (outputs, "Voice " + juce::String (static_cast<int> (part) + 1))));

    return rendered;
}

double peakReInputDb (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& input)
{
    return juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()) / input.getMagnitude (0, 0, input.getNumSamples()), -200.0f);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct PeakCase
{
    double sampleRate;
    double vibrato;
};

class FourPartPeak : public testing::TestWithParam<PeakCase>
{
};

TEST_P (FourPartPeak, TheMixPeaksNoHigherOverADozenStartsThanFourIndependentPartsDo)
{
    const auto sampleRate = GetParam().sampleRate;
    const auto vowel = heldVowel (sampleRate, GetParam().vibrato);
    std::vector<StartRender> renders;

    for (int start = 0; start < numStarts; ++start)
    {
        renders.push_back (renderFrom (vowel, sampleRate, static_cast<int> (std::lround (start * startStep * sampleRate))));
        ASSERT_EQ (renders.back().parts.size(), fourParts.size()) << "the module loads";
    }

    std::vector<double> mixPeaks, independentPeaks;

    for (size_t start = 0; start < renders.size(); ++start)
    {
        mixPeaks.push_back (peakReInputDb (renders[start].mix, vowel));

        // Each part from a start five on from the part before's, so that no two share one.
        juce::AudioBuffer<float> independent (2, vowel.getNumSamples());
        independent.clear();

        for (size_t part = 0; part < fourParts.size(); ++part)
        {
            const auto& from = renders[(start + 5 * part) % renders.size()].parts[part];

            for (int channel = 0; channel < 2; ++channel)
                independent.addFrom (channel, 0, from, channel, 0, vowel.getNumSamples());
        }

        independentPeaks.push_back (peakReInputDb (independent, vowel));
    }

    const auto mix = median (mixPeaks), independent = median (independentPeaks);
    std::cout << "[ measured ] median peak re input over " << numStarts << " starts: the mix " << mix << " dB, independent parts " << independent << " dB; the mix's highest "
              << *std::max_element (mixPeaks.begin(), mixPeaks.end()) << " dB\n";
    EXPECT_LT (mix, independent + largestPeakExcessDb);
}

std::string peakCaseName (const testing::TestParamInfo<PeakCase>& info)
{
    return "At" + std::to_string (static_cast<int> (info.param.sampleRate));
}

INSTANTIATE_TEST_SUITE_P (Rates, FourPartPeak, testing::Values (PeakCase{ 44100.0, 0.05 }, PeakCase{ 48000.0, 0.05 }, PeakCase{ 96000.0, 0.05 }), peakCaseName);
INSTANTIATE_TEST_SUITE_P (WideVibratoRates, FourPartPeak, testing::Values (PeakCase{ 44100.0, 0.35 }, PeakCase{ 48000.0, 0.35 }, PeakCase{ 96000.0, 0.35 }), peakCaseName);
} // namespace

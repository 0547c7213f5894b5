#include "IntegrationSupport.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace halvyn::integration;

// In real time a part below a low voice falls silent with the voice: over the 10 ms after the
// voice's last sound the part a fourth or a fifth below it lies at least 30 dB under its own
// steady level. A baritone on A2 and a bass on D2 sing with a wide vibrato and let the note go
// over 30 ms, as a singer does; a low speaker's phrase falls from 115 to 62 Hz over five
// syllables and fades out over 20 ms; at 44.1, 48 and 96 kHz. Grains below the voice read its
// newest pulse up to a period before they sound it, so a part that carried the voice's last
// full periods on regardless would still sound them after the voice has gone.
namespace
{
enum class LowVoice
{
    baritone,
    bass,
    speaker
};

struct ReleaseCase
{
    LowVoice voice;
    int interval;
    double sampleRate;
};

constexpr double noteFrom = 0.05, noteTo = 0.8;
constexpr double releaseSeconds = 0.03;
constexpr double vibratoHz = 5.5, vibratoCents = 50.0;
constexpr double steadyFrom = 0.3, steadyTo = 0.65;
// The speaker's phrase: syllables of 0.22 s, each voiced over its last 0.16 s.
constexpr double phraseFrom = 0.05;
constexpr double syllableSeconds = 0.22, voicedSeconds = 0.16, syllableFadeSeconds = 0.02;
constexpr int syllables = 5;
constexpr double afterSeconds = 0.01;
constexpr double silentDb = -30.0;

// The voice and where its last sound ends.
struct Release
{
    juce::AudioBuffer<float> audio;
    double end = 0.0;
};

Release sungRelease (double hz, double sampleRate)
{
    using halvyn::voicelines::rise;
    halvyn::voicelines::Voice voice;
    voice.hz = [hz] (double t)
    { return hz * std::exp2 (vibratoCents / 1200.0 * std::sin (juce::MathConstants<double>::twoPi * vibratoHz * t)); };
    voice.voiced = [] (double t)
    { return rise (t, noteFrom, 0.03) * (1.0 - rise (t, noteTo - releaseSeconds, releaseSeconds)); };
    return { halvyn::voicelines::sing (voice, noteTo + 0.3, sampleRate), noteTo };
}

Release spokenPhrase (double sampleRate)
{
    using halvyn::voicelines::rise;
    constexpr double highHz = 115.0, lowHz = 62.0, unevenness = 0.01;
    const auto phrase = syllables * syllableSeconds;
    const auto within = [phrase] (double t)
    { return t >= phraseFrom && t < phraseFrom + phrase ? t - phraseFrom : -1.0; };
    halvyn::voicelines::Voice voice;
    voice.hz = [within, phrase] (double t)
    {
        const auto p = std::max (0.0, within (t));
        const auto inSyllable = std::fmod (p, syllableSeconds) / syllableSeconds;
        const auto hz = highHz + (lowHz - highHz) * p / phrase + 0.1 * highHz * std::sin (juce::MathConstants<double>::pi * inSyllable);
        return hz * (1.0 + unevenness * halvyn::voicelines::wander (t, 0.015, 3u));
    };
    voice.voiced = [within] (double t)
    {
        const auto p = within (t);

        if (p < 0.0)
            return 0.0;

        const auto s = std::fmod (p, syllableSeconds);
        return rise (s, syllableSeconds - voicedSeconds, syllableFadeSeconds) * (1.0 - rise (s, syllableSeconds - 0.025, syllableFadeSeconds));
    };
    voice.vowel = [] (double t)
    { return std::fmod (std::floor (t / syllableSeconds) * 0.7, 2.0); };
    return { halvyn::voicelines::sing (voice, phraseFrom + phrase + 0.3, sampleRate), phraseFrom + phrase - 0.005 };
}

Release releaseFor (const ReleaseCase& c)
{
    switch (c.voice)
    {
        case LowVoice::baritone: return sungRelease (110.0, c.sampleRate);
        case LowVoice::bass: return sungRelease (73.4, c.sampleRate);
        case LowVoice::speaker: break;
    }

    return spokenPhrase (c.sampleRate);
}

double rmsDbOver (const juce::AudioBuffer<float>& audio, double fromSeconds, double seconds, double sampleRate)
{
    const auto from = std::clamp (static_cast<int> (std::lround (fromSeconds * sampleRate)), 0, audio.getNumSamples());
    const auto count = std::clamp (static_cast<int> (std::lround (seconds * sampleRate)), 0, audio.getNumSamples() - from);
    return juce::Decibels::gainToDecibels (static_cast<double> (audio.getRMSLevel (0, from, count)), -1000.0);
}

class LowPartReleases : public testing::TestWithParam<ReleaseCase>
{
};

TEST_P (LowPartReleases, ThePartBelowFallsSilentWithTheVoice)
{
    const auto& c = GetParam();
    const auto voice = releaseFor (c);
    const auto render = renderHarmonyParts (voice.audio, { c.interval }, true, c.sampleRate, 512);
    ASSERT_FALSE (render.outputs.empty()) << "the module loads";
    const auto& part = busAudio (render.outputs, "Voice 1");
    const auto lag = render.latency / c.sampleRate;
    const auto steadyStart = c.voice == LowVoice::speaker ? phraseFrom + 0.12 : steadyFrom;
    const auto steadyEnd = c.voice == LowVoice::speaker ? voice.end - 0.06 : steadyTo;
    const auto steady = rmsDbOver (part, steadyStart + lag, steadyEnd - steadyStart, c.sampleRate);
    const auto after = rmsDbOver (part, voice.end + lag, afterSeconds, c.sampleRate) - steady;
    std::cout << "[ measured ] over the 10 ms after the voice ends the part stands " << after << " dB re its steady level\n";
    EXPECT_LT (after, silentDb);
}

std::vector<ReleaseCase> releaseCases()
{
    std::vector<ReleaseCase> cases;

    for (const auto voice : { LowVoice::baritone, LowVoice::bass, LowVoice::speaker })
        for (const auto interval : { -5, -7 })
            for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
                cases.push_back ({ voice, interval, sampleRate });

    return cases;
}

std::string releaseCaseName (const testing::TestParamInfo<ReleaseCase>& info)
{
    const char* voices[] = { "Baritone", "Bass", "LowSpeaker" };
    const auto& c = info.param;
    return std::string (voices[static_cast<int> (c.voice)]) + (c.interval == -5 ? "Fourth" : "Fifth") + "Below" + std::to_string (static_cast<int> (c.sampleRate));
}

INSTANTIATE_TEST_SUITE_P (VoicesIntervalsAndRates, LowPartReleases, testing::ValuesIn (releaseCases()), releaseCaseName);
} // namespace

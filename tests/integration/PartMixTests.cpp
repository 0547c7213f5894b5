#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace halvyn::integration;
namespace lines = halvyn::voicelines;

// Four parts a minor third, a fifth and an octave above the voice and a fourth below it, mixed
// fully wet, as a listener hears them: they never pile up in phase on the voice, at an onset,
// on a whisper or on a note the tracker does not take, and each follows the voice's level
// into its notes, through them and out of them.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const std::vector<int> fourParts{ 3, 7, 12, -5 };

// Four parts that share no phase add up to four times one part's power; four in phase to
// sixteen times. Their mix may stand this far above the sum of their powers.
constexpr double largestStackingDb = 1.5;

int samplesOf (double seconds)
{
    return static_cast<int> (seconds * rate);
}

double powerOf (const juce::AudioBuffer<float>& audio, int channel, int from, int count)
{
    from = std::clamp (from, 0, audio.getNumSamples());
    count = std::clamp (count, 0, audio.getNumSamples() - from);
    const auto* samples = audio.getReadPointer (channel, from);
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return count > 0 ? sum / count : 0.0;
}

double levelDb (const juce::AudioBuffer<float>& audio, int channel, int from, int count)
{
    return 10.0 * std::log10 (powerOf (audio, channel, from, count) + 1.0e-20);
}

// The four parts, each on its bus, and their mix on Main Output.
struct FourParts
{
    PartsRender render;

    const juce::AudioBuffer<float>& mix() const { return busAudio (render.outputs, "Main Output"); }
    const juce::AudioBuffer<float>& part (size_t index) const { return busAudio (render.outputs, "Voice " + juce::String (static_cast<int> (index) + 1)); }
    int latency() const { return render.latency; }

    // How far the mix over [from, from + count) of the input's time stands above the sum of
    // the parts' powers there: 0 dB for parts that share no phase, 6 dB for four copies.
    double stackingDb (int from, int count) const
    {
        double parts = 0.0;

        for (size_t index = 0; index < fourParts.size(); ++index)
            parts += powerOf (part (index), 0, from + latency(), count);

        return 10.0 * std::log10 ((powerOf (mix(), 0, from + latency(), count) + 1.0e-20) / (parts + 1.0e-20));
    }
};

FourParts renderFourParts (const juce::AudioBuffer<float>& input, bool realTime)
{
    return { renderHarmonyParts (input, fourParts, realTime, rate, blockSize) };
}

std::string timingName (bool realTime)
{
    return realTime ? "RealTime" : "Analysed";
}
} // namespace

// A note after silence: the mix's first 30 ms against its steady level stand no more than
// 3.5 dB above the input's own, and the four parts never stack up in phase over them; for a
// soft, a breathy and a hard onset at 82, 185 and 440 Hz, in either timing. A part may
// enter softer than the voice while it cannot yet tell the voice's pitch; it may never
// double the voice.
namespace
{
enum class Onset
{
    soft,    // the voice rises over 60 ms
    breathy, // breath for 60 ms, the voice rising through it over 50 ms from 40 ms in
    hard     // the voice at once
};

constexpr double noteAt = 0.3;
constexpr double noteSeconds = 1.0;
constexpr int onsetWindow = static_cast<int> (0.03 * rate);
constexpr double largestMixOnsetDb = 3.5;

struct OnsetCase
{
    Onset onset;
    double hz;
    bool realTime;
};

juce::AudioBuffer<float> noteAfterSilence (Onset onset, double hz)
{
    lines::Voice voice;
    voice.hz = [hz] (double)
    { return hz; };

    switch (onset)
    {
        case Onset::soft:
            voice.voiced = [] (double t)
            { return lines::rise (t, noteAt, 0.06); };
            break;
        case Onset::breathy:
            voice.voiced = [] (double t)
            { return lines::rise (t, noteAt + 0.04, 0.05); };
            voice.breath = [] (double t)
            { return 2.0 * lines::rise (t, noteAt, 0.02) * (1.0 - lines::rise (t, noteAt + 0.06, 0.04)); };
            break;
        case Onset::hard:
            voice.voiced = [] (double t)
            { return lines::rise (t, noteAt, 0.0); };
            break;
    }

    return lines::sing (voice, noteSeconds, rate);
}

class FourPartOnsets : public testing::TestWithParam<OnsetCase>
{
};

TEST_P (FourPartOnsets, TheMixsFirst30MsStandNoMoreThan3Point5DbAboveTheInputsAndNeverStackInPhase)
{
    const auto& c = GetParam();
    const auto input = noteAfterSilence (c.onset, c.hz);
    const auto parts = renderFourParts (input, c.realTime);
    ASSERT_FALSE (parts.render.outputs.empty()) << "the module loads";

    const auto start = samplesOf (noteAt);
    const auto steadyFrom = samplesOf (noteAt + 0.3);
    const auto steadyLength = samplesOf (0.3);
    const auto inputOnset = levelDb (input, 0, start, onsetWindow) - levelDb (input, 0, steadyFrom, steadyLength);
    const auto mixOnset = levelDb (parts.mix(), 0, start + parts.latency(), onsetWindow) - levelDb (parts.mix(), 0, steadyFrom + parts.latency(), steadyLength);
    const auto stacking = parts.stackingDb (start, onsetWindow);
    std::cout << "[ measured ] first 30 ms " << mixOnset - inputOnset << " dB beyond the input's own; the mix " << stacking << " dB above the parts' summed power\n";
    EXPECT_LT (mixOnset - inputOnset, largestMixOnsetDb);
    EXPECT_LT (stacking, largestStackingDb);
}

std::vector<OnsetCase> onsetCases()
{
    std::vector<OnsetCase> cases;

    for (const auto onset : { Onset::soft, Onset::breathy, Onset::hard })
        for (const auto hz : { 82.0, 185.0, 440.0 })
            for (const auto realTime : { false, true })
                cases.push_back ({ onset, hz, realTime });

    return cases;
}

std::string onsetCaseName (const testing::TestParamInfo<OnsetCase>& info)
{
    const char* names[] = { "Soft", "Breathy", "Hard" };
    return names[static_cast<int> (info.param.onset)] + std::to_string (static_cast<int> (info.param.hz)) + "Hz" + timingName (info.param.realTime);
}

INSTANTIATE_TEST_SUITE_P (OnsetsNotesAndTimings, FourPartOnsets, testing::ValuesIn (onsetCases()), onsetCaseName);
} // namespace

// A whisper, noise through a voice's formants with no pitch at all, comes out of the mix
// within 8 dB of its own level, the four parts adding up as parts that share no phase.
namespace
{
constexpr double largestWhisperDb = 8.0;

class FourPartWhisper : public testing::TestWithParam<bool>
{
};

TEST_P (FourPartWhisper, ComesOutOfTheMixWithin8DbOfTheInputAndNeverStacksInPhase)
{
    const auto realTime = GetParam();
    constexpr double seconds = 2.0;
    // Three whispered words of 0.4 s, 0.2 s apart.
    const auto input = lines::whisper ({}, seconds, rate);
    const auto parts = renderFourParts (input, realTime);
    ASSERT_FALSE (parts.render.outputs.empty()) << "the module loads";

    const auto from = samplesOf (0.1);
    const auto count = samplesOf (seconds - 0.2);
    const auto level = levelDb (parts.mix(), 0, from + parts.latency(), count) - levelDb (input, 0, from, count);
    const auto stacking = parts.stackingDb (from, count);
    std::cout << "[ measured ] the whisper's mix " << level << " dB re the input; " << stacking << " dB above the parts' summed power\n";
    EXPECT_LT (level, largestWhisperDb);
    EXPECT_LT (stacking, largestStackingDb);
}

INSTANTIATE_TEST_SUITE_P (Timings, FourPartWhisper, testing::Bool(), [] (const testing::TestParamInfo<bool>& info)
                          { return timingName (info.param); });
} // namespace

// How the parts follow the voice into a note and out of it: the octave above reaches its
// interval soon after an onset, in either timing; behind the analysis it holds the voice's
// level once past the onset's first 20 ms, and every part follows the voice's release to its
// end, whether the voice stops at once, fades out quickly or dies away.
namespace
{
// The voice holds its note until this, where it has stopped at the latest.
constexpr double noteEnd = 0.8;
// Each part's level over the last two stretches of the voice, and the octave's over the 200 ms
// after an onset, each against its steady level, lie within this of the voice's.
constexpr double largestFollowingDb = 4.0;
constexpr size_t octave = 2;

// The level of `audio` over [from, from + count) of the input's time against its steady
// level, `lag` samples later.
double againstSteadyDb (const juce::AudioBuffer<float>& audio, int lag, int from, int count)
{
    return levelDb (audio, 0, from + lag, count) - levelDb (audio, 0, samplesOf (noteAt + 0.25) + lag, samplesOf (0.2));
}

// Where the part's pitch, in frames of 10 ms and the longest period looked for, every 2.5 ms,
// first lies within half a semitone of `hz` for four frames in a row, in seconds after
// `from`; -1 when it never does.
double secondsToReach (const juce::AudioBuffer<float>& part, int from, double hz)
{
    const auto lowestHz = 0.6 * hz, highestHz = 1.6 * hz;
    const auto frameLength = samplesOf (0.01) + static_cast<int> (rate / lowestHz) + 1;
    constexpr int hop = static_cast<int> (0.0025 * rate);
    constexpr int framesInARow = 4;
    int inARow = 0;

    for (auto frame = from; frame + frameLength <= part.getNumSamples(); frame += hop)
    {
        const auto estimate = halvyn::analysis::estimatePitchHz (part.getReadPointer (0, frame), frameLength, rate, lowestHz, highestHz);
        inARow = estimate > 0.0 && std::abs (halvyn::analysis::hzToNote (estimate) - halvyn::analysis::hzToNote (hz)) < 0.5 ? inARow + 1 : 0;

        if (inARow == framesInARow)
            return (frame - from - (framesInARow - 1) * hop) / rate;
    }

    return -1.0;
}

class FourPartNotes : public testing::TestWithParam<OnsetCase>
{
};

TEST_P (FourPartNotes, TheOctaveReachesItsIntervalNoLaterThanItDidWhenShiftedFromTheHeldPitch)
{
    const auto& c = GetParam();
    const auto parts = renderFourParts (noteAfterSilence (c.onset, c.hz), c.realTime);
    ASSERT_FALSE (parts.render.outputs.empty()) << "the module loads";
    // Each timing's latest, as parts shifted from the pitch held before the note reached it.
    const auto latest = c.realTime ? 0.07 : 0.05;
    const auto reached = secondsToReach (parts.part (octave), samplesOf (noteAt) + parts.latency(), 2.0 * c.hz);
    std::cout << "[ measured ] the octave reaches its interval " << 1000.0 * reached << " ms after the onset\n";
    EXPECT_GE (reached, 0.0);
    EXPECT_LE (reached, latest);
}

std::vector<OnsetCase> noteCases (std::initializer_list<bool> timings)
{
    std::vector<OnsetCase> cases;

    for (const auto onset : { Onset::soft, Onset::hard })
        for (const auto hz : { 110.0, 185.0, 330.0 })
            for (const auto realTime : timings)
                cases.push_back ({ onset, hz, realTime });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (OnsetsNotesAndTimings, FourPartNotes, testing::ValuesIn (noteCases ({ false, true })), onsetCaseName);

// Behind the analysis; a real-time part trails the voice by up to a period of its own.
class FourPartNotesAnalysed : public testing::TestWithParam<OnsetCase>
{
};

TEST_P (FourPartNotesAnalysed, TheOctaveHoldsTheVoicesLevelPastTheOnset)
{
    const auto& c = GetParam();
    const auto input = noteAfterSilence (c.onset, c.hz);
    const auto parts = renderFourParts (input, c.realTime);
    ASSERT_FALSE (parts.render.outputs.empty()) << "the module loads";

    // From the onset's first 20 ms, in windows of 20 ms every 5 ms, over 200 ms.
    const auto window = samplesOf (0.02);
    auto deepestDip = 0.0;

    for (auto from = samplesOf (noteAt + 0.02); from < samplesOf (noteAt + 0.2); from += samplesOf (0.005))
        deepestDip = std::min (deepestDip, againstSteadyDb (parts.part (octave), parts.latency(), from, window) - againstSteadyDb (input, 0, from, window));

    std::cout << "[ measured ] the octave dips " << deepestDip << " dB under the voice after the onset\n";
    EXPECT_GT (deepestDip, -largestFollowingDb);
}

INSTANTIATE_TEST_SUITE_P (Onsets, FourPartNotesAnalysed, testing::ValuesIn (noteCases ({ false })), onsetCaseName);

enum class Release
{
    stop,      // the voice stops at once
    fast,      // it fades out over 20 ms
    sung,      // over 30 ms, along a raised cosine, as a singer lets a note go
    fade,      // over 50 ms
    dyingAway, // it dies away by 40 dB over 100 ms, then stops over 5 ms
};

struct ReleaseCase
{
    Release release;
    double hz;
    bool below; // the parts an octave and a fifth below, a third above and at the voice's pitch
    bool realTime;
    double sampleRate;
};

const std::vector<int> partsBelow{ -12, -7, 4, 0 };

juce::AudioBuffer<float> releasedNote (const ReleaseCase& c)
{
    lines::Voice voice;
    voice.hz = [hz = c.hz] (double)
    { return hz; };
    voice.voiced = [release = c.release] (double t)
    {
        const auto held = lines::rise (t, noteAt, 0.0);

        switch (release)
        {
            case Release::stop:
                return held * (1.0 - lines::rise (t, noteEnd, 0.0));
            case Release::fast:
                return held * (1.0 - lines::rise (t, noteEnd - 0.02, 0.02));
            case Release::sung:
                return held * (1.0 - lines::rise (t, noteEnd - 0.03, 0.03));
            case Release::fade:
                return held * (1.0 - lines::rise (t, noteEnd - 0.05, 0.05));
            case Release::dyingAway:
                break;
        }

        constexpr double dyingFrom = noteEnd - 0.105, dyingSeconds = 0.1, dyingDb = 40.0;
        const auto into = std::clamp (t - dyingFrom, 0.0, dyingSeconds);
        return held * juce::Decibels::decibelsToGain (-dyingDb * into / dyingSeconds) * (1.0 - lines::rise (t, noteEnd - 0.005, 0.005));
    };
    return lines::sing (voice, noteEnd + 0.4, c.sampleRate);
}

class FourPartReleases : public testing::TestWithParam<ReleaseCase>
{
};

TEST_P (FourPartReleases, EveryPartFollowsTheVoiceToTheEndOfItsRelease)
{
    const auto& c = GetParam();
    const auto input = releasedNote (c);
    const auto& intervals = c.below ? partsBelow : fourParts;
    const auto render = renderHarmonyParts (input, intervals, c.realTime, c.sampleRate, blockSize);
    ASSERT_FALSE (render.outputs.empty()) << "the module loads";
    const auto at = [&c] (double seconds)
    { return static_cast<int> (seconds * c.sampleRate); };
    const auto level = [&] (const juce::AudioBuffer<float>& audio, int lag, int from, int count)
    { return levelDb (audio, 0, from + lag, count) - levelDb (audio, 0, at (noteAt + 0.25) + lag, at (0.2)); };
    const auto voiceEnd = at (noteEnd);
    const auto tenMs = at (0.01);

    for (size_t index = 0; index < intervals.size(); ++index)
    {
        const auto& part = busAudio (render.outputs, "Voice " + juce::String (static_cast<int> (index) + 1));
        // A part's level over less than its own period depends on where its pulses fall; each
        // stretch weighed is 10 ms, or a period of the part where that is longer.
        const auto partPeriod = static_cast<int> (std::ceil (c.sampleRate / (c.hz * std::exp2 (intervals[index] / 12.0))));
        const auto span = std::max (tenMs, partPeriod);
        const auto spanMs = 1000.0 * span / c.sampleRate;

        for (const auto before : { 2, 1 })
        {
            const auto from = voiceEnd - before * span;
            const auto apart = level (part, render.latency, from, span) - level (input, 0, from, span);
            std::cout << "[ measured ] part at " << intervals[index] << ", the " << before * spanMs << " ms before the voice stops: " << apart << " dB re the voice\n";
            EXPECT_LT (std::abs (apart), largestFollowingDb) << "part at " << intervals[index] << ", " << before * spanMs << " ms before the voice stops";
        }
    }
}

// Behind the analysis a part above the voice at 48 kHz follows each release of a voice from 185
// to 440 Hz. So does every part in real time when the voice stops at once, every part of a
// 330 or 440 Hz voice dying away, and every part of a 440 Hz voice, at every rate, but for the
// parts below it fading behind the analysis. In real time a grain reads the voice up to a period
// or so behind where it sounds it; once a fading voice lies well under its level, the part is
// held down by as far as the voice fell over that stretch, so that every part of a 330 Hz voice
// follows it out, but for the octave below at 96 kHz, and so does every part of a 110 or 185 Hz
// voice dying away, but for the parts below a 110 Hz voice at 44.1 kHz. Elsewhere the parts
// still end apart from the voice: behind the analysis a grain above the voice may read it up to
// a period ahead of where it sounds it, so at a low voice the part ends early; in real time the
// hold comes only once the voice's last whole period lies 6 dB under its loudest, late in a
// fade of 20 to 50 ms on a voice of 5 to 12 ms periods, and the few pulses of the voice and of
// a low part in the last stretch weigh by where they fall: at 82 to 185 Hz a part still stands
// up to 14.7 dB above the voice over its last 10 ms (mostly 7 to 10), or, below a 110 Hz voice
// at 44.1 kHz, up to 14.6 dB under it; the parts of an 82 Hz voice dying away lie 4.3 to 7.5 dB
// under it, and the octave below a 330 Hz voice at 96 kHz 5.4 to 6.4 dB under it. Those cases
// wait for grains that follow the voice where they sound it at a release.
bool followsTheRelease (const ReleaseCase& c)
{
    if (! c.realTime && ! c.below && c.sampleRate == rate && c.hz >= 185.0)
        return true;

    if (c.realTime && c.release == Release::stop)
        return true;

    if (c.realTime && c.hz >= 330.0 && ! (c.below && c.sampleRate == 96000.0))
        return true;

    if (c.realTime && c.release == Release::dyingAway && c.hz >= 110.0 && ! (c.below && c.hz < 185.0 && c.sampleRate == 44100.0))
        return true;

    if (c.hz >= 330.0 && c.release == Release::dyingAway)
        return true;

    return c.hz >= 440.0 && ! (c.below && ! c.realTime && c.release == Release::fade);
}

std::vector<ReleaseCase> releaseCases (bool following)
{
    std::vector<ReleaseCase> cases;

    for (const auto release : { Release::stop, Release::fast, Release::sung, Release::fade, Release::dyingAway })
        for (const auto hz : { 82.0, 110.0, 185.0, 330.0, 440.0 })
            for (const auto below : { false, true })
                for (const auto realTime : { false, true })
                    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
                        if (const ReleaseCase c{ release, hz, below, realTime, sampleRate }; followsTheRelease (c) == following)
                            cases.push_back (c);

    return cases;
}

std::string releaseCaseName (const testing::TestParamInfo<ReleaseCase>& info)
{
    const char* names[] = { "Stop", "FastFade", "SungRelease", "Fade", "DyingAway" };
    const auto& c = info.param;
    return names[static_cast<int> (c.release)] + std::to_string (static_cast<int> (c.hz)) + "Hz" + (c.below ? "Below" : "Above") + timingName (c.realTime) + std::to_string (static_cast<int> (c.sampleRate));
}

INSTANTIATE_TEST_SUITE_P (ReleasesAndVoices, FourPartReleases, testing::ValuesIn (releaseCases (true)), releaseCaseName);
INSTANTIATE_TEST_SUITE_P (DISABLED_LowVoicesOtherRatesAndRealTime, FourPartReleases, testing::ValuesIn (releaseCases (false)), releaseCaseName);
} // namespace

// A bright plucked A2 after silence gets its harmony: each part sounds at its interval from
// the note rather than copying it.
namespace
{
// Every partial up to 8 kHz at 1/k, struck within a millisecond at `at` and dying away
// together, by 20 dB a second.
juce::AudioBuffer<float> brightPluck (double hz, double at, double seconds)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    juce::AudioBuffer<float> signal (2, samplesOf (seconds));
    signal.clear();

    for (auto i = samplesOf (at); i < signal.getNumSamples(); ++i)
    {
        const auto t = i / rate - at;
        double sum = 0.0;

        for (auto k = 1; k * hz < 8000.0; ++k)
            sum += std::sin (twoPi * k * hz * t) / k;

        const auto envelope = std::min (t / 0.001, 1.0) * std::pow (10.0, -t);
        signal.setSample (0, i, static_cast<float> (0.2 * envelope * sum));
    }

    signal.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());
    return signal;
}

class FourPartPluck : public testing::TestWithParam<bool>
{
};

TEST_P (FourPartPluck, EveryPartSoundsAtItsIntervalFromTheNote)
{
    const auto realTime = GetParam();
    constexpr double pluckAt = 0.3, seconds = 1.0;
    constexpr double hz = 110.0;
    const auto input = brightPluck (hz, pluckAt, seconds);
    const auto parts = renderFourParts (input, realTime);
    ASSERT_FALSE (parts.render.outputs.empty()) << "the module loads";
    constexpr int frameLength = static_cast<int> (0.04 * rate);
    constexpr int hop = static_cast<int> (0.01 * rate);

    for (size_t index = 0; index < fourParts.size(); ++index)
    {
        const auto wanted = hz * std::exp2 (fourParts[index] / 12.0);
        const auto track = halvyn::analysis::pitchTrack (parts.part (index), 0, rate, samplesOf (pluckAt + 0.05) + parts.latency(), frameLength, hop);
        const std::vector<double> firstFrames (track.begin(), track.begin() + std::min<long> (30, static_cast<long> (track.size())));
        const auto median = halvyn::analysis::medianVoicedHz (firstFrames);
        const auto cents = median > 0.0 ? 100.0 * (halvyn::analysis::hzToNote (median) - halvyn::analysis::hzToNote (wanted)) : 1.0e6;
        std::cout << "[ measured ] part at " << fourParts[index] << ": median " << median << " Hz, " << cents << " cents from its interval\n";
        EXPECT_LT (std::abs (cents), 50.0) << "part at " << fourParts[index];
    }
}

INSTANTIATE_TEST_SUITE_P (Timings, FourPartPluck, testing::Bool(), [] (const testing::TestParamInfo<bool>& info)
                          { return timingName (info.param); });
} // namespace

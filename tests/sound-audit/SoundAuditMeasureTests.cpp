#include "Figures.h"
#include "LowVoiceTable.h"
#include "RenderDriver.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"
#include "measures/Clicks.h"
#include "measures/Coherence.h"
#include "measures/Identity.h"
#include "measures/LevelMeasures.h"
#include "measures/PitchMeasures.h"
#include "measures/PlayedParts.h"
#include "measures/VoiceComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace halvyn::audit;

// Each of the audit's measures finds a fault of its kind planted in a small fixture (a sung
// voice and two parts above it), and none of them finds anything in the clean fixture.
namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 1.3;
constexpr double onset = 0.1, releaseEnd = 1.0, releaseLength = 0.03;
constexpr double vibrato = 0.35, vibratoHz = 5.5, note = 57.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct Plan
{
    double lateSeconds = 0.0;  // the first part's pitch follows the voice's this late
    double offCents = 0.0;     // the first part lies this far off its interval
    double earlyRelease = 0.0; // the first part's release ends this much before the voice's
    bool copies = false;       // the second part is a copy of the first
    bool carriesVoice = false; // the first part carries the voice itself, 20 dB down
};

// A voice of the fixture at `semitones` from the voice, its pitch `late` seconds behind.
juce::AudioBuffer<float> sung (double semitones, double late, double releaseAt)
{
    halvyn::voicelines::Voice v;
    v.hz = [semitones, late] (double t)
    { return halvyn::voicelines::noteToHz (note + semitones + vibrato * std::sin (twoPi * vibratoHz * (t - late))); };
    v.voiced = [releaseAt] (double t)
    { return halvyn::voicelines::rise (t, onset, 0.005) * (1.0 - halvyn::voicelines::rise (t, releaseAt - releaseLength, releaseLength)); };
    auto audio = halvyn::voicelines::sing (v, seconds, rate);
    audio.setSize (1, audio.getNumSamples(), true);
    return audio;
}

struct Fixture
{
    juce::AudioBuffer<float> voice, first, second, mix, otherBlocks;
    double firstInterval = 7.0;
};

constexpr float voiceUnderPart = 0.1f;

Fixture make (const Plan& plan)
{
    Fixture f;
    f.voice = sung (0.0, 0.0, releaseEnd);
    f.first = sung (f.firstInterval + plan.offCents / 100.0, plan.lateSeconds, releaseEnd - plan.earlyRelease);
    if (plan.carriesVoice)
        f.first.addFrom (0, 0, f.voice, 0, 0, f.voice.getNumSamples(), voiceUnderPart);

    f.second = plan.copies ? f.first : sung (4.0, 0.0, releaseEnd);
    f.mix = f.first;
    f.mix.addFrom (0, 0, f.second, 0, 0, f.second.getNumSamples());
    f.otherBlocks = f.mix;
    return f;
}

// What the measures find in a fixture, each against the limit past which it is a fault.
struct Found
{
    bool late = false, off = false, hole = false, click = false, inPhase = false, earlyRelease = false, differs = false, carriesVoice = false;
};

constexpr double voiceComponentDb = -30.0;
constexpr double lateMs = 10.0, offCents = 10.0, inPhaseShareLimit = 0.5, mixExcessLimitDb = 2.0, releaseLimitDb = -10.0;

Found measure (const Fixture& f)
{
    Found found;
    const auto voice = pitchContour (f.voice.getReadPointer (0), f.voice.getNumSamples(), rate);
    const auto part = pitchContour (f.first.getReadPointer (0), f.first.getNumSamples(), rate);
    found.late = std::abs (contourLagMs (voice, part, f.firstInterval)) > lateMs;
    found.off = intervalError (voice, part, f.firstInterval).medianCents > offCents;
    found.hole = gapsIn (f.first, rate).count > 0 || gapsIn (f.mix, rate).count > 0;
    found.click = clicksIn (f.first, rate).loudestDb > clickFrameDb || clicksIn (f.mix, rate).loudestDb > clickFrameDb;
    found.inPhase = inPhaseShare (f.first, f.second, 0) > inPhaseShareLimit || mixExcessDb (f.mix, { &f.first, &f.second }).medianDb > mixExcessLimitDb;
    found.earlyRelease = releaseLevelDb (f.first, 0, f.voice, rate, releaseEnd, 0.01) < releaseLimitDb;
    found.differs = largestDifferenceDb (f.mix, f.otherBlocks) > identicalDb;
    const std::vector<float> first (f.first.getReadPointer (0), f.first.getReadPointer (0) + f.first.getNumSamples());
    found.carriesVoice = voicePitchComponentDb (first, voice, f.firstInterval, rate) > voiceComponentDb;
    return found;
}

struct FaultCase
{
    const char* name;
    std::function<void (Plan&)> plan;          // a fault of the part's making
    std::function<void (Fixture&)> afterwards; // a fault put into the rendered fixture
    bool Found::*finding;
};

void PrintTo (const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

void keep (Plan&) {}
void leave (Fixture&) {}

constexpr int holeLength = 17;
constexpr float stepHeight = 0.05f;

const FaultCase faults[] = {
    { "PitchFollowsLate", [] (Plan& p)
      { p.lateSeconds = 0.05; },
      leave,
      &Found::late },
    { "PartOffItsInterval", [] (Plan& p)
      { p.offCents = 30.0; },
      leave,
      &Found::off },
    { "HoleOf17Samples", keep, [] (Fixture& f)
      {
          const auto at = static_cast<int> (0.5 * rate);
          f.first.clear (0, at, holeLength);
          f.mix.clear (0, at, holeLength);
      },
      &Found::hole },
    { "StepThatClicks", keep, [] (Fixture& f)
      {
          const auto at = static_cast<int> (0.6 * rate);
          for (int i = at; i < f.first.getNumSamples(); ++i)
              f.first.setSample (0, i, f.first.getSample (0, i) + stepHeight);
      },
      &Found::click },
    { "PartsThatAreInPhaseCopies", [] (Plan& p)
      { p.copies = true; },
      leave,
      &Found::inPhase },
    { "ReleaseCut20msEarly", [] (Plan& p)
      { p.earlyRelease = 0.02; },
      leave,
      &Found::earlyRelease },
    { "RenderDiffersAtAnotherBlockSize", keep, [] (Fixture& f)
      { f.otherBlocks.setSample (0, static_cast<int> (0.7 * rate), f.otherBlocks.getSample (0, static_cast<int> (0.7 * rate)) + 1.0e-4f); },
      &Found::differs },
    { "PartCarryingTheVoicesOwnPitch", [] (Plan& p)
      { p.carriesVoice = true; },
      leave,
      &Found::carriesVoice },
};

class PlantedFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P (PlantedFault, IsFoundByItsMeasure)
{
    const auto& c = GetParam();
    Plan plan;
    c.plan (plan);
    auto fixture = make (plan);
    c.afterwards (fixture);
    EXPECT_TRUE (measure (fixture).*c.finding);
}

INSTANTIATE_TEST_SUITE_P (Faults, PlantedFault, testing::ValuesIn (faults), [] (const testing::TestParamInfo<FaultCase>& info)
                          { return std::string (info.param.name); });

TEST (CleanFixture, NoMeasureFindsAFault)
{
    const auto fixture = make ({});
    const auto found = measure (fixture);

    for (const auto& c : faults)
        EXPECT_FALSE (found.*c.finding) << c.name;
}

// A part far below its voice is made of grains that stand apart, silent between them once a
// period of its note: that is its waveform where the note is played, and a hole where none is.
// A release cut where the next note begins is no hole once it has faded by 55 dB, and is one
// while it still sounds 20 dB down. A hole in a sung part is found where its note is played.
constexpr double grainNote = 48.0;
constexpr int grainLength = 290;
constexpr double grainCarrierHz = 660.0;

juce::AudioBuffer<float> grainsStandingApart()
{
    const auto period = rate / halvyn::voicelines::noteToHz (grainNote);
    juce::AudioBuffer<float> audio (1, static_cast<int> (0.5 * rate));
    audio.clear();

    for (auto start = 0.05 * rate; start + grainLength < 0.45 * rate; start += period)
        for (int k = 0; k < grainLength; ++k)
        {
            const auto i = static_cast<int> (start) + k;
            const auto window = std::pow (std::sin (juce::MathConstants<double>::pi * k / grainLength), 2.0);
            audio.setSample (0, i, static_cast<float> (0.5 * window * std::sin (twoPi * grainCarrierHz * i / rate)));
        }

    return audio;
}

// A tone that fades by `fadeDb` over 20 ms, falls silent for a few samples and starts again.
juce::AudioBuffer<float> releaseCutBy (double fadeDb)
{
    constexpr double fadeFrom = 0.2, fadeSeconds = 0.02, toneHz = 220.0;
    constexpr int silence = 20;
    const auto cut = static_cast<int> ((fadeFrom + fadeSeconds) * rate);
    juce::AudioBuffer<float> audio (1, static_cast<int> (0.4 * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        const auto fade = std::clamp ((t - fadeFrom) / fadeSeconds, 0.0, 1.0);
        const auto gain = i < cut ? std::pow (10.0, fadeDb * fade / 20.0) : (i < cut + silence ? 0.0 : 1.0);
        audio.setSample (0, i, static_cast<float> (0.5 * gain * std::sin (twoPi * toneHz * t)));
    }

    return audio;
}

juce::AudioBuffer<float> sungPartWithHole()
{
    auto audio = sung (7.0, 0.0, releaseEnd);
    audio.clear (0, static_cast<int> (0.5 * rate), holeLength);
    return audio;
}

struct GapCase
{
    const char* name;
    juce::AudioBuffer<float> (*make)();
    double playedNote; // the note played over the render, or none when not a number
    bool found;
};

// A note high enough that a drop-out of 2 ms spans five of its periods: the falls inside the
// drop-out must not be taken for the part's own falls a period apart.
constexpr double highNote = 96.0;

juce::AudioBuffer<float> highToneWithHoleOf2ms()
{
    juce::AudioBuffer<float> audio (1, static_cast<int> (0.4 * rate));
    const auto hz = halvyn::voicelines::noteToHz (highNote);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, static_cast<float> (0.5 * std::sin (twoPi * hz * i / rate)));

    audio.clear (0, static_cast<int> (0.2 * rate), static_cast<int> (0.002 * rate));
    return audio;
}

const GapCase gapCases[] = {
    { "GrainsApartUnderTheirNote", grainsStandingApart, grainNote, false },
    { "GrainsApartWithNoNotePlayed", grainsStandingApart, std::numeric_limits<double>::quiet_NaN(), true },
    { "GrainsApartUnderAnotherNote", grainsStandingApart, grainNote + 7.0, true },
    { "ReleaseFadedBy55dBCut", []
      { return releaseCutBy (-55.0); },
      std::numeric_limits<double>::quiet_NaN(),
      false },
    { "ReleaseFadedBy20dBCut", []
      { return releaseCutBy (-20.0); },
      std::numeric_limits<double>::quiet_NaN(),
      true },
    { "HoleInASungPartUnderItsNote", sungPartWithHole, note + 7.0, true },
    { "HoleOf2msUnderAHighNote", highToneWithHoleOf2ms, highNote, true },
};

TEST (GapMeasure, TellsAPartsOwnSilencesAndFadedReleasesFromHoles)
{
    for (const auto& c : gapCases)
    {
        const auto audio = c.make();
        std::vector<PlayedPeriod> notes;

        if (! std::isnan (c.playedNote))
            notes.push_back ({ 0, audio.getNumSamples(), rate / halvyn::voicelines::noteToHz (c.playedNote) });

        EXPECT_EQ (gapsIn (audio, rate, notes).count > 0, c.found) << c.name;
    }
}

// A line still sounding when the render stops ends on a step to silence that only the
// render's edge makes; a step a frame before the end is the module's and is found.
TEST (ClickMeasure, TellsTheRendersEdgeFromAClickBeforeIt)
{
    const auto voice = sung (0.0, 0.0, seconds + 1.0);
    EXPECT_LT (clicksIn (voice, rate).loudestDb, clickFrameDb);

    auto stepped = voice;
    const auto at = voice.getNumSamples() - static_cast<int> (0.01 * rate);
    for (int i = at; i < stepped.getNumSamples(); ++i)
        stepped.setSample (0, i, stepped.getSample (0, i) + stepHeight);

    EXPECT_GT (clicksIn (stepped, rate).loudestDb, clickFrameDb);
}

// A drop-out on one channel of a stereo part is heard though the other channel sounds on;
// one on both channels at once is one hole.
juce::AudioBuffer<float> stereoPartWithHoles (bool left, bool right, bool apart)
{
    auto audio = sung (7.0, 0.0, releaseEnd);
    audio.setSize (2, audio.getNumSamples(), true);
    audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
    audio.applyGain (1, 0, audio.getNumSamples(), 0.5f); // the part lies to the left

    const auto at = static_cast<int> (0.5 * rate);
    if (left)
        audio.clear (0, at, holeLength);
    if (right)
        audio.clear (1, apart ? at + static_cast<int> (0.1 * rate) : at, holeLength);

    return audio;
}

TEST (GapMeasure, FindsAHoleOnEitherChannelOfAStereoPart)
{
    const struct
    {
        const char* name;
        bool left, right, apart;
        int count;
    } cases[] = {
        { "NoHole", false, false, false, 0 },
        { "HoleOnTheLouderChannel", true, false, false, 1 },
        { "HoleOnTheQuieterChannelOnly", false, true, false, 1 },
        { "HoleOnBothChannelsAtOnce", true, true, false, 1 },
        { "HolesOnEachChannelApart", true, true, true, 2 },
    };

    for (const auto& c : cases)
    {
        const auto audio = stereoPartWithHoles (c.left, c.right, c.apart);
        EXPECT_EQ (gapsIn (audio, rate, { { 0, audio.getNumSamples(), rate / halvyn::voicelines::noteToHz (note + 7.0) } }).count, c.count) << c.name;
    }
}

// A click is heard against what sounds around it. A stereo part that ends in a long quiet
// release, or whose tone turns dark and soft halfway, can hold a click that lies far under
// the render's peak yet stands well out of what sounds with it.
constexpr double quietFrom = 0.6;

juce::AudioBuffer<float> stereoVoice()
{
    halvyn::voicelines::Voice v;
    v.hz = [] (double t)
    { return halvyn::voicelines::noteToHz (note + vibrato * std::sin (twoPi * vibratoHz * t)); };
    v.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, onset, 0.005); };
    return halvyn::voicelines::sing (v, seconds, rate);
}

// The voice 35 dB down from `quietFrom` on, as a long release leaves it.
juce::AudioBuffer<float> quietRelease()
{
    auto audio = stereoVoice();
    const auto from = static_cast<int> (quietFrom * rate);
    audio.applyGainRamp (from, static_cast<int> (0.05 * rate), 1.0f, 0.0178f);
    audio.applyGain (from + static_cast<int> (0.05 * rate), audio.getNumSamples() - from - static_cast<int> (0.05 * rate), 0.0178f);
    return audio;
}

// The voice turning, over 50 ms from `quietFrom`, to itself through a low pass at 1.5 kHz
// 25 dB down, as a dark tone setting leaves it.
juce::AudioBuffer<float> darkAfterwards()
{
    auto audio = stereoVoice();
    const auto from = quietFrom * rate, turn = 0.05 * rate;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto dark = halvyn::analysis::sincFiltered (audio.getReadPointer (channel), audio.getNumSamples(), rate, 1500.0, 255, false);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto a = static_cast<float> (halvyn::voicelines::rise (i, from, turn));
            audio.setSample (channel, i, (1.0f - a) * audio.getSample (channel, i) + a * 0.056f * dark[static_cast<size_t> (i)]);
        }
    }

    return audio;
}

// A step on the right channel alone, at `at` seconds, of `height` re the render's peak.
void stepOnTheRight (juce::AudioBuffer<float>& audio, double at, float height)
{
    const auto step = height * audio.getMagnitude (0, audio.getNumSamples());

    for (int i = static_cast<int> (at * rate); i < audio.getNumSamples(); ++i)
        audio.setSample (1, i, audio.getSample (1, i) + step);
}

TEST (ClickMeasure, FindsAClickAgainstTheQuietLevelAroundIt)
{
    constexpr float smallStep = 0.001f; // -60 dB re the peak: far less above the band
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> (*make)();
    } fixtures[] = { { "QuietRelease", quietRelease }, { "DarkAfterwards", darkAfterwards } };

    for (const auto& f : fixtures)
    {
        const auto clean = f.make();
        EXPECT_LT (clicksIn (clean, rate).loudestDb, clickFrameDb) << f.name;

        auto clicked = clean;
        stepOnTheRight (clicked, 0.9, smallStep);
        // Against the render's peak the click lies under the limit...
        const auto edge = static_cast<int> (0.01 * rate);
        EXPECT_LT (halvyn::analysis::clicksAbove (clicked, rate, clickBandHz, 383, clickFrameDb, edge, clicked.getNumSamples() - edge, edge).loudestDb, clickFrameDb) << f.name;
        // ...and against what sounds around it, well above.
        EXPECT_GT (clicksIn (clicked, rate).loudestDb, clickFrameDb) << f.name;
        EXPECT_GT (clicksIn (clicked, rate).frames, 0) << f.name;
    }
}

// The audit's pitch estimator reads a high line and the parts above it at their own octave in
// every frame, at every rate: one frame in ten read an octave off puts the 90th percentile of
// a part's error at 1,200 cents, where no fault can be seen. A part off its interval, or one
// that slips an octave down in a quarter of its frames, is found.
constexpr double highVibrato = 0.35;

double highLineNote (double t)
{
    const double notes[] = { 72, 76, 79, 81, 74 };
    const auto k = std::min (static_cast<size_t> (t / 0.3), std::size (notes) - 1);
    const auto before = notes[k > 0 ? k - 1 : 0];
    return before + (notes[k] - before) * halvyn::voicelines::rise (t - 0.3 * static_cast<double> (k), 0.0, 0.04) + highVibrato * std::sin (twoPi * vibratoHz * t);
}

// The high line at `semitones` from it, on both channels, the right 6 dB down; an octave up
// down over 0.12 s of every 0.4 s when `slips`.
juce::AudioBuffer<float> highLine (double semitones, double sampleRate, bool slips = false)
{
    halvyn::voicelines::Voice v;
    v.hz = [semitones, slips] (double t)
    {
        const auto slip = slips && std::fmod (t, 0.4) < 0.12 ? -12.0 : 0.0;
        return halvyn::voicelines::noteToHz (highLineNote (t) + semitones + slip);
    };
    v.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.05, 0.005); };
    auto audio = halvyn::voicelines::sing (v, 1.6, sampleRate);
    audio.applyGain (1, 0, audio.getNumSamples(), 0.5f);
    return audio;
}

std::vector<float> channelsAveraged (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> mono (static_cast<size_t> (audio.getNumSamples()));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        mono[static_cast<size_t> (i)] = 0.5f * (audio.getSample (0, i) + audio.getSample (1, i));

    return mono;
}

PitchContour contourOf (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto mono = channelsAveraged (audio);
    return pitchContour (mono.data(), static_cast<int> (mono.size()), sampleRate);
}

TEST (PitchMeasure, ReadsAHighLineAndThePartsAboveItAtTheirOwnOctave)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto voice = contourOf (highLine (0.0, sampleRate), sampleRate);
        int voiced = 0;

        for (size_t k = 0; k < voice.hz.size(); ++k)
        {
            if (voice.hz[k] <= 0.0)
                continue;

            ++voiced;
            const auto truth = 100.0 * (highLineNote (static_cast<double> (k) * voice.hopSeconds) - 69.0);
            // Glides are read a little late and smeared over the window; an octave, a fifth
            // or a twelfth off is what must never be.
            EXPECT_LT (std::abs (hzToCents (voice.hz[k]) - truth), 300.0) << sampleRate << " Hz, frame " << k;
        }

        EXPECT_GT (voiced, static_cast<int> (0.9 * 1.5 / voice.hopSeconds)) << sampleRate;

        for (const auto semitones : { 3.0, 7.0, 12.0 })
        {
            const auto clean = intervalError (voice, contourOf (highLine (semitones, sampleRate), sampleRate), semitones);
            EXPECT_LT (clean.p90Cents, 10.0) << sampleRate << " Hz, +" << semitones;

            const auto off = intervalError (voice, contourOf (highLine (semitones + 0.3, sampleRate), sampleRate), semitones);
            EXPECT_GT (off.medianCents, 20.0) << sampleRate << " Hz, +" << semitones;

            const auto slipping = intervalError (voice, contourOf (highLine (semitones, sampleRate, true), sampleRate), semitones);
            EXPECT_GT (slipping.p90Cents, 600.0) << sampleRate << " Hz, +" << semitones;
        }
    }
}

// A part an octave under a bass line sounds at 32 to 56 Hz, beyond the estimator's usual
// reach: it is sought as low as the part lies, and read at its own octave there too.
double bassNote (double t)
{
    return 40.5 + 4.5 * std::cos (twoPi * 0.3 * t) + highVibrato * std::sin (twoPi * vibratoHz * t);
}

juce::AudioBuffer<float> bassLine (double semitones, double sampleRate)
{
    halvyn::voicelines::Voice v;
    v.hz = [semitones] (double t)
    { return halvyn::voicelines::noteToHz (bassNote (t) + semitones); };
    v.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.05, 0.005); };
    return halvyn::voicelines::sing (v, 1.6, sampleRate);
}

TEST (PitchMeasure, ReadsAPartUnderABassLineAtItsOwnOctave)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        const auto voice = contourOf (bassLine (0.0, sampleRate), sampleRate);
        const auto lowest = partsLowestHz (voice, -12.0);
        EXPECT_LT (lowest, 0.75 * halvyn::voicelines::noteToHz (36.0 - 12.0 - highVibrato)) << sampleRate;
        EXPECT_EQ (partsLowestHz (voice, 3.0), lowestPitchHz) << sampleRate;

        const auto mono = channelsAveraged (bassLine (-12.0, sampleRate));
        const auto part = pitchContour (mono.data(), static_cast<int> (mono.size()), sampleRate, contourFloorDb, lowest);
        const auto error = intervalError (voice, part, -12.0);
        EXPECT_GT (error.frames, static_cast<int> (0.5 * 1.5 / voice.hopSeconds)) << sampleRate;
        EXPECT_LT (error.p90Cents, 15.0) << sampleRate;

        // Sought only as low as usual, the part is not read where it lies lowest.
        const auto usual = pitchContour (mono.data(), static_cast<int> (mono.size()), sampleRate);
        EXPECT_GT (error.frames, intervalError (voice, usual, -12.0).frames + static_cast<int> (0.2 / voice.hopSeconds)) << sampleRate;
    }
}

// A part that follows a bass line's vibrato late, however well it meets the note changes: found
// by its pitch lag within notes, which neither the note changes it meets late nor a held note
// without vibrato move. Parts above and below, at 48 and 96 kHz.
constexpr double legatoGlide = 0.04;
// The estimator's frames lie 5 ms apart: a lag between them is read within about this.
constexpr double lagPrecisionMs = 2.5;

double bassLegatoNote (double t, double glideLate)
{
    constexpr double notes[] = { 36.0, 40.0, 38.0, 43.0 };
    constexpr double noteSeconds = 0.4, first = 0.1;
    const auto k = std::clamp (static_cast<int> ((t - first - glideLate) / noteSeconds), 0, 3);
    const auto from = notes[std::max (0, k - 1)];
    return from + (notes[k] - from) * halvyn::voicelines::rise (t, first + glideLate + k * noteSeconds, legatoGlide);
}

juce::AudioBuffer<float> bassLegato (double semitones, double vibratoLate, double glideLate, double vibratoDepth, double sampleRate)
{
    halvyn::voicelines::Voice v;
    v.hz = [=] (double t)
    { return halvyn::voicelines::noteToHz (bassLegatoNote (t, glideLate) + semitones + vibratoDepth * std::sin (twoPi * vibratoHz * (t - vibratoLate))); };
    v.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.05, 0.005); };
    return halvyn::voicelines::sing (v, 1.8, sampleRate);
}

TEST (PitchLagMeasure, FindsAPartThatFollowsAVibratoLateAndNothingElse)
{
    const struct
    {
        const char* name;
        double vibratoLate, glideLate, depth, lagMs; // lag not a number: none to find
    } cases[] = {
        { "FollowsAtOnce", 0.0, 0.0, vibrato, 0.0 },
        { "VibratoFollowed5msLate", 0.005, 0.0, vibrato, 5.0 },
        { "VibratoFollowed12msLate", 0.012, 0.0, vibrato, 12.0 },
        { "NoteChangesMet30msLate", 0.0, 0.03, vibrato, 0.0 },
        { "VibratoAndNoteChangesLate", 0.01, 0.01, vibrato, 10.0 },
        { "HeldWithoutVibrato", 0.01, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN() },
    };

    for (const auto sampleRate : { 48000.0, 96000.0 })
        for (const auto semitones : { 3.0, -5.0 })
        {
            const auto voice = contourOf (bassLegato (0.0, 0.0, 0.0, vibrato, sampleRate), sampleRate);

            for (const auto& c : cases)
            {
                const auto voiceNow = c.depth > 0.0 ? voice : contourOf (bassLegato (0.0, 0.0, 0.0, c.depth, sampleRate), sampleRate);
                const auto part = contourOf (bassLegato (semitones, c.vibratoLate, c.glideLate, c.depth, sampleRate), sampleRate);
                const auto lag = pitchLagWithinNotesMs (voiceNow, part, semitones);
                const auto what = std::string (c.name) + " at " + std::to_string (sampleRate) + " Hz, " + std::to_string (semitones);

                if (std::isnan (c.lagMs))
                    EXPECT_TRUE (std::isnan (lag)) << what << ": " << lag;
                else
                    EXPECT_NEAR (lag, c.lagMs, lagPrecisionMs) << what;
            }
        }
}

// A part that follows a low speaker's uneven inflections late: found within 25 ms by the
// near contour lag, above and below the voice, at 48 and 96 kHz.
juce::AudioBuffer<float> unevenSpeech (double semitones, double late, double sampleRate)
{
    constexpr double wanderCents = 40.0, lowSpeechNote = 45.0;
    halvyn::voicelines::Voice v;
    v.hz = [=] (double t)
    {
        const auto s = t - late;
        const auto wander = std::sin (twoPi * 3.1 * s) + 0.7 * std::sin (twoPi * 7.3 * s + 1.0) + 0.5 * std::sin (twoPi * 13.7 * s + 2.0);
        return halvyn::voicelines::noteToHz (lowSpeechNote + semitones + 0.01 * wanderCents * wander);
    };
    v.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.05, 0.01); };
    return halvyn::voicelines::sing (v, 1.5, sampleRate);
}

TEST (SpeechLagMeasure, FindsAPartThatFollowsUnevenInflectionsLate)
{
    for (const auto sampleRate : { 48000.0, 96000.0 })
        for (const auto semitones : { 3.0, -5.0 })
        {
            const auto voice = contourOf (unevenSpeech (0.0, 0.0, sampleRate), sampleRate);

            for (const auto lateMs : { 0.0, 5.0, 10.0, 20.0 })
            {
                const auto part = contourOf (unevenSpeech (semitones, lateMs / 1000.0, sampleRate), sampleRate);
                EXPECT_NEAR (contourLagWithinMs (voice, part, semitones, speechLagReachMs), lateMs, lagPrecisionMs) << sampleRate << " Hz, " << semitones << ", " << lateMs << " ms";
            }
        }
}

// A part that flutters on a steady whisper, its level rising and falling by 2 dB five times
// a second: found by its own 50 ms swing and by its swing against the whisper, in a quiet
// stereo part as in a loud one, while an even part of the same noise is not.
juce::AudioBuffer<float> steadyNoise (int channels, float level, double flutterDb, unsigned seed)
{
    constexpr double flutterHz = 5.0;
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    juce::AudioBuffer<float> audio (channels, static_cast<int> (1.5 * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto gain = std::pow (10.0, flutterDb * std::sin (twoPi * flutterHz * i / rate) / 20.0);
        for (int channel = 0; channel < channels; ++channel)
            audio.setSample (channel, i, static_cast<float> (level * gain * gauss (random)));
    }

    return audio;
}

TEST (SwingMeasure, FindsAPartThatFluttersOnASteadyWhisper)
{
    constexpr float loud = 0.1f, quiet = 0.001f;
    constexpr double flutterDb = 2.0, foundOverDb = 1.5;
    const auto whisper = steadyNoise (1, loud, 0.0, 1);
    const std::vector<Span> spans{ { 0.2, 1.3 } };

    for (const auto level : { loud, quiet })
    {
        const auto even = steadyNoise (2, level, 0.0, 2), fluttering = steadyNoise (2, level, flutterDb, 2);
        const auto evenOwn = ownSwingDb (even, 0, whisper, rate, spans), flutterOwn = ownSwingDb (fluttering, 0, whisper, rate, spans);
        EXPECT_GT (flutterOwn, evenOwn + foundOverDb) << level;
        EXPECT_GT (swingAgainstInputDb (fluttering, 0, whisper, rate, spans), swingAgainstInputDb (even, 0, whisper, rate, spans) + foundOverDb) << level;
        EXPECT_LT (evenOwn, 1.0) << level;
    }
}

// A part entering late at a phrase start after silence, or soft over its first 30 ms, on a low
// line begun with a 30 ms attack: found by when it comes within 10 dB of its steady level
// against when the voice does, and by its first 30 ms against steady beyond the voice's.
constexpr double lowNote = 43.0, phraseStart = 0.2, attack = 0.03;

juce::AudioBuffer<float> lowPhrase (double semitones, double late, double rise)
{
    halvyn::voicelines::Voice v;
    v.hz = [semitones] (double t)
    { return halvyn::voicelines::noteToHz (lowNote + semitones + vibrato * std::sin (twoPi * vibratoHz * t)); };
    v.voiced = [late, rise] (double t)
    { return halvyn::voicelines::rise (t, phraseStart + late, rise); };
    auto audio = halvyn::voicelines::sing (v, 0.8, rate, 0.1f);
    audio.applyGain (1, 0, audio.getNumSamples(), 0.5f);
    return audio;
}

TEST (EntryMeasure, FindsAPartThatEntersLateOrSoftAfterSilence)
{
    const struct
    {
        const char* name;
        double late, rise;
        bool lateFound, softFound;
    } cases[] = {
        { "EntersWithTheVoice", 0.0, attack, false, false },
        { "Enters40msLate", 0.04, attack, true, true },
        { "SwellsIn", 0.0, 0.12, true, true },
    };

    const auto voice = lowPhrase (0.0, 0.0, attack);
    const Span steady{ phraseStart + 0.15, phraseStart + 0.35 };

    for (const auto& c : cases)
    {
        const auto part = lowPhrase (12.0, c.late, c.rise);
        EXPECT_EQ (entryDelayMs (part, 0, voice, rate, phraseStart, steady) > 15.0, c.lateFound) << c.name;
        EXPECT_EQ (onsetExcessDb (part, 0, voice, rate, phraseStart, steady) < -6.0, c.softFound) << c.name;
    }

    // A part late by its latency, told, is not late.
    constexpr int latency = 1000;
    auto delayed = lowPhrase (12.0, 0.0, attack);
    delayed.setSize (2, delayed.getNumSamples() + latency, true);
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = delayed.getNumSamples() - 1; i >= latency; --i)
            delayed.setSample (channel, i, delayed.getSample (channel, i - latency));
        delayed.clear (channel, 0, latency);
    }
    EXPECT_NEAR (entryDelayMs (delayed, latency, voice, rate, phraseStart, steady), entryDelayMs (lowPhrase (12.0, 0.0, attack), 0, voice, rate, phraseStart, steady), 0.5);
}

// The low inputs hold what their names promise: their pitch within their range, and phrases
// that start after silence.
TEST (Inputs, LowLinesSpanTheirRangesAndStartPhrasesAfterSilence)
{
    const struct
    {
        InputKind kind;
        double lowestHz, highestHz;
        int phraseStarts;
    } cases[] = {
        { InputKind::baritoneLine, 98.0, 147.0, 4 },
        { InputKind::bassLine, 65.0, 110.0, 4 },
        { InputKind::maleSpeech, 80.0, 130.0, 0 },
        { InputKind::deepSpeech, 74.0, 120.0, 3 },
        { InputKind::vowelG2, 98.0, 98.0, 1 },
    };

    for (const auto& c : cases)
    {
        const auto input = makeInput (c.kind, rate);
        const auto contour = pitchContour (input.audio.getReadPointer (0), input.audio.getNumSamples(), rate);
        std::vector<double> voiced;
        for (const auto hz : contour.hz)
            if (hz > 0.0)
                voiced.push_back (hz);

        ASSERT_FALSE (voiced.empty()) << inputName (c.kind);
        // Vibrato reaches a third of a semitone either side.
        EXPECT_GT (percentile (voiced, 0.02), c.lowestHz * 0.97) << inputName (c.kind);
        EXPECT_LT (percentile (voiced, 0.98), c.highestHz * 1.03) << inputName (c.kind);
        EXPECT_LT (percentile (voiced, 0.02), c.lowestHz * 1.1) << inputName (c.kind);
        EXPECT_GT (percentile (voiced, 0.98), c.highestHz * 0.9) << inputName (c.kind);

        const auto starts = std::count_if (input.notes.begin(), input.notes.end(), [] (const VoicedNote& n)
                                           { return n.afterSilence && n.silenceBefore >= 0.1; });
        EXPECT_EQ (starts, c.phraseStarts) << inputName (c.kind);
    }
}

// The comparison calls a figure worse only beyond its margin, and any new difference between
// block sizes worse at once.
struct MarginCase
{
    Unit unit;
    Sense sense;
    double base, test;
    bool worse;
};

const MarginCase margins[] = {
    { Unit::ms, Sense::furtherFromZeroIsWorse, 5.0, 60.0, true },
    { Unit::ms, Sense::furtherFromZeroIsWorse, 5.0, -6.5, false },
    { Unit::cents, Sense::higherIsWorse, 1.2, 2.5, true },
    { Unit::cents, Sense::higherIsWorse, 1.2, 2.0, false },
    { Unit::dB, Sense::higherIsWorse, 3.4, 7.0, true },
    { Unit::dB, Sense::lowerIsWorse, -2.0, -24.0, true },
    { Unit::dB, Sense::lowerIsWorse, -2.0, 3.0, false },
    { Unit::clickDb, Sense::higherIsWorse, -80.0, -78.0, false },
    { Unit::clickDb, Sense::higherIsWorse, -80.0, -40.0, true },
    { Unit::identity, Sense::higherIsWorse, identicalDb, -120.0, true },
    { Unit::identity, Sense::higherIsWorse, identicalDb, identicalDb, false },
    { Unit::count, Sense::higherIsWorse, 0.0, 1.0, true },
};

TEST (Comparison, CallsAFigureWorseOnlyBeyondItsMargin)
{
    for (const auto& m : margins)
    {
        const Figure base{ "k", m.base, m.unit, m.sense }, test{ "k", m.test, m.unit, m.sense };
        EXPECT_EQ (isWorse (base, test), m.worse) << unitName (m.unit) << " " << m.base << " -> " << m.test;
    }
}

// A figure already beyond its limit in the base that moves further is named worse too: a part
// that had one gap and now has forty, or a click that grows by 20 dB, must not hide among the
// breaks both modules share.
TEST (Comparison, AFigureBeyondItsLimitInBothModulesIsStillNamedWorseWhenItMovesFurther)
{
    const struct
    {
        Unit unit;
        double limit, base, test;
        bool worse;
    } cases[] = {
        { Unit::clickDb, -60.0, -50.0, -30.0, true },
        { Unit::clickDb, -60.0, -50.0, -48.0, false },
        { Unit::clickDb, -60.0, -80.0, -30.0, true },
        { Unit::identity, -100.0, -9.7, -8.8, true },
        { Unit::identity, -100.0, -9.7, -9.5, false },
        { Unit::identity, -100.0, identicalDb, -9.0, true },
    };

    for (const auto& c : cases)
    {
        const Figure base{ "k", c.base, c.unit, Sense::higherIsWorse, c.limit }, test{ "k", c.test, c.unit, Sense::higherIsWorse, c.limit };
        EXPECT_EQ (isWorse (base, test), c.worse) << c.base << " -> " << c.test;
        EXPECT_TRUE (breaksLimit (test));
    }
}

// The host hands a VST3 module controllers and bends at the start of its block: the sample
// on which a module receives an event at `position` in blocks of `blockSize`.
juce::int64 receivedAt (juce::int64 position, int blockSize, bool note)
{
    return note ? position : position / blockSize * blockSize;
}

TEST (Identity, ControllersAndBendsReachRendersAtBothBlockSizesOnTheSameSample)
{
    constexpr int mainBlock = 512;

    for (const auto kind : { InputKind::chordsUnderLine, InputKind::runsUnderLine })
    {
        const auto input = makeInput (kind, rate);
        ASSERT_TRUE (hasBlockBoundEvents (input.midi));

        for (const auto other : { 61, 4096 })
        {
            const auto moved = withEventsOnSharedBlockStarts (input.midi, rate, mainBlock, other);
            ASSERT_EQ (moved.getNumEvents(), input.midi.getNumEvents());
            int notesInsideBlocks = 0;

            for (int e = 0; e < moved.getNumEvents(); ++e)
            {
                const auto& m = moved.getEventPointer (e)->message;
                const auto note = m.isNoteOnOrOff();
                const auto position = std::llround (m.getTimeStamp() * rate);
                EXPECT_EQ (receivedAt (position, mainBlock, note), receivedAt (position, other, note)) << m.getDescription();
                notesInsideBlocks += note && position % mainBlock != 0 && position % other != 0 ? 1 : 0;
            }

            // The notes themselves still start and end inside the blocks.
            EXPECT_GT (notesInsideBlocks, moved.getNumEvents() / 2);
        }
    }

    EXPECT_FALSE (hasBlockBoundEvents (makeInput (InputKind::notesAcrossRange, rate).midi));
}

// The cases with every part at -6 dB set each part's level, measure the mix alone (the
// parts' own buses are measured at full level), and every case's name is its own, since
// figures are kept by it.
TEST (Cases, QuietPartsSetEveryPartsLevelAndMeasureTheMixAlone)
{
    const auto cases = auditCases (false, {});
    std::set<juce::String> names;
    int quiet = 0;

    for (const auto& c : cases)
    {
        EXPECT_TRUE (names.insert (c.name).second) << c.name;

        if (! c.name.endsWith ("parts-6dB"))
            continue;

        ++quiet;
        EXPECT_TRUE (c.mixAlone) << c.name;
        const auto settings = settingsOf (c);
        for (size_t part = 0; part < c.intervals.size(); ++part)
            EXPECT_TRUE (settings.contains ("Voice" + juce::String (static_cast<int> (part) + 1) + "Volume=-6")) << c.name;
    }

    EXPECT_GT (quiet, 0);

    // Every case the low voices' table reads is among them.
    for (const auto& wanted : lowVoiceTableCases())
        EXPECT_TRUE (std::any_of (cases.begin(), cases.end(), [&wanted] (const AuditCase& c)
                                  { return c.name == wanted; }))
            << wanted;
}

// The low voices' table shows a module's figure rate by rate, a dash where it has none, and
// against another module counts the RealTime mixes that peak 1.5 dB or more higher.
TEST (LowVoiceTable, ShowsEachRatesFigureAndCountsHigherPeaks)
{
    const auto add = [] (FigureSet& set, const juce::String& key, double value)
    { set[key] = Figure{ key, value, Unit::dB, Sense::higherIsWorse, noLimit }; };
    const juce::String vowel = "vowel-g2 +3+7+12-5 rt wet100 ", peak = " parts-6dB | Main Output | peak re input";
    FigureSet base, test;
    add (base, vowel + "44.1k" + peak, 3.6);
    add (test, vowel + "44.1k" + peak, 3.7);
    add (base, vowel + "48k" + peak, 1.7);
    add (test, vowel + "48k" + peak, 4.8);

    const auto one = lowVoiceTable (test, "test");
    const auto row = one.fromFirstOccurrenceOf ("steady 98 Hz vowel", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (row.contains ("| 3.7 / - | 4.8 / - | - / - |")) << row;

    const auto both = lowVoiceTable (base, test, "base", "test");
    EXPECT_TRUE (both.contains ("| 4.8 / - (1.7 / -) |")) << both;
    EXPECT_TRUE (both.contains ("1.5 dB or more higher against its input: 1 of 2")) << both;
}

TEST (Comparison, AFigureSurvivesTheWorkersLine)
{
    const Figure f{ "a case | Voice 1 | contour lag", 59.5, Unit::ms, Sense::furtherFromZeroIsWorse, 10.0 };
    Figure back;
    ASSERT_TRUE (fromLine (toLine (f), back));
    EXPECT_EQ (back.key, f.key);
    EXPECT_NEAR (back.value, f.value, 1.0e-6);
    EXPECT_EQ (back.unit, f.unit);
    EXPECT_EQ (back.sense, f.sense);
    EXPECT_NEAR (back.limit, f.limit, 1.0e-6);
}
} // namespace

// A worker that cannot do its work says why in a file beside its figures, even when the
// temporary folder they were to go in has been emptied since the run made it.
TEST (Worker, ThatFailsSaysWhyBesideItsFigures)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvyn-audit-worker-test-" + juce::Uuid().toString());
    const auto figures = folder.getChildFile ("worker-0.txt");
    juce::ChildProcess worker;
    ASSERT_TRUE (worker.start (juce::StringArray{ HALVYN_SOUND_AUDIT_PROGRAM, "--worker", folder.getChildFile ("no such module.vst3").getFullPathName(), "--cases", "0", "--figures", figures.getFullPathName() }, 0));
    ASSERT_TRUE (worker.waitForProcessToFinish (60000));
    EXPECT_EQ (worker.getExitCode(), 1u);
    EXPECT_TRUE (figures.withFileExtension ("err").loadFileAsString().contains ("no module at")) << figures.withFileExtension ("err").loadFileAsString();
    folder.deleteRecursively();
}

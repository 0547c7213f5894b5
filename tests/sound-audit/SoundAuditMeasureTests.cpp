#include "Figures.h"
#include "RenderDriver.h"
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

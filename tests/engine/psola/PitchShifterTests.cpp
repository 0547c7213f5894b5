#include "ShifterSpectrum.h"
#include "ShifterTestSignals.h"
#include "engine/psola/SineSquaredRamp.h"

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <numeric>
#include <string>
#include <tuple>

namespace
{
using namespace ShifterTesting;

constexpr double settleSeconds = 0.5;

double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

// The pitch of a steady tone in cents from the note it should have, and its strongest
// partial that is not a harmonic of the pitch found, over one second from `from` on.
struct ToneMeasure
{
    double cents;
    double nonHarmonicDb;
};

ToneMeasure measureTone (const std::vector<float>& signal, double rate, size_t from, double intendedNote)
{
    const Spectrum spectrum (signal, from, static_cast<size_t> (rate), rate);
    const auto intended = noteToHz (intendedNote);
    // A semitone to either side: wider than any error the shifter could make.
    constexpr double searchRatio = 1.0595;
    const auto found = spectrum.peakFrequency (intended / searchRatio, intended * searchRatio);
    return { centsBetween (found, intended), spectrum.largestNonHarmonicDb (found) };
}

TEST (ShifterTestTools, FindAKnownPitchPartialAndDelay)
{
    constexpr double rate = 48000.0;
    auto tone = sine (69.3, rate, 72000);
    const auto partial = sine (69.3 + 17.5, rate, tone.size());

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += 0.001f * partial[i];

    const auto measured = measureTone (tone, rate, 12000, 69.3);
    EXPECT_NEAR (measured.cents, 0.0, 0.01);
    EXPECT_NEAR (measured.nonHarmonicDb, -60.0, 0.5);

    const auto phrase = sungPhrase (50.0, rate, 48000);
    std::vector<float> late (phrase.size(), 0.0f);
    std::copy (phrase.begin(), phrase.end() - 1234, late.begin() + 1234);
    EXPECT_NEAR (delayByCrossCorrelation (phrase, late, 12000, 24000, 4800), 1234.0, 0.01);

    // Between samples, where a parabola through the correlation is off by hundredths.
    for (const auto delay : { 1234.0, 1234.37, 131.5 })
        EXPECT_NEAR (subSampleDelay (phrase, delayedBy (phrase, delay), 12000, 24000, 4800), delay, 1.0e-4) << delay;
}

//==============================================================================
struct AnalysisLengthCase
{
    double sampleRate;
    int analysisLength;
};

class ShifterAnalysisLength : public testing::TestWithParam<AnalysisLengthCase>
{
};

TEST_P (ShifterAnalysisLength, IsTheLargestPowerOfTwoNotAbove50MillisecondsAndTheLatencyOffRealTime)
{
    Shifter shifter;
    shifter.prepare (2, GetParam().sampleRate);
    EXPECT_EQ (shifter.getAnalysisLength(), GetParam().analysisLength);
    EXPECT_EQ (shifter.getLatencySamples(), GetParam().analysisLength);

    // In real-time mode only the post-processing's shortest delay and the grains' short
    // lag behind the input remain.
    shifter.setRealTime (true);
    EXPECT_EQ (shifter.getLatencySamples(), VoicePostProcess::shortestDelay + Shifter::Voice::realTimeSourceLag);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, ShifterAnalysisLength, testing::Values (AnalysisLengthCase{ 22050.0, 1024 }, AnalysisLengthCase{ 44100.0, 2048 }, AnalysisLengthCase{ 48000.0, 2048 }, AnalysisLengthCase{ 88200.0, 4096 }, AnalysisLengthCase{ 96000.0, 4096 }, AnalysisLengthCase{ 176400.0, 8192 }, AnalysisLengthCase{ 192000.0, 8192 }));

TEST (Shifter, ReportsItsInitialAnalysisLengthBeforeBeingPrepared)
{
    Shifter shifter;
    EXPECT_EQ (shifter.getLatencySamples(), Shifter::initialAnalysisLength);
}

struct LatencyCase
{
    double sampleRate;
    bool realTime;
};

class ShifterLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (ShifterLatency, IsTheDelayOfASungPhraseAtUnityToAHundredthOfASample)
{
    const auto& c = GetParam();
    const auto rate = c.sampleRate;
    Harness harness (rate, 2);
    harness.shifter->setRealTime (c.realTime);
    harness.enableOnly ({ 0 });

    // Both timings share the phrase made for a rate.
    static std::map<double, std::vector<float>> phrases;
    auto& input = phrases[rate];

    if (input.empty())
        input = sungPhrase (52.0, rate, static_cast<size_t> (rate * 1.5));

    const auto out = harness.run (input);
    const auto reported = static_cast<double> (harness.shifter->getLatencySamples());
    const auto from = static_cast<size_t> (rate * 0.4);
    const auto longestLag = static_cast<size_t> (rate * 0.1);

    // At unity every grain lies on its mark, so each channel is the input moved by whole
    // samples; see the kernel's latency test for the bound.
    constexpr double alignment = 0.01;

    for (const auto& channel : out)
        EXPECT_NEAR (subSampleDelay (input, channel, from, static_cast<size_t> (rate), longestLag), reported, alignment);
}

std::vector<LatencyCase> latencyCases()
{
    std::vector<LatencyCase> cases;

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto realTime : { false, true })
            cases.push_back ({ rate, realTime });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndTimings, ShifterLatency, testing::ValuesIn (latencyCases()));

struct ShiftedTimingCase
{
    double sampleRate;
    bool realTime;
    float semitones;
};

class ShiftedPartTiming : public testing::TestWithParam<ShiftedTimingCase>
{
};

TEST_P (ShiftedPartTiming, SyllablesArriveWithTheReportedLatency)
{
    const auto& c = GetParam();
    const auto rate = c.sampleRate;
    constexpr double note = 50.0;
    Harness harness (rate, 1);
    harness.shifter->setRealTime (c.realTime);
    harness.enableOnly ({ 0 });
    harness.settings[0].pitch = Harness::fixed (c.semitones);

    const auto input = syllables (note, rate, static_cast<size_t> (rate * 2.4));
    const auto out = harness.run (input);

    // A shifted part repeats or drops whole periods, so its waveform no longer matches the
    // input's; its level does, and its onsets show when the syllables arrive.
    const auto width = static_cast<size_t> (rate * 0.003);
    const auto reported = static_cast<double> (harness.shifter->getLatencySamples());
    const auto measured = delayByCrossCorrelation (smoothedLevel (input, width), smoothedLevel (out.front(), width), static_cast<size_t> (rate * 0.2), static_cast<size_t> (rate * 2.0), static_cast<size_t> (reported + rate * 0.05));
    const auto period = rate / noteToHz (note);

    if (c.realTime)
    {
        // A grain may only take a mark whose source has arrived, so it reads from up to a
        // period before its output position: half a period late on average.
        EXPECT_GE (measured, reported - 0.1 * period);
        EXPECT_LE (measured, reported + period);
    }
    else
    {
        // A grain takes the mark nearest to its output position less the latency.
        EXPECT_NEAR (measured, reported, 0.5 * period);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesTimingsAndIntervals, ShiftedPartTiming, testing::Values (ShiftedTimingCase{ 44100.0, false, 7.0f }, ShiftedTimingCase{ 44100.0, false, -5.0f }, ShiftedTimingCase{ 44100.0, true, 7.0f }, ShiftedTimingCase{ 44100.0, true, -5.0f }, ShiftedTimingCase{ 96000.0, false, 12.0f }, ShiftedTimingCase{ 96000.0, false, -12.0f }, ShiftedTimingCase{ 96000.0, true, 12.0f }, ShiftedTimingCase{ 96000.0, true, -12.0f }));

//==============================================================================
enum class Wave
{
    sine,
    sawtooth
};

// A steady tone through one part: Transpose by an interval, or Flatten to a note.
struct ToneCase
{
    double sampleRate;
    Wave wave;
    double inputNote;
    int mode;
    float pitch; // semitones in Transpose, the note in Flatten
    bool realTime;

    double intendedNote() const { return mode == Shifter::Voice::transposeMode ? inputNote + pitch : pitch; }
};

std::vector<ToneCase> toneCases()
{
#if defined(__SANITIZE_ADDRESS__)
    // The instrumented build checks memory, not tuning: a coarser grid keeps it quick.
    const double notes[] = { 45.0, 60.3, 73.7, 95.0 };
#else
    const double notes[] = { 45.0, 50.5, 55.0, 60.3, 64.0, 69.0, 73.7, 78.0, 82.0, 87.2, 91.0, 95.0 };
#endif
    const float intervals[] = { -12.0f, -5.0f, 7.0f, 12.0f, 3.3f };
    std::vector<ToneCase> cases;
    auto realTime = false;

    for (const auto rate : { 44100.0, 48000.0 })
    {
        for (const auto wave : { Wave::sine, Wave::sawtooth })
        {
            for (const auto note : notes)
            {
                // Every other note runs in real-time mode.
                realTime = ! realTime;

                for (const auto interval : intervals)
                    cases.push_back ({ rate, wave, note, Shifter::Voice::transposeMode, interval, realTime });

                // Flatten a semitone above the input's nearest note, up to note 96.
                cases.push_back ({ rate, wave, note, Shifter::Voice::flattenMode, static_cast<float> (std::round (note) + 1.0), realTime });
            }
        }
    }

    return cases;
}

std::string toneCaseName (const testing::TestParamInfo<ToneCase>& info)
{
    const auto& c = info.param;
    const auto hundredths = [] (double value)
    { return std::to_string (std::lround (std::abs (value) * 100.0)); };

    auto name = std::to_string (static_cast<int> (c.sampleRate)) + (c.wave == Wave::sine ? "Sine" : "Sawtooth") + "Note" + hundredths (c.inputNote);

    if (c.mode == Shifter::Voice::transposeMode)
        name += (c.pitch < 0.0f ? "Down" : "Up") + hundredths (c.pitch);
    else
        name += "FlattenTo" + hundredths (c.pitch);

    return name + (c.realTime ? "RealTime" : "");
}

// Each input is made once and shared by the cases that shift it.
const std::vector<float>& steadyTone (double rate, Wave wave, double note)
{
    static std::map<std::tuple<double, Wave, double>, std::vector<float>> made;
    auto& tone = made[{ rate, wave, note }];

    if (tone.empty())
    {
        const auto length = static_cast<size_t> (rate * 1.3);
        tone = wave == Wave::sine ? sine (note, rate, length) : sawtooth (note, rate, length);
    }

    return tone;
}

class ShifterTuning : public testing::TestWithParam<ToneCase>
{
};

TEST_P (ShifterTuning, ASteadyToneComesOutWithin1CentAndASineWithNoOtherPartialAbove50DbBelowIt)
{
    const auto& c = GetParam();
    Harness harness (c.sampleRate, 1);
    harness.shifter->setRealTime (c.realTime);
    harness.enableOnly ({ 0 });
    harness.slot (0).setPitchShiftingMode (c.mode);
    harness.settings[0].pitch = Harness::fixed (c.pitch);

    // One second of steady output after the start-up.
    const auto out = harness.run (steadyTone (c.sampleRate, c.wave, c.inputNote));
    const auto measured = measureTone (out[0], c.sampleRate, static_cast<size_t> (c.sampleRate * 0.3), c.intendedNote());
    EXPECT_NEAR (measured.cents, 0.0, 1.0);

    if (c.wave == Wave::sine)
    {
        EXPECT_LE (measured.nonHarmonicDb, -50.0);
    }
}

INSTANTIATE_TEST_SUITE_P (NotesAndIntervals, ShifterTuning, testing::ValuesIn (toneCases()), toneCaseName);

//==============================================================================
TEST (ShifterMarks, BeforeAnyPitchTheyAre200SamplesApartThenVoicedAndExactly20045ApartAt441kHz)
{
    Harness harness (44100.0, 1);
    std::vector<PitchMark> firstBlock;
    int blocks = 0;
    harness.run (std::vector<float> (512 * 40, 0.0f), 512, [&] (size_t, unsigned)
                 {
        if (++blocks == 1)
            firstBlock = harness.shifter->getMarks(); });

    // Laid from 2048 samples before the first block in the initial state, then voiced from
    // the first mark inside the block on.
    ASSERT_GE (firstBlock.size(), 11u);
    const auto firstInside = static_cast<size_t> (std::find_if (firstBlock.begin(), firstBlock.end(), [] (const PitchMark& m)
                                                                { return m.voiced; }) -
                                                  firstBlock.begin());
    EXPECT_EQ (firstInside, 10u);

    for (size_t i = 0; i < firstInside; ++i)
    {
        EXPECT_EQ (firstBlock[i].period, 200.0);
        EXPECT_EQ (firstBlock[i].position, -2048.0 + 200.0 * static_cast<double> (i + 1) - 512.0);
    }

    // Silence keeps note 57 (220 Hz): every period is 200.45 samples, fraction and all.
    const auto& marks = harness.shifter->getMarks();
    ASSERT_GE (marks.size(), 15u);

    for (size_t i = 0; i + 1 < marks.size(); ++i)
    {
        EXPECT_TRUE (marks[i].voiced);
        EXPECT_NEAR (marks[i].period, 44100.0 / 220.0, 1.0e-3);
        EXPECT_NEAR (marks[i + 1].position - marks[i].position, marks[i].period, 1.0e-9);
    }

    EXPECT_LE (marks.back().position, 0.0);
    EXPECT_GE (marks.front().position, -2.0 * 2048.0);
}

struct AcceptanceCase
{
    double inputNote;
    float expectedTarget;
    bool voiced;
};

class ShifterPitchAcceptance : public testing::TestWithParam<AcceptanceCase>
{
};

TEST_P (ShifterPitchAcceptance, OnlyFramesStrictlyBetweenNotes20And96MoveThePitch)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.run (vowel (c.inputNote, rate, static_cast<size_t> (rate * 0.5)));

    EXPECT_NEAR (harness.shifter->getPitchTarget(), c.expectedTarget, 0.01);
    EXPECT_EQ (harness.shifter->getMarks().back().voiced, c.voiced);
    // The marks keep the period of the accepted pitch; on a voice the tracker hears they
    // follow its pulses, which lie that period apart to within a fraction of a percent.
    const auto accepted = rate / noteToFrequency (harness.shifter->getPitchTarget());
    EXPECT_NEAR (harness.shifter->getCurrentPeriod(), accepted, 0.005 * accepted);
}

INSTANTIATE_TEST_SUITE_P (Notes, ShifterPitchAcceptance, testing::Values (AcceptanceCase{ 50.0, 50.0f, true }, AcceptanceCase{ 95.0, 95.0f, true }, AcceptanceCase{ 34.0, 34.0f, false }, AcceptanceCase{ 97.0, Shifter::initialPitch, true }, AcceptanceCase{ 100.0, Shifter::initialPitch, true }));

TEST (ShifterPitch, SilenceAndNoiseKeepTheLastAcceptedPitchAndItsPeriod)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.run (vowel (50.0, rate, static_cast<size_t> (rate * 0.5)));

    // The last frame may hold the end of the note; what counts is that nothing moves after it.
    harness.run (std::vector<float> (static_cast<size_t> (rate * 0.3), 0.0f));
    const auto held = harness.shifter->getPitchTarget();
    EXPECT_NEAR (held, 50.0f, 0.05f);

    juce::Random random (7);
    std::vector<float> noise (static_cast<size_t> (rate * 0.3));

    for (auto& sample : noise)
        sample = random.nextFloat() - 0.5f;

    harness.run (noise);
    EXPECT_EQ (harness.shifter->getPitchTarget(), held);
    EXPECT_TRUE (harness.shifter->getMarks().back().voiced);
    EXPECT_DOUBLE_EQ (harness.shifter->getCurrentPeriod(), rate / noteToFrequency (held));
}

TEST (ShifterPitch, ANewPitchIsFollowedOver15Milliseconds)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.run (vowel (50.0, rate, static_cast<size_t> (rate * 0.5)));

    // Note 62 halves the period from 327 to 164 samples; a glide of 720 samples passes
    // through periods in between, where a jump would not.
    std::vector<double> periods;
    harness.run (vowel (62.0, rate, static_cast<size_t> (rate * 0.3)), 64, [&] (size_t, unsigned)
                 { periods.push_back (harness.shifter->getCurrentPeriod()); });

    const auto between = std::count_if (periods.begin(), periods.end(), [] (double p)
                                        { return p > 170.0 && p < 320.0; });
    EXPECT_GE (between, 3);
    EXPECT_NEAR (periods.back(), rate / noteToHz (62.0), 0.01);
}

//==============================================================================
class ShifterFlatten : public testing::TestWithParam<double>
{
};

TEST_P (ShifterFlatten, Note69At48kHzPlacesAGrainEvery10909SamplesAndSoundsAt440Hz)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 2);
    harness.enableOnly ({ 0 });
    harness.slot (0).setPitchShiftingMode (1);
    harness.settings[0].pitch = Harness::fixed (69.0f);

    std::vector<double> spacings;
    const auto out = harness.run (vowel (GetParam(), rate, static_cast<size_t> (rate * 1.5)), 512, [&] (size_t start, unsigned)
                                  {
        const auto& grains = harness.slot (0).getGrains();

        for (size_t i = 1; start > 24000 && i < grains.size(); ++i)
            spacings.push_back (grains[i].outputPosition - grains[i - 1].outputPosition); });

    ASSERT_FALSE (spacings.empty());

    // 48000 / 440 = 109.0909: every spacing keeps the fraction, not only their average.
    for (auto spacing : spacings)
        ASSERT_NEAR (spacing, rate / 440.0, 1.0e-3);

    EXPECT_NEAR (std::accumulate (spacings.begin(), spacings.end(), 0.0) / static_cast<double> (spacings.size()), rate / 440.0, 1.0e-4);
    EXPECT_NEAR (measureTone (out[0], rate, static_cast<size_t> (rate * settleSeconds), 69.0).cents, 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (InputNotes, ShifterFlatten, testing::Values (45.0, 57.0, 64.0, 76.0));

TEST (ShifterTranspose, GrainsStartAtHalfTheSourcePeriodAnOctaveUpButNeverCloserThan6Samples)
{
    constexpr double rate = 48000.0;

    for (const auto interval : { 12.0f, 48.0f })
    {
        Harness harness (rate, 1);
        harness.enableOnly ({ 0 });
        harness.settings[0].pitch = Harness::fixed (interval);
        harness.run (vowel (72.0, rate, static_cast<size_t> (rate * 0.5)));

        const auto sourcePeriod = rate / noteToHz (72.0);
        const auto expected = std::max (6.0, sourcePeriod / std::pow (2.0, interval / 12.0));
        EXPECT_NEAR (harness.slot (0).getCurrentOutputPeriod(), expected, 0.01) << interval;
        EXPECT_GE (harness.slot (0).getCurrentOutputPeriod(), 6.0);
    }
}

//==============================================================================
constexpr float majorScale[] = { 0.0f, 2.0f, 4.0f, 5.0f, 7.0f, 9.0f, 11.0f };
constexpr float chromaticScale[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f };
constexpr float pentatonicScale[] = { 0.0f, 2.0f, 4.0f, 7.0f, 9.0f };
constexpr float minorPentatonicScale[] = { 0.0f, 3.0f, 5.0f, 7.0f, 10.0f };
constexpr float naturalMinorScale[] = { 0.0f, 2.0f, 3.0f, 5.0f, 7.0f, 8.0f, 10.0f };

void useScale (Shifter::Voice& slot, const float* degrees, int count, int key)
{
    slot.setScale (degrees, count);
    slot.setKey (key);
    slot.setCorrectionAmount (1.0f);
}

TEST (ShifterScaleCorrection, TransposeOfNote614InCMajorComesOut06SemitonesHigher)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.enableOnly ({ 0 });
    useScale (harness.slot (0), majorScale, 7, 0);
    harness.settings[0].quantizeSpeed = Harness::fixed (0.05f);

    const auto out = harness.run (vowel (61.4, rate, static_cast<size_t> (rate * 1.5)));
    EXPECT_NEAR (harness.slot (0).getCorrectionTarget(), 0.6f, 0.01f);
    EXPECT_NEAR (measureTone (out[0], rate, static_cast<size_t> (rate * settleSeconds), 62.0).cents, 0.0, 1.0);
}

// A voiced grain: its output period and where in the whole run it starts.
struct PlacedGrain
{
    double time;
    double period;
};

// Flatten holds note 61.4 over a silent input (which keeps the marks voiced at note 57);
// corrected it settles on note 62. Returns the voiced grains in order.
std::vector<PlacedGrain> correctedFlattenGrains (float quantizeSeconds)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.enableOnly ({ 0 });
    harness.slot (0).setPitchShiftingMode (Shifter::Voice::flattenMode);
    useScale (harness.slot (0), majorScale, 7, 0);
    harness.settings[0].pitch = Harness::fixed (61.4f);
    harness.settings[0].quantizeSpeed = Harness::fixed (quantizeSeconds);

    std::vector<PlacedGrain> voiced;
    harness.run (std::vector<float> (static_cast<size_t> (rate * 0.4), 0.0f), 512, [&] (size_t start, unsigned)
                 {
        for (const auto& grain : harness.slot (0).getGrains())
        {
            const auto time = static_cast<double> (start) + grain.outputPosition;

            if (grain.voiced && (voiced.empty() || time > voiced.back().time))
                voiced.push_back ({ time, grain.outputPeriod });
        } });

    return voiced;
}

TEST (ShifterScaleCorrection, SettlesOverTheQuantizeSpeedOrJumpsAtOnce)
{
    constexpr double rate = 48000.0;
    const auto uncorrected = rate / noteToHz (61.4);
    const auto corrected = rate / noteToHz (62.0);
    const auto gliding = correctedFlattenGrains (0.1f);
    const auto jumping = correctedFlattenGrains (0.0f);
    ASSERT_GE (gliding.size(), 40u);
    ASSERT_GE (jumping.size(), 40u);

    // At a quantize speed of 0 the very first grain is corrected.
    for (const auto& grain : jumping)
        ASSERT_NEAR (grain.period, corrected, 1.0e-3) << grain.time;

    // Over 0.1 s (4800 samples) the period moves from note 61.4 to note 62, through the
    // periods in between.
    EXPECT_NEAR (gliding.front().period, uncorrected, 1.0e-3);
    const auto settled = std::find_if (gliding.begin(), gliding.end(), [corrected] (const PlacedGrain& grain)
                                       { return std::abs (grain.period - corrected) < 1.0e-3; });
    ASSERT_NE (settled, gliding.end());
    EXPECT_NEAR (settled->time - gliding.front().time, rate * 0.1, uncorrected);
    EXPECT_GE (settled - gliding.begin(), 25);

    for (auto grain = gliding.begin() + 1; grain != settled; ++grain)
    {
        EXPECT_LT (grain->period, (grain - 1)->period);
        EXPECT_GT (grain->period, corrected);
    }
}

// A part reset starts as a prepared part does: the correction's glide starts again from
// nothing rather than from where it had settled, and the output period read out is the one
// before any grain.
TEST (ShifterScaleCorrection, APartResetStartsTheGlideAndTheOutputPeriodAfresh)
{
    constexpr double rate = 48000.0;
    const auto holdNote614 = [] (Harness& harness)
    {
        harness.enableOnly ({ 0 });
        harness.slot (0).setPitchShiftingMode (Shifter::Voice::flattenMode);
        useScale (harness.slot (0), majorScale, 7, 0);
        harness.settings[0].pitch = Harness::fixed (61.4f);
        harness.settings[0].quantizeSpeed = Harness::fixed (0.1f);
    };
    Harness prepared (rate, 1);
    holdNote614 (prepared);
    Harness played (rate, 1);
    holdNote614 (played);

    // Settled on note 62.
    played.run (std::vector<float> (static_cast<size_t> (rate * 0.4), 0.0f));
    auto& slot = played.slot (0);
    ASSERT_NEAR (slot.getCorrectionTarget(), 0.6f, 1.0e-4f);
    ASSERT_NEAR (slot.getCurrentOutputPeriod(), rate / noteToHz (62.0), 1.0e-3);

    slot.reset();
    EXPECT_EQ (slot.getCorrectionTarget(), prepared.slot (0).getCorrectionTarget());
    EXPECT_EQ (slot.getCurrentOutputPeriod(), prepared.slot (0).getCurrentOutputPeriod());

    // The first grain after the reset sounds the note as held, and the glide moves on from it.
    std::vector<double> periods;
    played.run (std::vector<float> (2048, 0.0f), 512, [&] (size_t, unsigned)
                {
        for (const auto& grain : slot.getGrains())
            if (grain.voiced && (periods.empty() || grain.outputPeriod != periods.back()))
                periods.push_back (grain.outputPeriod); });

    ASSERT_FALSE (periods.empty());
    EXPECT_NEAR (periods.front(), rate / noteToHz (61.4), 1.0e-3);
    EXPECT_LT (periods.back(), periods.front());
}

TEST (ShifterScaleCorrection, AGrainUsesTheCorrectionOfTheMomentItIsMade)
{
    // Flatten's note steps from 61.4 (corrected to 62) to 64.4 (corrected to 64) in the
    // middle of a block; with a quantize speed of 0 the grains after the step take the new
    // correction in the same block.
    constexpr double rate = 48000.0;
    constexpr unsigned blockSize = 512;
    constexpr size_t stepBlock = 40;
    constexpr double stepAt = 200.0;
    Harness harness (rate, 1);
    harness.enableOnly ({ 0 });
    harness.slot (0).setPitchShiftingMode (Shifter::Voice::flattenMode);
    useScale (harness.slot (0), majorScale, 7, 0);
    std::vector<float> notes (ProcessBlock::maxBlockSize, 61.4f);
    harness.settings[0].pitch = ValueOrBuffer{ 0.0f, notes.data(), true };
    harness.settings[0].quantizeSpeed = Harness::fixed (0.0f);

    std::vector<PlacedGrain> madeInStepBlock;
    harness.run (std::vector<float> (blockSize * (stepBlock + 2), 0.0f), blockSize, [&] (size_t start, unsigned)
                 {
        const auto block = start / blockSize;

        if (block == stepBlock)
            for (const auto& grain : harness.slot (0).getGrains())
                if (grain.outputPosition >= 0.0)
                    madeInStepBlock.push_back ({ grain.outputPosition, grain.outputPeriod });

        // The next block is the one with the step.
        if (block + 1 == stepBlock)
            std::fill (notes.begin() + static_cast<long> (stepAt), notes.end(), 64.4f); });

    ASSERT_GE (madeInStepBlock.size(), 3u);
    ASSERT_LT (madeInStepBlock.front().time, stepAt);
    ASSERT_GE (madeInStepBlock.back().time, stepAt);

    for (const auto& grain : madeInStepBlock)
        EXPECT_NEAR (grain.period, rate / noteToHz (grain.time < stepAt ? 62.0 : 64.0), 1.0e-3) << grain.time;
}

struct CorrectionCase
{
    float note;
    int key;
    const float* scale;
    int numDegrees;
    float target;
};

class ShifterScaleDegrees : public testing::TestWithParam<CorrectionCase>
{
};

TEST_P (ShifterScaleDegrees, AimAtTheNearestScaleNoteInAnyOctaveTheLowerOnATie)
{
    const auto& c = GetParam();
    Shifter shifter;
    auto& slot = shifter.getSlot (0);
    useScale (slot, c.scale, c.numDegrees, c.key);

    // The correction with the scale as the slot keeps it.
    ScaleCorrection correction;
    correction.prepare (48000.0);
    correction.reset();
    correction.correctionFor (c.note, { c.key, slot.getScaleMask(), 1.0f }, Harness::fixed (0.0f), 0.0);
    EXPECT_NEAR (correction.getTarget(), c.target, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Scales, ShifterScaleDegrees, testing::Values (CorrectionCase{ 61.4f, 0, majorScale, 7, 0.6f }, CorrectionCase{ 61.0f, 0, majorScale, 7, -1.0f }, CorrectionCase{ 60.2f, 0, majorScale, 7, -0.2f }, CorrectionCase{ 66.0f, 0, majorScale, 7, -1.0f }, CorrectionCase{ 63.0f, 2, majorScale, 7, -1.0f }, CorrectionCase{ 61.4f, 0, chromaticScale, 12, -0.4f }, CorrectionCase{ 64.6f, 0, pentatonicScale, 5, -0.6f },
                                                                        // The root of the next octave counts: B goes up to C.
                                                                        CorrectionCase{ 71.0f, 0, pentatonicScale, 5, 1.0f },
                                                                        CorrectionCase{ 71.4f, 0, minorPentatonicScale, 5, 0.6f },
                                                                        CorrectionCase{ 71.4f, 0, naturalMinorScale, 7, 0.6f },
                                                                        // So does the top of the octave below: halfway between B and C goes to B.
                                                                        CorrectionCase{ 71.5f, 0, majorScale, 7, -0.5f },
                                                                        // The pitch class counts up from the key whatever the octave: C# is in D major.
                                                                        CorrectionCase{ 1.0f, 2, majorScale, 7, 0.0f },
                                                                        CorrectionCase{ 13.0f, 2, majorScale, 7, 0.0f },
                                                                        // Negative notes.
                                                                        CorrectionCase{ -0.5f, 0, majorScale, 7, -0.5f },
                                                                        CorrectionCase{ -2.0f, 0, pentatonicScale, 5, -1.0f },
                                                                        CorrectionCase{ -11.3f, 2, majorScale, 7, 0.3f },
                                                                        CorrectionCase{ -13.6f, 0, minorPentatonicScale, 5, -0.4f }));

TEST (ShifterScaleCorrection, IsOffWithoutCorrectionAmountOrDegrees)
{
    // A tone at note 61.4 would be taken to 62 in C major (see above).
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.enableOnly ({ 0 });
    auto& slot = harness.slot (0);
    slot.setScale (majorScale, 7);
    const auto tone = vowel (61.4, rate, static_cast<size_t> (rate * 0.5));
    harness.run (tone);
    EXPECT_EQ (slot.getCorrectionTarget(), 0.0f);

    slot.setCorrectionAmount (1.0f);
    slot.setScale (nullptr, 0);
    harness.run (tone);
    EXPECT_EQ (slot.getCorrectionTarget(), 0.0f);
}

TEST (ShifterScaleCorrection, AScaleIsKeptAsItsPitchClasses)
{
    Shifter shifter;
    auto& slot = shifter.getSlot (0);
    EXPECT_EQ (slot.getScaleMask(), 0xfffu);

    // C, D, E, G, A; 12 is C again and -1 is B.
    const float degrees[] = { 0.0f, 2.0f, 4.0f, 7.0f, 9.0f, 12.0f, -1.0f };
    slot.setScale (degrees, 7);
    EXPECT_EQ (slot.getScaleMask(), 0b101010010101u);
}

//==============================================================================
// The loudness-weighted mean frequency of the harmonics 1 to 30 of f0.
double harmonicCentroid (const std::vector<float>& signal, size_t from, double f0, double rate)
{
    double weighted = 0.0, total = 0.0;

    for (int k = 1; k <= 30; ++k)
    {
        double re = 0.0, im = 0.0;

        for (auto i = from; i < signal.size(); ++i)
        {
            const auto phase = twoPi * k * f0 * static_cast<double> (i) / rate;
            re += signal[i] * std::cos (phase);
            im += signal[i] * std::sin (phase);
        }

        const auto power = re * re + im * im;
        weighted += power * k * f0;
        total += power;
    }

    return weighted / total;
}

TEST (ShifterFormant, ARatioAboveOneMovesTheEnvelopeUpWhileThePitchStays)
{
    constexpr double rate = 48000.0;
    constexpr double note = 50.0;
    const auto input = vowel (note, rate, static_cast<size_t> (rate * 1.0));
    const auto from = static_cast<size_t> (rate * settleSeconds);

    std::vector<double> centroids;

    for (const auto formant : { -5.0f, 0.0f, 5.0f })
    {
        Harness harness (rate, 1);
        harness.enableOnly ({ 0 });
        harness.settings[0].formant = Harness::fixed (formant);
        const auto out = harness.run (input);

        EXPECT_NEAR (trackedNote (out[0], rate, from), note, 0.05) << formant;
        centroids.push_back (harmonicCentroid (out[0], from, noteToHz (note), rate));
    }

    EXPECT_GT (centroids[2] / centroids[1], 1.12);
    EXPECT_LT (centroids[0] / centroids[1], 0.9);
}

//==============================================================================
struct StereoCase
{
    float stereo;
    bool realTime;
};

class ShifterStereo : public testing::TestWithParam<StereoCase>
{
};

TEST_P (ShifterStereo, OffsetsTheChannelsByHalfTheSourcePeriodTimesStereo)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    Harness harness (rate, 2);
    harness.shifter->setRealTime (c.realTime);
    harness.enableOnly ({ 0 });
    harness.settings[0].stereo = Harness::fixed (c.stereo);
    const auto out = harness.run (vowel (50.0, rate, static_cast<size_t> (rate * 1.0)));

    const auto period = rate / noteToHz (50.0);
    const auto offset = static_cast<int> (std::lround (period * c.stereo * 0.5));
    auto bestLag = 0;
    auto best = -1.0e30;

    for (int lag = -static_cast<int> (period / 2); lag <= static_cast<int> (period / 2); ++lag)
    {
        double sum = 0.0;

        for (size_t i = 24000; i < 40000; ++i)
            sum += out[0][i] * out[1][static_cast<size_t> (static_cast<long> (i) + lag)];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    // A positive offset puts the right channel behind the left.
    EXPECT_NEAR (bestLag, offset, 2);
}

INSTANTIATE_TEST_SUITE_P (Offsets, ShifterStereo, testing::Values (StereoCase{ 0.4f, false }, StereoCase{ -0.4f, false }, StereoCase{ 0.4f, true }, StereoCase{ -0.4f, true }, StereoCase{ 0.0f, false }));

//==============================================================================
TEST (ShifterWindows, SineSquaredRampMatchesTheSineOverHalfACycle)
{
    constexpr int length = 1000;
    constexpr float step = juce::MathConstants<float>::pi / length;
    std::vector<float> window (length + 1);
    sineSquaredRamp (window.data(), window.size(), 0.0f, step);

    for (int i = 0; i <= length; ++i)
    {
        const auto expected = std::pow (std::sin (static_cast<double> (i) * step), 2.0);
        ASSERT_NEAR (window[static_cast<size_t> (i)], expected, 1.0e-6) << i;
    }
}

TEST (ShifterWindows, AtTheSourcePeriodNeighbouringGrainsAddUpToOne)
{
    // A steady tone copied grain by grain at its own period comes back as it went in, at its
    // own level: each falling half and the next rising half sum to one. (A constant would
    // not: every voiced grain sheds the source's mean under its window.)
    constexpr double rate = 44100.0;
    std::vector<float> tone (44100);

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 220.0 * static_cast<double> (i) / rate));

    Harness harness (rate, 1);
    harness.enableOnly ({ 0 });
    const auto out = harness.run (tone);
    const auto tail = out[0].begin() + 22050;
    EXPECT_NEAR (*std::max_element (tail, out[0].end()), 0.5f, 0.01f);
    EXPECT_NEAR (*std::min_element (tail, out[0].end()), -0.5f, 0.01f);
}

//==============================================================================
TEST (Shifter, SilenceInGivesSilenceOut)
{
    Harness harness (44100.0, 2);
    harness.enableOnly ({ 0, 1, 2, 3, 4, 9, 14 });
    harness.slot (1).setPitchShiftingMode (1);
    harness.settings[1].pitch = Harness::fixed (60.0f);
    harness.settings[0].pitch = Harness::fixed (7.0f);
    harness.settings[2].formant = Harness::fixed (5.0f);
    harness.settings[3].stereo = Harness::fixed (1.0f);

    for (const auto& channel : harness.run (std::vector<float> (44100, 0.0f), 256))
        for (auto sample : channel)
            ASSERT_EQ (sample, 0.0f);
}

TEST (Shifter, AVoiceThatStopsLeavesNoClickAtTheEndOfTheLastGrain)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 2);
    harness.enableOnly ({ 0, 1 });
    harness.settings[0].pitch = Harness::fixed (7.0f);
    harness.slot (1).setPitchShiftingMode (1);
    harness.settings[1].pitch = Harness::fixed (60.0f);

    // The voice itself ends without a click: a 10 ms fade.
    auto input = vowel (52.0, rate, static_cast<size_t> (rate * 0.5));
    const auto fade = static_cast<size_t> (rate * 0.01);

    for (size_t i = 0; i < fade; ++i)
        input[input.size() - 1 - i] *= static_cast<float> (i) / static_cast<float> (fade);

    input.resize (static_cast<size_t> (rate * 1.0), 0.0f);

    for (const auto& channel : harness.run (input))
    {
        const auto peak = std::abs (*std::max_element (channel.begin(), channel.end(), [] (float a, float b)
                                                       { return std::abs (a) < std::abs (b); }));
        const auto last = std::find_if (channel.rbegin(), channel.rend(), [] (float s)
                                        { return s != 0.0f; });
        ASSERT_NE (last, channel.rend());
        const auto end = static_cast<size_t> (channel.rend() - last); // one past the last sound

        EXPECT_GT (end, static_cast<size_t> (rate * 0.5)); // the tail plays out after the input stops
        auto largestStep = 0.0f;

        for (auto i = end - 32; i <= end; ++i)
            largestStep = std::max (largestStep, std::abs (channel[i] - channel[i - 1]));

        EXPECT_LT (largestStep, 0.002f * peak);
    }
}

TEST (Shifter, AnOnsetComesOutTheReportedLatencyLateInEitherMode)
{
    constexpr double rate = 48000.0;
    std::vector<float> input (4096, 0.0f);
    const auto tone = vowel (57.0, rate, static_cast<size_t> (rate * 0.5));
    input.insert (input.end(), tone.begin(), tone.end());

    // The first grains start on the marks of the initial pitch, so an onset shows up to
    // about a period of the voice after the reported latency.
    const auto period = rate / noteToHz (57.0);

    for (const auto realTime : { false, true })
    {
        Harness harness (rate, 1);
        harness.shifter->setRealTime (realTime);
        harness.enableOnly ({ 0 });
        const auto out = harness.run (input, 256);
        const auto onset = std::find_if (out[0].begin(), out[0].end(), [] (float s)
                                         { return std::abs (s) > 0.01f; }) -
                           out[0].begin();
        EXPECT_NEAR (static_cast<double> (onset), 4096.0 + harness.shifter->getLatencySamples(), period) << realTime;
    }
}

TEST (ShifterSlots, ASlotSwitchedOffAddsNothingAndStartsAfreshWhenSwitchedOn)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 2);
    harness.enableOnly ({ 0 });
    const auto input = vowel (55.0, rate, static_cast<size_t> (rate * 0.25));
    harness.run (input);
    EXPECT_FALSE (harness.slot (0).getGrains().empty());

    harness.slot (0).setEnabled (false);
    harness.slot (0).requestReset();
    auto silence = harness.run (input);

    // The delay line is cleared with the grains, so nothing of the slot rings on.
    for (const auto& channel : silence)
        for (auto sample : channel)
            ASSERT_EQ (sample, 0.0f);

    EXPECT_TRUE (harness.slot (0).getGrains().empty());

    harness.slot (0).setEnabled (true);
    int blocks = 0;
    harness.run (input, 512, [&] (size_t, unsigned)
                 {
        // A new chain starts on the first mark it can use, within a period of the block start.
        if (++blocks == 1)
        {
            ASSERT_FALSE (harness.slot (0).getGrains().empty());
            EXPECT_GE (harness.slot (0).getGrains().front().outputPosition, 0.0);
            EXPECT_LT (harness.slot (0).getGrains().front().outputPosition, rate / noteToHz (55.0) + 1.0);
        } });
}

TEST (ShifterSlots, AnUnvoicedMarkMakesAGrainThatCopiesTheSourceAtItsOwnPeriod)
{
    Harness harness (44100.0, 1);
    harness.enableOnly ({ 0 });
    // A held note: it makes voiced grains from the voiced marks of the initial pitch.
    harness.slot (0).setPitchShiftingMode (Shifter::Voice::flattenMode);
    harness.settings[0].pitch = Harness::fixed (69.0f);
    harness.settings[0].formant = Harness::fixed (12.0f);
    harness.settings[0].stereo = Harness::fixed (1.0f);

    // In the first block the first grains take the unvoiced initial marks laid before it,
    // then one takes the first voiced mark inside it.
    std::vector<Shifter::Voice::Grain> grains;
    harness.run (std::vector<float> (512, 0.0f), 512, [&] (size_t, unsigned)
                 { grains = harness.slot (0).getGrains(); });

    const auto firstVoiced = static_cast<size_t> (std::find_if (grains.begin(), grains.end(), [] (const Shifter::Voice::Grain& g)
                                                                { return g.voiced; }) -
                                                  grains.begin());
    ASSERT_GE (firstVoiced, 1u);
    ASSERT_LT (firstVoiced, grains.size());
    const auto& unvoiced = grains[firstVoiced - 1];
    const auto& voiced = grains[firstVoiced];

    EXPECT_EQ (unvoiced.outputPeriod, 200.0);
    EXPECT_EQ (unvoiced.sourcePeriod, 200.0);
    EXPECT_EQ (unvoiced.formantRatio, 1.0f);
    EXPECT_EQ (unvoiced.stereoOffset, 0.0f);

    // Note 57: a source period of 200.45 samples, half of it as the stereo offset.
    EXPECT_EQ (voiced.formantRatio, 2.0f);
    EXPECT_NEAR (voiced.stereoOffset, 44100.0 / 220.0 / 2.0, 1.0e-3);
    EXPECT_EQ (voiced.outputPosition - unvoiced.outputPosition, 200.0);
    EXPECT_EQ (unvoiced.nextOutputPeriod, voiced.outputPeriod);
}

// A part a fifth above the voice never carries it unshifted: before the voice's pitch is
// heard, and again when a note follows a rest, its grains are shifted a fifth from the pitch
// the shifter holds, so that parts at other intervals never sound in phase with each other
// or with the voice; once the pitch is heard they are shifted a fifth from it.
TEST (ShifterSlots, ATransposedPartIsShiftedBeforeAndAfterItsPitchIsHeard)
{
    constexpr double rate = 44100.0;
    Harness harness (rate, 1);
    harness.shifter->setRealTime (true);
    harness.enableOnly ({ 0 });
    harness.settings[0].pitch = Harness::fixed (7.0f);

    // Note 45 (110 Hz) for 0.4 s, a rest of 0.2 s, note 52 for 0.4 s.
    const auto noteLength = static_cast<size_t> (0.4 * rate), restLength = static_cast<size_t> (0.2 * rate);
    auto input = sine (45.0, rate, noteLength);
    input.resize (noteLength + restLength, 0.0f);
    const auto second = sine (52.0, rate, noteLength);
    input.insert (input.end(), second.begin(), second.end());

    // The first frame that can hear the second note ends 164 samples into it, and the
    // smoothed pitch then glides to it over 15 ms: 5 ms into either note nothing is heard yet.
    const auto secondNote = noteLength + restLength;
    const auto early = static_cast<size_t> (0.005 * rate);
    const auto settled = static_cast<size_t> (0.2 * rate);
    int earlyBlocks = 0, settledBlocks = 0;

    harness.run (input, 256, [&] (size_t start, unsigned n)
                 {
        const auto& grains = harness.slot (0).getGrains();
        const auto holds = [start, n] (size_t sample)
        { return sample >= start && sample < start + n; };

        // What sounds at a note's start is shifted from the pitch held...
        if (holds (early) || holds (secondNote + early))
        {
            ++earlyBlocks;
            ASSERT_FALSE (grains.empty());

            for (const auto& grain : grains)
                if (grain.outputPosition >= 0.0)
                {
                    EXPECT_TRUE (grain.voiced) << "at " << start;
                    EXPECT_NEAR (grain.outputPeriod, grain.sourcePeriod / std::exp2 (7.0 / 12.0), 1.0);
                }
        }

        // ...and once the note's pitch has been heard, a fifth above it.
        const auto inNote = (start >= settled && start + n <= noteLength) || (start >= secondNote + settled);

        if (inNote)
        {
            ++settledBlocks;

            for (const auto& grain : grains)
                if (grain.outputPosition >= 0.0)
                {
                    EXPECT_TRUE (grain.voiced) << "at " << start;
                    EXPECT_NEAR (grain.outputPeriod, grain.sourcePeriod / std::exp2 (7.0 / 12.0), 1.0);
                }
        } });

    EXPECT_EQ (earlyBlocks, 2);
    EXPECT_GT (settledBlocks, 0);
}

//==============================================================================
TEST (ShifterChannels, OneChannelProcessedOfTwoPreparedStaysAtItsLevelAndInTune)
{
    constexpr double rate = 48000.0;
    const auto input = sine (69.0, rate, static_cast<size_t> (rate * 3.0));
    const auto lastSecond = input.size() - static_cast<size_t> (rate);

    const auto render = [&] (int channelsToProcess, size_t& mostGrains)
    {
        Harness harness (rate, 2);
        harness.channelsToProcess = channelsToProcess;
        harness.enableOnly ({ 0 });
        harness.settings[0].pitch = Harness::fixed (7.0f);
        mostGrains = 0;
        return harness.run (input, 512, [&] (size_t, unsigned)
                            { mostGrains = std::max (mostGrains, harness.slot (0).getGrains().size()); })[0];
    };

    size_t grainsOfOne = 0, grainsOfBoth = 0;
    const auto one = render (1, grainsOfOne);
    const auto both = render (2, grainsOfBoth);

    // Grains age with every block, whichever channels it processes: at most a block's worth
    // (512 / 73 samples) and the few that overlap its start are alive.
    EXPECT_EQ (grainsOfOne, grainsOfBoth);
    EXPECT_LE (grainsOfOne, 12u);

    for (auto i = lastSecond; i < input.size(); ++i)
        ASSERT_EQ (one[i], both[i]) << i;

    const auto measured = measureTone (one, rate, lastSecond - static_cast<size_t> (rate * 0.5), 76.0);
    EXPECT_NEAR (measured.cents, 0.0, 1.0);
    EXPECT_LE (measured.nonHarmonicDb, -50.0);
}

// Switches other threads may throw while a block is being processed, channel by channel.
enum class Switch
{
    slotOff,
    slotReset,
    shifterReset,
    realTime
};

class ShifterBlockState : public testing::TestWithParam<Switch>
{
};

TEST_P (ShifterBlockState, ASwitchBetweenTwoChannelsOfABlockWaitsForTheNextBlock)
{
    constexpr double rate = 48000.0;
    constexpr unsigned blockSize = 512;
    Harness harness (rate, 2);
    harness.enableOnly ({ 0 });
    harness.settings[0].pitch = Harness::fixed (7.0f);
    const auto input = vowel (55.0, rate, static_cast<size_t> (rate * 0.5));
    harness.run (input);

    const auto throwSwitch = [&]
    {
        switch (GetParam())
        {
            case Switch::slotOff:
                harness.slot (0).setEnabled (false);
                harness.slot (0).requestReset();
                break;
            case Switch::slotReset: harness.slot (0).requestReset(); break;
            case Switch::shifterReset: harness.shifter->requestReset(); break;
            case Switch::realTime: harness.shifter->setRealTime (true); break;
        }
    };

    for (int block = 0; block < 2; ++block)
    {
        std::array<std::vector<float>, 2> out;

        for (unsigned channel = 0; channel < 2; ++channel)
        {
            out[channel].assign (input.begin(), input.begin() + blockSize);
            harness.shifter->process (out[channel].data(), blockSize, channel, harness.settings);

            if (block == 0 && channel == 0)
                throwSwitch();
        }

        // Both channels of a block see the same state.
        EXPECT_EQ (out[0], out[1]) << "block " << block;

        const auto level = std::accumulate (out[0].begin(), out[0].end(), 0.0f, [] (float sum, float x)
                                            { return sum + std::abs (x); });

        // The block with the switch sounds on both channels; a part switched off is silent
        // from the next block on.
        if (block == 0)
        {
            EXPECT_GT (level, 0.0f);
        }
        else if (GetParam() == Switch::slotOff)
        {
            EXPECT_EQ (level, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Switches, ShifterBlockState, testing::Values (Switch::slotOff, Switch::slotReset, Switch::shifterReset, Switch::realTime));

//==============================================================================
struct RobustnessCase
{
    double sampleRate;
    unsigned blockSize;
};

class ShifterRobustness : public testing::TestWithParam<RobustnessCase>
{
};

TEST_P (ShifterRobustness, ExtremeSettingsAtAnyRateAndBlockSizeStayInsideTheBuffersAndFinite)
{
    const auto& c = GetParam();
    Harness harness (c.sampleRate, 2);
    harness.enableOnly ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 });

    const float formants[] = { -48.0f, 48.0f, 12.0f, 0.0f };
    const float stereos[] = { -2.0f, 2.0f, 1.0f, -1.0f };
    const float pitches[] = { -48.0f, 48.0f, 0.0f, 127.0f, -30.0f, 200.0f };
    std::vector<float> delays (ProcessBlock::maxBlockSize, 250.0f);
    std::vector<float> controls (ProcessBlock::maxBlockSize, 0.9f);

    for (int slot = 0; slot < Shifter::numVoiceSlots; ++slot)
    {
        auto& entry = harness.settings[static_cast<size_t> (slot)];
        harness.slot (slot).setPitchShiftingMode (slot % 3 == 0 ? 1 : 0);
        useScale (harness.slot (slot), majorScale, 7, slot % 12);
        entry.pitch = Harness::fixed (pitches[slot % 6]);
        entry.formant = Harness::fixed (formants[slot % 4]);
        entry.stereo = Harness::fixed (stereos[slot % 4]);
        entry.quantizeSpeed = Harness::fixed (slot % 2 == 0 ? 0.0f : 0.01f);
        entry.postProcess.delay = ValueOrBuffer{ 0.0f, delays.data(), true };
        entry.postProcess.filter.control = controls.data();
    }

    // Low and high voices, with a switch of the timing in the middle.
    auto input = vowel (30.0, c.sampleRate, static_cast<size_t> (c.sampleRate * 0.15));
    const auto high = vowel (90.0, c.sampleRate, input.size());
    input.insert (input.end(), high.begin(), high.end());
    const auto length = c.blockSize < 16 ? std::min<size_t> (input.size(), 6000) : input.size();
    input.resize (length);

    const auto half = input.size() / 2;
    std::vector<float> first (input.begin(), input.begin() + static_cast<long> (half));
    std::vector<float> second (input.begin() + static_cast<long> (half), input.end());

    for (const auto& part : { first, second })
    {
        for (const auto& channel : harness.run (part, c.blockSize))
            for (auto sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        harness.shifter->setRealTime (! harness.shifter->isRealTime());
        harness.shifter->requestReset();
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ShifterRobustness, testing::Values (RobustnessCase{ 22050.0, 4096 }, RobustnessCase{ 22050.0, 1 }, RobustnessCase{ 44100.0, 333 }, RobustnessCase{ 48000.0, 7 }, RobustnessCase{ 96000.0, 4096 }, RobustnessCase{ 192000.0, 4096 }, RobustnessCase{ 192000.0, 1 }, RobustnessCase{ 192000.0, 1000 }));

TEST (Shifter, ProcessingAllocatesNothing)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 2);
    harness.enableOnly ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 });

    for (int slot = 0; slot < Shifter::numVoiceSlots; slot += 2)
    {
        harness.slot (slot).setPitchShiftingMode (1);
        harness.settings[static_cast<size_t> (slot)].pitch = Harness::fixed (40.0f + static_cast<float> (slot));
        useScale (harness.slot (slot), majorScale, 7, 0);
    }

    const auto input = vowel (48.0, rate, 48000);
    std::vector<float> block (ProcessBlock::maxBlockSize);
    ScopedAllocationCounter counter;

    for (const auto blockSize : { 64u, 4096u, 1u })
    {
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        {
            for (unsigned channel = 0; channel < 2; ++channel)
            {
                std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + blockSize), block.begin());
                harness.shifter->process (block.data(), blockSize, channel, harness.settings);
            }
        }
    }

    EXPECT_EQ (counter.getCount(), 0);
}

TEST (Shifter, ASettingsListShorterThanTheSlotsUsesItsFirstEntryAndAnEmptyOneGivesSilence)
{
    constexpr double rate = 48000.0;
    Harness harness (rate, 1);
    harness.enableOnly ({ 0, 5 });
    harness.settings.resize (1);
    const auto input = vowel (55.0, rate, 24000);
    const auto both = harness.run (input);
    EXPECT_FALSE (harness.slot (5).getGrains().empty());
    EXPECT_NEAR (trackedNote (both[0], rate, 12000), 55.0, 0.05);

    harness.settings.clear();
    const auto silent = harness.run (input);

    for (auto sample : silent[0])
        ASSERT_EQ (sample, 0.0f);
}
} // namespace

//==============================================================================
// In real-time mode, input that sounds for a while with no pitch heard, as breath or a
// whisper, is read as noise by the parts above; a voice never is, low and gliding under a wide
// vibrato, nor breath for its first few frames.
namespace
{
// A low legato line: notes every 0.35 s, each glided into over 40 ms, under a 60 cent vibrato
// and swelling like syllables.
std::vector<float> lowLegatoLine (double sampleRate, size_t length)
{
    constexpr double notes[] = { 36.0, 40.0, 38.0, 43.0, 45.0, 41.0, 36.0, 40.0 };
    constexpr double noteSeconds = 0.35, glideSeconds = 0.04, vibratoSemitones = 0.6, vibratoHz = 5.5;
    std::vector<float> signal (length, 0.0f);
    auto phase = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto index = std::min (static_cast<size_t> (t / noteSeconds), std::size (notes) - 1);
        const auto from = index > 0 ? notes[index - 1] : notes[0];
        const auto glide = std::min ((t - static_cast<double> (index) * noteSeconds) / glideSeconds, 1.0);
        const auto f0 = noteToHz (from + (notes[index] - from) * glide + vibratoSemitones * std::sin (twoPi * vibratoHz * t));
        phase += f0 / sampleRate;
        phase -= std::floor (phase);
        double sum = 0.0;

        for (int k = 1; k * f0 < 8000.0; ++k)
            sum += vowelEnvelope (k * f0) * std::sin (twoPi * k * phase);

        signal[i] = static_cast<float> (0.3 * sum * (0.6 + 0.4 * std::sin (twoPi * 2.3 * t)));
    }

    return signal;
}

// A rush of breath: noise below about 300 Hz, a low voice's range, over a little hiss.
std::vector<float> rushOfBreath (double sampleRate, size_t length)
{
    juce::Random random (5);
    const auto pole = std::exp (-twoPi * 300.0 / sampleRate);
    double first = 0.0, second = 0.0, third = 0.0;
    std::vector<float> signal (length, 0.0f);

    for (auto& sample : signal)
    {
        const auto white = 2.0 * random.nextDouble() - 1.0;
        first = white + pole * (first - white);
        second = first + pole * (second - first);
        third = second + pole * (third - second);
        sample = static_cast<float> (2.0 * third + 0.02 * white);
    }

    return signal;
}

struct BreathCase
{
    const char* name;
    std::vector<float> (*input) (double, size_t);
    double sampleRate;
    bool breath;
};

std::string breathCaseName (const testing::TestParamInfo<BreathCase>& info)
{
    return std::string (info.param.name) + "At" + std::to_string (static_cast<int> (info.param.sampleRate / 100.0));
}
} // namespace

class ShifterBreath : public testing::TestWithParam<BreathCase>
{
};

TEST_P (ShifterBreath, IsReadAsNoiseFromHalfASecondOnAndAVoiceNever)
{
    const auto& c = GetParam();
    Harness harness (c.sampleRate, 1);
    harness.shifter->setRealTime (true);
    harness.enableOnly ({ 0 });
    harness.settings[0].pitch = Harness::fixed (7.0f);
    constexpr double settledSeconds = 0.5, earliestSeconds = 0.1;
    size_t marks = 0, unpitched = 0, early = 0;

    harness.run (c.input (c.sampleRate, static_cast<size_t> (2.5 * c.sampleRate)), 512, [&] (size_t start, unsigned)
                 {
        const auto t = static_cast<double> (start) / c.sampleRate;

        for (const auto& mark : harness.shifter->getMarks())
        {
            early += t < earliestSeconds && mark.unpitched ? 1 : 0;

            if (t >= settledSeconds)
            {
                ++marks;
                unpitched += mark.unpitched ? 1 : 0;
            }
        } });

    EXPECT_EQ (early, 0u);
    EXPECT_EQ (unpitched, c.breath ? marks : 0u);
}

INSTANTIATE_TEST_SUITE_P (Inputs, ShifterBreath, testing::Values (BreathCase{ "LowLegatoLine", lowLegatoLine, 44100.0, false }, BreathCase{ "LowLegatoLine", lowLegatoLine, 48000.0, false }, BreathCase{ "LowLegatoLine", lowLegatoLine, 96000.0, false }, BreathCase{ "RushOfBreath", rushOfBreath, 44100.0, true }, BreathCase{ "RushOfBreath", rushOfBreath, 48000.0, true }, BreathCase{ "RushOfBreath", rushOfBreath, 96000.0, true }), breathCaseName);

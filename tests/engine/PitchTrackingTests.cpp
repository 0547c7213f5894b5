/*
 * Tests for the pitch tracker. Synthetic frames (sines, band-limited sawtooths and voice-like
 * harmonic sums) are built in double precision and tracked at many sample rates. The tracked value
 * is compared against noteOf, which maps a frequency to a MIDI note number. Further tests check
 * silence, level, noise, non-finite samples, unsupported frame lengths, allocation and the input
 * buffer. The final groups call the spectrum stages directly: analyseSpectrum through peaksOf,
 * refinePeaks, and matchHarmonics with hand-made peaks.
 */
#include "engine/analysis/PitchTracking.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double noteOf (double frequency)
{
    // 17.31234 is 12/ln 2 and 8.175799 Hz is MIDI note 0, so for example 440 Hz gives 69 and 200
    // Hz gives about 55.35.
    return 17.31234 * std::log (frequency / 8.175799);
}

using Harmonics = std::function<double (int harmonic, double frequency)>;

// A sum of cosines at the harmonics of f0 below an upper limit, with amplitudes from a shape.
std::vector<float> harmonicTone (double f0, double sampleRate, int length, double upperLimit, const Harmonics& shape, double phase = 0.0)
{
    // The sum is kept in double and converted to float only once at the end, so the many cosines
    // add no float rounding.
    std::vector<double> sum (static_cast<size_t> (length), 0.0);

    // Harmonics run strictly below upperLimit; with f0 200 and a limit of 1300 that is h = 1 to 6.
    for (int h = 1; h * f0 < upperLimit; ++h)
    {
        const auto amplitude = shape (h, h * f0);

        // A harmonic with zero amplitude is skipped, which avoids a full loop of cosines.
        if (amplitude == 0.0)
            continue;

        for (int i = 0; i < length; ++i)
            sum[static_cast<size_t> (i)] += amplitude * std::cos (twoPi * h * f0 * i / sampleRate + h * phase);
    }

    return std::vector<float> (sum.begin(), sum.end());
}

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 0.5, double phase = 0.3)
{
    std::vector<float> samples (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (twoPi * frequency * i / sampleRate + phase));

    return samples;
}

std::vector<float> sawtooth (double f0, double sampleRate, int length)
{
    // Amplitudes fall as 0.3/h for every harmonic below Nyquist, and harmonic h gets a phase
    // offset of h times -π/2.
    return harmonicTone (
        f0, sampleRate, length, 0.5 * sampleRate, [] (int h, double)
        { return 0.3 / h; },
        -0.5 * twoPi / 2);
}

// A glottal-like pulse train band-limited to 4 kHz, falling 6 dB an octave and shaped by the
// three formants of an open vowel.
std::vector<float> voiceLike (double f0, double sampleRate, int length)
{
    const auto formant = [] (double f, double centre, double width, double gain)
    {
        // Each formant is a bell that gives its full gain at the centre and half of it at one
        // width away.
        return gain / (1.0 + std::pow ((f - centre) / width, 2.0));
    };

    return harmonicTone (f0, sampleRate, length, 4000.0, [&] (int h, double f)
                         { return 0.2 / h * (formant (f, 700.0, 130.0, 1.0) + formant (f, 1220.0, 140.0, 0.5) + formant (f, 2600.0, 200.0, 0.3) + 0.1); });
}

std::vector<float> scaled (std::vector<float> samples, double decibels)
{
    // The level in dB becomes a linear factor; -20 dB gives 0.1 and -60 dB gives 0.001.
    const auto factor = static_cast<float> (std::pow (10.0, decibels / 20.0));

    for (auto& s : samples)
        s *= factor;

    return samples;
}

// The frame is taken by value, so the tracker cannot change the caller's samples.
float trackedPitch (PitchTracking& tracker, std::vector<float> frame)
{
    tracker.process (frame.data(), static_cast<unsigned> (frame.size()), {});
    return tracker.getPitch();
}

// analyseSpectrum fills at most maxPeaks entries and reports how many it wrote in count; the
// vector is cut to that number. The tracker here is never prepared.
std::vector<SpectralPeak> peaksOf (const std::vector<float>& frame, double sampleRate = 48000.0)
{
    PitchTracking tracker;
    std::vector<SpectralPeak> peaks (PitchTracking::maxPeaks);
    int count = 0;
    tracker.analyseSpectrum (static_cast<int> (frame.size()), frame.data(), peaks.data(), count, PitchTracking::defaultUpperFrequency, sampleRate);
    peaks.resize (static_cast<size_t> (count));
    return peaks;
}

// A fresh tracker is used on each call, so no earlier frame can affect the result.
float trackedPitch (double sampleRate, const std::vector<float>& frame)
{
    PitchTracking tracker;
    tracker.prepare (1, sampleRate);
    return trackedPitch (tracker, frame);
}
} // namespace

TEST (PitchTracking, AnalysisLengthIsTheLargestPowerOfTwoWithin50Milliseconds)
{
    // For example, 50 ms at 48 kHz is 2400 samples, giving 2048; at 22050 Hz it is 1102.5, giving
    // 1024.
    const std::pair<double, int> cases[]{ { 22050.0, 1024 }, { 44100.0, 2048 }, { 48000.0, 2048 }, { 88200.0, 4096 }, { 96000.0, 4096 }, { 176400.0, 8192 }, { 192000.0, 8192 } };

    for (const auto& [rate, length] : cases)
        EXPECT_EQ (PitchTracking::analysisLengthFor (rate), length) << rate << " Hz";
}

TEST (PitchTracking, StartsAtZeroAndGivesNoNoteForSilence)
{
    PitchTracking tracker;
    EXPECT_EQ (tracker.getPitch(), 0.0f);
    // Before any frame getPitch reads 0. After a silent frame it must give noNote instead.
    EXPECT_EQ (trackedPitch (tracker, std::vector<float> (2048, 0.0f)), noNote);
}

TEST (PitchTracking, A440HzSineAt48kHzIsNote69)
{
    EXPECT_NEAR (trackedPitch (48000.0, sine (440.0, 48000.0, 2048)), 69.0f, 0.001f);
}

TEST (PitchTracking, HarmonicsTwoToSixOf200HzAreTrackedAt200Hz)
{
    const auto tone = harmonicTone (200.0, 48000.0, 2048, 1300.0, [] (int h, double)
                                    { return h >= 2 ? 0.2 : 0.0; });
    // Only harmonics 2 to 6 (400 to 1200 Hz) are present, yet the tracker must report the missing
    // 200 Hz fundamental, about note 55.35.
    EXPECT_NEAR (trackedPitch (48000.0, tone), 55.35f, 0.005f);
}

struct ToneCase
{
    std::string signal;
    double sampleRate;
    double frequency;
    double toleranceSemitones;
};

std::ostream& operator<< (std::ostream& out, const ToneCase& c)
{
    return out << c.signal << " of " << c.frequency << " Hz at " << c.sampleRate << " Hz";
}

class PitchTrackingOfTones : public testing::TestWithParam<ToneCase>
{
};

TEST_P (PitchTrackingOfTones, FindsTheFundamentalWithinTolerance)
{
    const auto& c = GetParam();
    // Each frame is exactly the analysis length for its rate, the length the tracker accepts.
    const auto length = PitchTracking::analysisLengthFor (c.sampleRate);
    const auto frame = c.signal == "sine" ? sine (c.frequency, c.sampleRate, length)
                                          : (c.signal == "sawtooth" ? sawtooth (c.frequency, c.sampleRate, length)
                                                                    : voiceLike (c.frequency, c.sampleRate, length));
    EXPECT_NEAR (trackedPitch (c.sampleRate, frame), noteOf (c.frequency), c.toleranceSemitones);
}

std::vector<ToneCase> toneCases()
{
    std::vector<ToneCase> cases;

    // Sines must land within 0.01 semitone. The harmonic signals further down are allowed 0.05.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto f : { 80.0, 117.0, 196.0, 261.63, 440.0, 622.0, 1000.0 })
            cases.push_back ({ "sine", rate, f, 0.01 });

    // The lowest and highest rates are only checked at three frequencies.
    for (const auto rate : { 22050.0, 192000.0 })
        for (const auto f : { 80.0, 440.0, 1000.0 })
            cases.push_back ({ "sine", rate, f, 0.01 });

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto f : { 82.4, 110.0, 146.8, 220.0, 349.2, 523.3, 880.0 })
        {
            cases.push_back ({ "sawtooth", rate, f, 0.05 });
            cases.push_back ({ "voice", rate, f, 0.05 });
        }

    return cases;
}

INSTANTIATE_TEST_SUITE_P (GeneratedSignals, PitchTrackingOfTones, testing::ValuesIn (toneCases()));

TEST (PitchTracking, TracksTheSameNoteFromMinus60To0Dbfs)
{
    PitchTracking tracker;
    tracker.prepare (1, 48000.0);
    const auto tone = voiceLike (196.0, 48000.0, 2048);
    const auto reference = trackedPitch (tracker, tone);
    ASSERT_NEAR (reference, noteOf (196.0), 0.05);

    for (const auto level : { -60.0, -40.0, -20.0, -6.0, 0.0 })
    {
        // The levels scale the tone by the given dB; only the 0 dB case is brought to true full
        // scale.
        auto frame = scaled (tone, level);
        // Full scale for the loudest case.
        if (level == 0.0)
            frame = scaled (tone, 20.0 * std::log10 (1.0 / *std::max_element (tone.begin(), tone.end())));

        // One tracker is reused and must give the reference note within 0.001 at every level.
        EXPECT_NEAR (trackedPitch (tracker, frame), reference, 0.001f) << level << " dBFS";
    }
}

TEST (PitchTracking, TracksASineWhoseSpectrumNearsTheTopOfTheFloatRange)
{
    // At these amplitudes the bin powers lie between a quarter of the largest float and the
    // largest itself, where the peak search cannot set bins aside early.
    for (const auto amplitude : { 7.5e15, 9.0e15 })
        EXPECT_NEAR (trackedPitch (48000.0, sine (440.0, 48000.0, 2048, amplitude)), 69.0f, 0.001f) << amplitude;
}

TEST (PitchTracking, WhiteNoiseMostlyGivesNoPitch)
{
    PitchTracking tracker;
    tracker.prepare (1, 48000.0);
    // The fixed seed makes the noise, and so the count, the same on every run.
    std::mt19937 random (2024);
    std::normal_distribution<float> gaussian (0.0f, 0.2f);
    auto pitched = 0;
    const auto frames = 100;

    for (int f = 0; f < frames; ++f)
    {
        std::vector<float> frame (2048);

        for (auto& s : frame)
            s = gaussian (random);

        pitched += trackedPitch (tracker, frame) != noNote ? 1 : 0;
    }

    // At most 10 of the 100 noise frames may report a pitch.
    EXPECT_LE (pitched, frames / 10);
}

TEST (PitchTracking, ANonFiniteFrameGivesNoPitchAndTheNextCleanFrameIsTracked)
{
    PitchTracking tracker;
    tracker.prepare (1, 48000.0);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        auto frame = sine (440.0, 48000.0, 2048);
        // One bad sample in the middle of an otherwise clean sine must give noNote for the whole
        // frame.
        frame[1000] = bad;
        EXPECT_EQ (trackedPitch (tracker, frame), noNote);
        // The clean frame right after must be tracked again, so the bad frame leaves nothing
        // behind.
        EXPECT_NEAR (trackedPitch (tracker, sine (440.0, 48000.0, 2048)), 69.0f, 0.001f);
    }
}

TEST (PitchTracking, FramesItCannotAnalyseGiveNoPitch)
{
    PitchTracking tracker;
    tracker.prepare (1, 48000.0);
    auto frame = sine (440.0, 48000.0, 16384);

    // At 48 kHz only 2048 samples are accepted; these lengths lie below or above it and must all
    // give noNote.
    for (const auto length : { 0u, 16u, 1000u, 2047u, 16384u })
    {
        tracker.process (frame.data(), length, {});
        EXPECT_EQ (tracker.getPitch(), noNote) << length << " samples";
    }
}

TEST (PitchTracking, NeverAllocatesOncePreparedAtAnyRate)
{
    for (const auto rate : { 22050.0, 48000.0, 192000.0 })
    {
        PitchTracking tracker;
        tracker.prepare (1, rate);
        const auto length = PitchTracking::analysisLengthFor (rate);
        auto frame = voiceLike (220.0, rate, length);

        // The counter is set up after prepare, so only the allocations made by process are
        // counted.
        ScopedAllocationCounter allocations;
        tracker.process (frame.data(), static_cast<unsigned> (length), {});
        EXPECT_EQ (allocations.getCount(), 0) << rate << " Hz";
        EXPECT_NEAR (tracker.getPitch(), noteOf (220.0), 0.05) << rate << " Hz";
    }
}

TEST (PitchTracking, LeavesTheSamplesUntouched)
{
    const auto frame = sawtooth (150.0, 48000.0, 2048);
    auto copy = frame;
    PitchTracking tracker;
    // The tracker is left unprepared here; the test only checks that process leaves the buffer
    // unchanged.
    tracker.process (copy.data(), 2048, {});
    EXPECT_EQ (copy, frame);
}

TEST (PitchTrackingSpectrum, ASinePeakNearZeroIsRefinedAgainstItsMirror)
{
    // At 60 Hz the peak's own image at -60 Hz leaks into its bins; the refinement removes it.
    for (const auto phase : { 0.0, 1.0, 2.0 })
    {
        // For a sine of amplitude 0.5 the peak's amplitude is expected to be 0.25, its square, and
        // its level 100 + 10·log10(0.25), about 93.98, for each starting phase.
        const auto peaks = peaksOf (sine (60.0, 48000.0, 2048, 0.5, phase));
        ASSERT_EQ (peaks.size(), 1u);
        EXPECT_NEAR (peaks[0].frequency, 60.0f, 0.01f) << "phase " << phase;
        EXPECT_NEAR (peaks[0].amplitude, 0.25f, 0.001f) << "phase " << phase;
        EXPECT_NEAR (peaks[0].pitch, noteOf (60.0), 0.001) << "phase " << phase;
        EXPECT_NEAR (peaks[0].level, 100.0f + 10.0f * std::log10 (0.25f), 0.01f);
    }
}

TEST (PitchTrackingSpectrum, ARichSpectrumYieldsTwentyPeaksAtMost)
{
    // A 100 Hz sawtooth has about 239 harmonics below Nyquist, far more than maxPeaks, so the list
    // must be full and no longer.
    EXPECT_EQ (peaksOf (sawtooth (100.0, 48000.0, 2048)).size(), static_cast<size_t> (PitchTracking::maxPeaks));
}

TEST (PitchTrackingSpectrum, PeaksAtTheTopOfTheSpectrumStayWithinTheScan)
{
    // The mask of a peak near the scan limit stops at the limit (checked by the sanitizer build).
    for (const auto& peak : peaksOf (sine (23950.0, 48000.0, 2048)))
        EXPECT_LT (peak.frequency, 24000.0f);
}

TEST (PitchTrackingSpectrum, RefinementDropsPeaksWithoutWeightOrPositiveFrequency)
{
    // Empty bins give every peak a refinement weight of 0.
    const int n = 64;
    // Four extra bins on each side, with the pointers offset by 4, let refinePeaks read bins just
    // below 0 without leaving the vectors.
    std::vector<float> re (n + 8, 0.0f), im (n + 8, 0.0f);
    SpectralPeak peaks[3];
    peaks[0].frequency = 100.0f;
    peaks[1].frequency = 300.0f;
    peaks[2].frequency = 200.0f;
    EXPECT_EQ (PitchTracking::refinePeaks (n, re.data() + 4, im.data() + 4, 3, peaks, 10.0f), 0);

    // A lone peak whose bins pull it down to 0 Hz is dropped too: with energy only in the bin
    // below, the detune clamps at -0.5 bins from bin 1.
    re[4 - 1] = 1.0f;
    peaks[0] = {};
    peaks[0].frequency = 5.0f;
    EXPECT_EQ (PitchTracking::refinePeaks (n, re.data() + 4, im.data() + 4, 1, peaks, 10.0f), 0);
}

struct MatchCase
{
    std::string name;
    std::vector<std::pair<float, float>> peaks; // frequency, amplitude
    float expected;
};

class PitchTrackingMatch : public testing::TestWithParam<MatchCase>
{
};

TEST_P (PitchTrackingMatch, FindsTheFundamentalOfTheChosenPeaks)
{
    const auto& c = GetParam();
    PitchTracking tracker;
    std::vector<SpectralPeak> peaks;

    for (const auto& [frequency, amplitude] : c.peaks)
    {
        SpectralPeak peak;
        peak.frequency = frequency;
        peak.amplitude = amplitude;
        // 4.3429448 is 10/ln 10, so the level is 100 + 10·log10(amplitude), floored at 0; for
        // example 0.3 gives about 94.77.
        peak.level = std::max (0.0f, 100.0f + 4.3429448f * std::log (amplitude));
        peaks.push_back (peak);
    }

    // Starting at -1 shows that the NoPeaks case really writes 0.
    auto fundamental = -1.0f;
    // 2048 and 48000 are passed as the frame length and the sample rate.
    tracker.matchHarmonics (static_cast<int> (peaks.size()), peaks.data(), fundamental, 2048.0f, 48000.0);

    if (c.expected == 0.0f)
        EXPECT_EQ (fundamental, 0.0f);
    else
        EXPECT_NEAR (fundamental, c.expected, 1.0e-3f * c.expected);
}

// In LouderHarmonicsWeighMore each peak gives f/h (220, 220.5, 220). The expected value weights
// these by amplitude times h (0.05, 1.0, 0.15), giving 264.5 / 1.2 ≈ 220.42.
INSTANTIATE_TEST_SUITE_P (
    Peaks, PitchTrackingMatch, testing::Values (MatchCase{ "NoPeaks", {}, 0.0f }, MatchCase{ "OnePeakIsItsOwnFundamental", { { 440.0f, 0.3f } }, 440.0f }, MatchCase{ "OnePeakExactly", { { 317.25f, 0.01f } }, 317.25f }, MatchCase{ "MissingFundamental", { { 400.0f, 0.1f }, { 600.0f, 0.1f }, { 800.0f, 0.1f }, { 1000.0f, 0.1f }, { 1200.0f, 0.1f } }, 200.0f }, MatchCase{ "LouderHarmonicsWeighMore", { { 220.0f, 0.05f }, { 441.0f, 0.5f }, { 660.0f, 0.05f } }, (220.0f * 0.05f + 220.5f * 1.0f + 220.0f * 0.15f) / 1.2f }), [] (const testing::TestParamInfo<MatchCase>& info)
    { return info.param.name; });

TEST (PitchTrackingMatch, OnePeakGivesItsFrequencyExactly)
{
    PitchTracking tracker;
    SpectralPeak peak;
    peak.frequency = 523.37f;
    peak.amplitude = 0.2f;
    peak.level = 90.0f;
    auto fundamental = 0.0f;
    tracker.matchHarmonics (1, &peak, fundamental, 2048.0f, 44100.0);
    EXPECT_EQ (fundamental, 523.37f);
    // A lone peak is expected to be marked as taken, with a salience equal to its level of 90.
    EXPECT_EQ (peak.taken, 1.0f);
    EXPECT_EQ (peak.salience, 90.0f);
}

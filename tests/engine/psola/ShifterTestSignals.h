#pragma once

#include "../../TestSignals.h"
#include "engine/analysis/PitchTracking.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/PitchShifterPSOLA.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Signals and a small harness for exercising the PSOLA shifter as the kernel drives it.
namespace ShifterTesting
{
using Shifter = PitchShifterPSOLA<VoicePostProcessParameters, VoicePostProcess>;
using VoiceSettings = PitchShifterPSOLAVoiceParameters<VoicePostProcessParameters>;
using Settings = PitchShifterPSOLAParameters<VoicePostProcessParameters>;

constexpr double twoPi = 6.283185307179586;

inline double noteToHz (double note)
{
    return 8.175799 * std::exp (0.057762265 * note);
}

inline double hzToNote (double frequency)
{
    return 17.31234 * std::log (frequency / 8.175799);
}

struct Formant
{
    double centre;
    double width;
    double gain;
};

// The spectral envelope of an open vowel: three formants over a glottal source whose
// level falls with frequency.
inline double vowelEnvelope (double frequency, double formantScale = 1.0)
{
    static const Formant formants[] = { { 700.0, 130.0, 1.0 }, { 1220.0, 150.0, 0.5 }, { 2600.0, 200.0, 0.25 } };
    constexpr double sourceCorner = 400.0;
    auto level = 0.3;

    for (const auto& formant : formants)
    {
        const auto distance = (frequency - formant.centre * formantScale) / formant.width;
        level += formant.gain * std::exp (-0.5 * distance * distance);
    }

    return level / (1.0 + frequency / sourceCorner);
}

// A sung vowel: the harmonics of a fundamental (with an optional vibrato, in cents) shaped
// by an envelope, up to 8 kHz.
template <typename Envelope>
std::vector<float> voiceLike (double note, double sampleRate, size_t length, Envelope envelope, double vibratoCents = 0.0, double vibratoHz = 5.5)
{
    std::vector<float> signal (length, 0.0f);
    const auto f0 = noteToHz (note);
    const auto harmonics = static_cast<int> (std::min (8000.0, sampleRate / 2.2) / f0);
    std::vector<double> amplitudes (static_cast<size_t> (harmonics) + 1);

    for (int k = 1; k <= harmonics; ++k)
        amplitudes[static_cast<size_t> (k)] = envelope (k * f0);

    auto phase = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto cents = vibratoCents * std::sin (twoPi * vibratoHz * static_cast<double> (i) / sampleRate);
        phase += f0 * std::pow (2.0, cents / 1200.0) / sampleRate;
        phase -= std::floor (phase);

        double sum = 0.0;

        for (int k = 1; k <= harmonics; ++k)
            sum += amplitudes[static_cast<size_t> (k)] * std::sin (twoPi * k * phase);

        signal[i] = static_cast<float> (0.3 * sum);
    }

    return signal;
}

inline std::vector<float> vowel (double note, double sampleRate, size_t length, double vibratoCents = 0.0)
{
    return voiceLike (
        note, sampleRate, length, [] (double f)
        { return vowelEnvelope (f); },
        vibratoCents);
}

// A sung phrase for delay measurements: a vowel with vibrato whose level swells and fades
// like syllables, so that no two stretches of it look alike.
inline std::vector<float> sungPhrase (double note, double sampleRate, size_t length)
{
    constexpr double vibratoCents = 40.0;
    constexpr double syllablesPerSecond = 2.3;
    auto signal = vowel (note, sampleRate, length, vibratoCents);

    for (size_t i = 0; i < length; ++i)
        signal[i] *= static_cast<float> (0.6 + 0.4 * std::sin (twoPi * syllablesPerSecond * static_cast<double> (i) / sampleRate));

    return signal;
}

// A vowel sung in syllables of uneven length that start within 8 ms and fade over 30 ms,
// separated by short silences: its level has sharp, irregular onsets to align.
inline std::vector<float> syllables (double note, double sampleRate, size_t length)
{
    constexpr double vibratoCents = 30.0;
    constexpr double attackSeconds = 0.008;
    constexpr double releaseSeconds = 0.03;
    constexpr double pattern[][2] = { { 0.05, 0.25 }, { 0.31, 0.45 }, { 0.52, 0.8 }, { 0.9, 1.05 }, { 1.13, 1.33 }, { 1.41, 1.6 }, { 1.7, 1.82 }, { 1.88, 2.1 } };
    constexpr double patternSeconds = 2.2;
    auto signal = vowel (note, sampleRate, length, vibratoCents);

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = std::fmod (static_cast<double> (i) / sampleRate, patternSeconds);
        auto gate = 0.0;

        for (const auto& [start, end] : pattern)
            gate = std::max (gate, std::min (std::clamp ((t - start) / attackSeconds, 0.0, 1.0), std::clamp ((end - t) / releaseSeconds, 0.0, 1.0)));

        // Smoothstep, so that the gate adds no clicks of its own.
        signal[i] *= static_cast<float> (gate * gate * (3.0 - 2.0 * gate));
    }

    return signal;
}

// The level of a signal, smoothed over about `width` samples on either side by a
// triangular window (two running sums), so that it keeps the signal's timing.
inline std::vector<float> smoothedLevel (const std::vector<float>& signal, size_t width)
{
    const auto box = [width] (const std::vector<double>& in)
    {
        std::vector<double> out (in.size(), 0.0);
        double sum = 0.0;

        for (size_t i = 0; i < in.size(); ++i)
        {
            sum += in[i];

            if (i >= 2 * width + 1)
                sum -= in[i - 2 * width - 1];

            if (i >= width)
                out[i - width] = sum / static_cast<double> (2 * width + 1);
        }

        return out;
    };

    std::vector<double> power (signal.size());

    for (size_t i = 0; i < signal.size(); ++i)
        power[i] = static_cast<double> (signal[i]) * signal[i];

    const auto smoothed = box (box (power));
    std::vector<float> level (signal.size());

    for (size_t i = 0; i < signal.size(); ++i)
        level[i] = static_cast<float> (std::sqrt (std::max (smoothed[i], 0.0)));

    return level;
}

inline std::vector<float> sine (double note, double sampleRate, size_t length)
{
    std::vector<float> signal (length);
    const auto step = twoPi * noteToHz (note) / sampleRate;

    for (size_t i = 0; i < length; ++i)
        signal[i] = static_cast<float> (0.5 * std::sin (step * static_cast<double> (i)));

    return signal;
}

// A sawtooth made of its harmonics up to 0.4 times the sample rate, so that none folds back.
inline std::vector<float> sawtooth (double note, double sampleRate, size_t length)
{
    std::vector<float> signal (length);
    const auto f0 = noteToHz (note);
    const auto harmonics = static_cast<int> (0.4 * sampleRate / f0);
    const auto step = twoPi * f0 / sampleRate;

    for (size_t i = 0; i < length; ++i)
    {
        signal[i] = static_cast<float> (0.3 * TestSignals::sawtoothPartials (step * static_cast<double> (i), harmonics));
    }

    return signal;
}

// A sawtooth gliding from `high` down to `low` and back over `length`, with a vibrato of
// `vibratoCents` at 5.5 Hz, made of its harmonics up to 0.4 times the sample rate.
inline std::vector<float> sawtoothGlide (double high, double low, double vibratoCents, double sampleRate, size_t length)
{
    std::vector<float> signal (length);
    const auto seconds = static_cast<double> (length) / sampleRate;
    auto phase = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto towardsLow = 1.0 - std::abs (std::fmod (2.0 * t / seconds, 2.0) - 1.0);
        const auto note = high + (low - high) * towardsLow + vibratoCents / 100.0 * std::sin (twoPi * 5.5 * t);
        const auto f0 = noteToHz (note);
        phase += f0 / sampleRate;
        phase -= std::floor (phase);
        const auto harmonics = static_cast<int> (0.4 * sampleRate / f0);
        auto sum = 0.0;

        for (int k = 1; k <= harmonics; ++k)
            sum += std::sin (twoPi * k * phase) / k;

        signal[i] = static_cast<float> (0.3 * sum);
    }

    return signal;
}

// The tracked note of a signal from sample `from` on: the median over whole frames.
inline double trackedNote (const std::vector<float>& signal, double sampleRate, size_t from)
{
    PitchTracking tracker;
    tracker.prepare (1, sampleRate);
    const auto n = static_cast<size_t> (PitchTracking::analysisLengthFor (sampleRate));
    std::vector<float> frame (n);
    std::vector<double> notes;

    for (auto start = from; start + n <= signal.size(); start += n / 2)
    {
        std::copy (signal.begin() + static_cast<long> (start), signal.begin() + static_cast<long> (start + n), frame.begin());
        tracker.process (frame.data(), static_cast<unsigned> (n), ProcessBlockParameters{});

        if (tracker.getPitch() > 0.0f)
            notes.push_back (tracker.getPitch());
    }

    if (notes.empty())
        return -1500.0;

    std::sort (notes.begin(), notes.end());
    return notes[notes.size() / 2];
}

// One shifter as the kernel drives it: settings records rebuilt per block, every channel
// of a block in order, channel 0 first.
class Harness
{
public:
    Harness (double rate, int channels)
        : sampleRate (rate)
        , numChannels (channels)
        , shifter (std::make_unique<Shifter>())
        , settings (Shifter::numVoiceSlots)
    {
        shifter->prepare (channels, rate);

        for (auto& entry : settings)
        {
            entry.postProcess.volume = fixed (0.0f);
            entry.postProcess.pan = fixed (0.0f);
            entry.postProcess.delay = fixed (0.0f);
            entry.postProcess.amplitude = fixed (1.0f);
        }

        enableOnly ({});
    }

    static ValueOrBuffer fixed (float value) { return ValueOrBuffer{ value, nullptr, false }; }

    void enableOnly (std::initializer_list<int> enabled)
    {
        for (int slot = 0; slot < Shifter::numVoiceSlots; ++slot)
            shifter->getSlot (slot).setEnabled (std::find (enabled.begin(), enabled.end(), slot) != enabled.end());
    }

    Shifter::Voice& slot (int index) { return shifter->getSlot (index); }

    // Feeds the same input to the first channelsToProcess channels (every prepared channel
    // unless set otherwise); afterBlock runs after each block.
    template <typename AfterBlock>
    std::vector<std::vector<float>> run (const std::vector<float>& input, unsigned blockSize, AfterBlock afterBlock)
    {
        return runInBlocks (
            input, [blockSize]
            { return blockSize; },
            afterBlock);
    }

    // As run, with each block as long as blockSize() answers (at most maxBlockSize).
    template <typename BlockSize, typename AfterBlock>
    std::vector<std::vector<float>> runInBlocks (const std::vector<float>& input, BlockSize blockSize, AfterBlock afterBlock)
    {
        std::vector<std::vector<float>> out (static_cast<size_t> (numChannels), std::vector<float> (input.size(), 0.0f));
        std::vector<float> block (ProcessBlock::maxBlockSize);

        for (size_t start = 0; start < input.size();)
        {
            const auto n = static_cast<unsigned> (std::min<size_t> (std::min<size_t> (blockSize(), ProcessBlock::maxBlockSize), input.size() - start));

            for (int channel = 0; channel < channelsToProcess; ++channel)
            {
                std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + n), block.begin());
                shifter->process (block.data(), n, static_cast<unsigned> (channel), settings);
                std::copy (block.begin(), block.begin() + n, out[static_cast<size_t> (channel)].begin() + static_cast<long> (start));
            }

            afterBlock (start, n);
            start += n;
        }

        return out;
    }

    std::vector<std::vector<float>> run (const std::vector<float>& input, unsigned blockSize = 512)
    {
        return run (input, blockSize, [] (size_t, unsigned) {});
    }

    double sampleRate;
    int numChannels;
    int channelsToProcess = numChannels;
    std::unique_ptr<Shifter> shifter;
    Settings settings;
};
} // namespace ShifterTesting

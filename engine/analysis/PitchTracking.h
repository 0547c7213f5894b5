#pragma once

#include "core/processing/PitchConversions.h"
#include "core/processing/ProcessBlock.h"
#include "engine/analysis/RealFft.h"

#include <array>
#include <vector>

// One peak of an analysis frame's spectrum.
struct SpectralPeak
{
    float frequency = 0.0f; // Hz
    float amplitude = 0.0f; // linear, window-corrected, divided by the frame length
    float real = 0.0f;      // complex amplitude, same scaling
    float imaginary = 0.0f;
    float pitch = 0.0f;    // floating MIDI note of frequency, or noNote
    float level = 0.0f;    // 100 + 10 log10 (amplitude), floored at 0
    float salience = 0.0f; // set by the harmonic matcher
    float taken = 0.0f;    // 1 once the matcher has chosen the peak
};

// Finds the fundamental of one frame of a monophonic signal as a floating MIDI note:
// peaks of a zero-padded, half-sine-windowed spectrum are picked, refined against the
// leakage of their neighbours, and scored as harmonics of candidates on a grid of 48 steps
// per octave; the harmonics that fit the best candidate are averaged.
class PitchTracking final : public MonoProcessBlock<ProcessBlockParameters>
{
public:
    static constexpr int maxPeaks = 20;
    static constexpr int maxChosenPeaks = 12;
    static constexpr float defaultUpperFrequency = 1000000.0f;
    static constexpr float defaultHarmonicWeight = 6.0f;
    static constexpr float defaultAmplitudeExponent = 0.5f;

    // Works at once for frames of up to initialCapacity samples; with none it finds no pitch
    // until prepared, so that an owner prepared at once holds no memory it will not use.
    explicit PitchTracking (int initialCapacity = defaultCapacity);

    // [any thread] The frame length the shifter analyses at a sample rate: the largest power
    // of two not above 0.05 s (2048 at 44.1 and 48 kHz, 8192 at 192 kHz).
    static int analysisLengthFor (double sampleRate) noexcept;

    // [message thread] Sizes all working memory and the transform's tables for frames of
    // analysisLengthFor (sampleRate) samples, so that process() never allocates.
    void prepare (int newNumChannels, double newSampleRate) override;

    // [audio thread] Analyses numSamples samples (a power of two the tracker is prepared for)
    // and stores the pitch; the samples are not modified. A frame it cannot analyse, or one
    // holding a non-finite sample, gives noNote.
    void process (float* samples, unsigned numSamples, const ProcessBlockParameters&) noexcept override;

    // [audio thread] The last frame's pitch; 0 before the first frame.
    float getPitch() const noexcept { return pitch; }

    // [audio thread] Picks and refines the peaks of one frame of n samples; peakCount
    // receives their number (0 when the frame cannot be transformed).
    void analyseSpectrum (int n, const float* samples, SpectralPeak* peaks, int& peakCount, float upperFrequency, double sampleRateToUse) noexcept;

    // [audio thread] One refinement pass over the peaks against the bins of the 2n-point
    // transform (realBins and imagBins valid from index -4). Peaks whose refinement has no
    // weight or leaves no positive frequency are dropped; returns the number that remain.
    static int refinePeaks (int n, const float* realBins, const float* imagBins, int peakCount, SpectralPeak* peaks, float hzPerBin) noexcept;

    // [audio thread] Scores the peaks as harmonics and writes the fundamental in Hz, 0 for none.
    void matchHarmonics (int peakCount, SpectralPeak* peaks, float& fundamental, float n, double sampleRateToUse, float harmonicWeight = defaultHarmonicWeight, float amplitudeExponent = defaultAmplitudeExponent) noexcept;

private:
    static constexpr int defaultCapacity = 4096;
    // Bins kept on either side of the spectrum for the mirror below zero and safe reads above.
    static constexpr int binPadding = 4;

    void allocateFor (int frameLength);
    float* realBin (int index) noexcept { return realBins.data() + binPadding + index; }
    float* imagBin (int index) noexcept { return imagBins.data() + binPadding + index; }
    void computeBins (int n, int scanLimit) noexcept;
    void findCandidates (int scanLimit) noexcept;
    bool pickPeak (int n, int scanLimit, float totalPower, float binWidth, SpectralPeak& peak) noexcept;
    void updateMask (int peakBin, float peakPower, int scanLimit) noexcept;

    float pitch = 0.0f;
    int capacity = 0;
    // The fixed part of each bin's threshold, at the bin's index.
    std::vector<float> thresholdWork;
    std::vector<float> transform;
    std::vector<float> mask;
    std::vector<float> power;
    std::vector<float> realBins;
    std::vector<float> imagBins;
    std::vector<float> grid;
    // The bins whose excess over the threshold can still be above zero, in ascending order.
    std::vector<int> candidates;
    int candidateCount = 0;
    bool pruneSettledBins = false;
    std::array<SpectralPeak, maxPeaks> peaks{};
    RealFft fft;
};

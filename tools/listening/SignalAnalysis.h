#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Measurements the suite makes on what comes out of the module, with no help from it. */
namespace halvyn::analysis
{
/** Fundamental frequency of signal[start, start + length) by the cumulative-mean-normalised
    difference function, between minHz and maxHz; 0 when the stretch is not periodic. */
double estimatePitchHz (const float* signal, int length, double sampleRate, double minHz, double maxHz);

/** Pitch estimates of frames of `frameLength` every `hop` samples from `start` (0 for unvoiced frames). */
std::vector<double> pitchTrack (const juce::AudioBuffer<float>& audio, int channel, double sampleRate, int start, int frameLength, int hop);

/** Median of the voiced (non-zero) estimates, 0 when none is voiced. */
double medianVoicedHz (std::vector<double> estimates);

/** Fraction of estimates that are voiced. */
double voicedFraction (const std::vector<double>& estimates);

double hzToNote (double hz);

struct Delay
{
    int lag = 0;                // samples by which `output` trails `input`
    double fractionalLag = 0.0; // the peak refined between samples
    double correlation = 0.0;   // normalised, at that lag
    double runnerUp = 0.0;      // the best normalised correlation more than a few samples away
};

/** The lag in [0, maxLag] at which output best matches input, by cross-correlation. */
Delay measureDelay (const float* input, const float* output, int numSamples, int maxLag);

/** Power spectrum averaged over Hann-windowed frames of fftSize (a power of two), half overlapped. */
std::vector<double> averagedPowerSpectrum (const float* signal, int numSamples, int fftSize);

/** Output-to-input power ratios in dB per band of `binsPerBand` bins, from bin `firstBin` to `lastBin`. */
std::vector<double> bandRatiosDb (const std::vector<double>& inputPower, const std::vector<double>& outputPower, int firstBin, int lastBin, int binsPerBand);

double rms (const juce::AudioBuffer<float>& audio, int channel, int start, int length);

/** Power over `count` windows of `length` samples every `hop` samples from `start`, in dB; a
    window reaching past the `available` samples counts what lies beyond as silence. */
std::vector<double> windowPowersDb (const float* samples, int available, int start, int count, int length, int hop);

/** How far `other` lies from `reference` on a channel over the reference's length: the power
    of their difference against the reference's, in dB; minus infinity where both are silent
    and plus infinity where only `other` sounds. */
double differenceDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other, int channel);

/** signal through a linear-phase low- or high-pass filter cutting at cutoffHz: a windowed
    sinc of `taps` taps (odd) under a Blackman window, whose stop band lies more than 74 dB
    down from about 3 x sampleRate / taps beyond the cutoff. The output is aligned with the
    input (the filter's delay taken out) and as long; samples outside the signal count as zero. */
std::vector<float> sincFiltered (const float* signal, int numSamples, double sampleRate, double cutoffHz, int taps, bool highPass);

/** What of a render reaches above a band: read through a steep linear-phase high pass at
    bandHz (sincFiltered with `taps` taps), against the render's peak on any channel. */
struct Clicks
{
    int count = 0;              // runs above the limit, apart by more than `separation` samples
    double loudestDb = -1000.0; // the loudest sample above the band, re the peak
    int loudestAt = -1;         // where it lies
};

/** Clicks of audio over [from, to) above bandHz, counting runs louder than limitDb re the peak. */
Clicks clicksAbove (const juce::AudioBuffer<float>& audio, double sampleRate, double bandHz, int taps, double limitDb, int from, int to, int separation);
/** How far a part stands above its input: its 20 ms levels (every millisecond, on each
    channel) against the input's loudest 20 ms within 50 ms to either side, the input's
    silence counting as -80 dB so that a part sounding over it is measured against something;
    and its peak against the input's. The part lies `latency` samples behind its input. */
struct Bursts
{
    double loudestDb = -1000.0; // the part's loudest 20 ms against the input's around it
    double atSeconds = 0.0;     // where
    double msAbove = 0.0;       // time with the part more than limitDb above, on its worst channel
    double peakDb = -1000.0;    // the part's peak against the input's
};

/** The limits a part is held to: no 20 ms more than this above the input's loudest around it,
    and no peak more than this above the input's, in dB. */
constexpr double loudestBurstDb = 3.0;
constexpr double loudestBurstPeakDb = 8.0;

Bursts burstsIn (const juce::AudioBuffer<float>& part, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double limitDb);
} // namespace halvyn::analysis

/*
 * Measures audio without help from the code under test. It finds pitch by a
 * cumulative-mean-normalised difference function and delay by FFT cross-correlation. It also gives
 * averaged spectra and per-band level ratios, windowed levels, a difference against a reference, a
 * windowed-sinc filter, and two loudness checks built on these. Every function works on float
 * arrays or juce::AudioBuffers and keeps no state between calls. clicksAbove passes each channel
 * through sincFiltered before counting, and burstsIn compares windowPowersDb of the part, shifted
 * by its latency, with that of the input.
 */
#include "SignalAnalysis.h"

// The tests' own transform, header only.
#include "../../tests/engine/psola/ShifterSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

namespace halvyn::analysis
{
namespace
{
using Complex = std::complex<double>;

/** The tests' one radix-2 transform, in place; the inverse is not scaled. */
void fft (std::vector<Complex>& data, bool inverse)
{
    // Callers pass power-of-two sizes: measureDelay pads to one, and averagedPowerSpectrum takes
    // fftSize as one.
    ShifterTesting::fourierTransform (data, inverse);
}

size_t nextPowerOfTwo (size_t n)
{
    // Smallest power of two not below n: 5 gives 8, 8 stays 8, and 0 gives 1.
    size_t p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

double energy (const float* x, int n)
{
    // Sum of squares, accumulated in double because the initial value 0.0 is a double.
    return std::inner_product (x, x + n, x, 0.0);
}
} // namespace

double estimatePitchHz (const float* signal, int length, double sampleRate, double minHz, double maxHz)
{
    constexpr double threshold = 0.15;
    // Lags in samples: at 48 kHz with 60 to 1200 Hz, minLag is 40 and maxLag 800. minLag is at
    // least 2, so the interpolation below can read lag - 1 without touching the unused lag 0.
    const auto minLag = std::max (2, static_cast<int> (sampleRate / maxHz));
    const auto maxLag = static_cast<int> (sampleRate / minHz);
    // Each lag compares window samples with those lag later, and with lags up to maxLag + 1 the
    // last read is at index length - 1. At least 2·maxLag + 2 samples are needed, 1602 in the
    // example; shorter stretches, like near silence, count as unpitched.
    const auto window = length - maxLag - 1;

    if (window <= maxLag || energy (signal, length) <= 1.0e-9)
        return 0.0;

    // difference[lag] is the squared difference of the signal against itself delayed by lag. One
    // lag past maxLag is kept so that the parabola at maxLag has a right neighbour.
    std::vector<double> difference (static_cast<size_t> (maxLag + 2), 0.0);

    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;

        for (int i = 0; i < window; ++i)
        {
            const auto d = static_cast<double> (signal[i]) - signal[i + lag];
            sum += d * d;
        }

        difference[static_cast<size_t> (lag)] = sum;
    }

    // Cumulative-mean normalisation, then the first dip under the threshold.
    std::vector<double> normalised (difference.size(), 1.0);
    double running = 0.0;

    for (size_t lag = 1; lag < difference.size(); ++lag)
    {
        running += difference[lag];
        // Each lag's difference is divided by the mean of those up to it, so small lags, where the
        // difference is near zero, are not taken for the period; lag 0 stays at 1.
        normalised[lag] = running > 0.0 ? difference[lag] * static_cast<double> (lag) / running : 1.0;
    }

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (normalised[static_cast<size_t> (lag)] >= threshold)
            continue;

        // From the first lag under 0.15, walk down to the bottom of that dip instead of keeping
        // the lag where it crossed.
        while (lag + 1 <= maxLag && normalised[static_cast<size_t> (lag + 1)] < normalised[static_cast<size_t> (lag)])
            ++lag;

        // Parabolic interpolation around the dip.
        const auto a = normalised[static_cast<size_t> (lag - 1)];
        const auto b = normalised[static_cast<size_t> (lag)];
        const auto c = normalised[static_cast<size_t> (lag + 1)];
        const auto denominator = a - 2.0 * b + c;
        // Vertex of the parabola through the three points, clamped to one sample. A 220 Hz voice
        // at 48 kHz dips near lag 218, the offset moves it to about 218.18, and 220 Hz is
        // returned.
        const auto offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        return sampleRate / (lag + std::clamp (offset, -1.0, 1.0));
    }

    // No lag in range dipped under the threshold, so the stretch is unvoiced.
    return 0.0;
}

std::vector<double> pitchTrack (const juce::AudioBuffer<float>& audio, int channel, double sampleRate, int start, int frameLength, int hop)
{
    constexpr double lowestHz = 60.0;
    constexpr double highestHz = 1200.0;
    std::vector<double> estimates;

    // Only whole frames are analysed, and a tail shorter than frameLength is dropped. hop must be
    // positive for the loop to end.
    for (int frame = start; frame + frameLength <= audio.getNumSamples(); frame += hop)
        estimates.push_back (estimatePitchHz (audio.getReadPointer (channel, frame), frameLength, sampleRate, lowestHz, highestHz));

    return estimates;
}

double medianVoicedHz (std::vector<double> estimates)
{
    // estimates is taken by value, so dropping the unvoiced zeros leaves the caller's vector
    // alone.
    estimates.erase (std::remove (estimates.begin(), estimates.end(), 0.0), estimates.end());

    if (estimates.empty())
        return 0.0;

    // For an even count this is the upper of the two middle values: voiced 100, 200, 300 and 400
    // give 300. nth_element places it without a full sort.
    const auto middle = estimates.begin() + static_cast<std::ptrdiff_t> (estimates.size() / 2);
    std::nth_element (estimates.begin(), middle, estimates.end());
    return *middle;
}

double voicedFraction (const std::vector<double>& estimates)
{
    if (estimates.empty())
        return 0.0;

    const auto voiced = std::count_if (estimates.begin(), estimates.end(), [] (double hz)
                                       { return hz > 0.0; });
    // Three voiced frames out of four give 0.75.
    return static_cast<double> (voiced) / static_cast<double> (estimates.size());
}

double hzToNote (double hz)
{
    constexpr double a4 = 440.0;
    constexpr double a4Note = 69.0;
    constexpr double semitonesPerOctave = 12.0;
    // Inverse of the note-to-Hz mapping: 220 Hz gives 57.
    return a4Note + semitonesPerOctave * std::log2 (hz / a4);
}

Delay measureDelay (const float* input, const float* output, int numSamples, int maxLag)
{
    // Zero padding to at least numSamples + maxLag keeps the circular correlation from wrapping
    // for lags 0 to maxLag: 1000 samples with maxLag 200 use 2048 points.
    const auto size = nextPowerOfTwo (static_cast<size_t> (numSamples + maxLag));
    std::vector<Complex> x (size), y (size);

    for (int i = 0; i < numSamples; ++i)
    {
        x[static_cast<size_t> (i)] = input[i];
        y[static_cast<size_t> (i)] = output[i];
    }

    fft (x, false);
    fft (y, false);

    // Y·conj(X) transforms back to the cross-correlation, whose entry at lag is the sum over n of
    // input[n]·output[n + lag].
    for (size_t k = 0; k < size; ++k)
        y[k] *= std::conj (x[k]);

    fft (y, true);

    // Normalised by the energies of the overlapping stretches at each lag.
    std::vector<double> correlation (static_cast<size_t> (maxLag + 1), 0.0);

    for (int lag = 0; lag <= maxLag && lag < numSamples; ++lag)
    {
        const auto overlap = numSamples - lag;
        const auto norm = std::sqrt (energy (input, overlap) * energy (output + lag, overlap));
        // Divided by size because the inverse is unscaled, then by the overlap's energies, so a
        // delayed copy at any positive gain scores 1. Lags at or past numSamples have no overlap
        // and stay 0.
        correlation[static_cast<size_t> (lag)] = norm > 0.0 ? y[static_cast<size_t> (lag)].real() / static_cast<double> (size) / norm : 0.0;
    }

    Delay best;
    const auto peak = std::max_element (correlation.begin(), correlation.end());
    best.lag = static_cast<int> (peak - correlation.begin());
    best.correlation = *peak;

    best.fractionalLag = best.lag;

    // Parabolic refinement needs a neighbour on each side, so a peak at lag 0 or maxLag keeps its
    // whole-sample lag.
    if (best.lag > 0 && best.lag < maxLag)
    {
        const auto a = correlation[static_cast<size_t> (best.lag - 1)];
        const auto c = correlation[static_cast<size_t> (best.lag + 1)];
        const auto denominator = a - 2.0 * best.correlation + c;
        best.fractionalLag += denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    }

    constexpr int neighbourhood = 8;

    // runnerUp is the best score more than 8 samples from the peak and starts at 0, which shows
    // how clearly the peak stands out.
    for (int lag = 0; lag < static_cast<int> (correlation.size()); ++lag)
        if (std::abs (lag - best.lag) > neighbourhood)
            best.runnerUp = std::max (best.runnerUp, correlation[static_cast<size_t> (lag)]);

    return best;
}

std::vector<double> averagedPowerSpectrum (const float* signal, int numSamples, int fftSize)
{
    const auto bins = static_cast<size_t> (fftSize / 2 + 1);
    std::vector<double> power (bins, 0.0);
    std::vector<double> window (static_cast<size_t> (fftSize));

    for (int i = 0; i < fftSize; ++i)
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftSize);

    int frames = 0;

    // Frames step by half their length: 4096 samples with fftSize 1024 give seven frames, at 0,
    // 512 and so on up to 3072. A signal shorter than one frame leaves every bin at 0.
    for (int start = 0; start + fftSize <= numSamples; start += fftSize / 2, ++frames)
    {
        std::vector<Complex> frame (static_cast<size_t> (fftSize));

        for (int i = 0; i < fftSize; ++i)
            frame[static_cast<size_t> (i)] = signal[start + i] * window[static_cast<size_t> (i)];

        fft (frame, false);

        for (size_t k = 0; k < bins; ++k)
            power[k] += std::norm (frame[k]);
    }

    for (auto& p : power)
        p /= std::max (frames, 1);

    return power;
}

std::vector<double> bandRatiosDb (const std::vector<double>& inputPower, const std::vector<double>& outputPower, int firstBin, int lastBin, int binsPerBand)
{
    std::vector<double> ratios;

    // Whole bands only, from firstBin up to but not including lastBin: firstBin 2, lastBin 10 and
    // binsPerBand 4 give bands [2, 6) and [6, 10). A partial band at the top is dropped.
    for (int band = firstBin; band + binsPerBand <= lastBin; band += binsPerBand)
    {
        const auto from = inputPower.begin() + band;
        const auto in = std::accumulate (from, from + binsPerBand, 0.0);
        const auto out = std::accumulate (outputPower.begin() + band, outputPower.begin() + band + binsPerBand, 0.0);
        constexpr double floor = 1.0e-20;
        // The floor keeps the logarithm finite, so a band silent in both gives 0 dB, and one
        // silent only in the input gives a large positive value.
        ratios.push_back (10.0 * std::log10 ((out + floor) / (in + floor)));
    }

    return ratios;
}

double rms (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    return audio.getRMSLevel (channel, start, length);
}

std::vector<double> windowPowersDb (const float* samples, int available, int start, int count, int length, int hop)
{
    // Prefix sums of squares: sums[i] is the energy of the first i samples, so each window's
    // energy takes one subtraction however long the window is.
    std::vector<double> sums (static_cast<size_t> (available) + 1, 0.0);

    for (int i = 0; i < available; ++i)
        sums[static_cast<size_t> (i) + 1] = sums[static_cast<size_t> (i)] + static_cast<double> (samples[i]) * samples[i];

    std::vector<double> powers;

    for (int k = 0; k < count; ++k)
    {
        const auto from = std::clamp (start + k * hop, 0, available);
        const auto to = std::clamp (from + length, 0, available);
        // Window bounds are clamped into the samples, but the energy is still divided by the full
        // length, so the part outside counts as silence. The added 1e-30 makes a silent window
        // -300 dB.
        powers.push_back (10.0 * std::log10 ((sums[static_cast<size_t> (to)] - sums[static_cast<size_t> (from)]) / length + 1.0e-30));
    }

    return powers;
}

double differenceDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other, int channel)
{
    double error = 0.0, power = 0.0;

    for (int i = 0; i < reference.getNumSamples(); ++i)
    {
        // other is read at each of the reference's indices, so it must have at least as many
        // samples and must have the channel.
        const auto difference = static_cast<double> (other.getSample (channel, i)) - reference.getSample (channel, i);
        error += difference * difference;
        power += static_cast<double> (reference.getSample (channel, i)) * reference.getSample (channel, i);
    }

    if (power > 0.0)
        return 10.0 * std::log10 (error / power + 1.0e-300);

    return error == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

std::vector<float> sincFiltered (const float* signal, int numSamples, double sampleRate, double cutoffHz, int taps, bool highPass)
{
    constexpr auto pi = juce::MathConstants<double>::pi;
    const auto middle = taps / 2;
    const auto cutoff = cutoffHz / sampleRate;
    std::vector<double> h (static_cast<size_t> (taps));

    for (int i = 0; i < taps; ++i)
    {
        const auto k = i - middle;
        // Ideal low pass with its cutoff in cycles per sample, centred on tap middle; the centre
        // value, the limit of the sinc, is 2·cutoff.
        const auto sinc = k == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * k) / (pi * k);
        const auto x = 2.0 * pi * i / (taps - 1);
        // Blackman window over the taps, 0 at both ends.
        h[static_cast<size_t> (i)] = sinc * (0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2.0 * x));
    }

    // The high pass is what the low pass leaves.
    if (highPass)
    {
        for (auto& tap : h)
            tap = -tap;

        // Negating the low pass and adding 1 at the centre gives an all-pass minus the low pass.
        // This needs an odd tap count, so that middle is a tap at the exact centre.
        h[static_cast<size_t> (middle)] += 1.0;
    }

    std::vector<float> out (static_cast<size_t> (std::max (numSamples, 0)));

    for (int i = 0; i < numSamples; ++i)
    {
        // out[i] sums h[j]·signal[i + middle - j]. The shift by middle removes the filter's delay,
        // and first and last keep the index inside [0, numSamples - 1], so samples outside count
        // as zero. With 255 taps, out[0] reads signal[0] to signal[127].
        const auto first = std::max (0, i + middle - (numSamples - 1));
        const auto last = std::min (taps - 1, i + middle);
        double sum = 0.0;

        for (int j = first; j <= last; ++j)
            sum += h[static_cast<size_t> (j)] * signal[i + middle - j];

        out[static_cast<size_t> (i)] = static_cast<float> (sum);
    }

    return out;
}

Clicks clicksAbove (const juce::AudioBuffer<float>& audio, double sampleRate, double bandHz, int taps, double limitDb, int from, int to, int separation)
{
    double peak = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, static_cast<double> (audio.getMagnitude (channel, 0, audio.getNumSamples())));

    Clicks clicks;

    // A zero or non-numeric peak leaves an empty result before any division by it.
    if (! (peak > 0.0))
        return clicks;

    // The limit as an amplitude: limitDb -60 puts it at a thousandth of the peak.
    const auto limit = peak * juce::Decibels::decibelsToGain (limitDb);
    const auto first = std::max (from, 0);
    const auto end = std::min (to, audio.getNumSamples());

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        // Each channel is filtered whole, so samples at from and to are filtered with their real
        // neighbours rather than a zero edge.
        const auto high = sincFiltered (audio.getReadPointer (channel), audio.getNumSamples(), sampleRate, bandHz, taps, true);
        // Starts far enough back that the first sample at or over the limit always opens a run.
        auto lastAbove = first - separation - 1;

        for (int i = first; i < end; ++i)
        {
            const auto magnitude = std::abs (static_cast<double> (high[static_cast<size_t> (i)]));
            const auto level = juce::Decibels::gainToDecibels (magnitude / peak, -1000.0);

            if (level > clicks.loudestDb)
            {
                clicks.loudestDb = level;
                clicks.loudestAt = i;
            }

            if (magnitude < limit)
                continue;

            // A sample opens a new run only when more than separation samples have passed since
            // the last loud one: with separation 100, loud samples at 10, 50 and 200 make two
            // runs. count adds up over the channels, while lastAbove starts over on each channel.
            if (i - lastAbove > separation)
                ++clicks.count;

            lastAbove = i;
        }
    }

    return clicks;
}

Bursts burstsIn (const juce::AudioBuffer<float>& part, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double limitDb)
{
    // At 48 kHz this gives windows of 960 samples every 48, with 50 windows on either side for the
    // input's reference.
    const auto window = static_cast<int> (0.02 * sampleRate);
    const auto hop = static_cast<int> (0.001 * sampleRate);
    const auto neighbourhood = static_cast<int> (0.05 * sampleRate) / hop;
    constexpr double silenceDb = -80.0;

    Bursts bursts;
    // The number of windows comes from the input. The part is read from latency onward, and
    // windows reaching past its end count the rest as silence.
    const auto count = (input.getNumSamples() - window) / hop;
    const auto in = windowPowersDb (input.getReadPointer (0), input.getNumSamples(), 0, count, window, hop);
    const auto inputPeak = input.getMagnitude (0, 0, input.getNumSamples());

    for (int channel = 0; channel < part.getNumChannels(); ++channel)
    {
        const auto out = windowPowersDb (part.getReadPointer (channel), part.getNumSamples(), latency, count, window, hop);
        double above = 0.0;

        for (int k = 0; k < count; ++k)
        {
            const auto from = std::max (0, k - neighbourhood);
            const auto to = std::min (count, k + neighbourhood + 1);
            // The input's loudest window within about 50 ms on either side, raised to -80 dB where
            // it is quieter.
            const auto reference = std::max (*std::max_element (in.begin() + from, in.begin() + to), silenceDb);
            const auto excess = out[static_cast<size_t> (k)] - reference;

            if (excess > limitDb)
                above += 1000.0 * hop / sampleRate;

            if (excess > bursts.loudestDb)
            {
                bursts.loudestDb = excess;
                bursts.atSeconds = static_cast<double> (k * hop) / sampleRate;
            }
        }

        // msAbove keeps the worst channel, while loudestDb and its time are kept across all
        // channels.
        bursts.msAbove = std::max (bursts.msAbove, above);
        // The part's peak from latency to its end, against the input's peak over its whole length;
        // the clamps keep the range inside the buffer.
        const auto peak = part.getMagnitude (channel, std::min (latency, part.getNumSamples()), std::max (part.getNumSamples() - latency, 0));
        bursts.peakDb = std::max (bursts.peakDb, static_cast<double> (juce::Decibels::gainToDecibels (peak / inputPeak, -1000.0f)));
    }

    return bursts;
}
} // namespace halvyn::analysis

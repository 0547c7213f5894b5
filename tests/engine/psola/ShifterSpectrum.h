#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

// Measuring the shifter's output from outside, with tools of the tests' own: the pitch of a
// steady tone from the interpolated peak of its spectrum, the level of its strongest partial
// that is not a harmonic, and the delay between two signals by cross-correlation.
namespace ShifterTesting
{
using Complex = std::complex<double>;

// In-place radix-2 transform; the size must be a power of two. The inverse is not scaled.
inline void fourierTransform (std::vector<Complex>& data, bool inverse)
{
    const auto n = data.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    const auto sign = inverse ? 1.0 : -1.0;

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto angle = sign * juce::MathConstants<double>::twoPi / static_cast<double> (length);
        const Complex unit (std::cos (angle), std::sin (angle));

        for (size_t start = 0; start < n; start += length)
        {
            Complex w (1.0, 0.0);

            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto a = data[start + k];
                const auto b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= unit;
            }
        }
    }
}

inline size_t nextPowerOfTwo (size_t value)
{
    size_t size = 1;

    while (size < value)
        size <<= 1;

    return size;
}

// The magnitude spectrum of signal[from, from + length) under a four-term Blackman-Harris
// window (side lobes below -92 dB), zero-padded to at least twice the length.
struct Spectrum
{
    Spectrum (const std::vector<float>& signal, size_t from, size_t length, double rate)
        : sampleRate (rate)
        , fftSize (nextPowerOfTwo (2 * length))
        , segmentSeconds (static_cast<double> (length) / rate)
    {
        std::vector<Complex> data (fftSize);
        constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
        const auto step = juce::MathConstants<double>::twoPi / static_cast<double> (length - 1);

        for (size_t i = 0; i < length; ++i)
        {
            const auto x = step * static_cast<double> (i);
            const auto window = a0 - a1 * std::cos (x) + a2 * std::cos (2.0 * x) - a3 * std::cos (3.0 * x);
            data[i] = window * static_cast<double> (signal[from + i]);
        }

        fourierTransform (data, false);
        magnitudes.resize (fftSize / 2 + 1);

        for (size_t k = 0; k < magnitudes.size(); ++k)
            magnitudes[k] = std::abs (data[k]);
    }

    double binWidth() const { return sampleRate / static_cast<double> (fftSize); }

    // The frequency of the strongest peak between low and high Hz, refined by a parabola
    // through the logarithms of the three largest bins.
    double peakFrequency (double low, double high) const
    {
        const auto first = std::max<size_t> (1, static_cast<size_t> (low / binWidth()));
        const auto last = std::min (magnitudes.size() - 2, static_cast<size_t> (high / binWidth()) + 1);
        auto peak = first;

        for (auto k = first; k <= last; ++k)
            if (magnitudes[k] > magnitudes[peak])
                peak = k;

        const auto a = std::log (magnitudes[peak - 1] + 1.0e-300);
        const auto b = std::log (magnitudes[peak] + 1.0e-300);
        const auto c = std::log (magnitudes[peak + 1] + 1.0e-300);
        const auto denominator = a - 2.0 * b + c;
        const auto offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        return (static_cast<double> (peak) + offset) * binWidth();
    }

    double magnitudeAt (double frequency) const
    {
        const auto k = static_cast<size_t> (std::lround (frequency / binWidth()));
        const auto from = k > 2 ? k - 2 : 0;
        const auto to = std::min (magnitudes.size() - 1, k + 2);
        return *std::max_element (magnitudes.begin() + static_cast<long> (from), magnitudes.begin() + static_cast<long> (to) + 1);
    }

    // The strongest bin that lies outside the main lobes of the harmonics of f0 (DC
    // counting as harmonic 0), in dB relative to the fundamental.
    double largestNonHarmonicDb (double f0) const
    {
        // The window's main lobe spans four bins of the unpadded segment on either side.
        const auto lobe = 6.0 / segmentSeconds;
        auto largest = 0.0;

        for (size_t k = 1; k < magnitudes.size(); ++k)
        {
            const auto frequency = static_cast<double> (k) * binWidth();
            const auto harmonic = std::round (frequency / f0);

            if (std::abs (frequency - harmonic * f0) > lobe)
                largest = std::max (largest, magnitudes[k]);
        }

        return 20.0 * std::log10 ((largest + 1.0e-300) / magnitudeAt (f0));
    }

    double sampleRate;
    size_t fftSize;
    double segmentSeconds;
    std::vector<double> magnitudes;
};

// The delay in samples, 0 to maxLag, at which output[from, from + length) best matches the
// input, from the peak of their cross-correlation refined by a parabola.
inline double delayByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, size_t from, size_t length, size_t maxLag)
{
    const auto size = nextPowerOfTwo (length + maxLag);
    std::vector<Complex> x (size), y (size);

    // x[i] holds the input at from - maxLag + i, so lag l pairs output t with x[t + maxLag - l].
    for (size_t i = 0; i < length + maxLag; ++i)
        x[i] = from + i >= maxLag ? input[from + i - maxLag] : 0.0f;

    for (size_t i = 0; i < length; ++i)
        y[i] = output[from + i];

    fourierTransform (x, false);
    fourierTransform (y, false);

    for (size_t k = 0; k < size; ++k)
        x[k] *= std::conj (y[k]);

    fourierTransform (x, true);

    const auto correlation = [&] (size_t lag)
    { return x[maxLag - lag].real(); };
    size_t best = 0;

    for (size_t lag = 1; lag <= maxLag; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;

    if (best == 0 || best == maxLag)
        return static_cast<double> (best);

    const auto a = correlation (best - 1), b = correlation (best), c = correlation (best + 1);
    const auto denominator = a - 2.0 * b + c;
    return static_cast<double> (best) + (denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}

// The delay in samples, 0 to maxLag, at which output[from, from + length) best matches the
// input, to a small fraction of a sample. Starting from the whole lag found above, the input
// is shifted by fractions of a sample (in the frequency domain, so between samples it is
// band-limited) and a golden-section search finds the shift at which the output is most
// nearly a scaled copy of it: the largest normalised correlation under a Hann window. The
// normalisation cancels the bias that a plain correlation peak has when the level changes
// across the stretch, and the window keeps the stretch's ends from weighing in; a parabola
// through three lags can be biased by tenths of a sample. The input must hold `margin`
// samples before from - maxLag and after from + length.
inline double subSampleDelay (const std::vector<float>& input, const std::vector<float>& output, size_t from, size_t length, size_t maxLag, size_t margin = 1024)
{
    if (from < maxLag + margin || from + length + margin > input.size() || from + length > output.size())
        return std::numeric_limits<double>::quiet_NaN();

    const auto best = static_cast<long> (std::lround (delayByCrossCorrelation (input, output, from, length, maxLag)));
    // The input from `first` on; lag l pairs output from + t with segment[t + offset - l].
    const auto first = from - maxLag - margin;
    const auto offset = static_cast<long> (maxLag + margin);
    const auto span = length + maxLag + 2 * margin;
    const auto size = nextPowerOfTwo (span);
    std::vector<Complex> spectrum (size), shifted (size);

    for (size_t i = 0; i < span; ++i)
        spectrum[i] = input[first + i];

    fourierTransform (spectrum, false);

    std::vector<double> window (length);

    for (size_t t = 0; t < length; ++t)
        window[t] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (static_cast<double> (t) + 0.5) / static_cast<double> (length));

    // How closely the output matches the input delayed by best + fraction (-1 < fraction < 1).
    const auto match = [&] (double fraction)
    {
        for (size_t k = 0; k <= size / 2; ++k)
        {
            const auto angle = -juce::MathConstants<double>::twoPi * static_cast<double> (k) * fraction / static_cast<double> (size);
            // The Nyquist bin of a real signal cannot carry a fractional shift; it is dropped.
            const auto factor = k == size / 2 ? Complex{} : Complex (std::cos (angle), std::sin (angle));
            shifted[k] = spectrum[k] * factor;

            if (k > 0 && k < size / 2)
                shifted[size - k] = std::conj (shifted[k]);
        }

        fourierTransform (shifted, true);
        double product = 0.0, energy = 0.0;

        for (size_t t = 0; t < length; ++t)
        {
            const auto x = shifted[static_cast<size_t> (static_cast<long> (t) + offset - best)].real() / static_cast<double> (size);
            product += window[t] * static_cast<double> (output[from + t]) * x;
            energy += window[t] * x * x;
        }

        return energy > 0.0 ? product * std::abs (product) / energy : 0.0;
    };

    const auto ratio = (std::sqrt (5.0) - 1.0) / 2.0;
    auto low = -1.0, high = 1.0;
    auto a = high - ratio * (high - low), b = low + ratio * (high - low);
    auto fa = match (a), fb = match (b);

    while (high - low > 1.0e-5)
    {
        if (fa > fb)
        {
            high = b;
            b = a;
            fb = fa;
            a = high - ratio * (high - low);
            fa = match (a);
        }
        else
        {
            low = a;
            a = b;
            fa = fb;
            b = low + ratio * (high - low);
            fb = match (b);
        }
    }

    return static_cast<double> (best) + 0.5 * (low + high);
}

// The signal delayed by a whole number of samples and a fraction, read with a long windowed
// sinc; for signals well below the Nyquist frequency it is exact to a thousandth of a
// sample.
inline std::vector<float> delayedBy (const std::vector<float>& signal, double delay)
{
    constexpr int halfTaps = 64;
    const auto whole = static_cast<long> (std::floor (delay));
    const auto fraction = delay - static_cast<double> (whole);
    std::vector<double> taps (2 * halfTaps);

    for (int k = 0; k < 2 * halfTaps; ++k)
    {
        // Tap k weighs the sample k - halfTaps + 1 places before the whole delay.
        const auto t = static_cast<double> (k - halfTaps + 1) - fraction;
        const auto sinc = std::abs (t) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
        const auto w = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * t / halfTaps) + 0.08 * std::cos (juce::MathConstants<double>::twoPi * t / halfTaps);
        taps[static_cast<size_t> (k)] = sinc * w;
    }

    std::vector<float> out (signal.size(), 0.0f);
    const auto size = static_cast<long> (signal.size());

    for (long i = 0; i < size; ++i)
    {
        double sum = 0.0;

        for (int k = 0; k < 2 * halfTaps; ++k)
        {
            const auto j = i - whole - (k - halfTaps + 1);

            if (j >= 0 && j < size)
                sum += taps[static_cast<size_t> (k)] * static_cast<double> (signal[static_cast<size_t> (j)]);
        }

        out[static_cast<size_t> (i)] = static_cast<float> (sum);
    }

    return out;
}
} // namespace ShifterTesting

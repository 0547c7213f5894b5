#include "engine/analysis/PitchTracking.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;
// sin (x) / x and its relatives are taken as 1 this close to their pole.
constexpr float nearPole = 0.003f;
// The spectrum's frequency resolution is doubled by zero padding, so the transform is 2N long.
constexpr int zeroPaddingFactor = 2;
// Frames shorter than this would need a transform below RealFft::minSize.
constexpr int shortestFrame = RealFft::minSize / zeroPaddingFactor;

// Peak picking: a bin must exceed 0.6 of the power two bins either side and the mask of the
// peaks already found; the mask falls off with the fourth power of the distance.
constexpr float neighbourThreshold = 0.6f;
constexpr int maskReachBelow = 50;
constexpr float smallestPeakShare = 1.0e-10f;
// Powers up to this keep twice a peak's power and the neighbour sums finite.
constexpr float largestBoundedPower = std::numeric_limits<float>::max() / 4.0f;

// Harmonic matching grid.
constexpr int cellsPerOctave = 48;
constexpr int subharmonicCount = 16;
constexpr float acceptedWeightShare = 0.4f;
constexpr int highestFittingHarmonic = 16;
constexpr float harmonicTolerance = 0.015f;
constexpr float unchosenSalience = -1.0e20f;
const float cellsPerNeper = static_cast<float> (cellsPerOctave) / std::log (2.0f);
// How many cells lie between a frequency and each of its subharmonics f / (j + 1).
const auto subharmonicOffsets = []
{
    std::array<float, subharmonicCount> offsets{};

    for (int j = 0; j < subharmonicCount; ++j)
        offsets[static_cast<size_t> (j)] = cellsPerNeper * std::log (static_cast<float> (j + 1));

    return offsets;
}();

// level = 100 + 10 log10 (amplitude)
constexpr float levelOffset = 100.0f;
constexpr float levelPerNeper = 4.3429448190326045f;

float sinOverX (float x, float numerator) noexcept
{
    return std::abs (x) < nearPole ? 1.0f : numerator / x;
}

// Whether every value is at or below a limit (not-a-number is not), in one pass without an
// early exit so that the compiler can vectorise it.
bool allAtMost (const float* values, unsigned count, float limit) noexcept
{
    auto above = 0;

    for (unsigned i = 0; i < count; ++i)
        above |= static_cast<int> (! (values[i] <= limit));

    return above == 0;
}

bool allFinite (const float* values, unsigned count) noexcept
{
    auto nonFinite = 0;

    for (unsigned i = 0; i < count; ++i)
        nonFinite |= static_cast<int> (! (std::abs (values[i]) <= std::numeric_limits<float>::max()));

    return nonFinite == 0;
}
} // namespace

PitchTracking::PitchTracking (int initialCapacity)
{
    if (initialCapacity > 0)
        allocateFor (initialCapacity);
}

int PitchTracking::analysisLengthFor (double sampleRateToUse) noexcept
{
    // 0.05 s, with 0.05 in single precision as the shifter takes it.
    const auto samples = static_cast<unsigned> (static_cast<double> (0.05f) * sampleRateToUse);

    if (samples == 0)
        return 1;

    auto length = 1u;

    while (length <= samples / 2)
        length *= 2;

    return static_cast<int> (length);
}

void PitchTracking::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    allocateFor (analysisLengthFor (newSampleRate));
}

void PitchTracking::allocateFor (int frameLength)
{
    if (frameLength > capacity)
    {
        capacity = frameLength;
        const auto n = static_cast<size_t> (capacity);
        const auto bins = n + 2 * binPadding;

        thresholdWork.assign (n, 0.0f);
        candidates.assign (n, 0);
        transform.assign (zeroPaddingFactor * n, 0.0f);
        mask.assign (n, 0.0f);
        power.assign (n + binPadding, 0.0f);
        realBins.assign (bins, 0.0f);
        imagBins.assign (bins, 0.0f);
        grid.assign (static_cast<size_t> (cellsPerOctave * juce::findHighestSetBit (static_cast<juce::uint32> (capacity))), 0.0f);
    }

    fft.prepare (zeroPaddingFactor * capacity);
}

void PitchTracking::process (float* samples, unsigned numSamples, const ProcessBlockParameters&) noexcept
{
    pitch = noNote;

    if (numSamples < static_cast<unsigned> (shortestFrame) || numSamples > static_cast<unsigned> (capacity) || ! juce::isPowerOfTwo (numSamples))
        return;

    if (! allFinite (samples, numSamples))
        return;

    const auto n = static_cast<int> (numSamples);
    int peakCount = 0;
    analyseSpectrum (n, samples, peaks.data(), peakCount, defaultUpperFrequency, sampleRate);

    auto fundamental = 0.0f;
    matchHarmonics (peakCount, peaks.data(), fundamental, static_cast<float> (n), sampleRate);
    pitch = frequencyToNote (fundamental);
}

void PitchTracking::analyseSpectrum (int n, const float* samples, SpectralPeak* peaksOut, int& peakCount, float upperFrequency, double sampleRateToUse) noexcept
{
    peakCount = 0;

    if (n < shortestFrame || n > capacity)
        return;

    const auto binWidth = static_cast<float> (sampleRateToUse) * 0.5f * (1.0f / static_cast<float> (n));
    const auto scanLimit = std::min (n - 4, static_cast<int> (upperFrequency / binWidth));
    const auto frame = static_cast<size_t> (n);

    VectorOps::copy (samples, transform.data(), frame);
    VectorOps::zero (transform.data() + frame, frame);

    if (scanLimit < 3 || ! fft.forward (zeroPaddingFactor * n, transform.data()))
        return;

    computeBins (n, scanLimit);

    auto totalPower = 0.0f;

    for (int i = 2; i < scanLimit; ++i)
        totalPower += power[static_cast<size_t> (i)];

    VectorOps::zero (mask.data(), frame);
    findCandidates (scanLimit);

    while (peakCount < maxPeaks && pickPeak (n, scanLimit, totalPower, binWidth, peaksOut[peakCount]))
        ++peakCount;

    for (int pass = 0; pass < 2; ++pass)
        peakCount = refinePeaks (n, realBin (0), imagBin (0), peakCount, peaksOut, binWidth);

    for (int i = 0; i < peakCount; ++i)
    {
        auto& peak = peaksOut[i];
        peak.pitch = frequencyToNote (peak.frequency);
        peak.level = peak.amplitude > 0.0f ? std::max (0.0f, levelOffset + levelPerNeper * std::log (peak.amplitude)) : 0.0f;
    }
}

void PitchTracking::computeBins (int n, int scanLimit) noexcept
{
    const auto* t = transform.data();
    auto* re = realBin (0);
    auto* im = imagBin (0);

    VectorOps::copy (t, re, static_cast<size_t> (n));
    im[0] = 0.0f;
    im[n - 1] = 0.0f;

    for (int i = 1; i < n - 1; ++i)
        im[i] = t[zeroPaddingFactor * n - i];

    for (int j = 1; j <= binPadding; ++j)
    {
        re[-j] = re[j];
        im[-j] = -im[j];
    }

    // The frame under a half-sine window: each bin from the two neighbours of the padded transform.
    for (int i = 0; i < scanLimit; ++i)
    {
        const auto dr = re[i + 1] - re[i - 1];
        const auto di = im[i + 1] - im[i - 1];
        power[static_cast<size_t> (i)] = dr * dr + di * di;
    }

    power[static_cast<size_t> (scanLimit)] = 0.0f;
    power[static_cast<size_t> (scanLimit) + 1] = 0.0f;
}

void PitchTracking::findCandidates (int scanLimit) noexcept
{
    const auto* p = power.data();
    auto* neighbours = thresholdWork.data();

    // The fixed part of each bin's threshold: 0.6 of the power two bins either side.
    for (int j = 2; j < scanLimit; ++j)
        neighbours[j] = (p[j - 2] + p[j + 2]) * neighbourThreshold;

    // The threshold only grows as peaks are masked, so a bin at or below its fixed part never
    // has an excess above zero. That holds while every threshold stays finite; a spectrum
    // near the top of the float range keeps every bin.
    pruneSettledBins = allAtMost (p, static_cast<unsigned> (scanLimit), largestBoundedPower);
    const auto keepAll = ! pruneSettledBins;
    auto* bins = candidates.data();
    auto count = 0;

    for (int j = 2; j < scanLimit; ++j)
    {
        bins[count] = j;
        count += static_cast<int> (keepAll || p[j] > neighbours[j]);
    }

    candidateCount = count;
}

bool PitchTracking::pickPeak (int n, int scanLimit, float totalPower, float binWidth, SpectralPeak& peak) noexcept
{
    // The bin with the largest excess of its power over its threshold, the lowest on ties;
    // bins that settle at or below their threshold leave the candidates.
    const auto* p = power.data();
    const auto* neighbours = thresholdWork.data();
    const auto* m = mask.data();
    auto* bins = candidates.data();
    auto excess = -std::numeric_limits<float>::infinity();
    auto k = -1;
    auto kept = 0;

    for (int c = 0; c < candidateCount; ++c)
    {
        const auto j = bins[c];
        const auto threshold = neighbours[j] > m[j] ? neighbours[j] : m[j];
        const auto binExcess = (p[j] > threshold ? p[j] : threshold) - threshold;

        if (binExcess > excess || k < 0)
        {
            excess = binExcess;
            k = j;
        }

        if (binExcess > 0.0f || ! pruneSettledBins)
            bins[kept++] = j;
    }

    candidateCount = kept;

    if (! (excess > 0.0f))
        return false;

    const auto peakPower = p[k];

    if (totalPower <= 0.0f || peakPower < smallestPeakShare * totalPower)
        return false;

    updateMask (k, peakPower, scanLimit);

    // Interpolate between the bins around the peak.
    const auto* re = realBin (0);
    const auto* im = imagBin (0);
    const auto dr = re[k + 1] - re[k - 1];
    const auto di = im[k + 1] - im[k - 1];
    const auto weight = dr * dr + di * di;
    const auto detune = std::clamp (((re[k + 1] * re[k + 1] - re[k - 1] * re[k - 1]) + (im[k + 1] * im[k + 1] - im[k - 1] * im[k - 1])) / (2.0f * weight),
                                    -0.5f,
                                    0.5f);

    const auto x = pi * detune;
    const auto s = std::sin (x);
    const auto c = std::cos (x);
    const auto h = sinOverX (x + halfPi, c);
    const auto g = sinOverX (x - halfPi, -c);
    const auto correction = 1.0f / (h + g);
    const auto scale = correction / static_cast<float> (n);

    peak.frequency = (static_cast<float> (k) + 2.0f * detune) * binWidth;
    peak.amplitude = std::sqrt (weight) * scale;
    peak.real = (c * dr - s * di) * scale;
    peak.imaginary = (c * di + s * dr) * scale;
    return true;
}

void PitchTracking::updateMask (int peakBin, float peakPower, int scanLimit) noexcept
{
    // Over bins max (2, k - 50) .. scanLimit - 1: P / (1 + (b - k)^4), and 2P on the peak and
    // its two neighbours. Only the candidates read the mask.
    const auto first = peakBin > maskReachBelow + 2 ? peakBin - maskReachBelow : 2;
    const auto* begin = candidates.data();
    const auto* end = begin + candidateCount;
    auto* m = mask.data();

    for (const auto* c = std::lower_bound (begin, end, first); c != end && *c < scanLimit; ++c)
    {
        const auto b = *c;
        auto falloff = static_cast<float> (b - peakBin);
        falloff *= falloff;
        falloff *= falloff;
        const auto v = std::abs (b - peakBin) <= 1 ? 2.0f * peakPower : peakPower / (falloff + 1.0f);
        m[b] = m[b] > v ? m[b] : v;
    }
}

int PitchTracking::refinePeaks (int n, const float* re, const float* im, int peakCount, SpectralPeak* peaksToRefine, float hzPerBin) noexcept
{
    peakCount = std::min (peakCount, static_cast<int> (maxPeaks));

    if (peakCount <= 0)
        return 0;

    const auto frameLength = static_cast<float> (n);
    const auto leakagePhase = (frameLength - 0.5f) / frameLength;
    const auto highestBin = n - 3;

    // In ascending frequency, after a mirror image of the lowest peak at its negative frequency.
    std::array<SpectralPeak*, maxPeaks + 1> ordered{};
    std::array<bool, maxPeaks> dropped{};

    for (int i = 0; i < peakCount; ++i)
        ordered[static_cast<size_t> (i + 1)] = peaksToRefine + i;

    std::sort (ordered.begin() + 1, ordered.begin() + 1 + peakCount, [] (const SpectralPeak* a, const SpectralPeak* b)
               { return a->frequency < b->frequency; });

    SpectralPeak mirror;
    mirror.frequency = -ordered[1]->frequency;
    mirror.real = ordered[1]->real;
    mirror.imaginary = -ordered[1]->imaginary;
    ordered[0] = &mirror;

    for (int index = 1; index <= peakCount; ++index)
    {
        auto& peak = *ordered[static_cast<size_t> (index)];
        const auto b = static_cast<int> (peak.frequency / hzPerBin + 0.5f);

        if (b < 0 || b > highestBin)
            continue;

        float r[3] = { re[b - 2], re[b], re[b + 2] };
        float i[3] = { im[b - 2], im[b], im[b + 2] };

        // Subtract the leakage of the neighbours on either side.
        for (const auto* neighbour : { ordered[static_cast<size_t> (index - 1)], index < peakCount ? ordered[static_cast<size_t> (index + 1)] : nullptr })
        {
            if (neighbour == nullptr)
                continue;

            const auto nr = frameLength * neighbour->real;
            const auto ni = frameLength * neighbour->imaginary;
            const auto position = neighbour->frequency / hzPerBin;

            for (int m = 0; m < 3; ++m)
            {
                const auto y = (static_cast<float> (b + 2 * m - 2) - position) * halfPi;
                const auto sx = sinOverX (y, std::sin (y));
                const auto z = y * leakagePhase;
                const auto cz = std::cos (z);
                const auto sz = std::sin (z);
                r[m] -= sx * (cz * nr - sz * ni);
                i[m] -= sx * (sz * nr + cz * ni);
            }
        }

        const auto wr = 0.5f * r[1] - 0.25f * (r[0] + r[2]);
        const auto wi = 0.5f * i[1] - 0.25f * (i[0] + i[2]);
        const auto weight = wr * wr + wi * wi;

        if (! (weight > 0.0f) || ! std::isfinite (weight))
        {
            dropped[static_cast<size_t> (&peak - peaksToRefine)] = true;
            continue;
        }

        const auto detune = std::clamp ((wr * (r[0] - r[2]) + wi * (i[0] - i[2])) / (4.0f * weight), -0.5f, 0.5f);
        const auto frequency = (static_cast<float> (b) + 2.0f * detune) * hzPerBin;

        if (! (frequency > 0.0f) || ! std::isfinite (frequency))
        {
            dropped[static_cast<size_t> (&peak - peaksToRefine)] = true;
            continue;
        }

        const auto x = pi * detune;
        const auto s = std::sin (x);
        const auto c = std::cos (x);
        const auto a = sinOverX (x, s);
        const auto p1 = sinOverX (x + pi, s);
        const auto p2 = sinOverX (x - pi, s);
        const auto scale = 1.0f / (0.5f * a - 0.25f * (p1 + p2)) / frameLength;

        peak.frequency = frequency;
        peak.amplitude = std::sqrt (weight) * scale;
        peak.real = (c * wr - s * wi) * scale;
        peak.imaginary = (c * wi + s * wr) * scale;
    }

    // Close the gaps the dropped peaks leave, keeping the others in their order.
    auto kept = 0;

    for (int index = 0; index < peakCount; ++index)
        if (! dropped[static_cast<size_t> (index)])
            peaksToRefine[kept++] = peaksToRefine[index];

    return kept;
}

void PitchTracking::matchHarmonics (int peakCount, SpectralPeak* peaksToMatch, float& fundamental, float n, double sampleRateToUse, float harmonicWeight, float amplitudeExponent) noexcept
{
    fundamental = 0.0f;

    if (peakCount <= 0)
        return;

    const auto binWidth = static_cast<float> (sampleRateToUse) * 0.5f * (1.0f / n);
    const auto lowestCell = 2.0f * binWidth;
    const auto cells = std::min (static_cast<int> (grid.size()), cellsPerOctave * static_cast<int> (std::floor (std::log2 (n))));
    VectorOps::zero (grid.data(), grid.size());

    for (int i = 0; i < peakCount; ++i)
    {
        peaksToMatch[i].taken = 0.0f;
        peaksToMatch[i].salience = peaksToMatch[i].level;
    }

    // The most salient peaks, in order of choice.
    std::array<int, maxChosenPeaks> chosen{};
    auto chosenCount = 0;

    while (chosenCount < maxChosenPeaks)
    {
        auto best = unchosenSalience;
        auto bestIndex = -1;

        for (int i = 0; i < peakCount; ++i)
        {
            if (peaksToMatch[i].taken == 0.0f && peaksToMatch[i].salience > best)
            {
                best = peaksToMatch[i].salience;
                bestIndex = i;
            }
        }

        if (bestIndex < 0)
            break;

        peaksToMatch[bestIndex].taken = 1.0f;
        chosen[static_cast<size_t> (chosenCount++)] = bestIndex;
    }

    // Each peak votes for itself and its subharmonics, fading with the subharmonic number.
    auto loudness = 0.0f;

    for (int c = 0; c < chosenCount; ++c)
    {
        const auto& peak = peaksToMatch[chosen[static_cast<size_t> (c)]];
        const auto position = cellsPerNeper * std::log (peak.frequency / lowestCell);
        const auto vote = std::pow (peak.amplitude, amplitudeExponent);
        loudness += vote;

        for (int j = 0; j < subharmonicCount; ++j)
        {
            const auto s = position - subharmonicOffsets[static_cast<size_t> (j)];
            const auto lo = static_cast<int> (s - 0.5f);
            const auto hi = lo + 2;

            if (hi < 0)
                break;

            if (hi >= cells)
                continue;

            const auto weight = vote * harmonicWeight / (harmonicWeight + static_cast<float> (j));

            for (auto cell = std::max (lo, 0); cell <= hi; ++cell)
                grid[static_cast<size_t> (cell)] += weight;
        }
    }

    int bestCell = 0;
    const auto bestWeight = VectorOps::findMaximum (grid.data(), static_cast<size_t> (cells), bestCell);

    if (bestWeight < acceptedWeightShare * loudness)
        return;

    auto cellPosition = static_cast<float> (bestCell);

    if (bestCell > 0 && bestCell < cells - 1)
    {
        const auto below = grid[static_cast<size_t> (bestCell - 1)];
        const auto above = grid[static_cast<size_t> (bestCell + 1)];
        cellPosition += (above - below) / (above + bestWeight + below);
    }

    const auto estimate = lowestCell * std::exp (cellPosition / cellsPerNeper);

    // Average the chosen peaks that are harmonics of the estimate, louder and higher ones weighing more.
    auto weightSum = 0.0f;
    auto frequencySum = 0.0f;

    for (int c = 0; c < chosenCount; ++c)
    {
        const auto& peak = peaksToMatch[chosen[static_cast<size_t> (c)]];
        const auto ratio = peak.frequency / estimate;
        const auto harmonic = static_cast<int> (ratio + 0.5f);

        if (harmonic >= 1 && harmonic <= highestFittingHarmonic && std::abs (ratio - static_cast<float> (harmonic)) < harmonicTolerance * static_cast<float> (harmonic))
        {
            const auto weight = static_cast<float> (harmonic) * peak.amplitude;
            weightSum += weight;
            frequencySum += weight * peak.frequency / static_cast<float> (harmonic);
        }
    }

    const auto result = weightSum > 0.0f ? frequencySum / weightSum : estimate;
    fundamental = std::isnan (result) ? 0.0f : result;
}

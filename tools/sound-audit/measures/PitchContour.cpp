#include "PitchContour.h"

#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace halvyn::audit
{
namespace
{
constexpr double coarseRate = 12000.0;
constexpr int decimationTaps = 127;
// Periods sought are compared over this long: two of the longest period in the usual range.
// Below it the window stays as long, since a low voice's vibrato and glides would part a
// longer one from itself.
constexpr double windowSeconds = 2.0 / lowestPitchHz;
// A candidate peak counts when it reaches this share of the best; the first that does is
// the period (so that a period's multiples are not taken for it).
constexpr double peakShare = 0.9;
constexpr double voicedClarity = 0.75;

struct Peak
{
    double lag = 0.0;
    double clarity = 0.0;
};

double squareDifference (const float* x, int window, int lag)
{
    double cross = 0.0, energy = 0.0;

    for (int i = 0; i < window; ++i)
    {
        cross += static_cast<double> (x[i]) * x[i + lag];
        energy += static_cast<double> (x[i]) * x[i] + static_cast<double> (x[i + lag]) * x[i + lag];
    }

    return energy > 0.0 ? 2.0 * cross / energy : 0.0;
}

double refinedLag (const std::vector<double>& n, int best)
{
    if (best <= 0 || best + 1 >= static_cast<int> (n.size()))
        return best;

    const auto a = n[static_cast<size_t> (best - 1)], b = n[static_cast<size_t> (best)], c = n[static_cast<size_t> (best + 1)];
    const auto curve = a - 2.0 * b + c;
    return curve < 0.0 ? best + 0.5 * (a - c) / curve : best;
}

// The height of the peak at `lag` between the samples of the function: a period that falls
// between two of the coarse signal's samples reads lower there than a multiple of it that
// falls on one, and a high voice's period spans only a few samples.
double peakHeight (const std::vector<double>& n, int lag)
{
    const auto a = n[static_cast<size_t> (lag - 1)], b = n[static_cast<size_t> (lag)], c = n[static_cast<size_t> (lag + 1)];
    const auto curve = a - 2.0 * b + c;
    return curve < 0.0 ? b - 0.125 * (a - c) * (a - c) / curve : b;
}

// The first peak of the function that comes near its best, between minLag and maxLag, each
// peak taken at its height between samples.
Peak firstStrongPeak (const float* x, int window, int minLag, int maxLag)
{
    std::vector<double> n (static_cast<size_t> (maxLag + 2), 0.0);

    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        n[static_cast<size_t> (lag)] = squareDifference (x, window, lag);

    std::vector<Peak> peaks;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto v = n[static_cast<size_t> (lag)];

        if (v > 0.0 && v >= n[static_cast<size_t> (lag - 1)] && v >= n[static_cast<size_t> (lag + 1)])
            peaks.push_back ({ refinedLag (n, lag), peakHeight (n, lag) });
    }

    if (peaks.empty())
        return {};

    const auto best = std::max_element (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b)
                                        { return a.clarity < b.clarity; })
                          ->clarity;

    for (const auto& p : peaks)
        if (p.clarity >= peakShare * best)
            return p;

    return {};
}
} // namespace

double hzToCents (double hz)
{
    return 1200.0 * std::log2 (hz / 440.0);
}

PitchContour pitchContour (const float* signal, int numSamples, double sampleRate, double floorDb, double lowestHz)
{
    PitchContour contour;
    contour.hopSeconds = contourHopSeconds;

    const auto factor = std::max (1, static_cast<int> (sampleRate / coarseRate));
    const auto rate = sampleRate / factor;
    const auto lowPassed = analysis::sincFiltered (signal, numSamples, sampleRate, 0.45 * rate, decimationTaps * factor | 1, false);
    std::vector<float> coarse;

    for (int i = 0; i < numSamples; i += factor)
        coarse.push_back (lowPassed[static_cast<size_t> (i)]);

    const auto window = static_cast<int> (windowSeconds * rate);
    const auto minLag = std::max (2, static_cast<int> (rate / highestPitchHz));
    const auto maxLag = static_cast<int> (rate / lowestHz);
    const auto fineWindow = window * factor;

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (signal[i]));

    const auto floorPower = std::pow (10.0, floorDb / 10.0) * peak * peak * 0.5;
    const auto hop = static_cast<int> (contourHopSeconds * sampleRate);
    const auto span = window + maxLag + 2;

    for (int centre = 0; centre < numSamples; centre += hop)
    {
        const auto start = centre / factor - span / 2;

        if (start < 0 || start + span >= static_cast<int> (coarse.size()))
        {
            contour.hz.push_back (0.0);
            continue;
        }

        double power = 0.0;
        for (int i = 0; i < window; ++i)
            power += static_cast<double> (coarse[static_cast<size_t> (start + i)]) * coarse[static_cast<size_t> (start + i)];

        const auto found = power / window > floorPower ? firstStrongPeak (coarse.data() + start, window, minLag, maxLag) : Peak{};

        if (found.clarity < voicedClarity)
        {
            contour.hz.push_back (0.0);
            continue;
        }

        // Refined at the full rate within a coarse sample either side.
        const auto fineStart = start * factor;
        const auto around = static_cast<int> (std::lround (found.lag * factor));
        const auto lowest = std::max (2, around - factor - 1), highest = around + factor + 1;

        if (fineStart + fineWindow + highest + 1 >= numSamples)
        {
            contour.hz.push_back (0.0);
            continue;
        }

        std::vector<double> n (static_cast<size_t> (highest + 2), -1.0);
        for (int lag = lowest - 1; lag <= highest + 1; ++lag)
            n[static_cast<size_t> (lag)] = squareDifference (signal + fineStart, fineWindow, lag);

        const auto best = static_cast<int> (std::max_element (n.begin() + lowest, n.begin() + highest + 1) - n.begin());
        contour.hz.push_back (sampleRate / refinedLag (n, best));
    }

    return contour;
}
} // namespace halvyn::audit

#include "engine/analysis/RealFft.h"

#include <cmath>
#include <new>
#include <utility>

// The n real samples are taken as m = n/2 complex ones, z[j] = x[2j] + i x[2j+1], run through
// a self-sorting (Stockham) radix-4 transform on split real and imaginary arrays, and the
// spectrum of the real signal is untangled from the complex one in a last pass.
//
// Table layout, for the largest size P:
//   - per stage length L = 4, 8, ... P/2: six arrays of L/4 floats (real and imaginary part of
//     w^p, w^2p, w^3p with w = e^(-2 pi i / L)), starting at 6 (L/4 - 1);
//   - per transform size n = 64 ... P: cos and sin of 2 pi k / n for k = 0 ... n/4.
// Work area: four arrays of P/2 floats (two complex buffers the stages ping-pong between).

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int twiddleArraysPerStage = 6;
constexpr int smallestStageLength = 4;

size_t stageTableSize (int largestLength) noexcept
{
    return largestLength < smallestStageLength
               ? 0
               : static_cast<size_t> (twiddleArraysPerStage * (largestLength / 2 - 1)) + twiddleArraysPerStage;
}

size_t realTableSizeFor (int n) noexcept
{
    return 2 * static_cast<size_t> (n / 4 + 1);
}

// Radix-4 butterflies for count independent sequences laid side by side: a, b, c, d are the
// four quarters, y0..y3 the outputs, w1..w3 the twiddles of this butterfly position.
struct Quarters
{
    const float* __restrict ar;
    const float* __restrict ai;
    const float* __restrict br;
    const float* __restrict bi;
    const float* __restrict cr;
    const float* __restrict ci;
    const float* __restrict dr;
    const float* __restrict di;
};

inline void butterflies (size_t count, Quarters x, float* __restrict y0r, float* __restrict y0i, float* __restrict y1r, float* __restrict y1i, float* __restrict y2r, float* __restrict y2i, float* __restrict y3r, float* __restrict y3i, float c1r, float c1i, float c2r, float c2i, float c3r, float c3i) noexcept
{
    for (size_t q = 0; q < count; ++q)
    {
        const auto apcr = x.ar[q] + x.cr[q], apci = x.ai[q] + x.ci[q];
        const auto amcr = x.ar[q] - x.cr[q], amci = x.ai[q] - x.ci[q];
        const auto bpdr = x.br[q] + x.dr[q], bpdi = x.bi[q] + x.di[q];
        // j (b - d)
        const auto jbmdr = x.di[q] - x.bi[q], jbmdi = x.br[q] - x.dr[q];

        y0r[q] = apcr + bpdr;
        y0i[q] = apci + bpdi;

        const auto t1r = amcr - jbmdr, t1i = amci - jbmdi;
        y1r[q] = c1r * t1r - c1i * t1i;
        y1i[q] = c1r * t1i + c1i * t1r;

        const auto t2r = apcr - bpdr, t2i = apci - bpdi;
        y2r[q] = c2r * t2r - c2i * t2i;
        y2i[q] = c2r * t2i + c2i * t2r;

        const auto t3r = amcr + jbmdr, t3i = amci + jbmdi;
        y3r[q] = c3r * t3r - c3i * t3i;
        y3i[q] = c3r * t3i + c3i * t3r;
    }
}

// One radix-4 decimation-in-frequency step over sequences of the given length at the given
// stride (stride > 1): the inner loop runs along the stride. Small strides are given at
// compile time so that their inner loop becomes whole vectors.
template <size_t fixedStride>
void radix4Stage (size_t length, size_t stride, const float* twiddles, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    const auto n1 = length / 4;
    const auto s = fixedStride > 0 ? fixedStride : stride;

    for (size_t p = 0; p < n1; ++p)
    {
        const Quarters x{ xr + s * p, xi + s * p, xr + s * (p + n1), xi + s * (p + n1), xr + s * (p + 2 * n1), xi + s * (p + 2 * n1), xr + s * (p + 3 * n1), xi + s * (p + 3 * n1) };
        float* y0r = yr + s * (4 * p);
        float* y0i = yi + s * (4 * p);

        butterflies (s, x, y0r, y0i, y0r + s, y0i + s, y0r + 2 * s, y0i + 2 * s, y0r + 3 * s, y0i + 3 * s, twiddles[p], twiddles[n1 + p], twiddles[2 * n1 + p], twiddles[3 * n1 + p], twiddles[4 * n1 + p], twiddles[5 * n1 + p]);
    }
}

// The first step, at stride 1, runs along the butterfly position so that the loop is long
// enough to vectorise.
void firstRadix4Stage (size_t length, const float* __restrict twiddles, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const auto n1 = length / 4;
    const float* w1r = twiddles;
    const float* w1i = twiddles + n1;
    const float* w2r = twiddles + 2 * n1;
    const float* w2i = twiddles + 3 * n1;
    const float* w3r = twiddles + 4 * n1;
    const float* w3i = twiddles + 5 * n1;

    for (size_t p = 0; p < n1; ++p)
    {
        const auto ar = xr[p], ai = xi[p];
        const auto br = xr[p + n1], bi = xi[p + n1];
        const auto cr = xr[p + 2 * n1], ci = xi[p + 2 * n1];
        const auto dr = xr[p + 3 * n1], di = xi[p + 3 * n1];

        const auto apcr = ar + cr, apci = ai + ci;
        const auto amcr = ar - cr, amci = ai - ci;
        const auto bpdr = br + dr, bpdi = bi + di;
        const auto jbmdr = di - bi, jbmdi = br - dr;

        yr[4 * p] = apcr + bpdr;
        yi[4 * p] = apci + bpdi;

        const auto t1r = amcr - jbmdr, t1i = amci - jbmdi;
        yr[4 * p + 1] = w1r[p] * t1r - w1i[p] * t1i;
        yi[4 * p + 1] = w1r[p] * t1i + w1i[p] * t1r;

        const auto t2r = apcr - bpdr, t2i = apci - bpdi;
        yr[4 * p + 2] = w2r[p] * t2r - w2i[p] * t2i;
        yi[4 * p + 2] = w2r[p] * t2i + w2i[p] * t2r;

        const auto t3r = amcr + jbmdr, t3i = amci + jbmdi;
        yr[4 * p + 3] = w3r[p] * t3r - w3i[p] * t3i;
        yi[4 * p + 3] = w3r[p] * t3i + w3i[p] * t3r;
    }
}

// The last step when the length is not a power of four: butterflies of two at the stride.
void radix2Stage (size_t stride, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    for (size_t q = 0; q < stride; ++q)
    {
        const auto ar = xr[q], ai = xi[q], br = xr[q + stride], bi = xi[q + stride];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + stride] = ar - br;
        yi[q + stride] = ai - bi;
    }
}

void deinterleave (size_t count, const float* __restrict data, float* __restrict re, float* __restrict im) noexcept
{
    for (size_t j = 0; j < count; ++j)
    {
        re[j] = data[2 * j];
        im[j] = data[2 * j + 1];
    }
}

// Untangles the spectrum of n real samples from the m = n/2 point complex transform z of
// their pairs, for 1 <= k < n/4 together with m - k, into the packed layout.
void untangle (size_t n, const float* __restrict zr, const float* __restrict zi, const float* __restrict cosines, const float* __restrict sines, float* __restrict data) noexcept
{
    const auto m = n / 2;
    const auto quarter = n / 4;

    for (size_t k = 1; k < quarter; ++k)
    {
        // Halves of the even and odd parts of the real signal's spectrum at k.
        const auto evenR = 0.5f * (zr[k] + zr[m - k]);
        const auto evenI = 0.5f * (zi[k] - zi[m - k]);
        const auto oddR = 0.5f * (zi[k] + zi[m - k]);
        const auto oddI = -0.5f * (zr[k] - zr[m - k]);
        // e^(-2 pi i k / n) times the odd part.
        const auto c = cosines[k], s = sines[k];
        const auto turnedR = c * oddR + s * oddI;
        const auto turnedI = c * oddI - s * oddR;

        data[k] = evenR + turnedR;
        data[n - k] = -(evenI + turnedI);
        data[m - k] = evenR - turnedR;
        data[m + k] = evenI - turnedI;
    }
}
} // namespace

bool RealFft::prepare (int largestSize)
{
    if (largestSize <= tableSize)
        return tableSize > 0;

    return allocateTables (juce::nextPowerOfTwo (juce::jmax (largestSize, static_cast<int> (minSize))));
}

bool RealFft::forward (int n, float* data) noexcept
{
    if (n < minSize || n > maxSize || ! juce::isPowerOfTwo (n) || data == nullptr)
        return false;

    if (n > tableSize && ! allocateTables (n))
        return false;

    const auto m = n / 2;
    auto* zr = work.get();
    auto* zi = zr + tableSize / 2;

    deinterleave (static_cast<size_t> (m), data, zr, zi);

    const auto* result = transformComplex (m);
    unpackReal (result, result + tableSize / 2, n, data);
    return true;
}

bool RealFft::allocateTables (int size) noexcept
{
    tables.reset();
    work.reset();
    tableSize = 0;

    if (size < minSize || size > maxSize || ! juce::isPowerOfTwo (size))
        return false;

    const auto stageFloats = stageTableSize (size / 2);
    auto total = stageFloats;
    auto log2Size = 0;

    for (int n = 1; n <= size; n *= 2, ++log2Size)
    {
        realTwiddleOffsets[static_cast<size_t> (log2Size)] = total;

        if (n >= minSize)
            total += realTableSizeFor (n);
    }

    tables.reset (new (std::nothrow) float[total]());
    work.reset (new (std::nothrow) float[static_cast<size_t> (2 * size)]());

    if (tables == nullptr || work == nullptr)
    {
        tables.reset();
        work.reset();
        return false;
    }

    for (int length = smallestStageLength; length <= size / 2; length *= 2)
    {
        auto* t = tables.get() + twiddleArraysPerStage * (length / 4 - 1);
        const auto n1 = length / 4;

        for (int p = 0; p < n1; ++p)
        {
            for (int power = 1; power <= 3; ++power)
            {
                const auto angle = -twoPi * power * p / length;
                t[(2 * power - 2) * n1 + p] = static_cast<float> (std::cos (angle));
                t[(2 * power - 1) * n1 + p] = static_cast<float> (std::sin (angle));
            }
        }
    }

    tableSize = size;

    for (int n = minSize; n <= size; n *= 2)
    {
        auto* cosines = tables.get() + realTwiddleOffset (n);
        auto* sines = cosines + n / 4 + 1;

        for (int k = 0; k <= n / 4; ++k)
        {
            cosines[k] = static_cast<float> (std::cos (twoPi * k / n));
            sines[k] = static_cast<float> (std::sin (twoPi * k / n));
        }
    }

    return true;
}

const float* RealFft::stageTwiddles (int length) const noexcept
{
    return tables.get() + twiddleArraysPerStage * (length / 4 - 1);
}

size_t RealFft::realTwiddleOffset (int size) const noexcept
{
    return realTwiddleOffsets[static_cast<size_t> (juce::findHighestSetBit (static_cast<juce::uint32> (size)))];
}

const float* RealFft::realTwiddles (int size) const noexcept
{
    return tables.get() + realTwiddleOffset (size);
}

float* RealFft::transformComplex (int m) noexcept
{
    const auto half = static_cast<size_t> (tableSize / 2);
    auto* xr = work.get();
    auto* xi = xr + half;
    auto* yr = xi + half;
    auto* yi = yr + half;

    auto length = m;
    auto stride = 1;

    while (length >= smallestStageLength)
    {
        const auto l = static_cast<size_t> (length);
        const auto* twiddles = stageTwiddles (length);

        if (stride == 1)
            firstRadix4Stage (l, twiddles, xr, xi, yr, yi);
        else if (stride == 4)
            radix4Stage<4> (l, 4, twiddles, xr, xi, yr, yi);
        else if (stride == 16)
            radix4Stage<16> (l, 16, twiddles, xr, xi, yr, yi);
        else
            radix4Stage<0> (l, static_cast<size_t> (stride), twiddles, xr, xi, yr, yi);

        std::swap (xr, yr);
        std::swap (xi, yi);
        length /= 4;
        stride *= 4;
    }

    if (length == 2)
    {
        radix2Stage (static_cast<size_t> (stride), xr, xi, yr, yi);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    // The imaginary half always follows its real half by half a table.
    return xr;
}

void RealFft::unpackReal (const float* zr, const float* zi, int n, float* data) const noexcept
{
    const auto m = n / 2;
    const auto quarter = n / 4;
    const auto* cosines = realTwiddles (n);

    data[0] = zr[0] + zi[0];
    data[m] = zr[0] - zi[0];
    untangle (static_cast<size_t> (n), zr, zi, cosines, cosines + quarter + 1, data);
    data[quarter] = zr[quarter];
    data[n - quarter] = zi[quarter];
}

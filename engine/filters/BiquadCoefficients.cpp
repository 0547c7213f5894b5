/*
 * Turns a frequency, resonance and gain into the five normalised coefficients of one second-order
 * section. computeBiquadCoefficients warps the frequency into K and converts the decibel values
 * into linear factors. It hands peaks and shelves to their own designers and designs the other
 * types inline. Every path ends in setSection, which narrows the results to float in c and leaves
 * sampleRate alone.
 */
#include "engine/filters/BiquadCoefficients.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double sqrt2 = juce::MathConstants<double>::sqrt2;

// In double precision, with no floor: a very low resonance still designs a filter.
float decibelsToFactor (float decibels) noexcept
{
    return static_cast<float> (juce::Decibels::decibelsToGain (static_cast<double> (decibels), -std::numeric_limits<double>::infinity()));
}

void setSection (BiquadCoefficients& c, double b0, double b1, double b2, double a1, double a2) noexcept
{
    c.b0 = static_cast<float> (b0);
    c.b1 = static_cast<float> (b1);
    c.b2 = static_cast<float> (b2);
    c.a1 = static_cast<float> (a1);
    c.a2 = static_cast<float> (a2);
}

// A cut swaps K/Q and V K/Q between numerator and denominator, so a cut is the exact inverse of a
// boost of the same depth. At V = 1 both polynomials match and the section passes the signal
// unchanged.
void designPeak (BiquadCoefficients& c, float K, float Q, float V, bool cut) noexcept
{
    const auto KK = K * K;
    const auto KQ = K / Q;
    const auto VKQ = V * K / Q;

    if (! cut)
    {
        const auto norm = 1.0f / (1.0f + KQ + KK);
        const auto b1 = 2.0f * (KK - 1.0f) * norm;
        setSection (c, (1.0f + VKQ + KK) * norm, b1, (1.0f - VKQ + KK) * norm, b1, (1.0f - KQ + KK) * norm);
    }
    else
    {
        const auto norm = 1.0f / (1.0f + VKQ + KK);
        const auto b1 = 2.0f * (KK - 1.0f) * norm;
        setSection (c, (1.0f + KQ + KK) * norm, b1, (1.0f - KQ + KK) * norm, b1, (1.0f - VKQ + KK) * norm);
    }
}

// The shelves' flat polynomial 1 +- sqrt(2) K + K^2 and their gained one V K^2 +- sqrt(2V) K + 1
// (low shelf) or K^2 +- sqrt(2V) K + V (high shelf).
void designShelf (BiquadCoefficients& c, float K, float V, bool cut, bool high) noexcept
{
    const auto KK = K * K;
    const auto rootTwoV = std::sqrt (2.0f * V);
    const auto flatPlus = static_cast<float> (1.0 + sqrt2 * K + KK);
    const auto flatMinus = static_cast<float> (1.0 - sqrt2 * K + KK);
    const auto flatMiddle = 2.0f * (KK - 1.0f);
    const auto gainedPlus = high ? V + rootTwoV * K + KK : 1.0f + rootTwoV * K + V * KK;
    const auto gainedMinus = high ? V - rootTwoV * K + KK : 1.0f - rootTwoV * K + V * KK;
    const auto gainedMiddle = high ? 2.0f * (KK - V) : 2.0f * (V * KK - 1.0f);

    // As with the peak, a cut swaps the flat and gained polynomials. At 0 dB, V = 1 makes sqrt(2V)
    // equal sqrt(2), so both polynomials are equal and b matches a.
    if (! cut)
    {
        const auto norm = 1.0f / flatPlus;
        setSection (c, gainedPlus * norm, gainedMiddle * norm, gainedMinus * norm, flatMiddle * norm, flatMinus * norm);
    }
    else
    {
        const auto norm = 1.0f / gainedPlus;
        setSection (c, flatPlus * norm, flatMiddle * norm, flatMinus * norm, gainedMiddle * norm, gainedMinus * norm);
    }
}
} // namespace

void computeBiquadCoefficients (BiquadCoefficients& c, float frequency, float resonanceDb, float gainDb, uint32_t type) noexcept
{
    if (type > allPassBiquad)
        return;

    // Computed in double before narrowing; a frequency of a quarter of the sample rate gives K =
    // tan(pi/4) = 1.
    const auto K = std::tan (static_cast<float> (static_cast<double> (frequency) * pi / static_cast<double> (c.sampleRate)));
    const auto Q = decibelsToFactor (resonanceDb);
    const auto g = type == peakBiquad ? gainDb : resonanceDb;
    // V is at least 1 for any finite g; the sign of g only chooses between boost and cut.
    const auto V = decibelsToFactor (std::abs (g));
    const auto cut = g < 0.0f;

    if (type == peakBiquad)
        return designPeak (c, K, Q, V, cut);

    if (type == lowShelfBiquad || type == highShelfBiquad)
        return designShelf (c, K, V, cut, type == highShelfBiquad);

    // Shared by the remaining five types. For example, K = 1 and resonance 0 dB (Q = 1) give norm
    // = 1/3, middle = 0 and a2 = 1/3, so the low-pass gets b0 = 1/3, b1 = 2/3, b2 = 1/3.
    const auto KK = K * K;
    const auto KQ = K / Q;
    const auto norm = 1.0f / (1.0f + KQ + KK);
    const auto middle = 2.0f * (KK - 1.0f) * norm;
    const auto a2 = (1.0f - KQ + KK) * norm;

    switch (type)
    {
        case lowPassBiquad:
        {
            const auto b0 = KK * norm;
            return setSection (c, b0, 2.0f * b0, b0, middle, a2);
        }
        case highPassBiquad:
            return setSection (c, norm, -2.0f * norm, norm, middle, a2);
        case bandPassBiquad:
        {
            const auto b0 = KQ * norm;
            return setSection (c, b0, 0.0f, -b0, middle, a2);
        }
        case notchBiquad:
        {
            const auto b0 = (1.0f + KK) * norm;
            return setSection (c, b0, middle, b0, middle, a2);
        }
        case allPassBiquad:
            // The numerator is the denominator reversed, {a2, a1, 1}, which keeps the magnitude at
            // 1 and changes only the phase.
            return setSection (c, a2, middle, 1.0f, middle, a2);
        default:
            return;
    }
}

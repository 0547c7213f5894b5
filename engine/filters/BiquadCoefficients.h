#pragma once

#include <cstdint>

// The response types computeBiquadCoefficients can design.
enum BiquadType : uint32_t
{
    lowPassBiquad = 0,
    highPassBiquad = 1,
    bandPassBiquad = 2,
    notchBiquad = 3,
    peakBiquad = 4,
    lowShelfBiquad = 5,
    highShelfBiquad = 6,
    allPassBiquad = 7
};

// One second-order section: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoefficients
{
    float sampleRate = 44100.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

// [any thread] Designs one section by the bilinear transform with frequency pre-warping at
// c.sampleRate. Shelves take their gain from resonanceDb and use no Q; the peak takes Q from
// resonanceDb and its gain from gainDb; the other types take Q from resonanceDb.
// A type above allPassBiquad leaves c unchanged.
void computeBiquadCoefficients (BiquadCoefficients& c, float frequency, float resonanceDb, float gainDb, uint32_t type) noexcept;

#pragma once

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

/** Signals and comparisons that tests of sample-exact processing share. */
namespace TestSignals
{
// count samples of uniform noise in [-1, 1), the same for the same seed.
inline std::vector<float> noise (size_t count, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (count);

    for (auto& s : samples)
        s = uniform (random);

    return samples;
}

// The sum of sin (k x) / k for k = 1 to `partials`: a sawtooth's first partials at the phase
// x (radians), by the recurrence sin ((k + 1) x) = 2 cos x sin (k x) - sin ((k - 1) x).
inline double sawtoothPartials (double x, int partials)
{
    const auto twiceCosine = 2.0 * std::cos (x);
    auto previous = 0.0, current = std::sin (x), sum = 0.0;

    for (int k = 1; k <= partials; ++k)
    {
        sum += current / k;
        const auto next = twiceCosine * current - previous;
        previous = current;
        current = next;
    }

    return sum;
}

// Whether two runs of samples are the same to the bit.
inline bool sameBits (const float* a, const float* b, size_t count)
{
    // An empty run may come with null pointers, which memcmp must not be given.
    return count == 0 || std::memcmp (a, b, count * sizeof (float)) == 0;
}

inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && sameBits (a.data(), b.data(), a.size());
}
} // namespace TestSignals

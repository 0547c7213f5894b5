#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

// Forward real DFT of n points (a power of two, at least 64) in place, packed half-complex:
//   data[0] = R[0], data[k] = R[k] for 1 <= k < n/2, data[n/2] = R[n/2], data[n-k] = I[k],
// with R[k] = sum x[j] cos(2 pi j k / n) and I[k] = sum x[j] sin(2 pi j k / n): I carries
// a plus sign, the negative of the usual imaginary part. No scaling.
// Tables are kept for the largest size seen, so that smaller and equal sizes allocate nothing.
class RealFft final
{
public:
    static constexpr int minSize = 64;
    // Far above any analysis length; keeps the table arithmetic within int.
    static constexpr int maxSize = 1 << 24;

    RealFft() = default;

    // [message thread] Builds the tables for every size up to largestSize, so that forward()
    // on the audio thread never allocates. Returns false when the allocation failed.
    bool prepare (int largestSize);

    // Transforms data in place. Returns false, leaving data untouched, when n is not a
    // power of two of at least minSize or when the tables could not be allocated.
    // [audio thread] once prepared for n; allocates otherwise.
    bool forward (int n, float* data) noexcept;

    // The size the tables are built for (0 = none).
    int getTableSize() const noexcept { return tableSize; }
    // The start of the tables, for telling whether they were rebuilt.
    const float* getTables() const noexcept { return tables.get(); }

private:
    static constexpr int maxLog2Size = 30;

    bool allocateTables (int size) noexcept;
    const float* stageTwiddles (int length) const noexcept;
    size_t realTwiddleOffset (int size) const noexcept;
    const float* realTwiddles (int size) const noexcept;
    float* transformComplex (int m) noexcept;
    void unpackReal (const float* zr, const float* zi, int n, float* data) const noexcept;

    int tableSize = 0;
    std::unique_ptr<float[]> tables;
    std::unique_ptr<float[]> work;
    std::array<size_t, maxLog2Size + 1> realTwiddleOffsets{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFft)
};

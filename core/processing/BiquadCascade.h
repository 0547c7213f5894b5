#pragma once

#include <juce_core/juce_core.h>

// Second-order sections run in series over a buffer in place, with a delay line per section
// (the last two inputs and outputs, direct form I) that can be read and re-seeded, so that
// coefficients may change between calls without losing the filter's memory.
class BiquadCascade final
{
public:
    // Six taps per section, in the order {b0, b1, b2, a0, a1, a2}.
    static constexpr int tapsPerSection = 6;
    static constexpr int delayValuesPerSection = 4;

    // [message thread] Allocates the coefficients and the delay line for numSections sections.
    explicit BiquadCascade (int numSections);

    int getNumSections() const noexcept { return numSections; }
    bool isInitialised() const noexcept { return initialised; }

    // [audio thread] Sets the taps of every section and seeds the delay line
    // (delayValuesPerSection values per section; null for zeros).
    void init (const float* taps, const float* delayLine) noexcept;

    // [audio thread] Copies delayValuesPerSection values per section into dest.
    void getDelayLine (float* dest) const noexcept;

    // [audio thread] Zeroes the delay line, keeping the taps.
    void clearDelayLine() noexcept;

    // [audio thread] Filters the samples in place; does nothing before the first init.
    void filter (float* samples, int numSamples) noexcept;

private:
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    int numSections;
    juce::HeapBlock<Section> sections;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadCascade)
};

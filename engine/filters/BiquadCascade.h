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

    // [message thread] Moved while a filter lays out its per-channel states.
    BiquadCascade (BiquadCascade&&) noexcept = default;
    BiquadCascade& operator= (BiquadCascade&&) noexcept = default;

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

    // [audio thread] Filters the samples in place by first, then by second, with exactly the
    // output of first.filter followed by second.filter. Two single sections run side by side
    // in one pass: each output waits only on its own section's previous output, so the two
    // recursions overlap and the pass takes about the time of one.
    static void filterInSeries (BiquadCascade& first, BiquadCascade& second, float* samples, int numSamples) noexcept;

private:
    // Reads and writes the sections while it runs several cascades side by side.
    friend class BiquadStreams;

    struct Section
    {
        // One output of the difference equation; advances the delay line.
        float step (float x) noexcept
        {
            // Grouped so that only the a1 term waits for the previous output.
            const auto y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    int numSections;
    juce::HeapBlock<Section> sections;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadCascade)
};

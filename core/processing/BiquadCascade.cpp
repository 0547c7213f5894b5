/*
 * Implements the cascade. init divides each section's taps by its a0 and seeds its four delay
 * values, and filter runs the sections one after another over the whole buffer, each on the
 * previous one's output. getDelayLine and clearDelayLine read or zero the same per-section state,
 * so the filter's memory can be carried across a change of taps.
 */
#include "core/processing/BiquadCascade.h"

// A count below 1 becomes 1, so every loop below has at least one section; the second HeapBlock
// argument asks for zeroed memory.
BiquadCascade::BiquadCascade (int numSectionsToUse)
    : numSections (juce::jmax (1, numSectionsToUse))
    , sections (static_cast<size_t> (numSections), true)
{
}

void BiquadCascade::init (const float* taps, const float* delayLine) noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        const auto* t = taps + i * tapsPerSection;
        auto& section = sections[i];
        // A zero a0 is taken as 1 so the divisions stay finite: taps {2, 0, 0, 0, 0, 0} keep b0 =
        // 2.
        const auto a0 = t[3] != 0.0f ? t[3] : 1.0f;

        section.b0 = t[0] / a0;
        section.b1 = t[1] / a0;
        section.b2 = t[2] / a0;
        section.a1 = t[4] / a0;
        section.a2 = t[5] / a0;
        // Each section's delay values sit as {x1, x2, y1, y2}, the same layout getDelayLine
        // writes, so a saved delay line can be fed back unchanged.
        const auto* d = delayLine != nullptr ? delayLine + i * delayValuesPerSection : nullptr;
        section.x1 = d != nullptr ? d[0] : 0.0f;
        section.x2 = d != nullptr ? d[1] : 0.0f;
        section.y1 = d != nullptr ? d[2] : 0.0f;
        section.y2 = d != nullptr ? d[3] : 0.0f;
    }

    initialised = true;
}

void BiquadCascade::getDelayLine (float* dest) const noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        auto* d = dest + i * delayValuesPerSection;
        d[0] = sections[i].x1;
        d[1] = sections[i].x2;
        d[2] = sections[i].y1;
        d[3] = sections[i].y2;
    }
}

void BiquadCascade::clearDelayLine() noexcept
{
    for (int i = 0; i < numSections; ++i)
        sections[i].x1 = sections[i].x2 = sections[i].y1 = sections[i].y2 = 0.0f;
}

void BiquadCascade::filter (float* samples, int numSamples) noexcept
{
    if (!initialised)
        return;

    for (int i = 0; i < numSections; ++i)
    {
        auto& section = sections[i];
        const auto b0 = section.b0, b1 = section.b1, b2 = section.b2, a1 = section.a1, a2 = section.a2;
        // The state is copied into locals for the inner loop and written back after it, so the
        // next call continues where this one stopped.
        auto x1 = section.x1, x2 = section.x2, y1 = section.y1, y2 = section.y2;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = samples[n];
            // Grouped so that only the a1 term waits for the previous output.
            const auto y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[n] = y;
        }

        section.x1 = x1;
        section.x2 = x2;
        section.y1 = y1;
        section.y2 = y2;
    }
}

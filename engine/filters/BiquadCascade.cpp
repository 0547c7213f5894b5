/*
 * Runs samples through a chain of second-order sections, each normalised by its a0 and keeping its
 * own last two inputs and outputs. filter does nothing until init has set the taps. getDelayLine
 * writes the state in the same four-values-per-section order that init reads, so the state can be
 * saved and restored. filterInSeries runs two one-section cascades in a single pass.
 */
#include "engine/filters/BiquadCascade.h"

// A count below one still gives one section.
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
        // A zero a0 is taken as 1, so the taps are then used as given.
        const auto a0 = t[3] != 0.0f ? t[3] : 1.0f;

        section.b0 = t[0] / a0;
        section.b1 = t[1] / a0;
        section.b2 = t[2] / a0;
        section.a1 = t[4] / a0;
        section.a2 = t[5] / a0;
        // With no delay line, every section starts from silence.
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
    if (! initialised)
        return;

    // Each section filters the whole block before the next one, taking the previous section's
    // output as its input.
    for (int i = 0; i < numSections; ++i)
    {
        // A local copy keeps the taps and the delay line in registers.
        auto section = sections[i];

        for (int n = 0; n < numSamples; ++n)
            samples[n] = section.step (samples[n]);

        sections[i] = section;
    }
}

void BiquadCascade::filterInSeries (BiquadCascade& first, BiquadCascade& second, float* samples, int numSamples) noexcept
{
    // Stepping both sections per sample gives the same output as filtering the whole block with
    // first and then with second. The same object passed twice takes the fallback, because its
    // second copy would otherwise overwrite the state of the first.
    if (! first.initialised || ! second.initialised || first.numSections != 1 || second.numSections != 1 || &first == &second)
    {
        first.filter (samples, numSamples);
        second.filter (samples, numSamples);
        return;
    }

    auto a = first.sections[0];
    auto b = second.sections[0];

    for (int n = 0; n < numSamples; ++n)
        samples[n] = b.step (a.step (samples[n]));

    first.sections[0] = a;
    second.sections[0] = b;
}

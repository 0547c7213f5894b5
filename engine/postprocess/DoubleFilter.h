#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/filters/BiquadFilter.h"

// The tone control's setting: one control value from 0 to 1 per sample.
struct DoubleFilterParameters
{
    const float* control = nullptr;
};

// A tone control driven by one value: below the middle it closes a low-pass, above the
// middle it opens a high-pass; around 0.5 the spectrum stays open.
class DoubleFilter final : public MultiChannelProcessBlock<DoubleFilterParameters>
{
public:
    // Both sections are designed with this resonance (Q = 0.7079, a maximally flat corner).
    static constexpr float sectionResonanceDb = -3.0f;
    static constexpr float lowestCutoff = 20.0f;
    // The highest cutoff is the sample rate divided by this.
    static constexpr float highestCutoffDivisor = 2.1f;

    DoubleFilter();

    // [message thread] Prepares both sections.
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread] Resets both sections.
    void reset() override;
    // [audio thread] Resets both sections of one channel.
    void resetChannel (unsigned channel) noexcept;
    // [audio thread] Filters in place with the response of the first control value; a
    // missing control buffer leaves the samples untouched.
    void process (float* samples, unsigned numSamples, unsigned channel, const DoubleFilterParameters& parameters) noexcept override;

    // [audio thread] process in two halves, so that the tone controls of several parts run
    // side by side: addTo designs the sections and queues their pass on streams;
    // finishStreams follows streams.filter() for the same channel (after a call that
    // queued nothing it changes nothing). Together they give exactly process's output.
    void addTo (BiquadStreams& streams, float* samples, unsigned numSamples, unsigned channel, const DoubleFilterParameters& parameters) noexcept;
    void finishStreams (unsigned channel) noexcept;

    // [any thread] The cutoffs in Hz that a control value gives at a sample rate.
    static float lowPassCutoff (float control, double sampleRate) noexcept;
    static float highPassCutoff (float control, double sampleRate) noexcept;

private:
    struct SectionParameters
    {
        BiquadFilterParameters highPass, lowPass;
    };

    SectionParameters sectionsFor (float control) const noexcept;

    BiquadFilter highPass{ highPassBiquad };
    BiquadFilter lowPass{ lowPassBiquad };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilter)
};

#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueGlide.h"
#include "core/processing/WorkBuffer.h"
#include "engine/filters/BiquadFilter.h"

#include <vector>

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
    // [audio thread] Filters in place; a missing control buffer leaves the samples
    // untouched. A control that holds still takes one response for the call. One that
    // moves is followed sample by sample, through a glide, by sections built to be swept
    // (see SweptSection), so that a stepped tone moves quickly but adds nothing above the
    // voice's band. Where it moves, the output is the same however the samples are split
    // into calls, but for rounding where the swept sections hand back to the resting ones.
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

    /** One section as a state-variable filter on trapezoidal integrators: at any one cutoff
        its response is the direct form's, but it follows a cutoff that changes every sample
        without the transients the direct form makes then. It also keeps the last two inputs
        and outputs, from which the direct form takes over once the cutoff rests. */
    struct SweptSection
    {
        double first = 0.0, second = 0.0;
        float memory[4]{}; // x[n-1], x[n-2], y[n-1], y[n-2]
        // The design of the last cutoff, kept while the cutoff holds (as it does where the
        // control moves the other section alone).
        float designedCutoff = -1.0f;
        double g = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        float step (float x, float cutoff, double sampleRate, bool highPass) noexcept;
        /** Takes over from the direct form's memory as designed at this cutoff. */
        void takeOver (const float* directMemory, float cutoff, double sampleRate, bool highPass) noexcept;
    };

    /** A channel's glide of the control, and its sections while they are swept. */
    struct ChannelSweep
    {
        ValueGlide control;
        bool sweeping = false;
        SweptSection high, low;
    };

    SectionParameters sectionsFor (float control) const noexcept;
    /** Whether this call must be swept; where the control has come to rest after a sweep,
        hands the channel back to the direct form first. */
    bool sweeps (const DoubleFilterParameters& parameters, unsigned numSamples, unsigned channel) noexcept;
    void sweep (float* samples, unsigned numSamples, unsigned channel, const float* control) noexcept;

    BiquadFilter highPass{ highPassBiquad };
    BiquadFilter lowPass{ lowPassBiquad };
    std::vector<ChannelSweep> channelSweeps;
    // The glided control of a sweep.
    WorkBuffer glided;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilter)
};

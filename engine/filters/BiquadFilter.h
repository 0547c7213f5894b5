#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "engine/filters/BiquadCascade.h"
#include "engine/filters/BiquadCoefficients.h"
#include "engine/filters/BiquadStreams.h"

#include <vector>

// The filter memory of one channel of a BiquadFilter, on the vector layer's cascaded biquad.
// Its memory is cleared on reset, and it clears itself when a non-finite sample has entered
// it, so that one bad input does not silence the channel until the next prepare.
class BiquadState final
{
public:
    // [message thread]
    explicit BiquadState (int numSections);

    // [message thread] Moved while the filter lays out its states.
    BiquadState (BiquadState&&) noexcept = default;
    BiquadState& operator= (BiquadState&&) noexcept = default;

    // [audio thread] Runs the state's sections over the samples in place with these taps
    // ({b0, b1, b2, 1, a1, a2} per section), keeping the memory from the previous call.
    void filter (const float* taps, float* samples, int numSamples) noexcept;

    // [audio thread] Called when the owning filter is reset.
    void reset() noexcept;

    // [audio thread] The memory (delayValuesPerSection values per section), zeros before
    // the first filtering; and the state given these taps and this memory.
    void readMemory (float* memory) const noexcept;
    void seed (const float* taps, const float* memory) noexcept;

    // [audio thread] Called after every filtered chunk.
    void afterFiltering() noexcept;

    // [audio thread] Runs first with its taps, then second with its own, over the samples in
    // one pass, with exactly the output of the two filter calls.
    static void filterInSeries (BiquadState& first, const float* firstTaps, BiquadState& second, const float* secondTaps, float* samples, int numSamples) noexcept;

    // [audio thread] As filterInSeries, but the pass joins streams and runs with its filter.
    static void addInSeries (BiquadStreams& streams, BiquadState& first, const float* firstTaps, BiquadState& second, const float* secondTaps, float* samples, int numSamples) noexcept;

private:
    void setTaps (const float* sectionTaps) noexcept;

    BiquadCascade cascade;
    juce::HeapBlock<float> delayLine;

    JUCE_DECLARE_NON_COPYABLE (BiquadState)
};

// Settings of a BiquadFilter.
struct BiquadFilterParameters
{
    ValueOrBuffer frequency; // Hz
    ValueOrBuffer resonance; // dB
    ValueOrBuffer gain;      // dB
};

// One second-order filter section per channel, designed by computeBiquadCoefficients.
// With both frequency and resonance given per sample the coefficients follow them every
// 64 samples; otherwise the values at the first sample hold for the whole call.
class BiquadFilter final : public MultiChannelProcessBlock<BiquadFilterParameters>
{
public:
    // Samples between coefficient updates when frequency and resonance both move per sample.
    static constexpr unsigned modulationChunk = 64;

    explicit BiquadFilter (uint32_t type = lowPassBiquad);
    ~BiquadFilter() override;

    // [message thread] Makes fresh states for every channel.
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread] Clears the filter memory.
    void reset() override;
    // [audio thread] Clears the filter memory of one channel.
    void resetChannel (unsigned channel) noexcept;
    // [audio thread]
    void process (float* samples, unsigned numSamples, unsigned channel, const BiquadFilterParameters& parameters) noexcept override;

    // [audio thread] The memory of a channel's section (last two inputs, then last two
    // outputs), zeros before its first call; and the same seeded with a design, as if that
    // design had just produced it.
    void readMemory (unsigned channel, float* memory) noexcept;
    void seedMemory (unsigned channel, float frequency, float resonance, float gain, const float* memory) noexcept;

    // [audio thread] Runs first and then second over the samples of a channel, with exactly
    // the output of first.process followed by second.process. When neither follows
    // modulation, both sections run side by side in one pass, in about the time of one.
    static void processInSeries (BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept;

    // [audio thread] processInSeries in two halves, so that the passes of several channels
    // and filters run side by side: addInSeries designs both sections and queues their pass
    // on streams (or, where the sections re-design every chunk, processes at once);
    // finishInSeries must follow streams.filter() for the same channel. Together they give
    // exactly the output of processInSeries.
    static void addInSeries (BiquadStreams& streams, BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept;
    static void finishInSeries (BiquadFilter& first, BiquadFilter& second, unsigned channel) noexcept;

    // [audio thread, or before processing] Sets the response type (0 to 7).
    void setFilterType (uint32_t type) noexcept { filterType = type; }
    uint32_t getFilterType() const noexcept { return filterType; }

    const BiquadCoefficients& getCoefficients() const noexcept { return coefficients; }

private:
    void makeStates();
    BiquadState* stateFor (unsigned channel) noexcept;
    static bool followsModulation (const BiquadFilterParameters& parameters) noexcept;
    // Processes at once and returns false where the two cannot run in one pass; otherwise
    // designs both for it and returns true.
    static bool designInSeries (BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept;
    void updateCoefficients (float frequency, float resonance, float gain) noexcept;

    std::vector<BiquadState> states;
    uint32_t filterType;
    int sectionCount = 1;
    int statesPerChannel = 1;
    float lastFrequency = 0.0f;
    float lastResonance = 0.0f;
    float lastGain = 0.0f;
    bool dirty = false;
    uint32_t lastType = 0;
    BiquadCoefficients coefficients;
    juce::HeapBlock<float> taps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadFilter)
};

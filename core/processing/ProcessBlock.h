#pragma once

#include <juce_core/juce_core.h>

// Base of every signal block: fixes the life cycle (construct with working defaults,
// prepare, reset, process) so that owners can treat all blocks alike.
class ProcessBlock
{
public:
    // The largest number of samples any block is handed in one call.
    static constexpr int maxBlockSize = 4096;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultNumChannels = 2;
    static constexpr juce::int64 defaultBlockSize = 64;

    ProcessBlock() = default;
    virtual ~ProcessBlock() = default;

    // [message thread] Overrides allocate per-channel state and must store both values as this does.
    virtual void prepare (int newNumChannels, double newSampleRate)
    {
        numChannels = newNumChannels;
        sampleRate = newSampleRate;
    }

    // [audio thread] Clears running state.
    virtual void reset() {}

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

protected:
    double sampleRate = defaultSampleRate;
    int numChannels = defaultNumChannels;
    juce::int64 blockSize = defaultBlockSize;

private:
    JUCE_DECLARE_NON_COPYABLE (ProcessBlock)
};

// The settings record of blocks that take none.
struct ProcessBlockParameters
{
};

// A block that processes one buffer in place with settings of type Parameters.
template <typename Parameters>
class MonoProcessBlock : public ProcessBlock
{
public:
    // [audio thread] numSamples never exceeds maxBlockSize.
    virtual void process (float* samples, unsigned numSamples, const Parameters& parameters) noexcept = 0;
};

// A block that keeps state per channel and is told which channel it is processing.
template <typename Parameters>
class MultiChannelProcessBlock : public ProcessBlock
{
public:
    // [audio thread] numSamples never exceeds maxBlockSize.
    virtual void process (float* samples, unsigned numSamples, unsigned channel, const Parameters& parameters) noexcept = 0;
};

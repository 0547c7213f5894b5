#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"

#include <memory>
#include <vector>

// Settings of a DelayLine.
struct DelayLineParameters
{
    ValueOrBuffer delayMs;  // milliseconds
    ValueOrBuffer feedback; // linear
    bool writeEnabled = true;
    bool feedDelayed = false;
};

// One channel's delay storage: a ring of capacity samples at indices 4 .. capacity + 3,
// with indices 0 .. 3 repeating the ring's last four samples so that a four-point read
// never has to wrap.
struct DelayBuffer
{
    // Neighbours the interpolator reads on each side of the wrap.
    static constexpr int guardSamples = 4;

    // [message thread]
    DelayBuffer (double sampleRate, float maxDelayMs);

    // [audio thread]
    void clear() noexcept;
    // [audio thread] Appends numSamples samples.
    void write (const float* source, int numSamples) noexcept;

    float sampleRate;
    float maxDelayMs;
    int capacity;
    std::vector<float> samples;
    int writeIndex = guardSamples;
    int storageSize;
    bool allocated = true;
};

// One channel's reading state: reads a DelayBuffer at fractional delays with four-point
// third-order Lagrange interpolation.
struct DelayReader
{
    // No read comes closer to the write position than this many samples (plus the 65 the
    // read position trails the chunk being written), so a chunk never reads what it writes.
    static constexpr float minimumDelay = 64.0f;

    // [message thread]
    explicit DelayReader (double sampleRate);

    // [audio thread] out[i] = the line delayed by delaySeconds[i] (at least 129 samples).
    // oneValue tells that delaySeconds is known to hold one value, so it is not looked through.
    void read (const DelayBuffer& line, const float* delaySeconds, float* out, int numSamples, bool oneValue = false) noexcept;

    // [audio thread] The storage index of the newest of the four neighbours of sample offset.
    int readPosition (const DelayBuffer& line, int offset, int whole) const noexcept;
    // [audio thread] A delay time as samples, clamped to what the line can give.
    float delayInSamples (const DelayBuffer& line, float seconds, int numSamples) const noexcept;
    // [audio thread] The common case of one delay for the whole run, read in contiguous
    // stretches; false when it does not apply.
    bool readConstantDelay (const DelayBuffer& line, const float* delaySeconds, float* out, int numSamples, bool oneValue) const noexcept;

    int readIndex = DelayBuffer::guardSamples;
    float sampleRate;
};

// A per-channel delay of up to 250 ms with per-sample delay times, run in chunks of at most
// 64 samples so that each read stays behind the samples not yet written. The shortest
// delay is 129 samples.
class DelayLine final : public MultiChannelProcessBlock<DelayLineParameters>
{
public:
    static constexpr float defaultMaxDelayMs = 250.0f;
    // The longest run that is read before it is written.
    static constexpr unsigned maxChunk = 64;
    // The delay a time of 0 ms gives, in samples.
    static constexpr int shortestDelay = 129;

    DelayLine();

    // [message thread] Makes fresh storage for every channel.
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread] Zeroes the storage; the positions stay.
    void reset() override;
    // [audio thread]
    void process (float* samples, unsigned numSamples, unsigned channel, const DelayLineParameters& parameters) noexcept override;

    // [any thread] The ring length of every channel's storage.
    int getCapacity() const noexcept;

private:
    void processChunk (float* samples, unsigned numSamples, DelayBuffer& line, DelayReader& reader, const DelayLineParameters& parameters) noexcept;
    void makeChannels();

    float maxDelayMs = defaultMaxDelayMs;
    std::vector<std::unique_ptr<DelayBuffer>> buffers;
    std::vector<std::unique_ptr<DelayReader>> readers;
    WorkBuffer delayTimes;
    WorkBuffer delayedSamples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};

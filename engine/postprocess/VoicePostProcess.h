#pragma once

#include "core/processing/Gain.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "engine/postprocess/DelayLine.h"
#include "engine/postprocess/DoubleFilter.h"
#include "engine/postprocess/PanStage.h"

#include <array>

// Settings of one voice slot's post-processing for the current block.
struct VoicePostProcessParameters
{
    ValueOrBuffer volume;                            // dB; a buffer only when it moves in the block
    ValueOrBuffer pan;                               // -1 (left) .. 1 (right); likewise
    DoubleFilterParameters filter;                   // tone control, 0 .. 1 per sample
    ValueOrBuffer delay;                             // milliseconds; likewise
    ValueOrBuffer amplitude{ 1.0f, nullptr, false }; // linear, applied twice
    bool assigned = false;                           // set by the kernel; the chain does not read it
    // The amplitude as the part leaves the chain, when it is not the same as above: a part
    // whose amplitude is an envelope takes it delayed by the chain's shortest delay there,
    // so that the part comes out as a plain delayed copy of what went in.
    ValueOrBuffer leavingAmplitude{ 1.0f, nullptr, false };
    bool hasLeavingAmplitude = false;
    // The balance gains of channels 0 and 1 per sample, where the owner carries them from
    // one pan to the next itself; both null, the pan above gives them.
    std::array<const float*, 2> panGains{};
};

// Shapes one voice slot's rendered output for one channel before it is mixed: tone
// control, amplitude, delay, volume and pan, then the amplitude once more, so that the
// amplitude acts on what enters the delay and again on what leaves it.
class VoicePostProcess final : public MultiChannelProcessBlock<VoicePostProcessParameters>
{
public:
    // The delay follows its time setting in runs of this many samples.
    static constexpr unsigned defaultDelayChunk = DelayLine::maxChunk;
    // Every part leaves the chain at least this many samples late, even at a delay of 0 ms.
    static constexpr int shortestDelay = DelayLine::shortestDelay;

    VoicePostProcess() = default;

    // [message thread] Prepares the delay and the tone control.
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread] Clears the delay and resets the tone control.
    void reset() override;
    // [audio thread] Processes numSamples samples of one channel in place.
    void process (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept override;

    // The passes that the tone controls of several parts, or channels, share.
    using SharedPasses = BiquadStreams;

    // [audio thread] process in two halves, so that the tone controls of several parts run
    // side by side: beginProcess queues the tone control's pass on streams; finishProcess,
    // after streams.filter(), runs the rest of the chain. Together they give exactly
    // process's output.
    void beginProcess (BiquadStreams& streams, float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept;
    void finishProcess (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept;

    // [audio thread] The chain in its two stages, for an owner that acts between them:
    // the tone control alone (processTone, or finishTone after streams.filter() where
    // beginProcess queued it), then processAfterTone. Together they give exactly process's
    // or finishProcess's output.
    void processTone (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept;
    void finishTone (unsigned channel) noexcept;
    void processAfterTone (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept;
    // [audio thread] Clears the tone control's memory of one channel, as reset does, between
    // two calls that process the tone control.
    void restartTone (unsigned channel) noexcept { toneFilter.resetChannel (channel); }

    // [any thread] The delay line's ring length.
    int getDelayCapacity() const noexcept { return delayLine.getCapacity(); }

private:
    void applyAmplitude (float* samples, unsigned numSamples, const ValueOrBuffer& amplitude) const noexcept;
    void applyDelay (float* samples, unsigned numSamples, unsigned channel, const ValueOrBuffer& delay) noexcept;
    void applyVolumeAndPan (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept;

    PanStage panStage;
    DelayLine delayLine;
    DoubleFilter toneFilter;
    unsigned delayChunk = defaultDelayChunk;
    Gain volumeGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoicePostProcess)
};

// [audio thread] Adds one part's two rendered sides into a mono sum with its balance taken
// out: the mean of the sides weighted by their balance gains, so that a part keeps its level
// on a mono output wherever it is panned, and a centred part gives (left + right) / 2.
// The balance is read as the chain applies it.
void addBalancedFoldDown (const float* left, const float* right, const VoicePostProcessParameters& parameters, float* sum, unsigned numSamples) noexcept;

/*
 * Runs one voice slot's chain for one channel in place: tone control, amplitude, delay, volume and
 * pan, then amplitude again. process does it all in one call; beginProcess and finishProcess split
 * it around a shared streams.filter(), and processTone or finishTone with processAfterTone let an
 * owner act between the tone control and the rest. addBalancedFoldDown sums two sides into mono,
 * dividing out the balance gains the chain applied.
 */
#include "engine/postprocess/VoicePostProcess.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

void VoicePostProcess::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    delayLine.prepare (newNumChannels, newSampleRate);
    toneFilter.prepare (newNumChannels, newSampleRate);
}

void VoicePostProcess::reset()
{
    delayLine.reset();
    toneFilter.reset();
}

void VoicePostProcess::process (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    toneFilter.process (samples, numSamples, channel, parameters.filter);
    processAfterTone (samples, numSamples, channel, parameters);
}

void VoicePostProcess::beginProcess (BiquadStreams& streams, float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    // Only queues the tone pass; the samples stay unfiltered until streams.filter() runs and
    // finishProcess calls finishStreams for this channel.
    toneFilter.addTo (streams, samples, numSamples, channel, parameters.filter);
}

void VoicePostProcess::finishProcess (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    toneFilter.finishStreams (channel);
    processAfterTone (samples, numSamples, channel, parameters);
}

void VoicePostProcess::processTone (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    toneFilter.process (samples, numSamples, channel, parameters.filter);
}

void VoicePostProcess::finishTone (unsigned channel) noexcept
{
    toneFilter.finishStreams (channel);
}

void VoicePostProcess::processAfterTone (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    applyAmplitude (samples, numSamples, parameters.amplitude);
    applyDelay (samples, numSamples, channel, parameters.delay);
    applyVolumeAndPan (samples, numSamples, channel, parameters);
    // This second pass scales what leaves the delay; where the owner set hasLeavingAmplitude,
    // leavingAmplitude replaces the amplitude here.
    applyAmplitude (samples, numSamples, parameters.hasLeavingAmplitude ? parameters.leavingAmplitude : parameters.amplitude);
}

void VoicePostProcess::applyAmplitude (float* samples, unsigned numSamples, const ValueOrBuffer& amplitude) const noexcept
{
    // A buffer scales sample by sample; a constant of exactly 1 is skipped because it would change
    // nothing.
    if (amplitude.readsBuffer())
        VectorOps::multiply (samples, amplitude.buffer, samples, numSamples);
    else if (amplitude.value != 1.0f)
        VectorOps::multiplyByConstant (samples, amplitude.value, samples, numSamples);
}

void VoicePostProcess::applyDelay (float* samples, unsigned numSamples, unsigned channel, const ValueOrBuffer& delay) noexcept
{
    // The delay runs in pieces of at most delayChunk samples, e.g. 300 samples with a chunk of 128
    // give runs of 128, 128 and 44. A delay buffer is advanced by start so each run reads its own
    // times; a single value serves every run.
    for (unsigned start = 0; start < numSamples; start += delayChunk)
    {
        DelayLineParameters chunkParameters;
        chunkParameters.delayMs = delay;

        if (delay.readsBuffer())
            chunkParameters.delayMs.buffer += start;

        chunkParameters.writeEnabled = true;
        chunkParameters.feedDelayed = false;
        delayLine.process (samples + start, std::min (delayChunk, numSamples - start), channel, chunkParameters);
    }
}

// Gains the owner carries per channel take precedence over the pan; a channel without one,
// including any channel from 2 on, falls back to the pan.
void VoicePostProcess::applyVolumeAndPan (float* samples, unsigned numSamples, unsigned channel, const VoicePostProcessParameters& parameters) noexcept
{
    // The settings come as one value when they hold still over the block, so a buffer here
    // moves and is followed sample by sample.
    if (channel < parameters.panGains.size() && parameters.panGains[channel] != nullptr)
        VectorOps::multiply (samples, parameters.panGains[channel], samples, numSamples);
    else if (parameters.pan.readsBuffer())
        panStage.process (samples, numSamples, channel, parameters.pan.buffer);
    else if (parameters.pan.value != 0.0f) // the centre leaves the channel alone
        VectorOps::multiplyByConstant (samples, panGainForChannel (parameters.pan.value, channel), samples, numSamples);

    // Volume always passes through volumeGain, as a per-sample buffer only when it moves in the
    // block.
    if (parameters.volume.readsBuffer())
        volumeGain.process (samples, numSamples, GainParameters{ 0.0f, parameters.volume.buffer, true });
    else
        volumeGain.process (samples, numSamples, GainParameters{ parameters.volume.value, nullptr, false });
}

namespace
{
// Worked: pan 0 gives gains 1 and 1, so the weight is 0.5; pan 1 gives 0 and 1, so the weight is
// 1.
float balanceWeight (float pan) noexcept
{
    // The two balance gains add up to between 1 (hard left or right) and 2 (centre).
    return 1.0f / (panGainForChannel (pan, 0) + panGainForChannel (pan, 1));
}
} // namespace

void addBalancedFoldDown (const float* left, const float* right, const VoicePostProcessParameters& parameters, float* sum, unsigned numSamples) noexcept
{
    // The owner's gains are used only when both sides have them, divided out sample by sample.
    if (const auto& gains = parameters.panGains; gains[0] != nullptr && gains[1] != nullptr)
    {
        // Both gains lie between 0 and 1 and add up to at least 1 wherever they move.
        for (unsigned i = 0; i < numSamples; ++i)
            sum[i] += (left[i] + right[i]) / (gains[0][i] + gains[1][i]);

        return;
    }

    // A moving pan takes its weight per sample.
    if (parameters.pan.readsBuffer())
    {
        for (unsigned i = 0; i < numSamples; ++i)
            sum[i] += (left[i] + right[i]) * balanceWeight (parameters.pan.buffer[i]);

        return;
    }

    // A pan that holds still takes one weight for the whole run.
    const auto weight = balanceWeight (parameters.pan.value);

    for (unsigned i = 0; i < numSamples; ++i)
        sum[i] += (left[i] + right[i]) * weight;
}

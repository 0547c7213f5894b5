#include "core/plugin/EffectProcessor.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

EffectProcessor::EffectProcessor (std::unique_ptr<FilterDSPKernel> kernelToUse, std::string identifier, std::unique_ptr<PresetManager> manager, const BusesProperties& buses)
    : MidiProcessor (std::unique_ptr<MidiKernel> (kernelToUse.release()), std::move (identifier), std::move (manager), buses)
    , effectKernel (static_cast<FilterDSPKernel&> (*kernel))
{
    // Sized once here, so a block only rewrites pointers.
    inputBusPointers.resize (static_cast<size_t> (getBusCount (true)));
    outputBusPointers.resize (static_cast<size_t> (getBusCount (false)));
    effectKernel.inputBusChannels.resize (inputBusPointers.size());
    effectKernel.outputBusChannels.resize (outputBusPointers.size());
}

EffectProcessor::~EffectProcessor() = default;

int64_t EffectProcessor::processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample)
{
    const auto mainInputChannels = getMainBusNumInputChannels();
    const auto mainOutputChannels = getMainBusNumOutputChannels();

    // Main output channels the input does not cover would hold stale data. Only this
    // sub-block's samples: earlier sub-blocks of the host block are already rendered.
    for (int c = mainInputChannels; c < mainOutputChannels; ++c)
        buffer.clear (c, static_cast<int> (startSample), static_cast<int> (numSamples));

    fillBusPointers (buffer);

    // One bad sample from upstream would otherwise live on in the engine's histories and
    // filters and silence every output for good.
    for (const auto& record : inputBusPointers)
        for (auto* channel : record)
            if (channel != nullptr)
                VectorOps::replaceNonFinite (channel + startSample, static_cast<size_t> (numSamples));

    if (outputBusPointers.empty())
        return numSamples;

    // Bus 0 may render fewer samples than it is given; the others follow it.
    effectKernel.process (static_cast<int> (numSamples), static_cast<int> (startSample), 0);
    const auto rendered = std::clamp<int64_t> (effectKernel.renderedSamples, 1, numSamples);

    for (int bus = 1; bus < static_cast<int> (outputBusPointers.size()); ++bus)
        effectKernel.process (static_cast<int> (rendered), static_cast<int> (startSample), bus);

    clearChannelsBeyondStereo (buffer, rendered, startSample);
    return rendered;
}

void EffectProcessor::fillBusPointers (juce::AudioBuffer<float>& buffer)
{
    // Every channel of every bus reaches the kernel, which writes or clears each one: an
    // auxiliary bus keeps its stereo pair also when the main buses are mono.
    const auto fill = [this, &buffer] (bool isInput, std::vector<BusChannelPointers>& records, std::vector<BusChannels>& kernelBuses)
    {
        for (size_t j = 0; j < records.size(); ++j)
        {
            const auto bus = static_cast<int> (j);
            const auto busChannels = std::min (channelCountOf (isInput, bus), static_cast<int> (BusChannelPointers().size()));
            auto& record = records[j];

            for (size_t k = 0; k < record.size(); ++k)
            {
                const auto index = static_cast<int> (k) < busChannels ? getChannelIndexInProcessBlockBuffer (isInput, bus, static_cast<int> (k)) : -1;
                record[k] = index >= 0 && index < buffer.getNumChannels() ? buffer.getWritePointer (index) : nullptr;
            }

            kernelBuses[j] = { record.data(), busChannels };
        }
    };

    fill (true, inputBusPointers, effectKernel.inputBusChannels);
    fill (false, outputBusPointers, effectKernel.outputBusChannels);
}

int EffectProcessor::channelCountOf (bool isInput, int busIndex) const
{
    const auto* bus = getBus (isInput, busIndex);
    return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
}

void EffectProcessor::clearChannelsBeyondStereo (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample)
{
    // The engine renders at most a stereo pair a bus; a host may still give an auxiliary
    // bus more channels, and those must not carry what the buffer held before.
    for (int bus = 0; bus < getBusCount (false); ++bus)
        for (int channel = static_cast<int> (BusChannelPointers().size()); channel < channelCountOf (false, bus); ++channel)
        {
            const auto index = getChannelIndexInProcessBlockBuffer (false, bus, channel);

            if (index >= 0 && index < buffer.getNumChannels())
                buffer.clear (index, static_cast<int> (startSample), static_cast<int> (numSamples));
        }
}

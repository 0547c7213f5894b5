#include "core/plugin/EffectProcessor.h"

#include "core/processing/VectorOps.h"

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

void EffectProcessor::processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample)
{
    const auto mainInputChannels = getMainBusNumInputChannels();
    const auto mainOutputChannels = getMainBusNumOutputChannels();

    // Main output channels the input does not cover would hold stale data.
    for (int c = mainInputChannels; c < mainOutputChannels; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    fillBusPointers (buffer, mainOutputChannels);

    // One bad sample from upstream would otherwise live on in the engine's histories and
    // filters and silence every output for good.
    for (const auto& record : inputBusPointers)
        for (auto* channel : record)
            if (channel != nullptr)
                VectorOps::replaceNonFinite (channel + startSample, static_cast<size_t> (numSamples));

    for (int bus = 0; bus < static_cast<int> (outputBusPointers.size()); ++bus)
        effectKernel.process (static_cast<int> (numSamples), static_cast<int> (startSample), bus);
}

void EffectProcessor::fillBusPointers (juce::AudioBuffer<float>& buffer, int mainOutputChannels)
{
    const auto pointerAt = [&buffer] (int channelIndex) -> float*
    {
        return channelIndex >= 0 && channelIndex < buffer.getNumChannels() ? buffer.getWritePointer (channelIndex) : nullptr;
    };

    const auto fill = [&] (bool isInput, std::vector<BusChannelPointers>& records, std::vector<BusChannels>& kernelBuses, int channelsPerBus)
    {
        for (size_t j = 0; j < records.size(); ++j)
        {
            const auto* bus = getBus (isInput, static_cast<int> (j));
            const auto busChannels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
            auto& record = records[j];

            for (size_t k = 0; k < record.size(); ++k)
            {
                const auto channel = static_cast<int> (k);
                record[k] = channel < busChannels && channel < channelsPerBus ? pointerAt (getChannelIndexInProcessBlockBuffer (isInput, static_cast<int> (j), channel)) : nullptr;
            }

            kernelBuses[j] = { record.data(), std::min (channelsPerBus, static_cast<int> (record.size())) };
        }
    };

    fill (true, inputBusPointers, effectKernel.inputBusChannels, static_cast<int> (BusChannelPointers().size()));
    fill (false, outputBusPointers, effectKernel.outputBusChannels, mainOutputChannels);
}

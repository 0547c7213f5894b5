#pragma once

#include "core/plugin/MidiProcessor.h"

#include <array>
#include <vector>

/** The two channel pointers of one bus for the current host block; null where the bus
    has no such channel. */
using BusChannelPointers = std::array<float*, 2>;

/** A processor for an effect with auxiliary outputs: every sub-block runs the kernel once
    per output bus, bus 0 first, with the channel pointers of every bus. */
class EffectProcessor : public MidiProcessor
{
public:
    EffectProcessor (std::unique_ptr<FilterDSPKernel> kernel, std::string productIdentifier, std::unique_ptr<PresetManager> presetManager, const BusesProperties& buses);
    ~EffectProcessor() override;

    bool supportsMPE() const override { return false; }
    bool hasPerformanceView() const override { return false; }

    int64_t processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample) override;

    std::vector<BusChannelPointers> inputBusPointers;
    std::vector<BusChannelPointers> outputBusPointers;

protected:
    FilterDSPKernel& effectKernel;

private:
    void fillBusPointers (juce::AudioBuffer<float>& buffer);
    int channelCountOf (bool isInput, int busIndex) const;
    void clearChannelsBeyondStereo (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample);
};

/*
 * Passes the main input through to the main output, zeroing non-finite samples, and silences every
 * auxiliary output. It declares the same buses as the full product. Its only state is a tree
 * holding a preset name and a modified flag, saved as binary XML and restored only when the root
 * tag matches.
 */
#include "core/plugin/PassThroughProcessor.h"

#include <cmath>

namespace
{
constexpr int auxiliaryVoiceBuses = 4;
constexpr int auxiliaryMidiVoiceBuses = 8;
} // namespace

PassThroughProcessor::PassThroughProcessor()
    : juce::AudioProcessor (makeBusesProperties())
{
    // Set from the start, so a state saved before any restore still carries a name and the flag.
    state.setProperty (presetNameProperty, defaultPresetName, nullptr);
    state.setProperty (modifiedProperty, false, nullptr);
}

juce::AudioProcessor::BusesProperties PassThroughProcessor::makeBusesProperties()
{
    const auto stereo = juce::AudioChannelSet::stereo();
    auto buses = BusesProperties()
                     .withInput ("Input", stereo, true)
                     .withOutput ("Main Output", stereo, true);

    for (int i = 1; i <= auxiliaryVoiceBuses; ++i)
        buses = buses.withOutput ("Voice " + juce::String (i), stereo, true);

    for (int i = 1; i <= auxiliaryMidiVoiceBuses; ++i)
        buses = buses.withOutput ("MIDI Voice " + juce::String (i), stereo, true);

    // Main output plus 4, 8 and one more gives 14 stereo outputs.
    return buses.withOutput ("All MIDI Halvyn", stereo, true);
}

const juce::String PassThroughProcessor::getName() const
{
    return productName;
}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // Only the main buses are checked: mono or stereo, with the input matching the output.
    return layouts.getMainInputChannelSet() == mainOut;
}

void PassThroughProcessor::prepareToPlay (double, int) {}

void PassThroughProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // No MIDI goes back to the host.
    midi.clear();

    const auto numSamples = buffer.getNumSamples();
    // Without an input bus this is 0, so every output channel gets cleared.
    const auto mainInputChannels = getBus (true, 0) != nullptr ? getBus (true, 0)->getNumberOfChannels() : 0;

    // The main output already holds the input (JUCE shares the channels); every
    // auxiliary output starts silent, and nothing non-finite leaves the module.
    for (int channel = mainInputChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    for (int channel = 0; channel < mainInputChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

const juce::String PassThroughProcessor::getProgramName (int)
{
    return defaultPresetName;
}

void PassThroughProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PassThroughProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Unreadable data or a different root tag leaves the current state untouched. Otherwise the
    // whole tree is replaced, dropping properties the data lacks.
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    state = juce::ValueTree::fromXml (*xml);
}

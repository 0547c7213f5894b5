/*
 * Declares a processor with fixed answers: one program called by the default name, no editor, MIDI
 * in but none out, no tail. The string constants name the state's root type and the two properties
 * the source file writes.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Stand-in processor with the product's identity and bus layout; PitchProcessor replaces it.
class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    PassThroughProcessor();

    // Static, so the layout exists before construction and can be passed to the base constructor.
    static juce::AudioProcessor::BusesProperties makeBusesProperties();

    const juce::String getName() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static constexpr const char* productName = "VARNOK Halvyn";
    static constexpr const char* stateType = "Parameters";
    static constexpr const char* presetNameProperty = "PresetName";
    static constexpr const char* modifiedProperty = "HasPresetBeenModified";
    static constexpr const char* defaultPresetName = "Default";

private:
    // Root typed stateType, which setStateInformation requires of restored data.
    juce::ValueTree state{ stateType };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProcessor)
};

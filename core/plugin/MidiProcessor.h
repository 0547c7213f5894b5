#pragma once

#include "core/plugin/MidiProcessorDelegate.h"
#include "core/plugin/PluginProcessor.h"
#include "engine/kernels/MidiKernel.h"

#include <array>
#include <atomic>

/** A processor whose engine takes MIDI: it echoes the MIDI going in and out to the
    editor's performance strip and hands the engine's own MIDI output to the host. */
class MidiProcessor : public PluginProcessor
{
public:
    MidiProcessor (std::unique_ptr<MidiKernel> kernel, std::string productIdentifier, std::unique_ptr<PresetManager> presetManager, const BusesProperties& buses);
    ~MidiProcessor() override;

    bool supportsMPE() const override { return true; }
    bool hasPerformanceView() const override { return true; }

    void processMidiSubBlock (const SubBlock& subBlock) override;
    /** The main output only. [audio thread] */
    void processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample) override;
    void allNotesOff() override;
    void fillMidiOutput (juce::MidiBuffer& output, int numSamples) override;

    /** Controllers 113 and 114 as -1 to 1; nothing in this product uses them. */
    virtual void handleBipolarController1 (float value);
    virtual void handleBipolarController2 (float value);
    virtual bool hasAudioOutput() const { return false; }

    /** The performance strip while a MIDI editor shows it; set and cleared by that editor. */
    std::atomic<MidiProcessorDelegate*> midiDelegate{ nullptr };

protected:
    MidiKernel& midiKernel;

private:
    void echoToDelegate (const juce::MidiMessageMetadata& event);
    void echoEngineOutput (const juce::MidiBuffer& output);

    std::array<float*, 2> outputChannelPointers{};
};

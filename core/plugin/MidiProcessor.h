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
    int64_t processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample) override;
    void allNotesOff() override;
    void fillMidiOutput (juce::MidiBuffer& output, int numSamples) override;

    /** Controllers 113 and 114 as -1 to 1; nothing in this product uses them. */
    virtual void handleBipolarController1 (float value);
    virtual void handleBipolarController2 (float value);
    virtual bool hasAudioOutput() const { return false; }

    /** Clears midiDelegate and returns once no call to the old one is running, so that
        the caller may then destroy it. Never call it from a delegate call. [message thread] */
    void clearMidiDelegate() noexcept;

    /** The performance strip while a MIDI editor shows it; set by that editor and cleared
        through clearMidiDelegate. */
    std::atomic<MidiProcessorDelegate*> midiDelegate{ nullptr };
    /** Delegate calls under way (audio thread and allNotesOff alike). [any thread] */
    std::atomic<int> delegateCallsRunning{ 0 };

protected:
    MidiKernel& midiKernel;

private:
    /** Marks a stretch of delegate calls and takes the delegate once, after the mark, so
        that clearMidiDelegate can tell when the last call to the old delegate is over. */
    class DelegateCall
    {
    public:
        explicit DelegateCall (MidiProcessor& p) noexcept;
        ~DelegateCall();

        MidiProcessorDelegate* const delegate;

    private:
        MidiProcessor& processor;
    };

    void echoToDelegate (MidiProcessorDelegate& delegate, const uint8_t* data, int numBytes);
    void echoEngineOutput (const juce::MidiBuffer& output);

    std::array<float*, 2> outputChannelPointers{};
};

#pragma once

#include "core/plugin/SubBlocks.h"
#include "core/plugin/TransportHistory.h"
#include "core/processing/DSPKernel.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class UpdateCheck;

/** What the host sees of one instance, whatever the product: the parameter tree and its
    bridge to the kernel, the state block, preset storage, the settings file, the update
    check, and host blocks cut into sub-blocks at note events. Subclasses add MIDI
    handling, audio routing and the product's choices. */
class PluginProcessor : public juce::AudioProcessor,
                        public PresetManagerDelegate,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr const char* productName = "VARNOK Halvyn";
    static constexpr const char* stateType = "Parameters";
    static constexpr const char* presetNameProperty = "PresetName";
    static constexpr const char* modifiedProperty = "HasPresetBeenModified";
    static constexpr const char* defaultPresetName = "Default";
    static constexpr int timerIntervalMs = 16;
    /** When set to a number, every instance seeds its random draws with it instead of a
        seed of its own, so that a test can repeat them. */
    static constexpr const char* randomSeedVariable = "HALVYN_RANDOM_SEED";

    struct SavedEditorSize
    {
        bool valid = false;
        float width = -1.0f;
        float height = -1.0f;
        /** The height the window first opened at: what its metrics scale from. */
        float initialHeight = -1.0f;
    };

    /** Takes over the kernel and the preset manager; sets up the parameter tree, the
        settings file and the presets, and starts the update check. [message thread] */
    PluginProcessor (std::unique_ptr<DSPKernel> kernel, std::string productIdentifier, std::unique_ptr<PresetManager> presetManager, const BusesProperties& buses);
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    /** Prepares the kernel and has it forget all earlier input at its next block. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** The kernel forgets all earlier input at its next block. */
    void releaseResources() override;
    /** The kernel forgets all earlier input at its next block. MIDI still waiting takes
        effect as it would have: a note-off the host sent before its reset must still end its
        note. [any thread but the audio thread's block] */
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** Keeps time while the host bypasses: the main output carries the input delayed by the
        reported latency, every other output silence, and MIDI still reaches the kernel so
        that no note hangs afterwards. [audio thread] */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** The longest the outputs can go on sounding after the input stops, at any setting. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    virtual bool hasPerformanceView() const { return false; }
    /** Draws new values for the host parameters and sets them through the tree as one
        undo step; the kernel resets on the next block. [message thread] */
    virtual void randomiseParameters();
    /** Hands the sub-block's MIDI to the kernel, time-stamped. [audio thread] */
    virtual void processMidiSubBlock (const SubBlock& subBlock);
    /** Runs the kernel over samples [startSample, startSample + numSamples), or over as
        many of them from the first as it renders at once; returns how many (at least one).
        [audio thread] */
    virtual int64_t processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample) = 0;
    virtual void allNotesOff();
    /** Adds the engine's own MIDI output to the buffer. [audio thread] */
    virtual void fillMidiOutput (juce::MidiBuffer& output, int numSamples);

    /** The value the tree holds for the ID of list entry parameterIndex; 0 for an entry
        with no host parameter or an index outside the list. [message thread] */
    float getParameterValue (int parameterIndex) const;
    /** Whether list entry parameterIndex has that ID; false outside the list. */
    bool isParameterAtIndex (const juce::String& id, int parameterIndex) const;

    /** The update check's answers, empty until they arrive. [message thread] */
    juce::String getLatestVersion() const;
    juce::String getUpdateLink() const;

    //==============================================================================
    // The tree's listener: every change of a host parameter, from any thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // PresetManagerDelegate
    void applyPresetState (juce::ValueTree state) override;
    void storeFavourites (const juce::String& text) override;
    void restoreFavourites() override;
    const ParameterList& getParameterList() override;
    juce::ValueTree getCurrentState() override;

    //==============================================================================
    std::unique_ptr<DSPKernel> kernel;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<PresetManager> presetManager;
    std::string productIdentifier;
    int editorPage = 0;
    SavedEditorSize savedEditorSize;
    /** Host changes queued for the timer to apply, by parameter ID. [message thread] */
    std::map<std::string, float> pendingHostChanges;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    /** Origin of MIDI time stamps: tenths of a millisecond. */
    const double midiStartTime;

protected:
    /** Reads the host's transport into hostTransport, field by field as the host gives them. [audio thread] */
    void updateTransportFromHost() noexcept;
    /** The time stamp the kernel gets for a message at that sample position. */
    int64_t timeStampAt (int samplePosition) const noexcept;

private:
    class Heartbeat;

    /** Applies queued host changes, reports the latency and does the preset work that
        must not run on the audio thread. [message thread, every timerIntervalMs] */
    void timerCallback();
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() const;
    void connectParametersToKernel();
    void applyPendingHostChanges();
    void reportLatencyChange();
    void processSubBlockAudio (juce::AudioBuffer<float>& buffer, const SubBlock& subBlock);
    /** Hands the oldest waiting event to the kernel at once, to make room. [audio thread] */
    void takeOldestAtOnce (int64_t blockStart);
    /** Gives the kernel the host's transport as it stood at a stream sample, for the
        sub-block that starts startSample into the host block. [audio thread] */
    void applyTransport (int64_t sample, int64_t startSample) noexcept;

    /** Hands the kernel the bends whose step is due by the sub-block's start. [audio thread] */
    void applyDueBends (const SubBlock& subBlock);

    /** Sub-blocks a host block may be cut into where the transport changes. */
    static constexpr size_t maxTransportChangesPerBlock = 16;
    juce::String presetNameForSaving() const;
    const ParameterBase* entryAt (int parameterIndex) const noexcept;

    /** Host parameter IDs to list indices, first match of each ID. */
    std::map<juce::String, int> indexById;
    std::shared_ptr<UpdateCheck> updateCheck;
    /** Set when a restored preset name names no preset: it is saved again as it came
        until a preset is loaded. */
    std::atomic<bool> keepRestoredName{ false };
    /** Drives timerCallback from the message thread; destruction detaches it first. */
    std::shared_ptr<Heartbeat> heartbeat;
    /** Host MIDI not yet due, and the samples processed since preparation, which place it. [audio thread] */
    MidiDelayQueue pendingMidi;
    int64_t streamPosition = 0;
    /** Pitch bends taken from the queue, waiting for their step. [audio thread] */
    PendingBends pendingBends;
    /** The host's transport as last given, and as it stood over the recent past. [audio thread] */
    HostTransport hostTransport;
    TransportHistory transportHistory;
    /** Set by allNotesOff from any thread; the audio thread drops the waiting MIDI. */
    std::atomic<bool> dropPendingMidi{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

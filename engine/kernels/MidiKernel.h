#pragma once

#include "core/processing/DSPKernel.h"
#include "engine/midi/NotesState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The kernel of engines that take MIDI: decodes each message into the held notes and
    per-channel controller values and reports every change through a hook that a product
    kernel overrides.

    Host MIDI arrives through handleMidiMessage on the audio thread. The editor's keyboard
    and wheels post their messages with postMessageFromEditor instead; the audio thread
    takes them at the start of the next block, before that block's host MIDI, so held notes
    and note assignment only ever change on the audio thread. */
class MidiKernel : public DSPKernel
{
public:
    static constexpr int numMidiChannels = 16;
    /** Messages the editor can have waiting; a message posted to a full queue is dropped. */
    static constexpr int editorQueueCapacity = 512;
    /** Messages the output queue holds. */
    static constexpr int outputQueueCapacity = 256;
    /** Pitch bend of channels 2 to 16 spans this many semitones each way. */
    static constexpr float channelPitchBendRange = 48.0f;

    /** The curve amounts, in the order they are stored. */
    enum Curve : int
    {
        modWheelCurve = 0,
        keyboardCurve,
        noteOnVelocityCurve,
        noteOffVelocityCurve,
        slideCurve,
        pressureCurve,
        dispatchCurve,
        numCurves
    };

    /** A complete message of up to three bytes, as queued. */
    struct QueuedMessage
    {
        std::array<uint8_t, 3> bytes{};
        int size = 0;
        int64_t timeStamp = 0;
    };

    MidiKernel();
    ~MidiKernel() override;

    /** Clears the held notes, lifts sustain and marks the notes changed. [message thread] */
    void prepare (int channels, double rate) override;
    /** Asks the audio thread to clear the held notes and lift sustain at the start of the
        next block, then reset. [any thread] */
    void allNotesOff() override;
    /** As the base; then clears the outputs and, on bus 0, takes the editor's messages and
        runs the held-note hooks when the notes changed. [audio thread] */
    void process (int numSamples, int startSample, int bus) override;
    /** One complete host message: status byte, then its data bytes; running status is not
        supported. Takes the editor's waiting messages first. [audio thread] */
    void handleMidiMessage (const uint8_t* message, int64_t timeStamp) override;

    /** Queues a message from the on-screen keyboard or wheels for the audio thread: note on
        and off, pitch bend, controllers. Never blocks; false when the queue is full or the
        message is not 1 to 3 bytes. [message thread: one producer] */
    bool postMessageFromEditor (const uint8_t* message, int size, int64_t timeStamp = 0) noexcept;

    /** Takes every message the editor has posted, in order, and any pending all-notes-off.
        [audio thread] */
    void takeEditorMessages() noexcept;

    /** Sets a curve amount (-0.98..0.98) for the audio thread to take at its next block. [any thread] */
    void setCurve (Curve curve, float amount) noexcept;
    /** SlideMode: relative slide. Taken at the next block. [any thread] */
    void setRelativeSlide (bool relative) noexcept;

    /** Lets the next bus-0 block run the held-note hooks. [any thread] */
    void markNotesChanged() noexcept { notesHaveChanged.store (true, std::memory_order_release); }
    bool haveNotesChanged() const noexcept { return notesHaveChanged.load (std::memory_order_acquire); }

    /** (v - 64) / 64 below 64, (v - 64) / 63 from 64 on: 0 gives -1, 64 gives 0, 127 gives +1. */
    static float bipolarValue (int value) noexcept;

    //==============================================================================
    // Hooks, in order; the bodies here do nothing.
    virtual void noteOn (int64_t timeStamp);
    virtual void noteOff (int64_t timeStamp);
    virtual void noteOffVelocityChanged (float releaseVelocity);
    virtual void pitchBendChanged();
    virtual void channelPitchBendChanged();
    virtual void slideChanged();
    virtual void pressureChanged (float pressure);
    virtual void controller75Changed();
    virtual void modWheelChanged();
    virtual void controller113Changed();
    virtual void controller114Changed();
    /** Controller 120 on a channel, after its notes have left the held notes: whatever still
        sounds of them stops at once. */
    virtual void allSoundOff (int channel);
    virtual void notesChanged();
    /** A note-on on a channel that held no note, after the note was added: the note starts at
        the channel's values as last sent, not on the way to them from an earlier note's. */
    virtual void channelNoteStarts (int channel);
    virtual bool isMidiEnabled() const;

    //==============================================================================
    NotesState heldNotes;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float controller113 = 0.0f;
    float controller114 = 0.0f;
    std::atomic<bool> notesHaveChanged{ false };
    std::array<float, numMidiChannels> releaseVelocity{};
    std::array<float, numMidiChannels> channelPitchBend{};
    std::array<float, numMidiChannels> pressure{};
    std::array<float, numMidiChannels> slide{};
    std::array<float, numMidiChannels> controller75{};
    /** The curve amounts the audio thread uses; the held notes point at two of them. */
    std::array<float, numCurves> curves{};
    bool relativeSlide = false;
    std::array<float, numMidiChannels> slideAtNoteOn{};
    std::array<float, numMidiChannels> rawSlide{};

    /** Messages the kernel emits for the processor to drain; nothing in this system adds any. */
    juce::AbstractFifo outputEvents{ outputQueueCapacity };
    std::array<QueuedMessage, outputQueueCapacity> outputEventStorage{};

private:
    void decode (const uint8_t* message, int size, int64_t timeStamp);
    void handleNoteOff (int c, int note, int velocity, int64_t timeStamp);
    void handleNoteOn (int c, int note, int velocity, int64_t timeStamp);
    void handleController (int c, int controller, int value, int64_t timeStamp);
    /** Lets go of the channel's held notes, each counted as a note-off. */
    void releaseChannel (int c, bool force, int64_t timeStamp);
    void handlePitchBend (int c, int low, int high);
    void takeSettings() noexcept;
    void clearHeldNotes();

    juce::AbstractFifo editorQueue{ editorQueueCapacity };
    std::array<QueuedMessage, editorQueueCapacity> editorMessages{};
    std::array<std::atomic<float>, numCurves> pendingCurves{};
    std::atomic<bool> pendingRelativeSlide{ false };
    std::atomic<bool> allNotesOffPending{ false };
};

/** The channel pointers of one bus for the current host block; any of them may be null (a
    bus the host disabled or left without a channel). */
struct BusChannels
{
    float* const* channels = nullptr;
    int numChannels = 0;

    float* channel (int index) const noexcept
    {
        return channels != nullptr && index >= 0 && index < numChannels ? channels[index] : nullptr;
    }
};

/** The kernel of effect engines: the channel pointers of every input and output bus, and no
    MIDI. */
class FilterDSPKernel : public MidiKernel
{
public:
    bool isMidiEnabled() const override { return false; }

    std::vector<BusChannels> inputBusChannels;
    std::vector<BusChannels> outputBusChannels;
};

#pragma once

#include "core/parameters/ChannelRampSet.h"
#include "core/parameters/LinearRamp.h"
#include "core/parameters/ModulationSlot.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/midi/NotesState.h"
#include "engine/midi/Transport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** A signal that holds a value and changes it in steps: the value in force at the end of the
    last rendered block and the block's samples. */
struct StepSignal
{
    float lastValue = 0.0f;
    WorkBuffer buffer;
};

/** What a voice slot's note events turn into per block. */
struct SlotSignals
{
    StepSignal gate;
    StepSignal velocity;
    /** Floating MIDI note number, glide and pitch bend included. */
    WorkBuffer pitch;
    /** 1.0 at the sample where a note starts, else 0. */
    WorkBuffer noteStarts;
};

/** The per-channel controller values of the current block. The poly synth renders every
    channel's ramps once at the start of a block, so that any number of slots playing on one
    channel read the same values and the ramps advance by exactly one block. */
struct ChannelControllerFrames
{
    static constexpr int numControllers = ChannelRampSet::numControllers;

    /** values[controller][channel]: numSamples floats of the block, indexed by
        ChannelRampSet::Controller. */
    std::array<std::array<const float*, ChannelRampSet::numChannels>, numControllers> values{};
    uint64_t numSamples = 0;

    const float* get (ChannelRampSet::Controller controller, int channel) const noexcept;
};

/** One MIDI-played part's control voice: turns its queued note events into gate, velocity,
    pitch (with glide and pitch bend) and note-start signals plus six controller sources per
    block. The poly synth owns the slots and queues their note events; everything here runs
    on the audio thread. */
class MonoSynth : public ProcessBlock
{
public:
    /** The controller sources, in the order they are stored. */
    enum Source : int
    {
        noteOnVelocitySource = 0,
        noteOffVelocitySource,
        keyboardSource,
        pressureSource,
        slideSource,
        dispatchSource,
        numSources
    };

    /** Note events a slot can hold before it renders them; a further note-on is dropped. */
    static constexpr size_t maxPendingNotes = 256;
    /** The note the slot plays before any note arrives. */
    static constexpr unsigned initialNote = 60;

    MonoSynth();
    ~MonoSynth() override;

    void prepare (int newNumChannels, double newSampleRate) override;
    void reset() override {}

    /** Slot index and the kernel's parameter buffers. [message thread, once] */
    virtual void setup (int64_t slotIndex, ParameterBufferList* buffers);
    virtual bool isEnvelopeIdle() const noexcept = 0;
    /** Whether the envelope, rendered from the block's start with the gate and velocity the
        block holds so far, has come to rest offset samples into it. [audio thread] */
    virtual bool isEnvelopeIdleAt (int offset) noexcept = 0;
    virtual void renderEnvelope (int numSamples) noexcept = 0;
    virtual void updateTransport (const TransportPosition&, const TransportState&, int64_t) noexcept {}
    virtual void modeChanged() noexcept {}
    virtual bool isActive (int numSamples) noexcept = 0;
    virtual void release() noexcept {}

    /** The slot is not rendered for this block: its pitch's glide is owed the samples, and
        catchUpGlide runs it on by them before the slot renders again, so that a note glides
        from where the pitch would be had the slot been rendered throughout, wherever the
        host's blocks began and the slot came to rest. [audio thread] */
    void restFor (int numSamples) noexcept;
    void catchUpGlide() noexcept;

    /** Renders the pending note events that fall inside this block. An event at or past the
        block's end stays queued, its offset reduced by the block length, and so does every
        event behind it. [audio thread] */
    void renderNotes (int numSamples) noexcept;

    /** Renders the pitch of the notes the last renderNotes took: each glides over the
        glide time (ms, per sample of the block; null for none) in force where it starts,
        and the channel's bend and bend (semitones per sample, or null) are added. Called
        once the block's modulation is done, so that a modulated glide time counts.
        [audio thread] */
    void renderPitch (int numSamples, const float* glideTimes, const float* bend) noexcept;

    /** Appends a note event. When the queue is full a note-off still replaces the newest
        event, so that no note hangs; any other event is dropped. [audio thread] */
    void queueNote (const HeldNote& event) noexcept;

    /** Drops every queued event and forgets the note the slot played, so that the next note
        it is handed starts afresh, even one it played before, and at its own pitch.
        [audio thread] */
    void forgetNotes() noexcept;

    /** Where in the block last rendered a note started the slot from silence (its gate off
        and its envelope idle since the block began), or -1. [audio thread] */
    int getStartFromSilence() const noexcept { return startFromSilence; }

    float* getSource (Source source) noexcept { return controllerSources[static_cast<size_t> (source)].data.get(); }
    const float* getSource (Source source) const noexcept { return controllerSources[static_cast<size_t> (source)].data.get(); }
    bool isGateOn() const noexcept { return currentNote.velocity != 0; }

    /** Shaping of the note-on velocity source; the amount stays 100 in this product, where
        the source equals its input. */
    struct VelocityCurve
    {
        float amount = 100.0f;
        WorkBuffer buffer;
    };

    //==============================================================================
    WorkBuffer channelPitchBend;
    VelocityCurve velocityCurve;
    float lastKeyPosition = 0.0f;
    float lastDispatchValue = 0.0f;
    ParameterBufferList* parameterBuffers = nullptr;
    float lastVelocity = 0.0f;
    /** Note events not yet rendered, in arrival order; sized at construction. */
    std::vector<HeldNote> pendingNotes;
    bool active = true;
    /** Leading samples of the note starts known to be 0 (the poly synth's bookkeeping). */
    int clearNoteStarts = 0;
    std::array<WorkBuffer, numSources> controllerSources;
    int64_t index = 0;
    bool isFocus = false;
    HeldNote currentNote;
    std::unique_ptr<SlotSignals> signals;
    ChannelRampSet* channelRamps = nullptr;
    int releaseStamp = 0;
    int channel = 0;
    uint64_t triggeredOrder = 0;
    std::unique_ptr<LinearRamp> glideRamp;
    /** The block's rendered channel controllers, given by the poly synth; null until prepared. */
    const ChannelControllerFrames* channelFrames = nullptr;

protected:
    /** The scale of MIDI data bytes and of velocity/127. */
    static constexpr float midiDataScale = 1.0f / 127.0f;
    /** A sounding part moves its note values (key position, dispatch value, note-on
        velocity) to a new note's over this time, as a parameter moves to a new value, so that
        whatever they modulate (the pan by default) never steps under a sounding note. */
    static constexpr double noteValueGlideSeconds = 0.02;

    void clearNoteState() noexcept;

private:
    struct Step
    {
        int offset = 0;
        float value = 0.0f;
    };

    struct PitchStep
    {
        int offset = 0;
        float note = 0.0f;
        /** A note-on: once rendered, the slot has a note to glide from. */
        bool startsNote = false;
    };

    /** One note value source on its way to the value of the latest note: it takes each new
        value over the glide length, or at once where the part starts from silence. */
    struct NoteValueGlide
    {
        float value = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int remaining = 0;

        /** Turns the block's stepped values into glided ones, in place; the values at the
            numJumps places in jumps, which rise, are taken at once. */
        void apply (float* samples, int numSamples, int length, const int* jumps, size_t numJumps) noexcept;
    };

    void fillSources (int start, int count, int sourceChannel) noexcept;
    /** Keeps, of the note starts gathered in noteValueJumps, those that rise from silence,
        behind jumpAt (the block's start or its first note, when the part was silent as the
        block began; else negative). */
    void findNoteValueJumps (int jumpAt) noexcept;
    void glideNoteValues (int numSamples) noexcept;
    void renderSegment (int start, int count) noexcept;
    static void writeSteps (StepSignal& signal, const Step* steps, size_t numSteps, int numSamples) noexcept;

    /** The gate and velocity steps of the block being rendered. */
    std::vector<Step> gateSteps;
    std::vector<Step> velocitySteps;
    /** The notes the slot's pitch heads for, from where they are due, until renderPitch. */
    std::vector<PitchStep> pitchSteps;
    size_t numPitchSteps = 0;
    /** Where the block's notes start the part from silence and take their note values at
        once, in order. */
    std::vector<int> noteValueJumps;
    size_t numNoteValueJumps = 0;
    /** Samples the glide to the last posted note takes. */
    uint64_t glideLength = 0;
    /** Samples the glide has not been rendered for while the slot rested. */
    uint64_t restedSamples = 0;
    /** The slot has played a note since it was built or last forgot its notes: a new note
        glides from where that one left the pitch. A first note has nothing to glide from. */
    bool glideOriginKnown = false;
    std::array<NoteValueGlide, 3> noteValueGlides;
    int startFromSilence = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoSynth)
};

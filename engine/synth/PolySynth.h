#pragma once

#include "core/parameters/ChannelRampSet.h"
#include "core/parameters/LinearRamp.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/midi/NotesState.h"
#include "engine/midi/Transport.h"
#include "engine/synth/MonoSynth.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Eleven voice slots played from held notes: decides which slot plays which note (poly and
    mono mode, re-use, free slots, take-over, a reserve of free slots, releases) and renders
    the controller signals the slots share. Everything but the setters marked otherwise runs
    on the audio thread. */
template <typename Voice>
class PolySynth : public ProcessBlock
{
public:
    static constexpr uint64_t defaultVoiceCount = 11;
    /** The reserve starts choking once this many fewer slots than all are sounding. */
    static constexpr uint64_t reserveSlots = 3;
    static constexpr float defaultPitchBendRange = 2.0f;
    static constexpr double modWheelRampSeconds = 0.02;
    static constexpr double pitchBendRampSeconds = 0.045;

    PolySynth (ParameterBufferList* buffers, ParameterList* list);
    ~PolySynth() override;

    void prepare (int newNumChannels, double newSampleRate) override;
    void reset() override;
    virtual void updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept;
    /** Renders the channel controllers once for the block, then every slot's note events. */
    virtual void render (int numSamples) noexcept;

    /** Renders the pitch of every slot that render found active, each gliding over its
        own copy of MidiGlide: after the block's modulation. [audio thread] */
    void renderPitches (int numSamples) noexcept;

    /** Assigns the held notes to the slots when they changed, then acknowledges them. */
    void assignNotes (NotesState& notes) noexcept;

    /** Stops every slot at once, with nothing queued: the notes still held begin afresh at
        the next assignment. [audio thread] */
    void silenceAllSlots() noexcept;
    /** Every slot still sounding a note of the MIDI channel lets go of it and falls silent
        along its choke, the fastest fall that does not click; a slot whose note is still
        held on another channel sounds on. [audio thread] */
    void chokeChannel (int channel, const NotesState& held) noexcept;

    /** MidiPolyMode: true "Poly", false "Mono". Taken at the next render or assignment,
        where switching releases every slot from index 1 on. [any thread] */
    void setPolyMode (bool shouldBePoly) noexcept;

    /** The mod-wheel value (curved, 0..1) and the global pitch bend (-1..1) the ramps head
        for; each changes its ramp only when it differs. [audio thread] */
    void setModWheel (float value) noexcept;
    void setPitchBend (float value) noexcept;

    Voice& getSlot (int slotIndex) noexcept { return *slots[static_cast<size_t> (slotIndex)]; }
    const Voice& getSlot (int slotIndex) const noexcept { return *slots[static_cast<size_t> (slotIndex)]; }
    const ChannelControllerFrames& getChannelFrames() const noexcept { return channelFrames; }

    //==============================================================================
    std::unique_ptr<LinearRamp> modWheelRamp;
    std::unique_ptr<LinearRamp> pitchBendRamp;
    std::unique_ptr<ChannelRampSet> channelRamps;
    uint64_t voiceCount = defaultVoiceCount;
    float pitchBendRange = defaultPitchBendRange;
    WorkBuffer pitchBendBuffer;
    float* modWheelBuffer = nullptr;
    ParameterBufferList* parameterBuffers = nullptr;
    bool polyMode = true;
    std::vector<std::unique_ptr<Voice>> slots;
    Voice* newestVoice = nullptr;

protected:
    void takePolyMode() noexcept;
    void releaseSlot (Voice& slot) noexcept;

    /** Grows by one at every release; each instance counts its own. */
    int releaseCounter = 0;

private:
    void assignPoly (NotesState& notes) noexcept;
    void assignMono (NotesState& notes) noexcept;
    void hand (Voice& slot, const NotesState& notes, unsigned note) noexcept;
    /** Queues the event on the slot and makes the record the note it plays. */
    static void play (Voice& slot, const HeldNote& event, const HeldNote& record) noexcept;
    void applyReserve (NotesState& notes) noexcept;
    void chooseFocus() noexcept;
    void renderChannelControllers (int numSamples) noexcept;

    std::atomic<bool> requestedPolyMode{ true };
    /** The newest note order an assignment has seen, in either mode: in mono mode only a
        later one is new to the first slot. And, in mono mode, the records of one assignment
        in the order they fall. */
    uint64_t seenOrder = 0;
    std::vector<size_t> monoEvents;
    ChannelControllerFrames channelFrames;
    /** The channel ramps' post count when they were last rendered, and whether any of them
        still moved then (true until they are first rendered). */
    std::vector<bool> used;
};

class PitchMonoSynth;
class ParameterList;

/** The product's poly synth: the eleven MIDI-played parts with their shared LFOs, curve
    sequencer and harmony fine-tune destinations. */
class PitchPolySynth final : public PolySynth<PitchMonoSynth>
{
public:
    static constexpr int numLfos = 2;
    static constexpr int numHarmonyFineBuffers = 4;
    static constexpr int numControllerSlots = 14;
    static constexpr int numSequencerSlots = 2;

    /** What the slots share of one LFO. The kernel's parameter reactions write the settings
        from any thread; the meter is read by the editor. */
    struct LfoShare
    {
        std::atomic<bool> enabled{ false };
        std::atomic<float> meter{ 0.0f };
        WorkBuffer buffer;
        std::atomic<int> syncMode{ 0 };
        std::atomic<bool> retrigger{ false };
    };

    PitchPolySynth (ParameterBufferList* buffers, ParameterList* list);
    ~PitchPolySynth() override;

    void updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept override;
    void render (int numSamples) noexcept override;

    /** Routes every slot's LFO outputs; after render. [audio thread] */
    void processVoiceModulation (int numSamples) noexcept;

    /** Destination positions of the modulation slots, taken by every voice slot at the next
        render. [any thread] */
    void setLfoDestination (int lfoIndex, int slotIndex, int destinationPosition) noexcept;
    void setControllerDestination (int slotIndex, int destinationPosition) noexcept;
    void setSequencerDestination (int slotIndex, int destinationPosition) noexcept;
    /** Stores the value and hands motion mode and loop to every slot's sequencer stage. [any thread] */
    void setSequencerMotionMode (int mode) noexcept;
    void setSequencerLoop (bool loop) noexcept;

    /** A slot whose modulation has to be worked out this block: one that sounds, the focus
        voice (whose modulation reaches the parameters every part shares) and the slot whose
        values the editor shows. A slot that is silent otherwise costs nothing until a
        note wakes it. [audio thread] */
    bool isAwake (const PitchMonoSynth& slot) const noexcept;

    /** The reading slot's sequencer step plus phase, and its output value. [audio thread] */
    float getSequencerPosition() const noexcept;
    float getSequencerValue() const noexcept;

    //==============================================================================
    std::array<LfoShare, numLfos> lfoShared;
    std::array<WorkBuffer, numHarmonyFineBuffers> voiceFineBuffers;
    PitchMonoSynth* focusVoice = nullptr;
    /** The slot whose per-part values an open editor reads, or -1. [audio thread] */
    int displayedSlot = -1;
    std::atomic<int> sequencerMotionMode{ 0 };
    std::atomic<bool> sequencerLoop{ true };
    int sequencerStep = -1;
    WorkBuffer sharedSequencerBuffer;

private:
    void takeDestinations() noexcept;
    const PitchMonoSynth& readingSlot() const noexcept;

    std::array<std::atomic<int>, numLfos * 2> lfoDestinations{};
    std::array<std::atomic<int>, numControllerSlots> controllerDestinations{};
    std::array<std::atomic<int>, numSequencerSlots> sequencerDestinations{};
    /** Grows with every destination set; the slots take them again only when it moved. */
    std::atomic<uint32_t> destinationChanges{ 1 };
    uint32_t takenDestinationChanges = 0;
};

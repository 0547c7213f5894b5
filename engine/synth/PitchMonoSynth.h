#pragma once

#include "core/parameters/ModulationDestinationLists.h"
#include "core/parameters/ParameterList.h"
#include "engine/midi/Sequencer.h"
#include "engine/modulation/ADSR.h"
#include "engine/modulation/Lfo2.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/ShifterBlock.h"
#include "engine/synth/MonoSynth.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** One MIDI-played part of the product: a MonoSynth with an envelope, two LFOs, a curve
    sequencer and the modulation slots that apply its controller, LFO and sequencer
    modulation to its own copies of the per-part parameters. */
class PitchMonoSynth final : public MonoSynth
{
public:
    static constexpr int numLfos = 2;
    static constexpr int numControllerSlots = 14;
    static constexpr int numLfoSlots = 4;
    static constexpr int numSequencerSlots = 2;
    static constexpr int numHarmonyFineBuffers = 4;
    /** Steps per beat while the sequencer has no buffer for it. */
    static constexpr float defaultStepsPerBeat = 4.0f;

    PitchMonoSynth();
    ~PitchMonoSynth() override;

    /** Prepares the envelope, the LFOs and the sequencer; the first time also binds the
        destination lists. [message thread] */
    void prepare (int newNumChannels, double newSampleRate) override;
    /** Clears the envelope and the note state; the step signals' last values and the glide
        keep theirs. [audio thread] */
    void reset() override;
    bool isEnvelopeIdle() const noexcept override;
    bool isEnvelopeIdleAt (int offset) noexcept override;
    void renderEnvelope (int numSamples) noexcept override;
    void updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept override;
    bool isActive (int numSamples) noexcept override;
    /** Forces the envelope into its choke stage. [audio thread] */
    void release() noexcept override;

    /** The 14 controller slots, then the two sequencer slots. Without perPartToo only the
        slots aimed at destinations shared by all parts apply, for a part that sleeps: its
        own copies are read by nothing until it wakes, and are made afresh every block.
        [audio thread] */
    void applyControllerModulation (int numSamples, bool perPartToo = true) noexcept;
    void renderSequencer (int numSamples) noexcept;
    void renderLfo (int lfoIndex, int numSamples) noexcept;
    /** Applies LFO k's modulation slot (0 or 1) with the LFO's output. Destinations without
        per-part copies are written only by the focus slot. [audio thread] */
    void applyLfoModulation (int lfoIndex, int slotIndex, int numSamples) noexcept;

    /** Whether a destination of a list kind exists per part. */
    bool isPerPartDestination (int kind, int position) const noexcept;
    /** The entries of destinations that a list of that kind offers. */
    size_t destinationCountOf (int kind) const noexcept;

    /** A note of the last rendered block that rises from silence: the part's envelope and
        gate were at rest from silentFrom until the note starts at offset, where its shifter
        slot starts afresh. */
    using FreshStart = ShifterRestart;

    /** The most fresh starts a block records, as many as a slot takes; later ones in the
        block are not. */
    static constexpr size_t maxFreshStarts = ShifterRestarts::capacity;

    /** The block's fresh starts, in order, once its envelope is rendered. [audio thread] */
    const FreshStart* getFreshStarts() const noexcept { return freshStarts.data(); }
    size_t getNumFreshStarts() const noexcept { return numFreshStarts; }

    /** The samples a part's chain delays it by at the least, between the two places its
        envelope applies (see getLeavingEnvelope). */
    static constexpr int leavingDelay = VoicePostProcess::shortestDelay;

    float* getEnvelope() noexcept { return envelope.data.get(); }
    /** The envelope delayed by leavingDelay: what the part's end applies, so that the part's
        sound leaves its chain as a plain delayed copy of what entered it, and a note's
        start and end come out exactly that much later. */
    float* getLeavingEnvelope() noexcept { return leavingEnvelope.data.get(); }
    float* getPitchOut() noexcept { return pitchOut.data.get(); }
    float* getFineBuffer() noexcept { return fineBuffer.data.get(); }
    float* getLfoOutput (int lfoIndex) noexcept { return lfoOutputs[static_cast<size_t> (lfoIndex)].data.get(); }
    float* getSequencerOutput() noexcept { return sequencerOutput.data.get(); }

    /** The amount of a velocity sensitivity in percent, and its gain for the block. */
    struct VelocitySensitivity
    {
        /** MidiVelocity. [any thread] */
        std::atomic<float> amount{ 0.0f };
        WorkBuffer gain;
    };

    //==============================================================================
    bool sounding = true;
    ParameterList* parameterList = nullptr;
    const float* modWheel = nullptr;
    WorkBuffer envelope;
    WorkBuffer leavingEnvelope;
    WorkBuffer pitchOut;
    WorkBuffer fineBuffer;
    WorkBuffer sequencerOutput;
    /** 1.0 where the gate rises to exactly 1 from 0: the restarts of motion mode "Note Reset". */
    WorkBuffer gateRises;
    /** The poly synth's per-harmony fine buffers, which controller slots may modulate. */
    std::array<WorkBuffer*, numHarmonyFineBuffers> voiceFine{};
    VelocitySensitivity velocitySensitivity;
    std::array<std::unique_ptr<VarnokDSP::Lfo2>, numLfos> lfos;
    std::array<WorkBuffer, numLfos> lfoOutputs;
    std::array<ModulationSlot, numControllerSlots> controllerSlots{};
    std::array<ModulationSlot, numLfoSlots> lfoSlots{};
    std::array<ModulationSlot, numSequencerSlots> sequencerSlots{};
    std::unique_ptr<CurveSequencerStage> sequencerStage;
    PitchMonoSynth* focus = nullptr;
    std::unique_ptr<VarnokDSP::ADSR> adsr;
    WorkBuffer scratch;
    bool destinationsBound = false;
    /** The controllers' destination list, bound once. Every kind's list is its first
        modulationDestinationCount (kind) entries, so this one list serves them all. */
    std::vector<ModulationDestination> destinations;

private:
    void bindDestinations();
    void bindDirectBuffers() noexcept;
    void applySlot (const ModulationSlot& slot, int amountIndex, const float* source, int kind, bool bipolar, int numSamples, bool perPartToo = true) noexcept;
    float* ownCopy (int parameterIndex) noexcept;
    ValueOrBuffer ownValue (int parameterIndex) noexcept;

    /** The gain the block's velocity gives the envelope, for its first numSamples samples. */
    void fillVelocityGain (size_t numSamples) noexcept;
    VarnokDSP::ADSRParameters envelopeParameters() noexcept;

    /** Fills leavingEnvelope from the block's envelope and the samples kept from before. */
    void delayLeavingEnvelope (int numSamples) noexcept;
    /** Bends the envelope's fast falls, a choke's and the fade before a new attack, into
        ones that leave their level and reach zero without a corner: the fall takes a few
        milliseconds at most, and the squared straight line the envelope gives leaves its level
        at a slope that clicks at a high part or a high sample rate. gateWasOn: the gate
        before the block, as the envelope saw it. */
    void smoothFastFalls (int numSamples, bool gateWasOn) noexcept;
    /** Holds the envelope the part enters its chain with through a choke (see chokeHeld). */
    void holdThroughChoke (int numSamples) noexcept;

    /** From a choke until the envelope first reaches zero, the part enters its chain at the
        level the choke fell from, and only its end fades it: the choke is as short as a fade
        gets, and faded at both places at once its first corner would be steep enough to
        click. A longer delay than the shortest is faded at the end all the same, and where
        the envelope reaches zero the end has reached it too. The end takes the fall along
        an S-curve (see smoothFastFalls). */
    bool chokeHeld = false;
    bool chokeStarting = false;
    float chokeLevel = 0.0f;
    /** A fast fall under way, from the level it began at, until the envelope reaches zero. */
    bool fastFalling = false;
    float fastFallFrom = 0.0f;

    /** The last leavingDelay samples of the envelope before the current block, oldest first. */
    std::array<float, leavingDelay> envelopeTail{};
    /** Samples the envelope has been 0 for, counted up to leavingDelay: from then on the part
        is silent at its end as well. */
    int quietSamples = leavingDelay;
    bool quietAtBlockStart = true;

    /** Marks the block's gate rises into gateRises and keeps its last gate sample. */
    void findGateRises (int numSamples) noexcept;
    void findFreshStarts (int numSamples) noexcept;

    std::array<FreshStart, maxFreshStarts> freshStarts{};
    size_t numFreshStarts = 0;

    /** The last gate sample of the previous block, where a rise at sample 0 starts from. */
    float previousGate = 0.0f;

    /** The sub-block's first sample inside the host block, from the last transport. */
    int64_t transportOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchMonoSynth)
};

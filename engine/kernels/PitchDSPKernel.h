#pragma once

#include "core/parameters/ModulatedParameter.h"
#include "core/parameters/ModulationSlot.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/processing/DryWet.h"
#include "core/processing/Gain.h"
#include "core/processing/ValueGlide.h"
#include "core/processing/WorkBuffer.h"
#include "engine/kernels/BypassCrossing.h"
#include "engine/kernels/DryDelay.h"
#include "engine/kernels/MidiKernel.h"
#include "engine/kernels/PartBalance.h"
#include "engine/kernels/ScaleTable.h"
#include "engine/meters/EnvelopeFollower.h"
#include "engine/meters/PeakMeter.h"
#include "engine/midi/Arpeggiator.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/PitchShifterPSOLA.h"
#include "engine/synth/PitchMonoSynth.h"
#include "engine/synth/PolySynth.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ProductShifter = PitchShifterPSOLA<VoicePostProcessParameters, VoicePostProcess>;

/** The product's signal engine. It owns the parameter table and buffers, the shifter with
    its fifteen voice slots (four harmony parts, eleven MIDI-played parts), the poly synth,
    the arpeggiator stage, the envelope follower, the dry/wet mix, the output gain and the
    meters.

    Bus 0 renders everything for a sub-block: ramps, held-note hooks, arpeggiator, the
    MIDI-played parts' control signals, the shifter, the mix with the dry input (delayed by
    exactly the latency the kernel reports, so the two line up at any mix) and the
    read-outs. Buses 1 to 12 copy one part each, bus 13 the sum of the MIDI-played parts.

    Parameter reactions may run on any thread: everything they write is a single atomic
    value or a request the audio thread takes at its next block.

    Its work is kept in files by concern: this class's own file builds, prepares and resets
    it and renders bus 0 top-down (the bypass crossing, the dry delay, the mix into the main
    output); PitchDSPKernelParts.cpp the parts in the block (switches, settings, balance,
    shifting, part buses); PitchDSPKernelEnvelope.cpp the envelope follower;
    PitchDSPKernelNotes.cpp the held notes, the arpeggiator and the dispatch value;
    PitchDSPKernelReadOuts.cpp the meters the editor shows; PitchDSPKernelParameters.cpp the
    parameter reactions and the randomise rules. The dry delay (DryDelay), the bypass
    crossing (BypassCrossing) and the parts' balance glides (PartBalance) are blocks of their
    own. */
class PitchDSPKernel : public FilterDSPKernel
{
public:
    static constexpr int numDispatchSteps = 8;
    static constexpr int numHarmonyParts = ProductShifter::numHarmonySlots;
    static constexpr int numMidiParts = ProductShifter::numVoiceSlots - ProductShifter::numHarmonySlots;
    /** Channels the engine renders; the bus layout allows no more. */
    static constexpr int maxChannels = 2;
    static constexpr int numMeters = numHarmonyParts + 1;
    static constexpr int numOutputBuses = 14;
    static constexpr int allMidiBus = numOutputBuses - 1;

    struct HarmonyPart
    {
        int slot;
        int stateParameter;
        int modeParameter;
    };

    PitchDSPKernel();
    ~PitchDSPKernel() override;

    /** The parameters whose buffers get modulated copies, in their fixed order. */
    static std::vector<ModulatedParameter> getModulatedParameters();

    /** Starts the parts afresh: the shifter's histories, grains and part delays, the
        envelope follower, the meters, the gains and the poly synth. The dry delay runs on,
        so that a preset change does not interrupt the dry signal. The held notes stay.
        [audio thread] */
    void reset (int numSamples, int startSample, int bus) override;
    /** Resets, and clears the dry delay and the MIDI sums as well. [audio thread] */
    void clearInput (int numSamples, int startSample, int bus) override;
    /** Prepares every block for the channel count (at most two are rendered) and the rate;
        input histories only grow. The held notes stay. [message thread] */
    void prepare (int channels, double rate) override;
    /** Renders one sub-block for one output bus (bus 0 first). [audio thread] */
    void process (int numSamples, int startSample, int bus) override;
    /** Every immediate parameter's reaction. [any thread] */
    void parameterChanged (int parameterIndex, float value) override;
    /** The per-parameter randomise rules. [message thread] */
    float randomiseParameter (const std::map<int, float>& valuesSoFar, int parameterIndex, float value) override;
    /** The shifter's delay: its analysis length, or its short real-time delay. [any thread] */
    int getLatencySamples() const override;
    /** The latency less the delay every part's chain adds after its control signals: a
        MIDI-played part's note then comes out exactly the latency after its event, as a
        harmony part's input does. [any thread] */
    int getMidiDelaySamples() const override;
    /** The longest a part can sound after the input stops, at any setting. [any thread] */
    int getTailSamples() const override;
    bool isMidiEnabled() const override { return true; }

    /** Runs the envelope follower over the aligned dry input and applies its two slots. [audio thread] */
    void processEnvelopeFollower (const float* input, int numSamples) noexcept;

    void noteOn (int64_t timeStamp) override;
    void noteOff (int64_t timeStamp) override;
    void noteOffVelocityChanged (float releaseVelocity) override;
    void pitchBendChanged() override;
    void channelPitchBendChanged() override;
    void slideChanged() override;
    void pressureChanged (float pressure) override;
    void modWheelChanged() override;
    void allSoundOff (int channel) override;
    void channelNoteStarts (int channel) override;
    void notesChanged() override;

    /** The dispatch source's value for the next added note, then the step advances. [audio thread] */
    float nextDispatchValue() noexcept;

    //==============================================================================
    /** Called before and after a change of RealTime; nothing in this system sets them. */
    std::function<void (int, float)> beforeRealTimeChange;
    std::function<void()> afterRealTimeChange;
    std::unique_ptr<ParameterBufferList> parameterBuffers;
    std::unique_ptr<ProductShifter> shifter;
    std::unique_ptr<Gain> outputGain;
    std::unique_ptr<VarnokDSP::DryWet> dryWet;
    std::vector<std::unique_ptr<PeakMeter>> meters;
    std::unique_ptr<ArpStage> arpStage;
    std::unique_ptr<PitchPolySynth> polySynth;
    std::atomic<bool> envelopeFollowerOn{ false };
    std::unique_ptr<Gain> envelopeGain;
    std::unique_ptr<EnvelopeFollower> envelopeFollower;
    WorkBuffer envelopeBuffer;
    std::array<ModulationSlot, 2> envelopeSlots{};
    /** EnvelopeDestination1 and 2, taken by the audio thread at each block. */
    std::array<std::atomic<int>, 2> envelopeDestinationPositions{};
    std::vector<ModulationDestination> envelopeDestinations;
    WorkBuffer workBuffer;
    std::array<WorkBuffer, maxChannels> midiSums;
    DryDelay dryDelay;
    std::array<HarmonyPart, numHarmonyParts> harmonyParts;
    /** The settings handed to the shifter, one per voice slot, refilled every sub-block. */
    ProductShifter::Settings shifterSettings;
    std::atomic<int> dispatchMode{ 0 };
    bool prepared = false;
    bool restartArpeggio = true;
    int dispatchStep = 0;
    int heldNoteCount = 0;

private:
    void applyDefaults();
    void buildEnvelopeDestinations();
    /** Points the envelope's fine-tuning destinations at the poly synth's fine buffers. [message thread] */
    void bindEnvelopeFineTuning();
    /** The harmony part (0..3) whose fine tuning a destination names, or -1. */
    static int harmonyFinePart (const std::string& name);
    /** Applies an envelope slot aimed at a per-part destination to the copy of every
        MIDI-played part that is worked on in this block. */
    void applyToMidiParts (const ModulationSlot& slot, const float* envelope, int numSamples) noexcept;
    void renderBusZero (int numSamples, int startSample) noexcept;
    void delayDryInput (int numSamples, int startSample) noexcept;
    void followPartSwitches (int numSamples) noexcept;
    void fillHarmonySettings (int numSamples) noexcept;
    void fillMidiPartSettings (int numSamples) noexcept;
    void shiftChannel (int channel, int numSamples, int startSample) noexcept;
    void writeMainChannel (int channel, int numSamples, int startSample) noexcept;
    void foldPartsToMono (int numSamples) noexcept;
    void clearWetState() noexcept;
    void connectRandomDraws() noexcept;
    void clearMeterReadOuts() noexcept;
    void computeMixGains (int numSamples) noexcept;
    void copyPartOutputs (int bus, int numSamples, int startSample) noexcept;
    void writeReadOuts (int numSamples) noexcept;
    void setDisplay (int index, int position, float value) noexcept;
    BusChannels outputsOf (int bus) const noexcept;
    float* inputChannel (int channel) const noexcept;
    bool reactToShifterSetting (int parameterIndex, float value) noexcept;
    bool reactToEnvelopeSetting (int parameterIndex, float value) noexcept;
    void applyScale (int position) noexcept;
    float shapeRandomValue (const std::map<int, float>& valuesSoFar, int index, float value);

    std::vector<ModulatedParameter> modulatedParameters;
    std::atomic<bool> envelopeClearPending{ false };
    /** The envelope's destinations once per MIDI-played part: each writes that part's copy
        of a per-part setting, and its MidiFine that part's own fine tuning. */
    std::array<std::vector<ModulationDestination>, numMidiParts> partEnvelopeDestinations;
    /** The MIDI-played parts' shifter slots that were sounding in the last block. */
    std::array<bool, numMidiParts> partWasSounding{};
    /** Whether a MIDI-played part sounds in the current sub-block, and whether the sums of
        those parts may hold anything but zeros. [audio thread] */
    bool midiPartsSounding = false;
    bool midiSumsHoldSound = false;
    /** How much of the processed output the main output carries. [audio thread] */
    BypassCrossing bypass;
    /** The harmony parts' switches, set from any thread and followed by the audio thread at
        the start of each block. */
    std::array<std::atomic<bool>, numHarmonyParts> partSwitches{};
    /** A harmony part's output level: 1 while it is on; switched off while it sounds, it
        falls by the bypass crossing's step a sample, and once at 0 its slot is switched off and reset.
        [audio thread] */
    std::array<float, numHarmonyParts> partLevels{};
    /** The part has rendered a block since its slot was last reset, so it may be sounding. */
    std::array<bool, numHarmonyParts> partRendered{};
    /** The part's level moves in the current sub-block; partFades holds it per sample. */
    std::array<bool, numHarmonyParts> partFading{};
    std::array<WorkBuffer, numHarmonyParts> partFades;
    /** The dry and the wet gain, carried smoothly to each new mix so that a stepped mix
        gates without a click. [audio thread] */
    ValueGlide dryGlide, wetGlide;
    /** Each voice slot's balance gains per channel. [audio thread] */
    PartBalance<ProductShifter::numVoiceSlots, maxChannels> balance;
    /** The wet path was cleared when the current bypass began; it has been fed the input
        since, and wetSettling samples more are due before it is heard. [audio thread] */
    bool wetClearedForBypass = false;
    int64_t wetSettling = 0;
    /** Bypassed, or still waiting for the wet path after bypass. */
    bool keepsBypassing() const noexcept;
    /** The current block is bypassed throughout: held notes wait, the main output is the
        dry delay. */
    bool holdsBypass() const noexcept;
    void beginBypass() noexcept;
    void writeBypassedOutput (int numSamples, int startSample) noexcept;
    /** Hands the arpeggiator's clock and the arpeggiator their timing from the rate
        settings and the transport. [audio thread] */
    void setArpeggioTiming() noexcept;
    void renderArpeggiator (int numSamples, int startSample) noexcept;
    /** How many of the samples ahead bus 0 renders at once: up to the arpeggiator's next
        step after the first sample, so that each step is handed to a part as the parts are
        at its own sample, whatever the host's blocks. [audio thread] */
    int samplesBeforeNextStep (int numSamples, int startSample) noexcept;
    TransportPosition transportPosition() const noexcept;
    TransportState transportState() const noexcept;
    bool reactToSlotSetting (int parameterIndex, float value) noexcept;
    bool reactToLfoSetting (int parameterIndex, float value) noexcept;
    bool reactToSequencerSetting (int parameterIndex, float value) noexcept;
};

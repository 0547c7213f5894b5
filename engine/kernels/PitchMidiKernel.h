#pragma once

#include "core/parameters/ModulatedParameter.h"
#include "core/parameters/ParameterBufferList.h"
#include "engine/kernels/MidiKernel.h"
#include "engine/midi/Arpeggiator.h"
#include "engine/synth/PitchMonoSynth.h"
#include "engine/synth/PolySynth.h"

#include <atomic>
#include <memory>
#include <vector>

/** The MIDI side of the product's kernel: the parameter table and buffers, the arpeggiator
    stage and the poly synth, with the MIDI hooks that drive them, the dispatch source and
    the parameter reactions of the MIDI-played parts. Per bus-0 block it renders the
    parameter ramps, the arpeggiator and the eleven parts' control signals (pitch, envelope,
    modulation); the shifter, mixing and read-outs belong to the full product kernel, which
    builds on this class. */
class PitchMidiKernel : public FilterDSPKernel
{
public:
    static constexpr int numDispatchSteps = 8;

    PitchMidiKernel();
    ~PitchMidiKernel() override;

    /** The parameters whose buffers get modulated copies, in their fixed order. */
    static std::vector<ModulatedParameter> getModulatedParameters();

    void reset (int numSamples, int startSample, int bus) override;
    /** Prepares the arpeggiator stage and the poly synth (one channel); the held notes stay. [message thread] */
    void prepare (int channels, double rate) override;
    /** As the MIDI kernel; on bus 0 then the transport, the ramps, the arpeggiator and the
        poly synth with its modulation and envelopes. [audio thread] */
    void process (int numSamples, int startSample, int bus) override;
    /** The reactions of the controller, arpeggiator and MIDI-part settings. [any thread] */
    void parameterChanged (int parameterIndex, float value) override;
    bool isMidiEnabled() const override { return true; }

    void noteOn (int64_t timeStamp) override;
    void noteOff (int64_t timeStamp) override;
    void noteOffVelocityChanged (float releaseVelocity) override;
    void pitchBendChanged() override;
    void channelPitchBendChanged() override;
    void slideChanged() override;
    void pressureChanged (float pressure) override;
    void modWheelChanged() override;
    void notesChanged() override;

    /** The dispatch source's value for the next added note, then the step advances. [audio thread] */
    float nextDispatchValue() noexcept;

    //==============================================================================
    std::unique_ptr<ParameterBufferList> parameterBuffers;
    std::unique_ptr<ArpStage> arpStage;
    std::unique_ptr<PitchPolySynth> polySynth;
    std::atomic<int> dispatchMode{ 0 };
    bool prepared = false;
    bool restartArpeggio = true;
    int dispatchStep = 0;
    int heldNoteCount = 0;

private:
    void applyDefaults();
    void renderArpeggiator (int numSamples, int startSample) noexcept;
    bool reactToSlotSetting (int parameterIndex, float value) noexcept;
    bool reactToLfoSetting (int parameterIndex, float value) noexcept;
    bool reactToSequencerSetting (int parameterIndex, float value) noexcept;
};

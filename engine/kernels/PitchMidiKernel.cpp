/*
 * Runs the MIDI-played side of the pitch kernel. The constructor builds the parameter list and
 * buffers, then the poly synth that reads both, then the arpeggiator stage, and applies the
 * defaults once. Each bus-0 block passes the transport to the synth and the arpeggiator, renders
 * the parameter ramps, and sets the arpeggiator clock from the first sample of its rate, chance
 * and groove buffers. It then renders the synth, its modulation and the active slots' envelopes.
 * The MIDI hooks shape controller values by their curves and hand them to the synth, while note
 * changes reach the synth either directly or through the arpeggiator. One dispatch step counter is
 * shared by nextDispatchValue, noteOff and notesChanged.
 */
#include "engine/kernels/PitchMidiKernel.h"

#include "core/parameters/CurveBend.h"
#include "core/parameters/ModulationDestination.h"
#include "core/parameters/PitchParameterList.h"
#include "core/processing/TimeUnits.h"
#include "engine/midi/SafeConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Handed to setModulationRangeFactor in the constructor.
constexpr float productModulationRangeFactor = 0.01f;
// Switch parameters count as on from 0.5 upward: 0.5 is on, 0.49 is off.
constexpr float onThreshold = 0.5f;
// Each dispatch step moves the value by an eighth, so eight steps reach a magnitude of 1.
constexpr float dispatchStepSize = 0.125f;
// Step 7, the step a backward move from step 0 wraps to.
constexpr int lastDispatchStep = PitchMidiKernel::numDispatchSteps - 1;

constexpr float defaultArpSyncRate = 1.0f;
constexpr float defaultArpFreeRateMs = 250.0f;
// A synced step lasts the rate times one bar of four quarter notes: at 120 BPM and rate 1, that is
// 60 / 120 × 1000 × 4 = 2000 ms.
constexpr double quarterNotesPerBar = 4.0;
// Steps per beat are 0.25 divided by the rate, so a rate of 0.25 gives one step per beat.
constexpr double quarterOfABar = 0.25;
// Groove maps to swing as (groove − 50) × 0.02: 50 gives no swing, 75 gives 0.5 and 0 gives −1.
constexpr float grooveCentre = 50.0f;
constexpr float grooveScale = 2.0f / 100.0f;
// Chance is clamped to 0..100, and a missing chance buffer reads as 100.
constexpr double maxChance = 100.0;

// Compared with the rounded DispatchMode parameter; any other value makes nextDispatchValue return
// 0.
enum DispatchModes : int
{
    divergeMode = 0,
    convergeMode = 1,
    randomMode = 2
};

// Compared with the arp stage's rate mode. Free mode uses the free rate in milliseconds; the other
// two modes use the synced length.
enum ArpRateModes : int
{
    freeRateMode = 0,
    syncRateMode = 1,
    beatRateMode = 2
};

bool isOn (float value) noexcept
{
    return value >= onThreshold;
}

// Turns a choice or selector parameter into an integer through SafeConversions::roundSaturated.
int rounded (float value) noexcept
{
    return SafeConversions::roundSaturated<int> (value);
}

/** The controller destination selectors, in the order of the voice slots' controller slots. */
constexpr int controllerSelectors[PitchPolySynth::numControllerSlots] = {
    ParameterIndex::ModWheelDestination1,
    ParameterIndex::KeyboardDestination1,
    ParameterIndex::SlideDestination1,
    ParameterIndex::PressureDestination1,
    ParameterIndex::NoteOnVelocityDestination1,
    ParameterIndex::NoteOffVelocityDestination1,
    ParameterIndex::DispatchDestination1,
    ParameterIndex::ModWheelDestination2,
    ParameterIndex::KeyboardDestination2,
    ParameterIndex::SlideDestination2,
    ParameterIndex::PressureDestination2,
    ParameterIndex::NoteOnVelocityDestination2,
    ParameterIndex::NoteOffVelocityDestination2,
    ParameterIndex::DispatchDestination2,
};

// The offset from each LFO 1 parameter to its LFO 2 counterpart. The LFO loops and
// reactToLfoSetting rely on both LFOs' parameters lying in the same order.
constexpr int lfoStride = ParameterIndex::Lfo2State - ParameterIndex::Lfo1State;
// The offset from one sequencer step's parameters to the next step's; each step's block starts
// with its curve.
constexpr int sequencerStepStride = ParameterIndex::SequencerStep02Curve - ParameterIndex::SequencerStep01Curve;
} // namespace

PitchMidiKernel::PitchMidiKernel()
    : parameterBuffers (std::make_unique<ParameterBufferList> (0))
    , arpStage (std::make_unique<ArpStage>())
{
    // The parameter list has to be attached before the poly synth is built, because the synth
    // takes its pointer along with the buffers' pointer.
    setModulationRangeFactor (productModulationRangeFactor);
    attachParameterList (std::make_unique<PitchParameterList>());
    polySynth = std::make_unique<PitchPolySynth> (parameterBuffers.get(), parameterList.get());
    // The buffers get modulated copies for each entry of getModulatedParameters and are then
    // extended up to the last parameter index.
    parameterBuffers->allocateCopies (getModulatedParameters());
    parameterBuffers->ensureIndex (numParameterIndices - 1);

    arpStage->parameterRoles = makeArpParameterRoles();
    arpStage->arpeggiator->output.clearOnAcknowledge = false;
    // Each call advances the dispatch step; the int argument is ignored.
    heldNotes.dispatchProvider = [this] (int)
    { return nextDispatchValue(); };

    // Applied last, once the synth, the buffers and the arp stage are in place.
    applyDefaults();
}

PitchMidiKernel::~PitchMidiKernel()
{
    parameterBuffers.reset();
    polySynth.reset();
    arpStage.reset();
}

std::vector<ModulatedParameter> PitchMidiKernel::getModulatedParameters()
{
    // The order is fixed: quantize speed, eight settings for each of the four harmony parts,
    // eleven MIDI-part settings, output gain and dry/wet, seven settings per LFO, five envelope
    // settings, and the two sequencer amounts. The flag is true only for the MIDI-part, LFO and
    // sequencer-amount entries.
    std::vector<ModulatedParameter> list{ { ParameterIndex::QuantizeSpeed, false } };
    constexpr int harmonyStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

    // Each part's offset comes from the distance between the first two parts' state parameters, so
    // every part's settings must follow voice 1's layout.
    for (int part = 0; part < 4; ++part)
        for (const int index : { ParameterIndex::Voice1Pitch, ParameterIndex::Voice1Note, ParameterIndex::Voice1Formant, ParameterIndex::Voice1Stereo, ParameterIndex::Voice1Volume, ParameterIndex::Voice1Filter, ParameterIndex::Voice1Delay, ParameterIndex::Voice1Pan })
            list.push_back ({ index + harmonyStride * part, false });

    for (const int index : { ParameterIndex::MidiGlide, ParameterIndex::MidiFormant, ParameterIndex::MidiStereo, ParameterIndex::MidiVolume, ParameterIndex::MidiPan, ParameterIndex::MidiFilter, ParameterIndex::MidiDelay, ParameterIndex::MidiAttack, ParameterIndex::MidiDecay, ParameterIndex::MidiSustain, ParameterIndex::MidiRelease })
        list.push_back ({ index, true });

    list.push_back ({ ParameterIndex::OutputGain, false });
    list.push_back ({ ParameterIndex::DryWet, false });

    for (int lfo = 0; lfo < PitchPolySynth::numLfos; ++lfo)
        for (const int index : { ParameterIndex::Lfo1FreeRate, ParameterIndex::Lfo1SyncRate, ParameterIndex::Lfo1TimeOffset, ParameterIndex::Lfo1TimeShape, ParameterIndex::Lfo1Smooth, ParameterIndex::Lfo1Amount1, ParameterIndex::Lfo1Amount2 })
            list.push_back ({ index + lfoStride * lfo, true });

    for (const int index : { ParameterIndex::EnvelopeGain, ParameterIndex::EnvelopeAttack, ParameterIndex::EnvelopeRelease, ParameterIndex::EnvelopeAmount1, ParameterIndex::EnvelopeAmount2 })
        list.push_back ({ index, false });

    list.push_back ({ ParameterIndex::SequencerAmount1, true });
    list.push_back ({ ParameterIndex::SequencerAmount2, true });
    return list;
}

void PitchMidiKernel::applyDefaults()
{
    // Runs once; later calls return at once.
    if (defaultsApplied)
        return;

    for (auto* p : parameterList->hostParameters)
    {
        setParameter (p->index, p->defaultValue, static_cast<int64_t> (rampLength.load()));

        // Each existing ramp is completed at once, so the parameter starts at its default instead
        // of gliding toward it.
        if (auto* ramp = p->smoother->ramp.get())
            ramp->complete();
    }

    defaultsApplied = true;
}

void PitchMidiKernel::reset (int, int, int)
{
    // Only the poly synth is reset; the arpeggiator and the held-note state stay as they are.
    polySynth->reset();
}

void PitchMidiKernel::prepare (int channels, double rate)
{
    DSPKernel::prepare (channels, rate);
    numChannels = channels;
    sampleRate = rate;
    arpStage->prepare (rate);
    // The poly synth always runs one channel, whatever channel count the host gives.
    polySynth->prepare (1, rate);
    // From here on, notesChanged acts on note changes.
    prepared = true;
}

void PitchMidiKernel::process (int numSamples, int startSample, int bus)
{
    MidiKernel::process (numSamples, startSample, bus);

    // Other buses get only the base MIDI processing.
    if (bus != 0)
        return;

    // A negative count becomes 0, and a count above the maximum block size is cut down to it.
    const auto n = std::clamp (numSamples, 0, ProcessBlock::maxBlockSize);
    const TransportPosition position{ tempo, timeSignatureNumerator, timeSignatureDenominator, ppqPosition, reservedTransport1, reservedTransport2 };
    const TransportState state{ isPlaying, timeInSamples, loopStartPpq, loopEndPpq };
    // The transport goes first so that the synth and the arpeggiator see this block's position.
    polySynth->updateTransport (position, state, startSample);
    arpStage->updateTransport (position, state);

    // The ramps are rendered before the arpeggiator, which reads the first sample of its rate,
    // chance and groove buffers.
    parameterBuffers->renderRamps (*parameterList, static_cast<uint64_t> (n));
    renderArpeggiator (n, startSample);

    polySynth->render (n);
    polySynth->processVoiceModulation (n);

    // Only sounding slots render their envelopes.
    for (auto& slot : polySynth->slots)
        if (slot->active)
            slot->renderEnvelope (n);
}

void PitchMidiKernel::renderArpeggiator (int numSamples, int startSample) noexcept
{
    const auto* syncRateBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpSyncRate);
    const auto* freeRateBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpFreeRate);
    const auto* chanceBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpChance);
    const auto* grooveBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpGroove);

    // Only each buffer's first sample is read, so these settings hold for the whole block. A
    // missing buffer falls back to rate 1, 250 ms, full chance or no swing.
    const auto r = syncRateBuffer != nullptr ? syncRateBuffer[0] : defaultArpSyncRate;
    const auto freeRate = freeRateBuffer != nullptr ? freeRateBuffer[0] : defaultArpFreeRateMs;
    const auto mode = arpStage->rateMode.load (std::memory_order_relaxed);
    // At 120 BPM and rate 0.5 this gives 60 / 120 × 1000 × 4 × 0.5 = 1000 ms, with 0.25 / 0.5 =
    // 0.5 steps per beat.
    const auto syncedLength = static_cast<float> (TimeUnits::secondsPerMinute / tempo * TimeUnits::millisecondsPerSecond * quarterNotesPerBar * static_cast<double> (r));
    const auto stepMs = mode == freeRateMode ? freeRate : syncedLength;
    // The clock follows the transport only in beat mode and only while the arp stage is playing.
    const auto followsTransport = mode == beatRateMode && arpStage->playing;
    const auto stepsPerBeat = quarterOfABar / static_cast<double> (r);

    auto& clock = *arpStage->clock;
    auto& arp = *arpStage->arpeggiator;
    clock.periodMs = stepMs;
    clock.synced = followsTransport;
    clock.stepsPerBeat = stepsPerBeat;
    arp.periodMs = stepMs;
    arp.synced = followsTransport;
    arp.stepsPerBeat = stepsPerBeat;

    const auto chance = chanceBuffer != nullptr ? std::clamp (static_cast<double> (chanceBuffer[0]), 0.0, maxChance) : maxChance;
    clock.chance = chance;
    arp.chance = chance;
    // Swing goes to the clock only; the arpeggiator gets the period, sync, steps per beat and
    // chance.
    clock.swing = grooveBuffer != nullptr ? static_cast<double> ((grooveBuffer[0] - grooveCentre) * grooveScale) : 0.0;

    arpStage->process (numSamples, startSample);

    // While the arpeggiator is on, its output is assigned to the synth every block, as well as on
    // note changes.
    if (arpStage->on.load (std::memory_order_relaxed))
        polySynth->assignNotes (arp.output);
}

//==============================================================================
void PitchMidiKernel::noteOn (int64_t)
{
    // Only counts held notes; the timestamp is unused.
    ++heldNoteCount;
}

void PitchMidiKernel::noteOff (int64_t)
{
    const auto n = heldNoteCount;
    // A note-off for a key that is not held must not drive the count below zero.
    heldNoteCount = std::max (n - 1, 0);
    // When this releases the last held note, or no note was counted, the step returns to 0.
    // Otherwise it steps back by one, wrapping 0 to 7, so the next added note gets the same value
    // as the last one handed out. For example, a note-off at step 3 leaves step 2.
    dispatchStep = n <= 1 ? 0 : (dispatchStep - 1 < 0 ? lastDispatchStep : dispatchStep - 1);
}

void PitchMidiKernel::noteOffVelocityChanged (float)
{
    // Release velocity, slide and pressure go to the synth's channel ramps, each shaped by its own
    // curve setting.
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::releaseVelocity, releaseVelocity.data(), curves[noteOffVelocityCurve]);
}

void PitchMidiKernel::pitchBendChanged()
{
    polySynth->setPitchBend (pitchBend);
}

void PitchMidiKernel::channelPitchBendChanged()
{
    // Channel pitch bend passes 0.0 in place of a curve setting.
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::channelPitchBend, channelPitchBend.data(), 0.0f);
}

void PitchMidiKernel::slideChanged()
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::slide, slide.data(), curves[slideCurve]);
}

void PitchMidiKernel::pressureChanged (float)
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::pressure, pressure.data(), curves[pressureCurve]);
}

void PitchMidiKernel::modWheelChanged()
{
    // The mod wheel is shaped here and then set directly, not through the channel ramps.
    polySynth->setModWheel (applyCurve (modWheel, curves[modWheelCurve]));
}

void PitchMidiKernel::notesChanged()
{
    // Note changes are ignored until prepare has run.
    if (! prepared)
        return;

    if (arpStage->on.load (std::memory_order_relaxed))
    {
        // The restart flag is handed over once and then cleared, so only the first note change
        // after every key was released restarts the arpeggio.
        arpStage->notesChanged (heldNotes, restartArpeggio);
        restartArpeggio = false;
        polySynth->assignNotes (arpStage->arpeggiator->output);
    }
    else
    {
        polySynth->assignNotes (heldNotes);
    }

    // Once no notes are held, the next arpeggio restarts and dispatch begins again at step 0.
    if (heldNotes.notes.empty())
    {
        restartArpeggio = true;
        dispatchStep = 0;
    }
}

float PitchMidiKernel::nextDispatchValue() noexcept
{
    const auto s = dispatchStep;
    auto value = 0.0f;

    // Diverge alternates outward from 0, so steps 0 to 7 give 0, 0.25, −0.25, 0.5, −0.5, 0.75,
    // −0.75 and 1. Converge alternates inward from the edges, giving 1, −1, 0.75, −0.75, 0.5,
    // −0.5, 0.25 and −0.25.
    switch (dispatchMode.load (std::memory_order_relaxed))
    {
        case divergeMode:
        {
            const auto c = s + 1;
            const auto p = c % 2;
            value = static_cast<float> ((c - p) * (p != 0 ? -1 : 1)) * dispatchStepSize;
            break;
        }
        case convergeMode:
        {
            const auto p = s % 2;
            const auto g = p != 0 ? -1.0f : 1.0f;
            value = g - static_cast<float> (s - p) * g * dispatchStepSize;
            break;
        }
        case randomMode:
            // Random scales the source's value by maxValue, shifts it down by half and doubles it,
            // so the 0..maxValue range becomes −1..1.
            value = (static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue) - 0.5f) * 2.0f;
            break;
        // An unknown mode gives 0, but the step still advances.
        default: break;
    }

    // The step wraps after eight notes, and the result is clamped to −1..1.
    dispatchStep = (s + 1) % numDispatchSteps;
    return std::clamp (value, -1.0f, 1.0f);
}

//==============================================================================
void PitchMidiKernel::parameterChanged (int parameterIndex, float value)
{
    // Curve, mode and arpeggiator switches are handled here. Any other index goes to the arp
    // stage's roles, then to the slot, LFO and sequencer handlers, stopping at the first one that
    // claims it.
    switch (parameterIndex)
    {
        case ParameterIndex::ModWheelCurve: setCurve (modWheelCurve, value); return;
        case ParameterIndex::PressureCurve: setCurve (pressureCurve, value); return;
        case ParameterIndex::SlideCurve: setCurve (slideCurve, value); return;
        case ParameterIndex::SlideMode: setRelativeSlide (isOn (value)); return;
        case ParameterIndex::NoteOnVelocityCurve: setCurve (noteOnVelocityCurve, value); return;
        case ParameterIndex::NoteOffVelocityCurve: setCurve (noteOffVelocityCurve, value); return;
        case ParameterIndex::KeyboardCurve: setCurve (keyboardCurve, value); return;
        case ParameterIndex::DispatchCurve: setCurve (dispatchCurve, value); return;
        case ParameterIndex::DispatchMode:
            dispatchMode.store (rounded (value), std::memory_order_relaxed);
            // Changing the dispatch mode, or turning the arpeggiator on or off, marks the notes
            // changed so that their assignment is redone.
            markNotesChanged();
            return;
        case ParameterIndex::ArpState:
            arpStage->on.store (isOn (value), std::memory_order_relaxed);
            markNotesChanged();
            return;
        case ParameterIndex::MidiPolyMode: polySynth->setPolyMode (isOn (value)); return;
        default: break;
    }

    if (arpStage->roleOf (parameterIndex) != SyncStage::noRole)
    {
        arpStage->setParameter (parameterIndex, value);
        return;
    }

    if (reactToSlotSetting (parameterIndex, value) || reactToLfoSetting (parameterIndex, value))
        return;

    reactToSequencerSetting (parameterIndex, value);
}

bool PitchMidiKernel::reactToSlotSetting (int parameterIndex, float value) noexcept
{
    if (parameterIndex == ParameterIndex::MidiVelocity)
    {
        // The velocity amount is stored into every voice slot.
        for (auto& slot : polySynth->slots)
            slot->velocitySensitivity.amount.store (value, std::memory_order_relaxed);

        return true;
    }

    const auto selector = std::find (std::begin (controllerSelectors), std::end (controllerSelectors), parameterIndex);

    if (selector == std::end (controllerSelectors))
        return false;

    // The selector's position in controllerSelectors is the controller slot index, so
    // KeyboardDestination2 is slot 8.
    polySynth->setControllerDestination (static_cast<int> (selector - std::begin (controllerSelectors)), rounded (value));
    return true;
}

bool PitchMidiKernel::reactToLfoSetting (int parameterIndex, float value) noexcept
{
    if (parameterIndex < ParameterIndex::Lfo1State || parameterIndex > ParameterIndex::Lfo2Amount2)
        return false;

    // k picks the LFO, and setting maps the index back to LFO 1's: Lfo2Waveform gives k = 1 and
    // setting Lfo1Waveform.
    const auto k = (parameterIndex - ParameterIndex::Lfo1State) / lfoStride;
    const auto setting = parameterIndex - lfoStride * k;
    auto& share = polySynth->lfoShared[static_cast<size_t> (k)];

    const auto forEachLfo = [this, k] (auto&& action)
    {
        for (auto& slot : polySynth->slots)
            action (*slot->lfos[static_cast<size_t> (k)]);
    };

    // State, sync mode and retrigger are stored in the LFO's shared state. Sync mode, triplets,
    // retrigger and waveform are pushed into that LFO in every slot, and the destinations go to
    // the synth. Any other index in the range returns false and goes on to the sequencer handler.
    switch (setting)
    {
        case ParameterIndex::Lfo1State: share.enabled.store (isOn (value), std::memory_order_relaxed); return true;
        case ParameterIndex::Lfo1SyncMode:
            share.syncMode.store (rounded (value), std::memory_order_relaxed);
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setSyncMode (rounded (value)); });
            return true;
        case ParameterIndex::Lfo1NoTriplets:
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setNoTriplets (isOn (value)); });
            return true;
        case ParameterIndex::Lfo1Retrigger:
            share.retrigger.store (isOn (value), std::memory_order_relaxed);
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setRetrigger (isOn (value)); });
            return true;
        case ParameterIndex::Lfo1Waveform:
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setWaveform (rounded (value)); });
            return true;
        case ParameterIndex::Lfo1Destination1: polySynth->setLfoDestination (k, 0, rounded (value)); return true;
        case ParameterIndex::Lfo1Destination2: polySynth->setLfoDestination (k, 1, rounded (value)); return true;
        default: return false;
    }
}

bool PitchMidiKernel::reactToSequencerSetting (int parameterIndex, float value) noexcept
{
    switch (parameterIndex)
    {
        case ParameterIndex::SequencerState:
        case ParameterIndex::SequencerLength:
        case ParameterIndex::SequencerRandomness:
            // These three settings go to every slot's sequencer stage.
            for (auto& slot : polySynth->slots)
                slot->sequencerStage->setParameter (parameterIndex, value);
            return true;
        case ParameterIndex::SequencerMotionMode: polySynth->setSequencerMotionMode (rounded (value)); return true;
        case ParameterIndex::SequencerLoopMode: polySynth->setSequencerLoop (isOn (value)); return true;
        case ParameterIndex::SequencerDestination1: polySynth->setSequencerDestination (0, rounded (value)); return true;
        case ParameterIndex::SequencerDestination2: polySynth->setSequencerDestination (1, rounded (value)); return true;
        default: break;
    }

    // Anything outside the step block is not a sequencer setting.
    if (parameterIndex < ParameterIndex::SequencerStep01Curve || parameterIndex > ParameterIndex::SequencerStep16Value)
        return false;

    // The first index of each step's block is that step's curve, and any other index is its value.
    // The step number is 0-based, so Step01's parameters give step 0.
    const auto step = (parameterIndex - ParameterIndex::SequencerStep01Curve) / sequencerStepStride;
    const auto isCurve = (parameterIndex - ParameterIndex::SequencerStep01Curve) % sequencerStepStride == 0;

    // Step settings are written to every slot's sequencer stage.
    for (auto& slot : polySynth->slots)
    {
        if (isCurve)
            slot->sequencerStage->setStepCurve (step, value);
        else
            slot->sequencerStage->setStepValue (step, value);
    }

    return true;
}

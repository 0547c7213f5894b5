/*
 * A monophonic MIDI part: it renders a velocity-scaled ADSR envelope, bends its fast falls into
 * S-curves, holds it through a choke, and keeps a copy of it delayed by leavingDelay for the
 * chain's end. It also records notes that start from silence, renders two LFOs and a curve
 * sequencer, and routes controller, LFO and sequencer sources through modulation slots. The slots
 * write into this part's parameter copies or into its own fine buffers. prepare binds the
 * parameter destinations once and the direct fine buffers every time. renderEnvelope runs its
 * steps in a fixed order over state kept between blocks: envelopeTail, quietSamples, and the choke
 * and fast-fall flags.
 */
#include "engine/synth/PitchMonoSynth.h"

#include "core/parameters/ParameterIndex.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Worked through fillVelocityGain: an amount of 0 gives e = 127 and a gain of 1 at any velocity.
// An amount of 100 gives e = 0 and a gain equal to the velocity. An amount of 50 gives a gain of
// (v + 1) / 2, so a velocity of 0.5 gives 0.75.
constexpr float velocityRange = 127.0f;
constexpr float velocitySpanPerPercent = 1.27f;
constexpr float inverseVelocityRange = 0.007874016f;

// The position of a name here is the index into voiceFine that bindDirectBuffers uses.
const char* const harmonyFineNames[] = { "Voice1Fine", "Voice2Fine", "Voice3Fine", "Voice4Fine" };
constexpr const char* midiFineName = "MidiFine";

/** The harmony part whose fine buffer a destination names, or -1. */
int harmonyFineIndex (const std::string& name) noexcept
{
    // Linear search by string equality; names are compared exactly, so case matters.
    const auto found = std::find_if (std::begin (harmonyFineNames), std::end (harmonyFineNames), [&name] (const char* fine)
                                     { return name == fine; });
    return found != std::end (harmonyFineNames) ? static_cast<int> (found - std::begin (harmonyFineNames)) : -1;
}

/** Destinations modulated in a buffer of the synth's own rather than a parameter's. */
bool isDirectDestination (const std::string& name) noexcept
{
    // These destinations never reach bindDestinations' parameter lookup; bindDirectBuffers points
    // them at fineBuffer or a voiceFine entry instead.
    return name == midiFineName || harmonyFineIndex (name) >= 0;
}

/** The amount parameter and source of each controller slot, in the order they apply. */
struct ControllerRouting
{
    int amountIndex;
    MonoSynth::Source source;
    // When true, the source comes from the modWheel pointer and the slot is applied bipolar;
    // source then holds numSources and is not read.
    bool modWheel;
};

// Row s serves controllerSlots[s], so the order must match the slots': the seven Amount1 rows
// first, then the seven Amount2 rows.
constexpr ControllerRouting controllerRoutings[PitchMonoSynth::numControllerSlots] = {
    { ParameterIndex::ModWheelAmount1, MonoSynth::numSources, true },
    { ParameterIndex::KeyboardAmount1, MonoSynth::keyboardSource, false },
    { ParameterIndex::SlideAmount1, MonoSynth::slideSource, false },
    { ParameterIndex::PressureAmount1, MonoSynth::pressureSource, false },
    { ParameterIndex::NoteOnVelocityAmount1, MonoSynth::noteOnVelocitySource, false },
    { ParameterIndex::NoteOffVelocityAmount1, MonoSynth::noteOffVelocitySource, false },
    { ParameterIndex::DispatchAmount1, MonoSynth::dispatchSource, false },
    { ParameterIndex::ModWheelAmount2, MonoSynth::numSources, true },
    { ParameterIndex::KeyboardAmount2, MonoSynth::keyboardSource, false },
    { ParameterIndex::SlideAmount2, MonoSynth::slideSource, false },
    { ParameterIndex::PressureAmount2, MonoSynth::pressureSource, false },
    { ParameterIndex::NoteOnVelocityAmount2, MonoSynth::noteOnVelocitySource, false },
    { ParameterIndex::NoteOffVelocityAmount2, MonoSynth::noteOffVelocitySource, false },
    { ParameterIndex::DispatchAmount2, MonoSynth::dispatchSource, false },
};

// Amount parameter of sequencerSlots[0] and [1].
constexpr int sequencerAmounts[PitchMonoSynth::numSequencerSlots] = { ParameterIndex::SequencerAmount1, ParameterIndex::SequencerAmount2 };

struct LfoIndices
{
    int freeRate, syncRate, timeOffset, timeShape, smooth, amount1, amount2;
};

// Row k holds LFO k's parameter indices; renderLfo reads the rates, offset, shape and smoothing,
// and applyLfoModulation reads amount1 and amount2.
constexpr LfoIndices lfoIndices[PitchMonoSynth::numLfos] = {
    { ParameterIndex::Lfo1FreeRate, ParameterIndex::Lfo1SyncRate, ParameterIndex::Lfo1TimeOffset, ParameterIndex::Lfo1TimeShape, ParameterIndex::Lfo1Smooth, ParameterIndex::Lfo1Amount1, ParameterIndex::Lfo1Amount2 },
    { ParameterIndex::Lfo2FreeRate, ParameterIndex::Lfo2SyncRate, ParameterIndex::Lfo2TimeOffset, ParameterIndex::Lfo2TimeShape, ParameterIndex::Lfo2Smooth, ParameterIndex::Lfo2Amount1, ParameterIndex::Lfo2Amount2 },
};

// Linear scan of the host parameters by id; returns nullptr when no id matches.
Parameter* findParameter (ParameterList& list, const std::string& id)
{
    for (auto* p : list.hostParameters)
        if (p->id == id)
            return p;

    return nullptr;
}
} // namespace

PitchMonoSynth::PitchMonoSynth()
    : sequencerStage (std::make_unique<CurveSequencerStage>())
    , adsr (std::make_unique<VarnokDSP::ADSR>())
{
    for (auto& lfo : lfos)
    {
        // Each LFO is created with smoothing and filtering on; nothing in this file turns them
        // off.
        lfo = std::make_unique<VarnokDSP::Lfo2>();
        lfo->smoothOn = true;
        lfo->filterOn = true;
    }

    adsr->squaredOutput = true;
    adsr->legatoAttack = false;
    adsr->retriggerOnNoteStart = false;
    adsr->useAttackBuffer = true;

    // The constructor only sets the sequencer's roles and tempo; it still needs prepare for a
    // sample rate.
    sequencerStage->parameterRoles = makeSequencerParameterRoles();
    sequencerStage->clock->tempo = TransportPosition{}.tempo;

    // Built with the controller kind, the longest list; the other kinds use a prefix of it (see
    // destinationCountOf).
    destinations = buildModulationDestinations (controllerDestinations);
}

PitchMonoSynth::~PitchMonoSynth() = default;

void PitchMonoSynth::prepare (int newNumChannels, double newSampleRate)
{
    MonoSynth::prepare (newNumChannels, newSampleRate);
    // The envelope and the LFOs are single-channel whatever newNumChannels is.
    adsr->prepare (1, newSampleRate);

    for (auto& lfo : lfos)
        lfo->prepare (1, newSampleRate);

    sequencerStage->prepare (newSampleRate);

    // Binding runs only on the first prepare. parameterList and parameterBuffers must be set
    // before then, or the parameter destinations stay unbound.
    if (! destinationsBound)
    {
        bindDestinations();
        destinationsBound = true;
    }

    // Every preparation: scratch buffers get their memory, or new memory for another
    // block size, when the kernel is prepared, so their addresses are taken afresh.
    bindDirectBuffers();
}

// MidiFine points at fineBuffer. Harmony fine names point at the matching voiceFine buffer, or at
// nullptr while that pointer is unset.
void PitchMonoSynth::bindDirectBuffers() noexcept
{
    for (auto& destination : destinations)
    {
        if (destination.name == midiFineName)
            destination.directBuffer = fineBuffer.data.get();
        else if (const auto harmony = harmonyFineIndex (destination.name); harmony >= 0)
        {
            auto* buffer = voiceFine[static_cast<size_t> (harmony)];
            destination.directBuffer = buffer != nullptr ? buffer->data.get() : nullptr;
        }
    }
}

void PitchMonoSynth::bindDestinations()
{
    for (auto& destination : destinations)
    {
        // The empty destination and the fine buffers have no parameter to bind.
        if (destination.name == noDestinationName || isDirectDestination (destination.name))
            continue;

        auto* p = parameterList != nullptr ? findParameter (*parameterList, destination.name) : nullptr;

        if (p == nullptr || parameterBuffers == nullptr)
            continue;

        // Makes sure the entry exists before getEntry dereferences it.
        parameterBuffers->ensureIndex (static_cast<uint64_t> (p->index));
        bindModulationDestination (destinations, p);
        destination.bufferList = parameterBuffers;
        // Makes the destination write this part's own copy of the parameter.
        destination.copyIndex = index;
        // A parameter with more than one copy is per part; one with a single copy is shared by all
        // parts, and only the focus part writes it (see applySlot).
        destination.perPart = parameterBuffers->getEntry (static_cast<uint64_t> (p->index))->copyCount > 1;
    }
}

void PitchMonoSynth::reset()
{
    adsr->reset();
    const auto clear = [] (WorkBuffer& b)
    { std::fill (b.data.get(), b.data.get() + b.size, 0.0f); };
    clear (envelope);
    clear (leavingEnvelope);
    envelopeTail.fill (0.0f);
    chokeHeld = false;
    chokeStarting = false;
    fastFalling = false;
    // Counting as quiet for a full leavingDelay means the delayed envelope is treated as silent at
    // once.
    quietSamples = leavingDelay;
    quietAtBlockStart = true;
    clear (signals->pitch);
    clear (signals->noteStarts);
    clear (signals->gate.buffer);
    clear (signals->velocity.buffer);
    clear (gateRises);
    previousGate = 0.0f;
    clearNoteState();
}

bool PitchMonoSynth::isEnvelopeIdle() const noexcept
{
    return adsr->getLevel() == 0.0f;
}

// The part is inactive only when all of these hold: no current note, an idle envelope, a closed
// gate at sample 0, no pending notes, and a delayed envelope that is quiet too. reset runs once,
// on the change from sounding to inactive.
bool PitchMonoSynth::isActive (int) noexcept
{
    // A part goes on until its envelope has reached its end too.
    const auto inactive = currentNote.velocity == 0 && isEnvelopeIdle() && signals->gate.buffer.data[0] == 0.0f && pendingNotes.empty() && quietSamples >= leavingDelay;

    if (inactive && sounding)
        reset();

    sounding = ! inactive;
    return sounding;
}

void PitchMonoSynth::release() noexcept
{
    // Only the first release of a choke sets chokeStarting, so repeated releases do not capture
    // chokeLevel again.
    adsr->stage = VarnokDSP::ADSR::choke;

    if (! chokeHeld)
        chokeStarting = true;

    chokeHeld = true;
}

// The writable buffer of this part's copy; slots take their amount from it.
float* PitchMonoSynth::ownCopy (int parameterIndex) noexcept
{
    if (parameterBuffers == nullptr)
        return nullptr;

    return parameterBuffers->getBuffer (static_cast<uint64_t> (index), static_cast<uint64_t> (parameterIndex));
}

// The fixed value of 0 is used only when there is no buffer, as the flag reports.
ValueOrBuffer PitchMonoSynth::ownValue (int parameterIndex) noexcept
{
    // Read at once, so the unmodulated base serves where nothing has modulated the part's copy.
    auto* buffer = parameterBuffers != nullptr ? parameterBuffers->getReadBuffer (static_cast<uint64_t> (index), static_cast<uint64_t> (parameterIndex)) : nullptr;
    return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
}

void PitchMonoSynth::renderEnvelope (int numSamples) noexcept
{
    // Cleared even while silent, so a silent block reports no fresh starts.
    numFreshStarts = 0;

    if (! sounding)
        return;

    const auto n = static_cast<size_t> (std::clamp (numSamples, 0, maxBlockSize));
    fillVelocityGain (n);
    // Read before render, which advances the gate state smoothFastFalls must start from.
    const auto gateWasOn = adsr->wasGateOn();
    adsr->render (envelope.data.get(), static_cast<unsigned> (n), signals->gate.buffer.data.get(), velocitySensitivity.gain.data.get(), signals->noteStarts.data.get(), envelopeParameters());
    // The steps must run in this order. The S-curve is applied before the envelope is delayed, so
    // the chain's end fades along it. holdThroughChoke comes last, so the delayed copy and the
    // fresh starts see the real fall rather than the held level.
    smoothFastFalls (static_cast<int> (n), gateWasOn);
    delayLeavingEnvelope (static_cast<int> (n));
    findFreshStarts (static_cast<int> (n));
    holdThroughChoke (static_cast<int> (n));

    std::copy (signals->pitch.data.get(), signals->pitch.data.get() + n, pitchOut.data.get());
}

bool PitchMonoSynth::isEnvelopeIdleAt (int offset) noexcept
{
    const auto n = static_cast<size_t> (std::clamp (offset, 0, maxBlockSize));

    // At offset 0 nothing has been rendered yet, so the current level answers.
    if (n == 0)
        return isEnvelopeIdle();

    // The envelope is rendered ahead as far as the offset and left as it was; its buffer is
    // rendered again, whole, once the block's modulation is done.
    fillVelocityGain (n);
    // levelAfter renders ahead without changing the envelope's state; renderEnvelope later renders
    // the whole block.
    return adsr->levelAfter (envelope.data.get(), static_cast<unsigned> (n), signals->gate.buffer.data.get(), velocitySensitivity.gain.data.get(), signals->noteStarts.data.get(), envelopeParameters()) == 0.0f;
}

void PitchMonoSynth::fillVelocityGain (size_t numSamples) noexcept
{
    const auto a = velocitySensitivity.amount.load (std::memory_order_relaxed);
    // e is the gain at zero velocity, scaled by 127. It falls from 127 at 0 percent to 0 at 100
    // percent.
    const auto e = velocityRange - velocitySpanPerPercent * a;
    const auto* velocity = signals->velocity.buffer.data.get();
    auto* gain = velocitySensitivity.gain.data.get();

    for (size_t i = 0; i < numSamples; ++i)
        gain[i] = (velocity[i] * (velocityRange - e) + e) * inverseVelocityRange;
}

VarnokDSP::ADSRParameters PitchMonoSynth::envelopeParameters() noexcept
{
    VarnokDSP::ADSRParameters parameters;
    parameters.attackMs = ownValue (ParameterIndex::MidiAttack);
    parameters.decayMs = ownValue (ParameterIndex::MidiDecay);
    parameters.sustain = ownValue (ParameterIndex::MidiSustain);
    parameters.releaseMs = ownValue (ParameterIndex::MidiRelease);
    return parameters;
}

// For example, with leavingDelay 4 and a block of 10: out[0..3] comes from the tail, out[4..9]
// from in[0..5], and the tail becomes in[6..9].
void PitchMonoSynth::delayLeavingEnvelope (int numSamples) noexcept
{
    const auto n = std::max (numSamples, 0);
    const auto* in = envelope.data.get();
    auto* out = leavingEnvelope.data.get();
    const auto fromTail = std::min (n, leavingDelay);

    std::copy (envelopeTail.begin(), envelopeTail.begin() + fromTail, out);

    if (n > leavingDelay)
        std::copy (in, in + n - leavingDelay, out + leavingDelay);

    if (n >= leavingDelay)
    {
        std::copy (in + n - leavingDelay, in + n, envelopeTail.begin());
    }
    else
    {
        // For a block of 2 with leavingDelay 4: the tail shifts left by 2 and in[0..1] fills its
        // last two places.
        std::copy (envelopeTail.begin() + n, envelopeTail.end(), envelopeTail.begin());
        std::copy (in, in + n, envelopeTail.end() - n);
    }

    // Taken before quietSamples is updated, so it describes the state at the start of this block.
    quietAtBlockStart = quietSamples >= leavingDelay;
    int zeros = 0;

    // Counts the trailing zeros of the block.
    while (zeros < n && in[n - 1 - zeros] == 0.0f)
        ++zeros;

    // A block that is all zeros adds to the count from before: 1 plus a silent block of 2 gives 3.
    // Otherwise only the trailing zeros count, capped at leavingDelay: 6 trailing zeros give 4.
    quietSamples = zeros == n ? std::min (quietSamples + n, leavingDelay) : std::min (zeros, leavingDelay);
}

void PitchMonoSynth::smoothFastFalls (int numSamples, bool gateWasOn) noexcept
{
    auto* level = envelope.data.get();
    const auto* gate = signals->gate.buffer.data.get();

    // A choke's fall can begin only at the block's first sample, because release sets the stage
    // before rendering.
    if (chokeStarting && ! fastFalling && numSamples > 0 && level[0] > 0.0f)
    {
        fastFalling = true;
        fastFallFrom = level[0];
    }

    // The envelope squares a straight fall, so its root, against the level the fall began
    // at, runs straight from 1 to 0; a smoothstep of it leaves 1 and reaches 0 level. It
    // never lies below the squared fall, so the envelope reaches zero where it did. Until
    // then the envelope only falls, whatever the gate does, so the curve holds to the end.
    for (int i = 0; i < numSamples; ++i)
    {
        // A gate that rises while the part still sounds fades it out before the new attack.
        const auto rises = gate[i] == 1.0f && ! gateWasOn;
        gateWasOn = gate[i] != 0.0f;

        if (rises && ! fastFalling && level[i] > 0.0f)
        {
            fastFalling = true;
            fastFallFrom = level[i];
        }

        if (! fastFalling)
            continue;

        if (level[i] == 0.0f)
        {
            fastFalling = false;
            continue;
        }

        // u is the root of the level's share of the fall's start; the clamp keeps a level above
        // fastFallFrom at u = 1. For example, a squared level of 0.25 of the start gives u = 0.5,
        // and the smoothstep gives 0.5 of the start.
        const auto u = std::clamp (std::sqrt (level[i] / fastFallFrom), 0.0f, 1.0f);
        level[i] = fastFallFrom * u * u * (3.0f - 2.0f * u);
    }

    // Taken after smoothing, so the held level is the one the fall leaves from; u = 1 at the
    // fall's first sample leaves that sample unchanged.
    if (chokeStarting && numSamples > 0)
    {
        chokeLevel = level[0];
        chokeStarting = false;
    }
}

void PitchMonoSynth::holdThroughChoke (int numSamples) noexcept
{
    // Only the envelope the part enters with is held: its end, and whether the part still
    // sounds, follow the envelope itself.
    if (! chokeHeld || numSamples <= 0)
        return;

    auto* level = envelope.data.get();

    for (int i = 0; i < numSamples; ++i)
    {
        // The first zero ends the hold; from there on the envelope keeps its own samples.
        if (level[i] == 0.0f)
        {
            chokeHeld = false;
            return;
        }

        // A hold that finds no zero in this block carries on into the next.
        level[i] = chokeLevel;
    }
}

void PitchMonoSynth::findFreshStarts (int numSamples) noexcept
{
    const auto* starts = signals->noteStarts.data.get();
    const auto* gate = signals->gate.buffer.data.get();
    const auto* level = envelope.data.get();
    const auto* leaving = leavingEnvelope.data.get();
    const auto atRest = [gate, level, leaving] (int i)
    { return gate[i] == 0.0f && level[i] == 0.0f && leaving[i] == 0.0f; };

    // Silent since the block began, at its end too, the slot rises where its first note starts.
    auto silentFrom = getStartFromSilence() >= 0 && quietAtBlockStart ? 0 : -1;

    // Stops once freshStarts is full; later starts in the block are dropped.
    for (int i = 0; i < numSamples && numFreshStarts < freshStarts.size(); ++i)
    {
        // The note-start check comes before this sample's rest check, so the run must reach only
        // the sample before the start. For example, rest on samples 0 to 4 and a start at 5 record
        // {5, 0}.
        if (starts[i] > 0.0f && silentFrom >= 0)
        {
            freshStarts[numFreshStarts++] = { i, silentFrom };
            silentFrom = -1;
        }

        if (! atRest (i))
            silentFrom = -1;
        else if (silentFrom < 0)
            silentFrom = i;
    }
}

size_t PitchMonoSynth::destinationCountOf (int kind) const noexcept
{
    // An out-of-range kind is clamped, and the count never exceeds the bound list.
    const auto count = modulationDestinationCount (std::clamp (kind, 0, numModulationDestinationKinds - 1));
    return std::min (static_cast<size_t> (count), destinations.size());
}

bool PitchMonoSynth::isPerPartDestination (int kind, int position) const noexcept
{
    return position >= 0 && static_cast<size_t> (position) < destinationCountOf (kind) && destinations[static_cast<size_t> (position)].perPart;
}

void PitchMonoSynth::applySlot (const ModulationSlot& slot, int amountIndex, const float* source, int kind, bool bipolar, int numSamples, bool perPartToo) noexcept
{
    // Destination 0 means the slot is unused.
    if (slot.destination == 0 || source == nullptr)
        return;

    const auto perPart = isPerPartDestination (kind, slot.destination);

    // Shared destinations are written only by the focus part. Per-part destinations are written
    // only when perPartToo is set.
    if ((! perPart && focus != this) || (perPart && ! perPartToo))
        return;

    ModulationSlot routed = slot;
    // Each slot reads its amount from this part's copy of its amount parameter.
    routed.amount = ownCopy (amountIndex);
    routed.apply (static_cast<uint64_t> (numSamples), source, scratch.data.get(), destinations.data(), destinationCountOf (kind), bipolar, 1.0f);
}

void PitchMonoSynth::applyControllerModulation (int numSamples, bool perPartToo) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    // Cleared first, so the MidiFine modulation of this block starts from zero; the voiceFine
    // buffers are not cleared here.
    std::fill (fineBuffer.data.get(), fineBuffer.data.get() + n, 0.0f);

    for (size_t s = 0; s < controllerSlots.size(); ++s)
    {
        const auto& routing = controllerRoutings[s];
        const auto* source = routing.modWheel ? modWheel : getSource (routing.source);
        applySlot (controllerSlots[s], routing.amountIndex, source, controllerDestinations, routing.modWheel, n, perPartToo);
    }

    for (size_t s = 0; s < sequencerSlots.size(); ++s)
        applySlot (sequencerSlots[s], sequencerAmounts[s], sequencerOutput.data.get(), sequencerDestinations, false, n, perPartToo);
}

void PitchMonoSynth::renderSequencer (int numSamples) noexcept
{
    // Zeroed first, so an off sequencer outputs silence.
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    std::fill (sequencerOutput.data.get(), sequencerOutput.data.get() + n, 0.0f);

    // Off, the sequencer gives silence and keeps no time: only the changes handed over are
    // taken, and the gate's last sample, from which a rise at the next block's start is found.
    if (! sequencerStage->on.load (std::memory_order_relaxed))
    {
        sequencerStage->takeParameterChanges();

        if (n > 0)
            previousGate = signals->gate.buffer.data[n - 1];

        return;
    }

    // Read from copy 0, not from this part's copy.
    const auto* stepsPerBeat = parameterBuffers != nullptr ? parameterBuffers->getBuffer (0, ParameterIndex::SequencerStepsPerBeat) : nullptr;
    const auto* randomness = parameterBuffers != nullptr ? parameterBuffers->getBuffer (0, ParameterIndex::SequencerRandomness) : nullptr;
    // A single value; the sequencer is handed its address when no buffer exists.
    const auto stepsFallback = defaultStepsPerBeat;

    // Must run before render, which takes the rises as restarts.
    findGateRises (n);
    sequencerStage->render (sequencerOutput.data.get(),
                            n,
                            static_cast<int> (transportOffset),
                            stepsPerBeat != nullptr ? stepsPerBeat : &stepsFallback,
                            signals->noteStarts.data.get(),
                            gateRises.data.get(),
                            randomness);
}

void PitchMonoSynth::findGateRises (int numSamples) noexcept
{
    const auto* gate = signals->gate.buffer.data.get();
    auto* rises = gateRises.data.get();
    auto previous = previousGate;

    for (int i = 0; i < numSamples; ++i)
    {
        // Only a step from exactly 0 to exactly 1 counts: 0, then 0.5, then 1 marks no rise.
        rises[i] = gate[i] == 1.0f && previous == 0.0f ? 1.0f : 0.0f;
        previous = gate[i];
    }

    previousGate = previous;
}

void PitchMonoSynth::renderLfo (int lfoIndex, int numSamples) noexcept
{
    // An out-of-range index is clamped to the nearest LFO.
    const auto k = static_cast<size_t> (std::clamp (lfoIndex, 0, numLfos - 1));
    const auto& indices = lfoIndices[k];

    VarnokDSP::Lfo2Parameters parameters;
    parameters.freeRate = ownValue (indices.freeRate);
    parameters.syncRate = ownValue (indices.syncRate);
    parameters.timeOffset = ownValue (indices.timeOffset);
    parameters.noteStarts = signals->noteStarts.data.get();
    parameters.timeShape = ownValue (indices.timeShape);
    parameters.smoothing = ownValue (indices.smooth);

    lfos[k]->process (lfoOutputs[k].data.get(), static_cast<unsigned> (std::clamp (numSamples, 0, maxBlockSize)), 0, parameters);
}

void PitchMonoSynth::applyLfoModulation (int lfoIndex, int slotIndex, int numSamples) noexcept
{
    const auto k = static_cast<size_t> (std::clamp (lfoIndex, 0, numLfos - 1));
    const auto s = static_cast<size_t> (std::clamp (slotIndex, 0, 1));
    const auto amount = s == 0 ? lfoIndices[k].amount1 : lfoIndices[k].amount2;
    const auto kind = k == 0 ? lfo1Destinations : lfo2Destinations;
    // Slots are stored two per LFO: LFO 1, slot 1 is lfoSlots[3].
    applySlot (lfoSlots[k * 2 + s], amount, lfoOutputs[k].data.get(), kind, false, numSamples);
}

void PitchMonoSynth::updateTransport (const TransportPosition& position, const TransportState& state, int64_t sampleOffset) noexcept
{
    // renderSequencer passes this offset to the sequencer.
    transportOffset = sampleOffset;

    for (auto& lfo : lfos)
        lfo->setTransport (position.tempo, state.isPlaying, position.ppqPosition, sampleOffset);
}

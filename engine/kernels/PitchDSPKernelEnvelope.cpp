// The envelope follower: where its two slots may aim, once for the whole instance and once
// per MIDI-played part, and how it runs over the aligned dry input each block.

#include "engine/kernels/PitchDSPKernel.h"

#include "core/parameters/ModulationDestination.h"
#include "engine/kernels/ParameterValues.h"

#include <algorithm>

using ParameterValues::isOn;
using ParameterValues::rounded;

namespace
{
// Name of the envelope destination that reaches each MIDI-played part's own fine-tuning buffer; it
// is matched against destination names here and in bindEnvelopeFineTuning.
constexpr const char* midiFineDestinationName = "MidiFine";
} // namespace

// Binds each named destination to its host parameter's buffer in parameterBuffers, then builds one
// copy of the whole list per MIDI-played part. A destination whose name matches no host parameter
// is left as it was and is not bound.
void PitchDSPKernel::buildEnvelopeDestinations()
{
    for (auto& destination : envelopeDestinations)
    {
        // The fine tunings have no parameter: they modulate the poly synth's buffers, whose
        // addresses are taken at every preparation.
        if (destination.name == midiFineDestinationName || harmonyFinePart (destination.name) >= 0)
            continue;

        const auto& hosts = parameterList->hostParameters;
        const auto found = std::find_if (hosts.begin(), hosts.end(), [&destination] (const auto* p)
                                         { return p->id == destination.name; });

        if (found == hosts.end())
            continue;

        auto* p = *found;
        // Makes sure the parameter's buffer entry exists before it is bound and before its copy
        // count is read below.
        parameterBuffers->ensureIndex (static_cast<uint64_t> (p->index));
        bindModulationDestination (envelopeDestinations, p);
        destination.bufferList = parameterBuffers.get();
        destination.copyIndex = 0;
        // A parameter whose entry holds more than one copy has a value per MIDI-played part, so
        // the envelope must write each part's copy rather than copy 0 alone.
        destination.perPart = parameterBuffers->getEntry (static_cast<uint64_t> (p->index))->copyCount > 1;
    }

    // The follower is one source for all MIDI-played parts, and each of them reads its own
    // copy of a per-part setting.
    for (size_t part = 0; part < partEnvelopeDestinations.size(); ++part)
    {
        auto& list = partEnvelopeDestinations[part];
        // Copies the whole list, bindings included, so this loop needs the first one to have
        // finished; it also replaces any fine-tuning buffers bound earlier into the part lists.
        list = envelopeDestinations;

        for (auto& destination : list)
            if (destination.perPart)
                destination.copyIndex = static_cast<int64_t> (part);
    }
}

// Points the fine-tuning destinations straight at the poly synth's buffers: harmony fines at the
// shared voice buffers in both lists, MidiFine at each part's own slot buffer in the part lists
// only. Because buildEnvelopeDestinations overwrites the part lists, this must run after it.
void PitchDSPKernel::bindEnvelopeFineTuning()
{
    for (auto& destination : envelopeDestinations)
        if (const auto part = harmonyFinePart (destination.name); part >= 0)
            destination.directBuffer = polySynth->voiceFineBuffers[static_cast<size_t> (part)].data.get();

    // Parts beyond the number of poly synth slots get no fine buffer.
    for (size_t part = 0; part < partEnvelopeDestinations.size() && part < polySynth->slots.size(); ++part)
        for (auto& destination : partEnvelopeDestinations[part])
        {
            if (destination.name == midiFineDestinationName)
                destination.directBuffer = polySynth->slots[part]->getFineBuffer();
            else if (const auto harmony = harmonyFinePart (destination.name); harmony >= 0)
                destination.directBuffer = polySynth->voiceFineBuffers[static_cast<size_t> (harmony)].data.get();
        }
}

// Returns the zero-based harmony part named by a fine destination, or -1: Voice3Fine gives 2, and
// any name outside Voice1Fine up to the last harmony part's gives -1.
int PitchDSPKernel::harmonyFinePart (const std::string& name)
{
    for (int part = 0; part < numHarmonyParts; ++part)
        if (name == "Voice" + std::to_string (part + 1) + "Fine")
            return part;

    return -1;
}

// Runs the follower on a copy of the block's dry input, gain first and then attack and release
// smoothing, and sends the result through each of the envelope's slots.
void PitchDSPKernel::processEnvelopeFollower (const float* input, int n) noexcept
{
    auto* envelope = envelopeBuffer.data.get();
    // The gain and follower work in place on envelopeBuffer, so the input itself is never written.
    std::copy (input, input + n, envelope);

    auto& buffers = *parameterBuffers;
    const auto valueOf = [&buffers] (int index)
    {
        auto* buffer = buffers.getBuffer (0, static_cast<uint64_t> (index));
        return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
    };

    GainParameters gain;
    gain.gainDbBuffer = buffers.getBuffer (0, ParameterIndex::EnvelopeGain);
    gain.perSample = gain.gainDbBuffer != nullptr;
    envelopeGain->process (envelope, static_cast<unsigned> (n), gain);

    EnvelopeFollowerParameters follower;
    follower.attackMs = valueOf (ParameterIndex::EnvelopeAttack);
    follower.releaseMs = valueOf (ParameterIndex::EnvelopeRelease);
    // The follower's own amount is fixed at 1; each slot scales the envelope by its own amount
    // buffer instead.
    follower.amount = ValueOrBuffer{ 1.0f, nullptr, false };
    envelopeFollower->process (envelope, static_cast<unsigned> (n), 0, follower);

    // One amount parameter per slot; k below indexes this array and envelopeDestinationPositions
    // together.
    constexpr int amountIndices[2] = { ParameterIndex::EnvelopeAmount1, ParameterIndex::EnvelopeAmount2 };

    for (size_t k = 0; k < envelopeSlots.size(); ++k)
    {
        auto& slot = envelopeSlots[k];
        // The position is written by reactToEnvelopeSetting, possibly from another thread, and is
        // read once per block.
        slot.destination = envelopeDestinationPositions[k].load (std::memory_order_relaxed);
        slot.amount = buffers.getBuffer (0, static_cast<uint64_t> (amountIndices[k]));

        // A position of 0 or below, one at or past the end of the destination list, or a missing
        // amount buffer leaves the slot idle for this block.
        if (slot.destination <= 0 || static_cast<size_t> (slot.destination) >= envelopeDestinations.size() || slot.amount == nullptr)
            continue;

        // A destination with a value per part is driven through each part's own list, so each
        // part's copy receives the envelope; the others share the instance list.
        if (envelopeDestinations[static_cast<size_t> (slot.destination)].perPart)
            applyToMidiParts (slot, envelope, n);
        else
            slot.apply (static_cast<uint64_t> (n), envelope, workBuffer.data.get(), envelopeDestinations, true, 1.0f);
    }
}

void PitchDSPKernel::applyToMidiParts (const ModulationSlot& slot, const float* envelope, int n) noexcept
{
    // As the controllers do: every part that sounds, and the one whose values the editor
    // shows. The others are not worked on, and their copies are not even filled.
    for (size_t part = 0; part < partEnvelopeDestinations.size() && part < polySynth->slots.size(); ++part)
    {
        const auto& voice = *polySynth->slots[part];

        if (voice.active || voice.index == polySynth->displayedSlot)
            slot.apply (static_cast<uint64_t> (n), envelope, workBuffer.data.get(), partEnvelopeDestinations[part], true, 1.0f);
    }
}

// Returns true when the parameter belongs to the envelope, so parameterChanged stops looking;
// false hands it on.
bool PitchDSPKernel::reactToEnvelopeSetting (int parameterIndex, float value) noexcept
{
    switch (parameterIndex)
    {
        case ParameterIndex::EnvelopeState:
            envelopeFollowerOn.store (isOn (value), std::memory_order_relaxed);

            // Switching off asks for a clear with release ordering, so a thread that sees the flag
            // with an acquire load also sees the state stored above.
            if (! isOn (value))
                envelopeClearPending.store (true, std::memory_order_release);

            return true;
        case ParameterIndex::EnvelopeDestination1: envelopeDestinationPositions[0].store (rounded (value), std::memory_order_relaxed); return true;
        case ParameterIndex::EnvelopeDestination2: envelopeDestinationPositions[1].store (rounded (value), std::memory_order_relaxed); return true;
        default: return false;
    }
}

// The parts in the block: the harmony parts' switches and fades, the settings each voice slot
// is handed, the balance gains that follow each part's pan, the shifting of each channel
// with the sum of the MIDI-played parts, the mono fold-down and the copies on the part buses.

#include "engine/kernels/PitchDSPKernel.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

void PitchDSPKernel::followPartSwitches (int n) noexcept
{
    for (const auto& part : harmonyParts)
    {
        const auto p = static_cast<size_t> (part.slot);
        auto& slot = shifter->getSlot (part.slot);
        auto& level = partLevels[p];
        const auto on = partSwitches[p].load (std::memory_order_relaxed);

        // A part that has faded out, or that is switched off before anything of it was
        // heard, stops here: from now on it costs one check a block, and switched on again
        // it starts afresh, its first grains rising from silence.
        if (slot.isEnabled() && (level <= 0.0f || (! on && ! partRendered[p])))
        {
            slot.setEnabled (false);
            slot.requestReset();
        }

        if (on && ! slot.isEnabled())
        {
            slot.setEnabled (true);
            level = 1.0f;
        }

        partFading[p] = false;

        if (! slot.isEnabled())
            continue;

        // Switched off while sounding, it fades out over the bypass fade's length instead of
        // stopping mid-waveform; switched on again meanwhile, it fades back in.
        partRendered[p] = true;
        const auto target = on ? 1.0f : 0.0f;

        if (level == target)
            continue;

        partFading[p] = true;
        auto* levels = partFades[p].data.get();

        for (int i = 0; i < n; ++i)
        {
            level = target > level ? std::min (level + bypass.getStep(), target) : std::max (level - bypass.getStep(), target);
            levels[i] = level;
        }
    }
}

void PitchDSPKernel::fillHarmonySettings (int n) noexcept
{
    auto& buffers = *parameterBuffers;
    const auto valueOf = [&buffers] (int index)
    {
        auto* buffer = buffers.getReadBuffer (0, static_cast<uint64_t> (index));
        return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
    };
    constexpr int stride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

    for (const auto& part : harmonyParts)
    {
        const auto offset = stride * part.slot;
        // A part that is off reads none of its settings, so none of its buffers is copied;
        // switched on again, it starts at its balance.
        if (! shifter->getSlot (part.slot).isEnabled())
        {
            balance.reset (part.slot);
            continue;
        }

        auto& record = shifterSettings[static_cast<size_t> (part.slot)];
        const auto transpose = shifter->getSlot (part.slot).getPitchShiftingMode() == ProductShifter::Voice::transposeMode;
        record.pitch = valueOf ((transpose ? ParameterIndex::Voice1Pitch : ParameterIndex::Voice1Note) + offset);
        record.formant = valueOf (ParameterIndex::Voice1Formant + offset);
        record.stereo = valueOf (ParameterIndex::Voice1Stereo + offset);
        record.quantizeSpeed = valueOf (ParameterIndex::QuantizeSpeed);
        record.fine = ValueOrBuffer{ 0.0f, polySynth->voiceFineBuffers[static_cast<size_t> (part.slot)].data.get(), true };
        // The chain's settings come as one value whenever they hold still over the block.
        record.postProcess.volume = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Volume + offset));
        record.postProcess.pan = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Pan + offset));
        balance.glide (part.slot, record.postProcess, n);
        record.postProcess.filter.control = buffers.getReadBuffer (0, static_cast<uint64_t> (ParameterIndex::Voice1Filter + offset));
        record.postProcess.delay = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Delay + offset));
        // The fade acts on everything the part sends: its own bus, the main mix and the meters.
        const auto fading = partFading[static_cast<size_t> (part.slot)];
        record.postProcess.amplitude = ValueOrBuffer{ 1.0f, fading ? partFades[static_cast<size_t> (part.slot)].data.get() : nullptr, fading };
        record.postProcess.assigned = true;
    }
}

void PitchDSPKernel::fillMidiPartSettings (int n) noexcept
{
    auto& buffers = *parameterBuffers;

    for (int i = 0; i < numMidiParts && static_cast<size_t> (i) < polySynth->slots.size(); ++i)
    {
        auto& voice = *polySynth->slots[static_cast<size_t> (i)];
        auto& slot = shifter->getSlot (numHarmonyParts + i);
        const auto sounding = voice.active;
        slot.setEnabled (sounding);

        if (partWasSounding[static_cast<size_t> (i)] && ! sounding)
            slot.requestReset();

        partWasSounding[static_cast<size_t> (i)] = sounding;

        // A silent part is not rendered: its settings stay unread, and unfetched; sounding
        // again, it starts at its balance.
        if (! sounding)
        {
            balance.reset (numHarmonyParts + i);
            continue;
        }

        // A note that rises from silence starts the part afresh at its own sample, as it
        // would had the part stopped in between, wherever the block began.
        for (size_t k = 0; k < voice.getNumFreshStarts(); ++k)
            slot.startAfreshAt (voice.getFreshStarts()[k].offset, voice.getFreshStarts()[k].silentFrom);

        const auto copy = static_cast<uint64_t> (i);
        const auto valueOf = [&buffers, copy] (int index)
        {
            auto* buffer = buffers.getReadBuffer (copy, static_cast<uint64_t> (index));
            return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
        };

        auto& record = shifterSettings[static_cast<size_t> (numHarmonyParts + i)];
        record.pitch = ValueOrBuffer{ 0.0f, voice.getPitchOut(), true };
        record.formant = valueOf (ParameterIndex::MidiFormant);
        record.stereo = valueOf (ParameterIndex::MidiStereo);
        auto* quantize = buffers.getReadBuffer (0, static_cast<uint64_t> (ParameterIndex::QuantizeSpeed));
        record.quantizeSpeed = ValueOrBuffer{ 0.0f, quantize, quantize != nullptr };
        record.fine = ValueOrBuffer{ 0.0f, voice.getFineBuffer(), true };
        record.postProcess.volume = buffers.getReadSetting (copy, ParameterIndex::MidiVolume);
        record.postProcess.pan = buffers.getReadSetting (copy, ParameterIndex::MidiPan);
        balance.glide (numHarmonyParts + i, record.postProcess, n);
        record.postProcess.filter.control = buffers.getReadBuffer (copy, static_cast<uint64_t> (ParameterIndex::MidiFilter));
        record.postProcess.delay = buffers.getReadSetting (copy, ParameterIndex::MidiDelay);
        auto* envelope = voice.getEnvelope();
        record.postProcess.amplitude = ValueOrBuffer{ 1.0f, envelope, envelope != nullptr };
        auto* leaving = voice.getLeavingEnvelope();
        record.postProcess.leavingAmplitude = ValueOrBuffer{ 1.0f, leaving, leaving != nullptr };
        record.postProcess.hasLeavingAmplitude = true;
        record.postProcess.assigned = true;
    }
}

void PitchDSPKernel::shiftChannel (int c, int n, int startSample) noexcept
{
    auto* work = workBuffer.data.get();

    if (const auto* in = inputChannel (c))
        std::copy (in + startSample, in + startSample + n, work);
    else
        std::fill (work, work + n, 0.0f);

    shifter->process (work, static_cast<unsigned> (n), static_cast<unsigned> (c), shifterSettings);

    if (! midiPartsSounding)
        return;

    auto* sum = midiSums[static_cast<size_t> (c)].data.get();

    for (int slotIndex = numHarmonyParts; slotIndex < ProductShifter::numVoiceSlots; ++slotIndex)
    {
        const auto& slot = shifter->getSlot (slotIndex);

        if (! slot.isEnabled())
            continue;

        if (const auto* part = slot.getChannelOutput (c))
            for (int i = 0; i < n; ++i)
                sum[i] += part[i];
    }
}

void PitchDSPKernel::foldPartsToMono (int n) noexcept
{
    auto* mono = workBuffer.data.get();
    std::fill (mono, mono + n, 0.0f);

    for (int slotIndex = 0; slotIndex < ProductShifter::numVoiceSlots; ++slotIndex)
    {
        const auto& slot = shifter->getSlot (slotIndex);
        const auto* left = slot.getChannelOutput (0);
        const auto* right = slot.getChannelOutput (1);

        if (slot.isEnabled() && left != nullptr && right != nullptr)
            addBalancedFoldDown (left, right, shifterSettings[static_cast<size_t> (slotIndex)].postProcess, mono, static_cast<unsigned> (n));
    }
}

void PitchDSPKernel::copyPartOutputs (int bus, int n, int startSample) noexcept
{
    const auto outputs = outputsOf (bus);

    // Each channel is either a copy of what it carries or cleared, written once.
    for (int c = 0; c < outputs.numChannels; ++c)
    {
        auto* out = outputs.channel (c);

        if (out == nullptr)
            continue;

        const float* source = nullptr;
        const auto rendered = ! bypass.isBypassedThroughout() && c < maxChannels;

        if (rendered && bus == allMidiBus && midiPartsSounding)
        {
            source = midiSums[static_cast<size_t> (c)].data.get();
        }
        else if (rendered && bus >= 1 && bus < allMidiBus)
        {
            const auto& slot = shifter->getSlot (bus - 1);
            source = slot.isEnabled() ? slot.getChannelOutput (c) : nullptr;
        }

        if (source == nullptr)
        {
            std::fill (out + startSample, out + startSample + n, 0.0f);
            continue;
        }

        std::copy (source, source + n, out + startSample);

        if (bypass.isFading())
            VectorOps::multiply (out + startSample, bypass.getLevels(), out + startSample, static_cast<size_t> (n));
    }
}

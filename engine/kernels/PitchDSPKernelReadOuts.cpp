// The read-outs the editor shows: the parts' meters and levels, written once a block.

#include "engine/kernels/PitchDSPKernel.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The level read-outs of the harmony parts, in part order. */
constexpr int partMeterIndices[PitchDSPKernel::numHarmonyParts] = { ParameterIndex::Voice1Meter, ParameterIndex::Voice2Meter, ParameterIndex::Voice3Meter, ParameterIndex::Voice4Meter };
} // namespace

// The write is dropped without notice when the index has no display storage or no parameter entry,
// or when the position lies outside that entry's displayValueCount. Callers can therefore pass
// slot or channel numbers beyond a read-out's size, and those writes are simply ignored. Each
// value is a relaxed atomic store, so one read-out carries no ordering against another.
void PitchDSPKernel::setDisplay (int index, int position, float value) noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= displayValues.size() || displayValues[static_cast<size_t> (index)] == nullptr)
        return;

    const auto* entry = parameterList->getEntry (index);

    if (entry == nullptr || position < 0 || position >= entry->displayValueCount)
        return;

    displayValues[static_cast<size_t> (index)][static_cast<size_t> (position)].store (value, std::memory_order_relaxed);
}

// Does nothing while the editor is closed. Otherwise it publishes the parameter display values,
// then writes each voice slot's six controller feedbacks at the slot's position, the first eight
// slots' LEDs, each channel's part and MIDI meters, and last the LFO, envelope and sequencer
// read-outs.
void PitchDSPKernel::writeReadOuts (int n) noexcept
{
    if (! editorOpen.load (std::memory_order_relaxed))
        return;

    publishDisplayValues (parameterBuffers.get(), modulatedParameters);
    setDisplay (ParameterIndex::ModWheelFeedback, 0, modWheel);

    static constexpr std::pair<int, MonoSynth::Source> feedbacks[] = {
        { ParameterIndex::PressureFeedback, MonoSynth::pressureSource },
        { ParameterIndex::SlideFeedback, MonoSynth::slideSource },
        { ParameterIndex::NoteOnVelocityFeedback, MonoSynth::noteOnVelocitySource },
        { ParameterIndex::NoteOffVelocityFeedback, MonoSynth::noteOffVelocitySource },
        { ParameterIndex::KeyboardFeedback, MonoSynth::keyboardSource },
        { ParameterIndex::DispatchFeedback, MonoSynth::dispatchSource },
    };
    // Shown for every feedback of a slot that is not active, in place of the source's value.
    constexpr float notSounding = -2.0f;
    constexpr int numLeds = 8;
    constexpr float ledExponent = 0.1f;

    for (size_t i = 0; i < polySynth->slots.size(); ++i)
    {
        const auto& voice = *polySynth->slots[i];

        for (const auto& [index, source] : feedbacks)
            setDisplay (index, static_cast<int> (i), voice.active ? voice.getSource (source)[0] : notSounding);

        // The envelope is floored at zero, because a fractional power of a negative number is not
        // a number. It is then raised to the power 0.1 so that low levels still light the LED:
        // 0.01 gives about 0.63.
        if (static_cast<int> (i) < numLeds)
            setDisplay (ParameterIndex::MidiLEDs, static_cast<int> (i), std::pow (std::max (polySynth->slots[i]->getEnvelope()[0], 0.0f), ledExponent));
    }

    // One default parameter set serves every meter call below.
    const ProcessBlockParameters none{};

    for (int c = 0; c < maxChannels; ++c)
    {
        for (int part = 0; part < numHarmonyParts; ++part)
        {
            const auto& slot = shifter->getSlot (part);
            const auto* output = slot.getChannelOutput (c);
            // A disabled part, or a part with no output on this channel, reads zero.
            auto level = 0.0f;

            if (slot.isEnabled() && output != nullptr)
            {
                // The meter reads its input only, never writes it.
                meters[static_cast<size_t> (part)]->process (const_cast<float*> (output), static_cast<unsigned> (n), static_cast<unsigned> (c), none);
                level = meters[static_cast<size_t> (part)]->getLevel (c);
            }

            setDisplay (partMeterIndices[part], c, level);
        }

        // The last meter belongs to the MIDI part and is fed from that channel's MIDI sum.
        meters.back()->process (midiSums[static_cast<size_t> (c)].data.get(), static_cast<unsigned> (n), static_cast<unsigned> (c), none);
        setDisplay (ParameterIndex::MidiMeter, c, meters.back()->getLevel (c));
    }

    setDisplay (ParameterIndex::Lfo1Meter, 0, polySynth->lfoShared[0].meter.load (std::memory_order_relaxed));
    setDisplay (ParameterIndex::Lfo2Meter, 0, polySynth->lfoShared[1].meter.load (std::memory_order_relaxed));
    // Shows the complement of the envelope buffer's first sample, so 0.25 reads as 0.75.
    setDisplay (ParameterIndex::EnvelopeMeter, 0, 1.0f - envelopeBuffer.data[0]);
    // Position 0 holds the sequencer's position and position 1 its value.
    setDisplay (ParameterIndex::SequencerFeedback, 0, polySynth->getSequencerPosition());
    setDisplay (ParameterIndex::SequencerFeedback, 1, polySynth->getSequencerValue());
}

void PitchDSPKernel::clearMeterReadOuts() noexcept
{
    // Nothing sounds from the parts while bypassed, and the meters say so.
    if (! editorOpen.load (std::memory_order_relaxed))
        return;

    // Only the part meters and the MIDI meter are zeroed; the LFO, envelope, LED and feedback
    // read-outs keep their last values.
    for (int c = 0; c < maxChannels; ++c)
    {
        for (const auto index : partMeterIndices)
            setDisplay (index, c, 0.0f);

        setDisplay (ParameterIndex::MidiMeter, c, 0.0f);
    }
}

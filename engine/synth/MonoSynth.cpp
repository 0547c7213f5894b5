#include "engine/synth/MonoSynth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float millisecondsToSeconds = 0.001f;
constexpr float fullVelocityCurve = 100.0f;
constexpr float percent = 0.01f;
} // namespace

const float* ChannelControllerFrames::get (ChannelRampSet::Controller controller, int channel) const noexcept
{
    const auto c = static_cast<size_t> (std::clamp (channel, 0, ChannelRampSet::numChannels - 1));
    return values[static_cast<size_t> (controller)][c];
}

//==============================================================================
MonoSynth::MonoSynth()
    : signals (std::make_unique<SlotSignals>())
    , glideRamp (std::make_unique<LinearRamp> (0.0f))
{
    pendingNotes.reserve (maxPendingNotes);
    gateSteps.resize (maxPendingNotes);
    noteValueJumps.resize (maxPendingNotes);
    velocitySteps.resize (maxPendingNotes);
    pitchSteps.resize (maxPendingNotes);
    currentNote.note = initialNote;
    currentNote.velocity = 0;
}

MonoSynth::~MonoSynth() = default;

void MonoSynth::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
}

void MonoSynth::setup (int64_t slotIndex, ParameterBufferList* buffers)
{
    index = slotIndex;
    parameterBuffers = buffers;
}

void MonoSynth::queueNote (const HeldNote& event) noexcept
{
    if (pendingNotes.size() < maxPendingNotes)
    {
        pendingNotes.push_back (event);
        return;
    }

    // A full queue only happens under a flood of events; losing a note-on is harmless,
    // losing a note-off would leave the gate on.
    if (event.velocity == 0)
        pendingNotes.back() = event;
}

void MonoSynth::forgetNotes() noexcept
{
    clearNoteState();
    triggeredOrder = 0;
    glideOriginKnown = false;
    signals->gate.lastValue = 0.0f;
    signals->velocity.lastValue = 0.0f;
}

void MonoSynth::clearNoteState() noexcept
{
    pendingNotes.clear();
    currentNote.velocity = 0;
}

void MonoSynth::fillSources (int start, int count, int sourceChannel) noexcept
{
    if (count <= 0)
        return;

    const auto from = static_cast<size_t> (start);
    const auto n = static_cast<size_t> (count);
    auto* noteOn = getSource (noteOnVelocitySource) + from;
    const auto* velocity = signals->velocity.buffer.data.get();
    const auto curveAmount = velocityCurve.amount * percent;

    // The velocity signal still holds the previous block, read from its start.
    if (velocityCurve.amount == fullVelocityCurve)
        std::copy (velocity, velocity + n, noteOn);
    else
        for (size_t i = 0; i < n; ++i)
            noteOn[i] = 1.0f - curveAmount * (1.0f - velocity[i]);

    std::fill (getSource (keyboardSource) + from, getSource (keyboardSource) + from + n, lastKeyPosition);
    std::fill (getSource (dispatchSource) + from, getSource (dispatchSource) + from + n, lastDispatchValue);

    const auto copyChannel = [this, from, n, sourceChannel] (ChannelRampSet::Controller controller, float* destination)
    {
        const auto* values = channelFrames->get (controller, sourceChannel);

        if (values != nullptr)
            std::copy (values + from, values + from + n, destination + from);
        else
            std::fill (destination + from, destination + from + n, 0.0f);
    };

    copyChannel (ChannelRampSet::Controller::releaseVelocity, getSource (noteOffVelocitySource));
    copyChannel (ChannelRampSet::Controller::channelPitchBend, channelPitchBend.data.get());
    copyChannel (ChannelRampSet::Controller::pressure, getSource (pressureSource));
    copyChannel (ChannelRampSet::Controller::slide, getSource (slideSource));
}

void MonoSynth::restFor (int numSamples) noexcept
{
    if (! glideRamp->isAtRest())
        restedSamples += static_cast<uint64_t> (std::max (numSamples, 0));
}

void MonoSynth::catchUpGlide() noexcept
{
    // The glide moves on by the whole rest at once, whatever its length; once it has reached
    // its note, the rest of the time changes nothing.
    if (restedSamples > 0 && ! glideRamp->isAtRest())
    {
        glideRamp->restart (glideLength);
        glideRamp->skip (restedSamples);
    }

    restedSamples = 0;
}

void MonoSynth::renderSegment (int start, int count) noexcept
{
    glideRamp->restart (glideLength);

    if (count <= 0)
        return;

    bool changed = false;
    const auto* glide = glideRamp->render (static_cast<uint64_t> (count), changed);
    std::copy (glide, glide + count, signals->pitch.data.get() + start);
}

void MonoSynth::renderPitch (int numSamples, const float* glideTimes, const float* bend) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    int previousOffset = 0;

    for (size_t i = 0; i < numPitchSteps; ++i)
    {
        const auto offset = std::clamp (pitchSteps[i].offset, 0, std::max (n - 1, 0));

        // Before its first note a slot holds that note's pitch already, so that the part is
        // never asked, even unheard ahead of the note, for a pitch it was not given.
        if (! glideOriginKnown && pitchSteps[i].startsNote)
        {
            glideLength = 0;
            glideRamp->postTarget (pitchSteps[i].note);
        }

        renderSegment (previousOffset, offset - previousOffset);

        // The glide a note starts with is the one in force where it starts, modulation
        // included. A note glides only from a note the slot has played: the slot's first
        // note, or the first after it forgot its notes, starts at its own pitch.
        const auto milliseconds = glideTimes != nullptr && glideOriginKnown ? static_cast<double> (glideTimes[offset]) : 0.0;
        const auto length = std::floor (std::max (0.0, milliseconds) * sampleRate * millisecondsToSeconds);
        glideLength = static_cast<uint64_t> (std::min (length, static_cast<double> (LinearRamp::maxRampLength)));
        glideRamp->postTarget (pitchSteps[i].note);
        glideOriginKnown = glideOriginKnown || pitchSteps[i].startsNote;
        previousOffset = offset;
    }

    numPitchSteps = 0;
    renderSegment (previousOffset, n - previousOffset);

    auto* pitch = signals->pitch.data.get();
    const auto* channelBend = channelPitchBend.data.get();

    for (int i = 0; i < n; ++i)
        pitch[i] += channelBend[i] + (bend != nullptr ? bend[i] : 0.0f);
}

void MonoSynth::writeSteps (StepSignal& signal, const Step* steps, size_t numSteps, int numSamples) noexcept
{
    auto* buffer = signal.buffer.data.get();
    std::fill (buffer, buffer + numSamples, signal.lastValue);

    for (size_t i = 0; i < numSteps; ++i)
    {
        std::fill (buffer + steps[i].offset, buffer + numSamples, steps[i].value);
        signal.lastValue = steps[i].value;
    }
}

void MonoSynth::NoteValueGlide::apply (float* samples, int numSamples, int length, const int* jumps, size_t numJumps) noexcept
{
    size_t jump = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto next = samples[i];
        const auto jumpsHere = jump < numJumps && jumps[jump] == i;

        if (jumpsHere)
            ++jump;

        if (jumpsHere || length <= 0)
        {
            value = target = next;
            remaining = 0;
        }
        else if (next != target)
        {
            target = next;
            remaining = length;
            step = (target - value) / static_cast<float> (length);
        }

        if (remaining > 0)
        {
            --remaining;
            value = remaining > 0 ? value + step : target;
        }

        samples[i] = value;
    }
}

void MonoSynth::glideNoteValues (int numSamples) noexcept
{
    const auto length = static_cast<int> (std::floor (sampleRate * noteValueGlideSeconds));
    const Source glided[] = { keyboardSource, dispatchSource, noteOnVelocitySource };

    for (size_t k = 0; k < noteValueGlides.size(); ++k)
        noteValueGlides[k].apply (getSource (glided[k]), numSamples, length, noteValueJumps.data(), numNoteValueJumps);
}

void MonoSynth::renderNotes (int numSamples) noexcept
{
    const auto n = std::clamp (numSamples, 0, maxBlockSize);
    // A note that starts the part from silence takes its note values at once; under a
    // sounding note they glide.
    auto silent = signals->gate.lastValue == 0.0f && isEnvelopeIdle();
    auto jumpAt = silent ? 0 : -1;
    startFromSilence = -1;
    numNoteValueJumps = 0;

    if (channelFrames != nullptr)
        fillSources (0, n, channel);

    size_t consumed = 0;
    size_t numSteps = 0;
    numPitchSteps = 0;

    for (; consumed < pendingNotes.size(); ++consumed)
    {
        auto& event = pendingNotes[consumed];

        // An event at the block's end or later belongs to a later block. Carrying the one at
        // exactly the end keeps its note start inside the next block's samples.
        if (event.offset >= n)
        {
            event.offset -= n;
            break;
        }

        auto v = static_cast<float> (event.velocity) * midiDataScale;

        if (event.velocity == 0)
        {
            v = lastVelocity;
        }
        else
        {
            lastDispatchValue = event.dispatchValue;
            lastKeyPosition = event.keyPosition;
        }

        const auto offset = std::max (event.offset, 0);

        if (channelFrames != nullptr)
            fillSources (offset, n - offset, event.channel);

        if (silent && event.velocity != 0)
        {
            jumpAt = offset;
            startFromSilence = offset;
            silent = false;
        }
        else if (event.velocity != 0 && offset > 0 && numNoteValueJumps < noteValueJumps.size())
        {
            // Weighed once the block's gate is known.
            noteValueJumps[numNoteValueJumps++] = offset;
        }

        if (event.velocity != 0 && event.order != triggeredOrder)
        {
            signals->noteStarts.data[offset] = 1.0f;
            triggeredOrder = event.order;
        }

        gateSteps[numSteps] = { offset, event.velocity != 0 ? 1.0f : 0.0f };
        velocitySteps[numSteps] = { offset, v };
        ++numSteps;

        pitchSteps[numPitchSteps] = { offset, static_cast<float> (event.note), event.velocity != 0 };
        ++numPitchSteps;

        lastVelocity = v;
    }

    pendingNotes.erase (pendingNotes.begin(), pendingNotes.begin() + static_cast<std::ptrdiff_t> (consumed));

    writeSteps (signals->gate, gateSteps.data(), numSteps, n);
    writeSteps (signals->velocity, velocitySteps.data(), numSteps, n);

    if (channelFrames != nullptr)
    {
        findNoteValueJumps (jumpAt);
        glideNoteValues (n);
    }
    else
    {
        numNoteValueJumps = 0;
    }
}

void MonoSynth::findNoteValueJumps (int jumpAt) noexcept
{
    // A later note of the block that rises from silence, its gate off before it and the
    // envelope at rest, takes its values at once too, as it does where a block begins in that
    // silence: the part sounds the same wherever the host's blocks begin.
    const auto* gate = signals->gate.buffer.data.get();
    size_t kept = 0;
    auto last = jumpAt;

    for (size_t i = 0; i < numNoteValueJumps; ++i)
    {
        const auto offset = noteValueJumps[i];

        if (offset > last && gate[offset - 1] == 0.0f && isEnvelopeIdleAt (offset))
        {
            noteValueJumps[kept++] = offset;
            last = offset;
        }
    }

    numNoteValueJumps = kept;

    if (jumpAt >= 0 && numNoteValueJumps < noteValueJumps.size())
    {
        std::copy_backward (noteValueJumps.begin(), noteValueJumps.begin() + static_cast<std::ptrdiff_t> (numNoteValueJumps), noteValueJumps.begin() + static_cast<std::ptrdiff_t> (numNoteValueJumps + 1));
        noteValueJumps[0] = jumpAt;
        ++numNoteValueJumps;
    }
}

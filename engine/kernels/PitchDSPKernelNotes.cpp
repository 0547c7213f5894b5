// The held notes: the arpeggiator's stage, the MIDI hooks that hand the notes to the poly
// synth, and the dispatch value each added note carries.

#include "engine/kernels/PitchDSPKernel.h"

#include "core/parameters/CurveBend.h"
#include "core/processing/TimeUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float dispatchStepSize = 0.125f;
constexpr int lastDispatchStep = PitchDSPKernel::numDispatchSteps - 1;

constexpr float defaultArpSyncRate = 1.0f;
constexpr float defaultArpFreeRateMs = 250.0f;
constexpr double quarterNotesPerBar = 4.0;
constexpr double quarterOfABar = 0.25;
constexpr float grooveCentre = 50.0f;
constexpr float grooveScale = 2.0f / 100.0f;
constexpr double maxChance = 100.0;

enum DispatchModes : int
{
    divergeMode = 0,
    convergeMode = 1,
    randomMode = 2
};

enum ArpRateModes : int
{
    freeRateMode = 0,
    syncRateMode = 1,
    beatRateMode = 2
};
} // namespace

void PitchDSPKernel::setArpeggioTiming() noexcept
{
    const auto* syncRateBuffer = parameterBuffers->getReadBuffer (0, ParameterIndex::ArpSyncRate);
    const auto* freeRateBuffer = parameterBuffers->getReadBuffer (0, ParameterIndex::ArpFreeRate);
    const auto* chanceBuffer = parameterBuffers->getReadBuffer (0, ParameterIndex::ArpChance);
    const auto* grooveBuffer = parameterBuffers->getReadBuffer (0, ParameterIndex::ArpGroove);

    const auto r = syncRateBuffer != nullptr ? syncRateBuffer[0] : defaultArpSyncRate;
    const auto freeRate = freeRateBuffer != nullptr ? freeRateBuffer[0] : defaultArpFreeRateMs;
    const auto mode = arpStage->rateMode.load (std::memory_order_relaxed);
    const auto syncedLength = static_cast<float> (TimeUnits::secondsPerMinute / tempo * TimeUnits::millisecondsPerSecond * quarterNotesPerBar * static_cast<double> (r));
    const auto stepMs = mode == freeRateMode ? freeRate : syncedLength;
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
    clock.swing = grooveBuffer != nullptr ? static_cast<double> ((grooveBuffer[0] - grooveCentre) * grooveScale) : 0.0;
}

void PitchDSPKernel::renderArpeggiator (int numSamples, int startSample) noexcept
{
    setArpeggioTiming();
    arpStage->process (numSamples, startSample);

    if (arpStage->on.load (std::memory_order_relaxed))
        polySynth->assignNotes (arpStage->arpeggiator->output);
}

int PitchDSPKernel::samplesBeforeNextStep (int numSamples, int startSample) noexcept
{
    if (! arpStage->on.load (std::memory_order_relaxed))
        return numSamples;

    // The parts are handed a step's note before the block renders, and which part is free
    // depends on how far those that let go have faded by then: a step inside the block
    // would find them as they were at its start. The timing is read as the last block left
    // the settings; the block's own render hands the same over unless they move.
    arpStage->updateTransport (transportPosition(), transportState());
    setArpeggioTiming();
    return arpStage->clock->nextStepWithin (numSamples, startSample);
}

void PitchDSPKernel::noteOn (int64_t)
{
    ++heldNoteCount;
}

void PitchDSPKernel::noteOff (int64_t)
{
    const auto n = heldNoteCount;
    // A note-off for a key that is not held must not drive the count below zero.
    heldNoteCount = std::max (n - 1, 0);
    dispatchStep = n <= 1 ? 0 : (dispatchStep - 1 < 0 ? lastDispatchStep : dispatchStep - 1);
}

void PitchDSPKernel::noteOffVelocityChanged (float)
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::releaseVelocity, releaseVelocity.data(), curves[noteOffVelocityCurve]);
}

void PitchDSPKernel::pitchBendChanged()
{
    polySynth->setPitchBend (pitchBend);
}

void PitchDSPKernel::channelPitchBendChanged()
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::channelPitchBend, channelPitchBend.data(), 0.0f);
}

void PitchDSPKernel::slideChanged()
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::slide, slide.data(), curves[slideCurve]);
}

void PitchDSPKernel::pressureChanged (float)
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::pressure, pressure.data(), curves[pressureCurve]);
}

void PitchDSPKernel::modWheelChanged()
{
    polySynth->setModWheel (applyCurve (modWheel, curves[modWheelCurve]));
}

void PitchDSPKernel::allSoundOff (int channel)
{
    polySynth->chokeChannel (channel, heldNotes);
}

void PitchDSPKernel::channelNoteStarts (int channel)
{
    // A controller that gives each note a channel of its own sends the note's bend just
    // before it: the note starts there rather than gliding from where the channel's last
    // note was bent. A channel holding notes glides as ever.
    polySynth->channelRamps->jumpToTarget (ChannelRampSet::Controller::channelPitchBend, channel);
}

void PitchDSPKernel::notesChanged()
{
    if (! prepared)
        return;

    if (arpStage->on.load (std::memory_order_relaxed))
    {
        arpStage->notesChanged (heldNotes, restartArpeggio);
        restartArpeggio = false;
        polySynth->assignNotes (arpStage->arpeggiator->output);
    }
    else
    {
        polySynth->assignNotes (heldNotes);
    }

    if (heldNotes.notes.empty())
    {
        restartArpeggio = true;
        dispatchStep = 0;
    }
}

float PitchDSPKernel::nextDispatchValue() noexcept
{
    const auto s = dispatchStep;
    auto value = 0.0f;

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
            value = (static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue) - 0.5f) * 2.0f;
            break;
        default: break;
    }

    dispatchStep = (s + 1) % numDispatchSteps;
    return std::clamp (value, -1.0f, 1.0f);
}

/*
 * Two step sequencers and the stage that drives them block by block. Sequencer holds the value of
 * the step a trigger picks until the next trigger. CurveSequencer moves a phase through each step,
 * shapes the output with the step's curve and crossfades at each step start. SequencerStage
 * applies parameter and mode changes posted through atomics, runs its clock to make beat triggers
 * and feeds triggers to the sequencer. CurveSequencerStage also splits a block wherever a gate
 * rises in Note Reset mode.
 */
#include "engine/midi/Sequencer.h"

#include "core/parameters/ParameterIndex.h"
#include "core/processing/TimeUnits.h"
#include "engine/midi/SafeConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
using TimeUnits::secondsPerMinute;
// Randomness is in percent: 50 scales the ±1 draw to ±0.5.
constexpr double percent = 100.0;
/** Crossfade length at a step start, in seconds. */
constexpr double smoothingSeconds = 0.001;
/** A step's random offset spans ± this. */
constexpr float randomSpan = 0.5f;
constexpr int defaultStepsPerBeat = 4;

// The values a step's curveType can hold after setStepCurve rounds it.
enum Curve : int
{
    flat = 0,
    linear = 1,
    rising = 2,
    falling = 3,
    sShaped = 4
};

/** 0 → 0, 1 → 1 along half a sine period, evaluated in single precision. */
float raisedCosine (float t) noexcept
{
    // sin(∓π/2) maps the ends exactly to 0 and 1; t = 0.5 gives 0.5 + 0.5·sin(0) = 0.5.
    constexpr auto pi = juce::MathConstants<float>::pi;
    return 0.5f + 0.5f * std::sin (pi * t - pi / 2.0f);
}

/** A steps-per-beat value the phase may use: not finite counts as 0, which holds the phase. */
double usable (double stepsPerBeat) noexcept
{
    return std::isfinite (stepsPerBeat) ? stepsPerBeat : 0.0;
}
} // namespace

//==============================================================================
Sequencer::Sequencer()
    : stepValues (static_cast<size_t> (maxSteps), 0.0f)
{
}

Sequencer::~Sequencer() = default;

int Sequencer::usableStepCount() const noexcept
{
    // The clamp means % steps never divides by zero and never indexes past maxSteps, whatever
    // stepCount holds.
    return std::clamp (stepCount, 1, maxSteps);
}

double Sequencer::beatsPerSample() const noexcept
{
    // At 120 BPM and 48 kHz, 120 / 60 / 48000 = 1/24000 beat per sample. A zero sample rate gives
    // infinity and a non-positive tempo gives 0 or less; both become 0, which freezes the
    // position.
    const double value = tempo / secondsPerMinute / sampleRate;
    return SafeConversions::isUsablePositive (value) ? value : 0.0;
}

float Sequencer::nextUnitRandom() noexcept
{
    return static_cast<float> (random->next()) / static_cast<float> (RandomSource::maxValue);
}

void Sequencer::process (const float* triggers, float* out, int count, int startOffset) noexcept
{
    std::fill (out, out + count, 0.0f);
    const double step = beatsPerSample();
    const int steps = usableStepCount();
    // Moves the position to the block's first sample before the per-sample advance.
    position += startOffset * step;

    for (int i = 0; i < count; ++i)
    {
        position += step;

        if (triggers[i] > 0.0f)
        {
            lastRandom = (nextUnitRandom() - 0.5f) * 2.0f * static_cast<float> (randomness / percent);

            if (synced)
            {
                // At 4 steps per beat and position 2.3 beats, floor(9.2) = 9, and with 8 steps 9 %
                // 8 = 1. A negative position gives a negative step, which outputs 0 below.
                currentStep = SafeConversions::floorSaturated<int> (usable (stepsPerBeat) * position) % steps;
            }
            else if (++triggerCounter >= triggersPerStep)
            {
                currentStep = (currentStep + 1) % steps;
                triggerCounter = 0;
            }

            // Between triggers output keeps its value, so out holds the last step value sample
            // after sample.
            output = currentStep < 0 ? 0.0f : stepValues[static_cast<size_t> (currentStep)] + lastRandom;
        }

        out[i] = output;
    }
}

void Sequencer::resetSteps() noexcept
{
    currentStep = resetStep;
    output = 0.0f;
    lastRandom = 0.0f;
    triggerCounter = 0;
}

//==============================================================================
CurveSequencer::CurveSequencer()
    : steps (static_cast<size_t> (maxSteps))
{
}

CurveSequencer::~CurveSequencer() = default;

void CurveSequencer::resetSteps() noexcept
{
    Sequencer::resetSteps();
    stepBeats = 0.0;
    // With samplesSinceStepStart and fadeFrom at 0, the next samples fade in from 0 unless a step
    // start sets fadeFrom first.
    samplesSinceStepStart = 0;
    fadeFrom = 0.0f;
}

void CurveSequencer::startStep() noexcept
{
    // A step beyond the steps in use can remain after the length shrank; it still names a step.
    if (currentStep < 0 || currentStep >= maxSteps)
        currentStep = 0;

    // The step after the last usable one wraps to 0, also when currentStep lies beyond a shortened
    // length.
    const int next = currentStep + 1 >= usableStepCount() ? 0 : currentStep + 1;
    const auto& current = steps[static_cast<size_t> (currentStep)];
    const auto& following = steps[static_cast<size_t> (next)];

    // Values are copied here, so a step edit takes effect from the next step start.
    nextValue = following.value.load (std::memory_order_relaxed);
    nextCurve = following.curveType.load (std::memory_order_relaxed);
    currentValue = current.value.load (std::memory_order_relaxed);
    currentCurve = current.curveType.load (std::memory_order_relaxed);

    fadeFrom = lastOutput;
    // The step starts with the random offset its predecessor was heading towards, so linear and
    // S-shaped curves meet at the boundary.
    currentRandom = nextRandom;
    nextRandom = (nextUnitRandom() - 0.5f) * 2.0f * randomSpan;
    samplesSinceStepStart = 0;
}

void CurveSequencer::handleTrigger (double usableStepsPerBeat) noexcept
{
    const int count = usableStepCount();

    if (synced)
    {
        // Position 2.3 beats at 4 steps per beat gives absoluteStep 9, from which advancePhase
        // measures the phase.
        absoluteStep = SafeConversions::floorSaturated<int> (position * usableStepsPerBeat);
        currentStep = absoluteStep % count;
        startStep();
        return;
    }

    // In Note Reset mode a trigger only restarts the current step's crossfade. The first trigger
    // after resetSteps, with currentStep still at resetStep, falls through to the counting below
    // and starts the run.
    if (! countTriggers && currentStep != resetStep)
    {
        startStep();
        return;
    }

    ++triggerCounter;
    // Every counted trigger restarts the step's time, even one that does not advance yet.
    stepBeats = 0.0;

    if (triggerCounter >= triggersPerStep)
    {
        // In jump mode the step is the int sharedStep points to, advanced by one and wrapped to
        // this sequencer's length.
        if (jump && sharedStep != nullptr)
        {
            *sharedStep = (*sharedStep + 1) % count;
            currentStep = *sharedStep;
        }
        else
        {
            currentStep = (currentStep + 1) % count;
        }

        triggerCounter = 0;
        // From here on render adds each sample's beats to stepBeats.
        running = true;
    }

    startStep();
}

void CurveSequencer::advancePhase (double usableStepsPerBeat, double beatsPerSampleNow) noexcept
{
    if (synced)
    {
        // With absoluteStep 9 at 4 steps per beat and position 2.3, the phase is 9.2 - 9 = 0.2.
        // The clamp holds it at 0 or 1 when the position has left that step since the last
        // trigger.
        phaseInStep = std::clamp (usableStepsPerBeat * position - absoluteStep, 0.0, 1.0);
        return;
    }

    const double x = stepBeats * usableStepsPerBeat;

    if (! (x > 1.0))
    {
        phaseInStep = x;
        return;
    }

    // When not looping, the end of the last usable step after at least one advance takes stepBeats
    // back one sample and stops running. render then stops adding to stepBeats, so the phase rests
    // just before the end; advanceCount = 1 keeps this branch chosen.
    if (! loop && advanceCount >= 1 && currentStep + 1 >= usableStepCount())
    {
        stepBeats -= beatsPerSampleNow;
        running = false;
        advanceCount = 1;
        startStep();
        return;
    }

    phaseInStep = x - 1.0;
    // The overshoot carries over: at 4 steps per beat, stepBeats 0.26 gives x = 1.04, phase 0.04
    // and stepBeats 0.01.
    stepBeats = usableStepsPerBeat > 0.0 ? (x - 1.0) / usableStepsPerBeat : 0.0;
    currentStep = (currentStep + 1) % usableStepCount();
    ++advanceCount;
    startStep();
}

float CurveSequencer::stepValue (float randomAmount, float depthAmount) const noexcept
{
    const float f = currentValue + randomAmount * currentRandom;
    // A falling step starts at 1, so a curve leading into one heads for 1.
    const float towardsNext = nextCurve == falling ? 1.0f : nextValue + randomAmount * nextRandom;

    float start = f;
    float end = 0.0f;
    auto t = static_cast<float> (phaseInStep);

    // flat holds f; linear ramps from f to the next value; rising ramps from f to 1; falling ramps
    // from 1 to f; S-shaped ramps from f to the next value, eased by raisedCosine.
    switch (currentCurve)
    {
        case flat: end = f; break;
        case linear: end = towardsNext; break;
        case rising: end = 1.0f; break;
        case falling:
            start = 1.0f;
            end = f;
            break;
        case sShaped:
            end = towardsNext;
            t = raisedCosine (t);
            break;
        default: break;
    }

    // Linear with f 0.2, next 0.8, t 0.25 and depth 1 gives 0.75·0.2 + 0.25·0.8 = 0.35.
    start = std::clamp (start, 0.0f, 1.0f) * depthAmount;
    end = std::clamp (end, 0.0f, 1.0f) * depthAmount;
    return (1.0f - t) * start + t * end;
}

void CurveSequencer::render (const float* triggers, const float* depth, const float* randomness, float* out, int count) noexcept
{
    std::fill (out, out + count, 0.0f);
    const double step = beatsPerSample();
    const double usableStepsPerBeat = usable (stepsPerBeat);

    for (int i = 0; i < count; ++i)
    {
        position += step;

        if (freeRunning || running)
            stepBeats += step;

        if (freeRunning)
        {
            // When free running, only a step at resetStep is started here; advancePhase moves
            // through the steps after it.
            if (currentStep == resetStep)
                startStep();
        }
        else if (triggers != nullptr && triggers[i] > 0.0f)
        {
            handleTrigger (usableStepsPerBeat);
        }

        advancePhase (usableStepsPerBeat, step);

        float w = stepValue (randomness != nullptr ? randomness[i] : 0.0f, depth != nullptr ? depth[i] : 1.0f);

        // With smoothingLength 48, the 24th sample after a step start gives a = 0.5, halfway
        // between fadeFrom and the new value; a length of 0 skips the crossfade.
        if (samplesSinceStepStart < smoothingLength)
        {
            const float a = raisedCosine (static_cast<float> (samplesSinceStepStart) / static_cast<float> (smoothingLength));
            w = (1.0f - a) * fadeFrom + a * w;
        }

        // Stored before the bipolar mapping, so fadeFrom stays in the same 0..depth range as
        // stepValue.
        lastOutput = w;
        out[i] = w;
        ++samplesSinceStepStart;
    }

    if (bipolar)
        for (int i = 0; i < count; ++i)
            out[i] = 2.0f * out[i] - 1.0f;
}

//==============================================================================
template <typename SequencerType>
SequencerStage<SequencerType>::SequencerStage()
    : sequencer (std::make_unique<SequencerType>())
{
}

template <typename SequencerType>
SequencerStage<SequencerType>::~SequencerStage() = default;

template <typename SequencerType>
void SequencerStage<SequencerType>::prepare (double sampleRate)
{
    SyncStage::prepare (sampleRate);
    sequencer->prepare (1, sampleRate);
}

template <typename SequencerType>
void SequencerStage<SequencerType>::updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept
{
    SyncStage::updateTransport (transportPosition, transportState);

    // A non-finite tempo or position keeps the previous value.
    if (std::isfinite (transportPosition.tempo))
        sequencer->tempo = transportPosition.tempo;

    if (std::isfinite (transportPosition.ppqPosition))
        sequencer->position = transportPosition.ppqPosition;
}

template <typename SequencerType>
void SequencerStage<SequencerType>::process (float* out, int count, int startOffset, const float* stepsPerBeat) noexcept
{
    std::fill (out, out + count, 0.0f);

    if (! on.load (std::memory_order_relaxed))
        return;

    const double steps = stepsPerBeat != nullptr ? static_cast<double> (*stepsPerBeat) : defaultStepsPerBeat;
    clock->stepsPerBeat = steps;
    sequencer->stepsPerBeat = steps;
    // triggerBuffer is filled even outside beat mode, but render only reads it in beat mode.
    clock->process (triggerBuffer.data, count, startOffset);
    sequencer->synced = beatMode;
}

template <typename SequencerType>
void SequencerStage<SequencerType>::setMotionMode (int mode, bool loopSetting) noexcept
{
    pendingMotionMode.store (mode, std::memory_order_relaxed);
    pendingLoop.store (loopSetting, std::memory_order_relaxed);
    // The flag is stored last with release and taken with an acquire exchange, so the reader that
    // sees it also sees the mode and loop stored before it. Repeated calls before a take keep only
    // the last.
    motionModePending.store (true, std::memory_order_release);
}

template <typename SequencerType>
void SequencerStage<SequencerType>::setParameter (int parameterIndex, float value) noexcept
{
    switch (roleOf (parameterIndex))
    {
        // Rounded, so 0.4 turns the stage off and 0.6 turns it on.
        case onRole: on.store (SafeConversions::roundSaturated<int> (value) != 0); break;
        case randomnessRole:
            pendingRandomness.store (value, std::memory_order_relaxed);
            randomnessPending.store (true, std::memory_order_release);
            break;
        case lengthRole:
            pendingLength.store (value, std::memory_order_relaxed);
            lengthPending.store (true, std::memory_order_release);
            break;
        default: break;
    }
}

template <typename SequencerType>
void SequencerStage<SequencerType>::takeParameterChanges() noexcept
{
    // The exchange clears each flag as it reads it, so a change is applied once.
    if (randomnessPending.exchange (false, std::memory_order_acquire))
        sequencer->randomness = pendingRandomness.load (std::memory_order_relaxed);

    if (lengthPending.exchange (false, std::memory_order_acquire))
        sequencer->stepCount = SafeConversions::roundSaturated<int> (pendingLength.load (std::memory_order_relaxed));

    if (motionModePending.exchange (false, std::memory_order_acquire))
        applyMotionMode (pendingMotionMode.load (std::memory_order_relaxed), pendingLoop.load (std::memory_order_relaxed));
}

template <typename SequencerType>
void SequencerStage<SequencerType>::applyMotionMode (int mode, bool loopSetting) noexcept
{
    motionMode = mode;
    // Every flag is set on each change. Only Note Reset takes loop from the setting, and
    // resetSteps restarts the sequencer from resetStep.
    beatMode = mode == beatMotionMode;
    sequencer->synced = beatMode;
    sequencer->freeRunning = mode == syncMode;
    sequencer->countTriggers = mode != noteResetMode;
    sequencer->jump = mode == noteJumpMode;
    sequencer->loop = mode == noteResetMode ? loopSetting : true;
    sequencer->resetSteps();
}

// Explicit instantiation, because the member definitions live in this file.
template class SequencerStage<CurveSequencer>;

//==============================================================================
CurveSequencerStage::CurveSequencerStage()
{
    sequencer->bipolar = true;
    std::fill (depthBuffer.data.get(), depthBuffer.data.get() + depthBuffer.size, 1.0f);
}

CurveSequencerStage::~CurveSequencerStage() = default;

void CurveSequencerStage::prepare (double sampleRate)
{
    SequencerStage<CurveSequencer>::prepare (sampleRate);
    std::fill (depthBuffer.data.get(), depthBuffer.data.get() + depthBuffer.size, 1.0f);
    // 44100 Hz × 0.001 = 44.1, truncated to 44 samples.
    sequencer->smoothingLength = SafeConversions::truncateSaturated<int> (sampleRate * smoothingSeconds);
}

void CurveSequencerStage::setStepValue (int index, float value)
{
    // Out-of-range indices are ignored; startStep reads the stored value.
    if (index >= 0 && index < Sequencer::maxSteps)
        sequencer->steps[static_cast<size_t> (index)].value.store (value, std::memory_order_relaxed);
}

void CurveSequencerStage::setStepCurve (int index, float value) noexcept
{
    if (index >= 0 && index < Sequencer::maxSteps)
        sequencer->steps[static_cast<size_t> (index)].curveType.store (SafeConversions::roundSaturated<int> (value), std::memory_order_relaxed);
}

void CurveSequencerStage::render (float* out,
                                  int count,
                                  int startOffset,
                                  const float* stepsPerBeat,
                                  const float* noteStarts,
                                  const float* gateRises,
                                  const float* randomness) noexcept
{
    // Bounds count by the depth buffer's size and the largest block so depth reads stay inside the
    // buffer; a negative count becomes 0.
    count = std::clamp (count, 0, static_cast<int> (std::min<juce::int64> (depthBuffer.size, ProcessBlock::maxBlockSize)));
    // Pending changes are applied first, so a mode change covers the whole block.
    takeParameterChanges();
    process (out, count, startOffset, stepsPerBeat);

    if (! on.load (std::memory_order_relaxed))
        return;

    // Beat mode uses the clock's triggers; the other modes use the note starts, or the silence
    // buffer when none are given.
    const float* triggers = motionMode == beatMotionMode ? triggerBuffer.data.get()
                                                         : (noteStarts != nullptr ? noteStarts : silence.data.get());
    const auto renderPart = [&] (int from, int to)
    {
        // Pointers are offset to the part's first sample; an empty part, such as a rise at sample
        // 0, renders nothing.
        if (to > from)
            sequencer->render (triggers + from, depthBuffer.data + from, randomness != nullptr ? randomness + from : nullptr, out + from, to - from);
    };

    if (motionMode != noteResetMode || gateRises == nullptr)
    {
        renderPart (0, count);
        return;
    }

    // "Note Reset": the steps start again from the first at every sample where the gate rises.
    int from = 0;

    for (int i = 0; i < count; ++i)
    {
        if (gateRises[i] <= 0.0f)
            continue;

        // With count 256 and a rise at 100, samples 0..99 render, the steps reset, then 100..255
        // render. The reset comes before sample i, so a trigger there finds currentStep at
        // resetStep.
        renderPart (from, i);
        sequencer->resetSteps();
        from = i;
    }

    renderPart (from, count);
}

std::map<int, int> makeSequencerParameterRoles()
{
    // Pairs each sequencer parameter index with the role that setParameter switches on.
    return { { ParameterIndex::SequencerState, CurveSequencerStage::onRole },
             { ParameterIndex::SequencerRandomness, CurveSequencerStage::randomnessRole },
             { ParameterIndex::SequencerLength, CurveSequencerStage::lengthRole } };
}

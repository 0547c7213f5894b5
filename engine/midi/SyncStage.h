#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/RandomSource.h"
#include "core/processing/WorkBuffer.h"
#include "engine/midi/Transport.h"

#include <map>
#include <memory>

/** Turns a period in milliseconds, or the host's musical position, into a buffer of step
    triggers (1 at a step's first sample, else 0), with swing and a chance that a step plays.

    While the timing values cannot be used (a period, tempo or steps-per-beat of 0, below 0 or
    not finite, a position that is not finite) it emits no triggers and keeps its counters. */
class Clock final : public ProcessBlock
{
public:
    /** Tick resolution of the host position. */
    static constexpr int defaultTicksPerBeat = 96;

    Clock() = default;

    /** Fills out[0..count) with triggers; startOffset is the sub-block's first sample inside the
        host block. [audio thread] */
    void process (float* out, int count, int startOffset) noexcept;

    /** The first sample after the first of the next count at which process would start a
        step (whatever the chance test then draws), or count when none does; changes
        nothing. [audio thread] */
    int nextStepWithin (int count, int startOffset) const noexcept;

    /** Draws for the chance test come from this source, which must outlive the clock. */
    void setRandomSource (RandomSource& source) noexcept { random = &source; }

    //==============================================================================
    bool synced = true;
    /** -1..1: lengthens even steps and shortens odd ones, or delays odd steps in synced timing. */
    double swing = 0.0;
    /** Percent probability that a step boundary emits its trigger. */
    double chance = 100.0;
    double stepsPerBeat = 4.0;
    int ticksPerBeat = defaultTicksPerBeat;
    /** Step length in unsynced timing. */
    float periodMs = 250.0f;
    /** Shift of the step grid, in ticks. */
    int tickOffset = 0;
    double tempo = 120.0;
    /** Host position in quarter notes, advanced per sample. */
    double position = 0.0;
    bool playing = false;
    /** Tick of the previous sample; -1 makes the next tick new. */
    int64_t lastTick = -1;
    /** Samples since the current unsynced step began. */
    int sampleCounter = 0;
    /** A synced step boundary was crossed and its trigger is still due. */
    bool pending = false;
    /** The current unsynced step is the short one. */
    bool oddStep = false;

private:
    /** What the stepping moves on, so that it can also be looked ahead on a copy. */
    struct Counters
    {
        int64_t lastTick = -1;
        int sampleCounter = 0;
        bool pending = false;
        bool oddStep = false;
    };

    Counters counters() const noexcept { return { lastTick, sampleCounter, pending, oddStep }; }
    /** Calls step at every sample of the count at which a step starts, while it returns true. */
    template <typename Step>
    void walkUnsynced (Counters& c, int count, Step&& step) const noexcept;
    /** Returns the position after the count, or the position as it is when the timing
        cannot be used. */
    template <typename Step>
    double walkSynced (Counters& c, int count, int startOffset, Step&& step) const noexcept;
    float chanceTest() noexcept;

    RandomSource ownRandom;
    RandomSource* random = &ownRandom;
};

/** A tempo-aware wrapper around a stepped generator: it owns the clock that makes the steps,
    keeps a copy of the host transport and maps parameter indices to the roles they play for
    the generator. Only its subclasses are used. */
class SyncStage
{
public:
    SyncStage();
    virtual ~SyncStage();

    SyncStage (const SyncStage&) = delete;
    SyncStage& operator= (const SyncStage&) = delete;

    /** Prepares the clock for one channel at this rate. [message thread] */
    virtual void prepare (double sampleRate);

    /** Takes the host's tempo, position and play state; the clock's position restarts from the
        host block's start position. Once per sub-block, before the clock runs. [audio thread] */
    virtual void updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept;

    /** The role a parameter index plays, or noRole. [any thread] */
    int roleOf (int parameterIndex) const noexcept;

    static constexpr int noRole = -1;

    //==============================================================================
    /** Filled once by the owner at construction, read only afterwards. */
    std::map<int, int> parameterRoles;
    std::unique_ptr<Clock> clock;
    /** The clock's output for the current block. */
    WorkBuffer triggerBuffer;
    bool playing = false;
    double tempo = 120.0;
};

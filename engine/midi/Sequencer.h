#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/RandomSource.h"
#include "core/processing/WorkBuffer.h"
#include "engine/midi/SyncStage.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** A plain step sequencer: steps advance on triggers, or follow the host position, and each
    step holds a value with an optional random offset. Holds the step settings the curve
    sequencer shares. */
class Sequencer : public ProcessBlock
{
public:
    /** The number of steps a sequencer has. */
    static constexpr int maxSteps = 16;

    Sequencer();
    ~Sequencer() override;

    /** Renders the plain step output; startOffset is the sub-block's first sample inside the
        host block. [audio thread] */
    virtual void process (const float* triggers, float* out, int count, int startOffset) noexcept;

    /** Returns to resetStep and clears the output, random offset and trigger count. [audio thread] */
    virtual void resetSteps() noexcept;

    /** Random offsets come from this source, which must outlive the sequencer. */
    void setRandomSource (RandomSource& source) noexcept { random = &source; }

    //==============================================================================
    /** The step reset returns to; -1 is before the first step. */
    int resetStep = -1;
    /** The step is chosen from the host position. */
    bool synced = true;
    /** Percent; random offset of the plain step output. */
    float randomness = 0.0f;
    int triggersPerStep = 1;
    std::vector<float> stepValues;
    double stepsPerBeat = 4.0;
    int currentStep = -1;
    /** Steps in use, SequencerLength; kept within 1..maxSteps when read. */
    int stepCount = maxSteps;
    /** Host position in quarter notes, advanced per sample. */
    double position = 0.0;
    double tempo = 120.0;
    int triggerCounter = 0;
    float output = 0.0f;
    float lastRandom = 0.0f;

protected:
    /** stepCount within 1..maxSteps, so that no remainder divides by zero. */
    int usableStepCount() const noexcept;
    /** Quarter notes a sample lasts; 0 while the tempo or the rate cannot be used. */
    double beatsPerSample() const noexcept;
    /** A draw of 0..1. */
    float nextUnitRandom() noexcept;

    RandomSource* random = &ownRandom;

private:
    RandomSource ownRandom;
};

/** One step of the curve sequencer. Written by parameter changes on any thread and read by
    the audio thread at a step start, hence atomic. */
struct CurveStep
{
    /** 0..1. */
    std::atomic<float> value{ 0.0f };
    /** 0 flat, 1 linear to the next step, 2 rising to 1, 3 falling from 1, 4 S-shaped to the next step. */
    std::atomic<int> curveType{ 1 };
};

/** A modulation source whose output moves from step to step along each step's curve, in one
    of four motion modes: free-running at the tempo, locked to the host position, advanced by
    note starts with a step counter shared by all parts, or restarted by every note. Every
    step start crossfades from the previous output over about a millisecond. */
class CurveSequencer final : public Sequencer
{
public:
    CurveSequencer();
    ~CurveSequencer() override;

    void resetSteps() noexcept override;

    /** Renders count samples: triggers start steps, depth scales the values (null: 1),
        randomness (fractions 0..1, null: 0) scales each step's random offset. [audio thread] */
    void render (const float* triggers, const float* depth, const float* randomness, float* out, int count) noexcept;

    //==============================================================================
    std::vector<CurveStep> steps;
    /** Samples of the crossfade at a step start. */
    int smoothingLength = 0;
    /** The output is mapped from 0..1 to -1..1. */
    bool bipolar = false;
    /** Motion mode 0. */
    bool freeRunning = false;
    /** Keep cycling after the last step. */
    bool loop = true;
    /** A trigger counts and advances (false only in motion mode 3). */
    bool countTriggers = true;
    /** Advance through the shared step counter (motion mode 2). */
    bool jump = true;
    /** One step counter for all parts; not owned, may be null. */
    int* sharedStep = nullptr;
    float currentValue = 0.0f;
    int currentCurve = 1;
    float nextValue = 0.0f;
    int nextCurve = 1;
    float currentRandom = 0.0f;
    float nextRandom = 0.0f;
    /** floor (stepsPerBeat × position) at the last trigger (motion mode 1). */
    int absoluteStep = 0;
    double phaseInStep = 0.0;
    /** Quarter notes elapsed in the current step. */
    double stepBeats = 0.0;
    int samplesSinceStepStart = 0;
    /** The output at the last step start. */
    float fadeFrom = 1.0f;
    /** The previous output sample, before the bipolar mapping. */
    float lastOutput = 1.0f;
    /** The step time advances (motion modes 2 and 3). */
    bool running = true;
    /** Step advances by step time; kept across resets. */
    uint64_t advanceCount = 0;

private:
    void startStep() noexcept;
    void handleTrigger (double usableStepsPerBeat) noexcept;
    void advancePhase (double usableStepsPerBeat, double beatsPerSampleNow) noexcept;
    float stepValue (float randomAmount, float depthAmount) const noexcept;
};

/** The sync stage of a sequencer: owns the sequencer and its clock (which stays synced, so
    its triggers exist only while the host plays) and takes the sequencer parameters.
    Parameter and motion-mode changes from any thread are handed over and taken at the start
    of the next block. */
template <typename SequencerType>
class SequencerStage : public SyncStage
{
public:
    /** The sequencer settings parameters map to. */
    enum Role : int
    {
        onRole = 0,
        randomnessRole = 3,
        lengthRole = 4
    };

    /** The motion modes (SequencerMotionMode). */
    enum MotionMode : int
    {
        syncMode = 0,
        beatMotionMode = 1,
        noteJumpMode = 2,
        noteResetMode = 3
    };

    SequencerStage();
    ~SequencerStage() override;

    void prepare (double sampleRate) override;

    /** As the base, then the sequencer takes the tempo and position when they are finite. [audio thread] */
    void updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept override;

    /** The value of one step. */
    virtual void setStepValue (int index, float value) = 0;

    /** Clears out; when on, gives the steps per beat (4 without a pointer) to the clock and the
        sequencer and runs the clock into triggerBuffer. [audio thread] */
    virtual void process (float* out, int count, int startOffset, const float* stepsPerBeat) noexcept;

    /** A new motion mode and loop setting; the sequencer restarts. Taken at the next block. [any thread] */
    void setMotionMode (int mode, bool loopSetting) noexcept;

    /** A changed sequencer parameter; indices not in parameterRoles are ignored. [any thread] */
    void setParameter (int parameterIndex, float value) noexcept;

    /** Applies what was handed over since the last call. [audio thread, start of a block] */
    void takeParameterChanges() noexcept;

    //==============================================================================
    /** Motion mode 1: the sequencer follows the clock's triggers. */
    bool beatMode = false;
    std::unique_ptr<SequencerType> sequencer;
    /** SequencerState. [any thread] */
    std::atomic<bool> on{ false };
    int motionMode = syncMode;

private:
    void applyMotionMode (int mode, bool loopSetting) noexcept;

    std::atomic<int> pendingMotionMode{ syncMode };
    std::atomic<bool> pendingLoop{ true };
    std::atomic<bool> motionModePending{ false };
    std::atomic<float> pendingRandomness{ 0.0f };
    std::atomic<bool> randomnessPending{ false };
    std::atomic<float> pendingLength{ 0.0f };
    std::atomic<bool> lengthPending{ false };
};

/** The curve sequencer stage each MIDI-played part owns; its output is bipolar. */
class CurveSequencerStage final : public SequencerStage<CurveSequencer>
{
public:
    CurveSequencerStage();
    ~CurveSequencerStage() override;

    /** As the base, and the crossfade becomes (int) (sampleRate × 0.001) samples. */
    void prepare (double sampleRate) override;

    /** Step index's value, 0..1; an index outside the steps is ignored. [any thread] */
    void setStepValue (int index, float value) override;

    /** Step index's curve, rounded; an index outside the steps is ignored. [any thread] */
    void setStepCurve (int index, float value) noexcept;

    /** What a part does per block: takes the handed-over changes, runs the clock and, when on,
        renders the sequencer from the clock's triggers in motion mode 1 "Beat", from the gate's
        rises in mode 3 "Note Reset" and from noteStarts otherwise (null: none), with depth 1
        and the randomness fractions (null: 0). count is at most ProcessBlock::maxBlockSize.
        [audio thread] */
    void render (float* out, int count, int startOffset, const float* stepsPerBeat, const float* noteStarts, const float* gateRises, const float* randomness) noexcept;

    /** Ones: the depth input, so the step values apply in full. Filled when built and
        again when prepared, since a stage built with a kernel gets it only then. */
    WorkBuffer depthBuffer;

private:
    WorkBuffer silence;
};

/** The product's map from sequencer parameter indices to SequencerStage roles. */
std::map<int, int> makeSequencerParameterRoles();

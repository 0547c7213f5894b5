#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/RandomSource.h"
#include "engine/ArpPattern.h"
#include "engine/midi/NotesState.h"
#include "engine/midi/SyncStage.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace VarnokDSP
{
/** The notes one step plays together: one note, or a whole pass in chord mode. The notes live
    in the arpeggiator's note pool, so a step is a range of it and copying a step is cheap. */
struct ArpStep
{
    /** Index of the step's first note in the arpeggiator's note pool. */
    int firstNote = 0;
    int noteCount = 0;
};

/** A note the arpeggiator started: the held note it plays, its age and whether it still sounds. */
struct PlayedNote
{
    HeldNote source;
    /** Samples since the trigger that started it. */
    uint64_t age = 0;
    bool active = false;
};

/** Turns the held notes into a sequence of steps by pattern and plays one step at every clock
    trigger into its own output note state, with sample-accurate starts, and releases each
    played note after a gate time.

    All its storage is sized at construction for 128 held notes and the largest octave range,
    so regenerating and playing never allocate. Audio thread only. */
class Arpeggiator final : public ProcessBlock
{
public:
    /** The most held notes arpeggiated: one per MIDI key; further notes are left out. */
    static constexpr int maxInputNotes = 128;
    /** The largest octave range the ArpOctaveRange setting gives. */
    static constexpr int maxOctaveRange = 5;
    /** Notes in one generation: the pass and its octave copies. */
    static constexpr int maxPassNotes = maxInputNotes * (maxOctaveRange + 1);
    /** The longest sequence: the longest reordering (six visits per step) with its bounce,
        with room to spare; a sequence is cut there. */
    static constexpr int maxSteps = maxPassNotes * 16;
    /** The most notes that sound at once. */
    static constexpr int maxPlayedNotes = maxPassNotes;
    /** A repeat counter above every ArpRepeat value, so the next trigger plays a new step. */
    static constexpr int restartRepeatCounter = 99;

    explicit Arpeggiator (std::vector<ArpPattern> patternTable);

    /** Rebuilds the step sequence from the held notes. [audio thread] */
    void regenerate() noexcept;

    /** Plays the block: a step at every trigger that passes the chance test (failed triggers
        are zeroed), releases notes whose gate ran out. [audio thread] */
    void processTriggers (float* triggers, int count) noexcept;

    /** Emits the release of a sounding note at the sample and marks it inactive. [audio thread] */
    void releaseNote (PlayedNote& playedNote, int sampleIndex) noexcept;

    /** Releases every sounding note at the sample and forgets them. [audio thread] */
    void releaseAllNotes (int sampleIndex) noexcept;

    /** The notes of a step of steps. */
    const HeldNote* notesOf (const ArpStep& step) const noexcept { return stepNotes.data() + step.firstNote; }

    /** Draws for chance and the random pattern come from this source, which must outlive the arpeggiator. */
    void setRandomSource (RandomSource& source) noexcept { random = &source; }

    /** The pattern patternIndex selects, kept inside the table. */
    const ArpPattern* currentPattern() const noexcept;

    //==============================================================================
    /** Note length as a fraction of the step length. */
    double gate = 0.5;
    int repeatCount = 1;
    double stepsPerBeat = 4.0;
    float periodMs = 250.0f;
    bool synced = false;
    /** Percent probability that a trigger plays. */
    double chance = 100.0;
    bool reverse = false;
    bool forwardBackward = false;
    int patternIndex = 0;
    int64_t octaveRange = 0;
    bool chordMode = false;
    std::vector<ArpPattern> patterns;
    /** The held notes to arpeggiate; not owned. */
    NotesState* input = nullptr;
    NotesStateArpeggiatorOut output;
    /** Index of the next step. */
    int position = 0;
    /** Step length in samples, recomputed every block. */
    uint64_t stepLength = 0;
    int repeatCounter = 0;
    double tempo = 120.0;
    std::vector<ArpStep> steps;
    std::vector<PlayedNote> currentStepNotes;
    std::vector<PlayedNote> soundingNotes;

private:
    void updateStepLength() noexcept;
    void advanceStep (int sampleIndex) noexcept;
    bool passesChance() noexcept;
    void copySortedInput (int kind) noexcept;
    /** A seed for one shuffle, from the instance's random source, so a seeded instance repeats it. */
    uint32_t shuffleSeed() noexcept;
    void buildPass() noexcept;
    void reorder (int kind, int variant) noexcept;
    void bounce() noexcept;

    /** The held notes of the generation, sorted or shuffled by the pattern. */
    std::vector<HeldNote> inputNotes;
    /** The notes every step points into. */
    std::vector<HeldNote> stepNotes;
    /** The pass and its octave copies before reordering. */
    std::vector<ArpStep> passSteps;

    RandomSource ownRandom;
    RandomSource* random = &ownRandom;
};
} // namespace VarnokDSP

/** The arpeggiator's sync stage: its clock makes the triggers and the arpeggiator parameters
    reach the arpeggiator through the stage. Parameter changes from any thread are handed over
    and taken at the start of the next block, so the sequence never changes under the audio
    thread. */
class ArpStage final : public SyncStage
{
public:
    /** The arpeggiator settings parameters map to. */
    enum Role : int
    {
        syncModeRole = 0,
        gateRole,
        playModeRole,
        octaveRangeRole,
        repeatRole,
        chordModeRole,
        reverseRole,
        forwardBackwardRole,
        numRoles
    };

    explicit ArpStage (std::vector<ArpPattern> patternTable = arpPatterns());
    ~ArpStage() override;

    void prepare (double sampleRate) override;

    /** As the base, then the arpeggiator takes the tempo. [audio thread] */
    void updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept override;

    /** A changed arpeggiator parameter; indices not in parameterRoles are ignored. The sync
        mode applies at once, the others at the next takeParameterChanges. [any thread] */
    void setParameter (int parameterIndex, float value) noexcept;

    /** Applies the parameter changes handed over since the last call, regenerating once if a
        generating setting changed. [audio thread, start of a block] */
    void takeParameterChanges() noexcept;

    /** The held notes changed: arpeggiate them, release everything when none is held, and on
        restart play step 0 at the next trigger with the unsynced clock firing at once. [audio thread] */
    void notesChanged (NotesState& heldNotes, bool restart) noexcept;

    /** One sub-block after the owner set the clock's and the arpeggiator's timing: takes the
        parameter changes, fills triggerBuffer and, when on, plays it. count is at most
        ProcessBlock::maxBlockSize. [audio thread] */
    void process (int count, int startOffset) noexcept;

    //==============================================================================
    /** ArpState. [any thread] */
    std::atomic<bool> on{ false };
    /** ArpSyncMode: 0 Free, 1 Sync, 2 Beat. [any thread] */
    std::atomic<int> rateMode{ 0 };
    std::unique_ptr<VarnokDSP::Arpeggiator> arpeggiator;

private:
    void apply (int role, float value) noexcept;

    std::array<std::atomic<float>, numRoles> pendingValues{};
    std::atomic<uint32_t> pendingRoles{ 0 };
};

/** The product's map from arpeggiator parameter indices to ArpStage roles. */
std::map<int, int> makeArpParameterRoles();

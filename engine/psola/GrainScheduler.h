#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/psola/PitchShifterRecords.h"
#include "engine/psola/RealTimePulse.h"
#include "engine/psola/ScaleCorrection.h"
#include "engine/psola/ShifterGrain.h"

#include <array>
#include <cstddef>
#include <vector>

// Turns the shifter's pitch marks into a part's grains at the part's own output period
// (Transpose follows the input at an interval, Flatten holds a note, both optionally pulled to
// the scale). Grains start at fractional output positions and read their source between
// samples, so the output period is exact rather than rounded. Grains come from a pool sized at
// construction, so scheduling never allocates. A chain of grains starts on a mark and goes on
// from grain to grain until the part starts afresh.
class GrainScheduler
{
public:
    enum Mode
    {
        transposeMode = 0,
        flattenMode = 1
    };

    // No output period is shorter than this.
    static constexpr double minimumOutputPeriod = 6.0;
    // Nor longer than this (about 1.4 s at 48 kHz), which only absurd settings reach.
    static constexpr double maximumOutputPeriod = 1 << 16;
    // Grains alive at once: one block of grains at the shortest period, plus the few that
    // still overlap the block start.
    static constexpr size_t grainCapacity = ProcessBlock::maxBlockSize / static_cast<size_t> (minimumOutputPeriod) + 16;
    static_assert (PerGrain<float>::size > grainCapacity, "the pieces that read the grains keep state for a whole pool of them");
    // Marks below this note are unvoiced: their grains copy the source unchanged.
    static constexpr float lowestVoicedPitch = 36.0f;
    // Off real-time mode a grain takes the mark nearest to half the longest voiced period
    // before its output. The chosen mark then always lies before the end of the current
    // block, where marks are final (later ones are laid again with the next block's pitch),
    // so grains at unity ratio stay exactly on their marks while the pitch moves. The
    // source is read correspondingly closer to the current input.
    static int analysedSourceLagFor (double sampleRate) noexcept;

    using Cut = GrainCut;

    GrainScheduler();

    // [message thread]
    void prepare (double newSampleRate) noexcept;
    // Drops every grain, the chain they belong to and the correction's glide: a part reset
    // starts as a prepared one does.
    void reset() noexcept;
    // The block timeline moves on by numSamples: the grains and the chain with it.
    void age (int numSamples) noexcept;

    // A block begins: grains cut off in the block before sound no further; then (after any
    // fresh start) finished grains go, and the mode and scale of the block are taken.
    void beginBlock() noexcept;
    void removeFinishedGrains() noexcept;
    void setBlockSettings (int newMode, const ScaleCorrection::Scale& newScale) noexcept
    {
        mode = newMode;
        scale = newScale;
    }
    // The part starts afresh at `offset` into the block, having held nothing before: the next
    // chain begins on the first mark at or after it whose position is final.
    void startAfreshAt (int offset) noexcept;

    // Makes the block's grains from the marks. Where the part restarts inside the block (the
    // restarts after a fresh start from the block's start), it falls silent at each restart's
    // silentFrom and starts afresh at its offset: the chain ends at the silence and a new one
    // begins after it.
    void schedule (const ShifterBlock& block, const ShifterRestarts& restarts, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks) noexcept;

    const std::vector<ShifterGrain>& getGrains() const noexcept { return grains; }
    // The grains the last schedule made: those from this index on.
    size_t getFirstMade() const noexcept { return firstMade; }
    const Cut* getCuts() const noexcept { return grainCuts.data(); }
    size_t getNumCuts() const noexcept { return numGrainCuts; }
    double getNextOutputPosition() const noexcept { return nextOutputPosition; }
    double getCurrentOutputPeriod() const noexcept { return currentOutputPeriod; }
    float getCorrectionTarget() const noexcept { return correction.getTarget(); }
    int sourceLag (bool realTime) const noexcept { return realTime ? RealTimePulse::sourceLag : analysedSourceLag; }

private:
    // The output period in samples for a grain made at block position c from a voiced mark
    // of period sourcePeriod, with the scale, key and amount of the current block.
    double targetPeriod (const ShifterGrainSettings& settings, double sourcePeriod, double c) noexcept;
    void makeGrain (const PitchMark& mark, double c, double outputPeriod, bool cutOnPulse, const ShifterGrainSettings& settings, const ShifterBlock& block) noexcept;
    PitchMark chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, double c, bool realTime) const noexcept;
    bool startChain (const std::vector<PitchMark>& marks, double& c, const ShifterBlock& block) const noexcept;
    double makeGrains (double c, double end, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks, const ShifterBlock& block) noexcept;
    void endChain() noexcept;
    // Whether a voiced grain at c in real-time mode lies above or below its source, to be
    // spaced by the followed period.
    bool spacedByFollowedPeriod (const ShifterGrainSettings& settings, double c) const noexcept;
    // Takes a voiced mark's period into whether the voice is heard low.
    void hearLowVoice (double markPeriod) noexcept;
    // Takes the marks' period and the one followed about a grain below the voice into whether
    // it is spaced by the period followed and cut on the voice's pulses.
    bool hearBelowCut (double markPeriod, double followedPeriod) noexcept;
    // The share of the reach over breath a grain at c reads before its mark, the part's own.
    double breathShare (const ShifterGrainSettings& settings, double c) const noexcept;
    // Whether a grain at c lies below its source by the interval set.
    bool isBelow (const ShifterGrainSettings& settings, double c) const noexcept;
    // Takes the level of the voice's last period before a grain at c into whether it rests,
    // and whether it has just come back from a rest.
    enum class Rest
    {
        sounding,
        resting,
        returned
    };
    Rest hearRest (double c, double period, const ShifterSource& source) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    int analysedSourceLag = analysedSourceLagFor (ProcessBlock::defaultSampleRate);
    int mode = transposeMode;
    ScaleCorrection::Scale scale;
    double nextOutputPosition = 0.0;
    std::vector<ShifterGrain> grains;
    // The output period read out before any grain is made.
    static constexpr double initialOutputPeriod = 200.0;
    double currentOutputPeriod = initialOutputPeriod;
    bool hasLastGrain = false;
    // Serials go on across resets, so that no state kept for a grain dropped is taken for a
    // new one's.
    uint64_t nextSerial = 0;
    size_t firstMade = 0;
    // Whether the next grain made begins a chain.
    bool chainBegins = true;
    // Whether grains have been made since the last reset; the first of a chain is placed on a mark.
    bool chainStarted = false;
    // A chain started afresh waits for a mark whose place is final, one laid in an earlier
    // block or the current one, never a provisional one that the next block lays again.
    bool chainWaitsForFinalMark = false;
    std::array<Cut, ShifterRestarts::capacity> grainCuts{};
    size_t numGrainCuts = 0;
    ScaleCorrection correction;
    RealTimePulse pulse;
    // Whether the voice is heard low enough for a part below it to follow its period, and for
    // how many samples it has been heard under the note that starts it.
    bool lowVoice = false;
    double heardLow = 0.0;
    // Whether a part below the voice follows its period and pulses, and for how many samples
    // the period followed has kept to the marks'.
    bool belowCutOnPulses = false;
    double marksHeldFor = 0.0;
    // The voice's recent power, for how many samples it has been far under it, and whether
    // that was long enough to be a rest.
    double phrasePower = 0.0;
    double restedFor = 0.0;
    bool resting = false;
};

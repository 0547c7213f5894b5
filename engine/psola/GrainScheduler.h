#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/psola/PartLevelling.h"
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
    // Marks below this note are unvoiced: their grains copy the source unchanged.
    static constexpr float lowestVoicedPitch = 36.0f;
    // At most this many fresh starts inside one block.
    static constexpr size_t maxRestarts = 32;

    // Off real-time mode a grain takes the mark nearest to half the longest voiced period
    // before its output. The chosen mark then always lies before the end of the current
    // block, where marks are final (later ones are laid again with the next block's pitch),
    // so grains at unity ratio stay exactly on their marks while the pitch moves. The
    // source is read correspondingly closer to the current input.
    static int analysedSourceLagFor (double sampleRate) noexcept;

    // Where the grains that end inside the current block stop: those before `grains` in the
    // pool stop at block position `at`, where the part starts afresh.
    struct Cut
    {
        size_t grains = 0;
        int at = 0;
    };

    GrainScheduler();

    // [message thread]
    void prepare (double newSampleRate) noexcept;
    // Drops every grain, the chain they belong to and the correction's glide: a part reset
    // starts as a prepared one does.
    void reset() noexcept;
    // The block timeline moves on by numSamples: the grains and the chain with it.
    void age (int numSamples) noexcept;

    // A block begins: grains cut off in the block before sound no further and its restarts
    // are done; then (after any fresh start) finished grains go, and the mode and scale of
    // the block are taken.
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
    // The part falls silent at silentFrom inside the block and starts afresh at offset: the
    // chain ends at the silence and a new one begins after it.
    void restartInBlock (int offset, int silentFrom) noexcept;

    // Makes the block's grains from the marks, levelled by levelling as they are made.
    // analysisWindow: the longest stretch of source a grain may read back.
    void schedule (int numSamples, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks, bool realTime, int analysisWindow, const ShifterSource& source, PartLevelling& levelling) noexcept;

    // The output period in samples for a grain made at block position c from a voiced mark
    // of period sourcePeriod.
    double targetPeriod (const ShifterGrainSettings& settings, double sourcePeriod, double c) noexcept;
    // The scale correction in semitones for a note x at block position c, with the scale,
    // key and amount of the current block; aims the correction at the nearest scale note when
    // that changed.
    float scaleCorrection (float x, const ShifterGrainSettings& settings, double c) noexcept;

    std::vector<ShifterGrain>& getGrains() noexcept { return grains; }
    const std::vector<ShifterGrain>& getGrains() const noexcept { return grains; }
    const Cut* getCuts() const noexcept { return grainCuts.data(); }
    size_t getNumCuts() const noexcept { return numGrainCuts; }
    double getNextOutputPosition() const noexcept { return nextOutputPosition; }
    double getCurrentOutputPeriod() const noexcept { return currentOutputPeriod; }
    float getCorrectionTarget() const noexcept { return correction.getTarget(); }
    int sourceLag (bool realTime) const noexcept { return realTime ? RealTimePulse::sourceLag : analysedSourceLag; }

private:
    void makeGrain (const PitchMark& mark, double c, double outputPeriod, const ShifterGrainSettings& settings, int analysisWindow, bool realTime, const ShifterSource& source, PartLevelling& levelling) noexcept;
    size_t chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, double c, bool realTime) const noexcept;
    bool startChain (const std::vector<PitchMark>& marks, double& c, bool realTime, int numSamples) const noexcept;
    double makeGrains (double c, double end, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks, bool realTime, int analysisWindow, const ShifterSource& source, PartLevelling& levelling) noexcept;
    void endChain() noexcept;
    // Whether a voiced grain at c in real-time mode lies above its source, to be spaced by the
    // followed period.
    bool spacedByFollowedPeriod (const ShifterGrainSettings& settings, double c) const noexcept;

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
    // Whether grains have been made since the last reset; the first of a chain is placed on a mark.
    bool chainStarted = false;
    // A chain started afresh waits for a mark whose place is final, one laid in an earlier
    // block or the current one, never a provisional one that the next block lays again.
    bool chainWaitsForFinalMark = false;
    // The restarts inside the current block, each with where the part fell silent before it.
    struct Restart
    {
        int offset = 0;
        int silentFrom = 0;
    };

    std::array<Restart, maxRestarts> chainRestarts{};
    size_t numChainRestarts = 0;
    std::array<Cut, maxRestarts> grainCuts{};
    size_t numGrainCuts = 0;
    ScaleCorrection correction;
    RealTimePulse pulse;
};

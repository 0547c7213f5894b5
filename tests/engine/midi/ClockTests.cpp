/*
 * Checks the arpeggiator stage's step clock by driving it the way the processor does. Host
 * prepares a SyncStage, then for each block pushes the transport into the stage before every
 * sub-block, lets the clock fill the stage's trigger buffer, and records samples above zero as
 * absolute trigger positions. The tests cover free-running and host-synced steps, swing, stops,
 * loops and jumps, unusable timing values, very short steps, the chance gate and its draws from a
 * shared random source, look-ahead, and allocation during processing.
 */
#include "engine/midi/Arpeggiator.h"
#include "engine/midi/SyncStage.h"

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** A host that plays its transport through a stage in blocks, as the processor does. */
struct Host
{
    // prepare runs here, before any test sets clock fields, so every test configures the clock
    // after the stage already has its sample rate.
    explicit Host (SyncStage& s, double rate)
        : stage (s)
        , sampleRate (rate)
    {
        stage.prepare (sampleRate);
    }

    /** Runs the clock for numSamples in blocks of blockSize (each split in two sub-blocks) and
        returns the absolute sample indices of the triggers. */
    std::vector<int64_t> run (int64_t numSamples, int blockSize)
    {
        std::vector<int64_t> triggers;

        for (int64_t done = 0; done < numSamples;)
        {
            // The last block is shortened so exactly numSamples are played; e.g. 96001 samples in
            // blocks of 4096 ends with a block of 1793.
            const auto block = static_cast<int> (std::min<int64_t> (blockSize, numSamples - done));
            // Splitting at a third puts a sub-block edge at an uneven place; 4096 splits into 1365
            // and 2731, and a block of 1 gives 0 and 1, so process is also called with zero
            // samples.
            const int firstPart = block / 3;
            const int parts[2] = { firstPart, block - firstPart };
            int startOffset = 0;

            for (const int part : parts)
            {
                // The transport only moves between whole blocks, so the second sub-block sees the
                // same position again; the exact trigger counts below require that repeat to add
                // no triggers.
                stage.updateTransport (position, state);
                // Each sub-block's output is read from index 0 of triggerBuffer and placed in the
                // block by adding startOffset.
                stage.clock->process (stage.triggerBuffer.data, part, startOffset);

                for (int i = 0; i < part; ++i)
                    if (stage.triggerBuffer.data[i] > 0.0f)
                        triggers.push_back (elapsed + done + startOffset + i);

                startOffset += part;
            }

            done += block;

            // Position advances once per whole block and only while playing: 512 samples at 120
            // BPM and 48 kHz add 512 × 2 / 48000 ≈ 0.0213 beats. A stopped host holds its
            // position.
            if (state.isPlaying)
                position.ppqPosition += block * position.tempo / 60.0 / sampleRate;
        }

        // elapsed carries over between runs, so trigger indices keep counting from the first run
        // even when a test changes the transport between runs.
        elapsed += numSamples;
        return triggers;
    }

    SyncStage& stage;
    double sampleRate;
    TransportPosition position;
    TransportState state;
    int64_t elapsed = 0;
};

// Gaps between consecutive triggers; fewer than two triggers give an empty result.
std::vector<int64_t> intervals (const std::vector<int64_t>& triggers)
{
    std::vector<int64_t> result;

    for (size_t i = 1; i < triggers.size(); ++i)
        result.push_back (triggers[i] - triggers[i - 1]);

    return result;
}
} // namespace

TEST (ClockTest, UnsyncedStepsLastTheirPeriodAndAlternateWithSwing)
{
    // longStep and shortStep are the expected alternating gaps. At 250 ms and 48 kHz the period is
    // 12000 samples, and swing 0.5 makes 12000 × 1.5 = 18000 and 12000 × 0.5 = 6000; negative
    // swing swaps them. At 20 ms and 22050 Hz the period is 441 samples, so swing 0.25 gives
    // 551.25 and 330.75, expected as 551 and 330.
    struct Case
    {
        float periodMs;
        double sampleRate;
        double swing;
        int64_t longStep;
        int64_t shortStep;
    };

    const Case cases[] = {
        { 250.0f, 48000.0, 0.0, 12000, 12000 },
        { 250.0f, 48000.0, 0.5, 18000, 6000 },
        { 250.0f, 48000.0, -0.5, 6000, 18000 },
        { 100.0f, 44100.0, 0.0, 4410, 4410 },
        { 20.0f, 22050.0, 0.25, 551, 330 },
    };

    for (const auto& c : cases)
    {
        // Block size 1 gives an empty first sub-block on every block, 333 puts step boundaries at
        // varying places inside sub-blocks, and 4096 can hold several of the shorter steps in one
        // call.
        for (const int blockSize : { 1, 333, 4096 })
        {
            ArpStage stage;
            Host host (stage, c.sampleRate);
            stage.clock->synced = false;
            stage.clock->periodMs = c.periodMs;
            stage.clock->swing = c.swing;

            // Four long and four short steps plus one sample, so a ninth trigger lands on the last
            // sample: 8 × 24000 / 2 + 1 = 96001 for 250 ms.
            const auto triggers = host.run (8 * (c.longStep + c.shortStep) / 2 + 1, blockSize);

            ASSERT_GE (triggers.size(), 8u);
            // An unsynced clock starts a step on the very first sample.
            EXPECT_EQ (triggers.front(), 0);
            const auto steps = intervals (triggers);

            for (size_t i = 0; i < steps.size(); ++i)
                EXPECT_EQ (steps[i], i % 2 == 0 ? c.longStep : c.shortStep)
                    << c.periodMs << " ms, swing " << c.swing << ", block " << blockSize << ", step " << i;
        }
    }
}

TEST (ClockTest, SyncedStepsFollowTheHostPositionOnlyWhileItPlays)
{
    // samplesPerStep is 60 / tempo × sampleRate / stepsPerBeat: 120 BPM at 48 kHz is 24000 samples
    // a beat, 6000 at four steps; 90 BPM with two steps gives 32000 / 2 = 16000.
    struct Case
    {
        double tempo;
        double sampleRate;
        double stepsPerBeat;
        double startPosition;
        int64_t samplesPerStep;
    };

    const Case cases[] = {
        { 120.0, 48000.0, 4.0, 0.0, 6000 },
        { 120.0, 44100.0, 1.0, 0.0, 22050 },
        { 90.0, 48000.0, 2.0, 0.0, 16000 },
        { 120.0, 48000.0, 4.0, 3.0, 6000 },
        // Far into a long session: sample positions beyond 32 bits.
        { 120.0, 48000.0, 4.0, 1.0e6, 6000 },
    };

    for (const auto& c : cases)
    {
        ArpStage stage;
        Host host (stage, c.sampleRate);
        stage.clock->synced = true;
        stage.clock->stepsPerBeat = c.stepsPerBeat;
        host.position.tempo = c.tempo;
        host.position.ppqPosition = c.startPosition;

        // While stopped, the host does not move its position, and the clock must stay silent for
        // four steps' worth of samples.
        EXPECT_TRUE (host.run (4 * c.samplesPerStep, 512).empty()) << "stopped";

        host.state.isPlaying = true;
        // Five and a half steps of playing: every start position is a whole beat, so a trigger
        // falls on the first sample and five more follow, the last half a step before the run
        // ends.
        const auto triggers = host.run (6 * c.samplesPerStep - c.samplesPerStep / 2, 512);

        ASSERT_EQ (triggers.size(), 6u) << c.tempo << " BPM, " << c.stepsPerBeat << " steps a beat";
        // 4 × samplesPerStep is the first sample after the stopped run, because elapsed carries
        // across runs.
        EXPECT_EQ (triggers.front(), 4 * c.samplesPerStep) << "first tick after starting";

        for (const auto step : intervals (triggers))
            EXPECT_NEAR (static_cast<double> (step), static_cast<double> (c.samplesPerStep), 0.0);

        host.state.isPlaying = false;
        EXPECT_TRUE (host.run (3 * c.samplesPerStep, 512).empty()) << "stopped again";
    }
}

TEST (ClockTest, SyncedSwingDelaysOddStepsByItsShareOfAStep)
{
    // Neither tempo nor sync is set; the 6000-sample steps rely on the defaults giving a synced
    // clock at 120 BPM, where a quarter beat is 6000 samples at 48 kHz.
    ArpStage stage;
    Host host (stage, 48000.0);
    stage.clock->stepsPerBeat = 4.0;
    stage.clock->swing = 0.5;
    host.state.isPlaying = true;

    // Just under eight steps, so exactly eight triggers: even steps at multiples of 6000, odd ones
    // 3000 later (half a step for swing 0.5), i.e. 0, 9000, 12000, 21000 and so on.
    const auto triggers = host.run (8 * 6000 - 100, 256);

    ASSERT_EQ (triggers.size(), 8u);

    for (size_t i = 0; i < triggers.size(); ++i)
    {
        const auto stepStart = static_cast<double> (i) * 6000.0;
        const auto expected = i % 2 == 1 ? stepStart + 3000.0 : stepStart;
        EXPECT_NEAR (static_cast<double> (triggers[i]), expected, 0.0) << "step " << i;
    }
}

TEST (ClockTest, TransportJumpsAndLoopsTriggerOnlyOnStepBoundaries)
{
    ArpStage stage;
    Host host (stage, 48000.0);
    stage.clock->stepsPerBeat = 1.0;
    host.state.isPlaying = true;

    // Play most of the first beat, then the host loops back to its start.
    auto triggers = host.run (19200, 480);
    // One step a beat at 120 BPM is 24000 samples; 19200 samples is 0.8 of a beat, so only the
    // trigger at 0 falls in this run.
    ASSERT_EQ (triggers.size(), 1u);

    // Moving back to beat 0 makes it a boundary again even though it already triggered, so the
    // first sample after the loop triggers.
    host.position.ppqPosition = 0.0;
    triggers = host.run (4800, 480);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers.front(), 19200) << "the loop start is a step boundary";

    // A jump into the middle of a beat waits for the next boundary.
    host.position.ppqPosition = 5.5;
    // From 5.5 the next boundary is beat 6, half a beat or 12000 samples in; the jump itself does
    // not trigger.
    triggers = host.run (19200, 480);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_NEAR (static_cast<double> (triggers.front() - (19200 + 4800)), 12000.0, 0.0);

    // A jump backwards to just before a boundary triggers at that boundary.
    host.position.ppqPosition = 1.9;
    // The previous run ended at beat 6.3; from 1.9 the boundary at beat 2 is 0.1 beat, or 2400
    // samples, away, so the clock must follow the position backwards.
    triggers = host.run (4800, 480);
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_NEAR (static_cast<double> (triggers.front() - (19200 + 4800 + 19200)), 2400.0, 0.0);
}

TEST (ClockTest, UnusableTimingProducesNoTriggersUntilItIsUsableAgain)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Each case spoils one input the chosen mode depends on: synced cases break steps per beat,
    // tempo or position, and unsynced cases break the period.
    struct Case
    {
        const char* what;
        bool synced;
        double tempo;
        double position;
        double stepsPerBeat;
        float periodMs;
    };

    const Case cases[] = {
        { "steps per beat Off", true, 120.0, 0.0, 0.0, 250.0f },
        { "negative steps per beat", true, 120.0, 0.0, -2.0, 250.0f },
        { "steps per beat infinite", true, 120.0, 0.0, inf, 250.0f },
        { "tempo 0", true, 0.0, 0.0, 4.0, 250.0f },
        { "tempo NaN", true, nan, 0.0, 4.0, 250.0f },
        { "tempo infinite", true, inf, 0.0, 4.0, 250.0f },
        { "position NaN", true, 120.0, nan, 4.0, 250.0f },
        { "position infinite", true, 120.0, -inf, 4.0, 250.0f },
        { "period 0", false, 120.0, 0.0, 4.0, 0.0f },
        { "period NaN", false, 120.0, 0.0, 4.0, std::numeric_limits<float>::quiet_NaN() },
        { "period infinite", false, 120.0, 0.0, 4.0, std::numeric_limits<float>::infinity() },
    };

    for (const auto& c : cases)
    {
        ArpStage stage;
        Host host (stage, 48000.0);
        host.state.isPlaying = true;
        host.position.tempo = c.tempo;
        host.position.ppqPosition = c.position;
        stage.clock->synced = c.synced;
        stage.clock->stepsPerBeat = c.stepsPerBeat;
        stage.clock->periodMs = c.periodMs;

        // A whole second of playing must produce no trigger.
        EXPECT_TRUE (host.run (48000, 512).empty()) << c.what;

        // Tempo and position are both reset because run keeps adding to ppqPosition, so a NaN or
        // infinite tempo also spoils the position; synced is left as it was, so each case recovers
        // in its own mode.
        host.position.tempo = 120.0;
        host.position.ppqPosition = 0.0;
        stage.clock->stepsPerBeat = 4.0;
        stage.clock->periodMs = 125.0f;

        // Both modes now step every 6000 samples (125 ms, or a quarter beat at 120 BPM), so 47000
        // samples hold triggers at 0 through 42000, eight in all.
        EXPECT_EQ (host.run (47000, 512).size(), 8u) << c.what << ", usable again";
    }
}

TEST (ClockTest, StepsOfASingleSampleStillEndAndVeryFastGridsStillTrigger)
{
    ArpStage stage;
    Host host (stage, 48000.0);
    stage.clock->synced = false;
    // 0.001 ms at 48 kHz is 0.048 samples, and swing 1 would shrink every other step to nothing,
    // yet the test expects exactly one trigger per sample: 100 in 100 samples.
    stage.clock->periodMs = 0.001f;
    stage.clock->swing = 1.0;

    EXPECT_EQ (host.run (100, 64).size(), 100u);

    stage.clock->synced = true;
    stage.clock->swing = 0.0;
    // 1000 steps a beat would be 24 samples a step at 120 BPM; the expected 96 triggers in 23900
    // samples, just under one beat, show the synced grid is limited to one trigger per tick.
    stage.clock->stepsPerBeat = 1000.0;
    host.state.isPlaying = true;
    host.position.ppqPosition = 0.0;

    EXPECT_EQ (host.run (23900, 512).size(), 96u) << "one trigger a tick at most";
}

TEST (ClockTest, ChanceDecidesWhetherABoundaryEmits)
{
    struct Case
    {
        double chance;
        double expectedShare;
        double tolerance;
    };

    // chance is a percentage; at 0 the test still expects about one boundary in 1001 to emit
    // rather than none, within 0.002.
    const Case cases[] = { { 100.0, 1.0, 0.0 }, { 50.0, 0.5, 0.03 }, { 0.0, 1.0 / 1001.0, 0.002 } };

    for (const auto& c : cases)
    {
        ArpStage stage;
        Host host (stage, 48000.0);
        stage.clock->synced = false;
        // 0.1 ms at 48 kHz is 4.8 samples; the exact count expected at chance 100 with zero
        // tolerance requires 4-sample steps, which gives 20000 boundaries in 80000 samples.
        stage.clock->periodMs = 0.1f;
        stage.clock->chance = c.chance;

        constexpr int boundaries = 20000;
        const auto triggers = host.run (boundaries * 4, 4096);

        EXPECT_NEAR (static_cast<double> (triggers.size()) / boundaries, c.expectedShare, c.tolerance) << c.chance;
    }
}

TEST (ClockTest, RunningTheClockNeverAllocates)
{
    ArpStage stage;
    Host host (stage, 48000.0);
    host.state.isPlaying = true;
    std::vector<int64_t> reserve;

    // The counter starts after the stage is built and prepared, so only updateTransport and
    // process are measured; Host is bypassed because its trigger vector allocates.
    ScopedAllocationCounter allocations;

    for (int block = 0; block < 100; ++block)
    {
        stage.updateTransport (host.position, host.state);
        stage.clock->process (stage.triggerBuffer.data, 4096, 0);
        // Two beats a second, which is 120 BPM at 48 kHz, added after each 4096-sample block.
        host.position.ppqPosition += 4096 * 2.0 / 48000.0;
    }

    EXPECT_EQ (allocations.getCount(), 0);
}

TEST (ClockTest, EveryBoundaryDrawsFromTheSharedSourceEvenAtFullChance)
{
    for (const bool synced : { false, true })
    {
        // Both sources share a seed, and reference is advanced once per trigger, so matching next
        // values show the clock drew exactly once per emitted step, even at the default full
        // chance where a draw cannot change the outcome.
        RandomSource shared (7);
        RandomSource reference (7);
        ArpStage stage;
        // The source is attached before Host's constructor prepares the stage.
        stage.clock->setRandomSource (shared);
        Host host (stage, 48000.0);
        host.state.isPlaying = true;
        stage.clock->synced = synced;
        stage.clock->periodMs = 125.0f;

        const auto triggers = host.run (47000, 512);
        ASSERT_EQ (triggers.size(), 8u);

        for (size_t i = 0; i < triggers.size(); ++i)
            reference.next();

        EXPECT_EQ (shared.next(), reference.next()) << (synced ? "synced" : "unsynced");
    }
}

TEST (ClockTest, LookingAheadFindsTheNextStepAfterTheFirstSampleAndChangesNothing)
{
    // Free and host-synced steps, both swung: before each block the look-ahead names the
    // first step process starts after the block's first sample, and the steps are those of a
    // clock never looked ahead on.
    for (const auto synced : { false, true })
    {
        // Stage 0 is looked ahead on before every block and stage 1 never is; equal trigger lists
        // at the end show nextStepWithin leaves the clock's stepping, including its random draws,
        // as it was.
        std::array<ArpStage, 2> stages;
        std::array<TransportPosition, 2> positions{};
        constexpr double rate = 48000.0;
        constexpr int block = 700;
        std::array<std::vector<int64_t>, 2> triggers;

        for (auto& stage : stages)
        {
            stage.prepare (rate);
            stage.clock->synced = synced;
            stage.clock->swing = 0.3;
            stage.clock->periodMs = 37.0f;
            stage.clock->stepsPerBeat = 8.0;
        }

        for (int64_t done = 0; done < 40 * block; done += block)
        {
            for (size_t k = 0; k < stages.size(); ++k)
            {
                auto& stage = stages[k];
                stage.updateTransport (positions[k], TransportState{ true, done, 0.0, 0.0 });
                const auto ahead = k == 0 ? stage.clock->nextStepWithin (block, 0) : 0;

                // Asking a second time must give the same answer.
                if (k == 0)
                    EXPECT_EQ (ahead, stage.clock->nextStepWithin (block, 0)) << "looking again";

                stage.clock->process (stage.triggerBuffer.data, block, 0);
                // first stays at block when no step starts after sample 0, which is what
                // nextStepWithin must then return; a trigger on sample 0 itself is skipped.
                auto first = block;

                for (int i = 0; i < block; ++i)
                {
                    if (stage.triggerBuffer.data[i] > 0.0f)
                    {
                        triggers[k].push_back (done + i);

                        if (i > 0 && first == block)
                            first = i;
                    }
                }

                if (k == 0)
                    EXPECT_EQ (ahead, first) << (synced ? "synced" : "free") << ", block at " << done;

                // Unsynced, 37 ms is 1776 samples, longer than a 700-sample block, so many blocks
                // have no step after their first sample and the look-ahead must report block.
                positions[k].ppqPosition += block * positions[k].tempo / 60.0 / rate;
            }
        }

        EXPECT_GE (triggers[0].size(), 8u);
        EXPECT_EQ (triggers[0], triggers[1]);
    }
}

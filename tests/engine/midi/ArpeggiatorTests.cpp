/*
 * Tests an arpeggiator in two ways: directly through a Rig that feeds it trigger buffers, and
 * through the ArpStage that wraps it with a clock and parameter handover. Rig keeps the held notes
 * in a NotesState that the arpeggiator reads through its input pointer. regenerate rebuilds the
 * step sequence from those notes. Each run block calls processTriggers, then collect turns the
 * output note list into start and release Events and acknowledges it. The checks cover pattern
 * order, gate and repeat timing, chance, random patterns, release and restart, parameter handover,
 * out-of-range settings and allocation.
 */
#include "engine/midi/Arpeggiator.h"

#include "core/parameters/ParameterIndex.h"

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
using Step = std::vector<unsigned>;
using Steps = std::vector<Step>;

// Every test prepares at this rate, so all expected sample positions below assume 48 kHz.
constexpr double sampleRate = 48000.0;
/** 250 ms at 48 kHz. */
constexpr int64_t stepSamples = 12000;

/** A note start or a release the arpeggiator emitted, at its sample from the start of the run. */
struct Event
{
    // Absolute position: the block start plus the note's offset, also counting samples from
    // earlier run calls on the same Rig.
    int64_t sample;
    // MIDI note number as written by the arpeggiator, after any octave shift.
    unsigned note;
    // True for a note start, false for a release, which collect detects as an output note with
    // velocity 0.
    bool on;
};

/** Plays an arpeggiator over held notes and reads its output as a voice assignment would. */
struct Rig
{
    // Defaults to every known pattern, so selectPattern can find any pattern by name.
    explicit Rig (std::vector<ArpPattern> patterns = allArpPatterns())
        : arp (std::move (patterns))
    {
        // The sample rate set here is what converts periodMs and tempo into step lengths, for
        // example 250 ms to 12000 samples.
        arp.prepare (1, sampleRate);
        // held is declared before arp, so it is constructed first and the pointer refers to a live
        // member for the Rig's whole life.
        arp.input = &held;
        // Output notes then stay listed after acknowledgeChanges, which is why collect filters new
        // starts by order rather than taking the whole list as new.
        arp.output.clearOnAcknowledge = false;
        // As the kernel does when the first notes arrive: the next trigger plays step 0.
        arp.repeatCounter = VarnokDSP::Arpeggiator::restartRepeatCounter;
    }

    // Adds the notes and then regenerates, because the step sequence is rebuilt from the held
    // notes only by regenerate.
    void hold (std::initializer_list<unsigned> notes, int velocity = 100)
    {
        for (const auto note : notes)
            held.addNote (note, velocity, 0, 0);

        arp.regenerate();
    }

    // Linear search by exact name; on a miss the ASSERT returns from this helper only, leaving
    // patternIndex unchanged and the calling test failed.
    void selectPattern (const std::string& name)
    {
        const auto found = std::find_if (arp.patterns.begin(), arp.patterns.end(), [&name] (const ArpPattern& p)
                                         { return p.name == name; });
        ASSERT_NE (found, arp.patterns.end()) << name;
        arp.patternIndex = static_cast<int> (found - arp.patterns.begin());
    }

    /** Runs totalSamples in blocks with a trigger at each given sample and collects the events. */
    std::vector<Event> run (int64_t totalSamples, const std::set<int64_t>& triggerSamples, int blockSize = 4096)
    {
        std::vector<Event> events;
        std::vector<float> triggers (static_cast<size_t> (blockSize));

        for (int64_t start = 0; start < totalSamples; start += blockSize)
        {
            // Only the last block can be short: 36000 samples in 4096 blocks ends with a
            // 3232-sample block starting at 32768.
            const auto count = static_cast<int> (std::min<int64_t> (blockSize, totalSamples - start));
            // The buffer is reused, and a trigger from the previous block must not fire again at
            // the same index.
            std::fill (triggers.begin(), triggers.end(), 0.0f);

            // lower_bound plus the end test selects exactly the triggers in [start, start +
            // count); triggers at or after totalSamples are never played.
            for (auto t = triggerSamples.lower_bound (start); t != triggerSamples.end() && *t < start + count; ++t)
                triggers[static_cast<size_t> (*t - start)] = 1.0f;

            // Only count entries are passed, so stale values past a short last block are never
            // read.
            arp.processTriggers (triggers.data(), count);
            collect (events, elapsed + start);
        }

        // Advances after the loop so the next run call numbers its events after this one.
        elapsed += totalSamples;
        return events;
    }

    /** The notes started at each of count triggers, one trigger per short block. */
    Steps playSteps (int count)
    {
        std::set<int64_t> triggers;

        for (int i = 0; i < count; ++i)
            triggers.insert (i * 100);

        return stepsOf (run (count * 100, triggers, 100));
    }

    // Groups starts that share a sample into one step, so chord mode yields multi-note steps;
    // releases are skipped. Relies on events being sorted by sample, which collect guarantees.
    static Steps stepsOf (const std::vector<Event>& events)
    {
        Steps steps;
        int64_t lastSample = -1;

        for (const auto& e : events)
        {
            if (! e.on)
                continue;

            // Steps at distinct trigger samples never merge; two starts at one sample become one
            // step in output order.
            if (e.sample != lastSample)
                steps.emplace_back();

            steps.back().push_back (e.note);
            lastSample = e.sample;
        }

        return steps;
    }

    // Reads one block's output and appends its events, offset from blockStart.
    void collect (std::vector<Event>& events, int64_t blockStart)
    {
        for (const auto& n : arp.output.notes)
        {
            // A release is reported whenever it appears, with no order check.
            if (n.velocity == 0)
                events.push_back ({ blockStart + n.offset, n.note, false });
            else if (n.order > lastOrder)
                events.push_back ({ blockStart + n.offset, n.note, true });
        }

        // lastOrder is updated in a second pass so every start in this block is compared with the
        // value from before the block; updating inside the first loop could hide a start that is
        // listed after a note with a higher order.
        for (const auto& n : arp.output.notes)
            lastOrder = std::max (lastOrder, n.order);

        // stable_sort keeps notes at the same sample in the arpeggiator's output order, which
        // stepsOf and chord comparisons depend on.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                          { return a.sample < b.sample; });
        arp.output.acknowledgeChanges();
    }

    NotesState held;
    VarnokDSP::Arpeggiator arp;
    // Highest order seen so far; starts at 0, so every note with order 1 or above counts as new
    // the first time it appears.
    uint64_t lastOrder = 0;
    int64_t elapsed = 0;
};

// Concatenates the pass times times; the tests play two passes to check that a pattern wraps back
// to its first step.
Steps repeated (const Steps& pass, int times)
{
    Steps result;

    for (int i = 0; i < times; ++i)
        result.insert (result.end(), pass.begin(), pass.end());

    return result;
}
} // namespace

// Each case sets its flags before adding notes and regenerating, so the step sequence reflects
// them. Press order matters: Normal plays 64 60 67 as pressed, while Up sorts to 60 64 67. With
// one octave, 60 64 becomes 60 64 72 76.
TEST (ArpeggiatorTest, PatternsOrderTheHeldNotes)
{
    struct Case
    {
        const char* pattern;
        std::vector<unsigned> pressed;
        int octaves;
        bool chord;
        bool reverse;
        bool forwardBackward;
        // One full pass of the pattern; the test expects it played exactly twice in a row.
        Steps pass;
    };

    const std::vector<unsigned> four{ 60, 62, 64, 65 };
    const std::vector<unsigned> five{ 60, 62, 64, 65, 67 };

    const Case cases[] = {
        { "Normal", { 64, 60, 67 }, 0, false, false, false, { { 64 }, { 60 }, { 67 } } },
        { "Reversed", { 64, 60, 67 }, 0, false, false, false, { { 67 }, { 60 }, { 64 } } },
        { "Up", { 64, 60, 67 }, 0, false, false, false, { { 60 }, { 64 }, { 67 } } },
        { "Down", { 64, 60, 67 }, 0, false, false, false, { { 67 }, { 64 }, { 60 } } },
        { "Up & Down", { 60, 64, 67 }, 0, false, false, false, { { 60 }, { 64 }, { 67 }, { 64 } } },
        { "Down & Up", { 60, 64, 67 }, 0, false, false, false, { { 67 }, { 64 }, { 60 }, { 64 } } },
        { "Walk Up", four, 0, false, false, false, { { 60 }, { 64 }, { 62 }, { 65 } } },
        { "Walk Up", { 60, 62 }, 0, false, false, false, { { 60 } } },
        { "Climb Up", four, 0, false, false, false, { { 60 }, { 62 }, { 64 }, { 62 }, { 64 }, { 65 } } },
        { "Converge", four, 0, false, false, false, { { 60 }, { 65 }, { 62 }, { 64 } } },
        { "Converge", { 60, 64, 67 }, 0, false, false, false, { { 60 }, { 67 }, { 64 } } },
        { "Diverge", four, 0, false, false, false, { { 64 }, { 62 }, { 65 }, { 60 } } },
        { "Converge & Diverge", four, 0, false, false, false, { { 60 }, { 65 }, { 62 }, { 64 }, { 62 }, { 65 } } },
        { "Pinky", four, 0, false, false, false, { { 60 }, { 65 }, { 62 }, { 65 }, { 64 }, { 65 } } },
        { "Pinky", { 60 }, 0, false, false, false, { { 60 } } },
        { "Thumb", four, 0, false, false, false, { { 60 }, { 62 }, { 60 }, { 64 }, { 60 }, { 65 } } },
        { "Trance 3", four, 0, false, false, false, { { 60 }, { 62 }, { 64 }, { 60 }, { 62 }, { 65 } } },
        { "Trance 3", { 60, 62 }, 0, false, false, false, { { 60 }, { 62 } } },
        { "Trance 4", five, 0, false, false, false, { { 60 }, { 62 }, { 64 }, { 65 }, { 60 }, { 62 }, { 64 }, { 67 } } },
        { "Trance 3 Up", five, 0, false, false, false, { { 60 }, { 62 }, { 64 }, { 60 }, { 64 }, { 65 }, { 60 }, { 65 }, { 67 } } },
        { "Tessaly", four, 0, false, false, false, { { 64 }, { 65 }, { 62 }, { 60 } } },
        { "Brondel", four, 0, false, false, false, { { 60 }, { 62 }, { 60 }, { 62 }, { 65 }, { 62 } } },
        { "Continue", four, 0, false, false, false, { { 60 }, { 64 } } },
        { "Ovalle", four, 0, false, false, false, { { 60 }, { 65 }, { 64 }, { 65 }, { 62 }, { 65 } } },
        { "Gratitude", four, 0, false, false, false, { { 62 }, { 65 } } },
        { "Quintavo", four, 0, false, false, false, { { 60 }, { 62 } } },
        { "Up", { 60, 64 }, 1, false, false, false, { { 60 }, { 64 }, { 72 }, { 76 } } },
        { "Up", { 64, 60 }, 1, true, false, false, { { 64, 60 }, { 76, 72 } } },
        { "Up", { 60, 64, 67 }, 0, false, true, false, { { 67 }, { 64 }, { 60 } } },
        { "Up", { 60, 64, 67 }, 0, false, false, true, { { 60 }, { 64 }, { 67 }, { 64 } } },
        { "Down & Up", { 60, 64, 67 }, 0, false, true, true, { { 67 }, { 64 }, { 60 }, { 64 } } },
        { "Up & Down", { 60 }, 2, false, false, false, { { 60 }, { 72 }, { 84 }, { 72 } } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.selectPattern (c.pattern);
        rig.arp.octaveRange = c.octaves;
        rig.arp.chordMode = c.chord;
        rig.arp.reverse = c.reverse;
        rig.arp.forwardBackward = c.forwardBackward;

        for (const auto note : c.pressed)
            rig.held.addNote (note, 100, 0, 0);

        rig.arp.regenerate();

        // Plays twice the pass length, for example 8 triggers for the four-step Up & Down pass.
        auto played = rig.playSteps (static_cast<int> (c.pass.size()) * 2);

        // The order of notes within a chord step is not checked, so both sides are compared in
        // descending order; the expected chords are written that way.
        if (c.chord)
            for (auto& step : played)
                std::sort (step.begin(), step.end(), std::greater<>());

        EXPECT_EQ (played, repeated (c.pass, 2)) << c.pattern << ", octaves " << c.octaves << (c.chord ? ", chord" : "")
                                                 << (c.reverse ? ", reverse" : "") << (c.forwardBackward ? ", forward-backward" : "");
    }
}

// Unsynced, the stage's clock places steps every 12000 samples, and the play mode set below yields
// the up-and-down order 60 64 67 64.
TEST (ArpeggiatorTest, UpAndDownPlaysThroughTheStageInTimeWithItsClock)
{
    NotesState held;
    ArpStage stage;
    stage.parameterRoles = makeArpParameterRoles();
    stage.prepare (sampleRate);
    // Keeps earlier notes listed after acknowledgement, so the same order filter as Rig::collect
    // is needed below.
    stage.arpeggiator->output.clearOnAcknowledge = false;
    stage.on = true;
    stage.clock->synced = false;
    stage.setParameter (ParameterIndex::ArpPlayMode, 3.0f);

    for (const unsigned note : { 60u, 64u, 67u })
        held.addNote (note, 100, 0, 0);

    stage.notesChanged (held, true);

    std::vector<std::pair<int64_t, unsigned>> starts;
    uint64_t lastOrder = 0;
    constexpr int blockSize = 512;

    // Only whole blocks run: 96000 / 512 is 187.5, so 187 blocks cover samples 0 to 95743, which
    // includes the eighth start at 84000.
    for (int64_t start = 0; start + blockSize <= 8 * stepSamples; start += blockSize)
    {
        stage.process (blockSize, 0);

        for (const auto& n : stage.arpeggiator->output.notes)
            if (n.velocity > 0 && n.order > lastOrder)
                starts.emplace_back (start + n.offset, n.note);

        for (const auto& n : stage.arpeggiator->output.notes)
            lastOrder = std::max (lastOrder, n.order);

        stage.arpeggiator->output.acknowledgeChanges();
    }

    const unsigned expected[] = { 60, 64, 67, 64, 60, 64, 67, 64 };
    ASSERT_EQ (starts.size(), std::size (expected));

    for (size_t i = 0; i < starts.size(); ++i)
    {
        // Each start must fall exactly on its step boundary, i * 12000, with no drift over eight
        // steps.
        EXPECT_EQ (starts[i].first, static_cast<int64_t> (i) * stepSamples);
        EXPECT_EQ (starts[i].second, expected[i]);
    }
}

// The release lands one sample before gate × 12000 past the trigger; 0% is clamped to the 1%
// floor, giving 120 - 1 = 119, and 150% gives 17999, past the next trigger.
TEST (ArpeggiatorTest, GateReleasesNotesAfterItsShareOfTheStep)
{
    struct Case
    {
        float gatePercent;
        int64_t releaseSample;
    };

    // The trigger's own sample is the note's first.
    const Case cases[] = { { 100.0f, 11999 }, { 50.0f, 5999 }, { 1.0f, 119 }, { 0.0f, 119 }, { 150.0f, 17999 } };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.selectPattern ("Up");
        rig.arp.periodMs = 250.0f;
        // The 0.01 floor matches the one the stage applies, as the parameter test below expects
        // for a 0% gate.
        rig.arp.gate = std::max (static_cast<double> (c.gatePercent) / 100.0, 0.01);
        rig.hold ({ 60, 64 });

        // Two triggers at 0 and 12000 over 36000 samples, so both notes, including the 150%
        // release at 29999, are released inside the run.
        const auto events = rig.run (3 * stepSamples, { 0, stepSamples });

        std::vector<Event> releases;
        std::copy_if (events.begin(), events.end(), std::back_inserter (releases), [] (const Event& e)
                      { return ! e.on; });

        ASSERT_EQ (releases.size(), 2u) << c.gatePercent;
        // The first release is always 60, since with 150% gate 64 starts at 12000 while 60 still
        // sounds until 17999.
        EXPECT_EQ (releases[0].note, 60u);
        EXPECT_EQ (releases[0].sample, c.releaseSample) << c.gatePercent;
        EXPECT_EQ (releases[1].sample, stepSamples + c.releaseSample) << c.gatePercent;
    }
}

// With repeatCount 3, six triggers play 60 three times and then 64 three times; each replay gets
// its own 50% gate.
TEST (ArpeggiatorTest, RepeatsPlayEachStepAgainAndRestartItsGate)
{
    Rig rig;
    rig.selectPattern ("Up");
    rig.arp.repeatCount = 3;
    rig.arp.gate = 0.5;
    rig.hold ({ 60, 64 });

    std::set<int64_t> triggers;

    for (int i = 0; i < 6; ++i)
        triggers.insert (i * stepSamples);

    // Seven steps of run time let the last replay, started at 60000, release at 65999 inside the
    // run.
    const auto events = rig.run (7 * stepSamples, triggers);

    EXPECT_EQ (Rig::stepsOf (events), (Steps{ { 60 }, { 60 }, { 60 }, { 64 }, { 64 }, { 64 } }));

    std::vector<Event> releases;
    std::copy_if (events.begin(), events.end(), std::back_inserter (releases), [] (const Event& e)
                  { return ! e.on; });

    ASSERT_EQ (releases.size(), 6u) << "each replay's note ends at its own gate";
    EXPECT_EQ (releases[0].sample, 5999);
    // The third release belongs to the third play of 60, started at 24000, so a repeat does not
    // extend an earlier note.
    EXPECT_EQ (releases[2].sample, 2 * stepSamples + 5999);
}

// At 150% gate each 60 still sounds when the next 60 starts; no release appears between them, and
// the only release is the last note's at 24000 + 17999.
TEST (ArpeggiatorTest, AStepThatRepeatsASoundingNoteReplacesItWithoutARelease)
{
    Rig rig;
    rig.selectPattern ("Up");
    rig.arp.gate = 1.5;
    rig.hold ({ 60 });

    const auto events = rig.run (5 * stepSamples, { 0, stepSamples, 2 * stepSamples });

    std::vector<Event> releases;
    std::copy_if (events.begin(), events.end(), std::back_inserter (releases), [] (const Event& e)
                  { return ! e.on; });

    ASSERT_EQ (releases.size(), 1u);
    EXPECT_EQ (releases[0].sample, 2 * stepSamples + 17999);
}

// Trigger values are checked after processing: a trigger dropped by the chance draw no longer
// reads 1.0, so counting the 1.0 entries measures the share that played.
TEST (ArpeggiatorTest, AFailedChanceDrawLeavesThePositionWhereItWas)
{
    struct Case
    {
        double chance;
        double expectedShare;
        double tolerance;
    };

    // 40000 draws keep the 50% share within 0.03 of one half.
    const Case cases[] = { { 100.0, 1.0, 0.0 }, { 50.0, 0.5, 0.03 }, { 0.0, 1.0 / 1001.0, 0.001 } };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.selectPattern ("Up");
        rig.arp.chance = c.chance;
        // The shortest gate keeps each note from overlapping the next, since every sample of the
        // buffer is a trigger.
        rig.arp.gate = 0.01;
        rig.hold ({ 60, 64, 67 });

        constexpr int triggerCount = 40000;
        std::vector<float> triggers (triggerCount, 1.0f);
        rig.arp.processTriggers (triggers.data(), triggerCount);

        const auto kept = std::count (triggers.begin(), triggers.end(), 1.0f);
        EXPECT_NEAR (static_cast<double> (kept) / triggerCount, c.expectedShare, c.tolerance) << c.chance;
    }

    // Every trigger that played took the next step: the output walks 60 64 67 without a gap.

    Rig rig;
    rig.selectPattern ("Up");
    rig.arp.chance = 50.0;
    rig.hold ({ 60, 64, 67 });
    // 300 triggers at 50% should play about 150 steps; more than 100 guards against an empty or
    // near-empty run.
    const auto played = rig.playSteps (300);
    ASSERT_GT (played.size(), 100u);

    // If a failed draw advanced the position, some step would skip a note and break the 60 64 67
    // cycle.
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ (played[i], (Step{ std::vector<unsigned>{ 60, 64, 67 }[i % 3] })) << i;
}

// Random should draw each of five notes about 1000 / 5 = 200 times; Random Other should shuffle
// each five-step pass anew; Random Once should keep one shuffle.
TEST (ArpeggiatorTest, RandomPatternsDrawStepsOrShufflePasses)
{
    const std::set<unsigned> notes{ 60, 62, 64, 65, 67 };
    const auto passesOf = [] (const Steps& played)
    {
        std::vector<Steps> passes;

        // Splits the played steps into whole five-step passes and drops any remainder.
        for (size_t i = 0; i + 5 <= played.size(); i += 5)
            passes.emplace_back (played.begin() + static_cast<long> (i), played.begin() + static_cast<long> (i + 5));

        return passes;
    };
    // Compares only the first note of each step, which is the whole step outside chord mode.
    const auto isPermutation = [&notes] (const Steps& pass)
    {
        std::set<unsigned> seen;

        for (const auto& step : pass)
            seen.insert (step.front());

        return seen == notes;
    };

    {
        Rig rig;
        rig.selectPattern ("Random");
        rig.hold ({ 60, 62, 64, 65, 67 });
        std::map<unsigned, int> counts;

        for (const auto& step : rig.playSteps (1000))
            ++counts[step.at (0)];

        ASSERT_EQ (counts.size(), notes.size());

        for (const auto& [note, count] : counts)
            EXPECT_NEAR (count, 200, 60) << note;
    }
    {
        Rig rig;
        rig.selectPattern ("Random Other");
        rig.hold ({ 60, 62, 64, 65, 67 });
        // 200 steps give 40 passes; more than 5 distinct shuffles shows they are redrawn.
        const auto passes = passesOf (rig.playSteps (200));
        std::set<Steps> distinct (passes.begin(), passes.end());

        for (const auto& pass : passes)
            EXPECT_TRUE (isPermutation (pass));

        EXPECT_GT (distinct.size(), 5u) << "a new shuffle for every pass";
    }
    {
        Rig rig;
        rig.selectPattern ("Random Once");
        rig.hold ({ 60, 62, 64, 65, 67 });
        // 100 steps give 20 passes, all expected to match the first.
        const auto passes = passesOf (rig.playSteps (100));

        ASSERT_TRUE (isPermutation (passes.front()));

        for (const auto& pass : passes)
            EXPECT_EQ (pass, passes.front()) << "one shuffle until the notes change";
    }
}

// Two runs with one seed must give identical step lists and a different seed must differ, so
// shuffles depend only on the random source given to setRandomSource.
TEST (ArpeggiatorTest, ShufflesFollowTheRandomSourceSoASeedRepeatsThem)
{
    const auto shuffledSteps = [] (uint32_t seed)
    {
        RandomSource source;
        source.seed (seed);
        Rig rig;
        rig.arp.setRandomSource (source);
        rig.selectPattern ("Random Other");
        rig.hold ({ 60, 62, 64, 65, 67, 69, 71 });
        // 70 steps are ten passes over the seven held notes.
        return rig.playSteps (70);
    };

    EXPECT_EQ (shuffledSteps (11), shuffledSteps (11));
    EXPECT_NE (shuffledSteps (11), shuffledSteps (12));
}

// A gate of 4.0 makes notes overlap across steps, so two are sounding when the keys are released.
TEST (ArpeggiatorTest, ReleasingAllKeysReleasesEverySoundingNoteAtTheFirstSample)
{
    NotesState held;
    ArpStage stage;
    stage.prepare (sampleRate);
    stage.arpeggiator->output.clearOnAcknowledge = false;
    stage.arpeggiator->gate = 4.0;
    stage.on = true;
    stage.clock->synced = false;
    stage.arpeggiator->patternIndex = 1;
    held.addNote (60, 100, 0, 0);
    held.addNote (64, 100, 0, 0);
    stage.notesChanged (held, true);

    // 30 blocks of 1024 samples reach 30720, past the second step at 12000, so both held notes
    // have started.
    for (int block = 0; block < 30; ++block)
    {
        stage.process (1024, 0);
        stage.arpeggiator->output.acknowledgeChanges();
    }

    ASSERT_EQ (stage.arpeggiator->soundingNotes.size(), 2u);

    held.removeNote (60, false);
    held.removeNote (64, false);
    // Passing false after removing every key must release each sounding note at offset 0 and clear
    // both the sounding list and the step sequence.
    stage.notesChanged (held, false);

    std::set<unsigned> released;

    for (const auto& n : stage.arpeggiator->output.notes)
        if (n.velocity == 0)
        {
            EXPECT_EQ (n.offset, 0);
            released.insert (n.note);
        }

    EXPECT_EQ (released, (std::set<unsigned>{ 60, 64 }));
    EXPECT_TRUE (stage.arpeggiator->soundingNotes.empty());
    EXPECT_TRUE (stage.arpeggiator->steps.empty());

    stage.arpeggiator->output.acknowledgeChanges();
    // After acknowledging the releases nothing is left in the output, so no voice is held with a
    // start and no release.
    EXPECT_TRUE (stage.arpeggiator->output.notes.empty()) << "no note hangs";
}

TEST (ArpeggiatorTest, ARestartPlaysTheFirstStepAtTheNextSample)
{
    NotesState held;
    ArpStage stage;
    stage.prepare (sampleRate);
    stage.on = true;
    stage.clock->synced = false;
    stage.arpeggiator->patternIndex = 1;
    held.addNote (60, 100, 0, 0);
    held.addNote (64, 100, 0, 0);
    held.addNote (67, 100, 0, 0);
    stage.notesChanged (held, true);

    // 16000 samples cover steps at 0 and 12000, so the position has advanced to 2.
    for (int block = 0; block < 4; ++block)
        stage.process (4000, 0);

    ASSERT_EQ (stage.arpeggiator->position, 2);

    // Calling notesChanged with true on the same notes restarts the sequence from its first step.
    stage.notesChanged (held, true);
    // Output clearing on acknowledgement is left on here, so the only note left after the next
    // block is the one the restart played.
    stage.arpeggiator->output.acknowledgeChanges();
    stage.process (16, 0);

    ASSERT_EQ (stage.arpeggiator->output.notes.size(), 1u);
    EXPECT_EQ (stage.arpeggiator->output.notes.front().note, 60u);
    EXPECT_EQ (stage.arpeggiator->output.notes.front().offset, 0);
}

// setParameter only hands values over; the arpeggiator takes them at the next process call or at
// takeParameterChanges.
TEST (ArpeggiatorTest, ParameterChangesReachTheSequenceOnlyAtTheStartOfABlock)
{
    NotesState held;
    ArpStage stage;
    stage.parameterRoles = makeArpParameterRoles();
    stage.prepare (sampleRate);
    held.addNote (60, 100, 0, 0);
    held.addNote (64, 100, 0, 0);
    stage.notesChanged (held, true);
    stage.setParameter (ParameterIndex::ArpPlayMode, 1.0f);
    stage.process (16, 0);

    const auto firstNote = [&stage]
    { return stage.arpeggiator->notesOf (stage.arpeggiator->steps.front())->note; };
    ASSERT_EQ (firstNote(), 60u);

    stage.setParameter (ParameterIndex::ArpPlayMode, 2.0f);
    stage.setParameter (ParameterIndex::ArpOctaveRange, 1.0f);
    stage.setParameter (ParameterIndex::ArpGate, 25.0f);
    stage.setParameter (ParameterIndex::ArpSyncMode, 2.0f);
    stage.setParameter (ParameterIndex::DryWet, 1.0f);

    EXPECT_EQ (firstNote(), 60u) << "handed over, not yet taken";
    EXPECT_EQ (stage.arpeggiator->steps.size(), 2u);
    // rateMode is read back straight after setParameter, so it is updated at once, unlike the
    // sequence.
    EXPECT_EQ (stage.rateMode.load(), 2);

    stage.process (16, 0);

    // 76 is 64 raised an octave, so the new play mode and the one-octave range both took effect;
    // two notes over two octaves make 4 steps.
    EXPECT_EQ (firstNote(), 76u);
    EXPECT_EQ (stage.arpeggiator->steps.size(), 4u);
    EXPECT_DOUBLE_EQ (stage.arpeggiator->gate, 0.25);

    stage.setParameter (ParameterIndex::ArpGate, 0.0f);
    // 3.4 arrives as the whole repeat count 3.
    stage.setParameter (ParameterIndex::ArpRepeat, 3.4f);
    stage.setParameter (ParameterIndex::ArpChordMode, 1.0f);
    stage.setParameter (ParameterIndex::ArpReverse, 1.0f);
    stage.setParameter (ParameterIndex::ArpForwardBackward, 1.0f);
    // Applies the handed-over values without processing a block; the 0% gate is clamped to 0.01.
    stage.takeParameterChanges();

    EXPECT_DOUBLE_EQ (stage.arpeggiator->gate, 0.01);
    EXPECT_EQ (stage.arpeggiator->repeatCount, 3);
    EXPECT_TRUE (stage.arpeggiator->chordMode);
    EXPECT_TRUE (stage.arpeggiator->reverse);
    EXPECT_TRUE (stage.arpeggiator->forwardBackward);
}

// Pattern indices outside the list and octave ranges of -3 and 9 must still produce steps rather
// than read past the pattern or octave tables.
TEST (ArpeggiatorTest, OutOfRangeSettingsAndUnusableTimingStayInsideTheTables)
{
    for (const int patternIndex : { -5, 16, 1000 })
    {
        for (const int64_t octaves : { int64_t{ -3 }, int64_t{ 9 } })
        {
            Rig rig (arpPatterns());
            rig.arp.patternIndex = patternIndex;
            rig.arp.octaveRange = octaves;
            rig.hold ({ 60, 64 });

            EXPECT_FALSE (rig.playSteps (12).empty()) << patternIndex << ", " << octaves;
        }
    }

    Rig rig;
    rig.arp.synced = true;
    rig.arp.stepsPerBeat = 4.0;
    rig.hold ({ 60 });
    float trigger = 0.0f;
    rig.arp.processTriggers (&trigger, 1);
    // 6000 samples is 48000 × 60 / (120 × 4), a synced quarter of a beat at 120 BPM.
    ASSERT_EQ (rig.arp.stepLength, 6000u);

    // Zero, negative, NaN and infinite tempos give no usable step length, so the previous 6000
    // must stay.
    for (const double tempo : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        rig.arp.tempo = tempo;
        rig.arp.processTriggers (&trigger, 1);
        EXPECT_EQ (rig.arp.stepLength, 6000u) << "the last usable length stays, tempo " << tempo;
    }

    rig.arp.tempo = 120.0;
    // Zero steps per beat would divide to an unusable length, so the previous length stays here
    // too.
    rig.arp.stepsPerBeat = 0.0;
    rig.arp.processTriggers (&trigger, 1);
    EXPECT_EQ (rig.arp.stepLength, 6000u);
}

// A pattern rule that would keep adding steps stops at maxSteps, for both variants, and still
// yields at least one step.
TEST (ArpeggiatorTest, GroupRulesThatWouldNeverEndStopAtTheSequenceCapacity)
{
    for (const int variant : { 0, 1 })
    {
        Rig rig ({ ArpPattern::make ("Trance 1 Up", 8, {}, variant) });
        rig.hold ({ 60, 62, 64 });

        EXPECT_LE (rig.arp.steps.size(), static_cast<size_t> (VarnokDSP::Arpeggiator::maxSteps));
        EXPECT_FALSE (rig.arp.steps.empty());
    }
}

TEST (ArpeggiatorTest, RegeneratingAndPlayingNeverAllocate)
{
    Rig rig (arpPatterns());
    // The largest octave range, all 128 notes, a 0.5 ms period (24 samples) and a 300% gate give
    // the most steps and the most overlapping notes.
    rig.arp.octaveRange = VarnokDSP::Arpeggiator::maxOctaveRange;
    rig.arp.periodMs = 0.5f;
    rig.arp.gate = 3.0;

    for (unsigned note = 0; note < 128; ++note)
        rig.held.addNote (note, 100, static_cast<int> (note % 16), 0);

    std::vector<float> triggers (4096, 0.0f);
    std::vector<float> block (triggers.size());

    // A trigger every 61 samples gives 68 triggers in 4096 samples, at 0 to 4087.
    for (size_t i = 0; i < triggers.size(); i += 61)
        triggers[i] = 1.0f;

    // All buffers are allocated above; from here the counter covers only copying, regenerating,
    // playing and acknowledging.
    ScopedAllocationCounter allocations;

    for (int pattern = 0; pattern < static_cast<int> (arpPatterns().size()); ++pattern)
    {
        for (const bool chord : { false, true })
        {
            rig.arp.patternIndex = pattern;
            rig.arp.chordMode = chord;
            rig.arp.regenerate();
            // processTriggers can write to the trigger buffer, so each pass starts from a fresh
            // copy of the pattern.
            std::copy (triggers.begin(), triggers.end(), block.begin());
            rig.arp.processTriggers (block.data(), static_cast<int> (block.size()));
            rig.arp.output.acknowledgeChanges();
        }
    }

    EXPECT_EQ (allocations.getCount(), 0);
}

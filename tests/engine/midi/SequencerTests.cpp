/*
 * Checks the curve sequencer stage and the plain Sequencer by rendering blocks with note starts,
 * randomness and a host transport, then reading sample values back. SequencerRig prepares a stage,
 * switches it on, sets a motion mode and loads step values, curves and length. Its run() splits a
 * sample count into blocks and marks the note starts that fall in each block. It updates the
 * transport before each render and moves the ppq position only while the host plays. The tests
 * cover step timing, crossfades, curve shapes, note resets, a shared step counter, beat positions,
 * randomness, out-of-range input, block-start mode changes and allocation-free rendering. The last
 * test drives Sequencer directly with a trigger buffer.
 */
#include "engine/midi/Sequencer.h"

#include "core/parameters/ParameterIndex.h"

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
// One step as the tests set it: value is unipolar from 0 to 1 and is read back through bipolar().
// curve is an integer index that setStepCurve receives as a float; the cases use 0 to 4, plus 9 as
// an unknown curve.
struct StepSetting
{
    float value;
    int curve;
};

/** A MIDI-played part's use of its curve sequencer: transport, note starts and randomness per block. */
struct SequencerRig
{
    // Roles are assigned before prepare, and SequencerState 1 switches the stage on; with it at 0
    // the stage renders zeros. loop is true unless a test asks otherwise.
    SequencerRig (double rate, int motionMode, bool loop = true)
        : sampleRate (rate)
    {
        stage.parameterRoles = makeSequencerParameterRoles();
        stage.prepare (sampleRate);
        stage.setParameter (ParameterIndex::SequencerState, 1.0f);
        stage.setMotionMode (motionMode, loop);
    }

    // Writes value and curve at each index and then sets the length to the vector's size, so two
    // settings give length 2. Higher indices keep whatever they held before.
    void setSteps (const std::vector<StepSetting>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            stage.setStepValue (static_cast<int> (i), steps[i].value);
            stage.setStepCurve (static_cast<int> (i), static_cast<float> (steps[i].curve));
        }

        stage.setParameter (ParameterIndex::SequencerLength, static_cast<float> (steps.size()));
    }

    /** Renders numSamples; noteStarts are absolute sample indices of this run. */
    std::vector<float> run (int64_t numSamples, const std::set<int64_t>& noteStarts = {}, float randomness = 0.0f, int blockSize = 512)
    {
        std::vector<float> output;
        std::vector<float> block (static_cast<size_t> (blockSize));
        std::vector<float> starts (static_cast<size_t> (blockSize));
        const std::vector<float> random (static_cast<size_t> (blockSize), randomness);

        // A run of 1000 samples with blocks of 512 renders 512 and then 488, so the last block may
        // be short.
        for (int64_t done = 0; done < numSamples; done += blockSize)
        {
            const auto count = static_cast<int> (std::min<int64_t> (blockSize, numSamples - done));
            std::fill (starts.begin(), starts.end(), 0.0f);

            // Takes the absolute note starts in [done, done + count) and marks them relative to
            // the block, so a start at 600 lands at index 88 of the second block.
            for (auto s = noteStarts.lower_bound (done); s != noteStarts.end() && *s < done + count; ++s)
                starts[static_cast<size_t> (*s - done)] = 1.0f;

            stage.updateTransport (position, state);
            // The same start buffer fills both trigger arguments, and the same steps-per-beat
            // value serves every sample of the block.
            stage.render (block.data(), count, 0, &stepsPerBeat, starts.data(), starts.data(), random.data());
            output.insert (output.end(), block.begin(), block.begin() + count);

            // Advances by count × tempo / 60 / sampleRate beats after the render, so the next
            // block's updateTransport sees the new position; 512 samples at 120 BPM and 48 kHz
            // move it by about 0.0213 beats.
            if (state.isPlaying)
                position.ppqPosition += count * position.tempo / 60.0 / sampleRate;
        }

        return output;
    }

    double sampleRate;
    CurveSequencerStage stage;
    TransportPosition position;
    TransportState state;
    // At one step per beat, the first test's cases expect each step to last half a second.
    float stepsPerBeat = 1.0f;
};

// Maps a unipolar step value to the stage's -1..1 output, so 0.3 becomes -0.4.
float bipolar (float unipolar)
{
    return 2.0f * unipolar - 1.0f;
}
} // namespace

// Each case's step lasts half a second, and its crossfade is the rate divided by 1000 with the
// fraction dropped: 44100 Hz gives 44 samples and 22050 Hz gives 22.
TEST (CurveSequencerTest, FreeRunningStepsLastTheirBeatShareAndCrossfadeOverAMillisecond)
{
    struct Case
    {
        double sampleRate;
        int64_t stepLength;
        int fadeLength;
    };

    const Case cases[] = { { 44100.0, 22050, 44 }, { 48000.0, 24000, 48 }, { 22050.0, 11025, 22 } };
    const std::vector<StepSetting> steps{ { 0.1f, 0 }, { 0.9f, 0 }, { 0.3f, 0 }, { 0.7f, 0 } };

    for (const auto& c : cases)
    {
        SequencerRig rig (c.sampleRate, 0);
        rig.setSteps (steps);
        // Nine steps cycle through the four values twice and check eight transitions.
        const auto out = rig.run (9 * c.stepLength);

        ASSERT_EQ (rig.stage.sequencer->smoothingLength, c.fadeLength);

        // The search begins inside step 0's plateau, clear of the start of the render.
        int64_t searchFrom = c.stepLength / 2;

        for (int k = 1; k < 9; ++k)
        {
            const float previous = bipolar (steps[static_cast<size_t> ((k - 1) % 4)].value);
            const float target = bipolar (steps[static_cast<size_t> (k % 4)].value);

            // A step's crossfade starts from the last sample that still holds the previous value,
            // so the first sample to leave it is the step's first; the crossfade ends on the first
            // sample that holds the new one.
            auto departed = searchFrom;
            while (departed < static_cast<int64_t> (out.size()) && std::abs (out[static_cast<size_t> (departed)] - previous) < 1.0e-4f)
                ++departed;

            auto settled = departed;
            while (settled < static_cast<int64_t> (out.size()) && std::abs (out[static_cast<size_t> (settled)] - target) > 1.0e-5f)
                ++settled;

            // start is the last sample that still holds the previous value, so the fade spans
            // start to settled.
            const auto start = departed - 1;
            EXPECT_EQ (departed, k * c.stepLength) << c.sampleRate << " Hz, step " << k;
            EXPECT_EQ (settled - start, c.fadeLength) << c.sampleRate << " Hz, step " << k;
            // Halfway through the fade the output sits at the mean of the two values.
            EXPECT_NEAR (out[static_cast<size_t> (start + c.fadeLength / 2)], 0.5f * (previous + target), 1.0e-3f) << "half way";

            // The next search begins half a step past the settle point, inside the new plateau.
            searchFrom = settled + c.stepLength / 2;
        }
    }
}

TEST (CurveSequencerTest, StepCurvesShapeTheWayToTheNextStep)
{
    struct Case
    {
        const char* what;
        StepSetting step;
        StepSetting next;
        float atQuarter;
        float atHalf;
        float atEnd;
    };

    // The S-curve's value a quarter of the way: 0.5 + 0.5 × sin(π/4 − π/2) is about 0.146.
    const float sQuarter = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::pi * 0.25f - juce::MathConstants<float>::halfPi);

    // Expected unipolar values at a quarter, a half and the end of the first step. A rise from 0.2
    // to 1 reaches 0.2 + 0.8 × 0.25 = 0.4 at a quarter. A fall from 1 to 0.4 is at 1 − 0.6 × 0.25
    // = 0.85, and an unknown curve from 0.8 to 0 is at 0.6.
    const Case cases[] = {
        { "flat", { 0.3f, 0 }, { 0.9f, 0 }, 0.3f, 0.3f, 0.3f },
        { "linear to the next value", { 0.0f, 1 }, { 1.0f, 1 }, 0.25f, 0.5f, 1.0f },
        { "linear to 1 before a falling step", { 0.2f, 1 }, { 0.4f, 3 }, 0.4f, 0.6f, 1.0f },
        { "rising to 1", { 0.2f, 2 }, { 0.0f, 0 }, 0.4f, 0.6f, 1.0f },
        { "falling from 1", { 0.4f, 3 }, { 0.0f, 0 }, 0.85f, 0.7f, 0.4f },
        { "S-shaped", { 0.0f, 4 }, { 1.0f, 0 }, sQuarter, 0.5f, 1.0f },
        { "unknown curve falls to 0", { 0.8f, 9 }, { 0.5f, 0 }, 0.6f, 0.4f, 0.0f },
    };

    constexpr int64_t stepLength = 24000;

    for (const auto& c : cases)
    {
        SequencerRig rig (48000.0, 0);
        rig.setSteps ({ c.step, c.next });
        const auto out = rig.run (stepLength);

        // Index n − 1 is the point where n samples of the step have passed, so stepLength/4 − 1 is
        // exactly a quarter of the way.
        EXPECT_NEAR (out[stepLength / 4 - 1], bipolar (c.atQuarter), 1.0e-3f) << c.what;
        EXPECT_NEAR (out[stepLength / 2 - 1], bipolar (c.atHalf), 1.0e-3f) << c.what;
        EXPECT_NEAR (out[stepLength - 1], bipolar (c.atEnd), 1.0e-3f) << c.what;
    }

    // The falling step that follows starts at 1 and ends at its own value.
    SequencerRig rig (48000.0, 0);
    rig.setSteps ({ { 0.2f, 1 }, { 0.4f, 3 } });
    const auto out = rig.run (2 * stepLength);
    // After 101 samples the falling step has left 1 by 0.6 × 101 / 24000, about 0.0025.
    EXPECT_NEAR (out[stepLength + 100], bipolar (1.0f - 0.6f * 101.0f / stepLength), 2.0e-3f);
    EXPECT_NEAR (out[2 * stepLength - 1], bipolar (0.4f), 1.0e-3f);
    // The peak of the whole run is the 1 that the rising first step reaches.
    EXPECT_NEAR (*std::max_element (out.begin(), out.end()), 1.0f, 1.0e-3f);
    // A linear step before a falling one ramps from 0.2 towards 1, not towards 0.4.
    EXPECT_NEAR (out[100], bipolar (0.2f + 0.8f * 101.0f / stepLength), 1.0e-3f);
}

TEST (CurveSequencerTest, NoteResetWithoutLoopHoldsTheEndValueUntilTheNextNote)
{
    constexpr int64_t stepLength = 24000;
    const std::vector<StepSetting> steps{ { 0.2f, 1 }, { 0.8f, 1 } };

    for (const bool loop : { false, true })
    {
        // Mode 3 is tried without and with looping, from the same two linear steps.
        SequencerRig rig (48000.0, 3, loop);
        rig.setSteps (steps);
        // A single note at sample 0 starts the sequence.
        const auto out = rig.run (6 * stepLength, { 0 });

        // Step 1 ramps from 0.8 back towards step 0's 0.2.
        EXPECT_NEAR (out[stepLength + stepLength / 2], bipolar (0.5f), 2.0e-3f);

        if (! loop)
        {
            // Without a loop, after the second step the output stays at 0.2, the value that step
            // ramps to. Each check skips the first 100 samples of the hold.
            for (int64_t i = 2 * stepLength + 100; i < 6 * stepLength; i += 1000)
                ASSERT_NEAR (out[static_cast<size_t> (i)], bipolar (0.2f), 1.0e-3f) << "held at " << i;

            // The next note restarts the sequence, as the part does at a note start in this mode.
            rig.stage.sequencer->resetSteps();
            // With the note at sample 10, the middle of step 0's ramp from 0.2 to 0.8 is 0.5, half
            // a step after that note.
            const auto again = rig.run (stepLength, { 10 });
            EXPECT_NEAR (again[10 + stepLength / 2], bipolar (0.5f), 2.0e-3f);
        }
        else
        {
            // With a loop, step 0 runs again, and its ramp from 0.2 to 0.8 passes 0.5 at mid-step.
            EXPECT_NEAR (out[2 * stepLength + stepLength / 2], bipolar (0.5f), 2.0e-3f) << "step 0 again";
        }
    }
}

TEST (CurveSequencerTest, NoteJumpAdvancesAStepCounterSharedByAllParts)
{
    const std::vector<StepSetting> steps{ { 0.1f, 0 }, { 0.9f, 0 }, { 0.3f, 0 }, { 0.7f, 0 } };
    // Starts at -1, so the first note on any part lands on step 0.
    int sharedStep = -1;
    SequencerRig first (48000.0, 2);
    SequencerRig second (48000.0, 2);

    for (auto* rig : { &first, &second })
    {
        rig->setSteps (steps);
        rig->stage.sequencer->sharedStep = &sharedStep;
        // One step every 16 beats, so within 1024 samples only notes move the step.
        rig->stepsPerBeat = 0.0625f;
    }

    // Each rig plays one note and advances the shared counter: the first rig moves to step 0
    // (0.1), then the second moves to step 1 (0.9).
    const auto a = first.run (1024, { 0 });
    const auto b = second.run (1024, { 0 });

    EXPECT_NEAR (a.back(), bipolar (0.1f), 1.0e-6f);
    EXPECT_NEAR (b.back(), bipolar (0.9f), 1.0e-6f);

    const auto c = first.run (1024, { 0 });
    EXPECT_NEAR (c.back(), bipolar (0.3f), 1.0e-6f) << "the next note on any part takes the next step";
    EXPECT_EQ (sharedStep, 2);
}

TEST (CurveSequencerTest, StepsPerBeatOffHoldsThePhaseAtTheStepStart)
{
    struct Case
    {
        int mode;
        float heldValue;
    };

    // Free-running and note modes hold the start value of their step (a note still moves to
    // the next step); the beat mode's clock gives no triggers at all while steps per beat is 0.
    const Case cases[] = { { 0, 0.2f }, { 2, 0.8f }, { 3, 0.2f } };

    // Mode 0 keeps step 0 despite the note at 30000, mode 2 jumps to step 1, and mode 3 restarts
    // at step 0. Checks start 100 samples after that note, past its fade.
    for (const auto& c : cases)
    {
        SequencerRig rig (48000.0, c.mode);
        rig.setSteps ({ { 0.2f, 1 }, { 0.8f, 1 } });
        rig.state.isPlaying = true;
        rig.stepsPerBeat = 0.0f;

        const auto out = rig.run (96000, { 0, 30000 });

        for (size_t i = 30100; i < out.size(); ++i)
            ASSERT_NEAR (out[i], bipolar (c.heldValue), 1.0e-6f) << "mode " << c.mode << ", sample " << i;
    }

    // Beat mode has no expected value here, only a constant output from sample 200 on.
    SequencerRig rig (48000.0, 1);
    rig.setSteps ({ { 0.2f, 1 }, { 0.8f, 1 } });
    rig.state.isPlaying = true;
    rig.stepsPerBeat = 0.0f;
    const auto out = rig.run (96000);

    for (size_t i = 200; i < out.size(); ++i)
        ASSERT_EQ (out[i], out[200]) << "beat mode, sample " << i;
}

TEST (CurveSequencerTest, RandomnessMovesEachStepByUpToHalfWithANewDrawPerStep)
{
    SequencerRig rig (48000.0, 0);
    // Sixteen equal steps at 0.5, so any change between plateaus comes from randomness.
    rig.setSteps (std::vector<StepSetting> (16, { 0.5f, 0 }));
    // At four steps a beat the test expects 6000 samples per step at 48 kHz.
    rig.stepsPerBeat = 4.0f;

    constexpr int64_t stepLength = 6000;
    const auto out = rig.run (64 * stepLength, {}, 1.0f);

    std::set<float> plateaus;
    float largest = 0.0f;

    // Samples the middle of steps 1 to 62, leaving out the first and last.
    for (int k = 1; k < 63; ++k)
    {
        const float v = out[static_cast<size_t> (k * stepLength + stepLength / 2)];
        // A bipolar distance of 1 from 0 equals a unipolar shift of up to 0.5.
        ASSERT_LE (std::abs (v - bipolar (0.5f)), 1.0f) << k;
        plateaus.insert (v);
        largest = std::max (largest, std::abs (v));
    }

    // More than 50 distinct plateaus out of 62 shows a fresh draw on most steps.
    EXPECT_GT (plateaus.size(), 50u);
    EXPECT_GT (largest, 0.6f) << "draws reach well past a quarter of the range";
}

TEST (CurveSequencerTest, BeatModeSelectsTheStepOfTheHostPosition)
{
    const std::vector<StepSetting> steps{ { 0.1f, 0 }, { 0.9f, 0 }, { 0.3f, 0 }, { 0.7f, 0 } };
    SequencerRig rig (48000.0, 1);
    rig.setSteps (steps);
    // Position 2.0 does not move during the stopped run, because run() advances it only while the
    // host plays.
    rig.position.ppqPosition = 2.0;

    const auto stopped = rig.run (48000);
    EXPECT_EQ (stopped.back(), stopped[100]) << "no triggers while the host is stopped";

    rig.state.isPlaying = true;
    const auto out = rig.run (4 * 24000);

    // At one step per beat, beats 2, 3, 4 and 5 select steps 2, 3, 0 and 1 of the four. Each check
    // falls 1000 samples into the beat, past the fade.
    const int expectedSteps[] = { 2, 3, 0, 1 };

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (out[static_cast<size_t> (k * 24000 + 1000)], bipolar (steps[static_cast<size_t> (expectedSteps[k])].value)) << k;
}

TEST (CurveSequencerTest, OutOfRangeSettingsAndTransportsStayInsideTheSteps)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const int mode : { 0, 1, 2, 3 })
    {
        SequencerRig rig (48000.0, mode);
        rig.setSteps ({ { 0.5f, 1 }, { 0.25f, 4 } });
        // Indices -1, 16 and 99 lie outside the steps that setSteps wrote.
        rig.stage.setStepValue (-1, 1.0f);
        rig.stage.setStepValue (16, 1.0f);
        rig.stage.setStepCurve (99, 1.0f);
        rig.state.isPlaying = true;

        // One rig keeps its state through every combination of length, tempo and position, so a
        // bad value can carry into later runs.
        for (const float length : { 0.0f, -4.0f, 40.0f })
        {
            rig.stage.setParameter (ParameterIndex::SequencerLength, length);

            for (const double tempo : { 0.0, nan, inf, 120.0 })
                for (const double position : { nan, -inf, -3.5, 1.0e12 })
                {
                    rig.position.tempo = tempo;
                    rig.position.ppqPosition = position;
                    // Steps per beat follows the odd tempo value, and is 32 when the tempo is 120.
                    rig.stepsPerBeat = static_cast<float> (tempo == 120.0 ? 32.0 : tempo);

                    for (const auto v : rig.run (2048, { 0, 100 }))
                        ASSERT_TRUE (std::isfinite (v) && v >= -1.0f && v <= 1.0f) << mode << " " << tempo << " " << position;
                }
        }
    }
}

TEST (CurveSequencerTest, MotionModeChangesAreTakenAtTheStartOfABlock)
{
    SequencerRig rig (48000.0, 0);
    // The first render takes mode 0, so freeRunning holds before the change.
    rig.run (1000);
    ASSERT_TRUE (rig.stage.sequencer->freeRunning);

    rig.stage.setMotionMode (3, false);
    rig.stage.setParameter (ParameterIndex::SequencerRandomness, 0.5f);

    EXPECT_TRUE (rig.stage.sequencer->freeRunning) << "handed over, not yet taken";
    EXPECT_EQ (rig.stage.sequencer->randomness, 0.0f);

    // Taken at the next render: mode 3 clears freeRunning, countTriggers and beatMode, and the
    // loop flag comes from the argument.
    rig.run (16);

    EXPECT_FALSE (rig.stage.sequencer->freeRunning);
    EXPECT_FALSE (rig.stage.sequencer->countTriggers);
    EXPECT_FALSE (rig.stage.sequencer->loop);
    EXPECT_FALSE (rig.stage.beatMode);
    EXPECT_EQ (rig.stage.motionMode, 3);
    EXPECT_EQ (rig.stage.sequencer->randomness, 0.5f);

    rig.stage.setParameter (ParameterIndex::SequencerState, 0.0f);
    for (const auto v : rig.run (64))
        EXPECT_EQ (v, 0.0f) << "off renders silence";
}

TEST (CurveSequencerTest, RenderingNeverAllocates)
{
    // One 4096-sample block with a note start at its first sample is reused for every render.
    std::vector<float> out (4096);
    std::vector<float> starts (4096, 0.0f);
    starts[0] = 1.0f;
    const float stepsPerBeat = 8.0f;

    for (const int mode : { 0, 1, 2, 3 })
    {
        CurveSequencerStage stage;
        stage.parameterRoles = makeSequencerParameterRoles();
        stage.prepare (44100.0);
        stage.setParameter (ParameterIndex::SequencerState, 1.0f);
        stage.setMotionMode (mode, false);
        TransportPosition position;
        TransportState state;
        state.isPlaying = true;

        // Counts only the render loop, so setup above it may allocate.
        ScopedAllocationCounter allocations;

        for (int block = 0; block < 50; ++block)
        {
            stage.updateTransport (position, state);
            // A null randomness buffer is passed, and the test expects the stage to render without
            // allocating.
            stage.render (out.data(), 4096, 0, &stepsPerBeat, starts.data(), starts.data(), nullptr);
            // Moves the host at 2 beats a second, so beat mode crosses steps.
            position.ppqPosition += 4096 * 2.0 / 44100.0;
        }

        EXPECT_EQ (allocations.getCount(), 0) << mode;
    }
}

TEST (SequencerTest, PlainStepsCountTriggersOrFollowThePosition)
{
    struct Case
    {
        bool synced;
        int triggersPerStep;
        double startPosition;
        std::vector<float> expected;
    };

    // Triggers at samples 0, 1000, 2000 and 3000 of a 120 BPM run at 48 kHz with 4 steps a beat.
    const Case cases[] = {
        { false, 1, 0.0, { 0.0f, 1.0f, 2.0f, 3.0f } },
        { false, 2, 0.0, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { true, 1, 0.0, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { true, 1, 2.0, { 8.0f, 8.0f, 8.0f, 8.0f } },
        { true, 1, 3.25, { 13.0f, 13.0f, 13.0f, 13.0f } },
    };

    for (const auto& c : cases)
    {
        Sequencer sequencer;
        sequencer.prepare (1, 48000.0);
        sequencer.synced = c.synced;
        sequencer.triggersPerStep = c.triggersPerStep;
        sequencer.position = c.startPosition;

        // Setting each value to its own index makes the output read as the step number.
        for (int i = 0; i < Sequencer::maxSteps; ++i)
            sequencer.stepValues[static_cast<size_t> (i)] = static_cast<float> (i);

        std::vector<float> triggers (4000, 0.0f);
        std::vector<float> out (4000);

        for (int t = 0; t < 4; ++t)
            triggers[static_cast<size_t> (t * 1000)] = 1.0f;

        sequencer.process (triggers.data(), out.data(), 4000, 0);

        // Reads the last sample before the next trigger, past any change caused by the current
        // one.
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (out[static_cast<size_t> (t * 1000 + 999)], c.expected[static_cast<size_t> (t)])
                << (c.synced ? "synced" : "counted") << ", trigger " << t;
    }
}

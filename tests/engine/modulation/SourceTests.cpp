/*
 * Tests the smaller modulation sources one at a time: Noise's fixed sequence and range, Oscillator
 * shapes fed a phase or running their own, TriggerDetector in impulse and crossing modes,
 * SampleAndHold, RandomOscillator and Smooth. noiseValues draws from a freshly constructed Noise,
 * so every call gives the same sequence from its start and serves as the reference for any source
 * expected to draw from that generator. Several tests feed input over more than one call to check
 * that per-channel state carries across block edges. The Smooth tests also cover zero times and
 * non-finite input.
 */
#include "engine/modulation/Noise.h"
#include "engine/modulation/Oscillator.h"
#include "engine/modulation/RandomOscillator.h"
#include "engine/modulation/SampleAndHold.h"
#include "engine/modulation/Smooth.h"
#include "engine/modulation/TriggerDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Returns the first count draws of a newly constructed generator.
std::vector<float> noiseValues (size_t count)
{
    VarnokDSP::Noise noise;
    std::vector<float> values (count);
    noise.generate (values.data(), static_cast<unsigned> (count));
    return values;
}

struct ShapeCase
{
    int shape;
    float phase;
    float expected;
};

class OscillatorShapes : public ::testing::TestWithParam<ShapeCase>
{
};
} // namespace

TEST (Noise, TheSeedGivesItsKnownSequence)
{
    // The first two draws of a new generator are pinned, so any change to its seed or its
    // algorithm fails here.
    const auto values = noiseValues (2);
    EXPECT_NEAR (values[0], -0.999623f, 1.0e-6f);
    EXPECT_NEAR (values[1], 0.717559f, 1.0e-6f);
}

TEST (Noise, GeneratorsSeededAlikeAgreeAcrossCallSizesAndStayInRange)
{
    const auto whole = noiseValues (10000);
    VarnokDSP::Noise pieces;
    std::vector<float> stitched (whole.size());

    // Lengths run 1, 2, ..., 97 and then start again at 1, so block edges land at many offsets;
    // the stitched result must match one 10000-sample call bit for bit.
    for (size_t start = 0, length = 1; start < stitched.size(); start += length, length = length % 97 + 1)
        pieces.generate (stitched.data() + start, static_cast<unsigned> (std::min (length, stitched.size() - start)));

    EXPECT_EQ (whole, stitched);
    EXPECT_TRUE (std::all_of (whole.begin(), whole.end(), [] (float v)
                              { return v >= -1.0f && v <= 1.0f; }));

    // Spread over the range rather than stuck in part of it.
    const auto [lowest, highest] = std::minmax_element (whole.begin(), whole.end());
    EXPECT_LT (*lowest, -0.99f);
    EXPECT_GT (*highest, 0.99f);
}

TEST_P (OscillatorShapes, GivesItsValueAtAKnownPhase)
{
    const auto c = GetParam();
    VarnokDSP::Oscillator oscillator;
    oscillator.prepare (1, 48000.0);
    oscillator.setShape (c.shape);
    VarnokDSP::OscillatorParameters p;
    // With phaseGiven set, process reads each sample of x as a phase in cycles and overwrites it
    // with the shape's value, so one in-place sample is enough.
    p.phaseGiven = true;
    auto x = c.phase;
    oscillator.process (&x, 1, 0, p);

    EXPECT_NEAR (x, c.expected, 1.0e-5f);
}

// Indices 7 and -1 lie outside the shapes listed and are expected to give 0 rather than fail.
INSTANTIATE_TEST_SUITE_P (AllShapes,
                          OscillatorShapes,
                          ::testing::Values (ShapeCase{ 0, 0.0f, 1.0f },
                                             ShapeCase{ 0, 0.25f, 0.0f },
                                             ShapeCase{ 0, 0.5f, -1.0f },
                                             ShapeCase{ 1, 0.25f, 1.0f },
                                             ShapeCase{ 1, 0.75f, -1.0f },
                                             ShapeCase{ 2, 0.0f, 1.0f },
                                             ShapeCase{ 2, 0.25f, 0.0f },
                                             ShapeCase{ 2, 0.5f, -1.0f },
                                             ShapeCase{ 2, 0.75f, 0.0f },
                                             ShapeCase{ 3, 0.0f, -1.0f },
                                             ShapeCase{ 3, 0.75f, 0.5f },
                                             ShapeCase{ 4, 0.1f, -1.0f },
                                             ShapeCase{ 4, 0.3f, 1.0f },
                                             ShapeCase{ 4, 0.7f, 1.0f },
                                             ShapeCase{ 4, 0.8f, -1.0f },
                                             ShapeCase{ 4, 0.25f, 0.5f },
                                             ShapeCase{ 6, 0.0f, 1.0f },
                                             ShapeCase{ 6, 0.75f, -0.5f },
                                             ShapeCase{ 7, 0.3f, 0.0f },
                                             ShapeCase{ -1, 0.3f, 0.0f }));

TEST (Oscillator, NoiseShapeIgnoresThePhase)
{
    VarnokDSP::Oscillator oscillator;
    oscillator.prepare (1, 48000.0);
    oscillator.setShape (VarnokDSP::Oscillator::noiseShape);
    // The 0.3 inputs would be read as phases by the other shapes; here the output must equal the
    // first 64 draws of a fresh generator.
    std::vector<float> x (64, 0.3f);
    VarnokDSP::OscillatorParameters p;
    p.phaseGiven = true;
    oscillator.process (x.data(), 64, 0, p);

    EXPECT_EQ (x, noiseValues (64));
}

TEST (Oscillator, RunsItsOwnPhaseWhenNoneIsGiven)
{
    VarnokDSP::Oscillator oscillator;
    oscillator.prepare (1, 48000.0);
    oscillator.setShape (VarnokDSP::Oscillator::sine);
    VarnokDSP::OscillatorParameters p;
    p.frequency.value = 480.0f; // 100 samples a cycle
    std::vector<float> x (400);
    // Rendering in two 200-sample calls checks that the phase carries over; sample i must equal
    // sin(2π · i / 100), so the sine starts at 0 when no phase has run yet.
    oscillator.process (x.data(), 200, 0, p);
    oscillator.process (x.data() + 200, 200, 0, p);

    for (size_t i = 0; i < x.size(); i += 5)
        EXPECT_NEAR (x[i], std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (i) / 100.0), 1.0e-4) << i;
}

TEST (TriggerDetector, ImpulseModeFindsEveryImpulseInOrderWhateverItsHeight)
{
    TriggerDetector detector (TriggerDetector::impulse);
    std::vector<float> starts (64, 0.0f);
    starts[3] = 0.4f;
    starts[10] = 1.0f;
    starts[40] = 0.7f;

    // Heights 0.4, 1 and 0.7 are all found, and the positions come back in sample order.
    const auto& positions = detector.detect (starts.data(), 64);
    EXPECT_EQ (positions, (std::vector<int64_t>{ 3, 10, 40 }));
    // A null buffer yields no positions.
    EXPECT_TRUE (detector.detect (nullptr, 64).empty());
}

TEST (TriggerDetector, CrossingModeFindsUpwardCrossingsOfOneHalf)
{
    TriggerDetector detector (TriggerDetector::crossing);
    // The detector is reused for all four blocks, so each call's result depends on where the block
    // before it ended; this first block starts from the detector's initial state.
    const std::vector<float> first{ 0.2f, 0.6f, 0.9f, 0.1f, 0.3f, 0.5f, 0.7f, 0.4f };
    EXPECT_EQ (detector.detect (first.data(), 8), (std::vector<int64_t>{ 1, 5, 6 })); // touching 0.5 counts, and so does the step above it

    // The block ended below the level: a start at or above it is a crossing at sample 0.
    const std::vector<float> second{ 0.5f, 0.8f, 0.2f };
    EXPECT_EQ (detector.detect (second.data(), 3), (std::vector<int64_t>{ 0, 1 }));
    const std::vector<float> third{ 0.9f, 0.8f };
    // The second block ended at 0.2, so 0.9 at sample 0 counts as a crossing and the 0.8 after it
    // does not.
    EXPECT_EQ (detector.detect (third.data(), 2), (std::vector<int64_t>{ 0 }));

    // The block ended above the level: staying above is no crossing.
    const std::vector<float> fourth{ 0.9f, 0.1f };
    EXPECT_TRUE (detector.detect (fourth.data(), 2).empty());
}

TEST (SampleAndHold, StepsToTheValueSampledAtThePreviousTrigger)
{
    SampleAndHold hold;
    hold.prepare (1, 48000.0);
    const std::vector<float> values{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Rising edges occur at 2, 6 and 8; samples 3 and 9 stay high and so trigger nothing.
    const std::vector<float> trigger{ 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f };
    std::vector<float> out (10);
    // The arguments are the values, the trigger buffer, the output, the channel and the sample
    // count; out gets the held value for every sample.
    hold.process (values.data(), trigger.data(), out.data(), 0, 10);

    // Triggers at 2, 6 and 8: the first shows 0, then the values taken at 2 and at 6.
    EXPECT_EQ (out, (std::vector<float>{ 0, 0, 0, 0, 0, 0, 3, 3, 7, 7 }));
}

TEST (SampleAndHold, ChannelsKeepTheirOwnBlockBoundary)
{
    SampleAndHold hold;
    hold.prepare (2, 48000.0);
    const std::vector<float> values{ 5, 6 };
    const std::vector<float> low{ 0.0f, 0.0f };
    const std::vector<float> high{ 1.0f, 1.0f };
    std::vector<float> out (2);

    // Channel 0 ends low; channel 1 ends high and so sees no crossing at its next start.
    hold.process (values.data(), low.data(), out.data(), 0, 2);
    hold.process (values.data(), high.data(), out.data(), 1, 2);
    // Channel 0 sees 1 at sample 0 after ending low, so it triggers and takes 5.
    hold.process (values.data(), high.data(), out.data(), 0, 2);
    hold.process (values.data(), high.data(), out.data(), 1, 2);
    // Channel 0 ends low again, so the last call triggers once more at sample 0.
    hold.process (values.data(), low.data(), out.data(), 0, 2);
    hold.process (values.data(), high.data(), out.data(), 0, 2);

    // Channel 0 triggered at sample 0 twice: the second shows the value taken at the first.
    EXPECT_EQ (out, (std::vector<float>{ 5, 5 }));
}

TEST (RandomOscillator, ShowsEachCyclesValueOneCycleLater)
{
    VarnokDSP::RandomOscillator random;
    random.prepare (1, 48000.0);
    // Reference draws from a fresh generator; the oscillator's held values are expected to come
    // from the same sequence.
    const auto noise = noiseValues (3000);
    std::vector<float> x (3000);

    // Each sample's phase is (i mod 1000) / 1000, so a cycle is 1000 samples and the ramp wraps at
    // samples 1000 and 2000.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (i % 1000) / 1000.0f;

    for (size_t start = 0; start < x.size(); start += 500)
        random.process (x.data() + start, 500, 0, {});

    // The shifted phase crosses one half one sample into each cycle.
    EXPECT_TRUE (std::all_of (x.begin(), x.begin() + 1001, [] (float v)
                              { return v == 0.0f; }));
    // The values shown are draws 1 and 1001 of the reference sequence, each held for exactly 1000
    // samples.
    EXPECT_TRUE (std::all_of (x.begin() + 1001, x.begin() + 2001, [&] (float v)
                              { return v == noise[1]; }));
    EXPECT_TRUE (std::all_of (x.begin() + 2001, x.end(), [&] (float v)
                              { return v == noise[1001]; }));
}

namespace
{
// A sample rate and a time in ms whose product gives the time constant in samples.
struct SmoothCase
{
    double sampleRate;
    float timeMs;
};

class SmoothTimeConstants : public ::testing::TestWithParam<SmoothCase>
{
};
} // namespace

TEST_P (SmoothTimeConstants, AStepReachesOneMinusOneOverEInTheTime)
{
    const auto c = GetParam();
    VarnokDSP::Smooth smooth;
    smooth.prepare (1, c.sampleRate);
    VarnokDSP::SmoothParameters p;
    p.timeMs.value = c.timeMs;

    // The time constant in samples, rounded to the nearest: 5 ms at 44100 Hz is 220.5 and lround
    // gives 221, while 10 ms at 48000 Hz is exactly 480.
    const auto samples = static_cast<size_t> (std::lround (c.timeMs * c.sampleRate / 1000.0));
    std::vector<float> step (samples * 3, 1.0f);

    // The step is filtered in place in blocks of up to 1000, so for the longer times the state
    // crosses block edges.
    for (size_t start = 0; start < step.size(); start += 1000)
        smooth.process (step.data() + start, static_cast<unsigned> (std::min<size_t> (1000, step.size() - start)), 0, p);

    // y[k] holds k + 1 samples of the step.
    EXPECT_NEAR (step[samples - 1], 1.0f - std::exp (-1.0f), 3.0e-3f);
    // Three time constants give 1 - e^-3 ≈ 0.950; the 3e-3 tolerance absorbs the rounding of the
    // time to whole samples.
    EXPECT_NEAR (step[3 * samples - 1], 1.0f - std::exp (-3.0f), 3.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          SmoothTimeConstants,
                          ::testing::Values (SmoothCase{ 44100.0, 5.0f },
                                             SmoothCase{ 48000.0, 10.0f },
                                             SmoothCase{ 96000.0, 50.0f },
                                             SmoothCase{ 22050.0, 200.0f }));

TEST (Smooth, AConstantZeroTimePassesTheInputAndKeepsTheState)
{
    VarnokDSP::Smooth smooth;
    smooth.prepare (1, 48000.0);
    VarnokDSP::SmoothParameters p;
    p.timeMs.value = 10.0f;
    std::vector<float> x (100, 1.0f);
    // The first call with 10 ms moves the state part of the way toward 1, and getState(0) records
    // where it stopped.
    smooth.process (x.data(), 100, 0, p);
    const auto state = smooth.getState (0);

    std::vector<float> zeroTimes (100, 0.0f);
    // A buffer of zero times replaces the single value, and the test expects the input to pass
    // untouched and the stored state to stay as recorded.
    p.timeMs.buffer = zeroTimes.data();
    p.timeMs.useBuffer = true;
    std::vector<float> y (100, -0.5f);
    smooth.process (y.data(), 100, 0, p);

    EXPECT_EQ (y, std::vector<float> (100, -0.5f));
    EXPECT_EQ (smooth.getState (0), state);
}

TEST (Smooth, ATimeOfZeroInsideAMovingBufferFollowsTheInputAtOnce)
{
    VarnokDSP::Smooth smooth;
    smooth.prepare (1, 48000.0);
    std::vector<float> times (4, 0.0f);
    // Only the first sample has a time, 100 ms or 4800 samples, so from a state of 0 it moves
    // 1/4800 of the way to 1; the zero times after it copy the input exactly.
    times[0] = 100.0f;
    VarnokDSP::SmoothParameters p;
    p.timeMs.buffer = times.data();
    p.timeMs.useBuffer = true;
    std::vector<float> x{ 1.0f, 1.0f, 0.25f, 0.75f };
    smooth.process (x.data(), 4, 0, p);

    EXPECT_NEAR (x[0], 1.0f / 4800.0f, 1.0e-7f);
    EXPECT_EQ (x[1], 1.0f);
    EXPECT_EQ (x[3], 0.75f);
}

TEST (Smooth, RecoversFromANonFiniteInput)
{
    VarnokDSP::Smooth smooth;
    smooth.prepare (1, 48000.0);
    VarnokDSP::SmoothParameters p;
    p.timeMs.value = 1.0f;
    // 64 NaN inputs with a 1 ms time, then 64 samples of 0.5; the last output is expected to be
    // finite again.
    std::vector<float> x (64, std::numeric_limits<float>::quiet_NaN());
    smooth.process (x.data(), 64, 0, p);
    std::vector<float> y (64, 0.5f);
    smooth.process (y.data(), 64, 0, p);

    EXPECT_TRUE (std::isfinite (y.back()));
}

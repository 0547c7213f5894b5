/*
 * Tests Lfo2 and Phasor by rendering parameter buffers and checking output samples against values
 * worked out by hand: waveform values at known phases, cycle length, random holds, note-start
 * retrigger, host-beat and tempo-synced modes, time offset and shape, smoothing, output limits and
 * per-channel offsets. LfoInputs owns the per-sample buffers and hands out Lfo2Parameters that
 * point into them at a block start. render walks the whole input through process in uneven blocks,
 * so the LFO's state has to carry across block edges. Tests that read a rising saw turn its value
 * back into a phase with phaseOfSaw and compare phases on the circle with cyclicDistance. One test
 * counts heap allocations made while the LFO and an ADSR render.
 */
#include "engine/modulation/ADSR.h"
#include "engine/modulation/Lfo2.h"
#include "engine/modulation/Noise.h"
#include "engine/modulation/Phasor.h"
#include "tests/engine/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Per-sample parameter buffers the way a voice hands them to its LFO.
struct LfoInputs
{
    // The defaults give a 1 Hz free rate, no offset, no shape warp and no note starts; tests
    // overwrite single entries or fill whole vectors before rendering.
    explicit LfoInputs (size_t length)
        : freeRate (length, 1.0f)
        , timeOffset (length, 0.0f)
        , timeShape (length, 0.0f)
        , noteStarts (length, 0.0f)
    {
    }

    // Each buffer field points into the owned vectors at start, so the returned parameters stay
    // usable only while this object lives and its vectors are not resized; the sync rate and
    // smoothing time go in as single values for the whole block.
    VarnokDSP::Lfo2Parameters at (size_t start, float syncRateBars = 0.25f, float smoothingMs = 0.0f)
    {
        VarnokDSP::Lfo2Parameters p;
        p.freeRate = buffer (freeRate, start);
        p.syncRate.value = syncRateBars;
        p.timeOffset = buffer (timeOffset, start);
        p.timeShape = buffer (timeShape, start);
        p.noteStarts = noteStarts.data() + start;
        p.smoothing.value = smoothingMs;
        return p;
    }

    // Wraps a slice of a vector as a per-sample ValueOrBuffer, with useBuffer set so the buffer is
    // read instead of the single value.
    static ValueOrBuffer buffer (std::vector<float>& values, size_t start)
    {
        ValueOrBuffer entry;
        entry.buffer = values.data() + start;
        entry.useBuffer = true;
        return entry;
    }

    std::vector<float> freeRate, timeOffset, timeShape, noteStarts;
};

// Renders the LFO over the whole input in blocks of varying length.
std::vector<float> render (VarnokDSP::Lfo2& lfo, LfoInputs& inputs, float syncRateBars = 0.25f, float smoothingMs = 0.0f)
{
    std::vector<float> out (inputs.freeRate.size());
    size_t length = 1;

    // Block lengths follow (length * 7 + 3) % 509 + 1, giving 1, 11, 81, 62, 438 and so on, never
    // more than 509, so block edges fall at irregular samples; the min clamps the last block to
    // what is left.
    for (size_t start = 0; start < out.size(); start += length, length = (length * 7 + 3) % 509 + 1)
    {
        const auto n = static_cast<unsigned> (std::min (length, out.size() - start));
        // Every call renders channel 0 and reads the inputs from the block's own start.
        lfo.process (out.data() + start, n, 0, inputs.at (start, syncRateBars, smoothingMs));
    }

    return out;
}

// Prepares one channel at 48 kHz before choosing the waveform by index.
std::unique_ptr<VarnokDSP::Lfo2> makeLfo (int waveform)
{
    auto lfo = std::make_unique<VarnokDSP::Lfo2>();
    lfo->prepare (1, sampleRate);
    lfo->setWaveform (waveform);
    return lfo;
}

// The phase a rising saw shows.
double phaseOfSaw (float value)
{
    // Maps a value in [-1, 1] onto [0, 1]: -1 gives 0, 0 gives 0.5, and a value just below 1 gives
    // a phase just below 1.
    return (static_cast<double> (value) + 1.0) * 0.5;
}

// Distance between two phases on a unit circle, so values either side of the wrap count as close:
// 0.98 and 0.01 give 0.03 rather than 0.97.
double cyclicDistance (double a, double b)
{
    const auto d = std::abs (a - b);
    return std::min (d, 1.0 - d);
}

// One expected output: the waveform index, a phase in cycles and the value the LFO should give
// there.
struct WaveformCase
{
    int waveform;
    double phase;
    float expected;
};

class LfoWaveforms : public ::testing::TestWithParam<WaveformCase>
{
};
} // namespace

TEST_P (LfoWaveforms, GivesItsValueAtAKnownPhase)
{
    const auto c = GetParam();
    auto lfo = makeLfo (c.waveform);
    LfoInputs inputs (48000); // 1 Hz: sample k carries phase k / 48000
    const auto out = render (*lfo, inputs);

    // The phase picks the sample by rounding: 0.125 reads sample 6000 and 0.875 reads sample
    // 42000, both inside the one-cycle render.
    EXPECT_NEAR (out[static_cast<size_t> (std::lround (c.phase * 48000.0))], c.expected, 1.0e-4f);
}

// Each waveform index is pinned at three or four phases, including points between the extremes
// such as 0.125 on waveform 0, where 0.707107 is cos(2π · 0.125).
INSTANTIATE_TEST_SUITE_P (FiveShapes,
                          LfoWaveforms,
                          ::testing::Values (WaveformCase{ 0, 0.0, 1.0f },
                                             WaveformCase{ 0, 0.25, 0.0f },
                                             WaveformCase{ 0, 0.5, -1.0f },
                                             WaveformCase{ 0, 0.125, 0.707107f },
                                             WaveformCase{ 1, 0.0, 1.0f },
                                             WaveformCase{ 1, 0.25, 0.0f },
                                             WaveformCase{ 1, 0.5, -1.0f },
                                             WaveformCase{ 1, 0.875, 0.5f },
                                             WaveformCase{ 2, 0.0, -1.0f },
                                             WaveformCase{ 2, 0.25, -0.5f },
                                             WaveformCase{ 2, 0.75, 0.5f },
                                             WaveformCase{ 3, 0.0, 1.0f },
                                             WaveformCase{ 3, 0.25, 0.5f },
                                             WaveformCase{ 3, 0.75, -0.5f },
                                             WaveformCase{ 4, 0.1, -1.0f },
                                             WaveformCase{ 4, 0.3, 1.0f },
                                             WaveformCase{ 4, 0.6, 1.0f },
                                             WaveformCase{ 4, 0.8, -1.0f }));

TEST (Lfo2, OneHertzAt48kHzStartsAtOneAndRepeatsEvery48000Samples)
{
    auto lfo = makeLfo (0);
    // 96001 samples leave room for out[i + 48000] at every i the loop visits, the largest being
    // 47856 + 48000.
    LfoInputs inputs (96001);
    const auto out = render (*lfo, inputs);

    // The first sample is compared exactly: phase 0 must give 1 with no rounding.
    EXPECT_EQ (out[0], 1.0f);

    // Stepping by 997 samples visits the cycle unevenly; each visited sample must match the cosine
    // of its phase and the same sample one second later.
    for (size_t i = 0; i < 48000; i += 997)
    {
        EXPECT_NEAR (out[i], std::cos (twoPi * static_cast<double> (i) / 48000.0), 1.0e-4) << i;
        EXPECT_NEAR (out[i + 48000], out[i], 1.0e-4f) << i;
    }
}

TEST (Lfo2, RandomWaveformHoldsEachDrawForACycle)
{
    auto lfo = makeLfo (VarnokDSP::Lfo2::randomWaveform);
    LfoInputs inputs (3000);
    std::fill (inputs.freeRate.begin(), inputs.freeRate.end(), 48.0f); // 1000 samples a cycle
    const auto out = render (*lfo, inputs);

    // A freshly constructed Noise gives the reference sequence, and the test expects the LFO's
    // held values to line up with it from its start.
    VarnokDSP::Noise reference;
    std::vector<float> noise (3000);
    reference.generate (noise.data(), 3000);

    // The first cycle shows 0, the second holds draw 1 and the third draw 1001; the count checks
    // that draw 1 lasts exactly the 1000 samples from 1001 to 2000.
    EXPECT_EQ (out[500], 0.0f);
    EXPECT_EQ (out[1500], noise[1]);
    EXPECT_EQ (out[2500], noise[1001]);
    EXPECT_EQ (std::count (out.begin() + 1001, out.begin() + 2001, noise[1]), 1000);
}

TEST (Lfo2, RetriggerPutsThePhaseAtZeroOnEveryNoteStart)
{
    auto lfo = makeLfo (0);
    lfo->setRetrigger (true);
    LfoInputs inputs (2000);
    // At 7.3 Hz a cycle is about 6575 samples, so sample 99 sits at phase 99 * 7.3 / 48000 ≈
    // 0.0151, whose cosine ≈ 0.9955 stays below the 0.999 checked later.
    std::fill (inputs.freeRate.begin(), inputs.freeRate.end(), 7.3f);
    inputs.noteStarts[100] = 1.0f;
    inputs.noteStarts[1400] = 0.3f; // a quieter note start restarts as well
    const auto out = render (*lfo, inputs);

    EXPECT_EQ (out[100], 1.0f);
    EXPECT_EQ (out[1400], 1.0f);
    // 200 samples after the restart the phase is 200 * 7.3 / 48000 ≈ 0.0304, as if the LFO had
    // started at sample 1400.
    EXPECT_NEAR (out[1400 + 200], std::cos (twoPi * 7.3 * 200.0 / sampleRate), 1.0e-4);
    EXPECT_LT (out[99], 0.999f);

    auto free = makeLfo (0);
    LfoInputs same (2000);
    std::fill (same.freeRate.begin(), same.freeRate.end(), 7.3f);
    same.noteStarts = inputs.noteStarts;
    // Running free, sample 1400 is at phase 1400 * 7.3 / 48000 ≈ 0.213, whose cosine ≈ 0.23, well
    // below a restart's 1.
    EXPECT_LT (render (*free, same)[1400], 0.5f); // without retrigger the note start changes nothing
}

TEST (Lfo2, RetriggerWithoutANoteStartBufferCarriesThePhaseOn)
{
    // Drives Phasor directly with retrigger on and no note-start buffer set; at 480 Hz each sample
    // advances 0.01 of a cycle, so the first 64-sample call ends at 0.64 and the second must begin
    // there rather than at 0.
    Phasor phasor;
    phasor.prepare (1, sampleRate);
    phasor.setRetrigger (true);
    PhasorParameters p;
    p.frequency.value = 480.0f;
    std::vector<float> phase (64);
    phasor.process (phase.data(), 64, 0, p);
    phasor.process (phase.data(), 64, 0, p);

    EXPECT_NEAR (phase[0], 0.64f, 1.0e-5f);
}

TEST (Lfo2, BeatModeFollowsTheHostPositionWhilePlaying)
{
    auto lfo = makeLfo (2); // rising saw shows the phase
    lfo->setSyncMode (VarnokDSP::Lfo2::hostBeat);
    LfoInputs inputs (512);
    const double tempo = 120.0;
    const double hostPosition = 37.3;
    std::vector<float> out (512);

    // Two sub-blocks of one host block: the second starts 200 samples in.
    lfo->setTransport (tempo, true, hostPosition, 0);
    lfo->process (out.data(), 200, 0, inputs.at (0));
    // The second sub-block passes the same host position with a sample offset of 200, and its
    // phase is expected to continue from sample 200 of the host block.
    lfo->setTransport (tempo, true, hostPosition, 200);
    lfo->process (out.data() + 200, 312, 0, inputs.at (200));

    // A quarter bar is one beat: the phase is the position in quarter notes modulo 1.
    for (size_t i = 0; i < out.size(); i += 37)
    {
        // At 120 BPM the position grows by 2 / 48000 quarter notes a sample, so sample 0 is at
        // phase 0.3; cyclicDistance lets a phase near the wrap match from either side.
        const auto beats = hostPosition + static_cast<double> (i) * (tempo / 60.0) / sampleRate;
        EXPECT_NEAR (cyclicDistance (phaseOfSaw (out[i]), beats - std::floor (beats)), 0.0, 1.0e-5) << i;
    }
}

TEST (Lfo2, BeatModeRunsOnFromItsFreePhaseWhenTheTransportStops)
{
    auto lfo = makeLfo (2);
    lfo->setSyncMode (VarnokDSP::Lfo2::hostBeat);
    LfoInputs inputs (300);
    std::vector<float> out (300);

    lfo->setTransport (120.0, false, 0.0, 0);
    lfo->process (out.data(), 100, 0, inputs.at (0)); // free: 2 beats a second, 1 cycle a beat
    // getBeatPhasor exposes the phase being advanced, read here before the transport starts.
    const auto freePhase = lfo->getBeatPhasor().getPhase (0);
    EXPECT_NEAR (freePhase, 100.0 * 2.0 / sampleRate, 1.0e-6);

    lfo->setTransport (120.0, true, 5.71, 0);
    lfo->process (out.data() + 100, 100, 0, inputs.at (100));
    // While playing, the phase is expected to jump to the fraction of the host position, 5.71
    // beats giving 0.71.
    EXPECT_NEAR (phaseOfSaw (out[100]), 0.71, 1.0e-4);

    lfo->setTransport (120.0, false, 5.8, 0);
    lfo->process (out.data() + 200, 100, 0, inputs.at (200));
    // After the stop the output resumes at the phase held before playing, not at the host's 5.8,
    // and then advances 2 / 48000 a sample again.
    EXPECT_NEAR (phaseOfSaw (out[200]), freePhase, 1.0e-5);
    EXPECT_NEAR (phaseOfSaw (out[299]) - phaseOfSaw (out[200]), 99.0 * 2.0 / sampleRate, 1.0e-5);
}

TEST (Lfo2, SyncModeRunsFreeAtTheTempoEvenWhilePlaying)
{
    auto lfo = makeLfo (2);
    lfo->setSyncMode (VarnokDSP::Lfo2::synced);
    LfoInputs inputs (4800);
    lfo->setTransport (120.0, true, 17.25, 0);
    // One bar at 120 BPM lasts 2 seconds, hence 0.5 Hz; the phase must start at 0 despite the host
    // position 17.25 and reach 4799 * 0.5 / 48000 ≈ 0.05 by the last sample.
    const auto out = render (*lfo, inputs, 1.0f); // one bar: 0.5 Hz at 120 BPM

    EXPECT_NEAR (phaseOfSaw (out[0]), 0.0, 1.0e-6);
    EXPECT_NEAR (phaseOfSaw (out[4799]), 4799.0 * 0.5 / sampleRate, 1.0e-5);
}

namespace
{
// A sync rate in bars and the rate the beat phasor is expected to use once triplets are excluded.
struct TripletCase
{
    float syncRate;
    float runsAs;
};

class LfoTriplets : public ::testing::TestWithParam<TripletCase>
{
};
} // namespace

TEST_P (LfoTriplets, ExcludedTripletsRunAtTheNextStraightRate)
{
    const auto c = GetParam();
    auto lfo = makeLfo (2);
    lfo->setSyncMode (VarnokDSP::Lfo2::synced);
    lfo->setNoTriplets (true);
    LfoInputs inputs (64);
    std::vector<float> out (64);
    // rateBars is checked after a block is rendered with the given sync rate; the second half
    // turns exclusion off on the same LFO and expects the requested rate back.
    lfo->process (out.data(), 64, 0, inputs.at (0, c.syncRate));
    EXPECT_EQ (lfo->getBeatPhasor().rateBars, c.runsAs);

    lfo->setNoTriplets (false);
    lfo->process (out.data(), 64, 0, inputs.at (0, c.syncRate));
    EXPECT_EQ (lfo->getBeatPhasor().rateBars, c.syncRate);
}

// Triplet rates 1/3, 1/6, 1/12 and 1/24 bar are expected to drop to 1/4, 1/8, 1/16 and 1/32; other
// values such as 3/8, 5/16, 1/64 and 128 must pass unchanged.
INSTANTIATE_TEST_SUITE_P (Rates,
                          LfoTriplets,
                          ::testing::Values (TripletCase{ 1.0f / 3.0f, 1.0f / 4.0f },
                                             TripletCase{ 1.0f / 6.0f, 1.0f / 8.0f },
                                             TripletCase{ 1.0f / 12.0f, 1.0f / 16.0f },
                                             TripletCase{ 1.0f / 24.0f, 1.0f / 32.0f },
                                             TripletCase{ 3.0f / 8.0f, 3.0f / 8.0f },
                                             TripletCase{ 3.0f / 16.0f, 3.0f / 16.0f },
                                             TripletCase{ 5.0f / 16.0f, 5.0f / 16.0f },
                                             TripletCase{ 1.0f / 64.0f, 1.0f / 64.0f },
                                             TripletCase{ 128.0f, 128.0f }));

TEST (Lfo2, TimeOffsetShiftsTheWaveformByItsFractionOfACycle)
{
    auto plain = makeLfo (0);
    auto shifted = makeLfo (0);
    LfoInputs inputs (24000);
    LfoInputs offsetInputs (24000);
    // An offset of 0.25 of a cycle at 1 Hz is 12000 samples, so the shifted output at i must equal
    // the plain one at i + 12000, which stays inside the 24000-sample render for every i below
    // 12000.
    std::fill (offsetInputs.timeOffset.begin(), offsetInputs.timeOffset.end(), 0.25f);
    const auto a = render (*plain, inputs);
    const auto b = render (*shifted, offsetInputs);

    for (size_t i = 0; i < 12000; i += 101)
        EXPECT_NEAR (b[i], a[i + 12000], 1.0e-4f) << i;
}

TEST (Lfo2, TimeShapeWarpsThePhaseAndZeroLeavesItAlone)
{
    auto plain = makeLfo (2);
    auto warped = makeLfo (2);
    LfoInputs inputs (48000);
    LfoInputs shaped (48000);
    std::fill (shaped.timeShape.begin(), shaped.timeShape.end(), 0.5f);
    const auto a = render (*plain, inputs);
    const auto b = render (*warped, shaped);

    // The plain saw is halfway through its cycle at sample 24000; the warped one must still start
    // at phase 0 but lag well behind at that sample.
    EXPECT_NEAR (phaseOfSaw (a[24000]), 0.5, 1.0e-6);
    EXPECT_NEAR (phaseOfSaw (b[24000]), 0.255, 1.0e-5); // a slow start and a fast end
    EXPECT_NEAR (phaseOfSaw (b[0]), 0.0, 1.0e-6);
}

TEST (Lfo2, SmoothingRoundsTheSquareAndAZeroTimeSkipsIt)
{
    auto lfo = makeLfo (4);
    // smoothOn is a public field set directly; with a 0 ms smoothing time the test allows only the
    // levels ±1 and 0.5 in the output.
    lfo->smoothOn = true;
    LfoInputs inputs (48000);
    const auto unsmoothed = render (*lfo, inputs, 0.25f, 0.0f);
    EXPECT_TRUE (std::all_of (unsmoothed.begin(), unsmoothed.end(), [] (float v)
                              { return std::abs (v) == 1.0f || v == 0.5f; }));

    auto smoothed = makeLfo (4);
    smoothed->smoothOn = true;
    // A new LFO renders the same buffers with only the smoothing time changed to 10 ms; 1 - 2/e
    // works out to about 0.264, checked within 0.01.
    const auto out = render (*smoothed, inputs, 0.25f, 10.0f);

    // The rise at a quarter cycle: one time constant (480 samples) after it, 1 - 2/e of the way.
    EXPECT_NEAR (out[12000 + 480], 1.0f - 2.0f * std::exp (-1.0f), 0.01f);
}

TEST (Lfo2, OutputFilterAndDepthStayWithinOne)
{
    auto lfo = makeLfo (4);
    lfo->filterOn = true;
    LfoInputs inputs (4800);
    // At 100 Hz a cycle is 480 samples, so the 4096 rendered samples hold about 8.5 cycles; only
    // 4096 of the 4800 input samples are used.
    std::fill (inputs.freeRate.begin(), inputs.freeRate.end(), 100.0f);
    std::vector<float> depth (4800, 3.0f);
    std::vector<float> out (4800);
    auto p = inputs.at (0);
    // The depth buffer holds 3 everywhere, yet the test expects the extremes with the filter on to
    // be exactly -1 and 1, both reached and never exceeded.
    p.depth = depth.data();
    lfo->process (out.data(), 4096, 0, p);

    const auto [lowest, highest] = std::minmax_element (out.begin(), out.begin() + 4096);
    EXPECT_EQ (*lowest, -1.0f);
    EXPECT_EQ (*highest, 1.0f);
}

TEST (Lfo2, PerChannelOffsetsReachThePhase)
{
    VarnokDSP::Lfo2 lfo;
    // Two channels share one LFO; each process call names its channel, and channel 1 reads the
    // second offset buffer, expected to put it half a cycle ahead of channel 0.
    lfo.prepare (2, sampleRate);
    lfo.setWaveform (2);
    LfoInputs inputs (64);
    std::vector<float> none (64, 0.0f);
    std::vector<float> half (64, 0.5f);
    const float* offsets[] = { none.data(), half.data() };
    auto p = inputs.at (0);
    p.perChannelOffsets = offsets;
    std::vector<float> left (64), right (64);
    lfo.process (left.data(), 64, 0, p);
    lfo.process (right.data(), 64, 1, p);

    // cyclicDistance makes the comparison hold whichever side of the wrap channel 1 falls on.
    EXPECT_NEAR (cyclicDistance (phaseOfSaw (right[10]), phaseOfSaw (left[10]) + 0.5), 0.0, 1.0e-6);
}

TEST (Modulation, RenderingAllocatesNothing)
{
    // All options are switched on and a note start is placed at sample 7, so retrigger, smoothing,
    // filtering and the triplet rate 1/3 all run inside the counted region.
    auto lfo = makeLfo (5);
    lfo->smoothOn = true;
    lfo->filterOn = true;
    lfo->setRetrigger (true);
    LfoInputs inputs (4096);
    inputs.noteStarts[7] = 1.0f;
    std::vector<float> out (4096);

    VarnokDSP::ADSR adsr;
    adsr.prepare (1, sampleRate);
    VarnokDSP::ADSRParameters envelope;
    envelope.attackMs.value = 5.0f;
    envelope.decayMs.value = 5.0f;
    envelope.sustain.value = 0.5f;
    envelope.releaseMs.value = 5.0f;
    std::vector<float> gate (4096, 1.0f);

    // Allocations are counted only from here on; every buffer and object is created above, so only
    // rendering is measured.
    ScopedAllocationCounter counter;

    // Modes 0 to 2 go to setSyncMode as plain integers, each with a playing transport.
    for (int mode = 0; mode < 3; ++mode)
    {
        lfo->setSyncMode (mode);
        lfo->setTransport (120.0, true, 3.0, 0);
        lfo->process (out.data(), 4096, 0, inputs.at (0, 1.0f / 3.0f, 5.0f));
    }

    // The ADSR renders with the gate buffer passed twice and the LFO's note starts; its output
    // overwrites the LFO's in out, which this test does not read.
    adsr.render (out.data(), 4096, gate.data(), gate.data(), inputs.noteStarts.data(), envelope);
    EXPECT_EQ (counter.getCount(), 0);
}

TEST (Phasor, EachSampleCarriesThePhaseBeforeItsOwnAdvance)
{
    Phasor phasor;
    phasor.prepare (1, sampleRate);
    // Per-sample rates give advances of 0.1, 0.2, 0.05 and 0.5 cycles, so the written phases are
    // 0, 0.1, 0.3 and 0.35 and the phase left after the block is 0.85.
    std::vector<float> hertz{ 4800.0f, 9600.0f, 2400.0f, 24000.0f };
    PhasorParameters p;
    p.frequency.buffer = hertz.data();
    p.frequency.useBuffer = true;
    std::vector<float> phase (4);
    phasor.process (phase.data(), 4, 0, p);

    EXPECT_NEAR (phase[0], 0.0f, 1.0e-7f);
    EXPECT_NEAR (phase[1], 0.1f, 1.0e-7f);
    EXPECT_NEAR (phase[2], 0.3f, 1.0e-7f);
    EXPECT_NEAR (phase[3], 0.35f, 1.0e-7f);
    EXPECT_NEAR (phasor.getPhase (0), 0.85f, 1.0e-6f);

    phasor.resetPhase (0);
    EXPECT_EQ (phasor.getPhase (0), 0.0f);
}

TEST (Phasor, ANegativeOffsetWrapsIntoTheCycle)
{
    Phasor phasor;
    phasor.prepare (1, sampleRate);
    PhasorParameters p;
    // 480 Hz advances 0.01 a sample; the offset of -0.25 wraps to 0.75, so sample 5 reads 0.75 +
    // 0.05 = 0.8.
    p.frequency.value = 480.0f;
    p.timeOffset.value = -0.25f;
    std::vector<float> phase (8);
    phasor.process (phase.data(), 8, 0, p);

    EXPECT_NEAR (phase[0], 0.75f, 1.0e-6f);
    EXPECT_NEAR (phase[5], 0.8f, 1.0e-6f);
}

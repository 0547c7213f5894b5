/*
 * Measures the whole kernel's speed: a KernelRig at 48 kHz renders 512-sample blocks of a sung
 * vowel, with parts switched on through parameter indices, and reports how many times faster than
 * real time it runs.
 */
#include "tests/engine/kernel/KernelRig.h"
#include "tests/engine/psola/ShifterTestSignals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace KernelTesting;
using namespace ShifterTesting;

constexpr double kernelRate = 48000.0;
constexpr int kernelBlock = 512;
// The gap between the first two parts' state parameters; the part loop adds it once per part to a
// first-part index to reach that part's same parameter.
constexpr int harmonyStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

// The whole kernel at 48 kHz, stereo, 512-sample blocks, every output bus rendered, fed a
// sung vowel with vibrato: correction and four harmony parts, optionally with an eight-note
// chord, LFO, sequencer and envelope follower running as well.
void wholeKernel (benchmark::State& state)
{
    const auto everything = state.range (0) != 0;
    KernelRig rig (kernelRate);
    const auto input = vowel (55.0, kernelRate, static_cast<size_t> (kernelRate * 4.0), 40.0);
    const float intervals[] = { 4.0f, 7.0f, -5.0f, -12.0f };

    rig.set (ParameterIndex::TuneCorrection, 31.0f);
    rig.set (ParameterIndex::Scale, 1.0f);
    rig.set (ParameterIndex::DryWet, 70.0f);

    for (int part = 0; part < 4; ++part)
    {
        rig.set (ParameterIndex::Voice1State + harmonyStride * part, 1.0f);
        rig.set (ParameterIndex::Voice1Pitch + harmonyStride * part, intervals[part]);
    }

    if (everything)
    {
        rig.set (ParameterIndex::MidiPolyMode, 1.0f);
        rig.set (ParameterIndex::Lfo1State, 1.0f);
        rig.set (ParameterIndex::Lfo1Destination1, 2.0f);
        rig.set (ParameterIndex::SequencerState, 1.0f);
        rig.set (ParameterIndex::EnvelopeState, 1.0f);
        rig.set (ParameterIndex::EnvelopeDestination1, 3.0f);

        for (const auto note : { 48, 52, 55, 59, 60, 64, 67, 71 })
            rig.noteOn (note);
    }

    size_t position = 0;

    for (auto _ : state)
    {
        // The 4-second input holds 192,000 samples, exactly 375 blocks, so the read wraps to the
        // start once position reaches 192,000 and never runs past the end.
        if (position + kernelBlock > input.size())
            position = 0;

        rig.renderBlock (input.data() + position, kernelBlock);
        position += kernelBlock;
        benchmark::DoNotOptimize (rig.busData[0][0].data());
    }

    // A rate counter divides by elapsed time: 1,000 iterations are 10.67 s of audio, so taking 0.1
    // s gives about 107.
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * kernelBlock / kernelRate, benchmark::Counter::kIsRate);
}

BENCHMARK (wholeKernel)->ArgName ("everything")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

// The processor as a host's callback reaches it, in the process: what the handling of host
// MIDI costs on top of the engine, here pitch bends sent densely by an expression controller.

#include "core/plugin/PitchProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double processorRate = 48000.0;
constexpr int processorBlock = 512;
constexpr int heldNotes = 4;

// Four notes held on channels of their own, each bent on its channel every `spacing`
// samples (0 for no bends), over a sung A3, in blocks of 512.
void processorBends (benchmark::State& state)
{
    const auto spacing = static_cast<int> (state.range (0));
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<PitchProcessor>();
    processor->prepareToPlay (processorRate, processorBlock);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), processorBlock);

    // A second of blocks' MIDI made beforehand, a slow wave of about a semitone, so that
    // what is timed is the processor's handling of it rather than the filling of buffers.
    constexpr int preparedBlocks = 94;
    std::vector<juce::MidiBuffer> blocks (preparedBlocks);

    for (int b = 0; b < preparedBlocks; ++b)
        for (int i = 0; spacing > 0 && i < processorBlock; i += spacing)
            for (int n = 0; n < heldNotes; ++n)
            {
                const auto phase = static_cast<double> (b * processorBlock + i) / processorRate * 3.0;
                blocks[static_cast<size_t> (b)].addEvent (juce::MidiMessage::pitchWheel (n + 2, 8192 + static_cast<int> (100.0 * std::sin (juce::MathConstants<double>::twoPi * phase))), i);
            }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < processorBlock; ++i)
            buffer.setSample (c, i, c < 2 ? static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / processorRate)) : 0.0f);

    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;

    for (int n = 0; n < heldNotes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (n + 2, 57 + 4 * n, 0.8f), 0);

    processor->processBlock (buffer, midi);
    size_t block = 0;

    for (auto _ : state)
    {
        // The processor empties the buffer it is handed; the copy costs the same in every run.
        midi = blocks[block];
        block = (block + 1) % blocks.size();

        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    processor->releaseResources();
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * processorBlock / processorRate, benchmark::Counter::kIsRate);
}

BENCHMARK (processorBends)->ArgName ("bendEvery")->Arg (0)->Arg (64)->Arg (8)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

// The built VST3 module as a host runs it: the CPU inside processBlock at the host's block
// size with the README's demo settings, the time to create an instance, and the memory
// an instance adds. HALVYN_BENCH_MODULE names another build's module to measure instead,
// so that two builds can be compared in alternating runs.

#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"
#include "hosting/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace halvyn::hosting;

constexpr double moduleRate = 48000.0;
constexpr int moduleChannels = 2;

juce::File moduleUnderTest()
{
    if (const auto* path = std::getenv ("HALVYN_BENCH_MODULE"); path != nullptr && *path != '\0')
        return juce::File (juce::String::fromUTF8 (path));

    return juce::File (HALVYN_VST3_BUNDLE);
}

// JUCE's hosting needs its message manager on the thread that loads modules. Both live
// until the process ends: torn down after main, the loaded module would outlive JUCE.
ModuleHost& host()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* moduleHost = new ModuleHost();
    juce::ignoreUnused (juce);
    return *moduleHost;
}

std::unique_ptr<juce::AudioPluginInstance> newInstance (int blockSize, benchmark::State& state)
{
    juce::String error;
    auto instance = host().createInstance (moduleUnderTest(), moduleRate, blockSize, error);

    if (instance == nullptr)
        state.SkipWithError (error.toRawUTF8());

    return instance;
}

// The module with the demo settings, fed the sung line, block after block.
void moduleBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto instance = newInstance (blockSize, state);

    if (instance == nullptr)
        return;

    juce::StringArray settings;
    juce::String error;

    if (! readSettingsFile (juce::File (HALVYN_DEMO_SETTINGS), settings, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    for (const auto& setting : settings)
        applySetting (*instance, setting, error);

    prepareForRender (*instance, moduleChannels, moduleRate, blockSize);
    const auto input = makeTestSignal (TestSignal::sung, moduleRate, static_cast<int> (moduleRate * 4.0));
    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > input.getNumSamples())
            position = 0;

        // The host hands over the input in the main output's channels, the rest as it left them.
        for (int c = 0; c < moduleChannels; ++c)
            buffer.copyFrom (c, 0, input, c % input.getNumChannels(), position, blockSize);

        instance->processBlock (buffer, midi);
        midi.clear();
        position += blockSize;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    instance->releaseResources();
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / moduleRate, benchmark::Counter::kIsRate);
}

BENCHMARK (moduleBlock)->ArgName ("block")->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);

// Creating and deleting one instance, as a host scanning plug-ins or loading a session does.
void moduleCreation (benchmark::State& state)
{
    host();

    for (auto _ : state)
    {
        auto instance = newInstance (512, state);
        benchmark::DoNotOptimize (instance.get());
    }
}

BENCHMARK (moduleCreation)->Unit (benchmark::kMillisecond)->Iterations (20);

// A host scanning the module and then loading a session with several instances of it:
// all of them alive at once before they go, so that whatever they share is shared.
void moduleScan (benchmark::State& state)
{
    host();
    const auto count = static_cast<size_t> (state.range (0));

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (size_t i = 0; i < count; ++i)
            instances.push_back (newInstance (512, state));

        benchmark::DoNotOptimize (instances.data());
    }
}

BENCHMARK (moduleScan)->ArgName ("instances")->Arg (4)->Unit (benchmark::kMillisecond)->Iterations (5);

#if JUCE_LINUX
double residentMegabytes()
{
    long pages = 0, residentPages = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &residentPages) != 2)
            residentPages = 0;

        std::fclose (statm);
    }

    return static_cast<double> (residentPages) * 4096.0 / (1024.0 * 1024.0);
}

// The resident memory each of eight prepared instances adds, after one has been created
// before so that the module's own code and data are already counted.
void residentMemoryPerInstance (benchmark::State& state)
{
    constexpr int count = 8;
    constexpr int blockSize = 512;
    auto first = newInstance (blockSize, state);

    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (int i = 0; i < count; ++i)
        {
            instances.push_back (newInstance (blockSize, state));

            if (instances.back() != nullptr)
                prepareForRender (*instances.back(), moduleChannels, moduleRate, blockSize);
        }

        state.counters["MBperInstance"] = (residentMegabytes() - before) / count;
    }
}

BENCHMARK (residentMemoryPerInstance)->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
} // namespace

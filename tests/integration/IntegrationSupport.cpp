/*
 * Test helpers that load the built module into a host, set its parameters by text, render audio
 * through it and measure the rendered buses. Failures are reported through non-fatal gtest
 * expectations, so each helper still returns (null, empty text or an empty buffer) and the caller
 * decides whether to stop. renderHarmonyParts shows the required order: create the instance, apply
 * settings, prepare and settle, read the latency, then stream. The analysis helpers work on the
 * vector of named bus outputs that hosting::stream returns.
 */
#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvyn::integration
{
// The static local reads the environment once per process, so changing the variable later in a run
// has no effect.
const juce::File& moduleBundle()
{
    // Another build of the module may be named, to measure it against the same cases.
    static const juce::File bundle{ juce::SystemStats::getEnvironmentVariable ("HALVYN_TEST_MODULE", HALVYN_VST3_BUNDLE) };
    return bundle;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    hosting::ModuleHost host;
    juce::String error;
    auto instance = host.createInstance (moduleBundle(), sampleRate, blockSize, error);
    // EXPECT rather than ASSERT: the test carries on and callers must check for null themselves.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

void set (juce::AudioPluginInstance& instance, const juce::String& setting)
{
    juce::String error;
    EXPECT_TRUE (hosting::applySetting (instance, setting, error)) << error;
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    auto* found = hosting::findParameter (instance, id);
    EXPECT_NE (found, nullptr) << "no host parameter " << id;
    return found;
}

juce::String textOf (juce::AudioPluginInstance& instance, const juce::String& id)
{
    auto* p = parameter (instance, id);
    // A missing parameter yields empty text rather than a crash, alongside the failure already
    // recorded.
    return p != nullptr ? p->getCurrentValueAsText() : juce::String();
}

float hostDefault (const Parameter& p)
{
    return hostValue (p, p.defaultValue);
}

// Parameters without both curves are returned as given.
float hostValue (const Parameter& p, float value)
{
    if (p.fromNormalised == nullptr || p.toNormalised == nullptr)
        return value;

    // The value is converted to normalised form, rounded to a 0.001 grid (1001 positions from 0 to
    // 1), then converted back; a value at normalised 0.12345 comes back as the value at 0.123.
    constexpr float step = 0.001f;
    p.toNormalised (p.minValue, p.maxValue, &value, 1);
    value = std::round (value / step) * step;
    p.fromNormalised (p.minValue, p.maxValue, &value, 1);
    return value;
}

juce::StringArray hostTexts (juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;

    for (auto* p : hosting::pluginParameters (instance))
        texts.add (p->getCurrentValueAsText());

    return texts;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;

    return true;
}

void prepareAndSettle (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize)
{
    hosting::prepareForRender (instance, channels, sampleRate, blockSize);
    // Waiting here lets the latency report reach the host before anyone reads getLatencySamples.
    pumpMessages (latencyReportWaitMs);
}

juce::AudioBuffer<float> onBothChannels (const juce::AudioBuffer<float>& mono)
{
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    return stereo;
}

juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, juce::int64 seed)
{
    // Samples fall in [-0.25, 0.25), about -12 dBFS; the same seed always gives the same noise.
    constexpr float peak = 0.25f;
    juce::Random random (seed);
    juce::AudioBuffer<float> noise (channels, numSamples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (channel, i, peak * (2.0f * random.nextFloat() - 1.0f));

    return noise;
}

juce::AudioBuffer<float> bandLimitedSawtooth (double hz, int channels, int numSamples, double sampleRate, double highestHz, float peak)
{
    // At least one channel and a non-negative length, so channel 0 can always be written.
    juce::AudioBuffer<float> audio (std::max (channels, 1), std::max (numSamples, 0));
    auto* samples = audio.getWritePointer (0);
    // The partial count is truncated: 220 Hz up to 8000 Hz gives 36 partials. If hz exceeds
    // highestHz there are none, and the buffer stays silent.
    const auto partials = static_cast<int> (highestHz / hz);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // fmod keeps the phase within one cycle, so sin stays accurate for large sample indices.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * std::fmod (hz * i / sampleRate, 1.0);
        double sum = 0.0;

        for (int k = 1; k <= partials; ++k)
            sum += std::sin (k * phase) / k;

        samples[i] = static_cast<float> (sum);
    }

    const auto magnitude = audio.getMagnitude (0, 0, audio.getNumSamples());

    // A silent result is left unscaled, avoiding division by zero.
    if (magnitude > 0.0f)
        audio.applyGain (0, 0, audio.getNumSamples(), peak / magnitude);

    // Only channel 0 is synthesised; every other channel is an exact copy.
    for (int channel = 1; channel < audio.getNumChannels(); ++channel)
        audio.copyFrom (channel, 0, audio, 0, 0, audio.getNumSamples());

    return audio;
}

PartsRender renderHarmonyParts (const juce::AudioBuffer<float>& input, const std::vector<int>& semitones, bool realTime, double sampleRate, int blockSize)
{
    PartsRender rendered;
    const auto instance = createInstance (sampleRate, blockSize);

    if (instance == nullptr)
        return rendered;

    // Always four parts: those without an entry in semitones are switched off, and entries past
    // the fourth are ignored.
    for (int part = 0; part < 4; ++part)
    {
        const auto prefix = "Voice" + juce::String (part + 1);
        const auto used = static_cast<size_t> (part) < semitones.size();
        set (*instance, prefix + (used ? "State=On" : "State=Off"));

        if (used)
            set (*instance, prefix + "Pitch=" + juce::String (semitones[static_cast<size_t> (part)]));
    }

    set (*instance, "DryWet=100%");
    set (*instance, realTime ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, sampleRate, blockSize);
    // Read after settling and before streaming, so it is the latency the host would compensate.
    rendered.latency = instance->getLatencySamples();
    rendered.outputs = hosting::stream (*instance, input, {}, sampleRate, blockSize);
    return rendered;
}

ToolResult runTool (const juce::StringArray& arguments)
{
    juce::StringArray command{ HALVYN_HOST_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    // A process that fails to start gives the default result, exit code -1 and no output.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    const auto output = process.readAllProcessOutput();
    constexpr int timeoutMs = 60000;
    process.waitForProcessToFinish (timeoutMs);
    return { static_cast<int> (process.getExitCode()), output };
}

const juce::AudioBuffer<float>& busAudio (const std::vector<hosting::BusOutput>& outputs, const juce::String& name)
{
    for (const auto& bus : outputs)
        if (bus.name == name)
            return bus.audio;

    // A missing bus records a failure and returns a shared empty buffer, so callers loop over zero
    // samples.
    ADD_FAILURE() << "no output bus " << name;
    static const juce::AudioBuffer<float> none;
    return none;
}

double louderRms (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // Only the first and last channels are compared; on mono both are channel 0.
    return std::max (analysis::rms (audio, 0, start, length), analysis::rms (audio, audio.getNumChannels() - 1, start, length));
}

int lastSoundingSample (const juce::AudioBuffer<float>& audio, float floorShare)
{
    // The floor scales with the peak over all channels: a peak of 0.5 with the default share gives
    // 0.0005. An all-zero buffer returns -1.
    const auto floor = floorShare * audio.getMagnitude (0, audio.getNumSamples());

    for (int i = audio.getNumSamples() - 1; i >= 0; --i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            if (std::abs (audio.getSample (channel, i)) > floor)
                return i;

    return -1;
}

std::vector<int> midiPartOnsets (const std::vector<hosting::BusOutput>& outputs, int numParts, float threshold, int silenceBefore)
{
    std::vector<int> onsets;

    for (int part = 1; part <= numParts; ++part)
    {
        const auto& audio = busAudio (outputs, "MIDI Voice " + juce::String (part));
        // Starting the count at silenceBefore makes sound in the first sample count as an onset.
        int quiet = silenceBefore;

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            float magnitude = 0.0f;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                magnitude = std::max (magnitude, std::abs (audio.getSample (channel, i)));

            if (magnitude <= threshold)
            {
                ++quiet;
                continue;
            }

            // With silenceBefore 96 (2 ms at 48 kHz), sound after 96 quiet samples is a new onset;
            // a shorter dip is not.
            if (quiet >= silenceBefore)
                onsets.push_back (i);

            quiet = 0;
        }
    }

    // Onsets from all parts are merged before sorting, so equal positions on two buses both
    // remain.
    std::sort (onsets.begin(), onsets.end());
    return onsets;
}
} // namespace halvyn::integration

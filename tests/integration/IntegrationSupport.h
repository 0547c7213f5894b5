#pragma once

#include "core/parameters/Parameter.h"
#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace halvyn::integration
{
/** The built VST3 bundle the suite loads, or the one HALVYN_TEST_MODULE names. */
const juce::File& moduleBundle();

/** A new hosted instance; a test failure (and null) when the module will not load. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

/** Applies "ID=TEXT" through the host, as `halvyn-host --set` does; a test failure when refused. */
void set (juce::AudioPluginInstance& instance, const juce::String& setting);

/** The host parameter of that ID, or null (with a test failure). */
juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id);

/** The text the plug-in shows for that parameter's current value. */
juce::String textOf (juce::AudioPluginInstance& instance, const juce::String& id);

using hosting::pluginStateIn;
using hosting::withPluginBlock;
using hosting::withPluginState;

/** The default of a model parameter as a VST3 host holds it: a parameter with value curves
    takes the nearest of its 1001 normalised positions, which a host's controller sync
    writes back into the plug-in. */
float hostDefault (const Parameter& p);

/** A value of a model parameter as a VST3 host holds it (see hostDefault). */
float hostValue (const Parameter& p, float value);

/** Every host parameter's text, in host order. */
juce::StringArray hostTexts (juce::AudioPluginInstance& instance);

bool allFinite (const juce::AudioBuffer<float>& audio);

using hosting::latencyReportWaitMs;
using hosting::pumpMessages;

/** Prepares as a host does and waits until the host has heard the plug-in's latency. */
void prepareAndSettle (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize);

/** A mono signal on both channels of a stereo track. */
juce::AudioBuffer<float> onBothChannels (const juce::AudioBuffer<float>& mono);

/** Deterministic white noise at -12 dBFS peak. */
juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, juce::int64 seed);

struct ToolResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the test host halvyn-host with an argument list (no shell); stdout and stderr together. */
ToolResult runTool (const juce::StringArray& arguments);

/** A sawtooth at `hz`, its partials summed up to `highestHz`, at `peak`, on `channels` equal
    channels: a voice whose band ends where the test says. */
juce::AudioBuffer<float> bandLimitedSawtooth (double hz, int channels, int numSamples, double sampleRate, double highestHz = 8000.0, float peak = 0.5f);

/** The buses of a render and the latency the instance reported before it. */
struct PartsRender
{
    std::vector<hosting::BusOutput> outputs;
    int latency = 0;
};

/** Harmony parts 1 to 4 at `semitones` (as many as given, the others off), alone and fully
    wet, in RealTime mode or not, streamed in blocks of `blockSize`; no outputs when the
    module will not load. */
PartsRender renderHarmonyParts (const juce::AudioBuffer<float>& input, const std::vector<int>& semitones, bool realTime, double sampleRate, int blockSize);

/** The output bus of that name in a render. */
const juce::AudioBuffer<float>& busAudio (const std::vector<hosting::BusOutput>& outputs, const juce::String& name);

/** The louder channel's RMS level over [start, start + length). */
double louderRms (const juce::AudioBuffer<float>& audio, int start, int length);

/** The last sample above `floorShare` of the bus's peak on either channel, or -1: where a
    part has ended. */
int lastSoundingSample (const juce::AudioBuffer<float>& audio, float floorShare = 1.0e-3f);

/** Where any of the first `numParts` MIDI-played parts' buses rises above `threshold` after
    a silence of at least `silenceBefore` samples (a render's start counts as silence), sorted. */
std::vector<int> midiPartOnsets (const std::vector<hosting::BusOutput>& outputs, int numParts, float threshold, int silenceBefore);
} // namespace halvyn::integration

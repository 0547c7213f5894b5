#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace halvyn::hosting
{
// Loads a VST3 module through JUCE's own hosting and hands out instances of it,
// the way a DAW does. Needs a JUCE message manager on the calling thread.
class ModuleHost final
{
public:
    ModuleHost();

    // Null with a one-line reason in `error` when the file is missing or holds no VST3 plug-in.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& module,
                                                               double sampleRate,
                                                               int blockSize,
                                                               juce::String& error);

private:
    juce::AudioPluginFormatManager formatManager;
};

constexpr double lowestSampleRate = 22050.0;
constexpr double highestSampleRate = 192000.0;
constexpr int largestBlockSize = 4096;

bool isSupportedSampleRate (double sampleRate);
bool isSupportedBlockSize (int blockSize);

// Sets the main input and output to `channels` (1 or 2), leaving the auxiliary outputs stereo.
bool setMainChannelCount (juce::AudioPluginInstance& instance, int channels);

// Finds a host parameter by its text ID. The VST3 wrapper publishes parameters under
// a hash of that ID, so both the hash and the name are tried.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

// Applies "ID=VALUE" (VALUE as the plug-in's own text, e.g. "50%" or "C4").
bool applySetting (juce::AudioPluginInstance& instance, const juce::String& setting, juce::String& error);

// The plug-in's own parameters, without those the VST3 wrapper adds (bypass, and one
// per MIDI controller and channel so that hosts can deliver controllers at all).
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance);
void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

juce::String describeInstance (juce::AudioPluginInstance& instance);
} // namespace halvyn::hosting

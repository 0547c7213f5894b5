#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvyn::hosting
{
// The file JUCE's VST3 hosting loads for a module: the bundle folder itself on Linux; on
// Windows JUCE loads the DLL inside the bundle, so a bundle is taken to that DLL there.
// Any other file is returned as it is.
juce::File moduleBinaryIn (const juce::File& module);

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
constexpr int largestBlockSize = 8192;

bool isSupportedSampleRate (double sampleRate);
bool isSupportedBlockSize (int blockSize);

// Sets the main input and output to `channels` (1 or 2), leaving the auxiliary outputs stereo.
bool setMainChannelCount (juce::AudioPluginInstance& instance, int channels);

// Runs the message loop for that long, as a host's event loop does. A VST3 plug-in tells its
// host of a new latency through a restart request that arrives asynchronously, so the host
// sees the latency of a prepare (or of a later change) only after its loop has run a while.
void pumpMessages (int milliseconds);

// Runs the message loop until nothing waits on it: no queued callback, no unread window
// event; false when it stayed busy that long. Call it right before deleting a hosted editor:
// the framework's embedding window hands some window events on in callbacks that keep a
// plain pointer to it, and a callback still queued when the window goes reads freed memory.
bool deliverPendingMessages (int timeoutMilliseconds = 1000);

// Runs the message loop until done() holds or the time is up; true when it held. For what
// arrives on the message loop at its own pace, such as a latency report on a busy machine.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds);

// Long enough for a latency report to reach the host, with room to spare.
constexpr int latencyReportWaitMs = 200;

// Finds a host parameter by its text ID. The VST3 wrapper publishes parameters under
// a hash of that ID, so both the hash and the name are tried.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

// Applies "ID=VALUE" (VALUE as the plug-in's own text, e.g. "50%" or "C4").
bool applySetting (juce::AudioPluginInstance& instance, const juce::String& setting, juce::String& error);

// The texts of a parameter of named choices (a scale, a key, a note, On and Off) in
// order; empty for a parameter that shows numbers or has more than `mostChoices` texts.
constexpr int mostChoices = 64;
juce::StringArray choiceTexts (juce::AudioProcessorParameter& parameter);

// The plug-in's own parameters, without those the VST3 wrapper adds (bypass, and one
// per MIDI controller and channel so that hosts can deliver controllers at all).
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance);
void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// The plug-in's own state block inside a hosted instance's state, as XML (null when absent).
std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState);

// hostState with the plug-in's block replaced by the raw bytes `pluginBlock`.
juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBlock);

// hostState with the plug-in's block replaced by `pluginState` in the plug-in's binary form.
juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginState);

// Identity, buses, parameter count and the latency the instance reports now (prepare it
// first for the latency a host sees while playing).
juce::String describeInstance (juce::AudioPluginInstance& instance);

// One line per plug-in parameter: "ID = current text", then the texts it can take
// (every choice for a parameter of a few positions, else its lowest and highest).
juce::String describeParameters (juce::AudioPluginInstance& instance);

// Reads a settings file: one ID=VALUE per line; blank lines and lines starting with '#'
// are skipped. False with a reason when it cannot be read.
bool readSettingsFile (const juce::File& file, juce::StringArray& settings, juce::String& error);
} // namespace halvyn::hosting

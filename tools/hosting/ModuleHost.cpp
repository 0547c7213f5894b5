#include "hosting/ModuleHost.h"

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own dispatch step on Linux; modal loops are off in this build, so the host pumps
// the message queue with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace halvyn::hosting
{
juce::File moduleBinaryIn (const juce::File& module)
{
#if JUCE_WINDOWS
    // A bundle's Windows binary: Contents, then the architecture's folder, then a DLL
    // named like the bundle.
    if (module.isDirectory())
        return module.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (module.getFileName());
#endif
    return module;
}

ModuleHost::ModuleHost()
{
    formatManager.addFormat (std::make_unique<juce::VST3PluginFormat>().release());
}

std::unique_ptr<juce::AudioPluginInstance> ModuleHost::createInstance (const juce::File& module,
                                                                       double sampleRate,
                                                                       int blockSize,
                                                                       juce::String& error)
{
    if (! module.exists())
    {
        error = "no such module: " + module.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::VST3PluginFormat format;

    if (module.hasFileExtension ("vst3"))
        format.findAllTypesForFile (descriptions, moduleBinaryIn (module).getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "not a VST3 module: " + module.getFullPathName();
        return nullptr;
    }

    auto instance = formatManager.createPluginInstance (*descriptions.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "the module would not create an instance";

    return instance;
}

bool isSupportedSampleRate (double sampleRate)
{
    return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
}

bool isSupportedBlockSize (int blockSize)
{
    return blockSize >= 1 && blockSize <= largestBlockSize;
}

bool setMainChannelCount (juce::AudioPluginInstance& instance, int channels)
{
    if (channels != 1 && channels != 2)
        return false;

    auto layout = instance.getBusesLayout();
    const auto main = juce::AudioChannelSet::canonicalChannelSet (channels);

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.set (0, main);

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.set (0, main);

    return instance.setBusesLayout (layout);
}

void pumpMessages (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    constexpr int stepMs = 10;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;

        pumpMessages (stepMs);
    }

    return true;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // The VST3 wrapper's parameter ID: the text ID's hash with the top bit cleared.
    const auto hashed = juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);

    for (auto* parameter : pluginParameters (instance))
    {
        if (const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == hashed || withId->getParameterID() == id)
                return parameter;

        if (parameter->getName (1024) == id)
            return parameter;
    }

    return nullptr;
}

bool applySetting (juce::AudioPluginInstance& instance, const juce::String& setting, juce::String& error)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();

    if (id.isEmpty() || ! setting.containsChar ('='))
    {
        error = "a setting reads ID=VALUE: " + setting;
        return false;
    }

    auto* parameter = findParameter (instance, id);

    if (parameter == nullptr)
    {
        error = "unknown parameter ID: " + id;
        return false;
    }

    const auto value = parameter->getValueForText (text);

    // A named choice must be one the parameter has: a misspelt scale would otherwise fall
    // silently to the first choice.
    const auto isNumber = text.containsOnly ("0123456789.+-eE") && text.containsAnyOf ("0123456789");
    const auto choices = choiceTexts (*parameter);

    if (! isNumber && ! choices.isEmpty() && ! choices.contains (text, true))
    {
        error = id + " does not take \"" + text + "\" (it takes " + choices.joinIntoString (", ") + ")";
        return false;
    }

    parameter->setValueNotifyingHost (value);
    return true;
}

juce::StringArray choiceTexts (juce::AudioProcessorParameter& parameter)
{
    // Hosts see stepped parameters of the plug-in as continuous ones, so the texts are found
    // by sampling the whole range finely enough to meet every position.
    constexpr int samples = 1024;
    juce::StringArray texts;

    for (int i = 0; i < samples; ++i)
    {
        const auto text = parameter.getText (static_cast<float> (i) / static_cast<float> (samples - 1), 1024);

        if (texts.isEmpty() || texts[texts.size() - 1] != text)
        {
            if (texts.contains (text) || text.containsOnly ("0123456789.+-") || texts.size() >= mostChoices)
                return {};

            texts.add (text);
        }
    }

    return texts;
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && ! parameter->getName (1024).startsWith ("MIDI CC "))
            result.add (parameter);

    return result;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::String describeInstance (juce::AudioPluginInstance& instance)
{
    const auto description = instance.getPluginDescription();
    juce::String text;
    text << "name: " << description.name << "\n"
         << "vendor: " << description.manufacturerName << "\n"
         << "version: " << description.version << "\n"
         << "category: " << description.category << "\n";

    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            const auto* bus = instance.getBus (isInput, i);
            text << (isInput ? "input bus " : "output bus ") << i << ": \"" << bus->getName() << "\" "
                 << bus->getNumberOfChannels() << " channels\n";
        }
    }

    text << "host parameters: " << pluginParameters (instance).size() << "\n"
         << "latency: " << instance.getLatencySamples() << " samples at " << instance.getSampleRate() << " Hz\n";
    return text;
}

juce::String describeParameters (juce::AudioPluginInstance& instance)
{
    // Parameters with up to this many named choices list them all.
    constexpr int mostChoicesListed = 12;
    juce::String text;

    for (auto* parameter : pluginParameters (instance))
    {
        text << parameter->getName (1024) << " = " << parameter->getCurrentValueAsText();
        const auto choices = choiceTexts (*parameter);

        if (! choices.isEmpty() && choices.size() <= mostChoicesListed)
            text << "  (" << choices.joinIntoString (" | ") << ")";
        else
            text << "  (" << parameter->getText (0.0f, 1024) << " to " << parameter->getText (1.0f, 1024) << ")";

        text << "\n";
    }

    return text;
}

bool readSettingsFile (const juce::File& file, juce::StringArray& settings, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read settings file " + file.getFullPathName();
        return false;
    }

    juce::StringArray lines;
    file.readLines (lines);

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();

        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;

        if (! trimmed.containsChar ('='))
        {
            error = "a setting reads ID=VALUE: " + trimmed + " (in " + file.getFileName() + ")";
            return false;
        }

        settings.add (trimmed);
    }

    return true;
}
} // namespace halvyn::hosting

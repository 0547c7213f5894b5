#include "hosting/ModuleHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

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

bool deliverPendingMessages (int timeoutMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    // A dispatch that finds nothing ready means the queue holds no callback and the display
    // connection no unread event.
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (std::chrono::steady_clock::now() >= end)
            return false;

    return true;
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

namespace
{
/** A text read as a number with the unit after it, as a parameter shows its value: "-6dB",
    "50%", "125ms", "1.5 s", "-3.5". */
struct NumberText
{
    double number = 0.0;
    juce::String unit;
};

std::optional<NumberText> readNumberText (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const auto begin = p;

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;

    while (juce::CharacterFunctions::isDigit (*p))
        ++p, ++digits;

    if (*p == '.')
        for (++p; juce::CharacterFunctions::isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return std::nullopt;

    // An exponent only where one follows whole, so that a unit may begin with an e.
    if ((*p == 'e' || *p == 'E') && (juce::CharacterFunctions::isDigit (p[1]) || ((p[1] == '+' || p[1] == '-') && juce::CharacterFunctions::isDigit (p[2]))))
        for (p += 2; juce::CharacterFunctions::isDigit (*p); ++p)
        {
        }

    const auto numberPart = juce::String (begin, p);
    const auto unit = juce::String (p).trim();

    // A unit is a word or a sign, never more of a number (as in "1/16" or "4.2.1").
    if (unit.containsAnyOf ("0123456789./+-"))
        return std::nullopt;

    return NumberText{ numberPart.getDoubleValue(), unit };
}

/** Seconds per unit of a time, where a bare number counts in the unit given for it. */
std::optional<double> secondsPer (const juce::String& unit, const juce::String& bareUnit)
{
    const auto& u = unit.isEmpty() ? bareUnit : unit;

    if (u.equalsIgnoreCase ("ms"))
        return 0.001;

    if (u.equalsIgnoreCase ("s"))
        return 1.0;

    return std::nullopt;
}

/** What a parameter's texts show over its range: the units after its numbers, and its
    lowest and highest number in the unit of a bare one; none when any text is not a number. */
struct ShownNumbers
{
    juce::StringArray units;
    juce::String bareUnit;
    double lowest = 0.0;
    double highest = 0.0;
};

std::optional<ShownNumbers> shownNumbers (juce::AudioProcessorParameter& parameter)
{
    constexpr int samples = 1024;
    std::vector<NumberText> shown;

    for (int i = 0; i < samples; ++i)
    {
        const auto read = readNumberText (parameter.getText (static_cast<float> (i) / static_cast<float> (samples - 1), 1024));

        if (! read.has_value())
            return std::nullopt;

        shown.push_back (*read);
    }

    ShownNumbers numbers;

    for (const auto& n : shown)
        numbers.units.addIfNotAlreadyThere (n.unit, true);

    // The plug-in takes a bare number for a time in milliseconds.
    if (numbers.units.contains ("ms", true) || numbers.units.contains ("s", true))
        numbers.bareUnit = "ms";

    const auto inBareUnit = [&numbers] (const NumberText& n)
    {
        const auto seconds = secondsPer (n.unit, numbers.bareUnit);
        const auto bareSeconds = secondsPer ({}, numbers.bareUnit);
        return seconds.has_value() && bareSeconds.has_value() ? n.number * *seconds / *bareSeconds : n.number;
    };

    numbers.lowest = numbers.highest = inBareUnit (shown.front());

    for (const auto& n : shown)
    {
        numbers.lowest = std::min (numbers.lowest, inBareUnit (n));
        numbers.highest = std::max (numbers.highest, inBareUnit (n));
    }

    return numbers;
}

/** Checks a number typed for a parameter that shows numbers: its unit must be one the
    parameter shows (or none, or the other unit of a time), and it must lie in the range. */
bool takesNumber (const juce::String& id, const NumberText& typed, const ShownNumbers& shown, const juce::String& lowestText, const juce::String& highestText, juce::String& error)
{
    const auto isTime = shown.bareUnit.isNotEmpty();
    const auto knownUnit = typed.unit.isEmpty() || shown.units.contains (typed.unit, true) || (isTime && secondsPer (typed.unit, {}).has_value());
    const auto units = shown.units.joinIntoString (", ").trimCharactersAtEnd (", ");

    if (! knownUnit)
    {
        error = id + " does not take \"" + typed.unit + "\" (" + (units.isNotEmpty() ? "it shows " + units : "it shows plain numbers") + ")";
        return false;
    }

    const auto typedSeconds = secondsPer (typed.unit, shown.bareUnit);
    const auto bareSeconds = secondsPer ({}, shown.bareUnit);
    const auto value = typedSeconds.has_value() && bareSeconds.has_value() ? typed.number * *typedSeconds / *bareSeconds : typed.number;
    // The shown ends are rounded: a typed end may differ from them by that rounding.
    const auto slack = 1.0e-6 * std::max (1.0, std::max (std::abs (shown.lowest), std::abs (shown.highest)));

    if (! std::isfinite (value) || value < shown.lowest - slack || value > shown.highest + slack)
    {
        error = id + " takes " + lowestText + " to " + highestText + ", not " + juce::String (typed.number) + typed.unit;
        return false;
    }

    return true;
}
} // namespace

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

    const auto choices = choiceTexts (*parameter);
    const auto typed = readNumberText (text);
    const auto value = parameter->getValueForText (text);

    // A text the parameter shows is taken as it stands. A parameter that shows numbers
    // takes a number with a unit it shows, or none, inside its range: shown in whole dB, a
    // level has few enough texts to look like a list of choices, and a misspelt unit or a
    // stray word would otherwise fall silently to some value. A plain number still picks a
    // named choice by its value.
    if (! choices.contains (text, true) && ! parameter->getText (value, 1024).equalsIgnoreCase (text))
    {
        const auto shown = shownNumbers (*parameter);

        if (shown.has_value() && typed.has_value())
        {
            if (! takesNumber (id, *typed, *shown, parameter->getText (0.0f, 1024), parameter->getText (1.0f, 1024), error))
                return false;
        }
        else if (! (typed.has_value() && typed->unit.isEmpty() && ! choices.isEmpty()))
        {
            if (shown.has_value())
                error = id + " takes a number from " + parameter->getText (0.0f, 1024) + " to " + parameter->getText (1.0f, 1024) + ", not \"" + text + "\"";
            else if (! choices.isEmpty())
                error = id + " does not take \"" + text + "\" (it takes " + choices.joinIntoString (", ") + ")";
            else
                error = id + " does not take \"" + text + "\"";

            return false;
        }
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

namespace
{
// A hosted VST3 instance's state wraps the plug-in's own block, base64-encoded, in an
// element named after the component that saved it.
constexpr const char* componentStateTag = "IComponent";
} // namespace

std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = head != nullptr ? head->getChildByName (componentStateTag) : nullptr;
    juce::MemoryBlock block;

    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBlock)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    auto* component = head != nullptr ? head->getChildByName (componentStateTag) : nullptr;
    juce::MemoryBlock result;

    if (component == nullptr)
        return result;

    component->deleteAllTextElements();
    component->addTextElement (pluginBlock.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginState)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (pluginState, block);
    return withPluginBlock (hostState, block);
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

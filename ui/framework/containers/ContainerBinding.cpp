/*
 * Links containers to a tree: its host parameters, the kernel's read-outs and modulated flags in
 * the processor behind it, and the control editor of their delegate. The lookups reach the kernel
 * only through processorOf's cast. Each lookup returns null, rather than failing, for a missing
 * processor or kernel, a negative index or an index past the kernel's vectors. listen and
 * stopListening pair up on the tree's parameter listener, and writes go through writePlainValue as
 * one host gesture.
 */
#include "ui/framework/containers/ContainerBinding.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterBase.h"
#include "core/plugin/PluginProcessor.h"

namespace ContainerBinding
{
PluginProcessor* processorOf (juce::AudioProcessorValueTreeState& tree) noexcept
{
    // The cast gives null when the tree belongs to another processor type, and every lookup below
    // treats that as having no read-outs.
    return dynamic_cast<PluginProcessor*> (&tree.processor);
}

std::atomic<float>* displayValueOf (PluginProcessor* processor, int index) noexcept
{
    if (processor == nullptr || processor->kernel == nullptr || index < 0)
        return nullptr;

    auto& values = processor->kernel->displayValues;
    return static_cast<size_t> (index) < values.size() ? values[static_cast<size_t> (index)].get() : nullptr;
}

std::atomic<float>* readOutsOf (juce::AudioProcessorValueTreeState& tree, const ParameterBase* entry, int& count) noexcept
{
    auto* values = entry != nullptr ? displayValueOf (processorOf (tree), entry->index) : nullptr;
    // A negative displayValueCount counts as 0, and count is 0 whenever no read-out was found, so
    // callers can loop up to count without checking the pointer.
    count = values != nullptr ? std::max (entry->displayValueCount, 0) : 0;
    return values;
}

std::atomic<bool>* modulatedFlagOf (PluginProcessor* processor, int index) noexcept
{
    if (processor == nullptr || processor->kernel == nullptr || index < 0)
        return nullptr;

    auto& flags = processor->kernel->modulatedFlags;
    return static_cast<size_t> (index) < flags.size() ? flags[static_cast<size_t> (index)].get() : nullptr;
}

juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& tree, const ParameterBase* entry)
{
    return entry != nullptr ? tree.getParameter (juce::String (entry->id)) : nullptr;
}

juce::RangedAudioParameter* listen (juce::AudioProcessorValueTreeState& tree, const ParameterBase& entry, juce::AudioProcessorValueTreeState::Listener& listener)
{
    auto* host = hostParameterOf (tree, &entry);

    if (host == nullptr)
        return nullptr;

    const juce::String id (entry.id);
    // Registering before the first call means a change that arrives between the two is not missed.
    // The first call runs on the calling thread and passes the value in the parameter's own range.
    tree.addParameterListener (id, &listener);
    listener.parameterChanged (id, plainValueOf (*host));
    return host;
}

void stopListening (juce::AudioProcessorValueTreeState* tree, const ParameterBase* entry, juce::AudioProcessorValueTreeState::Listener& listener)
{
    if (tree != nullptr && entry != nullptr)
        tree->removeParameterListener (juce::String (entry->id), &listener);
}

void beginUndoStep (juce::AudioProcessorValueTreeState& tree)
{
    if (tree.undoManager != nullptr)
        tree.undoManager->beginNewTransaction();
}

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    // getValue is 0..1, and convertFrom0to1 maps it back into the parameter's range.
    return parameter.convertFrom0to1 (parameter.getValue());
}

void writePlainValue (juce::RangedAudioParameter& parameter, float value)
{
    const auto normalised = parameter.convertTo0to1 (value);

    // The normalised values are compared exactly; an unchanged value opens no gesture and notifies
    // nothing.
    if (normalised == parameter.getValue())
        return;

    // The begin and end calls wrap this one value, so each write reaches the host as a single
    // gesture.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void setGestures (std::initializer_list<juce::RangedAudioParameter*> parameters, bool starting)
{
    for (auto* p : parameters)
    {
        if (p == nullptr)
            continue;

        if (starting)
            p->beginChangeGesture();
        else
            p->endChangeGesture();
    }
}

ControlEditorEntry editorEntryFor (ParameterBase* entry)
{
    // A null entry gets an empty name, and dynamic_cast leaves the Parameter null for other
    // ParameterBase kinds.
    const auto name = entry != nullptr ? toDisplayName (entry->id) : std::string();
    return ControlEditorEntry (juce::String::fromUTF8 (name.c_str()), dynamic_cast<Parameter*> (entry));
}

bool offerToEditor (const UIContainer& container, const juce::MouseEvent& event, std::initializer_list<ParameterBase*> entries)
{
    // Only a right click with a delegate is consumed; the caller handles every other click.
    if (! event.mods.isRightButtonDown() || container.delegate == nullptr)
        return false;

    std::vector<ControlEditorEntry> rows;

    // Builds one row per entry in the given order, and null entries become rows without a
    // Parameter.
    for (auto* e : entries)
        rows.push_back (editorEntryFor (e));

    container.delegate->showControlEditor (rows);
    return true;
}
} // namespace ContainerBinding

#pragma once

#include "ui/framework/containers/UIContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>

class ParameterBase;
class PluginProcessor;

/** How containers reach the host parameters and the engine's read-outs of the tree they
    are attached to, and how a tree listener hands a value to the message thread. */
namespace ContainerBinding
{
/** The tree's processor when it is this system's processor, else null. */
PluginProcessor* processorOf (juce::AudioProcessorValueTreeState& tree) noexcept;

/** The kernel's first read-out of index, or null when it keeps none (or no processor). */
std::atomic<float>* displayValueOf (PluginProcessor* processor, int index) noexcept;

/** The kernel's read-outs of entry in the tree's processor, with how many floats they hold
    in count (0 when there are none). */
std::atomic<float>* readOutsOf (juce::AudioProcessorValueTreeState& tree, const ParameterBase* entry, int& count) noexcept;

/** The kernel's modulated flag of index, or null. */
std::atomic<bool>* modulatedFlagOf (PluginProcessor* processor, int index) noexcept;

/** The tree's host parameter of the entry's ID; null for a null entry or an ID the tree
    lacks. */
juce::RangedAudioParameter* hostParameterOf (juce::AudioProcessorValueTreeState& tree, const ParameterBase* entry);

/** Registers listener for the entry's ID and feeds it the present value; returns the host
    parameter, or null, registering nothing, when there is none. */
juce::RangedAudioParameter* listen (juce::AudioProcessorValueTreeState& tree, const ParameterBase& entry, juce::AudioProcessorValueTreeState::Listener& listener);

/** Undoes listen when tree is not null. */
void stopListening (juce::AudioProcessorValueTreeState* tree, const ParameterBase* entry, juce::AudioProcessorValueTreeState::Listener& listener);

/** Starts a new undo transaction when the tree keeps an undo manager. */
void beginUndoStep (juce::AudioProcessorValueTreeState& tree);

/** The parameter's value in its own range. */
float plainValueOf (const juce::RangedAudioParameter& parameter);

/** Sets the parameter to a value in its own range as one host gesture; nothing when the
    value is already set. */
void writePlainValue (juce::RangedAudioParameter& parameter, float value);

/** Opens (starting) or closes a host gesture on each of parameters that is not null. */
void setGestures (std::initializer_list<juce::RangedAudioParameter*> parameters, bool starting);

/** The control editor's row of entry, named from its ID; a row the editor skips for a
    null entry or one that is not a Parameter. */
ControlEditorEntry editorEntryFor (ParameterBase* entry);

/** Offers the entries' rows to the container's delegate on a right click; false, doing
    nothing, for any other click or without a delegate. */
bool offerToEditor (const UIContainer& container, const juce::MouseEvent& event, std::initializer_list<ParameterBase*> entries);

/** The listener's half of a hand-over: the value first, then the flag that publishes it.
    [any thread] */
template <typename T>
void publish (std::atomic<T>& value, std::atomic<bool>& pending, T newValue) noexcept
{
    value.store (newValue, std::memory_order_release);
    pending.store (true, std::memory_order_release);
}

/** The message thread's half: true, once, after each publish; the value is then the one
    published last or newer. [message thread] */
inline bool take (std::atomic<bool>& pending) noexcept
{
    return pending.exchange (false, std::memory_order_acquire);
}
} // namespace ContainerBinding

#pragma once

#include "core/parameters/ParameterList.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** How the engine's host parameters appear to a host: one parameter-tree parameter per
    host parameter of the list, with the model's ranges, defaults and texts, and the
    checks a restored or loaded state goes through before it reaches the tree. */
namespace HostParameters
{
/** Normalised positions of a parameter with value curves are multiples of this step. */
constexpr float normalisedStep = 0.001f;

/** The tree's parameters in the list's host order. The list must outlive them. */
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const ParameterList& list);

/** The host parameter made for one model parameter. */
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& p);

/** The range of a float host parameter: quantised through the value curves when the
    parameter has both, else linear. */
juce::NormalisableRange<float> makeFloatRange (const Parameter& p);

/** The value a text stands for, for values typed in a host or given on a command line:
    the position whose text it is, for parameters shown as texts, else the number it
    starts with. */
float valueFromText (const Parameter& p, const juce::String& text);

/** The text of a value, as the plug-in shows it. */
juce::String textOf (const Parameter& p, float value);

/** Makes every "value" of the state's children that names a host parameter a finite
    number within its range (non-finite values become the default), so no restored or
    loaded state puts a value into the tree that its parameters can't hold. */
void sanitiseState (juce::ValueTree& state, const ParameterList& list);
} // namespace HostParameters

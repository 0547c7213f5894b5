#pragma once

#include "core/parameters/ParameterList.h"

#include <juce_data_structures/juce_data_structures.h>

/** The parameter state in the form the processor's parameter tree keeps it: a root
    "Parameters" with one "PARAM" child per host parameter, holding "id" and "value",
    in ascending order of ID. */
namespace ParameterState
{
constexpr const char* rootType = "Parameters";
constexpr const char* childType = "PARAM";

/** Every host parameter at its default. */
juce::ValueTree makeDefault (const ParameterList& parameters);

/** The value the state holds for an ID, or fallback when it holds none. */
double getValue (const juce::ValueTree& state, const juce::String& id, double fallback = 0.0);

/** Sets the value of the child with that ID; false when there is none. */
bool setValue (juce::ValueTree& state, const juce::String& id, double value);
} // namespace ParameterState

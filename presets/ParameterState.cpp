/*
 * Builds and reads the parameter tree's state. makeDefault writes one child per host parameter
 * holding its ID and default. getValue and setValue find a child by its "id" property, so they
 * work on any state built in that form; with two children of one ID, both reach the first.
 */
#include "presets/ParameterState.h"

#include <algorithm>

namespace ParameterState
{
juce::ValueTree makeDefault (const ParameterList& parameters)
{
    std::vector<const Parameter*> sorted (parameters.hostParameters.begin(), parameters.hostParameters.end());
    // Sorting by ID gives the ascending order the tree keeps, whatever order the host parameter
    // list holds them in.
    std::sort (sorted.begin(), sorted.end(), [] (const auto* a, const auto* b)
               { return a->id < b->id; });

    juce::ValueTree state (rootType);

    for (const auto* p : sorted)
    {
        juce::ValueTree child (childType);
        child.setProperty ("id", juce::String (p->id), nullptr);
        child.setProperty ("value", static_cast<double> (p->defaultValue), nullptr);
        state.appendChild (child, nullptr);
    }

    return state;
}

double getValue (const juce::ValueTree& state, const juce::String& id, double fallback)
{
    const auto child = state.getChildWithProperty ("id", id);
    return child.isValid() ? static_cast<double> (child.getProperty ("value")) : fallback;
}

bool setValue (juce::ValueTree& state, const juce::String& id, double value)
{
    auto child = state.getChildWithProperty ("id", id);

    // An ID the state lacks adds no child; the caller learns of it only through the false.
    if (! child.isValid())
        return false;

    child.setProperty ("value", value, nullptr);
    return true;
}
} // namespace ParameterState

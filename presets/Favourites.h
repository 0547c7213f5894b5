#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** The favourites text: one line per favourite, the owning collection's name, "/", the
    preset's name and "\n". */
namespace Favourites
{
/** The (collection, preset) pairs of the text's well-formed lines, in order. Lines and
    parts split at "\n" and "/" outside double quotes; a line with other than two parts
    is ignored. */
std::vector<std::pair<juce::String, juce::String>> parse (const juce::String& text);

/** The line of one favourite, "\n" included. */
juce::String makeLine (const juce::String& collectionName, const juce::String& presetName);
} // namespace Favourites

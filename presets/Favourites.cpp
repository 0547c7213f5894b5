#include "presets/Favourites.h"

namespace Favourites
{
std::vector<std::pair<juce::String, juce::String>> parse (const juce::String& text)
{
    std::vector<std::pair<juce::String, juce::String>> entries;

    // Text decoded from bytes that are not UTF-8 could be read past its end.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())))
        return entries;

    const auto lines = juce::StringArray::fromTokens (text, "\n", "\"");

    for (const auto& line : lines)
    {
        const auto parts = juce::StringArray::fromTokens (line, "/", "\"");

        if (parts.size() == 2)
            entries.emplace_back (parts[0], parts[1]);
    }

    return entries;
}

juce::String makeLine (const juce::String& collectionName, const juce::String& presetName)
{
    return collectionName + "/" + presetName + "\n";
}
} // namespace Favourites

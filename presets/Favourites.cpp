#include "presets/Favourites.h"

#include "core/text/StrictUtf8.h"

namespace Favourites
{
std::vector<std::pair<juce::String, juce::String>> parse (const juce::String& text)
{
    std::vector<std::pair<juce::String, juce::String>> entries;

    // Text decoded from bytes that are not strict UTF-8 could be read past its end.
    if (! StrictUtf8::isValid (text))
        return entries;

    // Split by hand rather than with a quote-aware tokeniser: a preset name may hold a quote
    // mark, which would swallow the lines after it, and an unbalanced quote at the end of the
    // text sent that tokeniser past its end.
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto slash = line.indexOfChar ('/');

        if (slash >= 0 && line.indexOfChar (slash + 1, '/') < 0)
            entries.emplace_back (line.substring (0, slash), line.substring (slash + 1));
    }

    return entries;
}

juce::String makeLine (const juce::String& collectionName, const juce::String& presetName)
{
    return collectionName + "/" + presetName + "\n";
}
} // namespace Favourites

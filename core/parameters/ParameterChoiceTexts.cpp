/*
 * Answers the display texts of the product's choice parameters. Each function holds a constant
 * table of C strings, made on its first call, and passes a position to textAt, which clamps it
 * into the table before copying the text into a std::string. arpPatternNames instead builds its
 * list from the names of arpPatterns(), in their order.
 */
#include "core/parameters/ParameterChoiceTexts.h"

#include "engine/ArpPattern.h"

#include <algorithm>
#include <iterator>

namespace
{
// Taking the table as a reference to an array makes its length known at compile time, and the
// static_assert rejects an empty table.
template <size_t count>
std::string textAt (const char* const (&texts)[count], int position)
{
    static_assert (count > 0);
    // Clamping answers the nearest end: keyName (14) gives B and keyName (-3) gives C.
    const auto clamped = std::clamp (position, 0, static_cast<int> (count) - 1);
    return texts[clamped];
}
} // namespace

std::string scaleName (int position)
{
    static const char* const texts[] = { "Chromatic", "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Major Pentatonic", "Minor Pentatonic" };
    return textAt (texts, position);
}

std::string keyName (int position)
{
    static const char* const texts[] = { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    return textAt (texts, position);
}

std::string pitchShiftingModeName (int position)
{
    static const char* const texts[] = { "Transpose", "Flatten" };
    return textAt (texts, position);
}

std::string polyModeName (int position)
{
    static const char* const texts[] = { "Mono", "Poly" };
    return textAt (texts, position);
}

std::string slideModeName (int position)
{
    static const char* const texts[] = { "Absolute", "Relative" };
    return textAt (texts, position);
}

std::string divergeModeName (int position)
{
    static const char* const texts[] = { "Diverge", "Converge", "Random" };
    return textAt (texts, position);
}

std::string rateModeName (int position)
{
    static const char* const texts[] = { "Free", "Sync", "Beat" };
    return textAt (texts, position);
}

std::string clockModeName (int position)
{
    static const char* const texts[] = { "Sync", "Beat", "Note Jump", "Note Reset" };
    return textAt (texts, position);
}

std::string syncDivisionName (int position)
{
    static const char* const texts[] = { "Off", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/64", "1/128" };
    return textAt (texts, position);
}

std::vector<std::string> arpPatternNames()
{
    // Reserving first lets the names be appended without reallocation; each name is copied from
    // its pattern.
    const auto& patterns = arpPatterns();
    std::vector<std::string> names;
    names.reserve (patterns.size());

    std::transform (patterns.begin(), patterns.end(), std::back_inserter (names), [] (const ArpPattern& p)
                    { return p.name; });
    return names;
}

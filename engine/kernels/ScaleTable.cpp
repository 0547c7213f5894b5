/*
 * Keeps the seven scales as one constant table of semitone offsets with their degree counts. A
 * scale is found either by its exact name or by its position in the Scale parameter's choice list.
 * Position lookups use a pointer array built on first use from the choice texts, so each later
 * call is just a clamp and an index.
 */
#include "engine/kernels/ScaleTable.h"

#include "core/parameters/ParameterChoiceTexts.h"

#include <algorithm>

namespace ScaleTable
{
const std::array<ScaleEntry, 7>& entries() noexcept
{
    // Offsets past numDegrees are zero-filled, so only the first numDegrees entries of a scale
    // count.
    static constexpr std::array<ScaleEntry, 7> table{ {
        { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 12 },
        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 }, 7 },
        { "Major", { 0, 2, 4, 5, 7, 9, 11 }, 7 },
        { "Major Pentatonic", { 0, 2, 4, 7, 9 }, 5 },
        { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 }, 7 },
        { "Minor Pentatonic", { 0, 3, 5, 7, 10 }, 5 },
        { "Natural Minor", { 0, 2, 3, 5, 7, 8, 10 }, 7 },
    } };
    return table;
}

const ScaleEntry& find (const std::string& name) noexcept
{
    const auto& table = entries();
    const auto found = std::find_if (table.begin(), table.end(), [&name] (const ScaleEntry& e)
                                     { return name == e.name; });
    // A name that is not in the table gives the first entry, Chromatic.
    return found != table.end() ? *found : table.front();
}

const ScaleEntry& forPosition (int position) noexcept
{
    // The choice texts are made once per position and cached here, so that looking a
    // scale up on the audio thread never builds a string.
    static const std::array<const ScaleEntry*, 7> byPosition = []
    {
        std::array<const ScaleEntry*, 7> result{};

        for (size_t i = 0; i < result.size(); ++i)
            result[i] = &find (scaleName (static_cast<int> (i)));

        return result;
    }();

    // Out-of-range positions are clamped: −1 reads as position 0 and 9 as position 6.
    const auto clamped = std::clamp (position, 0, static_cast<int> (byPosition.size()) - 1);
    return *byPosition[static_cast<size_t> (clamped)];
}
} // namespace ScaleTable

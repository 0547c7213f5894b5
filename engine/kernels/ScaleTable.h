#pragma once

#include <array>
#include <string>

/** The scales the correction pulls towards: semitone offsets above the key. A constant
    table, so no thread ever writes it. */
struct ScaleEntry
{
    static constexpr int maxDegrees = 12;

    const char* name;
    std::array<float, maxDegrees> offsets;
    int numDegrees;
};

namespace ScaleTable
{
/** Every scale, ordered by name. */
const std::array<ScaleEntry, 7>& entries() noexcept;

/** The scale of that name; an unknown name gives the chromatic scale, so the correction
    never faces an empty list. */
const ScaleEntry& find (const std::string& name) noexcept;

/** The scale at a position of the Scale parameter's choice list, the position clamped. */
const ScaleEntry& forPosition (int position) noexcept;
} // namespace ScaleTable

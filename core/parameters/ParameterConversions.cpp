/*
 * Converts MIDI notes to names, and engine values to the nearest position of a parameter's choice
 * list.
 */
#include "core/parameters/ParameterConversions.h"

#include "core/parameters/Parameter.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr int notesPerOctave = 12;
constexpr int octaveOfNoteZero = -1;
const std::array<const char*, notesPerOctave> pitchClassNames{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

std::string noteName (int note)
{
    // Adding 12 before the second modulo keeps negative notes in 0..11. Note -1 gives (-1 % 12 +
    // 12) % 12 = 11, which is B, and integer division gives octave 0 - 1, so the name is B-1.
    const auto pitchClass = ((note % notesPerOctave) + notesPerOctave) % notesPerOctave;
    return pitchClassNames[static_cast<size_t> (pitchClass)] + std::to_string (note / notesPerOctave + octaveOfNoteZero);
}

float quantiseToChoices (const Parameter& p, float value, float hint) noexcept
{
    const auto& choices = p.choices;

    if (choices.empty())
        return 0.0f;

    if (! std::isfinite (value))
        return static_cast<float> (p.listIndex (p.defaultValue, choices.size()));

    if (std::isfinite (hint))
    {
        // The hint is truncated and clamped to the list, so a hint of 2.7 checks position 2, and a
        // hint past the end checks the last position.
        const auto hintIndex = static_cast<size_t> (p.listIndex (std::trunc (hint), choices.size()));

        if (choices[hintIndex] == value)
            return static_cast<float> (hintIndex);
    }

    auto nearest = std::numeric_limits<float>::infinity();
    size_t nearestIndex = 0;

    for (size_t j = 0; j < choices.size(); ++j)
    {
        const auto distance = std::abs (value - choices[j]);

        if (distance == 0.0f)
            return static_cast<float> (j);

        // Example with choices 0.5, 1, 2, 4 and value 1.6: the distances are 1.1, 0.6 and 0.4,
        // then 2.4 stops the scan, giving position 2.
        if (! (distance < nearest))
            break;

        nearest = distance;
        nearestIndex = j;
    }

    return static_cast<float> (nearestIndex);
}

/*
 * Converts blocks of values in place between 0..1 and a parameter's range through cube, square or
 * note-linear shapes, and between notes and Hz. Two templates carry every curve. fromNormalised
 * clamps to 0..1, applies the shape and spreads the result over the range in its domain;
 * toNormalised clamps to the range, maps into the domain and applies the inverse shape. Frequency
 * curves use notes as the domain, so equal steps of x are equal pitch intervals.
 */
#include "core/parameters/ValueCurves.h"

#include "core/processing/PitchConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cubeRootExponent = 0.33333334f;

struct Identity
{
    float operator() (float value) const noexcept { return value; }
};

// Serves both as the fromDomain of the frequency curves and as the conversion in
// notesToFrequencies.
float frequencyOfNote (float note) noexcept
{
    return noteZeroFrequency * std::exp (logFrequencyPerNote * note);
}

/** x in 0..1 to the range: shape (x) spread linearly over the range as seen in the
    domain (values, or notes for frequencies). */
template <typename Shape, typename ToDomain = Identity, typename FromDomain = Identity>
void fromNormalised (float minValue, float maxValue, float* values, int count, Shape shape, ToDomain toDomain = {}, FromDomain fromDomain = {}) noexcept
{
    // With the cube shape over 0..8, x = 0.5 gives 0 + 8 * 0.125 = 1.
    const auto low = toDomain (minValue);
    const auto width = toDomain (maxValue) - low;

    for (int i = 0; i < count; ++i)
        values[i] = fromDomain (low + width * shape (std::clamp (values[i], 0.0f, 1.0f)));
}

/** The inverse of fromNormalised; an empty range gives 0. */
template <typename Shape, typename ToDomain = Identity>
void toNormalised (float minValue, float maxValue, float* values, int count, Shape shape, ToDomain toDomain = {}) noexcept
{
    const auto low = toDomain (minValue);
    const auto width = toDomain (maxValue) - low;
    // Clamping to the smaller and the larger end lets a reversed range work, one whose maxValue is
    // below minValue; width is then negative and the ratio still falls in 0..1.
    const auto lowest = std::min (minValue, maxValue);
    const auto highest = std::max (minValue, maxValue);

    // Returning here avoids dividing by zero when both ends are equal.
    if (width == 0.0f)
    {
        std::fill (values, values + count, 0.0f);
        return;
    }

    for (int i = 0; i < count; ++i)
        values[i] = shape ((toDomain (std::clamp (values[i], lowest, highest)) - low) / width);
}
} // namespace

void cubicFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    fromNormalised (minValue, maxValue, values, count, [] (float x)
                    { return x * x * x; });
}

void cubicToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    toNormalised (minValue, maxValue, values, count, [] (float x)
                  { return std::pow (x, cubeRootExponent); });
}

void squareFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    fromNormalised (minValue, maxValue, values, count, [] (float x)
                    { return x * x; });
}

void squareToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    toNormalised (minValue, maxValue, values, count, [] (float x)
                  { return std::sqrt (x); });
}

void noteFrequencyFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    fromNormalised (minValue, maxValue, values, count, Identity{}, frequencyToNote, frequencyOfNote);
}

void noteFrequencyToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    toNormalised (minValue, maxValue, values, count, Identity{}, frequencyToNote);
}

void notesToFrequencies (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = frequencyOfNote (values[i]);
}

void frequenciesToNotes (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = notesPerLogFrequency * std::log (inverseNoteZeroFrequency * values[i]);
}

bool isConstant (const float* values, int count) noexcept
{
    if (count <= 0)
        return true;

    // Only the extremes are compared, and they must be exactly equal: 1.0 and 1.0000001 count as
    // different.
    const auto [smallest, largest] = std::minmax_element (values, values + count);
    return *smallest == *largest;
}

#include "core/parameters/ValueCurves.h"

#include "core/processing/PitchConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cubeRootExponent = 0.33333334f;

/** The note of a range end: noNote for 0 Hz or below. */
float noteOfRangeEnd (float frequency) noexcept
{
    return frequency > 0.0f ? notesPerLogFrequency * std::log (inverseNoteZeroFrequency * frequency) : noNote;
}

template <typename Shape>
void fromNormalised (float minValue, float maxValue, float* values, int count, Shape shape) noexcept
{
    const auto width = maxValue - minValue;

    for (int i = 0; i < count; ++i)
        values[i] = minValue + width * shape (std::clamp (values[i], 0.0f, 1.0f));
}

template <typename Shape>
void toNormalised (float minValue, float maxValue, float* values, int count, Shape shape) noexcept
{
    const auto width = maxValue - minValue;
    const auto low = std::min (minValue, maxValue);
    const auto high = std::max (minValue, maxValue);

    if (width == 0.0f)
    {
        std::fill (values, values + count, 0.0f);
        return;
    }

    for (int i = 0; i < count; ++i)
        values[i] = shape ((std::clamp (values[i], low, high) - minValue) / width);
}
} // namespace

void cubicFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    fromNormalised (minValue, maxValue, values, count, [] (float x) { return x * x * x; });
}

void cubicToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    toNormalised (minValue, maxValue, values, count, [] (float x) { return std::pow (x, cubeRootExponent); });
}

void squareFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    fromNormalised (minValue, maxValue, values, count, [] (float x) { return x * x; });
}

void squareToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    toNormalised (minValue, maxValue, values, count, [] (float x) { return std::sqrt (x); });
}

void noteFrequencyFromNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    const auto lowNote = noteOfRangeEnd (minValue);
    const auto noteWidth = noteOfRangeEnd (maxValue) - lowNote;

    for (int i = 0; i < count; ++i)
    {
        const auto note = lowNote + std::clamp (values[i], 0.0f, 1.0f) * noteWidth;
        values[i] = noteZeroFrequency * std::exp (logFrequencyPerNote * note);
    }
}

void noteFrequencyToNormalised (float minValue, float maxValue, float* values, int count) noexcept
{
    const auto lowNote = noteOfRangeEnd (minValue);
    const auto noteWidth = noteOfRangeEnd (maxValue) - lowNote;
    const auto low = std::min (minValue, maxValue);
    const auto high = std::max (minValue, maxValue);

    if (noteWidth == 0.0f)
    {
        std::fill (values, values + count, 0.0f);
        return;
    }

    for (int i = 0; i < count; ++i)
        values[i] = (noteOfRangeEnd (std::clamp (values[i], low, high)) - lowNote) / noteWidth;
}

void notesToFrequencies (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = noteZeroFrequency * std::exp (logFrequencyPerNote * values[i]);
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

    const auto [smallest, largest] = std::minmax_element (values, values + count);
    return *smallest == *largest;
}

#pragma once

/** Value curves between a parameter's range and 0..1, and the in-place pitch conversions
    of whole blocks. Each curve is a ValueCurve: it converts count values in place, first
    clamping its input (from-curves to 0..1, to-curves to minValue..maxValue). A curve
    over an empty range gives minValue going out and 0 coming back. [any thread] */

/** v = min + (max - min) * x^3. */
void cubicFromNormalised (float minValue, float maxValue, float* values, int count) noexcept;
/** x = ((v - min) / (max - min))^(1/3). */
void cubicToNormalised (float minValue, float maxValue, float* values, int count) noexcept;

/** v = min + (max - min) * x^2. */
void squareFromNormalised (float minValue, float maxValue, float* values, int count) noexcept;
/** x = sqrt ((v - min) / (max - min)). */
void squareToNormalised (float minValue, float maxValue, float* values, int count) noexcept;

/** Frequencies in Hz traversed linearly in notes between the range's ends. */
void noteFrequencyFromNormalised (float minValue, float maxValue, float* values, int count) noexcept;
void noteFrequencyToNormalised (float minValue, float maxValue, float* values, int count) noexcept;

/** Notes to Hz in place, without noteToFrequency's special cases. */
void notesToFrequencies (float* values, int count) noexcept;
/** Hz to notes in place, without frequencyToNote's special cases. */
void frequenciesToNotes (float* values, int count) noexcept;

/** True when the smallest and the largest of the values are equal (and for no values). */
bool isConstant (const float* values, int count) noexcept;

/*
 * Converts between floating MIDI notes and frequencies in Hz along an exponential law, with noNote
 * meaning no pitch in both directions.
 */
#include "core/processing/PitchConversions.h"

#include <cmath>

float noteToFrequency (float note) noexcept
{
    if (note <= noNote)
        return 0.0f;

    if (note > highestConvertedNote)
        note = highestConvertedNote;

    return noteZeroFrequency * std::exp (logFrequencyPerNote * note);
}

float frequencyToNote (float frequency) noexcept
{
    // For example, 440 Hz gives about 69.0.
    if (frequency > 0.0f)
        return notesPerLogFrequency * std::log (inverseNoteZeroFrequency * frequency);

    return noNote;
}

#pragma once

/** Pitch inside the signal path is a floating MIDI note number:
    note = 17.31234 × ln (f / 8.175799 Hz), with noNote standing for "no pitch". */

/** The note value that stands for no pitch. */
constexpr float noNote = -1500.0f;

/** The highest note noteToFrequency converts; higher notes are taken as this one. */
constexpr float highestConvertedNote = 1499.0f;

/** Frequency of MIDI note 0 in Hz. */
constexpr float noteZeroFrequency = 8.175799f;

/** Semitones per natural-log unit of frequency ratio (12 / ln 2). */
constexpr float notesPerLogFrequency = 17.31234f;

/** Natural-log units of frequency ratio per semitone (ln 2 / 12). */
constexpr float logFrequencyPerNote = 0.057762265f;

/** 1 / noteZeroFrequency. */
constexpr float inverseNoteZeroFrequency = 0.1223122f;

/** Hz of a floating note: 0 for noNote or below; notes above highestConvertedNote are
    taken as that note. */
float noteToFrequency (float note) noexcept;

/** Floating note of a frequency in Hz; noNote for 0 Hz or below. */
float frequencyToNote (float frequency) noexcept;

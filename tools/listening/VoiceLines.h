#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

/** Band-limited monophonic lines of a voice or an instrument, on both channels, as the
    suite's shifted-part tests feed them: made of partials and breath noise, then low-passed
    at 8 kHz through a steep linear-phase filter, so that a part shifted up to an octave holds
    nothing above about 16 kHz of its own. */
namespace halvyn::voicelines
{
/** What a line does over time (seconds): its fundamental, the level of its voiced sound and
    of its breath, and its vowel (0 "ah", 1 "ee", 2 "oo", blended between). */
struct Voice
{
    std::function<double (double)> hz;
    std::function<double (double)> voiced;
    std::function<double (double)> breath = [] (double)
    { return 0.0; };
    std::function<double (double)> vowel = [] (double)
    { return 0.0; };
};

/** `seconds` of that voice at `sampleRate`, its peak at `peak`. */
juce::AudioBuffer<float> sing (const Voice& voice, double seconds, double sampleRate, float peak = 0.4f);

/** Plucked notes (MIDI note numbers) one every `spacing` seconds, each struck within a
    millisecond and dying away, its upper partials sooner. */
juce::AudioBuffer<float> plucks (const std::vector<double>& notes, double spacing, double seconds, double sampleRate, float peak = 0.4f);

enum class Line
{
    speechLow,  // speech in a male voice, 95 to 150 Hz, syllables with consonants between
    speechHigh, // the same in a female voice, 180 to 290 Hz
    sungOnsets, // a sung line from 196 to 392 Hz, its notes begun breathily and hard in turn
    lowMale,    // a low male line moving between 80 and 130 Hz
    highLine,   // a high line moving between 500 and 900 Hz
    plucked     // plucked notes from 110 to 440 Hz
};

const char* lineName (Line line);

/** That line, `seconds` long at `sampleRate`. */
juce::AudioBuffer<float> line (Line line, double seconds, double sampleRate);

/** Whispered words with no pitch: white noise through two formants and a hiss above them,
    over a low breath `breath` times as loud, two channels alike. Words of `wordSeconds`, each
    rising and falling over 50 ms, start every `spacing` seconds from `start`. */
struct Whisper
{
    double lowFormantHz = 750.0, highFormantHz = 1200.0;
    float breath = 0.0f;
    double start = 0.1, wordSeconds = 0.4, spacing = 0.6;
    unsigned seed = 11;
};

juce::AudioBuffer<float> whisper (const Whisper& words, double seconds, double sampleRate);

/** A smooth step from 0 at `start` to 1 at `start + length` (raised cosine); a step at once
    when length is 0. */
double rise (double t, double start, double length);

double noteToHz (double note);

/** A value in -1..1 that wanders at random, a new one every `step` seconds joined straight to
    the last: the same for the same time and seed, whatever order it is asked in. */
double wander (double t, double step, std::uint32_t seed);
} // namespace halvyn::voicelines

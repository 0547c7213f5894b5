#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvyn::audit
{
// The inputs the audit plays, made here so that every run hears the same: all band-limited
// to 8 kHz, so that a part shifted up an octave holds nothing above 17.5 kHz of its own.
enum class InputKind
{
    lowLine,          // a legato sung line between 80 and 130 Hz with a wide vibrato
    middleLine,       // the same between 196 and 330 Hz
    highLine,         // the same between 500 and 900 Hz
    onsets,           // hard, soft and breathy onsets, after silence and after another note
    speechLow,        // speech in a male voice
    speechHigh,       // speech in a female voice
    whisper,          // a whispered passage: breath alone
    plucked,          // plucked notes after silence, from 110 Hz
    lowVowel,         // a steady vowel on A2
    baritoneLine,     // phrases of legato notes between 98 and 147 Hz, each after silence
    bassLine,         // the same between 65 and 110 Hz
    maleSpeech,       // phrases of speech in a low male voice, 80 to 130 Hz, after silence
    deepSpeech,       // the same lower, 75 to 120 Hz, its periods uneven as a real voice's
    vowelG2,          // a steady vowel on G2 (98 Hz)
    breathWhisper,    // a steady whisper over the low rush of breath under it
    rushingWhisper,   // the same whisper with the rush of breath four times as strong
    notesUnderVowel,  // a vowel moving C4, B3, A3 with two MIDI notes inside blocks
    chordsUnderLine,  // held chords with the sustain pedal under a moving voice
    runsUnderLine,    // fast runs with pitch bends under a moving voice
    notesAcrossRange, // single notes from low to high under a moving voice
    randomNotes,      // notes of random pitch, time and length under a moving voice
    heldChord         // eleven notes held under a moving voice: every played part sounding
};

juce::String inputName (InputKind kind);

struct MidiNote
{
    int note = 60;
    double start = 0.0, end = 0.0; // seconds
};

// A stretch of the voice's: a note from its first voiced sample to its release's end.
// `silenceBefore` is how long the voice was silent before it (seconds; long for the first).
struct VoicedNote
{
    double start = 0.0, end = 0.0;
    bool afterSilence = true;
    double silenceBefore = 1.0e9;
};

struct AuditInput
{
    InputKind kind = InputKind::middleLine;
    juce::AudioBuffer<float> audio; // mono
    double sampleRate = 48000.0;
    std::vector<VoicedNote> notes;                   // empty for an input without notes a part follows
    bool voiced = true;                              // false for breath alone
    std::vector<std::pair<double, double>> unvoiced; // stretches of breath alone (seconds)
    std::vector<MidiNote> midiNotes;
    juce::MidiMessageSequence midi; // time stamps in seconds
};

AuditInput makeInput (InputKind kind, double sampleRate);
} // namespace halvyn::audit

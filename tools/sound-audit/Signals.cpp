#include "Signals.h"

#include "VoiceLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace halvyn::audit
{
namespace
{
using voicelines::noteToHz;
using voicelines::rise;
using voicelines::wander;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float linePeak = 0.4f; // about -8 dBFS
constexpr float loudPeak = 0.5f; // -6 dBFS
constexpr double vibratoHz = 5.5;
constexpr double wideVibrato = 0.35; // semitones either way
constexpr double glideSeconds = 0.04;
constexpr double hardRise = 0.005, softRise = 0.08, breathyRise = 0.05, sungRise = 0.03, breathLead = 0.06;
constexpr double releaseSeconds = 0.03;
constexpr double breathAlone = 0.04; // of the breath before a breathy onset, what sounds alone

enum class Onset
{
    hard,
    soft,
    breathy,
    sung // a phrase begun as a singer begins it after a rest: the voice rising over 30 ms
};

// A note of a sung line: legato notes glide into the next; the others end in a release.
struct SungNote
{
    double note, start, end;
    Onset onset = Onset::hard;
    bool legato = false;
};

double onsetRise (Onset onset)
{
    switch (onset)
    {
        case Onset::soft: return softRise;
        case Onset::breathy: return breathyRise;
        case Onset::sung: return sungRise;
        case Onset::hard: break;
    }

    return hardRise;
}

// The voice of a list of notes: each note after silence begins with its onset (a breathy
// one after its breath), a legato note glides from the one before it, and a note that is
// not legato into the next ends in a release.
voicelines::Voice voiceOf (std::vector<SungNote> notes, double vibrato, double vowel)
{
    voicelines::Voice v;
    const auto at = [notes] (double t) -> size_t
    {
        for (size_t k = 0; k < notes.size(); ++k)
            if (t < notes[k].end + releaseSeconds || k + 1 == notes.size())
                return k;

        return 0;
    };
    v.hz = [notes, at, vibrato] (double t)
    {
        const auto k = at (t);
        const auto& n = notes[k];
        auto note = n.note;

        if (k > 0 && notes[k - 1].legato)
            note = notes[k - 1].note + (n.note - notes[k - 1].note) * rise (t, n.start, glideSeconds);

        return noteToHz (note + vibrato * std::sin (twoPi * vibratoHz * t));
    };
    v.voiced = [notes, at] (double t)
    {
        const auto k = at (t);
        const auto& n = notes[k];
        const auto joined = k > 0 && notes[k - 1].legato;
        const auto onset = joined ? 1.0 : rise (t, n.start, onsetRise (n.onset));
        const auto release = n.legato ? 1.0 : 1.0 - rise (t, n.end, releaseSeconds);
        return onset * release;
    };
    v.breath = [notes, at] (double t)
    {
        const auto& n = notes[at (t)];

        if (n.onset != Onset::breathy)
            return 0.0;

        return 1.5 * rise (t, n.start - breathLead, 0.02) * (1.0 - rise (t, n.start, breathyRise));
    };
    v.vowel = [vowel] (double t)
    { return vowel + 0.3 * std::sin (twoPi * 0.7 * t); };
    return v;
}

std::vector<VoicedNote> voicedNotes (const std::vector<SungNote>& notes)
{
    std::vector<VoicedNote> out;

    for (size_t k = 0; k < notes.size(); ++k)
    {
        const auto joined = k > 0 && notes[k - 1].legato;

        if (joined)
            out.back().end = notes[k].end + releaseSeconds;
        else
            out.push_back ({ notes[k].start, notes[k].end + releaseSeconds, true, out.empty() ? notes[k].start : notes[k].start - out.back().end });
    }

    return out;
}

double lastEnd (const std::vector<SungNote>& notes)
{
    return notes.back().end + releaseSeconds;
}

AuditInput sungInput (InputKind kind, const std::vector<SungNote>& notes, double vibrato, double sampleRate, float peak = linePeak)
{
    constexpr double tail = 0.3;
    AuditInput input;
    input.kind = kind;
    input.sampleRate = sampleRate;
    input.audio = voicelines::sing (voiceOf (notes, vibrato, 0.2), lastEnd (notes) + tail, sampleRate, peak);
    input.audio.setSize (1, input.audio.getNumSamples(), true);
    input.notes = voicedNotes (notes);

    for (size_t k = 0; k < notes.size(); ++k)
    {
        const auto afterSilence = k == 0 || notes[k].start - notes[k - 1].end > releaseSeconds + breathLead;

        if (notes[k].onset == Onset::breathy && afterSilence)
            input.unvoiced.push_back ({ notes[k].start - breathAlone, notes[k].start });
    }

    return input;
}

// Two phrases of legato notes of 0.5 s with a wide vibrato, a rest between them.
std::vector<SungNote> line (const std::vector<double>& phrase)
{
    constexpr double first = 0.2, noteSeconds = 0.5, rest = 0.3;
    std::vector<SungNote> notes;
    auto t = first;

    for (int repeat = 0; repeat < 2; ++repeat)
    {
        for (size_t k = 0; k < phrase.size(); ++k)
        {
            notes.push_back ({ phrase[k], t, t + noteSeconds, repeat == 0 ? Onset::hard : Onset::soft, k + 1 < phrase.size() });
            t += noteSeconds;
        }

        t += rest;
    }

    return notes;
}

// Phrases of legato notes of 0.4 s, each begun after a rest with a sung onset. The rests
// differ, so that the phrases start at different places against the module's blocks and
// analysis.
std::vector<SungNote> phrases (const std::vector<std::vector<double>>& phraseNotes)
{
    constexpr double first = 0.2, noteSeconds = 0.4;
    const double rests[] = { 0.35, 0.413, 0.381 };
    std::vector<SungNote> notes;
    auto t = first;

    for (size_t p = 0; p < phraseNotes.size(); ++p)
    {
        const auto& phrase = phraseNotes[p];

        for (size_t k = 0; k < phrase.size(); ++k)
        {
            notes.push_back ({ phrase[k], t, t + noteSeconds, Onset::sung, k + 1 < phrase.size() });
            t += noteSeconds;
        }

        t += rests[p % std::size (rests)];
    }

    return notes;
}

// Notes of 0.4 s in turn hard, soft and breathy after silence, then the same straight after
// a note at another pitch.
std::vector<SungNote> onsetNotes()
{
    constexpr double noteSeconds = 0.4, rest = 0.3, first = 0.25;
    const Onset kinds[] = { Onset::hard, Onset::soft, Onset::breathy };
    const double pitches[] = { 57, 62, 55, 64, 60, 67 };
    std::vector<SungNote> notes;
    auto t = first;
    size_t p = 0;

    for (const auto kind : kinds)
    {
        notes.push_back ({ pitches[p++ % std::size (pitches)], t, t + noteSeconds, kind });
        t += noteSeconds + rest;
    }

    for (const auto kind : kinds)
    {
        notes.push_back ({ pitches[p++ % std::size (pitches)], t, t + noteSeconds, Onset::hard });
        t += noteSeconds + releaseSeconds;
        notes.push_back ({ pitches[p++ % std::size (pitches)], t, t + noteSeconds, kind });
        t += noteSeconds + rest;
    }

    return notes;
}

AuditInput speech (InputKind kind, voicelines::Line which, double sampleRate)
{
    constexpr double seconds = 3.3;
    AuditInput input;
    input.kind = kind;
    input.sampleRate = sampleRate;
    input.audio = voicelines::line (which, seconds, sampleRate);
    input.audio.setSize (1, input.audio.getNumSamples(), true);
    return input;
}

// Speech in a low voice: phrases of five syllables of 0.22 s, each voiced for 0.16 s after a
// consonant's burst of noise, the pitch falling over a phrase from `highHz` to `lowHz` and
// rising and falling within each syllable; a pause between phrases. `unevenness` is how far
// (a share of the pitch) the pitch wanders at random every 15 ms, as a real voice's periods
// are never quite even.
struct SpokenVoice
{
    double highHz, lowHz, unevenness;
    bool phrasesAsNotes; // whether each phrase counts as a note begun after silence
};

AuditInput spokenPhrases (InputKind kind, const SpokenVoice& voice, double sampleRate)
{
    constexpr double syllable = 0.22, voicedPart = 0.16, tail = 0.3, unevenStep = 0.015;
    constexpr int syllables = 5;
    constexpr std::uint32_t unevenSeed = 3;
    const std::vector<double> starts{ 0.2, 1.65, 3.17 };
    const auto phraseSeconds = syllables * syllable;
    // Where t falls within the phrase sounding then, or a negative time in a pause.
    const auto within = [starts, phraseSeconds] (double t)
    {
        for (const auto s : starts)
            if (t >= s && t < s + phraseSeconds)
                return t - s;

        return -1.0;
    };

    voicelines::Voice v;
    v.hz = [within, phraseSeconds, voice] (double t)
    {
        const auto p = std::max (0.0, within (t));
        const auto inSyllable = std::fmod (p, syllable) / syllable;
        const auto hz = voice.highHz + (voice.lowHz - voice.highHz) * p / phraseSeconds + 0.1 * voice.highHz * std::sin (juce::MathConstants<double>::pi * inSyllable);
        return voice.unevenness > 0.0 ? hz * (1.0 + voice.unevenness * wander (t, unevenStep, unevenSeed)) : hz;
    };
    v.voiced = [within] (double t)
    {
        const auto p = within (t);

        if (p < 0.0)
            return 0.0;

        const auto s = std::fmod (p, syllable);
        return rise (s, syllable - voicedPart, 0.02) * (1.0 - rise (s, syllable - 0.025, 0.02));
    };
    v.breath = [within] (double t)
    {
        const auto p = within (t);

        if (p < 0.0)
            return 0.0;

        const auto s = std::fmod (p, syllable);
        return 3.0 * rise (s, 0.0, 0.01) * (1.0 - rise (s, 0.045, 0.015));
    };
    v.vowel = [] (double t)
    { return std::fmod (std::floor (t / syllable) * 0.7, 2.0); };

    AuditInput input;
    input.kind = kind;
    input.sampleRate = sampleRate;
    input.audio = voicelines::sing (v, starts.back() + phraseSeconds + tail, sampleRate, linePeak);
    input.audio.setSize (1, input.audio.getNumSamples(), true);

    // A phrase's voice ends as its last syllable's fades out.
    const auto voicedFor = phraseSeconds - 0.005;

    if (voice.phrasesAsNotes)
        for (size_t k = 0; k < starts.size(); ++k)
            input.notes.push_back ({ starts[k], starts[k] + voicedFor, true, k == 0 ? starts[k] : starts[k] - starts[k - 1] - voicedFor });

    return input;
}

AuditInput whisper (double sampleRate)
{
    constexpr double start = 0.2, end = 2.8, seconds = 3.0, syllable = 0.25;
    voicelines::Voice v;
    v.hz = [] (double)
    { return 200.0; };
    v.voiced = [] (double)
    { return 0.0; };
    v.breath = [] (double t)
    { return rise (t, start, 0.05) * (1.0 - rise (t, end, 0.05)) * (0.6 + 0.4 * std::sin (twoPi * t / syllable)); };

    AuditInput input;
    input.kind = InputKind::whisper;
    input.sampleRate = sampleRate;
    input.voiced = false;
    input.audio = voicelines::sing (v, seconds, sampleRate, linePeak);
    input.audio.setSize (1, input.audio.getNumSamples(), true);
    input.notes.push_back ({ start, end + 0.05, true });
    input.unvoiced.push_back ({ start + 0.05, end });
    return input;
}

// A whisper held for 2.5 s: noise through an "ah"'s two formants, a hiss above them and the
// rush of breath under them, below 300 Hz and louder than the rest, where a low voice's
// pitch would lie. Every part must carry it as the noise it is, at an even level. The
// stronger the rush, the more of the whisper looks like a low voice's periods, and the more a
// part that cuts its grains on a voice's pulses finds pulses in the noise.
AuditInput breathWhisper (InputKind kind, float breathGain, double sampleRate)
{
    constexpr double start = 0.2, end = 2.7, seconds = 3.0, ramp = 0.05;
    constexpr float formantGain = 0.7f, hissGain = 0.15f;
    constexpr unsigned seed = 5;
    const auto length = static_cast<int> (seconds * sampleRate);
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    juce::IIRFilter first, second, hiss, hissTop, breath, breathAgain;
    first.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, 750.0, 4.0));
    second.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, 1200.0, 5.0));
    hiss.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 2500.0));
    // The hiss ends well under 8 kHz, like the other inputs, so that a part an octave up
    // leaves the click measure's band to clicks.
    hissTop.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 5000.0));
    breath.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 300.0));
    breathAgain.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 300.0));

    AuditInput input;
    input.kind = kind;
    input.sampleRate = sampleRate;
    input.voiced = false;
    input.audio.setSize (1, length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto envelope = static_cast<float> (rise (t, start, ramp) * (1.0 - rise (t, end, ramp)));
        const auto noise = gauss (random);
        const auto shaped = first.processSingleSampleRaw (noise) + formantGain * second.processSingleSampleRaw (noise) + hissGain * hissTop.processSingleSampleRaw (hiss.processSingleSampleRaw (noise)) + breathGain * breathAgain.processSingleSampleRaw (breath.processSingleSampleRaw (noise));
        input.audio.setSample (0, i, envelope * shaped);
    }

    input.audio.applyGain (linePeak / std::max (1.0e-9f, input.audio.getMagnitude (0, 0, length)));
    input.notes.push_back ({ start, end + ramp, true });
    input.unvoiced.push_back ({ start + ramp, end });
    return input;
}

AuditInput plucked (double sampleRate)
{
    constexpr double spacing = 0.7, seconds = 3.6;
    const std::vector<double> notes{ 45, 52, 57, 64, 48 };
    AuditInput input;
    input.kind = InputKind::plucked;
    input.sampleRate = sampleRate;
    input.audio = voicelines::plucks (notes, spacing, seconds, sampleRate);
    input.audio.setSize (1, input.audio.getNumSamples(), true);

    for (size_t k = 0; k < notes.size(); ++k)
        input.notes.push_back ({ static_cast<double> (k) * spacing, static_cast<double> (k) * spacing + 0.5, true });

    return input;
}

void addNote (AuditInput& input, int note, double start, double end, int velocity = 100)
{
    input.midiNotes.push_back ({ note, start, end });
    input.midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)).withTimeStamp (start));
    input.midi.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (end));
}

void addController (AuditInput& input, int controller, int value, double time)
{
    input.midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value).withTimeStamp (time));
}

// The voice under the played parts: legato notes between C3 and A4, a little vibrato.
AuditInput movingVoice (InputKind kind, double seconds, double sampleRate)
{
    const std::vector<double> phrase{ 60, 64, 62, 67, 65, 57, 59, 69 };
    constexpr double noteSeconds = 0.45, first = 0.1;
    std::vector<SungNote> notes;

    for (auto t = first; t + noteSeconds < seconds - 0.2; t += noteSeconds)
        notes.push_back ({ phrase[notes.size() % phrase.size()], t, t + noteSeconds, Onset::hard, true });

    notes.back().legato = false;
    auto input = sungInput (kind, notes, 0.15, sampleRate);
    return input;
}

// Chords of three and four notes, held 0.8 s, the pedal held over every second one; each
// starts a few milliseconds off the grid so that it falls inside a host block.
AuditInput chordsUnderLine (double sampleRate)
{
    constexpr int sustain = 64;
    auto input = movingVoice (InputKind::chordsUnderLine, 5.0, sampleRate);
    const std::vector<std::vector<int>> chords{ { 48, 55, 64 }, { 53, 60, 69, 72 }, { 43, 59, 62 }, { 50, 57, 65, 74 } };
    auto t = 0.31;

    for (size_t c = 0; c < chords.size(); ++c)
    {
        const auto pedal = c % 2 == 1;

        if (pedal)
            addController (input, sustain, 127, t - 0.013);

        for (const auto note : chords[c])
            addNote (input, note, t, t + 0.6);

        if (pedal)
            addController (input, sustain, 0, t + 0.97);

        t += 1.07;
    }

    input.midi.updateMatchedPairs();
    return input;
}

// Runs of notes 95 ms long every 0.11 s, up and down, with a pitch bend swept over a few.
AuditInput runsUnderLine (double sampleRate)
{
    auto input = movingVoice (InputKind::runsUnderLine, 4.5, sampleRate);
    const int steps[] = { 0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2 };
    constexpr double step = 0.11, length = 0.095, first = 0.27;
    constexpr int bendCentre = 8192, bendReach = 2000, bendSteps = 40;

    for (int k = 0; k < 32; ++k)
        addNote (input, 55 + steps[k % 16] + (k >= 16 ? 12 : 0), first + k * step, first + k * step + length);

    for (int s = 0; s <= bendSteps; ++s)
    {
        const auto t = 2.0 + 0.5 * s / bendSteps;
        const auto value = bendCentre + static_cast<int> (bendReach * std::sin (juce::MathConstants<double>::pi * s / bendSteps));
        input.midi.addEvent (juce::MidiMessage::pitchWheel (1, value).withTimeStamp (t));
    }

    input.midi.updateMatchedPairs();
    return input;
}

// Single notes of 0.25 s from C2 to C7 every 0.3 s.
AuditInput notesAcrossRange (double sampleRate)
{
    auto input = movingVoice (InputKind::notesAcrossRange, 4.6, sampleRate);
    auto t = 0.23;

    for (int note = 36; note <= 96; note += 4, t += 0.29)
        addNote (input, note, t, t + 0.25);

    input.midi.updateMatchedPairs();
    return input;
}

// Notes of random pitch, start and length, overlapping, under 10 s of a moving voice: where
// they begin and end against the host's blocks is left to chance, the same each run.
AuditInput randomNotes (double sampleRate)
{
    constexpr double seconds = 10.0, earliest = 0.2, latest = 9.4, shortest = 0.04, longest = 0.6;
    constexpr int count = 60, lowest = 40, highest = 84, seed = 65;
    auto input = movingVoice (InputKind::randomNotes, seconds, sampleRate);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> start (earliest, latest), length (shortest, longest);
    std::uniform_int_distribution<int> note (lowest, highest), velocity (60, 120);

    for (int k = 0; k < count; ++k)
    {
        const auto t = start (random);
        addNote (input, note (random), t, t + length (random), velocity (random));
    }

    input.midi.sort();
    input.midi.updateMatchedPairs();
    return input;
}

AuditInput heldChord (double sampleRate)
{
    constexpr double seconds = 4.0, start = 0.1, end = 3.9;
    const int notes[] = { 36, 43, 48, 52, 55, 60, 64, 67, 71, 74, 79 };
    auto input = movingVoice (InputKind::heldChord, seconds, sampleRate);

    for (const auto note : notes)
        addNote (input, note, start, end);

    input.midi.updateMatchedPairs();
    return input;
}

// A vowel singing C4, B3 and A3 with rests, two notes played over it whose boundaries fall
// inside blocks of 512 at 48 kHz.
AuditInput notesUnderVowel (double sampleRate)
{
    const std::vector<SungNote> notes{ { 60, 2.0, 2.5 - releaseSeconds }, { 59, 2.6, 2.9 - releaseSeconds }, { 57, 3.0, 3.9 - releaseSeconds } };
    auto input = sungInput (InputKind::notesUnderVowel, notes, 0.0, sampleRate, loudPeak);
    addNote (input, 60, 2.5, 2.7);
    addNote (input, 69, 3.82, 4.02);
    input.midi.updateMatchedPairs();
    return input;
}
} // namespace

juce::String inputName (InputKind kind)
{
    switch (kind)
    {
        case InputKind::lowLine: return "low-line";
        case InputKind::middleLine: return "middle-line";
        case InputKind::highLine: return "high-line";
        case InputKind::onsets: return "onsets";
        case InputKind::speechLow: return "speech-low";
        case InputKind::speechHigh: return "speech-high";
        case InputKind::whisper: return "whisper";
        case InputKind::plucked: return "plucked";
        case InputKind::lowVowel: return "low-vowel";
        case InputKind::baritoneLine: return "baritone-line";
        case InputKind::bassLine: return "bass-line";
        case InputKind::maleSpeech: return "male-speech";
        case InputKind::deepSpeech: return "deep-speech";
        case InputKind::vowelG2: return "vowel-g2";
        case InputKind::breathWhisper: return "breath-whisper";
        case InputKind::rushingWhisper: return "rushing-whisper";
        case InputKind::notesUnderVowel: return "notes-under-vowel";
        case InputKind::chordsUnderLine: return "chords-under-line";
        case InputKind::runsUnderLine: return "runs-under-line";
        case InputKind::notesAcrossRange: return "notes-across-range";
        case InputKind::randomNotes: return "random-notes";
        case InputKind::heldChord: break;
    }

    return "held-chord";
}

namespace
{
AuditInput madeInput (InputKind kind, double sampleRate)
{
    switch (kind)
    {
        case InputKind::lowLine: return sungInput (kind, line ({ 40, 43, 47, 45, 48 }), wideVibrato, sampleRate);
        case InputKind::middleLine: return sungInput (kind, line ({ 55, 59, 62, 64, 60 }), wideVibrato, sampleRate);
        case InputKind::highLine: return sungInput (kind, line ({ 72, 76, 79, 81, 74 }), wideVibrato, sampleRate);
        case InputKind::onsets: return sungInput (kind, onsetNotes(), 0.1, sampleRate);
        case InputKind::speechLow: return speech (kind, voicelines::Line::speechLow, sampleRate);
        case InputKind::speechHigh: return speech (kind, voicelines::Line::speechHigh, sampleRate);
        case InputKind::whisper: return whisper (sampleRate);
        case InputKind::plucked: return plucked (sampleRate);
        case InputKind::lowVowel: return sungInput (kind, { { 45, 0.2, 2.7 } }, 0.05, sampleRate);
        case InputKind::baritoneLine: return sungInput (kind, phrases ({ { 43, 47, 45 }, { 48, 50, 46 }, { 45, 43, 47 }, { 50, 48, 43 } }), wideVibrato, sampleRate);
        case InputKind::bassLine: return sungInput (kind, phrases ({ { 36, 40, 38 }, { 43, 45, 41 }, { 38, 36, 40 }, { 45, 41, 36 } }), wideVibrato, sampleRate);
        case InputKind::maleSpeech: return spokenPhrases (kind, { 125.0, 66.0, 0.0, false }, sampleRate);
        case InputKind::deepSpeech: return spokenPhrases (kind, { 115.0, 62.0, 0.01, true }, sampleRate);
        case InputKind::vowelG2: return sungInput (kind, { { 43, 0.2, 2.7 } }, 0.05, sampleRate);
        case InputKind::breathWhisper: return breathWhisper (kind, 2.0f, sampleRate);
        case InputKind::rushingWhisper: return breathWhisper (kind, 8.0f, sampleRate);
        case InputKind::notesUnderVowel: return notesUnderVowel (sampleRate);
        case InputKind::chordsUnderLine: return chordsUnderLine (sampleRate);
        case InputKind::runsUnderLine: return runsUnderLine (sampleRate);
        case InputKind::notesAcrossRange: return notesAcrossRange (sampleRate);
        case InputKind::randomNotes: return randomNotes (sampleRate);
        case InputKind::heldChord: break;
    }

    return heldChord (sampleRate);
}

// How much silence goes before every input, from HALVYN_AUDIT_START_DELAY_MS (none by
// default). A part's grain chain sits where its first mark falls against the input, and
// onsets, releases and peaks hang partly on where it sits: run again a few milliseconds later,
// a figure that moves with the delay is the chain's luck rather than the module's doing.
double startDelaySeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("HALVYN_AUDIT_START_DELAY_MS", {});
    return text.isEmpty() ? 0.0 : juce::jlimit (0.0, 1000.0, text.getDoubleValue()) / 1000.0;
}

void delay (AuditInput& input, double seconds)
{
    const auto samples = static_cast<int> (std::lround (seconds * input.sampleRate));

    if (samples <= 0)
        return;

    const auto length = input.audio.getNumSamples();
    juce::AudioBuffer<float> delayed (input.audio.getNumChannels(), length + samples);
    delayed.clear();

    for (int channel = 0; channel < input.audio.getNumChannels(); ++channel)
        delayed.copyFrom (channel, samples, input.audio, channel, 0, length);

    input.audio = std::move (delayed);
    const auto shift = samples / input.sampleRate;

    for (auto& note : input.notes)
    {
        note.start += shift;
        note.end += shift;
    }

    for (auto& stretch : input.unvoiced)
    {
        stretch.first += shift;
        stretch.second += shift;
    }

    for (auto& note : input.midiNotes)
    {
        note.start += shift;
        note.end += shift;
    }

    input.midi.addTimeToMessages (shift);
}
} // namespace

AuditInput makeInput (InputKind kind, double sampleRate)
{
    auto input = madeInput (kind, sampleRate);
    delay (input, startDelaySeconds());
    return input;
}
} // namespace halvyn::audit

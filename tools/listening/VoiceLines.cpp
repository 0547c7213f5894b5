/*
 * Synthesises stereo test lines. Voices, sung or spoken, are built by adding harmonics whose
 * levels follow a formant envelope; whispers are filtered noise; plucked notes are decaying
 * partials. sing reads a Voice's functions of time for pitch, vowel, voicing and breath noise at
 * each sample, and line builds those functions for each Line, hands them to sing, or calls plucks.
 * sing and plucks both end in bandLimitedOnBoth, which low-passes at 8 kHz with sincFiltered,
 * scales to the requested peak and copies to two channels. The random generators start from fixed
 * or given seeds, so the same arguments always give the same audio.
 */
#include "VoiceLines.h"

#include "SignalAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace halvyn::voicelines
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Upper edge of every synthesised line: harmonics at or above it are not generated, and the result
// is low-passed here.
constexpr double bandHz = 8000.0;
// The band filter's taps at 48 kHz; at other rates as many per second.
constexpr int bandTapsAt48k = 255;
// Partials' levels are worked out anew this often (samples): they follow the pitch and the
// vowel, which move slowly.
constexpr int partialUpdate = 32;

// Formants (Hz) and their bandwidths of three vowels.
struct Formants
{
    std::array<double, 3> hz, width;
};

// Rows 0, 1 and 2 are the vowels blend moves between, with three formants each.
constexpr Formants vowels[] = { { { 730.0, 1090.0, 2440.0 }, { 90.0, 110.0, 160.0 } },
                                { { 270.0, 2290.0, 3010.0 }, { 60.0, 100.0, 120.0 } },
                                { { 300.0, 870.0, 2240.0 }, { 60.0, 90.0, 120.0 } } };

Formants blend (double vowel)
{
    // vowel is clamped to [0, 2] and blended linearly between neighbouring rows. lower stops at 1
    // so that lower + 1 stays in the table, and 2 gives row 2 exactly. Example: 0.7 gives a first
    // formant of 0.3·730 + 0.7·270 = 408 Hz.
    const auto v = std::clamp (vowel, 0.0, 2.0);
    const auto lower = static_cast<size_t> (std::min (std::floor (v), 1.0));
    const auto a = v - static_cast<double> (lower);
    Formants f{};

    for (size_t i = 0; i < 3; ++i)
    {
        f.hz[i] = (1.0 - a) * vowels[lower].hz[i] + a * vowels[lower + 1].hz[i];
        f.width[i] = (1.0 - a) * vowels[lower].width[i] + a * vowels[lower + 1].width[i];
    }

    return f;
}

// A glottal source's falling slope, lifted by the formants.
double envelopeAt (double hz, const Formants& f)
{
    // A floor of 0.15, plus one bell per formant that is 1 at its centre and half that one width
    // away, weighted 1 for the first formant and 0.6 for the others. Dividing by √hz makes the
    // level fall by about 3 dB per octave, and the 20 Hz floor keeps it finite.
    auto lift = 0.15;

    for (size_t i = 0; i < 3; ++i)
    {
        const auto x = (hz - f.hz[i]) / f.width[i];
        lift += (i == 0 ? 1.0 : 0.6) / (1.0 + x * x);
    }

    return lift / std::sqrt (std::max (hz, 20.0));
}

int bandTaps (double sampleRate)
{
    // Scales the tap count with the rate and keeps it odd, as sincFiltered expects: at 44.1 kHz,
    // 0.5·255·0.919 ≈ 117.1 rounds to 117, giving 235 taps.
    return 2 * static_cast<int> (std::lround (0.5 * bandTapsAt48k * sampleRate / 48000.0)) + 1;
}

juce::AudioBuffer<float> bandLimitedOnBoth (const std::vector<float>& raw, double sampleRate, float peak)
{
    const auto length = static_cast<int> (raw.size());
    auto band = halvyn::analysis::sincFiltered (raw.data(), length, sampleRate, bandHz, bandTaps (sampleRate), false);
    // Starting above zero keeps a silent line from dividing by zero.
    float largest = 1.0e-9f;

    for (const auto s : band)
        largest = std::max (largest, std::abs (s));

    juce::AudioBuffer<float> out (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            out.setSample (channel, i, band[static_cast<size_t> (i)] * peak / largest);

    return out;
}
} // namespace

double noteToHz (double note)
{
    // Equal-tempered mapping: 69 gives 440 Hz and 57 gives 220 Hz.
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

double rise (double t, double start, double length)
{
    if (t < start)
        return 0.0;

    if (! (length > 0.0) || t >= start + length)
        return 1.0;

    // Raised cosine from 0 at start to 1 at start + length, 0.5 halfway. A zero, negative or
    // non-numeric length makes it a step at start.
    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (t - start) / length);
}

juce::AudioBuffer<float> sing (const Voice& voice, double seconds, double sampleRate, float peak)
{
    // seconds·sampleRate is truncated: 1.5 s at 48 kHz gives 72000 samples.
    const auto length = static_cast<int> (seconds * sampleRate);
    std::vector<float> raw (static_cast<size_t> (length));
    std::vector<double> levels;
    // Fixed seed, so the breath noise is the same on every call.
    std::mt19937 random (7);
    std::normal_distribution<double> gauss (0.0, 1.0);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto f0 = voice.hz (t);
        phase += f0 / sampleRate;
        phase -= std::floor (phase);

        // Levels for harmonics below 8 kHz are rebuilt every 32 samples from the pitch and vowel
        // at that sample; an f0 of 220 Hz gives 36 of them, since the 37th lies at 8140 Hz.
        // Between updates the count stays fixed while the phase follows the pitch at every sample.
        if (i % partialUpdate == 0)
        {
            const auto formants = blend (voice.vowel (t));
            levels.clear();

            for (auto k = 1; k * f0 < bandHz; ++k)
                levels.push_back (envelopeAt (k * f0, formants));
        }

        // sin (k x) by the recurrence sin ((k + 1) x) = 2 cos x sin (k x) - sin ((k - 1) x).
        const auto x = twoPi * phase;
        const auto twiceCosine = 2.0 * std::cos (x);
        // previous starts at sin 0 = 0 and current at sin x, so the first level multiplies the
        // fundamental and each later one the next harmonic. This costs one sine and one cosine per
        // sample however many harmonics there are.
        auto previous = 0.0, current = std::sin (x), sum = 0.0;

        for (const auto level : levels)
        {
            sum += level * current;
            const auto next = twiceCosine * current - previous;
            previous = current;
            current = next;
        }

        // Harmonics scaled by voicing, plus Gaussian noise at 0.05 times breath. The raw level is
        // unbounded because bandLimitedOnBoth rescales it.
        raw[static_cast<size_t> (i)] = static_cast<float> (voice.voiced (t) * sum + 0.05 * voice.breath (t) * gauss (random));
    }

    return bandLimitedOnBoth (raw, sampleRate, peak);
}

juce::AudioBuffer<float> whisper (const Whisper& words, double seconds, double sampleRate)
{
    const auto length = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> signal (2, length);
    // The seed comes from words, so different whispers differ while each one stays repeatable.
    std::mt19937 random (words.seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    juce::IIRFilter first, second, hiss, breath, breathAgain;
    // Two band-passes at the whisper's formants, with Q 4 and 5, and a hiss above 2.5 kHz, all fed
    // the same noise.
    first.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, words.lowFormantHz, 4.0));
    second.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, words.highFormantHz, 5.0));
    hiss.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 2500.0));
    breath.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 300.0));
    // A second identical low pass, run in series with the first, makes the breath's roll-off
    // steeper.
    breathAgain.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 300.0));
    // The fade-out starts 50 ms before the word ends so that the 50 ms fall finishes at
    // wordSeconds: 0.3 s words fade from 0.25 to 0.3 s.
    const auto fall = words.wordSeconds - 0.05;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        // Time within the current word; words recur every spacing seconds from start, and before
        // start the envelope is 0.
        const auto inWord = std::fmod (t - words.start, words.spacing);
        const auto envelope = t < words.start ? 0.0 : rise (inWord, 0.0, 0.05) * (1.0 - rise (inWord, fall, 0.05));
        // Noise is drawn and the filters run at every sample, silent or not, so their state
        // carries on smoothly into each word.
        const auto noise = gauss (random);
        auto shaped = first.processSingleSampleRaw (noise) + 0.7f * second.processSingleSampleRaw (noise) + 0.15f * hiss.processSingleSampleRaw (noise);

        if (words.breath > 0.0f)
            shaped += words.breath * breathAgain.processSingleSampleRaw (breath.processSingleSampleRaw (noise));

        signal.setSample (0, i, static_cast<float> (0.1 * envelope) * shaped);
    }

    // Only channel 0 is computed; channel 1 is a copy of it.
    signal.copyFrom (1, 0, signal, 0, 0, length);
    return signal;
}

juce::AudioBuffer<float> plucks (const std::vector<double>& notes, double spacing, double seconds, double sampleRate, float peak)
{
    const auto length = static_cast<int> (seconds * sampleRate);
    std::vector<float> raw (static_cast<size_t> (length));

    for (size_t n = 0; n < notes.size(); ++n)
    {
        // Each note starts spacing seconds after the one before, and notes that start past the end
        // add nothing.
        const auto start = static_cast<double> (n) * spacing;
        const auto f0 = noteToHz (notes[n]);

        for (auto k = 1; k * f0 < bandHz; ++k)
        {
            // Harmonic k decays at 3 + 1.5k per second from level 1/k, after a 1 ms linear attack.
            // The fundamental's rate of 4.5 per second takes about 2.6 s to reach 1e-5 of its
            // level.
            const auto decay = 3.0 + 1.5 * k;
            const auto level = 1.0 / k;

            for (auto i = static_cast<int> (start * sampleRate); i < length; ++i)
            {
                const auto t = i / sampleRate - start;
                const auto envelope = level * std::exp (-decay * t) * std::min (t / 0.001, 1.0);

                // Once a partial has fallen below 1e-5 of its level, after its first 10 ms, the
                // rest of it is skipped.
                if (envelope < 1.0e-5 * level && t > 0.01)
                    break;

                raw[static_cast<size_t> (i)] += static_cast<float> (envelope * std::sin (twoPi * k * f0 * t));
            }
        }
    }

    return bandLimitedOnBoth (raw, sampleRate, peak);
}

const char* lineName (Line line)
{
    // Line::plucked, and any value not listed here, falls out of the switch and returns "Plucked".
    switch (line)
    {
        case Line::speechLow: return "SpeechLow";
        case Line::speechHigh: return "SpeechHigh";
        case Line::sungOnsets: return "SungOnsets";
        case Line::lowMale: return "LowMale";
        case Line::highLine: return "HighLine";
        case Line::plucked: break;
    }

    return "Plucked";
}

namespace
{
// Speech: syllables of 0.22 s, each voiced for 0.16 s after a consonant's burst of noise, the
// pitch falling over each phrase of five syllables, the vowel moving from syllable to syllable.
Voice speech (double lowHz, double highHz)
{
    constexpr double syllable = 0.22, voicedPart = 0.16;
    Voice v;
    v.hz = [lowHz, highHz] (double t)
    {
        // Phrases of five syllables last 1.1 s. The pitch falls linearly from highHz to lowHz
        // across each phrase, with a bump of 8% of highHz that peaks mid-syllable. For speech (95,
        // 150) at 0.55 s this gives 122.5 Hz plus 12, so 134.5 Hz.
        const auto phrase = std::fmod (t, 5 * syllable) / (5 * syllable);
        const auto inSyllable = std::fmod (t, syllable) / syllable;
        return highHz + (lowHz - highHz) * phrase + 0.08 * highHz * std::sin (juce::MathConstants<double>::pi * inSyllable);
    };
    v.voiced = [] (double t)
    {
        const auto s = std::fmod (t, syllable);
        const auto onset = syllable - voicedPart;
        // Voicing rises over 20 ms from 60 ms into the syllable and falls over 20 ms from 195 ms,
        // leaving the last 5 ms silent.
        return rise (s, onset, 0.02) * (1.0 - rise (s, syllable - 0.025, 0.02));
    };
    v.breath = [] (double t)
    {
        const auto s = std::fmod (t, syllable);
        // Consonant noise at level 3, rising within 10 ms and gone between 45 and 60 ms, before
        // the voice starts.
        return 3.0 * rise (s, 0.0, 0.01) * (1.0 - rise (s, 0.045, 0.015));
    };
    v.vowel = [] (double t)
    { return std::fmod (std::floor (t / syllable) * 0.7, 2.0); };
    return v;
}

// Notes of `seconds` each, legato, gliding 40 ms into the next, with a light vibrato.
std::function<double (double)> melody (std::vector<double> notes, double seconds, double vibrato)
{
    return [notes, seconds, vibrato] (double t)
    {
        // index wraps over the notes, which must not be empty. before is the previous note, but
        // note 0, at each repeat too, starts from itself, so nothing glides into it.
        const auto index = static_cast<size_t> (t / seconds) % notes.size();
        const auto before = notes[index > 0 ? index - 1 : 0];
        const auto into = rise (std::fmod (t, seconds), 0.0, 0.04);
        const auto note = before + (notes[index] - before) * into;
        // vibrato is in semitones, at 5.5 Hz.
        return noteToHz (note + vibrato * std::sin (twoPi * 5.5 * t));
    };
}
} // namespace

juce::AudioBuffer<float> line (Line which, double seconds, double sampleRate)
{
    switch (which)
    {
        case Line::speechLow: return sing (speech (95.0, 150.0), seconds, sampleRate);
        case Line::speechHigh: return sing (speech (180.0, 290.0), seconds, sampleRate);
        case Line::sungOnsets:
        {
            // Notes of 0.4 s: 0.3 s sung, begun alternately on breath (noise for 60 ms, the
            // voice rising over 50 ms) and hard (the voice at once).
            constexpr double note = 0.4, sung = 0.3;
            Voice v;
            v.hz = [] (double t)
            {
                static const double notes[] = { 55, 59, 62, 67, 64, 60 };
                // Six notes from G3 to G4, 0.4 s each, with a 0.3-semitone vibrato.
                const auto index = static_cast<size_t> (t / note) % std::size (notes);
                return noteToHz (notes[index] + 0.3 * std::sin (twoPi * 5.5 * t));
            };
            v.voiced = [] (double t)
            {
                const auto index = static_cast<int> (t / note);
                const auto s = std::fmod (t, note);
                // Even notes are breathy, with the voice entering at 60 ms and rising over 50 ms.
                // Odd notes step on at 20 ms, since rise with zero length is a step. Either way
                // the voice fades over 30 ms and stops 0.3 s after its onset.
                const auto breathy = index % 2 == 0;
                const auto onset = breathy ? 0.06 : 0.02;
                return rise (s, onset, breathy ? 0.05 : 0.0) * (1.0 - rise (s, onset + sung - 0.03, 0.03));
            };
            v.breath = [] (double t)
            {
                const auto index = static_cast<int> (t / note);
                const auto s = std::fmod (t, note);
                // Breath noise only on even notes: up within 20 ms and faded between 80 and 130
                // ms, overlapping the voice's entry.
                return index % 2 == 0 ? 1.5 * rise (s, 0.0, 0.02) * (1.0 - rise (s, 0.08, 0.05)) : 0.0;
            };
            return sing (v, seconds, sampleRate);
        }
        case Line::lowMale:
        {
            Voice v;
            // MIDI 40 to 48, about 82 to 131 Hz, a quarter second each; the vowel swings between
            // rows 0 and 1 at 0.7 Hz.
            v.hz = melody ({ 40, 43, 47, 45, 48, 44 }, 0.25, 0.15);
            v.voiced = [] (double t)
            { return rise (t, 0.0, 0.03); };
            v.vowel = [] (double t)
            { return 0.5 + 0.5 * std::sin (twoPi * 0.7 * t); };
            return sing (v, seconds, sampleRate);
        }
        case Line::highLine:
        {
            Voice v;
            // MIDI 72 to 81, about 523 to 880 Hz, with a wider 0.25-semitone vibrato.
            v.hz = melody ({ 72, 76, 79, 81, 74, 77 }, 0.25, 0.25);
            v.voiced = [] (double t)
            { return rise (t, 0.0, 0.03); };
            return sing (v, seconds, sampleRate);
        }
        case Line::plucked: break;
    }

    // Line::plucked: eight notes, one every 0.3 s.
    return plucks ({ 45, 52, 57, 64, 69, 60, 55, 48 }, 0.3, seconds, sampleRate);
}

double wander (double t, double step, std::uint32_t seed)
{
    const auto at = [seed] (double knot)
    {
        // Hashes the whole knot index with the seed into a value from -1 to 1 in steps of 0.0001;
        // the same knot and seed always give the same value.
        auto h = static_cast<std::uint32_t> (static_cast<std::int64_t> (knot)) * 2654435761u ^ seed * 40503u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return static_cast<double> (h % 20001u) / 10000.0 - 1.0;
    };
    const auto knot = std::floor (t / step);
    const auto a = t / step - knot;
    // Linear interpolation between knots step seconds apart: with step 1, t = 2.5 gives the mean
    // of knots 2 and 3. The result wanders smoothly and stays within [-1, 1].
    return (1.0 - a) * at (knot) + a * at (knot + 1.0);
}
} // namespace halvyn::voicelines

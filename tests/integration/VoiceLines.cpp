#include "VoiceLines.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace halvyn::integration
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float minus6dB = 0.5f;
// The harmonics fade out between these, so that none starts or stops with a click as the
// pitch moves.
constexpr double bandFadeHz = 6500.0, bandEndHz = 7500.0;
// The harmonics' weights follow the pitch and the vowel every this many samples.
constexpr int weightHop = 16;

struct Formant
{
    double hz, bandwidth, gain;
};

using Vowel = std::array<Formant, 3>;

double noteToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** How much of a harmonic at `hz` the vowel passes: a resonance per formant over a source that
    falls by 6 dB an octave (the glottal flow's fall and the lips' rise together). */
double vowelGain (const Vowel& vowel, double hz, int harmonic)
{
    auto gain = 0.0;

    for (const auto& f : vowel)
    {
        const auto detuning = (hz - f.hz) / (0.5 * f.bandwidth);
        gain += f.gain / std::sqrt (1.0 + detuning * detuning);
    }

    const auto fade = hz <= bandFadeHz ? 1.0 : 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (hz - bandFadeHz) / (bandEndHz - bandFadeHz));
    return gain * fade / harmonic;
}

Vowel between (const Vowel& from, const Vowel& to, double amount)
{
    Vowel v{};

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = { from[i].hz + (to[i].hz - from[i].hz) * amount,
                 from[i].bandwidth + (to[i].bandwidth - from[i].bandwidth) * amount,
                 from[i].gain + (to[i].gain - from[i].gain) * amount };

    return v;
}

/** What a voice does at a moment: its pitch (a MIDI note, or below 0 for none), its vowel,
    the level of its voicing and of its hiss. */
struct VoiceState
{
    double note = -1.0;
    Vowel vowel{};
    double voiced = 0.0, hiss = 0.0;
};

/** The voice that `stateAt` describes for each time in seconds, as a sum of its harmonics up
    to bandEndHz, with hiss: noise through two resonators around 5 kHz. */
template <typename StateAtTime>
void renderVoice (float* out, int numSamples, double sampleRate, StateAtTime stateAt)
{
    std::vector<double> weights;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const auto hissFilter = [sampleRate] (double hz, double bandwidth)
    {
        const auto r = std::exp (-juce::MathConstants<double>::pi * bandwidth / sampleRate);
        return std::array<double, 3>{ 2.0 * r * std::cos (twoPi * hz / sampleRate), -r * r, 1.0 - r };
    };
    const std::array<std::array<double, 3>, 2> hissStages{ hissFilter (4500.0, 2500.0), hissFilter (5500.0, 2500.0) };
    std::array<std::array<double, 2>, 2> hissMemory{};
    VoiceState state;
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (i % weightHop == 0)
        {
            state = stateAt (i / sampleRate);
            weights.clear();

            if (state.note >= 0.0)
            {
                const auto f0 = noteToHz (state.note);

                for (int k = 1; k * f0 < bandEndHz; ++k)
                    weights.push_back (state.voiced * vowelGain (state.vowel, k * f0, k));
            }
        }

        auto sample = 0.0;

        if (! weights.empty())
        {
            phase += noteToHz (state.note) / sampleRate;
            phase -= std::floor (phase);
            const auto x = twoPi * phase;
            const auto twiceCosine = 2.0 * std::cos (x);
            auto previous = 0.0, current = std::sin (x);

            for (const auto w : weights)
            {
                sample += w * current;
                const auto next = twiceCosine * current - previous;
                previous = current;
                current = next;
            }
        }

        auto hiss = uniform (random);

        for (size_t s = 0; s < hissStages.size(); ++s)
        {
            const auto& [a1, a2, gain] = hissStages[s];
            auto& [y1, y2] = hissMemory[s];
            const auto y = gain * hiss + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            hiss = y;
        }

        out[i] = static_cast<float> (sample + state.hiss * hiss);
    }
}

/** A legato line on `melody`, `noteSeconds` a note, gliding into each note, with a slow drift
    and a light vibrato; each note at its own level. */
VoiceState sungAt (double t, const std::array<double, 8>& melody, const std::array<double, 8>& levels, const Vowel& vowel)
{
    constexpr double noteSeconds = 0.5, glideSeconds = 0.06, fadeInSeconds = 0.03;
    const auto position = t / noteSeconds;
    const auto index = static_cast<size_t> (position) % melody.size();
    const auto last = (index + melody.size() - 1) % melody.size();
    const auto glide = juce::jlimit (0.0, 1.0, (position - std::floor (position)) * noteSeconds / glideSeconds);

    VoiceState state;
    state.note = melody[last] + (melody[index] - melody[last]) * glide + 0.2 * std::sin (twoPi * 0.23 * t) + 0.12 * std::sin (twoPi * 5.5 * t);
    state.vowel = vowel;
    state.voiced = (levels[last] + (levels[index] - levels[last]) * glide) * juce::jmin (1.0, t / fadeInSeconds);
    return state;
}

// Vowels of a middle voice: "ah", "ee", "oo", "eh", "oh".
const std::array<Vowel, 5> spokenVowels{ Vowel{ Formant{ 750, 100, 1.0 }, Formant{ 1250, 130, 0.5 }, Formant{ 2650, 200, 0.25 } },
                                         Vowel{ Formant{ 330, 100, 1.0 }, Formant{ 2200, 130, 0.5 }, Formant{ 3000, 200, 0.25 } },
                                         Vowel{ Formant{ 350, 100, 1.0 }, Formant{ 900, 130, 0.5 }, Formant{ 2400, 200, 0.25 } },
                                         Vowel{ Formant{ 520, 100, 1.0 }, Formant{ 1850, 130, 0.5 }, Formant{ 2600, 200, 0.25 } },
                                         Vowel{ Formant{ 520, 100, 1.0 }, Formant{ 950, 130, 0.5 }, Formant{ 2500, 200, 0.25 } } };

/** One spoken syllable: when it starts and how long its vowel lasts, which vowel, how loud
    (1 for a stressed one), and whether a hiss leads into it. */
struct Syllable
{
    double start, seconds;
    size_t vowel;
    double level;
    bool hissed;
};

/** Two phrases of six syllables each, with a pause between them. */
std::vector<Syllable> spokenPhrases()
{
    constexpr struct
    {
        size_t vowel;
        double seconds, level, gapAfter;
        bool hissed;
    } phrase[] = { { 0, 0.18, 0.8, 0.05, false }, { 1, 0.13, 0.55, 0.08, true }, { 4, 0.24, 1.0, 0.04, false }, { 3, 0.15, 0.6, 0.09, true }, { 2, 0.19, 0.7, 0.05, false }, { 0, 0.30, 0.85, 0.0, false } };
    constexpr double firstStart = 0.1, pauseSeconds = 0.35, hissSeconds = 0.07;
    std::vector<Syllable> syllables;
    auto t = firstStart;

    for (int repeat = 0; repeat < 2; ++repeat)
    {
        for (const auto& s : phrase)
        {
            t += s.hissed ? hissSeconds : 0.0;
            syllables.push_back ({ t, s.seconds, (s.vowel + static_cast<size_t> (repeat) * 2) % spokenVowels.size(), s.level, s.hissed });
            t += s.seconds + s.gapAfter;
        }

        t += pauseSeconds;
    }

    return syllables;
}

/** Speech: each phrase's pitch falls from about 190 to 115 Hz, stressed syllables rise above
    it; each syllable swells in and out, its vowel moving in from the last one. */
VoiceState spokenAt (double t, const std::vector<Syllable>& syllables)
{
    constexpr double attackSeconds = 0.025, releaseSeconds = 0.04, vowelMoveSeconds = 0.05, hissSeconds = 0.07;
    constexpr double phraseStartNote = 54.5, phraseEndNote = 45.8, stressSemitones = 1.5, hissLevel = 0.35;
    constexpr size_t perPhrase = 6;
    VoiceState state;

    for (size_t i = 0; i < syllables.size(); ++i)
    {
        const auto& s = syllables[i];

        if (s.hissed && t >= s.start - hissSeconds && t < s.start)
            state.hiss = hissLevel * std::sin (juce::MathConstants<double>::pi * (t - s.start + hissSeconds) / hissSeconds);

        if (t < s.start || t >= s.start + s.seconds)
            continue;

        const auto within = t - s.start;
        const auto& first = syllables[i - i % perPhrase];
        const auto& lastOfPhrase = syllables[i - i % perPhrase + perPhrase - 1];
        const auto through = (t - first.start) / (lastOfPhrase.start + lastOfPhrase.seconds - first.start);
        const auto rise = s.level >= 1.0 ? stressSemitones * std::sin (juce::MathConstants<double>::pi * within / s.seconds) : 0.0;
        const auto& previousVowel = spokenVowels[i > 0 ? syllables[i - 1].vowel : s.vowel];

        state.note = phraseStartNote + (phraseEndNote - phraseStartNote) * through + rise;
        state.vowel = between (previousVowel, spokenVowels[s.vowel], juce::jmin (1.0, within / vowelMoveSeconds));
        state.voiced = s.level * juce::jmin (1.0, within / attackSeconds) * juce::jmin (1.0, (s.seconds - within) / releaseSeconds);
    }

    return state;
}

void normalise (juce::AudioBuffer<float>& buffer, float peak)
{
    const auto magnitude = buffer.getMagnitude (0, 0, buffer.getNumSamples());

    if (magnitude > 0.0f)
        buffer.applyGain (peak / magnitude);
}
} // namespace

juce::AudioBuffer<float> makeVoiceLine (VoiceLine line, double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> buffer (1, juce::jmax (0, numSamples));
    auto* out = buffer.getWritePointer (0);

    switch (line)
    {
        case VoiceLine::high:
        {
            // A soprano's "ah", its formants opened wide as a high voice opens them.
            const Vowel ah{ Formant{ 950, 250, 1.0 }, Formant{ 1450, 250, 0.6 }, Formant{ 2900, 300, 0.3 } };
            const std::array<double, 8> melody{ 72, 74, 76, 77, 79, 81, 79, 76 }, levels{ 0.9, 1, 0.95, 0.85, 1, 0.9, 0.95, 0.85 };
            renderVoice (out, buffer.getNumSamples(), sampleRate, [&] (double t)
                         { return sungAt (t, melody, levels, ah); });
            break;
        }
        case VoiceLine::low:
        {
            const Vowel ah{ Formant{ 700, 130, 1.0 }, Formant{ 1220, 140, 0.5 }, Formant{ 2600, 200, 0.25 } };
            const std::array<double, 8> melody{ 40, 43, 45, 47, 48, 50, 47, 43 }, levels{ 1, 0.9, 0.95, 0.85, 1, 0.9, 0.95, 0.85 };
            renderVoice (out, buffer.getNumSamples(), sampleRate, [&] (double t)
                         { return sungAt (t, melody, levels, ah); });
            break;
        }
        case VoiceLine::speech:
        {
            const auto syllables = spokenPhrases();
            renderVoice (out, buffer.getNumSamples(), sampleRate, [&syllables] (double t)
                         { return spokenAt (t, syllables); });
            break;
        }
    }

    normalise (buffer, minus6dB);
    return buffer;
}
} // namespace halvyn::integration

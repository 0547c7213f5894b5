/*
 * Renders the built-in mono test inputs into a new buffer. parseTestSignal turns a name into a
 * TestSignal, and makeTestSignal picks a renderer for it. The sine and the sweep are written
 * straight at 0.5 amplitude. The sung and steady vowels come from renderVowel, which drives a
 * glottal pulse through three formant resonators at a pitch a lambda gives for each sample. Their
 * level depends on pitch and formants, so both are normalised afterwards to a 0.5 peak.
 */
#include "hosting/TestSignals.h"

#include <array>
#include <cmath>

namespace halvyn::hosting
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Linear gain of one half, about -6 dBFS; the sine and sweep peak at it, and the vowels are
// normalised to it.
constexpr float minus6dB = 0.5f;

double noteToHz (double note)
{
    // MIDI note to Hz, equal tempered: 69 gives 440, 57 gives 220 and 60 about 261.6; fractional
    // notes give the cents in between.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// Rosenberg's glottal pulse over one period, phase in [0, 1).
double glottalPulse (double phase)
{
    constexpr double opening = 0.4;
    constexpr double closing = 0.16;

    // Rises as a half cosine from 0 at phase 0 to 1 at the end of the opening, 40% of the period.
    if (phase < opening)
        return 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * phase / opening));

    // Falls as a quarter cosine from 1 to 0 over the next 16%; the rest of the period stays closed
    // at 0.
    if (phase < opening + closing)
        return std::cos (juce::MathConstants<double>::halfPi * (phase - opening) / closing);

    return 0.0;
}

// Two-pole resonator for one formant.
struct Resonator
{
    Resonator (double frequency, double bandwidth, double sampleRate)
    {
        // Pole radius from the bandwidth: 110 Hz at 48 kHz gives r of about 0.9928, and the poles
        // sit at angle 2π·frequency/sampleRate.
        const auto r = std::exp (-juce::MathConstants<double>::pi * bandwidth / sampleRate);
        a1 = 2.0 * r * std::cos (twoPi * frequency / sampleRate);
        a2 = -r * r;
        // 1 - r scales the input down as r nears 1, where the resonance's peak gain grows.
        gain = 1.0 - r;
    }

    double process (double x)
    {
        // Direct recursion y = gain·x + a1·y[n-1] + a2·y[n-2]. y1 and y2 hold the last two outputs
        // between calls, so each Resonator filters one continuous stream.
        const auto y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;
};

void normalise (juce::AudioBuffer<float>& buffer, float peak)
{
    // Peak absolute sample on channel 0, the only channel makeTestSignal creates.
    const auto magnitude = buffer.getMagnitude (0, 0, buffer.getNumSamples());

    // A silent or empty buffer is left as it is rather than divided by zero.
    if (magnitude > 0.0f)
        buffer.applyGain (peak / magnitude);
}

void renderSine (float* out, int numSamples, double sampleRate)
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = minus6dB * static_cast<float> (std::sin (twoPi * 440.0 * i / sampleRate));
}

void renderSweep (float* out, int numSamples, double sampleRate)
{
    constexpr double startHz = 50.0;
    constexpr double endHz = 5000.0;
    const auto seconds = numSamples / sampleRate;
    // The frequency rises exponentially, 50·exp(k·t/seconds) with k = ln 100, and reaches 5000 Hz
    // at the end; a quarter of the way through it is about 158 Hz.
    const auto k = std::log (endHz / startHz);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto frequency = startHz * std::exp (k * t / juce::jmax (seconds, 1.0e-9));
        out[i] = minus6dB * static_cast<float> (std::sin (phase));
        // Phase is accumulated from the momentary frequency, so the sweep stays continuous, and
        // fmod keeps it within one turn. The sample is written before the step, so the first is
        // sin 0 = 0.
        phase = std::fmod (phase + twoPi * frequency / sampleRate, twoPi);
    }
}

/** An "ah" sung at the MIDI note that `noteAt` gives for each time in seconds. */
template <typename NoteAtTime>
void renderVowel (float* out, int numSamples, double sampleRate, NoteAtTime noteAt)
{
    std::array<Resonator, 3> formants{ Resonator (700.0, 110.0, sampleRate),
                                       Resonator (1220.0, 120.0, sampleRate),
                                       Resonator (2600.0, 160.0, sampleRate) };
    constexpr std::array<double, 3> formantGains{ 1.0, 0.5, 0.25 };

    double phase = 0.0;
    double previous = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Phase counts periods and is wrapped to [0, 1) by the floor. The note is read at every
        // sample, so glides and vibrato change the period smoothly.
        phase += noteToHz (noteAt (i / sampleRate)) / sampleRate;
        phase -= std::floor (phase);

        // The pulse's derivative excites the vocal tract, as the glottal flow does.
        const auto pulse = glottalPulse (phase);
        // A backward difference of the pulse; previous carries the last pulse value across samples
        // and starts at 0.
        const auto excitation = pulse - previous;
        previous = pulse;

        double sample = 0.0;
        // Formants at 700, 1220 and 2600 Hz are summed at halving gains. The sum is not scaled,
        // which is why makeTestSignal normalises it.
        for (size_t f = 0; f < formants.size(); ++f)
            sample += formantGains[f] * formants[f].process (excitation);

        out[i] = static_cast<float> (sample);
    }
}

void renderSung (float* out, int numSamples, double sampleRate)
{
    // A short phrase around C4 with a slow drift (up to 30 cents) and a light vibrato.
    constexpr std::array<double, 8> melody{ 60, 62, 64, 65, 67, 65, 64, 62 };
    constexpr double noteSeconds = 0.5;
    constexpr double glideSeconds = 0.06;

    renderVowel (out, numSamples, sampleRate, [&melody] (double t)
                 {
                     // position counts notes of 0.5 s. index wraps over the eight notes, and from
                     // is the note before it, which for the first note is the last one. Example: t
                     // = 0.53 gives position 1.06, index 1, from 60, within 0.03 s and glide 0.5,
                     // so the note is 61 plus drift and vibrato.
                     const auto position = t / noteSeconds;
                     const auto index = static_cast<size_t> (position) % melody.size();
                     const auto from = melody[(index + melody.size() - 1) % melody.size()];
                     const auto within = (position - std::floor (position)) * noteSeconds;
                     const auto glide = juce::jlimit (0.0, 1.0, within / glideSeconds);
                     // A 0.3-semitone swing at 0.23 Hz and a 0.12-semitone vibrato at 5.5 Hz, both
                     // added in semitones.
                     return from + (melody[index] - from) * glide + 0.3 * std::sin (twoPi * 0.23 * t) + 0.12 * std::sin (twoPi * 5.5 * t); });
}

void renderSteadyVowel (float* out, int numSamples, double sampleRate)
{
    // MIDI 57, 220 Hz, returned for every time.
    constexpr double a3 = 57.0;
    renderVowel (out, numSamples, sampleRate, [] (double)
                 { return a3; });
}
} // namespace

bool parseTestSignal (const juce::String& name, TestSignal& signal)
{
    // signal is written only when the name matches; an unknown name leaves it untouched and
    // returns false.
    if (name == "sine")
        signal = TestSignal::sine;
    else if (name == "sweep")
        signal = TestSignal::sweep;
    else if (name == "sung")
        signal = TestSignal::sung;
    else if (name == "vowel")
        signal = TestSignal::vowel;
    else
        return false;

    return true;
}

juce::String testSignalNames()
{
    // Must list the same names that parseTestSignal accepts.
    return "sine, sweep, sung, vowel";
}

juce::AudioBuffer<float> makeTestSignal (TestSignal signal, double sampleRate, int numSamples)
{
    // A negative count gives an empty buffer, and every renderer then writes nothing.
    juce::AudioBuffer<float> buffer (1, juce::jmax (0, numSamples));
    auto* out = buffer.getWritePointer (0);

    switch (signal)
    {
        case TestSignal::sine: renderSine (out, buffer.getNumSamples(), sampleRate); break;
        case TestSignal::sweep: renderSweep (out, buffer.getNumSamples(), sampleRate); break;
        // The vowels' level comes out of the resonators, so they are scaled afterwards to a 0.5
        // peak; the sine and sweep already peak there.
        case TestSignal::sung:
            renderSung (out, buffer.getNumSamples(), sampleRate);
            normalise (buffer, minus6dB);
            break;
        case TestSignal::vowel:
            renderSteadyVowel (out, buffer.getNumSamples(), sampleRate);
            normalise (buffer, minus6dB);
            break;
    }

    return buffer;
}
} // namespace halvyn::hosting

/*
 * Measures an output against its input in dB, reading the output `latency` samples later than the
 * input at every position. powerDb underlies all of them: the mean power over every channel of a
 * sample range. Times in seconds become samples through samplesOf. Both swing measures share
 * swingWindows, which keeps the 50 ms windows where the input is not near silent, and spreadDb
 * then takes a percentile spread of them.
 */
#include "LevelMeasures.h"

#include "PitchMeasures.h"

#include <algorithm>
#include <cmath>

namespace halvyn::audit
{
namespace
{
// At 48 kHz this is a 2400-sample window moved on by 480 samples, so each window overlaps the next
// by four fifths.
constexpr double swingWindowSeconds = 0.05, swingHopSeconds = 0.01;
constexpr double onsetSeconds = 0.03;
constexpr double entryWindowSeconds = 0.02, entryHopSeconds = 0.001;
// How long before the voice's onset an entry is looked for: a part cannot sound before the
// voice, but the voice's own rise reaches into the first window.
constexpr double entrySearchBefore = 0.03;
// Windows where the input lies this far under its loudest over the spans are left out of
// the swing: the level of a near silence says nothing of a part's.
constexpr double quietInputDb = -30.0;

int samplesOf (double seconds, double sampleRate)
{
    // Rounds to the nearest sample: 0.05 s at 44100 Hz is 2205 samples.
    return static_cast<int> (std::lround (seconds * sampleRate));
}
} // namespace

double powerDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // Any part of the range outside the buffer adds nothing to the sum.
    const auto from = std::max (0, start), to = std::min (audio.getNumSamples(), start + length);
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);

    // Divides by the requested length, not the clipped one, so a window running off the end reads
    // low: 100 samples asked with 50 present lose about 3 dB. A length of zero or less counts as
    // 1.
    const auto count = static_cast<double> (std::max (1, length) * std::max (1, audio.getNumChannels()));
    // An all-zero or empty range gives silentDb rather than the log of zero.
    return sum > 0.0 ? 10.0 * std::log10 (sum / count) : silentDb;
}

double levelAgainstInputDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans)
{
    double out = 0.0, in = 0.0;

    for (const auto& s : spans)
    {
        const auto start = samplesOf (s.start, sampleRate), length = samplesOf (s.end - s.start, sampleRate);
        // Each span's level goes back to mean power, weighted by its length, so long spans count
        // for more. A span reading silentDb still adds 1e-15 per sample.
        out += std::pow (10.0, powerDb (output, start + latency, length) / 10.0) * length;
        in += std::pow (10.0, powerDb (input, start, length) / 10.0) * length;
    }

    // With no spans, or only empty ones, both sums stay zero and the result is silentDb.
    return out > 0.0 && in > 0.0 ? 10.0 * std::log10 (out / in) : silentDb;
}

namespace
{
// The output's 50 ms levels over the spans beside the input's, on the windows where the
// input is not near silent.
std::vector<std::pair<double, double>> swingWindows (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans)
{
    const auto window = samplesOf (swingWindowSeconds, sampleRate), hop = samplesOf (swingHopSeconds, sampleRate);
    std::vector<double> inputs;
    std::vector<std::pair<double, double>> windows;

    // A first pass finds the input's level in every window, so the loudest is known before any is
    // kept. A window counts only if it fits wholly inside its span.
    for (const auto& s : spans)
        for (auto start = samplesOf (s.start, sampleRate); start + window <= samplesOf (s.end, sampleRate); start += hop)
            inputs.push_back (powerDb (input, start, window));

    if (inputs.empty())
        return windows;

    // With the loudest window at -12 dB, windows at -42 dB or lower are dropped.
    const auto loudest = *std::max_element (inputs.begin(), inputs.end());
    size_t k = 0;

    // Walks the same windows in the same order as the first pass, so k indexes inputs; the two
    // loops must stay alike.
    for (const auto& s : spans)
        for (auto start = samplesOf (s.start, sampleRate); start + window <= samplesOf (s.end, sampleRate); start += hop, ++k)
            if (inputs[k] > loudest + quietInputDb)
                windows.push_back ({ powerDb (output, start + latency, window), inputs[k] });

    return windows;
}

double spreadDb (const std::vector<double>& levels)
{
    // With no windows the spread is 0.
    return levels.empty() ? 0.0 : percentile (levels, 0.95) - percentile (levels, 0.05);
}
} // namespace

double swingAgainstInputDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans)
{
    std::vector<double> differences;
    // A level change that the input also makes cancels in the difference.
    for (const auto& [out, in] : swingWindows (output, latency, input, sampleRate, spans))
        differences.push_back (out - in);

    return spreadDb (differences);
}

double ownSwingDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans)
{
    std::vector<double> levels;
    for (const auto& [out, in] : swingWindows (output, latency, input, sampleRate, spans))
        levels.push_back (out);

    return spreadDb (levels);
}

double onsetExcessDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double onset, const Span& steady)
{
    const auto start = samplesOf (onset, sampleRate), length = samplesOf (onsetSeconds, sampleRate);
    const auto steadyStart = samplesOf (steady.start, sampleRate), steadyLength = samplesOf (steady.end - steady.start, sampleRate);
    // A louder start that the input also has cancels: output 6 dB over its steady level against
    // input 2 dB gives 4 dB.
    const auto out = powerDb (output, start + latency, length) - powerDb (output, steadyStart + latency, steadyLength);
    const auto in = powerDb (input, start, length) - powerDb (input, steadyStart, steadyLength);
    return out - in;
}

namespace
{
// The first 20 ms window (its centre, in seconds of the input) from `from` to `to` whose
// level reaches `thresholdDb`; `to` when none does.
double firstReaching (const juce::AudioBuffer<float>& audio, int offset, double sampleRate, double from, double to, double thresholdDb)
{
    const auto window = samplesOf (entryWindowSeconds, sampleRate);

    // Each window is centred on t, which steps by 1 ms.
    for (auto t = from; t < to; t += entryHopSeconds)
        if (powerDb (audio, samplesOf (t, sampleRate) - window / 2 + offset, window) >= thresholdDb)
            return t;

    return to;
}
} // namespace

double entryDelayMs (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double onset, const Span& steady)
{
    const auto steadyStart = samplesOf (steady.start, sampleRate), steadyLength = samplesOf (steady.end - steady.start, sampleRate);
    // The window at `to` itself is never tested, so a signal that never reaches its threshold
    // reads as entering 300 ms after the onset.
    const auto from = onset - entrySearchBefore, to = onset + latestEntrySeconds;
    // Each threshold is that signal's own steady level less 10 dB, so a quiet part is judged by
    // its own loudness.
    const auto voice = firstReaching (input, 0, sampleRate, from, to, powerDb (input, steadyStart, steadyLength) - entryWithinDb);
    const auto part = firstReaching (output, latency, sampleRate, from, to, powerDb (output, steadyStart + latency, steadyLength) - entryWithinDb);
    // Voice at 1.002 s and part at 1.017 s give 15 ms; if neither reaches its threshold, both read
    // `to` and the delay is 0.
    return 1000.0 * (part - voice);
}

double releaseLevelDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double releaseEnd, double seconds)
{
    // The window ends at releaseEnd and starts `seconds` before it.
    const auto length = samplesOf (seconds, sampleRate), start = samplesOf (releaseEnd, sampleRate) - length;
    return powerDb (output, start + latency, length) - powerDb (input, start, length);
}

double peakDbfs (const juce::AudioBuffer<float>& audio)
{
    // Takes the magnitude over every channel; an empty buffer gives silentDb.
    const auto peak = audio.getNumSamples() > 0 ? audio.getMagnitude (0, audio.getNumSamples()) : 0.0f;
    return peak > 0.0f ? 20.0 * std::log10 (peak) : silentDb;
}
} // namespace halvyn::audit

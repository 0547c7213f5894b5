// halvyn-switch-on-timing: times every process call of a VST3 module while a harmony part is
// switched off and on again, as a singer brings a part back live.
//
//   halvyn-switch-on-timing MODULE.vst3 [--rate R] [--block B] [--rest S] [--runs N]
//
// A sung line of short syllables (0.25 s notes, 0.12 s apart, 220 to 330 Hz, peaking at
// -3 dBFS) on a stereo track, RealTime on, part 2 on at +12, DryWet 100 %. Part 2 goes off
// at 2 s, on after the rest, off 2 s later and on again after the same rest, each time in a
// block that holds the end of a syllable (with a rest of 118 s at 48 kHz: on at 120 s and at
// 240 s). Prints, per run,
// the slowest block within 50 ms of each switch-on and the median and 99.9th percentile of
// every other block, in milliseconds.

#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using namespace halvyn::hosting;

// The sung line, sample by sample: notes of a few harmonics under a short rise and fall.
class SyllableLine
{
public:
    explicit SyllableLine (double rate)
        : sampleRate (rate)
    {
    }

    static constexpr double syllableSeconds = 0.37;
    static constexpr double noteSeconds = 0.25;

    float next()
    {
        constexpr double edgeSeconds = 0.01;
        constexpr double pitches[] = { 220.0, 247.0, 277.0, 294.0, 330.0, 294.0, 262.0 };
        constexpr double twoPi = 6.283185307179586;
        const auto t = static_cast<double> (position++) / sampleRate;
        const auto syllable = static_cast<long> (t / syllableSeconds);
        const auto within = t - static_cast<double> (syllable) * syllableSeconds;

        if (within >= noteSeconds)
            return 0.0f;

        const auto pitch = pitches[static_cast<size_t> (syllable) % std::size (pitches)];
        phase = std::fmod (phase + pitch / sampleRate, 1.0);
        const auto edge = std::min ({ within / edgeSeconds, (noteSeconds - within) / edgeSeconds, 1.0 });
        auto value = 0.0;

        for (int h = 1; h <= 6; ++h)
            value += std::sin (twoPi * phase * h) / h;

        // The harmonics above peak a little under 1.8; -3 dBFS is 0.708.
        return static_cast<float> (0.708 / 1.8 * edge * value);
    }

private:
    double sampleRate;
    long long position = 0;
    double phase = 0.0;
};

struct Run
{
    std::vector<double> switchOnWorst;
    double median = 0.0;
    double tail = 0.0;
};

void set (juce::AudioPluginInstance& instance, const juce::String& setting)
{
    juce::String error;

    if (! applySetting (instance, setting, error))
        throw std::runtime_error (error.toStdString());
}

Run runOnce (ModuleHost& host, const juce::File& module, double rate, int block, double restSeconds)
{
    juce::String error;
    auto instance = host.createInstance (module, rate, block, error);

    if (instance == nullptr)
        throw std::runtime_error (error.toStdString());

    for (const auto* setting : { "RealTime=On", "Voice2State=On", "Voice2Pitch=12", "DryWet=100%" })
        set (*instance, setting);

    prepareForRender (*instance, 2, rate, block);
    pumpMessages (latencyReportWaitMs);

    const auto at = [rate, block] (double seconds)
    { return static_cast<long long> (seconds * rate) / block; };
    // Each switch-on falls the same way into the line, on the first syllable from the rest's end
    // on: its block holds the end of a note, as at 240 s in the scenario of a 118 s rest at
    // 48 kHz, where the part's limiter has a peak to hold at once.
    const auto onSeconds = SyllableLine::noteSeconds - 0.9375 * block / rate;
    const auto onAfter = [onSeconds] (double seconds)
    { return (std::ceil ((seconds - onSeconds) / SyllableLine::syllableSeconds - 1.0e-9)) * SyllableLine::syllableSeconds + onSeconds; };
    const auto firstOn = onAfter (2.0 + restSeconds);
    const auto secondOn = onAfter (firstOn + 2.0 + restSeconds);
    const auto offAt = at (2.0), onAt = at (firstOn), offAgainAt = at (firstOn + 2.0), onAgainAt = at (secondOn);
    const auto blocks = at (secondOn + 2.0);
    const auto near = std::max (1LL, at (0.05));

    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    SyllableLine line (rate);
    std::vector<double> others;
    Run run;
    run.switchOnWorst.assign (2, 0.0);

    for (long long b = 0; b < blocks; ++b)
    {
        if (b == offAt || b == offAgainAt)
            set (*instance, "Voice2State=Off");
        else if (b == onAt || b == onAgainAt)
            set (*instance, "Voice2State=On");

        buffer.clear();

        for (int i = 0; i < block; ++i)
        {
            const auto x = line.next();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        const auto start = std::chrono::steady_clock::now();
        instance->processBlock (buffer, midi);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (b >= onAt && b < onAt + near)
            run.switchOnWorst[0] = std::max (run.switchOnWorst[0], ms);
        else if (b >= onAgainAt && b < onAgainAt + near)
            run.switchOnWorst[1] = std::max (run.switchOnWorst[1], ms);
        else
            others.push_back (ms);
    }

    instance->releaseResources();
    std::sort (others.begin(), others.end());
    run.median = others[others.size() / 2];
    run.tail = others[std::min (others.size() - 1, static_cast<size_t> (0.999 * static_cast<double> (others.size())))];
    return run;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: halvyn-switch-on-timing MODULE.vst3 [--rate R] [--block B] [--rest S] [--runs N]\n";
        return 2;
    }

    const juce::File module (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    double rate = 48000.0, restSeconds = 118.0;
    int block = 512, runs = 1;

    for (int i = 2; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--rate")
            rate = value.getDoubleValue();
        else if (option == "--block")
            block = value.getIntValue();
        else if (option == "--rest")
            restSeconds = value.getDoubleValue();
        else if (option == "--runs")
            runs = value.getIntValue();
    }

    try
    {
        ModuleHost host;

        for (int r = 0; r < runs; ++r)
        {
            const auto run = runOnce (host, module, rate, block, restSeconds);
            std::cout << "rate " << rate << " block " << block << " rest " << restSeconds << " s: switch-on 1 " << run.switchOnWorst[0] << " ms, switch-on 2 " << run.switchOnWorst[1] << " ms; other blocks median " << run.median << " ms, 99.9th percentile " << run.tail << " ms\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}

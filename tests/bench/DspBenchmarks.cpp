#include "core/processing/VectorOps.h"
#include "engine/analysis/PitchTracking.h"
#include "engine/analysis/RealFft.h"
#include "engine/filters/BiquadFilter.h"
#include "engine/postprocess/DoubleFilter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int fftSize = 4096;
constexpr unsigned blockSize = 4096;

std::vector<float> noise (size_t count)
{
    std::mt19937 random (42);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (count);

    for (auto& s : samples)
        s = uniform (random);

    return samples;
}

// Our packed forward transform; the copy-in is part of every call, as in the tracker.
void realFftForward4096 (benchmark::State& state)
{
    const auto input = noise (fftSize);
    std::vector<float> data (fftSize);
    RealFft fft;
    fft.prepare (fftSize);

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), data.begin());
        fft.forward (fftSize, data.data());
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// FFTW's single-precision real transform of the same size: the half-complex form gives our
// packing, the usual real-to-complex form (interleaved output) is its fastest real path.
void fftwRealForward4096 (benchmark::State& state, bool halfComplex)
{
    const auto input = noise (fftSize);
    auto* in = fftwf_alloc_real (fftSize);
    // Room for either output: n floats, or n/2 + 1 complex values.
    auto* out = fftwf_alloc_real (fftSize + 2);
    auto plan = halfComplex ? fftwf_plan_r2r_1d (fftSize, in, out, FFTW_R2HC, FFTW_MEASURE)
                            : fftwf_plan_dft_r2c_1d (fftSize, in, reinterpret_cast<fftwf_complex*> (out), FFTW_MEASURE);

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), in);
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }

    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}

void biquadFilterBlock4096 (benchmark::State& state)
{
    const auto input = noise (blockSize);
    std::vector<float> data (blockSize);
    BiquadFilter filter (lowPassBiquad);
    filter.prepare (2, 48000.0);
    BiquadFilterParameters settings;
    settings.frequency.value = 1000.0f;
    settings.resonance.value = -3.0f;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), data.begin());
        filter.process (data.data(), blockSize, 0, settings);
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// The tone control's two sections at their open setting at 48 kHz, one after the other or
// side by side in one pass.
void biquadPairBlock4096 (benchmark::State& state, bool inSeries)
{
    const auto input = noise (blockSize);
    std::vector<float> data (blockSize);
    BiquadFilter highPass (highPassBiquad), lowPass (lowPassBiquad);
    highPass.prepare (2, 48000.0);
    lowPass.prepare (2, 48000.0);
    BiquadFilterParameters highSettings, lowSettings;
    highSettings.frequency.value = 26.0f;
    highSettings.resonance.value = -3.0f;
    lowSettings.frequency.value = 22857.0f;
    lowSettings.resonance.value = -3.0f;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), data.begin());

        if (inSeries)
        {
            BiquadFilter::processInSeries (highPass, highSettings, lowPass, lowSettings, data.data(), blockSize, 0);
        }
        else
        {
            highPass.process (data.data(), blockSize, 0, highSettings);
            lowPass.process (data.data(), blockSize, 0, lowSettings);
        }

        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// One part's tone control over 512 samples at 48 kHz, the control holding still or moving
// (a slow sweep, as an LFO or a pressure gives it), which the control follows sample by sample.
void toneControlBlock512 (benchmark::State& state, bool moving)
{
    constexpr unsigned length = 512;
    const auto input = noise (length);
    std::vector<float> data (length);
    // Two blocks of a slow sweep, up and back, taken in turn.
    std::vector<float> controls (2 * length, 0.3f);

    if (moving)
        for (unsigned i = 0; i < 2 * length; ++i)
            controls[i] = 0.3f + 0.2f * static_cast<float> (std::sin (0.002 * std::min (i, 2 * length - i)));

    DoubleFilter filter;
    filter.prepare (1, 48000.0);
    unsigned block = 0;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), data.begin());
        filter.process (data.data(), length, 0, DoubleFilterParameters{ controls.data() + (block++ % 2) * length });
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// The tone controls of several parts, 512 samples each: each part's two sections in one
// pass, part after part, or all parts side by side on shared streams.
void toneControlStreams512 (benchmark::State& state, bool sideBySide)
{
    constexpr unsigned length = 512;
    const auto numStreams = static_cast<size_t> (state.range (0));
    const auto input = noise (length * numStreams);
    auto data = input;
    std::vector<std::unique_ptr<BiquadFilter>> highPasses, lowPasses;

    for (size_t s = 0; s < numStreams; ++s)
    {
        highPasses.push_back (std::make_unique<BiquadFilter> (highPassBiquad));
        lowPasses.push_back (std::make_unique<BiquadFilter> (lowPassBiquad));
        highPasses.back()->prepare (1, 48000.0);
        lowPasses.back()->prepare (1, 48000.0);
    }

    BiquadFilterParameters highSettings, lowSettings;
    highSettings.frequency.value = 26.0f;
    highSettings.resonance.value = -3.0f;
    lowSettings.frequency.value = 22857.0f;
    lowSettings.resonance.value = -3.0f;
    BiquadStreams streams;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), data.begin());

        for (size_t s = 0; s < numStreams; ++s)
        {
            if (sideBySide)
                BiquadFilter::addInSeries (streams, *highPasses[s], highSettings, *lowPasses[s], lowSettings, data.data() + s * length, length, 0);
            else
                BiquadFilter::processInSeries (*highPasses[s], highSettings, *lowPasses[s], lowSettings, data.data() + s * length, length, 0);
        }

        if (sideBySide)
        {
            streams.filter();

            for (size_t s = 0; s < numStreams; ++s)
                BiquadFilter::finishInSeries (*highPasses[s], *lowPasses[s], 0);
        }

        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// One grain's table read: 512 positions a little under two entries apart, as a part an
// octave and a fifth up reads its history.
void linearInterpolateGrain512 (benchmark::State& state)
{
    constexpr size_t grain = 512;
    const auto table = noise (4 * grain);
    std::vector<float> positions (grain);

    for (auto _ : state)
    {
        VectorOps::ramp (positions.data(), grain, 3.25f, 1.4983f);
        linearInterpolate (positions.data(), table.data(), table.size(), positions.data(), grain);
        benchmark::DoNotOptimize (positions.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (realFftForward4096);
BENCHMARK_CAPTURE (fftwRealForward4096, halfComplex, true);
BENCHMARK_CAPTURE (fftwRealForward4096, realToComplex, false);
BENCHMARK (biquadFilterBlock4096);
BENCHMARK_CAPTURE (biquadPairBlock4096, oneAfterTheOther, false);
BENCHMARK_CAPTURE (biquadPairBlock4096, inSeries, true);
BENCHMARK_CAPTURE (toneControlStreams512, partAfterPart, false)->Arg (1)->Arg (2)->Arg (4)->Arg (8)->Arg (12);
BENCHMARK_CAPTURE (toneControlStreams512, sideBySide, true)->Arg (1)->Arg (2)->Arg (4)->Arg (8)->Arg (12);
BENCHMARK_CAPTURE (toneControlBlock512, still, false);
BENCHMARK_CAPTURE (toneControlBlock512, moving, true);
BENCHMARK (linearInterpolateGrain512);

namespace
{
// One analysis frame at 48 kHz (N = 2048) of a voice-like tone: a 196 Hz pulse train falling
// 6 dB an octave with three vowel formants, band-limited to 4 kHz.
std::vector<float> voiceLikeFrame (int length, double sampleRate)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double f0 = 196.0;
    const auto formant = [] (double f, double centre, double width, double gain)
    {
        return gain / (1.0 + (f - centre) * (f - centre) / (width * width));
    };
    std::vector<float> frame (static_cast<size_t> (length), 0.0f);

    for (int h = 1; h * f0 < 4000.0; ++h)
    {
        const auto f = h * f0;
        const auto amplitude = 0.2 / h * (formant (f, 700.0, 130.0, 1.0) + formant (f, 1220.0, 140.0, 0.5) + formant (f, 2600.0, 200.0, 0.3) + 0.1);

        for (int i = 0; i < length; ++i)
            frame[static_cast<size_t> (i)] += static_cast<float> (amplitude * std::cos (twoPi * f * i / sampleRate));
    }

    return frame;
}

void pitchTrackingFrame2048 (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const auto length = PitchTracking::analysisLengthFor (sampleRate);
    auto frame = voiceLikeFrame (length, sampleRate);
    PitchTracking tracker;
    tracker.prepare (1, sampleRate);

    for (auto _ : state)
    {
        tracker.process (frame.data(), static_cast<unsigned> (length), {});
        benchmark::DoNotOptimize (tracker.getPitch());
    }

    // The tracker runs once every N samples: CPU time per second of audio, the share of one core.
    const auto framesPerSecond = sampleRate / length;
    state.counters["cpuTimePerAudioSecond"] = benchmark::Counter (static_cast<double> (state.iterations()) / framesPerSecond,
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (pitchTrackingFrame2048);

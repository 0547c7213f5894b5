#include "engine/analysis/RealFft.h"
#include "engine/filters/BiquadFilter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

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

// FFTW's single-precision real-to-half-complex transform of the same size (the same packing).
void fftwRealForward4096 (benchmark::State& state)
{
    const auto input = noise (fftSize);
    auto* in = fftwf_alloc_real (fftSize);
    auto* out = fftwf_alloc_real (fftSize);
    auto plan = fftwf_plan_r2r_1d (fftSize, in, out, FFTW_R2HC, FFTW_MEASURE);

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

// FFTW's usual real-to-complex transform (interleaved output), its fastest real path.
void fftwRealToComplex4096 (benchmark::State& state)
{
    const auto input = noise (fftSize);
    auto* in = fftwf_alloc_real (fftSize);
    auto* out = fftwf_alloc_complex (fftSize / 2 + 1);
    auto plan = fftwf_plan_dft_r2c_1d (fftSize, in, out, FFTW_MEASURE);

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
} // namespace

BENCHMARK (realFftForward4096);
BENCHMARK (fftwRealForward4096);
BENCHMARK (fftwRealToComplex4096);
BENCHMARK (biquadFilterBlock4096);

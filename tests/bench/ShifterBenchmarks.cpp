#include "engine/psola/PartLimiter.h"
#include "tests/engine/psola/ShifterTestSignals.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
using namespace ShifterTesting;

constexpr double benchmarkRate = 48000.0;
constexpr unsigned benchmarkBlock = 512;
constexpr int benchmarkChannels = 2;

// A shifter at 48 kHz with per-sample parameter buffers as the kernel hands them over, fed a
// sung vowel with vibrato, stereo, in blocks of 512 samples. The parts use the parameters'
// defaults (formant and stereo 0, open tone control, no delay) unless shaped is set, which
// moves the formant, the stereo offset, the pan and the delay and turns scale correction on.
// In real-time mode the harmony parts lie mostly above the voice, where each follows the
// voice's period on its own.
class ShifterRig
{
public:
    ShifterRig (int activeSlots, bool shaped, bool realTime)
        : input (vowel (55.0, benchmarkRate, static_cast<size_t> (benchmarkRate * 4.0), 40.0))
        , settings (Shifter::numVoiceSlots)
    {
        shifter.prepare (benchmarkChannels, benchmarkRate);
        shifter.setRealTime (realTime);

        for (auto* buffer : { &volumes, &pans, &controls, &delays, &formants, &stereos, &zeros, &quantize })
            buffer->assign (ProcessBlock::maxBlockSize, 0.0f);

        std::fill (controls.begin(), controls.end(), 0.5f);
        std::fill (quantize.begin(), quantize.end(), 0.02f);

        if (shaped)
        {
            std::fill (delays.begin(), delays.end(), 20.0f);
            std::fill (pans.begin(), pans.end(), 0.3f);
            std::fill (stereos.begin(), stereos.end(), 0.5f);
            std::fill (formants.begin(), formants.end(), 2.0f);
        }

        constexpr float analysedIntervals[] = { 4.0f, 7.0f, -5.0f, -12.0f };
        constexpr float realTimeIntervals[] = { 3.0f, 7.0f, 12.0f, -5.0f };
        const auto* harmonyIntervals = realTime ? realTimeIntervals : analysedIntervals;
        constexpr float majorScale[] = { 0.0f, 2.0f, 4.0f, 5.0f, 7.0f, 9.0f, 11.0f };

        for (int slot = 0; slot < Shifter::numVoiceSlots; ++slot)
        {
            auto& voice = shifter.getSlot (slot);
            auto& entry = settings[static_cast<size_t> (slot)];
            const auto harmony = slot < Shifter::numHarmonySlots;

            voice.setEnabled (slot < activeSlots);
            voice.setPitchShiftingMode (harmony ? 0 : 1);
            voice.setScale (majorScale, 7);
            voice.setCorrectionAmount (shaped ? 1.0f : 0.0f);
            pitches[static_cast<size_t> (slot)].assign (ProcessBlock::maxBlockSize, harmony ? harmonyIntervals[slot] : 48.0f + 2.0f * static_cast<float> (slot));

            entry.pitch = bufferOf (pitches[static_cast<size_t> (slot)]);
            entry.formant = bufferOf (formants);
            entry.stereo = bufferOf (stereos);
            entry.quantizeSpeed = bufferOf (quantize);
            entry.fine = bufferOf (zeros);
            entry.postProcess.volume = bufferOf (volumes);
            entry.postProcess.pan = bufferOf (pans);
            entry.postProcess.filter.control = controls.data();
            entry.postProcess.delay = bufferOf (delays);
            entry.postProcess.amplitude = ValueOrBuffer{ 1.0f, nullptr, false };
        }

        // Let the tracker lock on and the grains fill in.
        for (int block = 0; block < 200; ++block)
            processBlock();
    }

    void processBlock() noexcept
    {
        if (position + benchmarkBlock > input.size())
            position = 0;

        for (unsigned channel = 0; channel < benchmarkChannels; ++channel)
        {
            std::copy (input.begin() + static_cast<long> (position), input.begin() + static_cast<long> (position + benchmarkBlock), block.begin());
            shifter.process (block.data(), benchmarkBlock, channel, settings);
            benchmark::DoNotOptimize (block.data());
        }

        position += benchmarkBlock;
    }

private:
    static ValueOrBuffer bufferOf (std::vector<float>& values) { return ValueOrBuffer{ 0.0f, values.data(), true }; }

    std::vector<float> input;
    size_t position = 0;
    std::array<float, benchmarkBlock> block{};
    Shifter shifter;
    Settings settings;
    std::vector<float> volumes, pans, controls, delays, formants, stereos, zeros, quantize;
    std::array<std::vector<float>, Shifter::numVoiceSlots> pitches;
};

// Reports how many seconds of stereo audio one second of this core renders; the target for
// the four harmony parts is 300. With no slot on it measures the analysis alone (input
// histories, the tracker once per 2048 samples, the pitch marks).
void shifterAtSlots (benchmark::State& state)
{
    ShifterRig rig (static_cast<int> (state.range (0)), state.range (1) != 0, state.range (2) != 0);

    for (auto _ : state)
        rig.processBlock();

    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * benchmarkBlock / benchmarkRate, benchmark::Counter::kIsRate);
}

BENCHMARK (shifterAtSlots)
    ->ArgsProduct ({ { 0, Shifter::numHarmonySlots, Shifter::numVoiceSlots }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "slots", "shaped", "realTime" })
    ->Unit (benchmark::kMicrosecond);

// The block that switches a part on again after it rested for the seconds given, on the part's
// limiter, with a peak in it that the limiter must hold: its cost does not follow the rest.
void limiterSwitchOnAfterRest (benchmark::State& state)
{
    const auto restBlocks = static_cast<int64_t> (static_cast<double> (state.range (0)) * benchmarkRate) / benchmarkBlock;
    const auto source = vowel (55.0, benchmarkRate, benchmarkBlock, 40.0);
    auto part = source;
    part[benchmarkBlock / 2] = 1.0f;
    std::array<float, benchmarkBlock> out{};
    const ValueOrBuffer shortestDelay;
    PartLimiter limiter (64);
    limiter.prepare (benchmarkRate, benchmarkBlock, 24000);
    const ShifterRestarts noRestarts;
    const ShifterBlock inBlock{ benchmarkBlock, true, { source.data(), 0, benchmarkBlock - 1 }, 0 };

    const auto renderBlock = [&]
    {
        limiter.beginBlock();
        limiter.setLevelled (true);
        limiter.clearGrainStarts();
        limiter.addGrainStart (0, 200.0, 200.0);
        limiter.followSource (inBlock, 3, noRestarts);
        limiter.weighPeaks (part.data(), benchmarkBlock, noRestarts);
        std::copy (part.begin(), part.end(), out.begin());
        limiter.holdPeaks (out.data(), benchmarkBlock, shortestDelay);
        limiter.age (benchmarkBlock);
        benchmark::DoNotOptimize (out.data());
    };

    for (auto _ : state)
    {
        state.PauseTiming();
        renderBlock();
        limiter.reset();

        for (int64_t k = 0; k < restBlocks; ++k)
        {
            limiter.beginBlock();
            limiter.age (benchmarkBlock);
        }

        state.ResumeTiming();
        renderBlock();
    }
}

BENCHMARK (limiterSwitchOnAfterRest)->Arg (0)->Arg (10)->Arg (120)->Arg (1200)->Arg (3600)->ArgName ("restSeconds")->Unit (benchmark::kMicrosecond);
} // namespace

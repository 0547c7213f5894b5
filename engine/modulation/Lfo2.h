#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "engine/filters/BiquadFilter.h"
#include "engine/modulation/Oscillator.h"
#include "engine/modulation/Phasor.h"
#include "engine/modulation/RandomOscillator.h"
#include "engine/modulation/Smooth.h"

#include <atomic>
#include <memory>
#include <vector>

namespace VarnokDSP
{
struct Lfo2Parameters
{
    ValueOrBuffer freeRate;   // Hz
    ValueOrBuffer syncRate;   // bars per cycle, read at the first sample
    ValueOrBuffer timeOffset; // cycles
    const float* const* perChannelOffsets = nullptr;
    const float* noteStarts = nullptr; // the retrigger input
    const float* depth = nullptr;
    const float* offset = nullptr;
    ValueOrBuffer timeShape; // -0.95..0.95
    ValueOrBuffer smoothing; // ms
};

// The low-frequency oscillator of a MIDI-played part: a phase generator (free in Hz, or synced
// in bars), a waveform stage, an optional smoother and output lowpass, and a clamp to -1..+1.
class Lfo2 final : public MultiChannelProcessBlock<Lfo2Parameters>
{
public:
    enum SyncMode : int
    {
        freeRunning = 0,
        synced = 1,
        hostBeat = 2
    };

    enum Source : int
    {
        oscillatorSource = 0,
        randomSource = 1
    };

    // Choices of the waveform parameter.
    static constexpr int numWaveforms = 6;
    static constexpr int randomWaveform = 5;

    Lfo2();
    ~Lfo2() override;

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Writes numSamples LFO samples in -1..+1.
    void process (float* output, unsigned numSamples, unsigned channel, const Lfo2Parameters& parameters) noexcept override;

    // [any thread] Settings pushed by the kernel's parameter reactions.
    void setWaveform (int newWaveform) noexcept;
    void setSyncMode (int newSyncMode) noexcept;
    void setNoTriplets (bool noTriplets) noexcept;
    void setRetrigger (bool shouldRetrigger) noexcept;

    // [audio thread] Once per block from the host's transport.
    void setTransport (double tempoBpm, bool isPlaying, double hostPositionQuarterNotes, int64_t subBlockStartSample) noexcept;

    // [any thread] The cycle length in bars that a sync rate runs at under the current settings.
    float syncedRateFor (float syncRateBars, float currentRate) const noexcept;

    int getWaveform() const noexcept { return waveform.load (std::memory_order_relaxed); }
    const BeatPhasor& getBeatPhasor() const noexcept { return *beatPhasor; }
    const Phasor& getPhasor() const noexcept { return *phasor; }

    bool smoothOn = false;
    bool filterOn = false;

private:
    std::atomic<int> waveform{ 0 };
    std::atomic<int> syncMode{ freeRunning };
    std::atomic<int> source{ oscillatorSource };
    std::atomic<bool> tripletsAllowed{ false };
    std::unique_ptr<Phasor> phasor;
    std::unique_ptr<BeatPhasor> beatPhasor;
    std::unique_ptr<Oscillator> oscillator;
    std::unique_ptr<RandomOscillator> random;
    std::unique_ptr<Smooth> smooth;
    std::unique_ptr<BiquadFilter> filter;
    const std::vector<float> straightRates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lfo2)
};
} // namespace VarnokDSP

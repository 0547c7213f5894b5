#pragma once

#include "core/parameters/LinearRamp.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/analysis/PitchTracking.h"
#include "engine/psola/PitchShifterPSOLAVoice.h"
#include "engine/psola/PitchShifterRecords.h"
#include "engine/psola/RingBuffer.h"
#include "engine/psola/SlidingHistory.h"

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// The engine's pitch shifter: keeps every channel's recent input, tracks the first
// channel's pitch once per analysis frame, lays pitch marks one smoothed period apart (off
// real-time mode on the pulses of the voice, which the slots read behind the analysis) and
// lets its fifteen voice slots (four harmony parts, eleven MIDI-played parts) turn them
// into shifted parts. Its output holds only the sum of the slots, no dry signal.
// Off real-time mode the slots read audio the tracker has already seen, and the parts come
// out exactly one analysis length late; in real-time mode they read the current input and
// come out a few samples over the post-processing's shortest delay late. Either figure is
// the latency the kernel reports.
template <typename PostProcessParameters, typename PostProcess>
class PitchShifterPSOLA final : public MultiChannelProcessBlock<PitchShifterPSOLAParameters<PostProcessParameters>>
{
public:
    using Voice = PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>;
    using Settings = PitchShifterPSOLAParameters<PostProcessParameters>;

    static constexpr int numVoiceSlots = 15;
    static constexpr int numHarmonySlots = 4;
    // Zeros ahead of the stored input, where reads that start before it land.
    static constexpr int historyGuard = 4096;
    // The analysis length before the first prepare.
    static constexpr int initialAnalysisLength = 4096;
    // The smoothed pitch before any frame has been accepted (about 220 Hz).
    static constexpr float initialPitch = 57.0f;
    static constexpr double initialPeriod = 200.0;

    // [message thread] Channel histories are made when the shifter is prepared; until then
    // it gives silence.
    PitchShifterPSOLA();
    ~PitchShifterPSOLA() override;

    // [message thread] Sets the analysis length for the sample rate, sizes the ring, the
    // mark pool and the histories from it (the histories for the longest block to come as
    // well), prepares the tracker and the slots, and asks for a reset at the next process.
    void prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize);
    // [message thread] As above, for blocks of any length up to maxBlockSize.
    void prepare (int newNumChannels, double newSampleRate) override { prepare (newNumChannels, newSampleRate, ProcessBlock::maxBlockSize); }
    // [audio thread] Clears the histories, the ring, the marks and every slot's grains; the
    // smoothed pitch and the current period survive.
    void reset() override;
    // [audio thread] buffer holds one channel's input on entry and the slots' sum on return;
    // numSamples never exceeds the maximum block prepared for.
    // The channels of a block come in ascending order, channel 0 first: a call for a channel
    // not above the one before starts a new block, which takes a pending reset, the timing
    // switch and every slot's settings for all its channels, and channel 0 runs the analysis
    // and makes the grains. Any number of the prepared channels may be processed.
    void process (float* buffer, unsigned numSamples, unsigned channel, const Settings& settings) noexcept override;

    // [any thread] The timing switch; the kernel asks for a reset with it.
    void setRealTime (bool shouldBeRealTime) noexcept { realTime.store (shouldBeRealTime, std::memory_order_relaxed); }
    bool isRealTime() const noexcept { return realTime.load (std::memory_order_relaxed); }
    // [any thread] Runs reset at the start of the next block.
    void requestReset() noexcept { resetPending.store (true, std::memory_order_relaxed); }

    // [any thread] N, the analysis length: the largest power of two not above 0.05 s.
    int getAnalysisLength() const noexcept { return analysisLength; }
    // [any thread] The longest block process takes.
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    // [any thread] How late the parts leave the shifter at unity ratio: N samples off
    // real-time mode, the post-processing's shortest delay and the grains' short lag in it.
    int getLatencySamples() const noexcept { return isRealTime() ? Voice::realTimeLatency : analysisLength; }

    Voice& getSlot (int index) noexcept { return *slots[static_cast<size_t> (index)]; }
    const Voice& getSlot (int index) const noexcept { return *slots[static_cast<size_t> (index)]; }

    // [audio thread] State read by tests: the marks (after the last block's shift) and the
    // smoothed pitch's target.
    const std::vector<PitchMark>& getMarks() const noexcept { return marks; }
    float getPitchTarget() const noexcept { return pitchRamp.getTarget(); }
    double getCurrentPeriod() const noexcept { return currentPeriod; }

private:
    struct ChannelData
    {
        SlidingHistory history;
    };

    void setUp (int channels, int newMaximumBlockSize);
    void beginBlock (int numSamples) noexcept;
    void feedAnalysis (const float* samples, const ShifterBlock& block, const Settings& settings) noexcept;
    void smoothPitch (const float* samples, int numSamples) noexcept;
    void onAnalysisFrame() noexcept;
    // Counts the frames that sound without a pitch heard, from the frame just analysed.
    void followUnheardFrames() noexcept;
    // Whether the frame just analysed repeats over a period a voice could have.
    bool holdsPeriod() const noexcept;
    void placePitchMarks (const float* source, int numSamples) noexcept;
    double findPulse (const float* source, double expected, double period, int numSamples) const noexcept;
    void advanceMarks (int numSamples) noexcept;
    static const typename Voice::Settings* entryFor (const Settings& settings, int slot) noexcept;

    std::vector<std::unique_ptr<Voice>> slots;
    std::atomic<bool> realTime{ false };
    bool blockRealTime = false;
    // The channel processed last; a channel not above it starts a new block.
    unsigned lastChannel = std::numeric_limits<unsigned>::max();
    int analysisLength = initialAnalysisLength;
    int maximumBlockSize = ProcessBlock::maxBlockSize;
    // Off real-time mode, how far behind the current input the slots read their source.
    int analysedSourceDelay = 0;
    // Sized when the shifter is prepared, for the analysis length of the rate.
    PitchTracking tracker{ 0 };
    RingBuffer<float> ring;
    LinearRamp pitchRamp{ initialPitch };
    std::vector<std::unique_ptr<ChannelData>> channelHistories;
    double currentPeriod = initialPeriod;
    bool currentVoiced = false;
    // Whether the last analysis frame heard a pitch; only then do marks follow the pulses.
    bool hearsPitch = false;
    // Frames in a row that sounded without a pitch heard, and with one, counted afresh
    // wherever the input rises, and the power of the last frame; whether the input counts as
    // unpitched, and whether the marks laid last did.
    int unheardFrames = 0;
    int heardFrames = 0;
    double lastFramePower = 0.0;
    bool hearsNoPitch = false;
    bool currentUnpitched = false;
    std::vector<PitchMark> marks;
    size_t markCapacity = 0;
    // The smoothed pitch at every sample of the current block, whether the frame in force
    // there heard a pitch, and whether the input there counts as unpitched.
    // Work buffers of the host's longest block when the shifter belongs to a kernel.
    WorkBuffer smoothedPitch;
    std::vector<bool> pitchHeard;
    std::vector<bool> pitchUnheard;
    // Scratch the voices share, handed to them by address at every preparation.
    WorkBuffer grainBuffer;
    WorkBuffer windowBuffer;
    std::atomic<bool> resetPending{ false };
    // The slots' post-processing passes of one channel, run side by side.
    typename Voice::SharedPasses sharedPasses;
    // The source's running total of squares sample by sample, which every slot's limiter
    // reads: added once a block, on its first channel, before any slot follows it. Counted on
    // the slots' timeline: the samples of every block the shifter began, the current one
    // from sourceTime on.
    RunningTotals sourceSquares;
    int64_t sourceTime = 0;
    int pendingSourceAge = 0;
    bool sourceSquaresAdded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterPSOLA)
};

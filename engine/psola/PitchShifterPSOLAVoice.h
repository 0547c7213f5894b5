#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/psola/GrainLevels.h"
#include "engine/psola/GrainRenderer.h"
#include "engine/psola/GrainScheduler.h"
#include "engine/psola/PartLimiter.h"
#include "engine/psola/PitchShifterRecords.h"
#include "engine/psola/RealTimePulse.h"
#include "engine/psola/ScaleCorrection.h"
#include "engine/psola/ShifterBlock.h"
#include "engine/psola/ShifterGrain.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One output part of the PSOLA shifter, a chain of small pieces that each own their state.
// Each block it begins (the grains move on, fresh starts and settings are taken); it makes
// its grains from the shifter's pitch marks at its own output period (GrainScheduler, with the
// scale correction and, in real-time mode, the voice's pulse), levels the grains made
// (GrainLevels), overlap-adds them (GrainRenderer), runs its own post-processing and holds
// the part's peaks and power under its source's (PartLimiter). What one piece makes the next
// reads and never writes back; the block's length, mode and source come down the chain in
// one ShifterBlock.
template <typename PostProcessParameters, typename PostProcess>
class PitchShifterPSOLAVoice final
{
public:
    using Settings = PitchShifterPSOLAVoiceParameters<PostProcessParameters>;

    enum PitchShiftingMode
    {
        transposeMode = GrainScheduler::transposeMode,
        flattenMode = GrainScheduler::flattenMode
    };

    using Grain = ShifterGrain;

    static constexpr size_t grainCapacity = GrainScheduler::grainCapacity;

    // Marks below this note are unvoiced: their grains copy the source unchanged.
    static constexpr float lowestVoicedPitch = GrainScheduler::lowestVoicedPitch;

    // Where a grain's source lies relative to its output: a grain that starts at output
    // position c reads its source from a mark near c - sourceLag, and at unity ratio exactly
    // there. In real-time mode the grain reads the source a few samples behind its output.
    static constexpr int realTimeSourceLag = RealTimePulse::sourceLag;
    // The delay of a part at unity ratio in real-time mode.
    static constexpr int realTimeLatency = realTimeSourceLag + PostProcess::shortestDelay;

    // [message thread] grainBuffer and windowBuffer are scratch shared by all slots of one
    // shifter, as long as the longest block at least (see useScratch).
    PitchShifterPSOLAVoice (int index, float* grainBuffer, float* windowBuffer);
    ~PitchShifterPSOLAVoice();

    // [message thread] Prepares the post-processing, sizes the per-channel outputs and the
    // windows for blocks of at most newMaximumBlockSize samples and asks for a reset at the
    // next block. The shared scratch then holds at least that many floats.
    void prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize = ProcessBlock::maxBlockSize);
    // [message thread] Hands over the scratch shared by the slots of one shifter.
    void useScratch (float* sharedGrainBuffer, float* sharedWindowBuffer) noexcept { renderer.useScratch (sharedGrainBuffer, sharedWindowBuffer); }
    // [message thread, before prepare] The source's running total of squares the slots of one
    // shifter share, which it sizes and feeds (see PartLimiter::shareSourceSquares).
    void shareSourceSquares (const RunningTotals* squares) noexcept { limiter.shareSourceSquares (squares); }
    // [audio thread] Drops every grain, clears the post-processing and forgets all that was
    // followed: the slot starts as a prepared one does.
    void reset();

    // [audio thread] Starts a block of numSamples at the first channel processed: moves the
    // grains on by the block before, drops the finished ones, runs a requested reset and takes
    // the settings other threads write (switch, mode, key, scale, correction) and the fresh
    // starts for the whole block.
    void beginBlock (int numSamples) noexcept;

    // [audio thread] Makes this block's grains from the marks and levels them; called once
    // per block from the shifter's analysis (channel 0), after beginBlock and before any
    // channel is rendered. With a source in the block, the part is levelled against it.
    void scheduleGrains (const ShifterBlock& block, const Settings& settings, const std::vector<PitchMark>& marks) noexcept;

    // [audio thread] Renders this slot's grains for one channel, whose source the block
    // holds, and adds the result into output.
    void renderChannel (const ShifterBlock& block, float* output, int channel, const Settings* settings) noexcept;

    // The post-processing passes several slots share.
    using SharedPasses = typename PostProcess::SharedPasses;

    // [audio thread] renderChannel in two halves, so that the shifter can run the first stage
    // of every slot's post-processing side by side: beginChannel renders the grains and
    // queues that stage on passes, and returns whether the slot renders at all; after
    // passes.filter(), finishChannel (only where beginChannel returned true) completes the
    // post-processing and adds the result into output. Together they give exactly
    // renderChannel's output.
    bool beginChannel (SharedPasses& passes, const ShifterBlock& block, int channel, const Settings* settings) noexcept;
    void finishChannel (float* output, int numSamples, int channel, const Settings* settings) noexcept;

    // [any thread] Settings the kernel writes from its parameter reactions; the slot takes
    // them at the start of the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void requestReset() noexcept { needsReset.store (true, std::memory_order_relaxed); }
    // [audio thread, before the block's first channel] The slot starts afresh in the block
    // about to be processed, as if it had stopped where it fell silent, silentFrom samples
    // into the block, and begun again at offset: from 0 on what it held is dropped, from a
    // later place its grains end there; a new chain of grains begins on the first mark at or
    // after offset whose position is final. A part played from notes starts so at a note that
    // rises from silence, which then sounds the same wherever the host's blocks begin.
    // Several calls for one block, in order, start it afresh at each place (see
    // ShifterRestarts).
    void startAfreshAt (int offset, int silentFrom = 0) noexcept { pendingRestarts.add (offset, silentFrom); }

    void setPitchShiftingMode (int mode) noexcept { pitchShiftingMode.store (mode, std::memory_order_relaxed); }
    int getPitchShiftingMode() const noexcept { return pitchShiftingMode.load (std::memory_order_relaxed); }
    void setKey (int pitchClass) noexcept { key.store (pitchClass, std::memory_order_relaxed); }
    void setCorrectionAmount (float amount) noexcept { correctionAmount.store (amount, std::memory_order_relaxed); }
    // [any thread] The scale's degrees in semitones above the key. Degrees are pitch classes:
    // each is rounded to a whole semitone and taken modulo 12, and the set is stored as one
    // 12-bit mask, so a reader never sees half of one scale and half of another.
    void setScale (const float* degrees, int numDegrees) noexcept;
    uint32_t getScaleMask() const noexcept { return scaleMask.load (std::memory_order_relaxed); }

    // [audio thread] This slot's output for a channel after its last render (null for a
    // channel it was not prepared for).
    const float* getChannelOutput (int channel) const noexcept;

    // [audio thread] State read by the kernel's read-outs and by tests.
    int getIndex() const noexcept { return index; }
    const std::vector<Grain>& getGrains() const noexcept { return scheduler.getGrains(); }
    double getNextOutputPosition() const noexcept { return scheduler.getNextOutputPosition(); }
    double getCurrentOutputPeriod() const noexcept { return scheduler.getCurrentOutputPeriod(); }
    float getCorrectionTarget() const noexcept { return scheduler.getCorrectionTarget(); }

private:
    bool renderGrains (const ShifterBlock& block, int channel, const Settings* settings) noexcept;
    // Runs the tone control over the samples before the block's last restart, restarting
    // it at each; returns where the rest begins.
    int toneUpToRestarts (float* samples, int numSamples, int channel, const PostProcessParameters& parameters) noexcept;

    int index;
    int numChannels = ProcessBlock::defaultNumChannels;
    std::atomic<bool> enabled{ true };
    std::atomic<int> pitchShiftingMode{ transposeMode };
    std::atomic<uint32_t> scaleMask;
    std::atomic<int> key{ 0 };
    std::atomic<float> correctionAmount{ 0.0f };
    std::atomic<bool> needsReset{ false };
    // The switch taken at the start of a block.
    bool blockEnabled = true;
    int pendingAge = 0;
    // Where the next block starts afresh (startAfreshAt), and where the current one does.
    ShifterRestarts pendingRestarts;
    ShifterRestarts blockRestarts;
    GrainScheduler scheduler;
    GrainLevels levels;
    GrainRenderer renderer;
    PartLimiter limiter;
    // Work buffers of the host's longest block when the slot belongs to a kernel.
    std::vector<WorkBuffer> channelBuffers;
    std::unique_ptr<PostProcess> postProcess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterPSOLAVoice)
};

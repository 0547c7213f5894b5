#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/psola/GrainRenderer.h"
#include "engine/psola/PartLevelling.h"
#include "engine/psola/PitchShifterRecords.h"
#include "engine/psola/RealTimePulse.h"
#include "engine/psola/ScaleCorrection.h"
#include "engine/psola/ShifterGrain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// One output part of the PSOLA shifter: turns the shifter's pitch marks into grains at its
// own output period (Transpose follows the input at an interval, Flatten holds a note, both
// optionally pulled to the scale), overlap-adds them and runs its own post-processing.
// Grains start at fractional output positions and read their source between samples, so the
// output period is exact rather than rounded. Grains come from a pool sized at
// construction, so scheduling never allocates.
template <typename PostProcessParameters, typename PostProcess>
class PitchShifterPSOLAVoice final : public MultiChannelProcessBlock<PitchShifterPSOLAVoiceParameters<PostProcessParameters>>
{
public:
    using Settings = PitchShifterPSOLAVoiceParameters<PostProcessParameters>;

    enum PitchShiftingMode
    {
        transposeMode = 0,
        flattenMode = 1
    };

    using Grain = ShifterGrain;

    // No output period is shorter than this.
    static constexpr double minimumOutputPeriod = 6.0;
    // Nor longer than this (about 1.4 s at 48 kHz), which only absurd settings reach.
    static constexpr double maximumOutputPeriod = 1 << 16;
    // Grains alive at once: one block of grains at the shortest period, plus the few that
    // still overlap the block start.
    static constexpr size_t grainCapacity = ProcessBlock::maxBlockSize / static_cast<size_t> (minimumOutputPeriod) + 16;
    static constexpr int pitchClasses = 12;

    // Marks below this note are unvoiced: their grains copy the source unchanged.
    static constexpr float lowestVoicedPitch = 36.0f;

    // Where a grain's source lies relative to its output: a grain that starts at output
    // position c reads its source from a mark near c - sourceLag, and at unity ratio exactly
    // there. In real-time mode the grain reads the source a few samples behind its output.
    static constexpr int realTimeSourceLag = RealTimePulse::sourceLag;
    // The delay of a part at unity ratio in real-time mode.
    static constexpr int realTimeLatency = realTimeSourceLag + PostProcess::shortestDelay;

    // Off real-time mode a grain takes the mark nearest to half the longest voiced period
    // before its output. The chosen mark then always lies before the end of the current
    // block, where marks are final (later ones are laid again with the next block's pitch),
    // so grains at unity ratio stay exactly on their marks while the pitch moves. The
    // source is read correspondingly closer to the current input.
    static int analysedSourceLagFor (double sampleRate) noexcept;

    // [message thread] grainBuffer and windowBuffer are scratch shared by all slots of one
    // shifter, as long as the longest block at least (see useScratch).
    PitchShifterPSOLAVoice (int index, float* grainBuffer, float* windowBuffer);
    ~PitchShifterPSOLAVoice() override;

    // [message thread] Prepares the post-processing, sizes the per-channel outputs and the
    // windows for blocks of at most newMaximumBlockSize samples and asks for a reset at the
    // next block. The shared scratch then holds at least that many floats.
    void prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize);
    // [message thread] As above, for blocks of any length up to maxBlockSize.
    void prepare (int newNumChannels, double newSampleRate) override { prepare (newNumChannels, newSampleRate, ProcessBlock::maxBlockSize); }
    // [message thread] Hands over the scratch shared by the slots of one shifter.
    void useScratch (float* sharedGrainBuffer, float* sharedWindowBuffer) noexcept { renderer.useScratch (sharedGrainBuffer, sharedWindowBuffer); }
    // [audio thread] Drops every grain and clears the post-processing.
    void reset() override;
    // [audio thread] Does nothing: the shifter drives the slot through beginBlock,
    // scheduleGrains and renderChannel.
    void process (float*, unsigned, unsigned, const Settings&) noexcept override {}

    // [audio thread] Starts a block of numSamples at the first channel processed: moves the
    // grains on by the block before, drops the finished ones, runs a requested reset and takes
    // the settings other threads write (switch, mode, key, scale, correction) for the whole
    // block.
    void beginBlock (int numSamples) noexcept;

    using Source = ShifterSource;

    // [audio thread] Makes this block's grains from the marks; called once per block from
    // the shifter's analysis (channel 0), after beginBlock and before any channel is rendered.
    // With a source given, overlapping grains are levelled against it.
    void scheduleGrains (int numSamples, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN, Source source = {}) noexcept;

    // [audio thread] Renders this slot's grains for one channel and adds the result into
    // output. readBase[p] is source position p; the samples readBase[-baseOffset] to
    // readBase[readableSpan - 1] exist, and a grain reads silence outside them.
    void renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept;

    // The post-processing passes several slots share.
    using SharedPasses = typename PostProcess::SharedPasses;

    // [audio thread] renderChannel in two halves, so that the shifter can run the first stage
    // of every slot's post-processing side by side: beginChannel renders the grains and
    // queues that stage on passes, and returns whether the slot renders at all; after
    // passes.filter(), finishChannel (only where beginChannel returned true) completes the
    // post-processing and adds the result into output. Together they give exactly
    // renderChannel's output.
    bool beginChannel (SharedPasses& passes, const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept;
    void finishChannel (float* output, int numSamples, int channel, const Settings* settings) noexcept;

    // [audio thread] The output period in samples for a grain made at block position c from
    // a voiced mark of period sourcePeriod.
    double targetPeriod (const Settings& settings, double sourcePeriod, double c) noexcept;

    // [audio thread] The scale correction in semitones for a note x at block position c,
    // with the scale, key and amount of the current block; aims the correction at the
    // nearest scale note when that changed.
    float scaleCorrection (float x, const Settings& settings, double c) noexcept;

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
    // Several calls for one block, in order, start it afresh at each place; past
    // maxFreshStarts further ones are left out.
    void startAfreshAt (int offset, int silentFrom = 0) noexcept
    {
        if (numFreshStarts >= freshStarts.size())
            return;

        const auto from = numFreshStarts > 0 ? freshStarts[numFreshStarts - 1].offset : 0;
        const auto at = std::max (offset, from);
        freshStarts[numFreshStarts++] = { at, std::clamp (silentFrom, from, at) };
    }

    static constexpr size_t maxFreshStarts = 32;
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
    const std::vector<Grain>& getGrains() const noexcept { return grains; }
    double getNextOutputPosition() const noexcept { return nextOutputPosition; }
    double getCurrentOutputPeriod() const noexcept { return currentOutputPeriod; }
    float getCorrectionTarget() const noexcept { return correction.getTarget(); }

private:
    // The settings other threads write, as taken at the start of a block.
    struct BlockState
    {
        bool enabled = true;
        int mode = transposeMode;
        int key = 0;
        uint32_t scaleMask = 0;
        float correctionAmount = 0.0f;
    };

    void makeGrain (const PitchMark& mark, double c, double outputPeriod, const Settings& settings, int twoN, bool realTime, const Source& source) noexcept;
    size_t chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, double c, bool realTime) const noexcept;
    bool startChain (const std::vector<PitchMark>& marks, double& c, bool realTime, int numSamples) const noexcept;
    double makeGrains (double c, double end, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN, const Source& source) noexcept;
    void endChain() noexcept;
    int sourceLag (bool realTime) const noexcept { return realTime ? realTimeSourceLag : analysedSourceLag; }
    void age (int numSamples) noexcept;
    void removeFinishedGrains() noexcept;
    bool renderGrains (const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept;
    // Whether a voiced grain at c in real-time mode lies above its source, to be spaced by the
    // followed period.
    bool spacedByFollowedPeriod (const Settings& settings, double c) const noexcept;
    // Runs the tone control over the samples before the block's last restart, restarting
    // it at each; returns where the rest begins.
    int toneUpToRestarts (float* samples, int numSamples, int channel, const PostProcessParameters& parameters) noexcept;

    int index;
    std::atomic<bool> enabled{ true };
    std::atomic<int> pitchShiftingMode{ transposeMode };
    std::atomic<uint32_t> scaleMask;
    std::atomic<int> key{ 0 };
    std::atomic<float> correctionAmount{ 0.0f };
    std::atomic<bool> needsReset{ false };
    BlockState block;
    int analysedSourceLag = analysedSourceLagFor (ProcessBlock::defaultSampleRate);
    int pendingAge = 0;
    double nextOutputPosition = 0.0;
    std::vector<Grain> grains;
    double currentOutputPeriod = 200.0;
    bool hasLastGrain = false;
    // Whether grains have been made since the last reset; the first of a chain is placed on a mark.
    bool chainStarted = false;
    // Where the next block starts afresh (startAfreshAt), each with where it fell silent
    // before; in the current block, the restarts inside it.
    struct FreshStart
    {
        int offset = 0;
        int silentFrom = 0;
    };

    std::array<FreshStart, maxFreshStarts> freshStarts{};
    size_t numFreshStarts = 0;
    std::array<FreshStart, maxFreshStarts> chainRestarts{};
    size_t numChainRestarts = 0;
    // The grains of a chain that ends inside the current block, those before the count at
    // the front, stop where the part starts afresh, as a reset would have dropped them.
    struct GrainCut
    {
        size_t grains = 0;
        int at = 0;
    };

    std::array<GrainCut, maxFreshStarts> grainCuts{};
    size_t numGrainCuts = 0;
    // A chain started afresh waits for a mark whose place is final, one laid in an earlier
    // block or the current one, never a provisional one that the next block lays again.
    bool chainWaitsForFinalMark = false;
    ScaleCorrection correction;
    RealTimePulse pulse;
    GrainRenderer renderer;
    PartLevelling levelling;
    // Work buffers of the host's longest block when the slot belongs to a kernel.
    std::vector<WorkBuffer> channelBuffers;
    std::unique_ptr<PostProcess> postProcess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterPSOLAVoice)
};

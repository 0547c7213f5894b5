#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/psola/PitchShifterRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One output part of the PSOLA shifter: turns the shifter's pitch marks into grains at its
// own output period (Transpose follows the input at an interval, Flatten holds a note, both
// optionally pulled to the scale), overlap-adds them and runs its own post-processing.
// Grains come from a pool sized at construction, so scheduling never allocates.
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

    // One windowed piece of the source, placed at its output position.
    struct Grain
    {
        bool voiced = false;
        int32_t sourcePosition = 0;   // block-relative first source sample (the mark's position)
        int32_t sourcePeriod = 0;     // the mark's period
        int32_t outputPosition = 0;   // block-relative first output sample
        int32_t outputPeriod = 0;     // distance to the next grain's start
        int32_t nextOutputPeriod = 0; // the next grain's outputPeriod once it is made
        float formantRatio = 1.0f;    // source read speed inside the grain
        int32_t stereoOffset = 0;     // channel time offset; its sign selects the delayed side
        int32_t progress = 0;         // samples already rendered

        // The rising half of the window.
        int32_t risingLength() const noexcept { return std::min (outputPeriod, sourcePeriod); }
        // The falling half of the window.
        int32_t fallingLength() const noexcept { return std::min (nextOutputPeriod, sourcePeriod); }
        int32_t length() const noexcept { return risingLength() + fallingLength(); }
        // Samples of the grain that fall into a block of numSamples.
        int32_t countIn (int numSamples) const noexcept
        {
            const auto count = std::max (0, std::min (numSamples, length() - progress));
            return outputPosition > 0 ? std::min (count, numSamples - outputPosition) : count;
        }
    };

    // No output period is shorter than this.
    static constexpr int minimumOutputPeriod = 6;
    // Nor longer than this (about 1.4 s at 48 kHz), which only absurd settings reach.
    static constexpr int maximumOutputPeriod = 1 << 16;
    // Grains alive at once: one block of grains at the shortest period, plus the few that
    // still overlap the block start.
    static constexpr size_t grainCapacity = ProcessBlock::maxBlockSize / minimumOutputPeriod + 16;
    static constexpr int pitchClasses = 12;

    // [message thread] grainBuffer and windowBuffer are scratch of maxBlockSize floats shared
    // by all slots of one shifter.
    PitchShifterPSOLAVoice (int index, float* grainBuffer, float* windowBuffer);
    ~PitchShifterPSOLAVoice() override;

    // [message thread] Prepares the post-processing, sizes the per-channel outputs and asks
    // for a reset at the next render.
    void prepare (int newNumChannels, double newSampleRate) override;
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

    // [audio thread] Makes this block's grains from the marks; called once per block from
    // the shifter's analysis (channel 0), after beginBlock and before any channel is rendered.
    void scheduleGrains (int numSamples, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN) noexcept;

    // [audio thread] Renders this slot's grains for one channel and adds the result into
    // output. readBase[p] is source position p; the samples readBase[-baseOffset] to
    // readBase[readableSpan - 1] exist, and a grain reads silence outside them.
    void renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept;

    // [audio thread] The output period in samples for a grain made at block sample c from
    // a voiced mark of period sourcePeriod.
    int targetPeriod (const Settings& settings, int sourcePeriod, int c) noexcept;

    // [audio thread] The scale correction in semitones for a note x at block position c,
    // with the scale, key and amount of the current block; aims the correction at the
    // nearest scale note when that changed.
    float scaleCorrection (float x, const Settings& settings, double c) noexcept;

    // [any thread] Settings the kernel writes from its parameter reactions; the slot takes
    // them at the start of the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void requestReset() noexcept { needsReset.store (true, std::memory_order_relaxed); }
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
    int getNextOutputPosition() const noexcept { return nextOutputPosition; }
    int getCurrentOutputPeriod() const noexcept { return currentOutputPeriod; }
    float getCorrectionTarget() const noexcept { return correctionTarget; }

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

    void makeGrain (bool voiced, int sourcePosition, int c, int sourcePeriod, int outputPeriod, const Settings& settings, int twoN) noexcept;
    size_t chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, int c, bool realTime) const noexcept;
    void removeFinishedGrains() noexcept;
    void age (int numSamples) noexcept;
    void advanceCorrection (double c) noexcept;
    void aimCorrection (float target, double length) noexcept;
    void renderGrain (const Grain& grain, const float* readBase, float* destination, int numSamples, int channel, bool realTime, int readableSpan, int baseOffset) noexcept;
    void fillWindow (const Grain& grain, int count) noexcept;

    int index;
    std::atomic<bool> enabled{ true };
    int nextOutputPosition = 0;
    std::atomic<int> pitchShiftingMode{ transposeMode };
    std::atomic<uint32_t> scaleMask;
    std::atomic<int> key{ 0 };
    std::atomic<float> correctionAmount{ 0.0f };
    std::atomic<bool> needsReset{ false };
    BlockState block;
    int pendingAge = 0;
    std::vector<Grain> grains;
    int currentOutputPeriod = 200;
    bool hasLastGrain = false;

    // The scale correction glides linearly to its target, evaluated at each grain's
    // position on the block timeline.
    float correctionTarget = 0.0f;
    double correctionValue = 0.0;
    double correctionStep = 0.0;
    double correctionRemaining = 0.0;
    double correctionTime = 0.0;

    float* grainBuffer;
    float* windowBuffer;
    std::vector<std::vector<float>> channelBuffers;
    std::unique_ptr<PostProcess> postProcess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterPSOLAVoice)
};

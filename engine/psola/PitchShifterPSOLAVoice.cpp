/*
 * Runs one output part of the shifter through its block cycle. Each block, beginBlock first ages
 * the grains by the length of the block before, runs any reset, takes the block's fresh starts and
 * snapshots the settings other threads write. scheduleGrains then makes and levels the grains
 * once. Each channel is rendered either whole by renderChannel or in the split
 * beginChannel/finishChannel form. Both zero the channel buffer, overlap-add the grains and run
 * the tone control, cut at each restart. The limiter then weighs the peaks, the later
 * post-processing runs, the peaks are held, and the part is added into the caller's output.
 */
#include "engine/psola/PitchShifterPSOLAVoice.h"

#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"

#include <algorithm>

template <typename PostProcessParameters, typename PostProcess>
PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::PitchShifterPSOLAVoice (int slotIndex, float* sharedGrainBuffer, float* sharedWindowBuffer)
    : index (slotIndex)
    , scaleMask (ScaleCorrection::chromaticMask)
    , renderer (sharedGrainBuffer, sharedWindowBuffer)
    , limiter (grainCapacity)
    , postProcess (std::make_unique<PostProcess>())
{
    // Made here, so that a kernel being built sizes them with its other work buffers.
    channelBuffers.reserve (static_cast<size_t> (numChannels));

    // One work buffer per default channel; prepare trims or grows this list to the prepared
    // channel count.
    for (int channel = 0; channel < numChannels; ++channel)
        channelBuffers.emplace_back();
}

template <typename PostProcessParameters, typename PostProcess>
PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::~PitchShifterPSOLAVoice() = default;

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize)
{
    numChannels = newNumChannels;
    postProcess->prepare (newNumChannels, newSampleRate);
    scheduler.prepare (newSampleRate);
    // Clamped to [1, maxBlockSize], so a size of 0 still gives one-sample buffers and anything
    // above the engine's largest block is capped there.
    const auto blockLength = static_cast<size_t> (std::clamp (newMaximumBlockSize, 1, ProcessBlock::maxBlockSize));
    // For a 512-sample block this asks the renderer for 2 * 512 + grainCapacity samples of room.
    renderer.prepare (2 * blockLength + grainCapacity);

    levels.prepare (newSampleRate);
    limiter.prepare (newSampleRate, blockLength, postProcess->getDelayCapacity());

    // std::max keeps a negative channel count from trimming by a wrapped size; it drops every
    // buffer instead.
    while (channelBuffers.size() > static_cast<size_t> (std::max (newNumChannels, 0)))
        channelBuffers.pop_back();

    while (channelBuffers.size() < static_cast<size_t> (newNumChannels))
        channelBuffers.emplace_back();

    // The reset itself runs on the audio thread at the next beginBlock, not here.
    needsReset.store (true, std::memory_order_relaxed);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::reset()
{
    postProcess->reset();
    scheduler.reset();
    levels.reset();
    limiter.reset();
    renderer.reset();
    // Dropping the pending age keeps the next beginBlock from ageing the fresh state by a block it
    // never took part in.
    pendingAge = 0;
    needsReset.store (false, std::memory_order_relaxed);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::setScale (const float* degrees, int numDegrees) noexcept
{
    scaleMask.store (ScaleCorrection::maskOf (degrees, numDegrees), std::memory_order_relaxed);
}

template <typename PostProcessParameters, typename PostProcess>
const float* PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::getChannelOutput (int channel) const noexcept
{
    // A channel outside the prepared range gives null rather than a buffer.
    if (channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return nullptr;

    return channelBuffers[static_cast<size_t> (channel)].data.get();
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::beginBlock (int numSamples) noexcept
{
    // The block before has been rendered on every channel that was processed; only now do
    // its grains move on, so that no channel count can keep them from ageing.
    if (pendingAge > 0)
    {
        // pendingAge holds the length of the block before, set at the end of the last beginBlock;
        // all three followers move on by the same count.
        scheduler.age (pendingAge);
        levels.age (pendingAge);
        limiter.age (pendingAge);
        pendingAge = 0;
    }

    scheduler.beginBlock();

    // A requested reset runs after the ageing, so it clears state that has already moved on.
    if (needsReset.load (std::memory_order_relaxed))
        reset();

    limiter.beginBlock();
    // The starts queued for this block apply once: they are copied, and the queue is cleared for
    // the next block.
    blockRestarts = pendingRestarts;
    pendingRestarts.clear();

    // Silent since the block began, the slot drops all it held at once; a restart later in
    // the block ends the chain where the silence began and starts the next one (see
    // GrainScheduler::schedule), and the levels are followed afresh from the note that rises
    // rather than from wherever the block holding it began (see PartLimiter).
    if (blockRestarts.startsAfresh())
    {
        reset();
        scheduler.startAfreshAt (blockRestarts[0].offset);
    }

    scheduler.removeFinishedGrains();

    // Settings are read once per block, so every channel of the block renders with the same
    // switch, mode, key, scale and correction.
    blockEnabled = enabled.load (std::memory_order_relaxed);
    scheduler.setBlockSettings (pitchShiftingMode.load (std::memory_order_relaxed), { key.load (std::memory_order_relaxed), scaleMask.load (std::memory_order_relaxed), correctionAmount.load (std::memory_order_relaxed) });
    renderer.beginBlock();
    // This block's length is stored; its grains move on only at the next beginBlock, after every
    // channel has rendered.
    pendingAge = numSamples;
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::scheduleGrains (const ShifterBlock& block, const Settings& settings, const std::vector<PitchMark>& marks) noexcept
{
    // Set before the enabled check, so the limiter's levelling state follows the block's source
    // even while the slot is switched off.
    limiter.setLevelled (block.source.samples != nullptr);

    if (! blockEnabled)
        return;

    scheduler.schedule (block, blockRestarts, settings, marks);
    levels.levelMade (scheduler.getGrains(), scheduler.getFirstMade(), block);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::renderChannel (const ShifterBlock& block, float* output, int channel, const Settings* settings) noexcept
{
    // A disabled slot, missing settings or unprepared channel leaves output untouched.
    if (! renderGrains (block, channel, settings))
        return;

    const auto numSamples = block.numSamples;
    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
    postProcess->processTone (destination + from, static_cast<unsigned> (numSamples - from), static_cast<unsigned> (channel), settings->postProcess);
    // Peaks are weighed on the toned signal before the later post-processing, then held on its
    // result.
    limiter.weighPeaks (destination, numSamples, blockRestarts);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    limiter.holdPeaks (destination, numSamples, settings->postProcess.delay);
    VectorOps::add (output, destination, output, static_cast<size_t> (numSamples));
}

template <typename PostProcessParameters, typename PostProcess>
bool PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::beginChannel (SharedPasses& passes, const ShifterBlock& block, int channel, const Settings* settings) noexcept
{
    if (! renderGrains (block, channel, settings))
        return false;

    const auto numSamples = block.numSamples;
    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
    // Only the part after the last restart is queued on the shared passes; the parts before it
    // were toned here already.
    postProcess->beginProcess (passes, destination + from, static_cast<unsigned> (numSamples - from), static_cast<unsigned> (channel), settings->postProcess);
    return true;
}

template <typename PostProcessParameters, typename PostProcess>
int PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::toneUpToRestarts (float* samples, int numSamples, int channel, const PostProcessParameters& parameters) noexcept
{
    // A part started afresh inside the block takes nothing of the chain before through its
    // tone control either, as a reset would have cleared it: the tone control runs up to
    // each restart and starts again from rest there.
    auto from = 0;

    const auto* cuts = scheduler.getCuts();

    // With cuts at 100 and 300 in a 512-sample block, tone runs over 0–100, restarts, runs over
    // 100–300, restarts, and 300 is returned for the caller to tone 300–512. The clamp keeps each
    // span from going negative or past the block when a cut lies behind the last one or beyond the
    // end.
    for (size_t i = 0; i < scheduler.getNumCuts(); ++i)
    {
        const auto at = std::clamp (cuts[i].at, from, numSamples);
        postProcess->processTone (samples + from, static_cast<unsigned> (at - from), static_cast<unsigned> (channel), parameters);
        postProcess->restartTone (static_cast<unsigned> (channel));
        from = at;
    }

    return from;
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::finishChannel (float* output, int numSamples, int channel, const Settings* settings) noexcept
{
    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    // Completes the tone stage queued by beginChannel; the limiter and later post-processing then
    // run in the same order as in renderChannel.
    postProcess->finishTone (static_cast<unsigned> (channel));
    limiter.weighPeaks (destination, numSamples, blockRestarts);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    limiter.holdPeaks (destination, numSamples, settings->postProcess.delay);
    VectorOps::add (output, destination, output, static_cast<size_t> (numSamples));
}

template <typename PostProcessParameters, typename PostProcess>
bool PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::renderGrains (const ShifterBlock& block, int channel, const Settings* settings) noexcept
{
    if (! blockEnabled || settings == nullptr || channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return false;

    const auto numSamples = block.numSamples;
    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    // Cleared first, so the buffer holds only this block's render for this channel.
    VectorOps::zero (destination, static_cast<size_t> (numSamples));
    // Read before this channel's render, so it still shows whether any channel has rendered since
    // the renderer's block began.
    const auto firstChannel = ! renderer.windowsWorkedOut();
    const auto& grains = scheduler.getGrains();
    renderer.render (grains, scheduler.getCuts(), scheduler.getNumCuts(), levels, block, destination, channel, numChannels);

    // The limiter follows the block on the first channel rendered: where the grains sounding
    // in it begin, in order, for the power hold, how far behind where the part sounds the
    // source each reads it, and the source.
    if (firstChannel)
    {
        limiter.clearGrainStarts();
        // How far behind its output position, in this mode, a grain reads its source.
        const auto soundsAt = scheduler.sourceLag (block.realTime);

        if (limiter.isLevelled())
            GrainRenderer::forEachSounding (grains, scheduler.getCuts(), scheduler.getNumCuts(), numSamples, [this, soundsAt] (const ShifterGrain& grain, const GrainRenderer::Span& span)
                                            { limiter.addGrainStart (span.first, grain.outputPeriod, grain.sourcePeriod, grain.outputPosition - grain.sourcePosition - soundsAt); });

        // Runs even when the part is not levelled, taking the block's source, the lag and the
        // restarts.
        limiter.followSource (block, soundsAt, blockRestarts);
    }

    return true;
}

// Emits the template's definitions in this translation unit for the one pairing of parameters and
// post-processing built here.
template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;

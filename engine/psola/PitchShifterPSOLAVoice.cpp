#include "engine/psola/PitchShifterPSOLAVoice.h"

#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"

#include <algorithm>

template <typename PostProcessParameters, typename PostProcess>
PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::PitchShifterPSOLAVoice (int slotIndex, float* sharedGrainBuffer, float* sharedWindowBuffer)
    : index (slotIndex)
    , scaleMask (ScaleCorrection::chromaticMask)
    , levelling (grainCapacity)
    , renderer (sharedGrainBuffer, sharedWindowBuffer)
    , postProcess (std::make_unique<PostProcess>())
{
    // Made here, so that a kernel being built sizes them with its other work buffers.
    channelBuffers.reserve (static_cast<size_t> (this->numChannels));

    for (int channel = 0; channel < this->numChannels; ++channel)
        channelBuffers.emplace_back();
}

template <typename PostProcessParameters, typename PostProcess>
PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::~PitchShifterPSOLAVoice() = default;

template <typename PostProcessParameters, typename PostProcess>
int PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::analysedSourceLagFor (double sampleRate) noexcept
{
    return GrainScheduler::analysedSourceLagFor (sampleRate);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    postProcess->prepare (newNumChannels, newSampleRate);
    scheduler.prepare (newSampleRate);
    const auto blockLength = static_cast<size_t> (std::clamp (newMaximumBlockSize, 1, ProcessBlock::maxBlockSize));
    renderer.prepare (2 * blockLength + grainCapacity);

    levelling.prepare (newSampleRate, blockLength, postProcess->getDelayCapacity());

    while (channelBuffers.size() > static_cast<size_t> (std::max (newNumChannels, 0)))
        channelBuffers.pop_back();

    while (channelBuffers.size() < static_cast<size_t> (newNumChannels))
        channelBuffers.emplace_back();

    needsReset.store (true, std::memory_order_relaxed);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::reset()
{
    postProcess->reset();
    scheduler.reset();
    levelling.reset();
    renderer.reset();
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
        scheduler.age (pendingAge);
        levelling.age (pendingAge);
        pendingAge = 0;
    }

    scheduler.beginBlock();

    if (needsReset.load (std::memory_order_relaxed))
        reset();

    // Silent since the block began, the slot drops all it held at once; a restart later in
    // the block ends the chain where the silence began and starts the next one.
    levelling.beginBlock();

    for (size_t i = 0; i < numFreshStarts; ++i)
    {
        // The levels are followed afresh from the note that rises, rather than from wherever
        // the block holding it began.
        levelling.restartAt (freshStarts[i].offset);

        if (i == 0 && freshStarts[i].silentFrom == 0)
        {
            reset();
            scheduler.startAfreshAt (freshStarts[i].offset);
        }
        else
        {
            scheduler.restartInBlock (freshStarts[i].offset, freshStarts[i].silentFrom);
        }
    }

    numFreshStarts = 0;
    scheduler.removeFinishedGrains();

    block.enabled = enabled.load (std::memory_order_relaxed);
    scheduler.setBlockSettings (pitchShiftingMode.load (std::memory_order_relaxed), { key.load (std::memory_order_relaxed), scaleMask.load (std::memory_order_relaxed), correctionAmount.load (std::memory_order_relaxed) });
    renderer.beginBlock();
    pendingAge = numSamples;
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::scheduleGrains (int numSamples, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int analysisWindow, Source source) noexcept
{
    levelling.setLevelled (source.samples != nullptr);

    if (block.enabled)
        scheduler.schedule (numSamples, settings, marks, realTime, analysisWindow, source, levelling);
}

template <typename PostProcessParameters, typename PostProcess>
double PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::targetPeriod (const Settings& settings, double sourcePeriod, double c) noexcept
{
    return scheduler.targetPeriod (settings, sourcePeriod, c);
}

template <typename PostProcessParameters, typename PostProcess>
float PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::scaleCorrection (float x, const Settings& settings, double c) noexcept
{
    return scheduler.scaleCorrection (x, settings, c);
}

template <typename PostProcessParameters, typename PostProcess>
void PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! renderGrains (readBase, numSamples, channel, settings, realTime, readableSpan, baseOffset))
        return;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
    postProcess->processTone (destination + from, static_cast<unsigned> (numSamples - from), static_cast<unsigned> (channel), settings->postProcess);
    levelling.weighPeaks (destination, numSamples);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    levelling.holdPeaks (destination, numSamples, settings->postProcess.delay);
    VectorOps::add (output, destination, output, static_cast<size_t> (numSamples));
}

template <typename PostProcessParameters, typename PostProcess>
bool PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::beginChannel (SharedPasses& passes, const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! renderGrains (readBase, numSamples, channel, settings, realTime, readableSpan, baseOffset))
        return false;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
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
    postProcess->finishTone (static_cast<unsigned> (channel));
    levelling.weighPeaks (destination, numSamples);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    levelling.holdPeaks (destination, numSamples, settings->postProcess.delay);
    VectorOps::add (output, destination, output, static_cast<size_t> (numSamples));
}

template <typename PostProcessParameters, typename PostProcess>
bool PitchShifterPSOLAVoice<PostProcessParameters, PostProcess>::renderGrains (const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! block.enabled || settings == nullptr || channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return false;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    VectorOps::zero (destination, static_cast<size_t> (numSamples));
    size_t windowOffset = 0;

    // Where the grains sounding in this block begin, in order, for the power hold.
    const auto weighing = ! renderer.windowsWorkedOut() && levelling.isLevelled();
    levelling.clearGrainStarts();

    const auto* cuts = scheduler.getCuts();
    const auto numCuts = scheduler.getNumCuts();
    size_t index = 0;
    size_t cut = 0;

    for (auto& grain : scheduler.getGrains())
    {
        auto span = GrainRenderer::spanInBlock (grain, numSamples);

        // A grain of a chain that ended inside the block stops where the part starts afresh.
        while (cut < numCuts && index >= cuts[cut].grains)
            ++cut;

        if (cut < numCuts)
            span.count = std::clamp (cuts[cut].at - span.first, 0, span.count);

        ++index;

        if (span.count > 0)
        {
            renderer.render (grain, span, renderer.windowFor (grain, span, windowOffset), readBase, destination, channel, this->numChannels, realTime, readableSpan, baseOffset);

            if (weighing)
                levelling.addGrainStart (span.first, grain.outputPeriod, grain.sourcePeriod);
        }
    }

    if (! renderer.windowsWorkedOut())
        levelling.followSource (readBase, numSamples, realTime, realTime ? scheduler.sourceLag (realTime) : 0, scheduler.sourceLag (realTime), readableSpan, baseOffset);

    renderer.finishFirstChannel();
    return true;
}

template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;

#include "engine/psola/PitchShifterPSOLAVoice.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/GrainOffset.h"
#include "engine/psola/SineSquaredRamp.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <type_traits>

namespace
{
constexpr double halfPi = juce::MathConstants<double>::halfPi;
constexpr double semitonesPerOctave = 12.0;
constexpr float stereoOffsetScale = 0.5f;
// In real-time mode a grain may take a mark up to this much later than its source lag
// allows, so that rounding cannot push it off the mark it lies on.
constexpr double realTimeMarkSlack = 1.0;
// A part set no further above the voice than this, in semitones, sounds the voice's own pitch
// and keeps to the marks.
constexpr double nearestFollowedInterval = 0.5;

// A period limited to [shortest, longest]; a period that is not a number keeps the fallback.
double clampedPeriod (double period, double fallback, double shortest, double longest) noexcept
{
    if (std::isnan (period))
        return std::max (fallback, 1.0);

    return std::clamp (period, shortest, longest);
}

} // namespace

using ShifterTime::floorToLong;
using ShifterTime::onGrid;
using ShifterTime::tieTolerance;

template <typename PP, typename Post>
PitchShifterPSOLAVoice<PP, Post>::PitchShifterPSOLAVoice (int slotIndex, float* sharedGrainBuffer, float* sharedWindowBuffer)
    : index (slotIndex)
    , scaleMask (ScaleCorrection::chromaticMask)
    , renderer (sharedGrainBuffer, sharedWindowBuffer)
    , levelling (grainCapacity)
    , postProcess (std::make_unique<Post>())
{
    grains.reserve (grainCapacity);
    // Made here, so that a kernel being built sizes them with its other work buffers.
    channelBuffers.reserve (static_cast<size_t> (this->numChannels));

    for (int channel = 0; channel < this->numChannels; ++channel)
        channelBuffers.emplace_back();
}

template <typename PP, typename Post>
PitchShifterPSOLAVoice<PP, Post>::~PitchShifterPSOLAVoice() = default;

template <typename PP, typename Post>
int PitchShifterPSOLAVoice<PP, Post>::analysedSourceLagFor (double sampleRate) noexcept
{
    return static_cast<int> (std::ceil (0.5 * sampleRate / noteToFrequency (lowestVoicedPitch)));
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    analysedSourceLag = analysedSourceLagFor (newSampleRate);
    postProcess->prepare (newNumChannels, newSampleRate);
    correction.prepare (newSampleRate);
    pulse.prepare (newSampleRate);
    const auto blockLength = static_cast<size_t> (std::clamp (newMaximumBlockSize, 1, ProcessBlock::maxBlockSize));
    renderer.prepare (2 * blockLength + grainCapacity);

    levelling.prepare (newSampleRate, blockLength, postProcess->getDelayCapacity());

    while (channelBuffers.size() > static_cast<size_t> (std::max (newNumChannels, 0)))
        channelBuffers.pop_back();

    while (channelBuffers.size() < static_cast<size_t> (newNumChannels))
        channelBuffers.emplace_back();

    needsReset.store (true, std::memory_order_relaxed);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::reset()
{
    postProcess->reset();
    nextOutputPosition = 0.0;
    hasLastGrain = false;
    chainStarted = false;
    chainWaitsForFinalMark = false;
    pulse.reset();
    levelling.reset();
    grains.clear();
    numGrainCuts = 0;
    pendingAge = 0;
    correction.restartTimeline();
    needsReset.store (false, std::memory_order_relaxed);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::setScale (const float* degrees, int numDegrees) noexcept
{
    scaleMask.store (ScaleCorrection::maskOf (degrees, numDegrees), std::memory_order_relaxed);
}

template <typename PP, typename Post>
const float* PitchShifterPSOLAVoice<PP, Post>::getChannelOutput (int channel) const noexcept
{
    if (channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return nullptr;

    return channelBuffers[static_cast<size_t> (channel)].data.get();
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::beginBlock (int numSamples) noexcept
{
    // The block before has been rendered on every channel that was processed; only now do
    // its grains move on, so that no channel count can keep them from ageing.
    age (pendingAge);

    // Grains cut off in the block before sound no further.
    if (numGrainCuts > 0)
    {
        grains.erase (grains.begin(), grains.begin() + static_cast<std::ptrdiff_t> (std::min (grainCuts[numGrainCuts - 1].grains, grains.size())));
        numGrainCuts = 0;
    }

    if (needsReset.load (std::memory_order_relaxed))
        reset();

    // Silent since the block began, the slot drops all it held at once; a restart later in
    // the block ends the chain where the silence began and starts the next one.
    numChainRestarts = 0;
    levelling.beginBlock();

    for (size_t i = 0; i < numFreshStarts; ++i)
    {
        // The levels are followed afresh from the note that rises, rather than from wherever
        // the block holding it began.
        levelling.restartAt (freshStarts[i].offset);

        if (i == 0 && freshStarts[i].silentFrom == 0)
        {
            reset();
            nextOutputPosition = freshStarts[i].offset;
            chainWaitsForFinalMark = true;
        }
        else
        {
            chainRestarts[numChainRestarts++] = freshStarts[i];
        }
    }

    numFreshStarts = 0;

    removeFinishedGrains();

    block.enabled = enabled.load (std::memory_order_relaxed);
    block.mode = pitchShiftingMode.load (std::memory_order_relaxed);
    block.key = key.load (std::memory_order_relaxed);
    block.scaleMask = scaleMask.load (std::memory_order_relaxed);
    block.correctionAmount = correctionAmount.load (std::memory_order_relaxed);
    renderer.beginBlock();
    pendingAge = numSamples;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::age (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (auto& grain : grains)
    {
        grain.sourcePosition -= numSamples;
        grain.outputPosition -= numSamples;
    }

    nextOutputPosition = std::max (nextOutputPosition - numSamples, 0.0);
    correction.age (numSamples);
    pulse.age (numSamples);
    levelling.age (numSamples);
    pendingAge = 0;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::removeFinishedGrains() noexcept
{
    if (hasLastGrain && grains.back().endPosition() <= 0.0)
        hasLastGrain = false;

    grains.erase (std::remove_if (grains.begin(), grains.end(), [] (const Grain& grain)
                                  { return grain.endPosition() <= 0.0; }),
                  grains.end());
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::scheduleGrains (int numSamples, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN, Source source) noexcept
{
    levelling.setLevelled (source.samples != nullptr);

    if (! block.enabled || marks.empty())
        return;

    auto c = nextOutputPosition;

    // A part that falls silent inside the block and starts afresh later in it makes its
    // grains up to the silence, then a new chain, as if it had stopped in between.
    for (size_t i = 0; i < numChainRestarts; ++i)
    {
        if (chainStarted || startChain (marks, c, realTime, numSamples))
        {
            chainStarted = true;
            makeGrains (c, chainRestarts[i].silentFrom, settings, marks, realTime, twoN, source);
        }

        grainCuts[numGrainCuts++] = { grains.size(), chainRestarts[i].offset };
        endChain();
        c = chainRestarts[i].offset;
        chainWaitsForFinalMark = true;
    }

    numChainRestarts = 0;

    // A new chain starts on a mark, so that at unity ratio every grain lies exactly
    // sourceLag after its mark and the part's delay is the one reported.
    if (! chainStarted && ! startChain (marks, c, realTime, numSamples))
    {
        nextOutputPosition = c;
        return;
    }

    chainStarted = true;
    chainWaitsForFinalMark = false;
    nextOutputPosition = makeGrains (c, numSamples, settings, marks, realTime, twoN, source);
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::makeGrains (double c, double end, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN, const Source& source) noexcept
{
    size_t lastAtOrBefore = 0;

    while (c < end)
    {
        auto mark = marks[chooseMark (marks, lastAtOrBefore, c, realTime)];

        // In real-time mode a grain above the voice is cut on its pulse, so the part sounds at
        // the period its grains are spaced by: the voice's as it is now, not the marks'.
        if (realTime && mark.voiced && spacedByFollowedPeriod (settings, c))
            mark.period = pulse.periodAbout (c, mark.period, source);

        // Output positions step on the fine grid, where they add up without rounding: a
        // grain's place between samples is then the same wherever blocks begin, and the
        // weighing and windows worked out from it never round one way in one block and the
        // other way in another.
        const auto period = onGrid (mark.voiced ? targetPeriod (settings, mark.period, c) : mark.period);
        currentOutputPeriod = period;
        makeGrain (mark, c, period, settings, twoN, realTime, source);
        c += period;
    }

    return c;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::endChain() noexcept
{
    // The grains made keep sounding out; the next chain neither joins them nor takes their level.
    hasLastGrain = false;
    chainStarted = false;
    pulse.reset();
    levelling.endChain();
}

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::startChain (const std::vector<PitchMark>& marks, double& c, bool realTime, int numSamples) const noexcept
{
    const auto lag = static_cast<double> (sourceLag (realTime));

    // A part started afresh by a note begins at the note's own sample, its first grain read
    // from the mark before it: waiting for the next mark would start it up to a period late,
    // later the lower the voice. Its pitch is the note's, so no grain needs to sit on a mark.
    if (chainWaitsForFinalMark && ! marks.empty() && marks.front().position + lag <= c)
        return true;

    for (const auto& mark : marks)
    {
        if (mark.position + lag >= c)
        {
            if (chainWaitsForFinalMark && mark.position >= numSamples)
                return false;

            c = onGrid (mark.position) + lag; // on the grid the output steps on
            return true;
        }
    }

    return false;
}

template <typename PP, typename Post>
size_t PitchShifterPSOLAVoice<PP, Post>::chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, double c, bool realTime) const noexcept
{
    // In real-time mode the grain takes the last mark whose source has fully arrived.
    const auto wanted = c - sourceLag (realTime) + (realTime ? realTimeMarkSlack : 0.0);

    // Output positions only grow within a block, so the search resumes where it stopped.
    while (lastAtOrBefore + 1 < marks.size() && marks[lastAtOrBefore + 1].position <= wanted)
        ++lastAtOrBefore;

    const auto chosen = lastAtOrBefore;

    // Reading behind the analysis, the slot may take a later mark: it is already known.
    if (! realTime && chosen + 1 < marks.size())
    {
        const auto distance = std::abs (marks[chosen].position - wanted);
        const auto nextDistance = std::abs (marks[chosen + 1].position - wanted);

        // Positions carry rounding that differs with where blocks begin; an output period
        // of exactly half the source period puts the wanted place halfway between marks,
        // and there the earlier mark must win for any block.
        if (nextDistance < distance - tieTolerance)
            return chosen + 1;
    }

    return chosen;
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::targetPeriod (const Settings& settings, double sourcePeriod, double c) noexcept
{
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto fine = settings.fine.at (at);
    const auto pitch = settings.pitch.at (at);

    if (block.mode == transposeMode)
    {
        const auto sourceNote = frequencyToNote (static_cast<float> (this->sampleRate / sourcePeriod));
        const auto correction = scaleCorrection (sourceNote + pitch, settings, c);
        const auto ratio = std::exp2 (static_cast<double> (correction + pitch + fine) / semitonesPerOctave);
        return clampedPeriod (sourcePeriod / ratio, sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    if (block.mode == flattenMode)
    {
        const auto correction = scaleCorrection (pitch, settings, c);
        const auto frequency = noteToFrequency (correction + pitch + fine);
        const auto period = frequency > 0.0f ? this->sampleRate / frequency : std::numeric_limits<double>::infinity();
        return clampedPeriod (period, sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    return minimumOutputPeriod;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::scaleCorrection (float x, const Settings& settings, double c) noexcept
{
    return correction.correctionFor (x, { block.key, block.scaleMask, block.correctionAmount }, settings.quantizeSpeed, c);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::makeGrain (const PitchMark& mark, double c, double outputPeriod, const Settings& settings, int twoN, bool realTime, const Source& source) noexcept
{
    Grain grain;
    grain.voiced = mark.voiced;
    grain.sourcePosition = mark.position;
    grain.sourcePeriod = mark.period;
    grain.outputPosition = c;
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto stereoOffset = [&mark, &settings, at]
    {
        const auto offset = static_cast<float> (mark.period) * settings.stereo.at (at) * stereoOffsetScale;
        return std::isnan (offset) ? 0.0f : std::clamp (offset, -static_cast<float> (maximumOutputPeriod), static_cast<float> (maximumOutputPeriod));
    };

    if (mark.voiced)
    {
        // A raised formant reads back at most the analysis length.
        const auto limit = static_cast<float> (twoN / (2.0 * mark.period));
        const auto ratio = std::min (std::exp2 (settings.formant.at (at) / static_cast<float> (semitonesPerOctave)), limit);
        grain.formantRatio = ratio > 0.0f ? ratio : 1.0f;
        grain.stereoOffset = stereoOffset();
        grain.outputPeriod = outputPeriod;
        grain.nextOutputPeriod = outputPeriod;

        // Behind the analysis the marks sit on the pulses of the waveform, one period apart:
        // a grain that rises over less than a period starts that much later, so that its
        // window peaks on the next mark's pulse and overlapping grains add up rather than
        // cancel. At unity it starts on its mark. In real-time mode the source past the
        // mark has not all arrived.
        if (! realTime)
            grain.sourcePosition += mark.period - grain.risingLength();
        else if (grain.outputPeriod < grain.sourcePeriod && grain.outputPeriod >= RealTimePulse::shortestPulsedShare * grain.sourcePeriod)
            grain.sourcePosition = pulse.pulsePosition (grain, source);

        if (source.samples != nullptr)
        {
            grain.shedsOffset = true;
            grain.levelOffset = GrainOffset::weigh (grain, 0.0, 1.0f, source.samples, source.first, source.last, realTime);
        }
    }
    else
    {
        grain.outputPeriod = mark.period;
        grain.nextOutputPeriod = mark.period;
    }

    // The pool is sized for a block of the shortest periods; past it grains are dropped.
    if (grains.size() >= grainCapacity)
        return;

    // The grain before falls over the new grain's rise when it starts falling where this one
    // starts, unless it lies below its source and has begun to fall already.
    auto* last = hasLastGrain ? &grains.back() : nullptr;

    if (last != nullptr && last->outputPeriod <= last->sourcePeriod)
        last->nextOutputPeriod = grain.outputPeriod;

    levelling.levelGrain (grain, last, source, realTime);
    grains.push_back (grain);
    hasLastGrain = true;
}

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::spacedByFollowedPeriod (const Settings& settings, double c) const noexcept
{
    // Whether the grain lies above its source, from the interval and the correction as they
    // stand, without moving the correction on. A part set at the voice's own pitch, moved only
    // by the correction, keeps to the marks: its correction is worked out from the pitch they
    // hold, and spaced by them the part lands on the scale's note, where spaced by the voice
    // as it is now it would sound the correction's glide behind a voice that drifts.
    if (block.mode != transposeMode)
        return false;

    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto interval = static_cast<double> (settings.pitch.at (at) + settings.fine.at (at));
    const auto semitones = interval + correction.getGlideValue() * static_cast<double> (block.correctionAmount);
    return interval > nearestFollowedInterval && semitones > 0.0 && std::exp2 (-semitones / semitonesPerOctave) >= RealTimePulse::shortestPulsedShare;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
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

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::beginChannel (SharedPasses& passes, const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! renderGrains (readBase, numSamples, channel, settings, realTime, readableSpan, baseOffset))
        return false;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
    postProcess->beginProcess (passes, destination + from, static_cast<unsigned> (numSamples - from), static_cast<unsigned> (channel), settings->postProcess);
    return true;
}

template <typename PP, typename Post>
int PitchShifterPSOLAVoice<PP, Post>::toneUpToRestarts (float* samples, int numSamples, int channel, const PP& parameters) noexcept
{
    // A part started afresh inside the block takes nothing of the chain before through its
    // tone control either, as a reset would have cleared it: the tone control runs up to
    // each restart and starts again from rest there.
    auto from = 0;

    for (size_t i = 0; i < numGrainCuts; ++i)
    {
        const auto at = std::clamp (grainCuts[i].at, from, numSamples);
        postProcess->processTone (samples + from, static_cast<unsigned> (at - from), static_cast<unsigned> (channel), parameters);
        postProcess->restartTone (static_cast<unsigned> (channel));
        from = at;
    }

    return from;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::finishChannel (float* output, int numSamples, int channel, const Settings* settings) noexcept
{
    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    postProcess->finishTone (static_cast<unsigned> (channel));
    levelling.weighPeaks (destination, numSamples);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    levelling.holdPeaks (destination, numSamples, settings->postProcess.delay);
    VectorOps::add (output, destination, output, static_cast<size_t> (numSamples));
}

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::renderGrains (const float* readBase, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! block.enabled || settings == nullptr || channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return false;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    VectorOps::zero (destination, static_cast<size_t> (numSamples));
    size_t windowOffset = 0;

    // Where the grains sounding in this block begin, in order, for the power hold.
    const auto weighing = ! renderer.windowsWorkedOut() && levelling.isLevelled();
    levelling.clearGrainStarts();

    size_t index = 0;
    size_t cut = 0;

    for (auto& grain : grains)
    {
        auto span = GrainRenderer::spanInBlock (grain, numSamples);

        while (cut < numGrainCuts && index >= grainCuts[cut].grains)
            ++cut;

        if (cut < numGrainCuts)
            span.count = std::clamp (grainCuts[cut].at - span.first, 0, span.count);

        ++index;

        if (span.count > 0)
        {
            renderer.render (grain, span, renderer.windowFor (grain, span, windowOffset), readBase, destination, channel, this->numChannels, realTime, readableSpan, baseOffset);

            if (weighing)
                levelling.addGrainStart (span.first, grain.outputPeriod, grain.sourcePeriod);
        }
    }

    if (! renderer.windowsWorkedOut())
        levelling.followSource (readBase, numSamples, realTime, realTime ? sourceLag (realTime) : 0, sourceLag (realTime), readableSpan, baseOffset);

    renderer.finishFirstChannel();
    return true;
}

template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;

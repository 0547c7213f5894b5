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

// Samples of an overlap weighed to level it, the most it is raised or lowered, and how long
// the levelling takes to follow. The probes lie no further apart than every other sample:
// sparser, they sample a voice's upper partials too coarsely, and on a steady low voice the
// pair's power and the source's come out wrong by a couple of decibels, the same way grain
// after grain, so the following never averages it out.
constexpr double overlapProbes = 16.0;
constexpr double widestOverlapStride = 2.0;
constexpr double largestOverlapGain = 2.0;
constexpr double overlapSeconds = 0.08;
// In real-time mode the marks keep to the pitch alone, so where they fall on the waveform
// drifts whenever the voice moves, and with it how deeply overlapping grains cancel: the
// levelling follows within a few grains and reaches further. An octave above a sawtooth,
// grains whose edges fall on its pulses leave a pair some 10 dB below the source.
constexpr double realTimeLargestOverlapGain = 4.5;
constexpr double realTimeOverlapSeconds = 0.01;
// Below its source: the most a grain is raised or lowered, and the stretch of output one grain
// is raised to fill at most when it is shorter than that.
constexpr double largestBelowGain = 4.0;
constexpr double belowSpreadSeconds = 0.02;
// A part's power against its source's, followed over a few milliseconds: how far above it
// may stand before it is held down (2 dB).
constexpr double largestPartPowerRatio = 1.5848931924611136;
// A part's peaks against the source's recent peak: how far above it they may reach (7 dB).
constexpr double largestPartPeakRatio = 2.2387211385683394;
// A grain below its source is raised to keep the source's power over the gaps it leaves, and
// so crests above the source's peak by the square root of its output period over the
// source's; its peak may reach that far above the source's recent peak, and this much more
// (2 dB), up to the ceiling above.
constexpr double belowPeakMargin = 1.2589254117941673;

// A period limited to [shortest, longest]; a period that is not a number keeps the fallback.
double clampedPeriod (double period, double fallback, double shortest, double longest) noexcept
{
    if (std::isnan (period))
        return std::max (fallback, 1.0);

    return std::clamp (period, shortest, longest);
}

// Sets the entries of a ring whose size is a power of two for the times [from, to), a stretch
// no longer than the ring, in at most two runs.
void fillRing (std::vector<float>& ring, int64_t from, int64_t to, float value) noexcept
{
    if (to <= from || ring.empty())
        return;

    const auto size = static_cast<int64_t> (ring.size());
    const auto first = from & (size - 1);
    const auto count = std::min (to - from, size);
    const auto run = std::min (count, size - first);
    std::fill_n (ring.begin() + first, run, value);
    std::fill_n (ring.begin(), count - run, value);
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
    , postProcess (std::make_unique<Post>())
{
    grains.reserve (grainCapacity);
    holdKnots.resize (grainCapacity);
    holdKnotSpans.resize (grainCapacity);
    holdKnotSourceSpans.resize (grainCapacity);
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

    // Buffers of another length are replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (peakCeilings.size() != blockLength)
        std::vector<float> (blockLength, 0.0f).swap (peakCeilings);

    // The targets of a block and a slope's reach before it; the gains of the longest delay
    // and a block.
    const auto targetsLength = juce::nextPowerOfTwo (static_cast<int> (blockLength) + 4 * limiterReach);
    const auto gainsLength = juce::nextPowerOfTwo (postProcess->getDelayCapacity() + static_cast<int> (blockLength) + 4 * limiterReach);

    if (limiterTargets.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterTargets);

    if (limiterGains.size() != static_cast<size_t> (gainsLength))
        std::vector<float> (static_cast<size_t> (gainsLength), 1.0f).swap (limiterGains);

    if (limiterSmoothed.size() != static_cast<size_t> (gainsLength))
        std::vector<float> (static_cast<size_t> (gainsLength), 1.0f).swap (limiterSmoothed);

    // Gains kept from before are written again before they count as one.
    gainsAtOneFrom = limiterTime;
    smoothedAtOneFrom = limiterTime;

    // Running totals of the part's power and the source's sum and power by piece, as far back
    // as the longest span the hold weighs, and a block.
    const auto piecesLength = static_cast<size_t> (juce::nextPowerOfTwo ((static_cast<int> (std::ceil (longestPartFollowSeconds * newSampleRate)) + static_cast<int> (blockLength)) / static_cast<int> (holdPiece) + 4));

    for (auto* prefix : { &partPrefix, &sourceSumPrefix, &sourceSquaresPrefix, &alignedSumPrefix, &alignedSquaresPrefix })
        if (prefix->size() != piecesLength)
            std::vector<double> (piecesLength, 0.0).swap (*prefix);

    const auto weightOver = [newSampleRate] (double seconds)
    { return 1.0 - std::exp (-1.0 / (seconds * newSampleRate)); };
    shortestPartFollow = partFollowSeconds * newSampleRate;
    longestPartFollow = longestPartFollowSeconds * newSampleRate;
    pieceOffsetWeight = 1.0 - std::pow (1.0 - weightOver (offsetFollowSeconds), static_cast<double> (holdPiece));
    pieceSamplePeakDecay = std::pow (1.0 - weightOver (sourcePeakSeconds), static_cast<double> (holdPiece));

    sourcePeakSpan = sourcePeakSeconds * newSampleRate;
    restartLevels();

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
    lastGrainVoiced = false;
    lastPeakGain = 1.0f;
    chainStarted = false;
    chainWaitsForFinalMark = false;
    overlapPrimed = false;
    overlapMixed = 0.0;
    overlapPower = 0.0;
    pulse.reset();
    restartLevels();
    restartPowerHold();
    restartSourcePeak();
    crossingRatio = 1.0;
    restartLimiter();
    grains.clear();
    numGrainCuts = 0;
    pendingAge = 0;
    correction.restartTimeline();
    needsReset.store (false, std::memory_order_relaxed);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartLevels() noexcept
{
    sourceMean = 0.0;
    sourceSamplePeak = 0.0;
    pieceRunningPeak = 0.0f;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartPowerHold() noexcept
{
    // Nothing before now is weighed; the piece under way starts again from nothing.
    levelsFrom = limiterTime;
    restartPartSums();
    restartSourceSums();
    heldSpan = 0.0f;
    heldSourceSpan = 0.0f;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartPartSums() noexcept
{
    // The running totals start from nothing too, so that what is weighed after a restart
    // comes out the same to the last bit whatever came before it.
    powerHold = 1.0f;
    partPieceSums.take();
    partTotal = 0.0;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartSourceSums() noexcept
{
    sourcePieceSums.take();
    alignedPieceSums.take();
    sourceSumTotal = 0.0;
    sourceSquaresTotal = 0.0;
    alignedSumTotal = 0.0;
    alignedSquaresTotal = 0.0;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartLimiter() noexcept
{
    // What the part held before is dropped with its delay line, so older gains no longer
    // meet any sound; the targets a slope's reach back are read again, and hold nothing.
    if (! limiterTargets.empty())
    {
        const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);

        for (auto t = limiterTime - limiterReach; t < limiterTime; ++t)
            limiterTargets[static_cast<size_t> (t & mask)] = 1.0f;
    }

    if (! limiterGains.empty())
    {
        const auto mask = static_cast<int64_t> (limiterGains.size() - 1);

        for (auto t = limiterTime - limiterReach - 2 * limiterSmoothing; t < limiterTime - limiterReach; ++t)
            limiterGains[static_cast<size_t> (t & mask)] = 1.0f;
    }

    limiterRising = 1.0f;
    limiterFinal = limiterTime - limiterReach;
    lastLimited = std::numeric_limits<int64_t>::min() / 2;

    // The gains go on from here, past times never written while the part rested: what the
    // rings hold there counts as one only once written again, or an old gain would come back.
    gainsAtOneFrom = limiterFinal;
    smoothedAtOneFrom = limiterFinal - limiterSmoothing;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::restartSourcePeak() noexcept
{
    sourcePeak = 0.0;
    sourcePeakEnd = -std::numeric_limits<double>::infinity();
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
    numLevelRestarts = 0;

    for (size_t i = 0; i < numFreshStarts; ++i)
    {
        // The levels are followed afresh from the note that rises, rather than from wherever
        // the block holding it began.
        levelRestarts[numLevelRestarts++] = freshStarts[i].offset;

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
    peaksWeighed = false;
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
    sourcePeakEnd -= numSamples;
    limiterTime += numSamples;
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
    levelled = source.samples != nullptr;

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
    lastGrainVoiced = false;
    lastPeakGain = 1.0f;
    chainStarted = false;
    overlapPrimed = false;
    overlapMixed = 0.0;
    overlapPower = 0.0;
    crossingRatio = 1.0;
    pulse.reset();
    restartSourcePeak();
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
    // starts. One whose rise is shorter than its output period (the part lies below its
    // source) has begun to fall before this grain is made, in whichever block that was: it
    // keeps its fall, and its level, so that the output does not depend on where blocks begin.
    const auto below = grain.voiced && grain.outputPeriod > grain.sourcePeriod;

    if (hasLastGrain && grains.back().outputPeriod <= grains.back().sourcePeriod)
    {
        auto& before = grains.back();
        before.nextOutputPeriod = grain.outputPeriod;

        // The pair moves together from the level the grain before peaks at to the new grain's
        // own, so that the levelling glides from grain to grain rather than steps.
        grain.startGain = before.peakGain;

        if (before.voiced && grain.voiced)
            grain.peakGain = below ? belowGain (&before, grain, source, realTime) : overlapGain (before, grain, source, realTime);

        grain.endGain = grain.peakGain;
        before.endGain = grain.peakGain;
    }
    else if (below)
    {
        // The grain before has begun to fall at its own level and keeps it; this one rises
        // from that level to its own. Whether the grain before is still sounding depends on
        // where blocks begin, so its level is kept apart from it.
        const auto* before = hasLastGrain && grains.back().voiced ? &grains.back() : nullptr;
        grain.peakGain = belowGain (before, grain, source, realTime);
        grain.startGain = lastGrainVoiced ? lastPeakGain : grain.peakGain;
        grain.endGain = grain.peakGain;
    }
    else if (lastGrainVoiced && grain.voiced)
    {
        grain.startGain = lastPeakGain;
        grain.peakGain = heldOverlapGain (realTime);
        grain.endGain = grain.peakGain;
    }

    // Grains that cross fade into each other sum to less than the larger of them, and
    // cancelling pairs, which their level lifts, much less: their crossing's peak is weighed
    // against the sources' with the level.
    if (grain.voiced)
        grain.peakGuard = peakGuardFor (grain, source, realTime, below ? 1.0 : crossingRatio);

    lastGrainVoiced = grain.voiced;
    lastPeakGain = grain.peakGain;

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
float PitchShifterPSOLAVoice<PP, Post>::peakGuardFor (const Grain& grain, const Source& source, bool realTime, double crossing) noexcept
{
    // A level that fills in what overlapping grains cancel, or the gaps of a part below its
    // source, could lift a grain whose source is loud well above anything the voice holds.
    // The grain's own peak, at the highest level it is rendered at, is kept under a ceiling
    // above the source's recent peak, by a factor over the whole grain that its window fades
    // in and out: the part's crests keep their shape. Behind the analysis the grain's own
    // stretch has arrived; in real-time mode the stretch of the same length before it stands
    // for it. Both are read at whole samples, so the factor is the same for any block.
    if (source.samples == nullptr)
        return 1.0f;

    const auto reach = static_cast<long> (std::ceil (grain.length() * static_cast<double> (grain.formantRatio)));
    const auto start = floorToLong (grain.sourcePosition);
    const auto from = std::max<long> (realTime ? start - reach : start, source.first);
    const auto to = std::min<long> (realTime ? start : start + reach, source.last);

    if (to < from)
        return 1.0f;

    // Without its offset the grain's peak lies no higher than the source's plus the offset.
    const auto offset = grain.shedsOffset ? std::abs (grain.levelOffset) : 0.0f;
    const auto grainPeak = static_cast<double> (VectorOps::findMaximumAbsolute (source.samples + from, static_cast<size_t> (to - from + 1)) + offset);
    followSourcePeak (grainPeak, static_cast<double> (to));
    const auto level = static_cast<double> (std::max (grain.startGain, grain.peakGain)) * grainPeak * std::clamp (crossing, 0.0, 1.0);
    const auto ceiling = peakRatioFor (grain) * sourcePeak;
    return level > ceiling ? static_cast<float> (ceiling / level) : 1.0f;
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::peakRatioFor (const Grain& grain) noexcept
{
    // Just below the voice's pitch, as a corrected voice often is, the grains overlap nearly
    // whole, yet are levelled as grains below their source; where two pulses meet in their
    // crossing, a level raised for gaps the grains barely leave would lift the pair's crest
    // well above anything the voice holds.
    const auto spread = grain.outputPeriod / grain.sourcePeriod;

    if (! (spread > 1.0))
        return largestPartPeakRatio;

    return std::min (belowPeakMargin * std::sqrt (spread), largestPartPeakRatio);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::followSourcePeak (double grainPeak, double at) noexcept
{
    // The grains read the source stretch by stretch: its recent peak is the largest of theirs,
    // each falling away with the distance from it.
    const auto distance = at - sourcePeakEnd;
    sourcePeak = distance >= 0.0 ? sourcePeak * std::exp (-distance / sourcePeakSpan) : sourcePeak;
    sourcePeak = std::max (sourcePeak, grainPeak);
    sourcePeakEnd = std::max (sourcePeakEnd, at);
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::overlapGain (const Grain& before, const Grain& after, const Source& source, bool realTime) noexcept
{
    // Where a grain rises over the fall of the one before, the two carry the source from
    // places a period apart less an output period; on a voice whose formants do not repeat
    // over that distance they partly cancel, on others they add up. The pair is levelled to
    // the power of the source over a period.
    const auto length = after.risingLength();

    // What cannot be weighed keeps the level the overlaps have had, rather than dropping to
    // one for a grain.
    if (source.samples == nullptr || length != before.fallingLength() || length < 1.0)
        return heldOverlapGain (realTime);

    // In real-time mode the source the pair crosses over has not all arrived when the grain
    // is made; the same crossing a source period earlier has, and on a voice that repeats
    // over a period it weighs the same. A grain reads behind its output and rises over no
    // more than that period, so everything weighed lies behind the current input.
    double mixed = 0.0, carried = 0.0, crossing = 1.0;

    if (! weighOverlap (before, after, source, realTime, realTime ? after.sourcePeriod : 0.0, mixed, carried, crossing))
        return heldOverlapGain (realTime);

    crossingRatio = crossing;

    // In real-time mode what is weighed lies a period back, and at an onset it may hold the
    // silence before it: the levelling starts from the source's own level and moves from
    // there, rather than taking the first weighing whole.
    if (realTime && ! overlapPrimed)
    {
        overlapMixed = carried;
        overlapPower = carried;
        overlapPrimed = true;
    }

    // Both are followed over some milliseconds rather than taken grain by grain: a few
    // samples of one overlap say little about a tone's power, and a level that changed
    // sharply from grain to grain would add partials of its own.
    const auto seconds = realTime ? realTimeOverlapSeconds : overlapSeconds;
    const auto weight = overlapPrimed ? std::min (after.outputPeriod / (seconds * this->sampleRate), 1.0) : 1.0;
    overlapPrimed = true;
    overlapMixed += weight * (mixed - overlapMixed);
    overlapPower += weight * (carried - overlapPower);
    return heldOverlapGain (realTime);
}

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::weighOverlap (const Grain& before, const Grain& after, const Source& source, bool realTime, double lookBack, double& mixed, double& carried, double& crossing) const noexcept
{
    const auto length = after.risingLength();
    const auto stride = std::clamp (std::floor (length / overlapProbes), 1.0, widestOverlapStride);
    const auto afterStart = after.sourcePosition - lookBack;
    const auto beforeStart = before.sourcePosition + before.outputPeriod - lookBack;
    // The source period that ends where the grain peaks: any whole period carries the
    // source's power, and at unity it is the very stretch the grain rises over.
    const auto periodStart = afterStart + length - after.sourcePeriod;
    const auto periodStep = after.sourcePeriod / length;
    // Each grain is heard without its offset, and the part's tone control takes the source's
    // own out of what the pair is held against, so neither counts as power.
    const auto afterOffset = after.shedsOffset ? static_cast<double> (after.levelOffset) : 0.0;
    const auto beforeOffset = before.shedsOffset ? static_cast<double> (before.levelOffset) : 0.0;
    double carriedSum = 0.0, mixedPeak = 0.0, sourcePeakHere = 0.0;
    mixed = 0.0;
    carried = 0.0;
    // In real-time mode the marks fall anywhere between samples, so the probes read between
    // them too: taken at the sample before, what they weigh would move with where the
    // marks fall on the sample grid, and the level with it.
    const long reachPast = realTime ? 1 : 0;
    // The probes lie a whole stride apart, so the pair's two readings move by whole samples
    // from probe to probe and keep where they fall between samples; the source period's do
    // not. Every reading moves on from probe to probe, so the first and last probes bound them.
    const auto first = 0.5 * stride;
    const auto probes = std::max (static_cast<int> (std::ceil ((length - first) / stride)), 0);

    if (probes == 0)
        return false;

    const auto last = first + (probes - 1) * stride;
    const auto p = floorToLong (afterStart + first);
    const auto q = floorToLong (beforeStart + first);

    if (std::min ({ p, q, floorToLong (periodStart + first * periodStep) }) < source.first || std::max ({ floorToLong (afterStart + last), floorToLong (beforeStart + last), floorToLong (periodStart + last * periodStep) }) + reachPast > source.last)
        return false;

    const auto wholeStride = static_cast<long> (stride);
    const auto afterFraction = realTime ? afterStart + first - static_cast<double> (p) : 0.0;
    const auto beforeFraction = realTime ? beforeStart + first - static_cast<double> (q) : 0.0;
    const auto* samples = source.samples;
    // The rising window sin^2 = (1 - cos)/2, its cosine stepped by a rotation.
    const auto step = juce::MathConstants<double>::pi * stride / length;
    const auto twiceStepCosine = 2.0 * std::cos (step);
    auto cosine = std::cos (0.5 * step);
    auto previousCosine = std::cos (-0.5 * step);

    const auto weigh = [&] (auto interpolated)
    {
        const auto read = [samples] (long whole, double fraction)
        {
            const auto x = static_cast<double> (samples[whole]);

            if constexpr (! decltype (interpolated)::value)
                return x;
            else
                return x + fraction * (static_cast<double> (samples[whole + 1]) - x);
        };

        for (int k = 0; k < probes; ++k)
        {
            const auto t = first + k * stride;
            const auto at = periodStart + t * periodStep;
            const auto r = floorToLong (at);
            const auto w = 0.5 * (1.0 - cosine);
            const auto nextCosine = twiceStepCosine * cosine - previousCosine;
            previousCosine = cosine;
            cosine = nextCosine;
            const auto a = read (p + k * wholeStride, afterFraction) - afterOffset;
            const auto b = read (q + k * wholeStride, beforeFraction) - beforeOffset;
            const auto y = w * a + (1.0 - w) * b;
            mixed += y * y;
            mixedPeak = std::max (mixedPeak, std::abs (y));
            sourcePeakHere = std::max ({ sourcePeakHere, std::abs (a), std::abs (b) });
            const auto x = read (r, at - static_cast<double> (r));
            carried += x * x;
            carriedSum += x;
        }
    };

    if (realTime)
        weigh (std::true_type{});
    else
        weigh (std::false_type{});

    mixed /= probes;
    carried /= probes;

    carried = std::max (carried - (carriedSum / probes) * (carriedSum / probes), 0.0);
    crossing = sourcePeakHere > 0.0 ? mixedPeak / sourcePeakHere : 1.0;
    return true;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::heldOverlapGain (bool realTime) const noexcept
{
    if (! overlapPrimed || ! (overlapMixed > 0.0) || ! (overlapPower > 0.0))
        return 1.0f;

    const auto largest = realTime ? realTimeLargestOverlapGain : largestOverlapGain;
    return static_cast<float> (std::clamp (std::sqrt (overlapPower / overlapMixed), 1.0 / largest, largest));
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::belowGain (const Grain* before, const Grain& after, const Source& source, bool realTime) noexcept
{
    // Below its source a part's grains, two source periods long, start further apart than
    // they rise: they overlap less than at the source's pitch, or leave gaps, and what
    // overlaps comes from places too far apart to add up as one waveform. Each grain is
    // levelled to keep the source's power: its output over the span it stands for, with the
    // fall of the grain before, is weighed against the source over a period. In real-time
    // mode the same span whole source periods earlier is weighed, where it has all arrived.
    const auto lookBack = realTime ? after.sourcePeriod * std::ceil (after.length() / after.sourcePeriod) : 0.0;
    double mixed = 0.0, carried = 0.0;

    if (source.samples == nullptr || ! weighBelow (before, after, source, lookBack, mixed, carried))
        return heldBelowGain (after);

    const auto seconds = realTime ? realTimeOverlapSeconds : overlapSeconds;
    const auto weight = overlapPrimed ? std::min (after.outputPeriod / (seconds * this->sampleRate), 1.0) : 1.0;
    overlapPrimed = true;
    overlapMixed += weight * (mixed - overlapMixed);
    overlapPower += weight * (carried - overlapPower);
    return heldBelowGain (after);
}

template <typename PP, typename Post>
bool PitchShifterPSOLAVoice<PP, Post>::weighBelow (const Grain* before, const Grain& after, const Source& source, double lookBack, double& mixed, double& carried) const noexcept
{
    const auto span = std::min (after.outputPeriod, after.length());

    if (! (span >= 1.0) || ! (after.sourcePeriod >= 1.0))
        return false;

    // Every sample of the span is weighed, and every sample of a whole source period: a few
    // dozen probes scattered over a low part's long period meet a voice's pulses, or miss them,
    // by where the grain falls on the waveform, and the level they give stands decibels off.
    // Each grain's source is read from a whole sample on the grid the render uses, plus a
    // time of the grain's own, so that the weighing is the same whichever block it falls in.
    const auto startOf = [lookBack] (const Grain& grain, double offset, long& whole, float& fraction)
    {
        const auto start = onGrid (onGrid (grain.sourcePosition) - onGrid (lookBack)) + offset;
        const auto floored = std::floor (start);
        whole = static_cast<long> (floored);
        fraction = static_cast<float> (start - floored);
    };
    const auto within = [&source] (long from, int count)
    { return from >= source.first && from + count <= source.last; };

    const auto count = static_cast<int> (std::ceil (span - 0.5));
    const auto afterRising = after.risingLength();
    const auto afterFalling = after.fallingLength();
    long afterWhole = 0, beforeWhole = 0, periodWhole = 0;
    float afterFraction = 0.0f, beforeFraction = 0.0f, periodFraction = 0.0f;
    startOf (after, 0.5, afterWhole, afterFraction);
    const auto periodCount = static_cast<int> (std::ceil (after.sourcePeriod - 0.5));
    // The grain before sounds into the span only while it falls.
    auto beforeCount = 0;

    if (before != nullptr)
    {
        beforeCount = static_cast<int> (std::clamp (std::ceil (before->length() - before->outputPeriod - 0.5), 0.0, static_cast<double> (count)));
        startOf (*before, before->outputPeriod + 0.5, beforeWhole, beforeFraction);
    }

    if (! within (afterWhole, count) || (beforeCount > 0 && ! within (beforeWhole, beforeCount)))
        return false;

    const auto afterOffset = after.shedsOffset ? after.levelOffset : 0.0f;
    const auto beforeOffset = before != nullptr && before->shedsOffset ? before->levelOffset : 0.0f;
    const auto risingStep = static_cast<float> (halfPi / afterRising);
    const auto fallingStep = static_cast<float> (halfPi / afterFalling);
    const auto risingCount = std::clamp (static_cast<int> (std::ceil (afterRising - 0.5)), 0, count);
    const auto beforeStep = before != nullptr ? static_cast<float> (halfPi / before->fallingLength()) : 0.0f;
    const auto beforeStart = before != nullptr ? static_cast<float> (halfPi + (before->outputPeriod - before->risingLength() + 0.5) * halfPi / before->fallingLength()) : 0.0f;
    const auto* samples = source.samples;
    constexpr int piece = 256;
    std::array<float, piece> window, fading;
    double energy = 0.0;
    // Where in the span the windows weigh most: what the grains carry there is what the
    // source period is weighed about.
    double weights = 0.0, moment = 0.0;

    for (int k = 0; k < count; k += piece)
    {
        const auto n = std::min (piece, count - k);
        // sin^2 over the rise, cos^2 over the fall.
        const auto rising = std::clamp (risingCount - k, 0, n);
        sineSquaredRamp (window.data(), static_cast<size_t> (rising), 0.5f * risingStep, risingStep, 1.0f, k);
        sineSquaredRamp (window.data() + rising, static_cast<size_t> (n - rising), static_cast<float> (halfPi + (0.5 - afterRising) * halfPi / afterFalling), fallingStep, 1.0f, k + rising);
        const auto* a = samples + afterWhole + k;

        for (int i = 0; i < n; ++i)
        {
            const auto w = window[static_cast<size_t> (i)];
            weights += static_cast<double> (w * w);
            moment += static_cast<double> (w * w) * (k + i);
            const auto x = a[i] + afterFraction * (a[i + 1] - a[i]);
            window[static_cast<size_t> (i)] = w * (x - afterOffset);
        }

        const auto fadingCount = std::clamp (beforeCount - k, 0, n);

        if (fadingCount > 0)
        {
            sineSquaredRamp (fading.data(), static_cast<size_t> (fadingCount), beforeStart, beforeStep, 1.0f, k);
            const auto* b = samples + beforeWhole + k;

            for (int i = 0; i < fadingCount; ++i)
            {
                const auto f = fading[static_cast<size_t> (i)];
                weights += static_cast<double> (f * f);
                moment += static_cast<double> (f * f) * (k + i);
                window[static_cast<size_t> (i)] += f * (b[i] + beforeFraction * (b[i + 1] - b[i]) - beforeOffset);
            }
        }

        const auto* y = window.data();
        energy += LaneSums::over (
                      n, [y] (int i)
                      { return y[i] * y[i]; },
                      [] (int)
                      { return 0.0f; })
                      .first;
    }

    // The source period centred where the windows weigh most: where the grain peaks when it
    // carries the span alone, earlier where the fall of the grain before carries much of it.
    // Weighed where the grain peaks, a span that mostly carries the grain before's fall would
    // be set against the source half a period later, and at a syllable's onset, against a
    // source many times louder than what the span carries.
    const auto centre = weights > 0.0 ? moment / weights : afterRising - 0.5;
    startOf (after, centre + 1.0 - 0.5 * after.sourcePeriod, periodWhole, periodFraction);

    if (! within (periodWhole, periodCount))
        return false;

    double sum = 0.0, squares = 0.0;

    for (int k = 0; k < periodCount; k += piece)
    {
        const auto n = std::min (piece, periodCount - k);
        const auto* x = samples + periodWhole + k;
        const auto value = [x, periodFraction] (int i)
        { return x[i] + periodFraction * (x[i + 1] - x[i]); };
        const auto [periodSum, periodSquares] = LaneSums::over (n, value, [&value] (int i)
                                                                { const auto v = value (i); return v * v; });
        sum += periodSum;
        squares += periodSquares;
    }

    // What a grain stands for is spread over its output period, but never over more than its
    // own length or a moment, whichever is longer: grains far apart are heard one by one, and
    // each is raised no further than to fill that, so that none stands out above the voice.
    const auto heard = heardSpan (after);
    mixed = energy * (span / count) / heard;
    const auto mean = sum / periodCount;
    carried = std::max (squares / periodCount - mean * mean, 0.0);
    return true;
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::heardSpan (const Grain& grain) const noexcept
{
    return std::min (grain.outputPeriod, std::max (grain.length(), belowSpreadSeconds * this->sampleRate));
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::heldBelowGain (const Grain& after) const noexcept
{
    if (overlapPrimed && overlapMixed > 0.0 && overlapPower > 0.0)
        return static_cast<float> (std::clamp (std::sqrt (overlapPower / overlapMixed), 1.0 / largestBelowGain, largestBelowGain));

    // Before anything is weighed: grains that do not overlap carry, on average, three
    // quarters of the source's power over their length.
    const auto heard = heardSpan (after);
    return static_cast<float> (std::clamp (std::sqrt (heard / (0.75 * std::max (after.length(), 1.0))), 1.0, largestBelowGain));
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! renderGrains (readBase, numSamples, channel, settings, realTime, readableSpan, baseOffset))
        return;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data.get();
    const auto from = toneUpToRestarts (destination, numSamples, channel, settings->postProcess);
    postProcess->processTone (destination + from, static_cast<unsigned> (numSamples - from), static_cast<unsigned> (channel), settings->postProcess);
    weighPeaks (destination, numSamples);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    holdPeaks (destination, numSamples, *settings);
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
    weighPeaks (destination, numSamples);
    postProcess->processAfterTone (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    holdPeaks (destination, numSamples, *settings);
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
    const auto weighing = ! renderer.windowsWorkedOut() && levelled;
    numHoldKnots = 0;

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

            if (weighing && numHoldKnots < holdKnots.size())
            {
                holdKnots[numHoldKnots] = span.first;
                holdKnotSpans[numHoldKnots] = static_cast<float> (grain.outputPeriod);
                holdKnotSourceSpans[numHoldKnots++] = static_cast<float> (grain.sourcePeriod);
            }
        }
    }

    if (! renderer.windowsWorkedOut())
        followLevels (readBase, numSamples, realTime, readableSpan, baseOffset);

    renderer.finishFirstChannel();
    return true;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::followLevels (const float* readBase, int numSamples, bool realTime, int readableSpan, int baseOffset) noexcept
{
    // The source as the part is held against it, on the first channel rendered, piece by
    // piece: its recent peak, for the ceiling the part's peaks are held under, and its sum and
    // power, for the power hold (see weighPeaks). Within a piece the peak is the larger of
    // the one carried into it and the piece's own so far; from piece to piece it falls away,
    // and the offset it is taken from follows the source's mean.
    //
    // Behind the analysis a part sounds the source the reading lag behind its output, and a
    // grain may read up to that lag ahead of where it sounds (it takes the nearest mark, and
    // below its source its window reaches ahead); that source has arrived, and the part's
    // peaks are held against it. Its power is weighed against the louder of the source that
    // far ahead, so that at an onset the voice the part already carries counts, and of the
    // source where the part sounds, so that at a release the part follows the voice to its
    // end rather than fading a reading lag before it. In real-time mode no grain reads ahead
    // of the source lag, where the part sounds.
    const auto lag = realTime ? sourceLag (realTime) : 0;
    const auto soundsAt = sourceLag (realTime);
    realTimeLevels = realTime;
    const auto count = static_cast<int> (std::min (static_cast<size_t> (numSamples), peakCeilings.size()));
    ceilingsFollowed = true;

    if (! levelled || sourceSumPrefix.empty())
        return;

    // After blocks the slot did not render, the weighing starts afresh: what it held last
    // was left unfinished, and the pieces since were never weighed.
    if (limiterTime != followedUpTo)
    {
        levelsFrom = std::max (levelsFrom, limiterTime);
        restartPartSums();
        restartSourceSums();
        pieceRunningPeak = 0.0f;
    }

    followedUpTo = limiterTime + count;
    const auto pieceMask = static_cast<int64_t> (sourceSumPrefix.size() - 1);
    const auto ceilingRatio = static_cast<float> (largestPartPeakRatio);
    size_t restart = 0;
    auto i = 0;

    while (i < count)
    {
        for (; restart < numLevelRestarts && levelRestarts[restart] <= i; ++restart)
        {
            if (levelRestarts[restart] == i)
            {
                restartLevels();
                restartSourceSums();
            }
        }

        const auto time = limiterTime + i;
        const auto pieceEnd = i + static_cast<int> (holdPiece - (time & (holdPiece - 1)));
        const auto end = std::min ({ count, pieceEnd, restart < numLevelRestarts ? levelRestarts[restart] : count });
        const auto n = end - i;

        // The source of the segment at a lag, silent outside the history.
        std::array<float, holdPiece> peakSegment, powerSegment;
        const auto sourceFor = [&] (int at, std::array<float, holdPiece>& segment)
        {
            const auto from = std::clamp (-baseOffset + at - i, 0, n);
            const auto to = std::clamp (readableSpan + at - i, from, n);
            const float* read = readBase + i - at;

            if (from == 0 && to == n)
                return read;

            std::fill (segment.begin(), segment.end(), 0.0f);
            std::copy (read + from, read + to, segment.begin() + from);
            return static_cast<const float*> (segment.data());
        };
        const auto* x = sourceFor (lag, peakSegment);

        sourcePieceSums.add (
            time, n, [x] (int k)
            { return x[k]; },
            [x] (int k)
            { return x[k] * x[k]; });

        if (soundsAt != lag)
        {
            const auto* sounding = sourceFor (soundsAt, powerSegment);
            alignedPieceSums.add (
                time, n, [sounding] (int k)
                { return sounding[k]; },
                [sounding] (int k)
                { return sounding[k] * sounding[k]; });
        }

        // The ceilings: the running peak in groups of eight, each group's own running peak
        // worked out apart from the carry, so that the groups overlap.
        const auto mean = static_cast<float> (sourceMean);
        const auto carried = static_cast<float> (sourceSamplePeak);
        auto running = pieceRunningPeak;
        auto* ceilings = peakCeilings.data() + i;
        auto k = 0;

        for (; k + 8 <= n; k += 8)
        {
            std::array<float, 8> group;

            for (size_t g = 0; g < 8; ++g)
                group[g] = std::abs (x[k + static_cast<int> (g)] - mean);

            for (size_t g = 1; g < 8; ++g)
                group[g] = std::max (group[g], group[g - 1]);

            const auto below = std::max (running, carried);

            for (size_t g = 0; g < 8; ++g)
                ceilings[k + static_cast<int> (g)] = ceilingRatio * std::max (group[g], below);

            running = std::max (running, group[7]);
        }

        for (; k < n; ++k)
        {
            running = std::max (running, std::abs (x[k] - mean));
            ceilings[k] = ceilingRatio * std::max (running, carried);
        }

        pieceRunningPeak = running;

        if (end == pieceEnd)
        {
            const auto piece = static_cast<size_t> ((time / holdPiece) & pieceMask);
            const auto [sourcePieceSum, sourcePieceSquares] = sourcePieceSums.take();
            sourceSumTotal += sourcePieceSum;
            sourceSquaresTotal += sourcePieceSquares;
            sourceSumPrefix[piece] = sourceSumTotal;
            sourceSquaresPrefix[piece] = sourceSquaresTotal;
            const auto [alignedPieceSum, alignedPieceSquares] = alignedPieceSums.take();
            alignedSumTotal += alignedPieceSum;
            alignedSquaresTotal += alignedPieceSquares;
            alignedSumPrefix[piece] = alignedSumTotal;
            alignedSquaresPrefix[piece] = alignedSquaresTotal;
            // An offset under the voice is no part of its peaks.
            sourceMean += pieceOffsetWeight * (sourcePieceSum / holdPiece - sourceMean);
            sourceSamplePeak = std::max (sourceSamplePeak * pieceSamplePeakDecay, static_cast<double> (running));
            pieceRunningPeak = 0.0f;
        }

        i = end;
    }
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::powerHoldAt (int64_t time, float partPeriod, float sourcePeriod) const noexcept
{
    // The part's power over whole periods of the part before `time`, against the source's over
    // whole periods of the source before it, each at least the shortest span weighed; only
    // what follows the levels' last fresh start counts. The piece at a span's far end counts
    // by the share of it the span covers.
    const auto wholePeriods = [this] (float period)
    {
        const auto p = std::max (static_cast<double> (period), 1.0);
        return std::min (p * static_cast<double> (-floorToLong (-shortestPartFollow / p)), longestPartFollow);
    };
    const auto end = time / holdPiece;
    const auto available = static_cast<double> (time - levelsFrom);
    const auto mask = static_cast<int64_t> (partPrefix.size() - 1);
    // The sum over the last `length` samples of a quantity kept as a running total by piece.
    // The totals start from nothing at the piece the weighing starts in.
    const auto firstPiece = levelsFrom / holdPiece;
    const auto sumOver = [end, mask, firstPiece] (double length, const std::vector<double>& prefix)
    {
        const auto pieces = length / holdPiece;
        const auto whole = static_cast<int64_t> (pieces);
        const auto at = [&prefix, mask, firstPiece] (int64_t k)
        { return k < firstPiece ? 0.0 : prefix[static_cast<size_t> (k & mask)]; };
        const auto edge = at (end - whole - 1);
        return at (end - 1) - edge + (pieces - static_cast<double> (whole)) * (edge - at (end - whole - 2));
    };

    const auto partLength = std::min (wholePeriods (partPeriod), available);
    const auto sourceLength = std::min (wholePeriods (sourcePeriod), available);

    if (! (partLength >= holdPiece) || ! (sourceLength >= holdPiece))
        return 1.0f;

    const auto power = sumOver (partLength, partPrefix) / partLength;
    // An offset under the voice is no power the part carries.
    const auto sourcePower = [&] (const std::vector<double>& sums, const std::vector<double>& squares)
    {
        const auto mean = sumOver (sourceLength, sums) / sourceLength;
        return std::max (sumOver (sourceLength, squares) / sourceLength - mean * mean, 0.0);
    };
    // Behind the analysis the part may carry the voice from anywhere between where it sounds
    // and the reading lag ahead: it is held against the louder of the two, so that neither a
    // syllable's onset nor its end is cut.
    const auto ahead = sourcePower (sourceSumPrefix, sourceSquaresPrefix);
    const auto allowed = largestPartPowerRatio * (realTimeLevels ? ahead : std::max (ahead, sourcePower (alignedSumPrefix, alignedSquaresPrefix)));
    return power > allowed ? static_cast<float> (std::sqrt (allowed / power)) : 1.0f;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::weighPeaks (const float* samples, int numSamples) noexcept
{
    // A grain's level is weighed before it is rendered: in real-time mode from what lies a
    // period back, where the voice moves no longer the crossing it makes, and a part that
    // starts afresh rises at a level not yet weighed. The part passes
    // through its delay line, at least the shortest delay, after this: its peaks are held
    // under a ceiling above the source's recent peak by a gain that moves ahead of them
    // within that delay, falling and rising in straight lines over a few milliseconds, never
    // at the crest itself. Here, on the first channel rendered, each sample's gain is worked
    // out: the least of the straight-line slopes down to every sample whose peak stands above
    // its ceiling.
    //
    // The same gain holds the part to its source's power. Whatever the levelling misses (a
    // voice that moves faster than the marks, a note change in real-time mode, where the
    // crossing weighed lies a period back, an onset, a part far below its source) must still
    // never stand above the voice. At the start of every piece of a few dozen samples the
    // part's power over the span before it, at least a whole period of the part and of its
    // source, is weighed against the source's over the same span; where the part stands
    // above the source by more than a little, the samples of the piece aim at the gain that
    // holds it down to it, and the slopes reach it ahead, within the delay line.
    if (! levelled || ! ceilingsFollowed || peaksWeighed || limiterGains.empty() || partPrefix.empty())
        return;

    peaksWeighed = true;
    const auto count = static_cast<int64_t> (std::min ({ static_cast<size_t> (numSamples), peakCeilings.size() }));
    const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);

    const auto pieceMask = static_cast<int64_t> (partPrefix.size() - 1);
    size_t restart = 0;
    size_t knot = 0;
    int64_t i = 0;

    while (i < count)
    {
        const auto time = limiterTime + i;

        for (; restart < numLevelRestarts && levelRestarts[restart] <= i; ++restart)
        {
            if (levelRestarts[restart] == i)
            {
                levelsFrom = time;
                restartPartSums();
            }
        }

        // The periods of the latest grain begun at or before here.
        for (; knot < numHoldKnots && holdKnots[knot] <= i; ++knot)
        {
            heldSpan = holdKnotSpans[knot];
            heldSourceSpan = holdKnotSourceSpans[knot];
        }

        // The power hold, weighed afresh at the start of every piece.
        if ((time & (holdPiece - 1)) == 0)
            powerHold = powerHoldAt (time, heldSpan, heldSourceSpan);

        const auto pieceEnd = i + (holdPiece - (time & (holdPiece - 1)));
        const auto nextKnot = knot < numHoldKnots ? static_cast<int64_t> (holdKnots[knot]) : count;
        const auto nextRestart = restart < numLevelRestarts ? static_cast<int64_t> (levelRestarts[restart]) : count;
        const auto end = std::min ({ count, pieceEnd, std::max (nextKnot, i + 1), std::max (nextRestart, i + 1) });
        const auto n = static_cast<int> (end - i);
        const auto* y = samples + i;
        const auto* ceilings = peakCeilings.data() + i;
        // A piece never wraps around the ring of targets, whose length is a whole number of
        // pieces.
        auto* targets = limiterTargets.data() + (time & mask);
        const auto hold = powerHold;

        // Without branches, so that the loop vectorises.
        auto held = 0;

        for (int k = 0; k < n; ++k)
        {
            const auto magnitude = std::abs (y[k]);
            const auto ceiling = ceilings[k];
            const auto over = static_cast<float> (magnitude > ceiling);
            // Bounded, so that a silent sample under a ceiling far above full scale gives a
            // finite factor rather than an infinity that the mask below would turn into NaN.
            const auto limited = std::min (limiterMargin * ceiling / std::max (magnitude, std::numeric_limits<float>::min()), 1.0f);
            const auto target = std::min (1.0f + over * (limited - 1.0f), hold);
            targets[k] = target;
            held += static_cast<int> (target < 1.0f);
        }

        if (held > 0)
        {
            for (int k = n - 1; k >= 0; --k)
            {
                if (targets[k] < 1.0f)
                {
                    lastLimited = time + k;
                    break;
                }
            }
        }

        partPieceSums.add (
            time, n, [y] (int k)
            { return y[k] * y[k]; },
            [] (int)
            { return 0.0f; });

        if (end == pieceEnd)
        {
            partTotal += partPieceSums.take().first;
            partPrefix[static_cast<size_t> ((time / holdPiece) & pieceMask)] = partTotal;
        }

        i = end;
    }

    // Every sample at least a slope's length behind the newest is now final.
    const auto newest = limiterTime + count - 1;
    const auto finalUpTo = newest - limiterReach;
    const auto gainMask = static_cast<int64_t> (limiterGains.size() - 1);

    if (finalUpTo < limiterFinal)
        return;

    const auto smoothFrom = limiterFinal - limiterSmoothing;

    if (lastLimited < limiterFinal - limiterReach)
    {
        // Nothing held anywhere near: the gain stays at one (and where it has stayed at one
        // for the ring's whole length, the ring holds nothing else).
        if (limiterFinal - gainsAtOneFrom < static_cast<int64_t> (limiterGains.size()))
            fillRing (limiterGains, limiterFinal, finalUpTo + 1, 1.0f);

        limiterRising = 1.0f;
        limiterFinal = finalUpTo + 1;
        smoothLimiterGains (smoothFrom);
        return;
    }

    // Down to each held sample from ahead of it...
    auto falling = 1.0f;

    for (auto t = newest; t >= limiterFinal; --t)
    {
        falling = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (falling + limiterSlope, 1.0f));

        if (t <= finalUpTo)
            limiterGains[static_cast<size_t> (t & gainMask)] = falling;
    }

    gainsAtOneFrom = finalUpTo + 1;

    // ...and back up after it.
    for (auto t = limiterFinal; t <= finalUpTo; ++t)
    {
        limiterRising = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (limiterRising + limiterSlope, 1.0f));
        auto& gain = limiterGains[static_cast<size_t> (t & gainMask)];
        gain = std::min (gain, limiterRising);
    }

    limiterFinal = finalUpTo + 1;
    smoothLimiterGains (smoothFrom);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::smoothLimiterGains (int64_t from) noexcept
{
    // The slopes' mean over the samples around each, once all of them are final; where none
    // of them dips it is one.
    const auto mask = static_cast<int64_t> (limiterGains.size() - 1);
    const auto to = limiterFinal - 1 - limiterSmoothing;

    if (lastLimited < from - limiterReach - limiterSmoothing)
    {
        if (from - smoothedAtOneFrom < static_cast<int64_t> (limiterSmoothed.size()))
            fillRing (limiterSmoothed, from, to + 1, 1.0f);

        return;
    }

    smoothedAtOneFrom = to + 1;

    constexpr auto taps = 2 * limiterSmoothing + 1;
    auto sum = 0.0;

    for (auto k = from - limiterSmoothing; k < from + limiterSmoothing; ++k)
        sum += static_cast<double> (limiterGains[static_cast<size_t> (k & mask)]);

    for (auto t = from; t <= to; ++t)
    {
        sum += static_cast<double> (limiterGains[static_cast<size_t> ((t + limiterSmoothing) & mask)]);
        limiterSmoothed[static_cast<size_t> (t & mask)] = static_cast<float> (sum / taps);
        sum -= static_cast<double> (limiterGains[static_cast<size_t> ((t - limiterSmoothing) & mask)]);
    }
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::holdPeaks (float* samples, int numSamples, const Settings& settings) const noexcept
{
    // The delay line gives each output sample the part as it was its delay ago; that sample's
    // gain (see weighPeaks) is final by then.
    if (! levelled || ! ceilingsFollowed || limiterGains.empty())
        return;

    const auto gainMask = static_cast<int64_t> (limiterGains.size() - 1);
    // The gain is the straight-line slopes' mean over a few dozen samples around, which rounds
    // their corners; what that lifts at a peak the slopes' margin below the ceiling allows.
    const auto latest = limiterFinal - 1 - limiterSmoothing;

    if (lastLimited < limiterFinal - static_cast<int64_t> (limiterGains.size()) + limiterReach + limiterSmoothing)
        return;

    const auto& delay = settings.postProcess.delay;
    const auto samplesPerMillisecond = static_cast<float> (this->sampleRate) * 0.001f;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto ms = delay.readsBuffer() ? delay.buffer[i] : delay.value;
        const auto lag = std::max (ms * samplesPerMillisecond, shortestDelayLineRead) + delayLineReadLag;
        const auto t = std::min (limiterTime + i - static_cast<int64_t> (std::lround (lag)), latest);
        samples[i] *= limiterSmoothed[static_cast<size_t> (t & gainMask)];
    }
}

template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;

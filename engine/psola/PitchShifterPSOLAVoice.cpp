#include "engine/psola/PitchShifterPSOLAVoice.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"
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
constexpr int pitchClasses = 12;
constexpr float stereoOffsetScale = 0.5f;
// Channels are read half a stereo offset to either side of the mark while the slot reads
// behind the analysed input.
constexpr float centredStereoShift = 0.5f;
// Notes this far out are not notes; the correction leaves them alone.
constexpr float largestCorrectedNote = 1.0e6f;
// Every pitch class of the octave: the scale before any is set.
constexpr uint32_t chromaticMask = (1u << 12) - 1;
// The longest glide of the scale correction (about 87 s at 192 kHz).
constexpr double longestCorrectionGlide = (1 << 24) - 1;
// The interpolator reads one sample before the point it interpolates and two after it.
constexpr int tapsBefore = 1;
constexpr int tapsAfter = 2;
// In real-time mode a grain may take a mark up to this much later than its source lag
// allows, so that rounding cannot push it off the mark it lies on.
constexpr double realTimeMarkSlack = 1.0;
// Half the stretch, as a share of the period, whose power marks a pulse in real-time mode.
constexpr double realTimePulseWidth = 0.0625;
// How strongly the pulse found keeps to the phase of the one before: a stretch half a period
// away must stand a third higher to be taken instead.
constexpr double realTimePulsePull = 1.0;
// Further above its source than two octaves a grain rises over so little of the period that
// the pair crossing over it reads nearly a whole period apart and adds up wherever it falls;
// cut at the pulse, such short grains would spread its steep edge's partials past the band.
constexpr double realTimeShortestPulsedShare = 0.25;
// A part set no further above the voice than this, in semitones, sounds the voice's own pitch
// and keeps to the marks.
constexpr double nearestFollowedInterval = 0.5;
// A part above the voice in real-time mode is spaced by the voice's period as it is now, not
// the marks', which come from an analysis frame some 50 ms long that a vibrato outruns. The
// period is measured afresh every half period on the last period that has arrived, against
// the stretch one period before it, within this share of the period measured before, or of
// the marks' where it starts afresh...
constexpr double followedPeriodReach = 0.12;
constexpr double freshPeriodReach = 0.25;
constexpr double followedPeriodStep = 0.5;
// ...and carried on at the rate it moved from the measure before to the middle of the grain's
// own period, no further than this many periods, nor faster than this much per sample.
constexpr double longestFollowedLead = 3.0;
constexpr double fastestFollowedSlope = 0.05;
// A period measured this many periods before is stale, and one further than a major sixth from
// the marks' is taken for a measure gone astray; either starts it afresh. The difference is as
// small at two periods as at one, so a measure that took two periods while the marks held an
// earlier pitch lies an octave from them once they reach the voice, and must be let go well
// before that; a leap of up to a sixth is still followed before the marks catch up with it.
constexpr double staleFollowedPeriods = 4.0;
constexpr double farthestFollowedShare = 1.6817928305074290;
// Where the voice holds its pitch the marks' period is exact, while a measure refined between
// samples keeps a bias of a few hundredths of a sample from the waveform's shape, a cent or two
// on a short period. A measure this near the marks' gives way to them wholly, one this far
// keeps its own, and between the two it is drawn towards them by less the further it lies.
constexpr double marksHeldCents = 3.0;
constexpr double measureHeldCents = 9.0;
constexpr double centsPerOctave = 1200.0;

double towardsSteadyMarks (double measured, double marks) noexcept
{
    const auto cents = std::abs (centsPerOctave * std::log2 (measured / marks));
    const auto weight = std::clamp ((cents - marksHeldCents) / (measureHeldCents - marksHeldCents), 0.0, 1.0);
    return marks + weight * (measured - marks);
}

// The period is first looked for on a grid of lags and samples this many to the second: a
// voice's partials that weigh in the difference lie well under half of it.
constexpr double coarsePeriodRate = 16000.0;
// Positions are counted from the block start and carry rounding that differs with where
// blocks begin; what a grain sounds like is worked out from them on a grid of 2^-20 sample,
// fine beyond hearing, on which that rounding almost never shows.
double onGrid (double position) noexcept
{
    constexpr double grid = 1 << 20;
    return std::round (position * grid) / grid;
}

// The most a stretch may differ from the one a period before, as a share of their power, for
// the lag to be taken for a period.
constexpr double largestPeriodicDifference = 0.25;

// The period of samples[newest - length + 1 .. newest] within [shortest, longest]: where it
// differs least from itself that much earlier, refined between samples by a parabola. False
// where the samples do not reach back that far or hold nothing. The least is looked for first
// at every coarseStep-th lag over every coarseStep-th sample, which a voice's difference
// changes too slowly between to hide it, then down the slope from there over every sample.
bool measurePeriod (const float* samples, long first, long newest, long length, long shortest, long longest, long coarseStep, double& period) noexcept
{
    const auto oldest = newest - length + 1;

    if (shortest < 1 || longest <= shortest + 1 || oldest - longest - 1 < first)
        return false;

    const auto differenceAt = [samples, oldest, newest] (long lag, long stride)
    {
        // Four sums side by side, which the processor adds up at once.
        std::array<double, 4> sums{};
        auto i = oldest;

        for (; i + 3 * stride <= newest; i += 4 * stride)
            for (size_t k = 0; k < sums.size(); ++k)
            {
                const auto at = i + static_cast<long> (k) * stride;
                const auto d = static_cast<double> (samples[at]) - static_cast<double> (samples[at - lag]);
                sums[k] += d * d;
            }

        for (; i <= newest; i += stride)
        {
            const auto d = static_cast<double> (samples[i]) - static_cast<double> (samples[i - lag]);
            sums[0] += d * d;
        }

        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    };
    const auto step = std::max (1L, coarseStep);
    auto best = shortest;
    auto coarseLeast = differenceAt (shortest, step);

    for (auto lag = shortest + step; lag <= longest; lag += step)
    {
        const auto current = differenceAt (lag, step);

        if (current < coarseLeast)
        {
            best = lag;
            coarseLeast = current;
        }
    }

    // Down the slope from there, a lag at a time, over every sample.
    if (best == shortest || best == longest)
        return false;

    auto least = differenceAt (best, 1);
    auto before = differenceAt (best - 1, 1);
    auto after = differenceAt (best + 1, 1);

    while (before < least && best - 1 > shortest)
    {
        after = least;
        least = before;
        before = differenceAt (--best - 1, 1);
    }

    while (after < least && best + 1 < longest)
    {
        before = least;
        least = after;
        after = differenceAt (++best + 1, 1);
    }

    if (before < least || after < least)
        return false;

    // A stretch that differs this much from the one a period before is no period of the voice,
    // whose difference at its own period is a small share of the pair's power: a measure over
    // breath or an onset's noise would otherwise lock on a lag the voice never sounds.
    double power = 0.0;

    for (auto i = oldest; i <= newest; ++i)
        power += static_cast<double> (samples[i]) * samples[i] + static_cast<double> (samples[i - best]) * samples[i - best];

    if (! (least <= largestPeriodicDifference * power))
        return false;

    period = static_cast<double> (best);
    const auto curvature = before - 2.0 * least + after;

    if (curvature > 0.0)
        period += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);

    return true;
}

// Distances to two marks closer than this are equal.
constexpr double tieTolerance = 1.0e-6;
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

// std::floor of a position, as a whole number, without a call into the maths library: the
// baseline x86-64 target has no rounding instruction, and the overlap probes take three floors
// each. The same value as static_cast<long> (std::floor (x)) for every x that fits a long.
long floorToLong (double x) noexcept
{
    const auto truncated = static_cast<long> (x);
    return truncated - static_cast<long> (static_cast<double> (truncated) > x);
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

// The sums over i in [0, n) of first (i) and second (i), taken in eight lanes of single
// precision, eight samples at a time, so that they vectorise; each lane stays in single
// precision over no more than a few hundred samples.
template <typename First, typename Second>
std::pair<double, double> laneSums (int n, const First& first, const Second& second) noexcept
{
    constexpr int lanes = 8;
    std::array<float, lanes> a{}, b{};
    auto i = 0;

    for (; i + lanes <= n; i += lanes)
    {
        for (int j = 0; j < lanes; ++j)
        {
            a[static_cast<size_t> (j)] += first (i + j);
            b[static_cast<size_t> (j)] += second (i + j);
        }
    }

    double x = 0.0, y = 0.0;

    for (; i < n; ++i)
    {
        x += static_cast<double> (first (i));
        y += static_cast<double> (second (i));
    }

    for (size_t j = 0; j < lanes; ++j)
    {
        x += static_cast<double> (a[j]);
        y += static_cast<double> (b[j]);
    }

    return { x, y };
}

// The remainder of value / divisor in [0, divisor), whatever the sign of value.
int positiveRemainder (long value, int divisor) noexcept
{
    const auto remainder = static_cast<int> (value % divisor);
    return remainder < 0 ? remainder + divisor : remainder;
}
} // namespace

template <typename PP, typename Post>
PitchShifterPSOLAVoice<PP, Post>::PitchShifterPSOLAVoice (int slotIndex, float* sharedGrainBuffer, float* sharedWindowBuffer)
    : index (slotIndex)
    , scaleMask (chromaticMask)
    , grainBuffer (sharedGrainBuffer)
    , windowBuffer (sharedWindowBuffer)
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
    const auto blockLength = static_cast<size_t> (std::clamp (newMaximumBlockSize, 1, ProcessBlock::maxBlockSize));

    // Buffers of another length are replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (blockWindows.size() != 2 * blockLength + grainCapacity)
        std::vector<float> (2 * blockLength + grainCapacity, 0.0f).swap (blockWindows);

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
    // As a chain's end forgets it, so that a part started afresh finds the voice's pulse the
    // same way whether its silence began in the block or before it.
    pulsePhase = -1.0;
    restartLevels();
    restartPowerHold();
    restartSourcePeak();
    crossingRatio = 1.0;
    followingPeriod = false;
    restartLimiter();
    grains.clear();
    numGrainCuts = 0;
    pendingAge = 0;
    correctionTime = 0.0;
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
    uint32_t mask = 0;

    for (int i = 0; i < numDegrees; ++i)
        if (std::abs (degrees[i]) < largestCorrectedNote)
            mask |= 1u << positiveRemainder (std::lround (degrees[i]), pitchClasses);

    scaleMask.store (mask, std::memory_order_relaxed);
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
    blockWindowsReady = false;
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
    correctionTime -= numSamples;
    sourcePeakEnd -= numSamples;
    followedAt -= numSamples;
    followedMeasuredAt -= numSamples;

    for (auto& at : followedMeasureAts)
        at -= numSamples;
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
            mark.period = followedVoicePeriod (c, mark.period, source);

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
    pulsePhase = -1.0;
    followingPeriod = false;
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
    if (! (block.correctionAmount > 0.0f) || block.scaleMask == 0 || ! (std::abs (x) < largestCorrectedNote))
        return 0.0f;

    // The pitch class counts up from the key for notes below it too.
    const auto a = std::round (x);
    const auto m = positiveRemainder (static_cast<long> (a) - block.key, pitchClasses);
    const auto position = (x - a) + static_cast<float> (m);

    // The nearest degree, counting the scale's notes in the octaves above and below as well,
    // so a note near the top of the octave can reach the next root; on equal distance the
    // lower note wins.
    auto nearest = 0.0f;
    auto nearestDistance = std::numeric_limits<float>::infinity();

    for (int octave = -1; octave <= 1; ++octave)
    {
        for (int degree = 0; degree < pitchClasses; ++degree)
        {
            if ((block.scaleMask & (1u << degree)) == 0)
                continue;

            const auto candidate = static_cast<float> (degree + octave * pitchClasses);
            const auto distance = std::abs (position - candidate);

            if (distance < nearestDistance)
            {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }

    const auto target = (a - static_cast<float> (m) + nearest) - x;
    advanceCorrection (c);

    if (target != correctionTarget || std::isnan (target) || std::isnan (correctionTarget))
    {
        const auto seconds = settings.quantizeSpeed.at (static_cast<size_t> (std::max (c, 0.0)));
        const auto length = std::floor (static_cast<double> (seconds) * this->sampleRate);
        aimCorrection (target, length > 0.0 ? std::min (length, longestCorrectionGlide) : 0.0);
    }

    return static_cast<float> (correctionValue) * block.correctionAmount;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::advanceCorrection (double c) noexcept
{
    const auto elapsed = c - correctionTime;

    if (! (elapsed > 0.0))
        return;

    if (elapsed >= correctionRemaining)
    {
        correctionValue = correctionTarget;
        correctionRemaining = 0.0;
    }
    else
    {
        correctionValue += correctionStep * elapsed;
        correctionRemaining -= elapsed;
    }

    correctionTime = c;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::aimCorrection (float target, double length) noexcept
{
    if (! std::isfinite (target))
        return;

    correctionTarget = target;

    if (length <= 0.0)
    {
        correctionValue = target;
        correctionRemaining = 0.0;
        return;
    }

    correctionStep = (target - correctionValue) / length;
    correctionRemaining = length;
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
        else if (grain.outputPeriod < grain.sourcePeriod && grain.outputPeriod >= realTimeShortestPulsedShare * grain.sourcePeriod)
            grain.sourcePosition = realTimePulsePosition (grain, source);

        if (source.samples != nullptr)
        {
            grain.shedsOffset = true;
            grain.levelOffset = sourceOffset (grain, 0.0, 1.0f, source.samples, source.first, source.last, realTime);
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
    const auto semitones = interval + correctionValue * static_cast<double> (block.correctionAmount);
    return interval > nearestFollowedInterval && semitones > 0.0 && std::exp2 (-semitones / semitonesPerOctave) >= realTimeShortestPulsedShare;
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::followedVoicePeriod (double c, double markPeriod, const Source& source) noexcept
{
    if (source.samples == nullptr)
        return markPeriod;

    // The last sample that has arrived for a grain at c wherever the host's blocks begin.
    const auto newest = std::min (floorToLong (onGrid (c)) - realTimeSourceLag, static_cast<long> (source.last));
    const auto astray = [markPeriod] (double period)
    { return ! (period * farthestFollowedShare > markPeriod && period < farthestFollowedShare * markPeriod); };
    const auto fresh = ! followingPeriod || followedAt < static_cast<double> (newest) - staleFollowedPeriods * followedPeriod || astray (followedPeriod);

    if (fresh || static_cast<double> (newest) >= followedMeasuredAt + followedPeriodStep * followedPeriod)
    {
        const auto guess = fresh ? markPeriod : followedPeriod;
        const auto length = std::max (1L, static_cast<long> (std::lround (guess)));
        const auto coarseStep = static_cast<long> (this->sampleRate / coarsePeriodRate);
        const auto measureWithin = [&] (double reach, double& period)
        { return measurePeriod (source.samples, source.first, newest, length, floorToLong (guess * (1.0 - reach)), floorToLong (guess * (1.0 + reach)) + 1, coarseStep, period); };
        double period = 0.0;

        // A leap can outrun the near reach over a low voice's few periods in its glide; the
        // period followed is looked for further before the marks', which come far later, are
        // taken instead.
        if ((! measureWithin (fresh ? freshPeriodReach : followedPeriodReach, period) && (fresh || ! measureWithin (freshPeriodReach, period))) || astray (period))
        {
            followingPeriod = false;
            return markPeriod;
        }

        // The two stretches compared lie about a period before the newest sample.
        const auto at = static_cast<double> (newest) - 0.5 * (static_cast<double> (length) + period);

        if (fresh)
            numFollowedMeasures = 0;

        followMeasure (at, period);
        followingPeriod = true;
        followedAt = at;
        followedMeasuredAt = static_cast<double> (newest);
    }

    // Carried on to the middle of the grain's own period, half a period on from its start.
    const auto lead = std::clamp (onGrid (c) + 0.5 * followedPeriod - followedAt, 0.0, longestFollowedLead * followedPeriod);
    return onGrid (towardsSteadyMarks (followedPeriod + followedSlope * lead, markPeriod));
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::followMeasure (double at, double period) noexcept
{
    std::move_backward (followedMeasureAts.begin(), followedMeasureAts.end() - 1, followedMeasureAts.end());
    std::move_backward (followedMeasurePeriods.begin(), followedMeasurePeriods.end() - 1, followedMeasurePeriods.end());
    followedMeasureAts[0] = at;
    followedMeasurePeriods[0] = period;
    numFollowedMeasures = std::min (numFollowedMeasures + 1, followedMeasureAts.size());

    // The line nearest the last few measures: the period as it stood at the newest, and how
    // fast it moves. Each measure is off by a little, and two alone, half a period apart, give
    // a slope so unsteady that a part carried on by it roughens and reads an octave low.
    double meanAt = 0.0, meanPeriod = 0.0;

    for (size_t i = 0; i < numFollowedMeasures; ++i)
    {
        meanAt += followedMeasureAts[i];
        meanPeriod += followedMeasurePeriods[i];
    }

    meanAt /= static_cast<double> (numFollowedMeasures);
    meanPeriod /= static_cast<double> (numFollowedMeasures);
    double spread = 0.0, moved = 0.0;

    for (size_t i = 0; i < numFollowedMeasures; ++i)
    {
        spread += (followedMeasureAts[i] - meanAt) * (followedMeasureAts[i] - meanAt);
        moved += (followedMeasureAts[i] - meanAt) * (followedMeasurePeriods[i] - meanPeriod);
    }

    followedSlope = spread > 1.0 ? std::clamp (moved / spread, -fastestFollowedSlope, fastestFollowedSlope) : 0.0;
    followedPeriod = numFollowedMeasures > 1 ? meanPeriod + followedSlope * (at - meanAt) : period;
}

template <typename PP, typename Post>
double PitchShifterPSOLAVoice<PP, Post>::realTimePulsePosition (const Grain& grain, const Source& source) noexcept
{
    // In real-time mode the marks keep to the pitch alone and fall anywhere on the waveform.
    // Above its source a grain rises over less than a period, so the pair crossing over it
    // reads two places less than a period apart: where the pulse falls at the crossing's
    // ends it carries the voice, and between them the pair holds little more than the
    // stretch between pulses, many decibels below the voice, whatever the levelling makes of
    // it. Where the pulse lies past the mark has not all arrived; the period before it has,
    // and on a voice that repeats over a period its pulse lies one period earlier. The grain
    // reads from a period less its rise before that pulse, no later than its mark.
    const auto mark = grain.sourcePosition;

    if (source.samples == nullptr)
        return mark;

    const auto period = grain.sourcePeriod;
    const auto rise = grain.risingLength();
    const auto half = std::max (1L, static_cast<long> (period * realTimePulseWidth));
    // The search reaches a little past the period at both ends, so that a crest at its edge
    // is found at its top rather than cut off beside it; taken a period later, a pulse past
    // the mark's reach is taken a period earlier.
    const auto from = std::max (floorToLong (onGrid (mark + rise - 2.0 * period)) - 1, static_cast<long> (source.first) + half + 1);
    const auto to = std::min (floorToLong (onGrid (mark + rise - period)) + 2, static_cast<long> (source.last) - half - 1);

    if (to < from)
        return mark;

    const auto* samples = source.samples;
    // The stretch is summed about the period's mean, signed, so that a period holds one
    // highest stretch: a sine's two crests by power would leave grain after grain free to
    // take either, half a period apart.
    const auto stretchSum = [samples, half] (long centre)
    {
        double total = 0.0;

        for (auto i = centre - half; i <= centre + half; ++i)
            total += static_cast<double> (samples[i]);

        return total;
    };
    double sum = 0.0;

    for (auto i = from; i <= to; ++i)
        sum += static_cast<double> (samples[i]);

    const auto mean = sum / static_cast<double> (to - from + 1);
    const auto width = static_cast<double> (2 * half + 1);
    // Where a period holds more than one high stretch, the one at the phase the grain before
    // took wins, so that the grains settle on one pulse rather than hop between two.
    const auto expected = mark + rise - period + (pulsePhase >= 0.0 ? pulsePhase * period : 0.0);
    const auto score = [this, expected, period, width, mean] (long k, double total)
    {
        if (pulsePhase < 0.0)
            return total - width * mean;

        const auto turns = (static_cast<double> (k) - expected) / period;
        const auto distance = turns - std::round (turns);
        return (total - width * mean) * (1.0 - realTimePulsePull * distance * distance);
    };
    auto stretch = stretchSum (from);
    auto best = from;
    auto bestStretch = stretch;
    auto bestScore = score (from, stretch);

    for (auto k = from + 1; k <= to; ++k)
    {
        stretch += static_cast<double> (samples[k + half]) - static_cast<double> (samples[k - half - 1]);
        const auto current = score (k, stretch);

        if (current > bestScore)
        {
            best = k;
            bestStretch = stretch;
            bestScore = current;
        }
    }

    if (! (bestStretch - width * mean > 0.0))
        return mark;

    // Between samples, where a parabola through the stretches about the best one peaks: at a
    // whole sample the pulse would move by up to half a sample from grain to grain.
    auto pulse = static_cast<double> (best);

    {
        const auto before = stretchSum (best - 1);
        const auto after = stretchSum (best + 1);
        const auto curvature = before - 2.0 * bestStretch + after;

        if (curvature < 0.0)
            pulse += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);
    }

    const auto found = onGrid (pulse + period - rise);
    const auto position = found > mark ? onGrid (found - period) : found;
    const auto phase = (position - mark) / period;
    pulsePhase = phase - std::floor (phase);
    return position;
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
        energy += laneSums (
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
        const auto [periodSum, periodSquares] = laneSums (n, value, [&value] (int i)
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
    const auto weighing = ! blockWindowsReady && levelled;
    numHoldKnots = 0;

    size_t index = 0;
    size_t cut = 0;

    for (auto& grain : grains)
    {
        auto span = spanInBlock (grain, numSamples);

        while (cut < numGrainCuts && index >= grainCuts[cut].grains)
            ++cut;

        if (cut < numGrainCuts)
            span.count = std::clamp (grainCuts[cut].at - span.first, 0, span.count);

        ++index;

        if (span.count > 0)
        {
            renderGrain (grain, span, windowFor (grain, span, windowOffset), readBase, destination, channel, realTime, readableSpan, baseOffset);

            if (weighing && numHoldKnots < holdKnots.size())
            {
                holdKnots[numHoldKnots] = span.first;
                holdKnotSpans[numHoldKnots] = static_cast<float> (grain.outputPeriod);
                holdKnotSourceSpans[numHoldKnots++] = static_cast<float> (grain.sourcePeriod);
            }
        }
    }

    if (! blockWindowsReady)
        followLevels (readBase, numSamples, realTime, readableSpan, baseOffset);

    blockWindowsReady = true;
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

template <typename PP, typename Post>
typename PitchShifterPSOLAVoice<PP, Post>::GrainSpan PitchShifterPSOLAVoice<PP, Post>::spanInBlock (const Grain& grain, int numSamples) noexcept
{
    const auto first = std::max (0.0, std::ceil (grain.outputPosition));
    const auto end = std::min (static_cast<double> (numSamples), std::ceil (grain.endPosition()));

    if (! (end > first))
        return {};

    return { static_cast<int> (first), static_cast<int> (end - first), first - grain.outputPosition };
}

template <typename PP, typename Post>
const float* PitchShifterPSOLAVoice<PP, Post>::windowFor (const Grain& grain, const GrainSpan& span, size_t& offset) noexcept
{
    const auto count = static_cast<size_t> (span.count);

    // Every channel walks the grains in the same order, so a grain finds its window at the
    // same offset on each.
    if (offset + count > blockWindows.size())
    {
        fillWindow (grain, span, windowBuffer);
        return windowBuffer;
    }

    auto* window = blockWindows.data() + offset;
    offset += count;

    if (! blockWindowsReady)
        fillWindow (grain, span, window);

    return window;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::renderGrain (Grain& grain, const GrainSpan& span, const float* window, const float* readBase, float* destination, int channel, bool realTime, int readableSpan, int baseOffset) noexcept
{
    const auto count = span.count;

    // A raised formant reads the grain faster, so it starts further back; without enough
    // history the grain keeps the source's formant.
    auto ratio = grain.formantRatio;
    auto extra = static_cast<int> (std::ceil (std::max (ratio - 1.0f, 0.0f) * 2.0f * static_cast<float> (grain.sourcePeriod)));

    if (extra > baseOffset / 2)
    {
        ratio = 1.0f;
        extra = 0;
    }

    auto factor = static_cast<float> (grain.stereoOffset >= 0.0f ? channel : this->numChannels - channel);

    if (! realTime)
        factor -= centredStereoShift;

    const auto shift = static_cast<double> (std::abs (grain.stereoOffset) * factor);
    const auto grainOffset = grain.shedsOffset ? channelOffset (grain, extra + shift, ratio, readBase, channel, realTime, readableSpan, baseOffset) : 0.0f;
    // The source position read at the first sample.
    const auto source = grain.sourcePosition - extra - shift + span.firstTime * ratio;
    auto* target = destination + span.first;

    if (ratio == 1.0f)
    {
        // One fraction of a sample for the whole grain: a short filter reads it. The fraction
        // comes from where the grain reads against where it sounds, on a fine grid, so that it
        // is the same to the last bit in every block the grain spans.
        const auto offset = onGrid (grain.sourcePosition - grain.outputPosition - extra - shift);
        const auto source = span.first + offset;
        const auto whole = std::floor (source);
        const auto wholeIndex = static_cast<int> (whole);
        // Only samples whose every tap lies inside the history are read; the rest is silent.
        const auto from = std::clamp (-baseOffset + tapsBefore - wholeIndex, 0, count);
        const auto to = std::clamp (readableSpan - tapsAfter - wholeIndex, from, count);

        if (to > from)
        {
            addWindowedFractionalRead (readBase + wholeIndex - tapsBefore + from, lagrangeTaps (source - whole), window + from, target + from, static_cast<size_t> (to - from));

            if (grainOffset != 0.0f)
                multiplyAddConstant (window + from, -grainOffset, target + from, target + from, static_cast<uint64_t> (to - from));
        }

        return;
    }

    const auto n = static_cast<size_t> (count);
    const auto tableStart = std::max (static_cast<int> (std::floor (source)), -baseOffset);
    const auto lastPosition = source + (count - 1) * static_cast<double> (ratio);
    const auto tableEnd = std::min (readableSpan, static_cast<int> (std::floor (lastPosition)) + 2);

    if (tableEnd <= tableStart)
        return;

    VectorOps::ramp (grainBuffer, n, static_cast<float> (source - tableStart), ratio);
    linearInterpolate (grainBuffer, readBase + tableStart, static_cast<uint64_t> (tableEnd - tableStart), grainBuffer, n);

    // Positions past what the history holds are silent rather than held.
    const auto lastReadable = (static_cast<double> (readableSpan - 1) - source) / ratio;
    auto readable = n;

    if (lastReadable < count - 1)
    {
        readable = static_cast<size_t> (std::clamp (std::floor (lastReadable) + 1.0, 0.0, static_cast<double> (count)));
        VectorOps::zero (grainBuffer + readable, n - readable);
    }

    if (grainOffset != 0.0f)
        VectorOps::addConstant (grainBuffer, -grainOffset, grainBuffer, readable);

    multiplyAdd (grainBuffer, window, target, target, n);
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::sourceOffset (const Grain& grain, double back, float ratio, const float* samples, int first, int last, bool realTime) noexcept
{
    const auto rising = grain.risingLength();

    if (samples == nullptr || ! (rising >= 1.0) || ! (grain.sourcePeriod >= 1.0))
        return 0.0f;

    // The stretch whole periods back carries the grain's own offset only while the voice
    // repeats at the marks' period. Right after the voice moves the marks keep the old period
    // for a while, and a stretch a period back can carry the opposite offset: taken away, it
    // would add twice what it should. Two stretches a period apart must agree in sign, or
    // nothing is shed.
    // Behind the analysis the grain's own stretch has all arrived: its mean is exact.
    if (! realTime)
        return offsetPeriodsBack (grain, back, ratio, samples, first, last, -1);

    const auto nearer = offsetPeriodsBack (grain, back, ratio, samples, first, last, 0);
    const auto further = offsetPeriodsBack (grain, back, ratio, samples, first, last, 1);

    if (nearer * further <= 0.0f)
        return 0.0f;

    return nearer;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::offsetPeriodsBack (const Grain& grain, double back, float ratio, const float* samples, int first, int last, int morePeriods) noexcept
{
    const auto rising = grain.risingLength();

    // The window is taken as falling as it rises: its fall is not final until the next grain
    // is made, and the offset must not depend on which block first needs it.
    const auto length = 2.0 * rising;
    const auto r = static_cast<double> (ratio);
    // The grain reads up to `reach` past its source position; on a voice that repeats over a
    // period, the stretch whole periods earlier carries the same offset and has all arrived.
    const auto reach = length * r - back;
    const auto periods = morePeriods < 0 ? 0.0 : std::max (1.0, std::ceil (reach / grain.sourcePeriod - tieTolerance)) + morePeriods;
    // Output sample m of the grain reads at firstWhole + anchor + m * ratio, all on the grid
    // the render uses, so that the weighing is the same whichever block it falls in.
    const auto lead = onGrid (grain.firstSampleOffset());
    const auto firstWhole = static_cast<long> (std::ceil (grain.outputPosition));
    const auto anchor = onGrid (onGrid (grain.sourcePosition - grain.outputPosition) - lead - back - periods * grain.sourcePeriod + lead * r);
    const auto count = static_cast<int> (std::ceil (length - lead));

    if (ratio == 1.0f)
        return offsetAtUnity (samples, first, last, firstWhole, anchor, lead, length, count);

    // The window sin^2 = (1 - cos)/2, its cosine stepped by a rotation. Every other output
    // sample is weighed, as at unity (see offsetAtUnity).
    constexpr int stride = 2;
    const auto step = juce::MathConstants<double>::twoPi / length;
    const auto twiceStepCosine = 2.0 * std::cos (stride * step);
    auto cosine = std::cos (lead * step);
    auto previousCosine = std::cos ((lead - stride) * step);
    double weighed = 0.0, weights = 0.0;

    for (int m = 0; m < count; m += stride)
    {
        const auto w = 0.5 * (1.0 - cosine);
        const auto nextCosine = twiceStepCosine * cosine - previousCosine;
        previousCosine = cosine;
        cosine = nextCosine;
        const auto inner = anchor + m * r;
        const auto wholeIndex = floorToLong (inner);
        const auto whole = static_cast<double> (wholeIndex);
        const auto p = firstWhole + wholeIndex;
        weights += w;

        if (p < first || p > last)
            continue;

        const auto x = static_cast<double> (samples[p]);
        const auto next = p + 1 <= last ? static_cast<double> (samples[p + 1]) : x;
        weighed += w * (x + (inner - whole) * (next - x));
    }

    return weights > 0.0 ? static_cast<float> (weighed / weights) : 0.0f;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::offsetAtUnity (const float* samples, int first, int last, long firstWhole, double anchor, double lead, double length, int count) noexcept
{
    // At the source's own speed every output sample reads between the same two neighbours, a
    // fixed fraction apart: the mean is two window-weighed sums of the source, taken a piece
    // of the window at a time. Every other sample is weighed: the window is smooth and a
    // voice holds next to nothing at half its rate's Nyquist frequency, so what that leaves
    // out of the mean lies far below hearing, and a constant comes out exactly.
    const auto whole = floorToLong (anchor);
    const auto fraction = anchor - static_cast<double> (whole);
    const auto start = firstWhole + whole;
    const auto step = static_cast<float> (juce::MathConstants<double>::pi / length);
    const auto phase = static_cast<float> (lead * juce::MathConstants<double>::pi / length);
    constexpr int piece = 512;
    constexpr int stride = 2;
    std::array<float, piece / stride> window;
    double weights = 0.0, here = 0.0, next = 0.0;

    for (int m = 0; m < count; m += piece)
    {
        const auto n = std::min (piece, count - m);
        const auto weighed = (n + stride - 1) / stride;
        sineSquaredRamp (window.data(), static_cast<size_t> (weighed), phase, stride * step, 1.0f, m / stride);
        const auto p = start + m;
        // Samples whose both neighbours exist, then the last one alone, which holds.
        const auto from = static_cast<int> (std::clamp<long> (first - p, 0, n));
        const auto to = static_cast<int> (std::clamp<long> (last - p, from, n));
        const auto firstWeighed = (from + stride - 1) / stride;
        const auto endWeighed = (to + stride - 1) / stride;
        const auto* v = window.data();
        const auto w = laneSums (
                           weighed, [v] (int i)
                           { return v[i]; },
                           [] (int)
                           { return 0.0f; })
                           .first;
        const auto* x = samples + p + stride * firstWeighed;
        const auto* u = v + firstWeighed;
        auto [a, b] = laneSums (
            endWeighed - firstWeighed, [u, x] (int i)
            { return u[i] * x[stride * i]; },
            [u, x] (int i)
            { return u[i] * x[stride * i + 1]; });

        if (to < n && to % stride == 0 && p + to == last && p + to >= first)
        {
            const auto v = static_cast<double> (window[static_cast<size_t> (to / stride)]) * static_cast<double> (samples[last]);
            a += v;
            b += v;
        }

        weights += w;
        here += a;
        next += b;
    }

    return weights > 0.0 ? static_cast<float> (((1.0 - fraction) * here + fraction * next) / weights) : 0.0f;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::channelOffset (Grain& grain, double back, float ratio, const float* readBase, int channel, bool realTime, int readableSpan, int baseOffset) noexcept
{
    const auto kept = static_cast<size_t> (channel) < grain.channelOffsets.size();
    const auto bit = static_cast<uint8_t> (kept ? 1u << channel : 0u);

    if (kept && (grain.channelOffsetsKnown & bit) != 0)
        return grain.channelOffsets[static_cast<size_t> (channel)];

    // The first channel read from the grain's own place at its own speed is the stretch the
    // levelling weighed when the grain was made, from the same source over the same span.
    const auto offset = channel == 0 && back == 0.0 && ratio == 1.0f ? grain.levelOffset : sourceOffset (grain, back, ratio, readBase, -baseOffset, readableSpan - 1, realTime);

    if (kept)
    {
        grain.channelOffsets[static_cast<size_t> (channel)] = offset;
        grain.channelOffsetsKnown = static_cast<uint8_t> (grain.channelOffsetsKnown | bit);
    }

    return offset;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::fillWindow (const Grain& grain, const GrainSpan& span, float* window) noexcept
{
    const auto rising = grain.risingLength();
    const auto falling = grain.fallingLength();
    const auto risingStep = halfPi / rising;
    const auto fallingStep = halfPi / falling;
    // Samples before the window's peak rise, the rest fall.
    const auto split = static_cast<int> (std::clamp (std::ceil (rising - span.firstTime), 0.0, static_cast<double> (span.count)));

    // sin^2 rises from 0 to 1 over the rising half and falls back over the falling half;
    // the halves of neighbouring grains, sin^2 and cos^2, add up to one. Below the source,
    // where they leave gaps, the grains' levels make up for them.

    // Phases count whole samples from the grain's first output sample, so that a window
    // rendered over blocks of any size comes out the same to the last bit.
    const auto lead = onGrid (grain.firstSampleOffset());
    const auto firstSample = static_cast<int> (std::lround (span.firstTime - lead));
    // The level moves linearly in the grain's own time: from the start to the peak over the
    // rise, from the peak to the end over the fall.
    const auto guard = static_cast<double> (grain.peakGuard);
    const auto start = static_cast<double> (grain.startGain) * guard;
    const auto peak = static_cast<double> (grain.peakGain) * guard;
    const auto end = static_cast<double> (grain.endGain) * guard;
    const auto risingLevel = start + (peak - start) * lead / rising;
    const auto fallingLevel = peak + (end - peak) * (lead - rising) / falling;
    sineSquaredRamp (window, static_cast<size_t> (split), static_cast<float> (lead * risingStep), static_cast<float> (risingStep), static_cast<float> (risingLevel), firstSample, static_cast<float> ((peak - start) / rising));
    sineSquaredRamp (window + split, static_cast<size_t> (span.count - split), static_cast<float> (halfPi + (lead - rising) * fallingStep), static_cast<float> (fallingStep), static_cast<float> (fallingLevel), firstSample + split, static_cast<float> ((end - peak) / falling));
}

template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;

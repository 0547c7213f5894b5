#include "engine/psola/PitchShifterPSOLA.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/RealTimePulse.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Frames whose pitch lies strictly between these notes move the smoothed pitch; others
// (no pitch, or implausibly low or high) keep the last accepted one.
constexpr float lowestAcceptedPitch = 20.0f;
constexpr float highestAcceptedPitch = 96.0f;
// The smoothed pitch follows a new frame over this many seconds.
constexpr float pitchGlideSeconds = 0.015f;
// Room for marks beyond the estimate below.
constexpr size_t spareMarks = 16;
// No accepted pitch comes near this; it only keeps the arithmetic in range.
constexpr double longestMarkPeriod = 1 << 20;
// A mark goes to the loudest stretch of this fraction of a period on either side...
constexpr double pulseWidth = 0.125;
// ...within this fraction of a period of where the pitch alone would put it.
constexpr double pulseSearch = 0.25;
// How much less a loud stretch counts at the edge of that reach than at its centre.
constexpr double pulsePull = 0.5;
// Where the pitch puts the next mark is taken on a grid of this many steps per sample.
constexpr double positionGrid = 1024.0;
// The input counts as unpitched once this many analysis frames in a row (some 130 ms) have
// sounded with no pitch heard and nothing periodic in them: a voice is heard within a frame or
// two of its onset, while breath and whispers never are. A frame this much more powerful than
// the one before (6 dB) may hold a voice's onset, which the next frames will hear: the count
// starts again there.
constexpr int unpitchedFrames = 3;
constexpr int pitchedAgainFrames = 2;
constexpr double risingFramePower = 4.0;
// A frame the analysis hears no pitch in may still hold a voice, a low one above all, whose
// frames it now and then misses: the frame is looked at for a period between these pitches,
// on a grid of lags and samples this many to the second.
constexpr double lowestPeriodicHz = 55.0;
constexpr double highestPeriodicHz = 1000.0;
constexpr double periodicCoarseRate = 16000.0;
} // namespace

template <typename PP, typename Post>
PitchShifterPSOLA<PP, Post>::PitchShifterPSOLA()
    : ring (static_cast<size_t> (initialAnalysisLength), [this]
            { onAnalysisFrame(); })
{
    for (int index = 0; index < numVoiceSlots; ++index)
    {
        slots.push_back (std::make_unique<Voice> (index, nullptr, nullptr));
        slots.back()->shareSourceSquares (&sourceSquares);
    }

    setUp (0, ProcessBlock::maxBlockSize);
}

template <typename PP, typename Post>
PitchShifterPSOLA<PP, Post>::~PitchShifterPSOLA() = default;

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::setUp (int channels, int newMaximumBlockSize)
{
    // No block is longer than the scratch; in a kernel that is sized before the shifter is
    // prepared, to the host's longest block.
    const auto room = std::min ({ smoothedPitch.size, grainBuffer.size, windowBuffer.size, static_cast<juce::int64> (ProcessBlock::maxBlockSize) });
    maximumBlockSize = static_cast<int> (std::clamp (static_cast<juce::int64> (newMaximumBlockSize), juce::int64{ 0 }, room));

    // Histories are never removed, so a channel count that drops and rises again keeps them.
    while (channelHistories.size() < static_cast<size_t> (std::max (channels, 0)))
        channelHistories.push_back (std::make_unique<ChannelData>());

    // Each holds the guard, the last 2N samples and the current block.
    for (auto& channel : channelHistories)
        channel->history.prepare (historyGuard, 2 * analysisLength, maximumBlockSize);

    pitchHeard.assign (static_cast<size_t> (maximumBlockSize), false);
    pitchUnheard.assign (static_cast<size_t> (maximumBlockSize), false);

    for (auto& slot : slots)
        slot->useScratch (grainBuffer.data.get(), windowBuffer.data.get());

    // The parts come out N samples late: the source delay, the grains' lag behind their
    // marks and the post-processing's shortest delay.
    analysedSourceDelay = analysisLength - Post::shortestDelay - GrainScheduler::analysedSourceLagFor (this->sampleRate);

    // Marks lie from 2N before the block start to N, or one block, after it, and never
    // closer than the period of the highest accepted pitch. The pool is sized for the
    // longest block of all, so that where it runs out never depends on the host's blocks.
    const auto shortestPeriod = std::max (1, static_cast<int> (this->sampleRate / noteToFrequency (highestAcceptedPitch)) - 1);
    const auto span = static_cast<size_t> (3 * analysisLength + ProcessBlock::maxBlockSize);
    markCapacity = span / static_cast<size_t> (shortestPeriod) + spareMarks;
    marks.clear();
    marks.reserve (markCapacity);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::prepare (int newNumChannels, double newSampleRate, int newMaximumBlockSize)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);

    const auto length = PitchTracking::analysisLengthFor (newSampleRate);
    ring.rewind();
    ring.resize (static_cast<size_t> (length));
    analysisLength = length;

    tracker.prepare (1, newSampleRate);

    for (auto& slot : slots)
        slot->prepare (newNumChannels, newSampleRate, newMaximumBlockSize);

    PowerHold::sizeSourceSquares (sourceSquares, newSampleRate, static_cast<size_t> (std::clamp (newMaximumBlockSize, 1, ProcessBlock::maxBlockSize)));
    setUp (newNumChannels, newMaximumBlockSize);
    requestReset();
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::reset()
{
    tracker.reset();
    ring.clear();

    for (auto& slot : slots)
        slot->reset();

    for (auto& channel : channelHistories)
        channel->history.clear();

    marks.clear();
    // From the next block on, where the slots' levels start afresh.
    sourceSquares.restart (sourceTime + pendingSourceAge);
    hearsPitch = false;
    unheardFrames = 0;
    heardFrames = 0;
    lastFramePower = 0.0;
    hearsNoPitch = false;
    currentUnpitched = false;
    resetPending.store (false, std::memory_order_relaxed);
}

template <typename PP, typename Post>
const typename PitchShifterPSOLA<PP, Post>::Voice::Settings* PitchShifterPSOLA<PP, Post>::entryFor (const Settings& settings, int slot) noexcept
{
    if (settings.empty())
        return nullptr;

    return &settings[static_cast<size_t> (slot) < settings.size() ? static_cast<size_t> (slot) : 0];
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::process (float* buffer, unsigned numSamples, unsigned channel, const Settings& settings) noexcept
{
    const auto longest = static_cast<unsigned> (maximumBlockSize);

    if (numSamples > longest)
    {
        jassertfalse; // blocks never exceed the maximum prepared for
        VectorOps::zero (buffer + longest, numSamples - longest);
        numSamples = longest;
    }

    // What other threads switch is taken once, at the first channel of a block, so that
    // every channel of the block sees the same state.
    if (channel <= lastChannel)
        beginBlock (static_cast<int> (numSamples));

    lastChannel = channel;

    if (channel >= channelHistories.size())
    {
        // Before the first preparation there are no histories and the shifter is silent;
        // after it, a channel it was not prepared for is the caller's mistake.
        jassert (channelHistories.empty());
        VectorOps::zero (buffer, numSamples);
        return;
    }

    const auto n = static_cast<int> (numSamples);
    const auto analysisWindow = 2 * analysisLength;
    auto& channelHistory = channelHistories[channel]->history;
    const float* history = channelHistory.append (buffer, n);

    // Position 0 of the slots' source is the current block's first sample in real-time
    // mode; otherwise it lies the analysed source delay earlier. The history holds the guard
    // before it and, in real-time mode, ends with the current block.
    const auto lag = blockRealTime ? analysisWindow : analysisWindow - analysedSourceDelay;
    const ShifterBlock block{ n, blockRealTime, { history + historyGuard + lag, -(historyGuard + lag), analysisWindow + n - lag - 1 }, analysisWindow };

    if (channel == 0)
        feedAnalysis (buffer, block, settings);

    // Every slot follows the source on the first channel it renders, the block's first. After
    // blocks that never got this far the total starts afresh, as every slot's levels do.
    if (! sourceSquaresAdded)
    {
        if (sourceSquares.addedUpTo() != sourceTime)
            sourceSquares.restart (sourceTime);

        PartLimiter::addSourceSquares (sourceSquares, sourceTime, block, Voice::realTimeSourceLag);
        sourceSquaresAdded = true;
    }

    VectorOps::zero (buffer, numSamples);

    // Every sounding slot's grains first, so that the first stage of their post-processing
    // runs side by side; the slots then add into the buffer in slot order, so that the sum is
    // the same to the last bit as one slot rendered after another.
    std::array<bool, numVoiceSlots> begun{};

    for (int index = 0; index < numVoiceSlots; ++index)
        begun[static_cast<size_t> (index)] = slots[static_cast<size_t> (index)]->beginChannel (sharedPasses, block, static_cast<int> (channel), entryFor (settings, index));

    sharedPasses.filter();

    for (int index = 0; index < numVoiceSlots; ++index)
        if (begun[static_cast<size_t> (index)])
            slots[static_cast<size_t> (index)]->finishChannel (buffer, n, static_cast<int> (channel), entryFor (settings, index));

    channelHistory.advance (n);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::beginBlock (int numSamples) noexcept
{
    // The slots' timeline moves on by the block before, as each slot's does.
    sourceTime += pendingSourceAge;
    pendingSourceAge = 0;
    sourceSquaresAdded = false;

    if (resetPending.load (std::memory_order_relaxed))
        reset();

    pendingSourceAge = numSamples;
    blockRealTime = isRealTime();

    for (auto& slot : slots)
        slot->beginBlock (numSamples);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::feedAnalysis (const float* samples, const ShifterBlock& block, const Settings& settings) noexcept
{
    smoothPitch (samples, block.numSamples);
    placePitchMarks (block.source.samples, block.numSamples);

    for (int index = 0; index < numVoiceSlots; ++index)
        if (const auto* entry = entryFor (settings, index))
            slots[static_cast<size_t> (index)]->scheduleGrains (block, *entry, marks);

    advanceMarks (block.numSamples);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::smoothPitch (const float* samples, int numSamples) noexcept
{
    const auto glide = std::floor (this->sampleRate * static_cast<double> (pitchGlideSeconds));
    const auto ringSize = static_cast<int> (ring.size());

    // A frame's pitch starts its glide at the sample right after the frame, which lies on the
    // same grid of N samples whatever the host's block size, so the marks do not depend on
    // where blocks begin.
    for (int done = 0; done < numSamples;)
    {
        const auto untilFrame = ringSize - static_cast<int> (ring.getWritePosition());
        const auto count = std::min (numSamples - done, untilFrame);
        bool changed = false;
        const float* values = pitchRamp.render (static_cast<uint64_t> (count), changed);
        VectorOps::copy (values, smoothedPitch.data + done, static_cast<size_t> (count));
        std::fill (pitchHeard.begin() + done, pitchHeard.begin() + done + count, hearsPitch);
        std::fill (pitchUnheard.begin() + done, pitchUnheard.begin() + done + count, hearsNoPitch);
        ring.write (samples + done, static_cast<size_t> (count));

        if (count == untilFrame)
            pitchRamp.restart (static_cast<uint64_t> (std::max (glide, 0.0)));

        done += count;
    }
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::onAnalysisFrame() noexcept
{
    tracker.process (ring.data(), static_cast<unsigned> (ring.size()), ProcessBlockParameters{});

    const auto pitch = tracker.getPitch();
    hearsPitch = pitch > lowestAcceptedPitch && pitch < highestAcceptedPitch;
    followUnheardFrames();

    if (! hearsPitch)
        return;

    const auto target = pitchRamp.getTarget();

    if (pitch != target || std::isnan (target))
        pitchRamp.postTarget (pitch);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::followUnheardFrames() noexcept
{
    double power = 0.0;
    const auto* frame = ring.data();

    for (size_t i = 0; i < ring.size(); ++i)
        power += static_cast<double> (frame[i]) * frame[i];

    const auto rising = power > risingFramePower * lastFramePower;
    lastFramePower = power;

    // Breath now and then holds a frame the tracker hears a pitch in, most often far below any
    // voice: the input is taken as pitched again only once two frames in a row hear one. A
    // low voice's frame the tracker misses still repeats over its period, as breath never
    // does, and counts as heard. Only real-time parts read the input as breath.
    if (rising || ! (power > 0.0))
    {
        unheardFrames = 0;
        heardFrames = 0;
        hearsNoPitch = false;
    }
    else if (hearsPitch || ! blockRealTime || holdsPeriod())
    {
        unheardFrames = 0;
        heardFrames = std::min (heardFrames + 1, pitchedAgainFrames);
        hearsNoPitch = hearsNoPitch && heardFrames < pitchedAgainFrames;
    }
    else
    {
        heardFrames = 0;
        unheardFrames = std::min (unheardFrames + 1, unpitchedFrames);
        hearsNoPitch = hearsNoPitch || unheardFrames >= unpitchedFrames;
    }
}

template <typename PP, typename Post>
bool PitchShifterPSOLA<PP, Post>::holdsPeriod() const noexcept
{
    const auto size = static_cast<long> (ring.size());
    const auto shortest = static_cast<long> (this->sampleRate / highestPeriodicHz);
    const auto longest = static_cast<long> (std::ceil (this->sampleRate / lowestPeriodicHz));
    const auto length = size - longest - 2;
    const auto coarseStep = static_cast<long> (this->sampleRate / periodicCoarseRate);
    double period = 0.0;
    return length > 0 && RealTimePulse::measurePeriod (ring.data(), 0, size - 1, length, shortest, longest, coarseStep, period);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::placePitchMarks (const float* source, int numSamples) noexcept
{
    const float* smoothed = smoothedPitch.data;
    auto d = marks.empty() ? static_cast<double> (-analysisLength) : marks.back().position;
    // Off real-time mode the slots look N samples ahead of the block start.
    const auto horizon = blockRealTime ? numSamples : analysisLength;

    while (marks.size() < markCapacity)
    {
        d += currentPeriod;

        if (d >= 0.0 && d < numSamples)
        {
            const auto note = smoothed[static_cast<size_t> (d)];
            currentVoiced = note >= Voice::lowestVoicedPitch;
            currentUnpitched = pitchUnheard[static_cast<size_t> (d)];
            const auto frequency = noteToFrequency (note);

            // Marks keep the fraction of the period, so that they follow the input's period
            // exactly rather than to the nearest sample.
            if (frequency > 0.0f)
                currentPeriod = std::clamp (this->sampleRate / frequency, 1.0, longestMarkPeriod);

            // Behind the analysis the source of the next period is already there: the next
            // mark goes to its pulse, so that every grain is cut at the same phase of the
            // waveform however the pitch moves. The period to it is taken on the search's
            // grid, so that it is the same whichever block the mark falls in. In real-time
            // mode, where the marks keep to the pitch alone, its period is taken on that grid
            // too: positions on it, counted from the block start, add up without rounding, so
            // the marks fall in the same places wherever blocks begin.
            if (currentVoiced && pitchHeard[static_cast<size_t> (d)] && ! blockRealTime)
                currentPeriod = std::round ((findPulse (source, d + currentPeriod, currentPeriod, numSamples) - d) * positionGrid) / positionGrid;
            else if (blockRealTime)
                currentPeriod = std::round (currentPeriod * positionGrid) / positionGrid;
        }
        else if (d >= numSamples && d >= horizon)
        {
            break;
        }

        marks.push_back (PitchMark{ currentVoiced, d, currentPeriod, currentUnpitched });
    }
}

template <typename PP, typename Post>
double PitchShifterPSOLA<PP, Post>::findPulse (const float* source, double expected, double period, int numSamples) const noexcept
{
    // The loudest stretch of an eighth of a period within a quarter period of where the
    // pitch puts the next mark. Positions are counted from the block start, so the same place
    // carries rounding that differs with the block; taken on a grid of 1/1024 sample, every
    // decision below comes out the same for any block.
    expected = std::round (expected * positionGrid) / positionGrid;
    const auto half = std::max (1, static_cast<int> (period * pulseWidth));
    const auto reach = static_cast<int> (period * pulseSearch);
    const auto centre = static_cast<int> (std::lround (expected));
    // Only source the history holds; the slots' reading lag keeps the search well inside it.
    const auto first = std::max (centre - reach, -(historyGuard + 2 * analysisLength - analysedSourceDelay) + half);
    const auto last = std::min (centre + reach, numSamples + analysedSourceDelay - 1 - half);

    if (last < first)
        return expected;

    // Where a period holds more than one loud stretch, the one nearer the expected place
    // wins, so that the marks settle on one pulse rather than hop between two.
    const auto score = [expected, reach] (int k, double energy)
    {
        const auto distance = (static_cast<double> (k) - expected) / static_cast<double> (reach + 1);
        return energy * (1.0 - pulsePull * distance * distance);
    };

    // The stretches are weighed about the source's mean over the period around the expected
    // place, so that an offset under the voice moves no mark.
    const auto lowest = -(historyGuard + 2 * analysisLength - analysedSourceDelay);
    const auto highest = numSamples + analysedSourceDelay - 1;
    const auto periodFirst = std::max (centre - static_cast<int> (0.5 * period), lowest);
    const auto periodLast = std::min (periodFirst + std::max (static_cast<int> (period), 1) - 1, highest);
    double sum = 0.0;

    for (int i = periodFirst; i <= periodLast; ++i)
        sum += static_cast<double> (source[i]);

    const auto mean = sum / std::max (periodLast - periodFirst + 1, 1);

    // A running sum over the stretch; the search covers the same samples in the same order
    // wherever the block began.
    double energy = 0.0;

    for (int i = first - half; i <= first + half; ++i)
        energy += (source[i] - mean) * (source[i] - mean);

    auto best = first;
    auto bestScore = score (first, energy);
    auto before = bestScore, after = bestScore, previous = bestScore;

    for (int k = first + 1; k <= last; ++k)
    {
        const auto entering = static_cast<double> (source[k + half]) - mean;
        const auto leaving = static_cast<double> (source[k - half - 1]) - mean;
        energy += entering * entering - leaving * leaving;
        const auto current = score (k, energy);

        if (k == best + 1)
            after = current;

        if (current > bestScore)
        {
            best = k;
            bestScore = current;
            before = previous;
            after = current;
        }

        previous = current;
    }

    // Silence has no pulse: the mark stays where the pitch puts it.
    if (! (bestScore > 0.0))
        return expected;

    // Between samples, from a parabola through the peak and its neighbours, so that marks on
    // a steady tone keep its exact period rather than jitter by a sample.
    const auto curvature = before - 2.0 * bestScore + after;

    // The fraction is taken on the grid too: added to a position counted from the block
    // start, a finer one would round differently in every block.
    if (best > first && best < last && curvature < 0.0)
        return best + std::round (std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) * positionGrid) / positionGrid;

    return static_cast<double> (best);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::advanceMarks (int numSamples) noexcept
{
    const auto oldest = -2 * analysisLength;

    for (auto& mark : marks)
        mark.position -= numSamples;

    // Marks from the next block's start on are provisional: the next block lays them again,
    // with the pitch there and the next pulse found, whether a block ends on a mark or not.
    marks.erase (std::remove_if (marks.begin(), marks.end(), [oldest] (const PitchMark& mark)
                                 { return mark.position < oldest || mark.position >= 0.0; }),
                 marks.end());
}

template class PitchShifterPSOLA<VoicePostProcessParameters, VoicePostProcess>;

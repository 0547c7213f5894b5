#include "engine/psola/PitchShifterPSOLA.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/postprocess/VoicePostProcess.h"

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
} // namespace

template <typename PP, typename Post>
PitchShifterPSOLA<PP, Post>::PitchShifterPSOLA()
    : ring (static_cast<size_t> (initialAnalysisLength), [this]
            { onAnalysisFrame(); })
{
    for (int index = 0; index < numVoiceSlots; ++index)
        slots.push_back (std::make_unique<Voice> (index, grainBuffer.data, windowBuffer.data));

    setUp (this->numChannels);
}

template <typename PP, typename Post>
PitchShifterPSOLA<PP, Post>::~PitchShifterPSOLA() = default;

template <typename PP, typename Post>
size_t PitchShifterPSOLA<PP, Post>::historySize() const noexcept
{
    // The guard, the last 2N samples and the current block.
    return static_cast<size_t> (historyGuard + 2 * analysisLength + ProcessBlock::maxBlockSize);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::setUp (int channels)
{
    // Histories are never removed, so a channel count that drops and rises again keeps them.
    while (channelHistories.size() < static_cast<size_t> (std::max (channels, 0)))
        channelHistories.push_back (std::make_unique<ChannelData>());

    for (auto& channel : channelHistories)
        channel->history.assign (historySize(), 0.0f);

    // The parts come out N samples late: the source delay, the grains' lag behind their
    // marks and the post-processing's shortest delay.
    analysedSourceDelay = analysisLength - Post::shortestDelay - Voice::analysedSourceLagFor (this->sampleRate);

    // Marks lie from 2N before the block start to N, or one block, after it, and never
    // closer than the period of the highest accepted pitch.
    const auto shortestPeriod = std::max (1, static_cast<int> (this->sampleRate / noteToFrequency (highestAcceptedPitch)) - 1);
    const auto span = static_cast<size_t> (3 * analysisLength + ProcessBlock::maxBlockSize);
    markCapacity = span / static_cast<size_t> (shortestPeriod) + spareMarks;
    marks.clear();
    marks.reserve (markCapacity);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);

    const auto length = PitchTracking::analysisLengthFor (newSampleRate);
    ring.rewind();
    ring.resize (static_cast<size_t> (length));
    analysisLength = length;

    tracker.prepare (1, newSampleRate);

    for (auto& slot : slots)
        slot->prepare (newNumChannels, newSampleRate);

    setUp (newNumChannels);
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
        std::fill (channel->history.begin(), channel->history.end(), 0.0f);

    marks.clear();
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
    if (numSamples > static_cast<unsigned> (ProcessBlock::maxBlockSize))
    {
        jassertfalse; // blocks never exceed maxBlockSize
        VectorOps::zero (buffer + ProcessBlock::maxBlockSize, numSamples - ProcessBlock::maxBlockSize);
        numSamples = ProcessBlock::maxBlockSize;
    }

    // What other threads switch is taken once, at the first channel of a block, so that
    // every channel of the block sees the same state.
    if (channel <= lastChannel)
        beginBlock (static_cast<int> (numSamples));

    lastChannel = channel;

    if (channel >= channelHistories.size())
    {
        jassertfalse; // a channel the shifter was not prepared for
        VectorOps::zero (buffer, numSamples);
        return;
    }

    const auto n = static_cast<int> (numSamples);
    const auto twoN = 2 * analysisLength;
    float* history = channelHistories[channel]->history.data();

    VectorOps::copy (buffer, history + historyGuard + twoN, numSamples);

    if (channel == 0)
        feedAnalysis (buffer, n, settings);

    VectorOps::zero (buffer, numSamples);

    // Position 0 of the slots' source is the current block's first sample in real-time
    // mode; otherwise it lies the analysed source delay earlier.
    const auto lag = blockRealTime ? twoN : twoN - analysedSourceDelay;
    const float* readBase = history + historyGuard + lag;
    const auto readableSpan = twoN + n - lag;

    for (int index = 0; index < numVoiceSlots; ++index)
        slots[static_cast<size_t> (index)]->renderChannel (readBase, buffer, n, static_cast<int> (channel), entryFor (settings, index), blockRealTime, readableSpan, historyGuard + lag);

    VectorOps::copy (history + historyGuard + n, history + historyGuard, static_cast<size_t> (twoN));
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::beginBlock (int numSamples) noexcept
{
    if (resetPending.load (std::memory_order_relaxed))
        reset();

    blockRealTime = isRealTime();

    for (auto& slot : slots)
        slot->beginBlock (numSamples);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::feedAnalysis (const float* samples, int numSamples, const Settings& settings) noexcept
{
    ring.write (samples, static_cast<size_t> (numSamples));
    placePitchMarks (numSamples);

    for (int index = 0; index < numVoiceSlots; ++index)
        if (const auto* entry = entryFor (settings, index))
            slots[static_cast<size_t> (index)]->scheduleGrains (numSamples, *entry, marks, blockRealTime, 2 * analysisLength);

    advanceMarks (numSamples);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::onAnalysisFrame() noexcept
{
    tracker.process (ring.data(), static_cast<unsigned> (ring.size()), ProcessBlockParameters{});

    const auto pitch = tracker.getPitch();

    if (! (pitch > lowestAcceptedPitch && pitch < highestAcceptedPitch))
        return;

    const auto target = pitchRamp.getTarget();

    if (pitch != target || std::isnan (target))
        pitchRamp.postTarget (pitch);
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::placePitchMarks (int numSamples) noexcept
{
    const auto glide = std::floor (this->sampleRate * static_cast<double> (pitchGlideSeconds));
    pitchRamp.restart (static_cast<uint64_t> (std::max (glide, 0.0)));

    bool changed = false;
    const float* smoothed = pitchRamp.render (static_cast<uint64_t> (numSamples), changed);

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
            const auto frequency = noteToFrequency (note);

            // Marks keep the fraction of the period, so that they follow the input's period
            // exactly rather than to the nearest sample.
            if (frequency > 0.0f)
                currentPeriod = std::clamp (this->sampleRate / frequency, 1.0, longestMarkPeriod);
        }
        else if (d >= numSamples && d >= horizon)
        {
            break;
        }

        marks.push_back (PitchMark{ currentVoiced, d, currentPeriod });
    }
}

template <typename PP, typename Post>
void PitchShifterPSOLA<PP, Post>::advanceMarks (int numSamples) noexcept
{
    const auto oldest = -2 * analysisLength;

    for (auto& mark : marks)
        mark.position -= numSamples;

    // Marks past the block start are provisional: the next block lays them again.
    marks.erase (std::remove_if (marks.begin(), marks.end(), [oldest] (const PitchMark& mark)
                                 { return mark.position < oldest || mark.position > 0; }),
                 marks.end());
}

template class PitchShifterPSOLA<VoicePostProcessParameters, VoicePostProcess>;

/*
 * Implements a per-channel delay. DelayBuffer stores written samples in a ring, with a guard copy
 * of its last four samples at the front. DelayReader reads the ring back at fractional delays
 * using Lagrange interpolation. DelayLine drives one buffer and one reader per channel in chunks
 * of at most 64 samples, reading each chunk before writing it, so the output only comes from
 * samples written by earlier chunks. makeChannels rebuilds both per-channel lists, so prepare must
 * run before process sees a new channel count.
 */
#include "engine/postprocess/DelayLine.h"

#include "core/processing/VectorOps.h"
#include "engine/postprocess/PanStage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr float secondsPerMillisecond = 0.001f;
// Ring lengths are whole multiples of this.
constexpr int capacityAlignment = 4;
// The read position trails the chunk by this many samples beyond the delay itself.
constexpr int readLag = 64;
// The four neighbours of a read reach this far below its position.
constexpr int oldestNeighbour = 3;

// Example: at 44100 Hz and 250 ms, the longest delay is 11025 samples, rounded up to 11028, plus
// 64 gives 11092.
int capacityFor (double sampleRate, float maxDelayMs) noexcept
{
    const auto longest = static_cast<int> (static_cast<float> (sampleRate) * maxDelayMs * secondsPerMillisecond);
    // max keeps a zero or negative length at one sample before rounding up to a multiple of
    // capacityAlignment.
    const auto aligned = (std::max (1, longest) + capacityAlignment - 1) / capacityAlignment * capacityAlignment;
    return aligned + readLag;
}
} // namespace

// Storage is capacity plus four guard samples, all zero; writes start at index guardSamples.
DelayBuffer::DelayBuffer (double rate, float longestMs)
    : sampleRate (static_cast<float> (rate))
    , maxDelayMs (longestMs)
    , capacity (capacityFor (rate, longestMs))
    , samples (static_cast<size_t> (capacity + guardSamples), 0.0f)
    , storageSize (capacity + guardSamples)
{
}

void DelayBuffer::clear() noexcept
{
    // Only the samples are zeroed; writeIndex keeps its place.
    std::fill (samples.begin(), samples.end(), 0.0f);
}

void DelayBuffer::write (const float* source, int numSamples) noexcept
{
    float* data = samples.data();

    if (writeIndex + numSamples <= storageSize)
    {
        std::memcpy (data + writeIndex, source, sizeof (float) * static_cast<size_t> (numSamples));
        writeIndex += numSamples;
        return;
    }

    // The wrap path: head samples fill the storage to its end, and the rest continue from index
    // guardSamples. Example: capacity 12064 and writeIndex 12040 with 64 samples gives head 28 and
    // 36 samples at 4..39, so writeIndex becomes 40.
    const auto head = storageSize - writeIndex;
    std::memcpy (data + writeIndex, source, sizeof (float) * static_cast<size_t> (head));
    std::memcpy (data + guardSamples, source + head, sizeof (float) * static_cast<size_t> (numSamples - head));
    // This copy comes after both parts, so indices 0..3 repeat the samples now at
    // capacity..capacity+3.
    std::memcpy (data, data + capacity, sizeof (float) * guardSamples);
    writeIndex = writeIndex + numSamples - capacity;
}

DelayReader::DelayReader (double rate)
    : sampleRate (static_cast<float> (rate))
{
}

namespace
{
// Four-point third-order Lagrange interpolation between y1 and y2 at fraction x, where y0
// is the newest of the four samples and y3 the oldest.
inline float lagrange (float x, float y0, float y1, float y2, float y3) noexcept
{
    // At x = 0 this gives y1, and at x = 1 it gives y2.
    return y1 + x * (y2 - y1 - ((1.0f - x) / 6.0f) * (x * (y3 - y0 - 3.0f * (y2 - y1)) + 2.0f * y0 - 3.0f * y1 + y3));
}
} // namespace

int DelayReader::readPosition (const DelayBuffer& line, int offset, int whole) const noexcept
{
    // Example: readIndex 4, offset 0 and whole 129 give -189, which becomes 11875 with a capacity
    // of 12064.
    auto position = readIndex + offset - whole - readLag;

    if (position < DelayBuffer::guardSamples)
        position += line.capacity;

    return position;
}

float DelayReader::delayInSamples (const DelayBuffer& line, float seconds, int numSamples) const noexcept
{
    const auto delay = seconds * sampleRate;
    const auto longest = static_cast<float> (line.capacity - numSamples);
    // Delays below minimumDelay, including not-a-number (which fails the comparison), become 64
    // samples. The top is capacity minus the run length.
    return std::min (delay >= minimumDelay ? delay : minimumDelay, longest); // also catches not-a-number
}

void DelayReader::read (const DelayBuffer& line, const float* delaySeconds, float* out, int numSamples, bool oneValue) noexcept
{
    if (! readConstantDelay (line, delaySeconds, out, numSamples, oneValue))
    {
        const float* data = line.samples.data();
        const auto lastIndex = line.storageSize - 1;

        // The per-sample path is used when the delay varies or the constant path declines. The
        // clamp keeps position - 3 at 0 or above and position inside the storage.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto delay = delayInSamples (line, delaySeconds[i], numSamples);
            const auto whole = static_cast<int> (delay);
            const auto position = std::clamp (readPosition (line, i, whole), oldestNeighbour, lastIndex);
            out[i] = lagrange (delay - static_cast<float> (whole), data[position], data[position - 1], data[position - 2], data[position - 3]);
        }
    }

    // The reader advances its own index by the run length on both paths.
    readIndex = (readIndex + numSamples) % line.capacity;
}

bool DelayReader::readConstantDelay (const DelayBuffer& line, const float* delaySeconds, float* out, int numSamples, bool oneValue) const noexcept
{
    // Takes the fast path only for non-empty runs with one delay. oneValue skips the scan of
    // delaySeconds.
    if (numSamples == 0 || ! (oneValue || VectorOps::holdsOneValue (delaySeconds, static_cast<unsigned> (numSamples))))
        return false;

    const auto delay = delayInSamples (line, delaySeconds[0], numSamples);
    const auto whole = static_cast<int> (delay);
    const auto x = delay - static_cast<float> (whole);
    const float* data = line.samples.data();

    // The read positions run up by one per sample; those that fall before the ring's start
    // are moved a capacity on, so there are at most two contiguous runs.
    const auto unwrapped = readIndex - whole - readLag;
    // Counts the leading offsets whose unwrapped position falls below guardSamples. Example:
    // unwrapped -10 gives 14 offsets that are moved a capacity on.
    const auto wrapped = std::clamp (DelayBuffer::guardSamples - unwrapped, 0, numSamples);

    for (const auto& [from, to] : { std::pair<int, int>{ 0, wrapped }, std::pair<int, int>{ wrapped, numSamples } })
    {
        if (from == to)
            continue;

        const auto first = readPosition (line, from, whole);

        // A stretch that would read outside the storage makes this return false. The per-sample
        // loop then rewrites every output.
        if (first < oldestNeighbour || first + (to - from) > line.storageSize)
            return false;

        // Offset by -from, so newest[k] is the newest neighbour for offset k.
        const float* newest = data + first - from;

        // A whole number of samples (a delay of 0 ms is one) reads the stored samples as they
        // are: the interpolation would give each of them back.
        if (x == 0.0f)
        {
            // newest[k - 1] is y1, which the interpolation returns at x = 0.
            std::copy (newest + from - 1, newest + to - 1, out + from);
            continue;
        }

        for (int k = from; k < to; ++k)
            out[k] = lagrange (x, newest[k], newest[k - 1], newest[k - 2], newest[k - 3]);
    }

    return true;
}

DelayLine::DelayLine()
{
    makeChannels();
}

void DelayLine::prepare (int newNumChannels, double newSampleRate)
{
    // The base class updates numChannels and sampleRate first, so makeChannels builds storage for
    // the new values.
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    makeChannels();
}

void DelayLine::makeChannels()
{
    // Replaces every channel's buffer and reader, which allocates and resets all positions.
    buffers.clear();
    readers.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        buffers.push_back (std::make_unique<DelayBuffer> (sampleRate, maxDelayMs));
        readers.push_back (std::make_unique<DelayReader> (sampleRate));
    }
}

void DelayLine::reset()
{
    for (auto& line : buffers)
        line->clear();
}

int DelayLine::getCapacity() const noexcept
{
    // Every channel is built from the same rate and maxDelayMs, so the first channel's capacity
    // stands for all of them. The result is 0 with no channels.
    return buffers.empty() ? 0 : buffers.front()->capacity;
}

void DelayLine::process (float* samples, unsigned numSamples, unsigned channel, const DelayLineParameters& parameters) noexcept
{
    if (channel >= buffers.size())
    {
        jassertfalse; // a channel the line was not prepared for
        return;
    }

    auto& line = *buffers[channel];
    auto& reader = *readers[channel];

    // Example: 150 samples run as chunks of 64, 64 and 22. Buffered parameters are advanced by
    // start, so each chunk reads its own slice.
    for (unsigned start = 0; start < numSamples; start += maxChunk)
    {
        auto chunkParameters = parameters;

        if (parameters.delayMs.readsBuffer())
            chunkParameters.delayMs.buffer += start;

        if (parameters.feedback.readsBuffer())
            chunkParameters.feedback.buffer += start;

        processChunk (samples + start, std::min (maxChunk, numSamples - start), line, reader, chunkParameters);
    }
}

void DelayLine::processChunk (float* samples, unsigned numSamples, DelayBuffer& line, DelayReader& reader, const DelayLineParameters& parameters) noexcept
{
    float* times = delayTimes.data;
    float* delayed = delayedSamples.data;

    // Delay times are converted to seconds. A single value lets the reader skip scanning for one
    // value.
    if (parameters.delayMs.readsBuffer())
        VectorOps::multiplyByConstant (parameters.delayMs.buffer, secondsPerMillisecond, times, numSamples);
    else
        VectorOps::fill (times, parameters.delayMs.value * secondsPerMillisecond, numSamples);

    // Reading happens before this chunk is written, so the delayed samples come only from earlier
    // chunks.
    reader.read (line, times, delayed, static_cast<int> (numSamples), ! parameters.delayMs.readsBuffer());

    // What goes into the line: the input, plus the delayed signal when it is fed back.
    if (parameters.feedback.readsBuffer())
    {
        for (unsigned i = 0; i < numSamples; ++i)
            samples[i] += delayed[i] * parameters.feedback.buffer[i];
    }
    else if (parameters.feedback.value != 0.0f)
    {
        for (unsigned i = 0; i < numSamples; ++i)
            samples[i] += delayed[i] * parameters.feedback.value;
    }
    else if (parameters.feedDelayed)
    {
        // With no feedback and feedDelayed set, the line is fed its delayed output in place of the
        // input.
        VectorOps::copy (delayed, samples, numSamples);
    }

    // With writing off, the line is left unchanged and samples keep the input plus any feedback.
    if (! parameters.writeEnabled)
        return;

    line.write (samples, static_cast<int> (numSamples));
    // Once the chunk is stored, its output becomes the delayed signal.
    VectorOps::copy (delayed, samples, numSamples);
}

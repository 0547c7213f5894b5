/*
 * Keeps, per parameter index, the block buffer a ramp renders plus optional modulated copies of
 * it, so modulation can write into a copy while the unmodulated values stay in the base. On the
 * message thread, the constructor, ensureIndex, setCopyLength and allocateCopies create entries
 * and copy arrays. On the audio thread, renderRamps points each base at its ramp's rendered block
 * and marks copies stale; getBuffer, getReadBuffer and getReadSetting then hand out copies or
 * bases through bufferFor. A copy is filled from its base only when a writer first claims it in a
 * block, and renderRamps skips rendering while nothing has changed.
 */
#include "core/parameters/ParameterBufferList.h"

#include "core/parameters/ParameterList.h"
#include "core/processing/VectorOps.h"

#include <algorithm>

// Every entry from 0 to numEntries-1 is created up front, which keeps the audio-thread calls from
// growing the list; 0 entries leaves it empty.
ParameterBufferList::ParameterBufferList (uint64_t numEntries)
{
    if (numEntries > 0)
        ensureIndex (numEntries - 1);
}

ParameterBufferList::~ParameterBufferList() = default;

void ParameterBufferList::ensureIndex (uint64_t index)
{
    while (entries.size() <= index)
        entries.push_back (std::make_unique<ParameterBuffer>());

    // Reserving room for every entry lets renderRamps push into rampedCopies without reallocating.
    rampedCopies.reserve (entries.size());
}

void ParameterBufferList::setCopyLength (uint64_t length)
{
    if (length == copyLength)
        return;

    copyLength = length;

    for (auto& entry : entries)
        for (auto& copy : entry->copies)
            copy = length > 0 ? std::make_unique<float[]> (length) : nullptr;
}

void ParameterBufferList::allocateCopies (uint64_t index, uint64_t copyCount)
{
    ensureIndex (index);
    auto& entry = *entries[index];
    // A count of 0 is raised to 1. copyValid comes zeroed, so every copy starts stale and its
    // first claim fills it from the base.
    entry.copyCount = std::max<uint64_t> (copyCount, 1);
    entry.copies.clear();

    for (uint64_t i = 0; i < entry.copyCount; ++i)
        entry.copies.push_back (copyLength > 0 ? std::make_unique<float[]> (copyLength) : nullptr);

    entry.copyValid = std::make_unique<bool[]> (entry.copyCount);
    entry.hasCopies = true;
}

void ParameterBufferList::allocateCopies (std::vector<ModulatedParameter> modulated)
{
    // Stable sorting keeps records of the same index in their given order, so the last one decides
    // that entry's copy count; records with negative indices are skipped.
    std::stable_sort (modulated.begin(), modulated.end(), [] (const auto& a, const auto& b)
                      { return a.parameterIndex < b.parameterIndex; });

    for (const auto& record : modulated)
        if (record.parameterIndex >= 0)
            allocateCopies (static_cast<uint64_t> (record.parameterIndex), record.perVoice ? perPartCopyCount : 1);
}

void ParameterBufferList::renderRamps (const ParameterList& list, uint64_t numSamples) noexcept
{
    const auto requests = list.rampRequests.load (std::memory_order_acquire);

    // A full render runs when a ramp was asked something since the last one, or when the block
    // length differs from the length every ramp rested for. Because restingLength is 0 while any
    // ramp moves, every block then renders. Example: all ramps rest after a 512-sample block, so a
    // following 512-sample block with no new requests skips rendering, while a 256-sample block
    // renders again.
    if (requests != renderedRequests || numSamples != restingLength)
    {
        auto resting = true;
        rampedCopies.clear();

        for (auto* parameter : list.hostParameters)
        {
            auto* ramp = parameter->smoother->ramp.get();

            if (ramp == nullptr)
                continue;

            bool changed = false;
            auto* rendered = ramp->render (numSamples, changed);
            resting = resting && ramp->isAtRest();
            blockLength = static_cast<int64_t> (numSamples);
            auto* entry = getEntry (static_cast<uint64_t> (parameter->index));

            if (entry == nullptr)
                continue;

            // Taken on every full render: preparing for another block size moves the buffer.
            entry->base = rendered;
            entry->baseHoldsOneValue = ramp->rendersOneValue();

            // Only entries with copies are remembered, and only while reserved room remains, so
            // the stale-marking loop below never allocates.
            if (entry->hasCopies && rampedCopies.size() < rampedCopies.capacity())
                rampedCopies.push_back (entry);
        }

        renderedRequests = requests;
        restingLength = resting ? numSamples : 0;
    }

    // This runs on every block, whether the render was skipped or not, so each copy of a ramped
    // entry is refilled from its base on its first claim.
    for (auto* entry : rampedCopies)
        std::fill (entry->copyValid.get(), entry->copyValid.get() + entry->copyCount, false);
}

float* ParameterBufferList::getBuffer (uint64_t copyIndex, uint64_t index) noexcept
{
    return bufferFor (copyIndex, index, true);
}

float* ParameterBufferList::getReadBuffer (uint64_t copyIndex, uint64_t index) noexcept
{
    return bufferFor (copyIndex, index, false);
}

ValueOrBuffer ParameterBufferList::getReadSetting (uint64_t copyIndex, uint64_t index) noexcept
{
    // A non-null buffer implies the entry exists, since bufferFor answers null for an index
    // without entry.
    auto* buffer = getReadBuffer (copyIndex, index);

    if (buffer == nullptr)
        return {};

    // A base at rest is known to hold one value; a copy something modulated, or a base
    // still ramping, is looked through once.
    const auto* entry = getEntry (index);
    const auto length = static_cast<size_t> (std::max<int64_t> (blockLength, 0));

    if ((buffer == entry->base && entry->baseHoldsOneValue) || VectorOps::holdsOneValue (buffer, length))
        return { buffer[0], nullptr, false };

    return { 0.0f, buffer, true };
}

float* ParameterBufferList::bufferFor (uint64_t copyIndex, uint64_t index, bool claimCopy) noexcept
{
    auto* entry = getEntry (index);

    if (entry == nullptr)
        return nullptr;

    if (! entry->hasCopies)
        return entry->base;

    // A copyIndex past the last copy falls back to copy 0, so with one copy every part shares it.
    const auto i = copyIndex < entry->copyCount ? copyIndex : 0;
    auto* copy = i < entry->copies.size() ? entry->copies[i].get() : nullptr;

    // Copies are null while the copy length is 0, and the base then serves reads and writes alike.
    if (copy == nullptr)
        return entry->base;

    if (! entry->copyValid[i])
    {
        // A reader that does not claim the copy finds its values in the base.
        if (! claimCopy)
            return entry->base;

        if (entry->base != nullptr)
        {
            // Copies blockLength samples, clamped to the copy's length: a 4096-sample block into
            // 2048-float copies copies 2048. A null base leaves the copy's earlier contents in
            // place but still marks it filled.
            const auto length = static_cast<uint64_t> (std::clamp<int64_t> (blockLength, 0, static_cast<int64_t> (copyLength)));
            std::copy (entry->base, entry->base + length, copy);
        }

        entry->copyValid[i] = true;
    }

    return copy;
}

ParameterBuffer* ParameterBufferList::getEntry (uint64_t index) const noexcept
{
    return index < entries.size() ? entries[index].get() : nullptr;
}

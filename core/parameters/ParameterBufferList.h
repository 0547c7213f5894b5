#pragma once

#include "core/parameters/ModulatedParameter.h"
#include "core/parameters/ParameterIndex.h"
#include "core/processing/ValueOrBuffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

class ParameterList;

/** The block buffers of one parameter index: the unmodulated base (a ramp's buffer) and,
    for modulated parameters, copies that are filled from the base on first use in a block. */
struct ParameterBuffer
{
    /** The block's unmodulated values; not owned. */
    float* base = nullptr;
    /** The base holds one value through the block: its ramp rendered at rest. */
    bool baseHoldsOneValue = false;
    bool hasCopies = false;
    /** copyCount buffers of the list's copy length. */
    std::vector<std::unique_ptr<float[]>> copies;
    /** Per copy: already filled from base in this block. */
    std::unique_ptr<bool[]> copyValid;
    uint64_t copyCount = 1;
};

/** Per parameter index the buffer of the current block, with lazily filled modulated
    copies. Every index the product addresses has its entry from construction on, so
    nothing grows while blocks are processed. */
class ParameterBufferList
{
public:
    /** Floats in every buffer: the largest block. */
    static constexpr uint64_t bufferLength = 4096;
    /** Copies of a per-part entry: one per MIDI-played part. */
    static constexpr uint64_t perPartCopyCount = 11;

    explicit ParameterBufferList (uint64_t numEntries = numParameterIndices);
    virtual ~ParameterBufferList();

    /** Appends entries until index exists. May allocate. [message thread] */
    void ensureIndex (uint64_t index);

    /** Gives every copy, present and to come, length zeroed floats (none at 0, until a
        later call gives them a length); copies already that long are kept. [message thread] */
    void setCopyLength (uint64_t length);

    /** Gives the entry at index copyCount zeroed copies. [message thread] */
    void allocateCopies (uint64_t index, uint64_t copyCount);

    /** Sorts the records by parameter index and gives each entry one copy, or one per
        MIDI-played part for a per-voice record. [message thread] */
    void allocateCopies (std::vector<ModulatedParameter> modulated);

    /** Renders every ramped host parameter of the list for this block into its entry's
        base and marks every copy stale. A block as long as the last one, in which no ramp
        of the list was asked anything and none moves, finds every base holding its values
        already and only marks the copies stale. [audio thread] */
    void renderRamps (const ParameterList& list, uint64_t numSamples) noexcept;

    /** The buffer to read or modulate: copy copyIndex (copy 0 past the last copy), filled
        from base on its first use in this block, or base for an entry without copies.
        Null for an index without entry or an entry without base. [audio thread] */
    float* getBuffer (uint64_t copyIndex, uint64_t index) noexcept;

    /** The buffer to read now: copy copyIndex when something has modulated it in this block,
        else the base that copy would be filled from, so that a buffer nobody modulates is
        never copied. Only for a reader done with it before anything modulates it further
        in the block. [audio thread] */
    float* getReadBuffer (uint64_t copyIndex, uint64_t index) noexcept;

    /** What getReadBuffer finds, as one value when it holds one through the block (found
        once here, so that its readers need not look) and as the buffer when it moves;
        an entry without buffer gives the value 0. [audio thread] */
    ValueOrBuffer getReadSetting (uint64_t copyIndex, uint64_t index) noexcept;

    /** The entry at index, or null. */
    ParameterBuffer* getEntry (uint64_t index) const noexcept;

    /** Owns the entries; indexed by ParameterIndex. */
    std::vector<std::unique_ptr<ParameterBuffer>> entries;
    /** The copy that read-outs of per-part parameters show. [audio thread] */
    int64_t displayCopyIndex = 0;
    /** Samples in the current block; copies are filled with this many. [audio thread] */
    int64_t blockLength = 0;
    /** Floats in every copy: the largest block the owner processes. */
    uint64_t copyLength = bufferLength;

private:
    /** The copy, filled from base on its first claim in the block, or base. */
    float* bufferFor (uint64_t copyIndex, uint64_t index, bool claimCopy) noexcept;

    /** The list's request count when every ramp was last rendered. */
    uint32_t renderedRequests = 0;
    /** The block length every ramp holds its resting value for; 0 while one moves. */
    uint64_t restingLength = 0;
    /** The entries with copies of the ramped parameters, as the last full render found
        them; room for every entry is kept, so that it never grows on the audio thread. */
    std::vector<ParameterBuffer*> rampedCopies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterBufferList)
};

#pragma once

#include "core/processing/WorkBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** A value that glides linearly to a new target over a number of samples and renders
    each block into its own buffer. A ramp made while a kernel is built gets its buffer
    when the kernel is prepared, as long as the host's largest block; any other holds
    capacity floats from the start.

    Targets arrive in one of two ways. Directly, through setTarget, which may be called
    from any thread: the request is handed to the rendering thread through two atomic
    cells and takes effect at its next restart or render, so the renderer always sees a
    ramp whole, either the one before the request or the one after it. Deferred, through
    postTarget: the owner picks the target up in restart with its own ramp length.
*/
class LinearRamp final
{
public:
    /** The largest block a ramp renders. */
    static constexpr uint64_t capacity = ProcessBlock::maxBlockSize;

    /** The longest ramp a direct request can ask for (about 87 s at 192 kHz); longer
        requests are shortened to it. */
    static constexpr uint64_t maxRampLength = (uint64_t{ 1 } << 24) - 1;

    explicit LinearRamp (float initialValue = 0.0f);

    /** Zeroes the buffer and puts the ramp at rest at value.
        [owner thread, never while another thread renders or sets targets] */
    void init (float value);

    /** Starts a ramp from the value reached towards value over length samples; a length
        of 0 jumps. With toInteger the ramp ends at value rounded half away from zero,
        while getTarget keeps value as it was asked. Non-finite values are ignored.
        [any thread] */
    void setTarget (float value, uint64_t length, bool toInteger) noexcept;

    /** Posts a target for the owner's next restart (deferred mode). Non-finite values
        are ignored. [any thread] */
    void postTarget (float value) noexcept;

    /** Starts a ramp of the given length towards the last posted target, if one was
        posted since the last restart. [audio thread] */
    void restart (uint64_t length) noexcept;

    /** Fills numSamples (at most getCapacity()) samples of the buffer and returns it.
        Sets changed when the buffer's content differs from the last render's; leaves it
        untouched otherwise. A ramp whose kernel is not prepared has no buffer and
        returns null. [audio thread] */
    float* render (uint64_t numSamples, bool& changed) noexcept;

    /** Moves the ramp on by numSamples as a render of them would, without rendering them,
        at the same cost however many they are. [audio thread] */
    void skip (uint64_t numSamples) noexcept;

    /** Ends the current ramp at once: the current value becomes the ramp's end.
        [owner thread, never while another thread renders] */
    void complete() noexcept;

    /** Names a counter that every later request, completion and init counts up, so that
        the owner of many ramps can tell a block in which none was asked to move.
        [owner thread, before processing] */
    void signalRequestsTo (std::atomic<uint32_t>* counter) noexcept { requestSignal = counter; }

    /** The value last asked for, before rounding. [any thread] */
    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }

    /** The value the next rendered sample starts from, including a jump that is
        requested but not yet rendered. [any thread] */
    float getCurrentValue() const noexcept;

    const float* getBuffer() const noexcept { return buffer.data.get(); }

    /** No ramp under way and the buffer already holds the resting value, so that a
        render of as many samples as the last one leaves it as it is until the next
        request. Requests not yet taken are not counted. [audio thread] */
    bool isAtRest() const noexcept { return remaining == 0 && constantValid; }

    /** The most samples one render fills: 0 for a ramp whose kernel is not prepared yet. */
    uint64_t getCapacity() const noexcept { return static_cast<uint64_t> (buffer.size); }

    /** True when the last render filled the buffer with one value, a ramp at rest, so
        that readers need not look through it to find out. [audio thread] */
    bool rendersOneValue() const noexcept { return renderedOneValue; }

private:
    void takePendingRequests() noexcept;
    void startRamp (float value, uint64_t length) noexcept;
    void publishCurrentValue() noexcept;
    void signalRequest() noexcept;

    static uint64_t packJump (float value, uint32_t serial) noexcept;
    static uint64_t packRamp (float value, uint64_t length, uint32_t jumpTag) noexcept;
    static float unpackValue (uint64_t cell) noexcept;
    static uint64_t unpackLength (uint64_t cell) noexcept;
    static uint32_t unpackRampTag (uint64_t cell) noexcept;
    static uint32_t jumpTagOf (uint64_t jumpCell) noexcept;
    uint32_t nextJumpSerial() noexcept;

    std::atomic<float> target{ 0.0f };
    float end = 0.0f;
    float step = 0.0f;
    uint64_t remaining = 0;
    std::atomic<uint32_t> requestCount{ 0 };
    uint32_t seenCount = 0;
    bool constantValid = false;
    uint64_t constantLength = 0;
    bool renderedOneValue = false;
    WorkBuffer buffer;

    // Direct requests waiting for the rendering thread. An empty cell holds 0. A jump
    // carries a serial whose low byte is never 0; a ramp carries the low byte of the
    // jump that was waiting when it was asked for (0 for none), so that the renderer
    // can tell "jump, then ramp from there" from "ramp, then a later jump".
    std::atomic<uint64_t> pendingJump{ 0 };
    std::atomic<uint64_t> pendingRamp{ 0 };
    std::atomic<uint32_t> jumpSerial{ 0 };
    std::atomic<float> currentValue{ 0.0f };
    std::atomic<uint32_t>* requestSignal = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearRamp)
};

/*
 * Implements a ramp whose value at any moment is remaining × step + end, counting down to end over
 * remaining samples. Direct requests travel in two 64-bit cells, with the value's float bits in
 * the low 32 bits, a 24-bit length above them and an 8-bit jump tag at the top. restart, render,
 * skip and complete each begin by taking those cells. Deferred targets only count up requestCount,
 * which restart compares with seenCount. After each change the value is copied into currentValue
 * so that other threads can read it.
 */
#include "core/parameters/LinearRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Cell layout: value in bits 0 to 31, length in bits 32 to 55, and in a ramp cell the jump tag in
// bits 56 to 63.
constexpr int lengthShift = 32;
constexpr int tagShift = 56;
constexpr uint64_t valueMask = 0xffffffffu;
constexpr uint64_t lengthMask = LinearRamp::maxRampLength;
constexpr uint32_t tagMask = 0xffu;
} // namespace

LinearRamp::LinearRamp (float initialValue)
{
    init (initialValue);
}

void LinearRamp::init (float value)
{
    // A ramp whose kernel is not prepared has no buffer yet, so there is nothing to zero.
    if (buffer.size > 0)
        std::fill (buffer.data.get(), buffer.data.get() + buffer.size, 0.0f);

    target.store (value, std::memory_order_relaxed);
    end = value;
    step = 0.0f;
    remaining = 0;
    requestCount.store (0, std::memory_order_relaxed);
    seenCount = 0;
    constantValid = false;
    constantLength = 0;
    renderedOneValue = false;
    pendingJump.store (0, std::memory_order_relaxed);
    pendingRamp.store (0, std::memory_order_relaxed);
    publishCurrentValue();
    signalRequest();
}

void LinearRamp::setTarget (float value, uint64_t length, bool toInteger) noexcept
{
    if (! std::isfinite (value))
        return;

    // std::round rounds half away from zero, so 2.5 ends at 3 and -2.5 at -3.
    const auto endValue = toInteger ? std::round (value) : value;

    if (length == 0)
    {
        target.store (endValue, std::memory_order_relaxed);
        // A jump replaces whatever ramp was still waiting.
        pendingRamp.store (0, std::memory_order_release);
        pendingJump.store (packJump (endValue, nextJumpSerial()), std::memory_order_release);
        signalRequest();
        return;
    }

    target.store (value, std::memory_order_relaxed);
    // The ramp is tagged with the jump waiting now. If the renderer later finds a jump whose tag
    // differs, that jump came after this ramp and the ramp is dropped.
    const auto waitingJumpTag = jumpTagOf (pendingJump.load (std::memory_order_acquire));
    // Lengths above maxRampLength (16777215 samples) are cut down to it so that they fit the
    // 24-bit field.
    pendingRamp.store (packRamp (endValue, std::min (length, maxRampLength), waitingJumpTag),
                       std::memory_order_release);
    signalRequest();
}

void LinearRamp::postTarget (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    target.store (value, std::memory_order_relaxed);
    requestCount.fetch_add (1, std::memory_order_release);
    signalRequest();
}

void LinearRamp::restart (uint64_t length) noexcept
{
    takePendingRequests();

    const auto requests = requestCount.load (std::memory_order_acquire);

    // No target was posted since the last restart, so whatever ramp is under way goes on
    // untouched.
    if (requests == seenCount)
        return;

    seenCount = requests;
    startRamp (target.load (std::memory_order_relaxed), length);
    publishCurrentValue();
}

float* LinearRamp::render (uint64_t numSamples, bool& changed) noexcept
{
    takePendingRequests();

    jassert (numSamples <= getCapacity());
    // Without a buffer, count is 0 and the returned pointer is null.
    const auto count = std::min (numSamples, getCapacity());
    auto* out = buffer.data.get();
    renderedOneValue = remaining == 0;

    if (remaining > 0)
    {
        // start is the value at the first sample. With end 1, step -0.1 and remaining 10, start is
        // 0; a block of 4 gives 0, 0.1, 0.2, 0.3 and leaves 6 remaining. The clamp keeps float
        // error from overshooting either end.
        const auto start = static_cast<float> (remaining) * step + end;
        const auto low = std::min (start, end);
        const auto high = std::max (start, end);

        // Each value comes from the samples still to go, not from the block's first value,
        // so that a ramp rendered in blocks of any size gives the same values.
        for (uint64_t i = 0; i < count; ++i)
            out[i] = std::clamp (static_cast<float> (i < remaining ? remaining - i : 0) * step + end, low, high);

        changed = true;
        remaining = count < remaining ? remaining - count : 0;
        // The next resting render must refill the buffer, which still holds ramp values.
        constantValid = false;
        publishCurrentValue();
    }
    else if (! constantValid || constantLength != count)
    {
        std::fill (out, out + count, end);
        constantValid = true;
        constantLength = count;
        changed = true;
    }

    return out;
}

void LinearRamp::skip (uint64_t numSamples) noexcept
{
    takePendingRequests();

    if (remaining == 0 || numSamples == 0)
        return;

    // Each value comes from the samples still to go, so the ramp goes on from here exactly as
    // it would have after rendering them.
    remaining = numSamples < remaining ? remaining - numSamples : 0;
    constantValid = false;
    publishCurrentValue();
}

void LinearRamp::complete() noexcept
{
    takePendingRequests();
    // Zero remaining makes end the value at once; the request signal tells the owner that the
    // buffer must be rendered again.
    step = 0.0f;
    remaining = 0;
    constantValid = false;
    publishCurrentValue();
    signalRequest();
}

float LinearRamp::getCurrentValue() const noexcept
{
    const auto jump = pendingJump.load (std::memory_order_acquire);
    // A jump still waiting in its cell is reported as the value, since it will be taken before the
    // next sample.
    return jump != 0 ? unpackValue (jump) : currentValue.load (std::memory_order_relaxed);
}

void LinearRamp::takePendingRequests() noexcept
{
    // Cheap check first: most blocks carry no request.
    if (pendingRamp.load (std::memory_order_relaxed) == 0 && pendingJump.load (std::memory_order_relaxed) == 0)
        return;

    // The ramp cell is taken before the jump cell: a jump that arrives in between was
    // asked for after that ramp, and the tags below then drop the ramp.
    const auto ramp = pendingRamp.exchange (0, std::memory_order_acq_rel);
    const auto jump = pendingJump.exchange (0, std::memory_order_acq_rel);

    if (jump != 0)
    {
        // The jump goes first. A ramp whose tag matches was asked for after that jump, so it then
        // starts from the jumped value.
        startRamp (unpackValue (jump), 0);

        if (ramp != 0 && unpackRampTag (ramp) == jumpTagOf (jump))
            startRamp (unpackValue (ramp), unpackLength (ramp));
    }
    else if (ramp != 0)
    {
        startRamp (unpackValue (ramp), unpackLength (ramp));
    }

    publishCurrentValue();
}

void LinearRamp::startRamp (float value, uint64_t length) noexcept
{
    if (length == 0)
    {
        end = value;
        step = 0.0f;
        remaining = 0;
        constantValid = false;
        return;
    }

    // The new ramp starts from the value reached, so a new target never makes a jump.
    step = (static_cast<float> (remaining) * step + end - value) / static_cast<float> (length);
    end = value;
    remaining = length;
}

void LinearRamp::publishCurrentValue() noexcept
{
    currentValue.store (static_cast<float> (remaining) * step + end, std::memory_order_relaxed);
}

void LinearRamp::signalRequest() noexcept
{
    // Ramps that were not given a counter count nothing outside themselves.
    if (requestSignal != nullptr)
        requestSignal->fetch_add (1, std::memory_order_release);
}

uint64_t LinearRamp::packJump (float value, uint32_t serial) noexcept
{
    uint32_t bits = 0;
    // The float is copied bit for bit so that it can be stored in an integer atomic cell.
    std::memcpy (&bits, &value, sizeof (bits));
    // Because the serial's low byte is never 0, a jump cell is never 0, even for a jump to 0.0f.
    return (static_cast<uint64_t> (serial) << lengthShift) | bits;
}

uint64_t LinearRamp::packRamp (float value, uint64_t length, uint32_t jumpTag) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // The tag keeps only the jump serial's low byte, the same byte jumpTagOf reads from a jump
    // cell.
    return (static_cast<uint64_t> (jumpTag & tagMask) << tagShift) | ((length & lengthMask) << lengthShift) | bits;
}

float LinearRamp::unpackValue (uint64_t cell) noexcept
{
    const auto bits = static_cast<uint32_t> (cell & valueMask);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

uint64_t LinearRamp::unpackLength (uint64_t cell) noexcept
{
    return (cell >> lengthShift) & lengthMask;
}

uint32_t LinearRamp::unpackRampTag (uint64_t cell) noexcept
{
    return static_cast<uint32_t> (cell >> tagShift) & tagMask;
}

uint32_t LinearRamp::jumpTagOf (uint64_t jumpCell) noexcept
{
    return static_cast<uint32_t> (jumpCell >> lengthShift) & tagMask;
}

uint32_t LinearRamp::nextJumpSerial() noexcept
{
    for (;;)
    {
        // Serials skip every value whose low byte is 0: after 255 comes 257, and the count wraps
        // when it overflows.
        const auto serial = jumpSerial.fetch_add (1, std::memory_order_relaxed) + 1;

        // A low byte of 0 would read as "no jump" in a ramp's tag.
        if ((serial & tagMask) != 0)
            return serial;
    }
}

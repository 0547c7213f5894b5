/*
 * Turns raw channel messages into held notes and per-channel controller values, calling a virtual
 * hook after each change. Editor messages and settings cross threads through a lock-free FIFO and
 * atomics; the audio thread drains them in takeEditorMessages, before each host message and on bus
 * 0 of each block. Note changes only set a flag, and process runs the note hooks once per bus-0
 * block while it is set.
 */
#include "engine/kernels/MidiKernel.h"

#include "core/parameters/CurveBend.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint8_t statusMask = 0xF0;
constexpr uint8_t channelMask = 0x0F;
constexpr uint8_t dataLimit = 0x80;
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t controllerStatus = 0xB0;
constexpr uint8_t programChangeStatus = 0xC0;
constexpr uint8_t channelPressureStatus = 0xD0;
constexpr uint8_t pitchBendStatus = 0xE0;

constexpr int modWheelController = 1;
constexpr int sustainController = 64;
constexpr int slideController = 74;
constexpr int controller75Number = 75;
constexpr int controller113Number = 113;
constexpr int controller114Number = 114;
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;

constexpr int bipolarCentre = 64;
constexpr float lowerHalfSpan = 64.0f;
constexpr float upperHalfSpan = 63.0f;
constexpr float dataScale = 1.0f / 127.0f;
constexpr float dataRange = 127.0f;
constexpr float sustainThreshold = 0.5f;
constexpr int dataBits = 7;
constexpr float fourteenBitScale = 1.0f / 16384.0f;
constexpr float bendCentre = 0.5f;
constexpr float relativeSlideScale = 2.0f;

/** The length of a channel message by its status, 0 for messages the kernel ignores. */
int messageLength (uint8_t status) noexcept
{
    // Any other status, system messages included, gives 0, so decode rejects a host message with
    // it for being shorter than two bytes.
    switch (status & statusMask)
    {
        case noteOffStatus:
        case noteOnStatus:
        case controllerStatus:
        case pitchBendStatus: return 3;
        case programChangeStatus:
        case channelPressureStatus: return 2;
        default: return 0;
    }
}
} // namespace

MidiKernel::MidiKernel()
{
    // The held notes read the keyboard and dispatch amounts through pointers into curves, so
    // takeSettings refreshing that array changes them without re-pointing.
    heldNotes.keyboardCurve = &curves[keyboardCurve];
    heldNotes.dispatchCurve = &curves[dispatchCurve];
}

MidiKernel::~MidiKernel() = default;

float MidiKernel::bipolarValue (int value) noexcept
{
    // The halves are scaled apart so both ends reach exactly ±1: 32 gives -32/64 = -0.5, while 96
    // gives 32/63 ≈ 0.508.
    const auto offset = static_cast<float> (value - bipolarCentre);
    return value < bipolarCentre ? offset / lowerHalfSpan : offset / upperHalfSpan;
}

void MidiKernel::prepare (int channels, double rate)
{
    DSPKernel::prepare (channels, rate);
    // The base prepares first; clearing then raises the changed flag, so the first bus-0 block
    // replays the note hooks.
    clearHeldNotes();
}

void MidiKernel::clearHeldNotes()
{
    heldNotes.clear();
    markNotesChanged();
}

void MidiKernel::allNotesOff()
{
    if (isMidiEnabled())
        allNotesOffPending.store (true, std::memory_order_release);
}

void MidiKernel::setCurve (Curve curve, float amount) noexcept
{
    // Out-of-range indices and NaN or infinite amounts are dropped.
    if (curve >= 0 && curve < numCurves && std::isfinite (amount))
        pendingCurves[static_cast<size_t> (curve)].store (amount, std::memory_order_relaxed);
}

void MidiKernel::setRelativeSlide (bool relative) noexcept
{
    pendingRelativeSlide.store (relative, std::memory_order_relaxed);
}

void MidiKernel::takeSettings() noexcept
{
    const auto before = curves;
    const auto relativeBefore = relativeSlide;

    for (size_t i = 0; i < curves.size(); ++i)
        curves[i] = pendingCurves[i].load (std::memory_order_relaxed);

    relativeSlide = pendingRelativeSlide.load (std::memory_order_relaxed);

    // The values already sent go out again through their new curves.
    if (curves[modWheelCurve] != before[modWheelCurve])
        modWheelChanged();

    if (curves[pressureCurve] != before[pressureCurve])
        pressureChanged (pressure[0]);

    if (curves[slideCurve] != before[slideCurve] || relativeSlide != relativeBefore)
        slideChanged();

    if (curves[noteOffVelocityCurve] != before[noteOffVelocityCurve])
        noteOffVelocityChanged (releaseVelocity[0]);
}

bool MidiKernel::postMessageFromEditor (const uint8_t* message, int size, int64_t timeStamp) noexcept
{
    if (message == nullptr || size < 1 || size > static_cast<int> (QueuedMessage{}.bytes.size()))
        return false;

    // A single-slot write; the FIFO reports the slot in either of its two blocks, or in neither
    // when full.
    const auto scope = editorQueue.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    auto& slot = editorMessages[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    // Zeroing first leaves no bytes past size from an earlier, longer message.
    slot.bytes = {};
    std::copy (message, message + size, slot.bytes.begin());
    slot.size = size;
    slot.timeStamp = timeStamp;
    return true;
}

void MidiKernel::takeEditorMessages() noexcept
{
    takeSettings();

    // exchange reads and clears the request in one step, so a request posted after this point is
    // kept for the next call.
    if (allNotesOffPending.exchange (false, std::memory_order_acquire))
    {
        clearHeldNotes();
        reset (0, 0, 0);
    }

    // Reads only what is ready now; messages posted while decoding wait for the next call. The
    // read spans two runs when the ring wraps.
    const auto ready = editorQueue.getNumReady();

    if (ready == 0)
        return;

    const auto scope = editorQueue.read (ready);

    for (int i = 0; i < scope.blockSize1; ++i)
    {
        const auto& m = editorMessages[static_cast<size_t> (scope.startIndex1 + i)];
        decode (m.bytes.data(), m.size, m.timeStamp);
    }

    for (int i = 0; i < scope.blockSize2; ++i)
    {
        const auto& m = editorMessages[static_cast<size_t> (scope.startIndex2 + i)];
        decode (m.bytes.data(), m.size, m.timeStamp);
    }
}

void MidiKernel::handleMidiMessage (const uint8_t* message, int64_t timeStamp)
{
    takeEditorMessages();

    if (message != nullptr)
        decode (message, messageLength (message[0]), timeStamp);
}

void MidiKernel::process (int numSamples, int startSample, int bus)
{
    // Clears each output channel's span whatever the bus; only bus 0 then drains messages and runs
    // the note hooks.
    DSPKernel::process (numSamples, startSample, bus);

    if (outputChannels != nullptr && numSamples > 0)
        for (int c = 0; c < DSPKernel::numChannels; ++c)
            if (outputChannels[c] != nullptr)
                std::fill (outputChannels[c] + startSample, outputChannels[c] + startSample + numSamples, 0.0f);

    if (bus != 0)
        return;

    takeEditorMessages();

    // The flag is cleared in the same step it is read, so a change marked while the hooks run
    // triggers them again next block.
    if (isMidiEnabled() && notesHaveChanged.exchange (false, std::memory_order_acq_rel))
    {
        notesChanged();
        channelPitchBendChanged();
        pressureChanged (pressure[0]);
        slideChanged();
    }
}

void MidiKernel::decode (const uint8_t* message, int size, int64_t timeStamp)
{
    // An editor message of one byte, or shorter than its status needs, is dropped here.
    if (! isMidiEnabled() || size < 2 || size < messageLength (message[0]))
        return;

    const auto status = static_cast<uint8_t> (message[0] & statusMask);
    const auto c = static_cast<int> (message[0] & channelMask);
    const int first = message[1];
    // Two-byte messages (program change, pressure) get 0 as their second byte, which passes the
    // range check below.
    const int second = size > 2 ? message[2] : 0;

    switch (status)
    {
        // Note messages skip the shared range check; each handler checks its own data bytes, since
        // note-on updates channel state first.
        case noteOffStatus: handleNoteOff (c, first, second, timeStamp); return;
        case noteOnStatus: handleNoteOn (c, first, second, timeStamp); return;
        default: break;
    }

    // Data bytes carry seven bits; a byte with the top bit set is no value of a controller,
    // pressure or bend, and such a message is dropped before it reaches a curve.
    if (first >= dataLimit || second >= dataLimit)
        return;

    switch (status)
    {
        case controllerStatus: handleController (c, first, second, timeStamp); return;
        case channelPressureStatus:
        {
            // Pressure is squared: a value of 64 gives about 0.504, stored and reported as about
            // 0.254.
            const auto p = static_cast<float> (first) * dataScale;
            pressure[static_cast<size_t> (c)] = p * p;
            pressureChanged (p * p);
            return;
        }
        case pitchBendStatus: handlePitchBend (c, first, second); return;
        default: return;
    }
}

void MidiKernel::handleNoteOff (int c, int note, int velocity, int64_t timeStamp)
{
    if (note >= dataLimit || velocity >= dataLimit)
        return;

    heldNotes.removeNote (note, false, c);
    noteOff (timeStamp);
    markNotesChanged();
    releaseVelocity[static_cast<size_t> (c)] = static_cast<float> (velocity) * dataScale;
    noteOffVelocityChanged (releaseVelocity[static_cast<size_t> (c)]);
}

void MidiKernel::handleNoteOn (int c, int note, int velocity, int64_t timeStamp)
{
    const auto channel = static_cast<size_t> (c);
    // These resets run for every note-on, including velocity 0 and ones whose data bytes are out
    // of range and return below.
    controller75[channel] = 0.0f;
    controller75Changed();
    releaseVelocity[channel] = 0.0f;
    noteOffVelocityChanged (0.0f);
    // The raw slide at note-on is the zero point relative slide measures from.
    slideAtNoteOn[channel] = rawSlide[channel];

    if (relativeSlide)
        slide[channel] = 0.0f;

    slideChanged();

    if (note >= dataLimit || velocity >= dataLimit)
        return;

    if (velocity == 0)
    {
        heldNotes.removeNote (note, false, c);
        noteOff (timeStamp);
    }
    else
    {
        auto v = velocity;
        const auto k = curves[noteOnVelocityCurve];

        if (k != 0.0f)
            v = static_cast<int> (std::max (applyCurve (static_cast<float> (velocity) * dataScale, k) * dataRange, 1.0f));

        // Checked before the note is added, so channelNoteStarts fires only for the first note of
        // a channel that held none.
        const auto channelHeld = std::any_of (heldNotes.notes.begin(), heldNotes.notes.end(), [c] (const HeldNote& n)
                                              { return n.channel == c; });
        heldNotes.addNote (static_cast<unsigned> (note), v, c, 0);
        noteOn (timeStamp);

        if (! channelHeld)
            channelNoteStarts (c);
    }

    markNotesChanged();
}

void MidiKernel::handleController (int c, int controller, int value, int64_t timeStamp)
{
    const auto channel = static_cast<size_t> (c);
    const auto u = static_cast<float> (value) * dataScale;

    switch (controller)
    {
        case modWheelController:
            modWheel = u;
            modWheelChanged();
            break;
        case sustainController:
            // Sustain is down for values 64 to 127: 64/127 ≈ 0.504 passes 0.5, 63/127 ≈ 0.496 does
            // not.
            heldNotes.setSustain (u > sustainThreshold);
            markNotesChanged();
            break;
        case slideController:
        {
            rawSlide[channel] = u;
            // Relative slide doubles the move since note-on, clamped to -1..1: raw 0.4 at note-on
            // then 0.6 gives 0.4. Absolute slide is the raw value, 0..1.
            const auto s = relativeSlide ? (u - slideAtNoteOn[channel]) * relativeSlideScale : u;
            slide[channel] = std::clamp (s, relativeSlide ? -1.0f : 0.0f, 1.0f);
            slideChanged();
            break;
        }
        case controller75Number:
        {
            const auto held = std::any_of (heldNotes.notes.begin(), heldNotes.notes.end(), [c] (const HeldNote& n)
                                           { return n.channel == c; });

            // Controller 75 counts only while the channel holds a note; each note-on sets it back
            // to 0.
            if (held)
            {
                controller75[channel] = bipolarValue (value);
                controller75Changed();
            }

            break;
        }
        case controller113Number:
            controller113 = bipolarValue (value);
            controller113Changed();
            break;
        case controller114Number:
            controller114 = bipolarValue (value);
            controller114Changed();
            break;
        case allSoundOffController:
            // Every note of the channel goes at once, the pedal notwithstanding; the pedal
            // itself stays where it is.
            releaseChannel (c, true, timeStamp);
            allSoundOff (c);
            break;
        case allNotesOffController:
            // As a note-off for every note of the channel: each sounds on through its release,
            // and the pedal holds them while it is down.
            releaseChannel (c, false, timeStamp);
            break;
        default: break;
    }
}

void MidiKernel::releaseChannel (int c, bool force, int64_t timeStamp)
{
    // Calls noteOff once for each note removeChannel counts as let go.
    for (auto letGo = heldNotes.removeChannel (c, force); letGo > 0; --letGo)
        noteOff (timeStamp);

    markNotesChanged();
}

void MidiKernel::handlePitchBend (int c, int low, int high)
{
    if (c == 0)
    {
        pitchBend = bipolarValue (high);
        pitchBendChanged();
        return;
    }

    // Other channels combine both bytes into 14 bits, centred and scaled to ±48 semitones: high
    // 64, low 0 gives 8192, so 0.5 and 0; high 127, low 127 gives about +47.99.
    const auto value = static_cast<float> ((high << dataBits) + low);
    channelPitchBend[static_cast<size_t> (c)] = (value * fourteenBitScale - bendCentre) * 2.0f * channelPitchBendRange;
    channelPitchBendChanged();
}

void MidiKernel::noteOn (int64_t) {}
void MidiKernel::noteOff (int64_t) {}
void MidiKernel::noteOffVelocityChanged (float) {}
void MidiKernel::pitchBendChanged() {}
void MidiKernel::channelPitchBendChanged() {}
void MidiKernel::slideChanged() {}
void MidiKernel::pressureChanged (float) {}
void MidiKernel::controller75Changed() {}
void MidiKernel::modWheelChanged() {}
void MidiKernel::controller113Changed() {}
void MidiKernel::controller114Changed() {}
void MidiKernel::allSoundOff (int) {}
void MidiKernel::notesChanged() {}
void MidiKernel::channelNoteStarts (int) {}

// A kernel returning false here makes decode and allNotesOff do nothing and process skip the note
// hooks.
bool MidiKernel::isMidiEnabled() const
{
    return true;
}

/*
 * Routes MIDI between the engine, the host and the editor's performance strip. Each sub-block goes
 * to the engine through the base processor and is then echoed to the delegate. fillMidiOutput
 * drains the engine's output queue into the host's buffer and echoes the notes it wrote. Every
 * delegate use goes through a DelegateCall, so clearMidiDelegate can wait out calls to an old
 * delegate.
 */
#include "core/plugin/MidiProcessor.h"

#include <algorithm>
#include <thread>

namespace
{
constexpr int numNotes = 128;
// The largest 14-bit pitch-wheel value, so a full bend up gives 127 * 128 + 127 = 16383, which
// maps to 1.
constexpr float pitchWheelRange = 16383.0f;
constexpr float controllerRange = 127.0f;
constexpr int modWheelController = 1;
constexpr int bipolarController1 = 113;
constexpr int bipolarController2 = 114;

bool isNoteOn (const uint8_t* data, int size) noexcept
{
    // Velocity 0 is left out because isNoteOff counts a note-on with velocity 0 as a release; both
    // match any channel.
    return size >= 3 && (data[0] & 0xf0) == 0x90 && data[2] > 0;
}

bool isNoteOff (const uint8_t* data, int size) noexcept
{
    return size >= 3 && ((data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && data[2] == 0));
}

float bipolar (int value) noexcept
{
    // Maps 0 to 127 onto -1 to 1: 0 gives -1, 127 gives 1, and 64 gives about 0.008.
    return static_cast<float> (value) / controllerRange * 2.0f - 1.0f;
}

/** Bytes of a message starting with that status, or 0 for messages the host never gets
    back from the engine. */
int outputMessageLength (uint8_t status) noexcept
{
    if (status < 0x80)
        return 0;

    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
    // Channel messages and system common 0xf1 to 0xf3 pass; anything else from 0xf0 up yields 0,
    // so fillMidiOutput drops it.
    return (status < 0xf0 || status == 0xf1 || status == 0xf2 || status == 0xf3) && length >= 2 ? length : 0;
}
} // namespace

MidiProcessor::MidiProcessor (std::unique_ptr<MidiKernel> kernelToUse, std::string identifier, std::unique_ptr<PresetManager> manager, const BusesProperties& buses)
    : PluginProcessor (std::unique_ptr<DSPKernel> (kernelToUse.release()), std::move (identifier), std::move (manager), buses)
    , midiKernel (static_cast<MidiKernel&> (*kernel))
{
}

MidiProcessor::~MidiProcessor() = default;

MidiProcessor::DelegateCall::DelegateCall (MidiProcessor& p) noexcept
    : delegate ((p.delegateCallsRunning.fetch_add (1), p.midiDelegate.load()))
    , processor (p)
{
}

MidiProcessor::DelegateCall::~DelegateCall()
{
    processor.delegateCallsRunning.fetch_sub (1);
}

void MidiProcessor::clearMidiDelegate() noexcept
{
    midiDelegate.store (nullptr);

    // A call that took the delegate before the store is counted; one after it sees null.
    while (delegateCallsRunning.load() != 0)
        std::this_thread::yield();
}

void MidiProcessor::processMidiSubBlock (const SubBlock& subBlock)
{
    PluginProcessor::processMidiSubBlock (subBlock);

    if (! hasPerformanceView())
        return;

    const DelegateCall call (*this);

    if (call.delegate == nullptr)
        return;

    for (auto i = subBlock.firstEvent; i < subBlock.endEvent; ++i)
    {
        const auto& event = subBlock.event (i);
        echoToDelegate (*call.delegate, event.bytes.data(), event.size);
    }
}

void MidiProcessor::echoToDelegate (MidiProcessorDelegate& delegate, const uint8_t* data, int numBytes)
{
    if (numBytes < 2)
        return;

    const auto status = data[0];

    if (isNoteOn (data, numBytes))
        delegate.noteOnReceived (data[1], false);
    else if (isNoteOff (data, numBytes))
        delegate.noteOffReceived (data[1], false);
    else if (status == 0xe0 && numBytes >= 3)
        delegate.pitchWheelReceived (static_cast<float> (data[2] * 128 + data[1]) / pitchWheelRange);
    else if (status == 0xb0 && numBytes >= 3 && data[1] == modWheelController)
        delegate.modWheelReceived (static_cast<float> (data[2]) / controllerRange);
    else if ((status & 0xf0) == 0xb0 && numBytes >= 3 && data[1] == bipolarController1)
        handleBipolarController1 (bipolar (data[2]));
    else if ((status & 0xf0) == 0xb0 && numBytes >= 3 && data[1] == bipolarController2)
        handleBipolarController2 (bipolar (data[2]));
}

int64_t MidiProcessor::processAudioSubBlock (juce::AudioBuffer<float>& buffer, int64_t numSamples, int64_t startSample)
{
    if (hasAudioOutput())
    {
        // Hosts hand over a buffer of their own for each block, so the pointers are
        // taken again every time.
        for (int c = 0; c < static_cast<int> (outputChannelPointers.size()); ++c)
            outputChannelPointers[static_cast<size_t> (c)] = c < buffer.getNumChannels() ? buffer.getWritePointer (c) : nullptr;

        kernel->outputChannels = outputChannelPointers.data();
    }

    kernel->process (static_cast<int> (numSamples), static_cast<int> (startSample), 0);
    // processSubBlockAudio advances by this value, so at least 1 keeps it moving. For example, 0
    // reported with 256 requested gives 1.
    return std::clamp<int64_t> (kernel->renderedSamples, 1, numSamples);
}

void MidiProcessor::allNotesOff()
{
    PluginProcessor::allNotesOff();

    const DelegateCall call (*this);

    // All 128 notes are released on the strip as input, whatever was held, and this does not check
    // hasPerformanceView.
    if (call.delegate != nullptr)
        for (int note = 0; note < numNotes; ++note)
            call.delegate->noteOffReceived (note, false);
}

void MidiProcessor::fillMidiOutput (juce::MidiBuffer& output, int numSamples)
{
    // The block's last sample, or 0 when empty. With 512 samples, a time stamp of 600 lands at 511
    // and a negative one at 0.
    const auto lastPosition = std::max (numSamples - 1, 0);
    const auto queued = midiKernel.outputEvents.read (midiKernel.outputEvents.getNumReady());

    queued.forEach ([&] (int index)
                    {
                        const auto& event = midiKernel.outputEventStorage[static_cast<size_t> (index)];
                        const auto length = outputMessageLength (event.bytes[0]);

                        // Events shorter than their status needs are skipped; longer ones are cut
                        // to that length.
                        if (length == 0 || length > event.size)
                            return;

                        const auto position = static_cast<int> (std::clamp<int64_t> (event.timeStamp, 0, lastPosition));
                        output.addEvent (event.bytes.data(), length, position); });

    // Runs after the buffer is filled, so the strip shows exactly the notes the host receives.
    echoEngineOutput (output);
}

void MidiProcessor::echoEngineOutput (const juce::MidiBuffer& output)
{
    if (! hasPerformanceView())
        return;

    const DelegateCall call (*this);

    if (call.delegate == nullptr)
        return;

    for (const auto event : output)
    {
        if (isNoteOn (event.data, event.numBytes))
            call.delegate->noteOnReceived (event.data[1], true);
        else if (isNoteOff (event.data, event.numBytes))
            call.delegate->noteOffReceived (event.data[1], true);
    }
}

void MidiProcessor::handleBipolarController1 (float) {}

void MidiProcessor::handleBipolarController2 (float) {}

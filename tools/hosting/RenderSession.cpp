/*
 * Runs audio and MIDI through a hosted plug-in instance the way a host's playback does, and reads
 * and writes the WAV and MIDI files that feed and receive it. prepareForRender sets the main
 * channel count, rate and block size; streamInBlocks then cuts the input into blocks, copies each
 * into one scratch buffer, adds the block's MIDI events, processes the buffer in place and copies
 * every output bus's channels back out. stream is streamInBlocks with a single repeated length.
 * render wraps prepare, stream and release, while stream alone expects an instance prepared
 * beforehand.
 */
#include "hosting/RenderSession.h"

#include "hosting/ModuleHost.h"

#include <algorithm>
#include <cmath>

namespace halvyn::hosting
{
namespace
{
// `nextEvent` carries over between blocks, so each event is visited once across the whole render.
// The scan stops at the first event at or past the block's end and leaves `nextEvent` on it for
// the next block. For example, at 48000 Hz an event at 0.5 s lands on sample 24000, which in the
// block starting at 23552 with 512 samples goes to offset 448.
void fillMidiForBlock (const juce::MidiMessageSequence& midi,
                       int& nextEvent,
                       juce::int64 blockStart,
                       int blockLength,
                       double sampleRate,
                       juce::MidiBuffer& out)
{
    // The buffer is reused for every block and still holds what the plug-in left in it last time;
    // without clearing, those events would be sent again.
    out.clear();

    for (; nextEvent < midi.getNumEvents(); ++nextEvent)
    {
        const auto& message = midi.getEventPointer (nextEvent)->message;
        const auto position = static_cast<juce::int64> (std::llround (message.getTimeStamp() * sampleRate));

        if (position >= blockStart + blockLength)
            break;

        // Meta events such as tempo or track names are passed over but still consumed, since the
        // plug-in has no use for them.
        if (message.isMetaEvent())
            continue;

        // An event before the block start, which can only be the first one seen, goes to offset 0
        // rather than a negative offset.
        out.addEvent (message, static_cast<int> (juce::jmax<juce::int64> (0, position - blockStart)));
    }
}
} // namespace

void prepareForRender (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize)
{
    // Channel counts outside 1 and 2 are clamped to that range.
    setMainChannelCount (instance, juce::jlimit (1, 2, channels));
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

std::vector<BusOutput> stream (juce::AudioPluginInstance& instance,
                               const juce::AudioBuffer<float>& input,
                               const juce::MidiMessageSequence& midi,
                               double sampleRate,
                               int blockSize,
                               int* midiEventsReturned,
                               bool bypassed)
{
    return streamInBlocks (instance, input, midi, sampleRate, { blockSize }, midiEventsReturned, bypassed);
}

std::vector<BusOutput> streamInBlocks (juce::AudioPluginInstance& instance,
                                       const juce::AudioBuffer<float>& input,
                                       const juce::MidiMessageSequence& midi,
                                       double sampleRate,
                                       const std::vector<int>& blockLengths,
                                       int* midiEventsReturned,
                                       bool bypassed)
{
    // The scratch buffer is sized once for the longest block. An empty list gives one-sample
    // blocks, and a length below 1 counts as 1.
    const auto blockSize = blockLengths.empty() ? 1 : juce::jmax (1, *std::max_element (blockLengths.begin(), blockLengths.end()));
    size_t nextLength = 0;

    const auto totalSamples = input.getNumSamples();

    std::vector<BusOutput> outputs;
    for (int bus = 0; bus < instance.getBusCount (false); ++bus)
    {
        const auto* b = instance.getBus (false, bus);
        // Each output bus gets a zeroed buffer as long as the whole input.
        outputs.push_back ({ b->getName(), juce::AudioBuffer<float> (b->getNumberOfChannels(), totalSamples) });
        outputs.back().audio.clear();
    }

    const auto inputChannels = instance.getTotalNumInputChannels();
    // processBlock works in place, so the buffer needs as many channels as the wider of the two
    // sides.
    juce::AudioBuffer<float> buffer (juce::jmax (inputChannels, instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midiBlock;
    int nextEvent = 0;

    if (midiEventsReturned != nullptr)
        *midiEventsReturned = 0;

    for (int start = 0, length = 0; start < totalSamples; start += length)
    {
        // Lengths cycle and the last block is cut to what remains: {512, 100} over 1000 samples
        // gives 512, 100, then 388.
        const auto wanted = blockLengths.empty() ? blockSize : juce::jmax (1, blockLengths[nextLength++ % blockLengths.size()]);
        length = juce::jmin (wanted, totalSamples - start);
        // Only the length changes, and the allocation made at the longest size is kept, so the
        // plug-in sees each block's true length.
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < inputChannels; ++channel)
            buffer.copyFrom (channel, 0, input, juce::jmin (channel, input.getNumChannels() - 1), start, length);

        fillMidiForBlock (midi, nextEvent, start, length, sampleRate, midiBlock);
        if (bypassed)
            instance.processBlockBypassed (buffer, midiBlock);
        else
            instance.processBlock (buffer, midiBlock);

        if (midiEventsReturned != nullptr)
            *midiEventsReturned += midiBlock.getNumEvents();

        for (int bus = 0; bus < static_cast<int> (outputs.size()); ++bus)
        {
            auto& out = outputs[static_cast<size_t> (bus)].audio;

            for (int channel = 0; channel < out.getNumChannels(); ++channel)
            {
                // Bus channels sit at the instance's own indices in the shared buffer, not at
                // their position in the bus.
                const auto index = instance.getChannelIndexInProcessBlockBuffer (false, bus, channel);
                out.copyFrom (channel, start, buffer, index, 0, length);
            }
        }
    }

    return outputs;
}

std::vector<BusOutput> render (juce::AudioPluginInstance& instance,
                               const juce::AudioBuffer<float>& input,
                               const juce::MidiMessageSequence& midi,
                               double sampleRate,
                               int blockSize)
{
    prepareForRender (instance, input.getNumChannels(), sampleRate, blockSize);
    auto outputs = stream (instance, input, midi, sampleRate, blockSize);
    instance.releaseResources();
    return outputs;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }

    // The reader is told to delete the stream, so the unique_ptr releases it to avoid owning it
    // twice.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    // AudioBuffer sizes are int, so longer files are refused.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }

    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // FileOutputStream appends to an existing file, so the old one is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    constexpr int floatBits = 32;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(),
                                                                          sampleRate,
                                                                          static_cast<unsigned int> (audio.getNumChannels()),
                                                                          floatBits,
                                                                          {},
                                                                          0));
    if (writer == nullptr)
    {
        error = "cannot write WAV " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;

    if (! stream.openedOk() || ! midiFile.readFrom (stream))
    {
        error = "not a readable MIDI file: " + file.getFullPathName();
        return false;
    }

    // Ticks become seconds per track before merging, so every track ends up on one time base.
    midiFile.convertTimestampTicksToSeconds();
    sequence.clear();

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        sequence.addSequence (*midiFile.getTrack (track), 0.0);

    // Links each note-on to its note-off in the merged sequence.
    sequence.updateMatchedPairs();
    return true;
}
} // namespace halvyn::hosting

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace halvyn::hosting
{
// One output bus's audio after a render.
struct BusOutput
{
    juce::String name;
    juce::AudioBuffer<float> audio;
};

// Sets the main buses to `channels` (1 or 2) and prepares the instance as a host does
// before it starts playback. The host learns the latency only once its message loop has
// run (see pumpMessages).
void prepareForRender (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize);

// Streams `input` through an instance already prepared for its channel count, rate and
// block size, block by block as a host does, with each MIDI event (time stamps in seconds
// from the start of `input`) placed at its sample position. Returns every output bus, in
// bus order. `midiEventsReturned`, when given, counts the MIDI events the instance left
// in the host's buffers. With `bypassed` every block goes through the host's bypass, as
// a host's bypass switch sends it.
std::vector<BusOutput> stream (juce::AudioPluginInstance& instance,
                               const juce::AudioBuffer<float>& input,
                               const juce::MidiMessageSequence& midi,
                               double sampleRate,
                               int blockSize,
                               int* midiEventsReturned = nullptr,
                               bool bypassed = false);

// As stream, with blocks of the lengths given, in turn and from the first again, as a host
// that cuts its blocks unevenly does; the instance must be prepared for the longest.
std::vector<BusOutput> streamInBlocks (juce::AudioPluginInstance& instance,
                                       const juce::AudioBuffer<float>& input,
                                       const juce::MidiMessageSequence& midi,
                                       double sampleRate,
                                       const std::vector<int>& blockLengths,
                                       int* midiEventsReturned = nullptr,
                                       bool bypassed = false);

// Prepares the instance anew for the input's channel count (mono or stereo), streams the
// input through it and releases it again.
std::vector<BusOutput> render (juce::AudioPluginInstance& instance,
                               const juce::AudioBuffer<float>& input,
                               const juce::MidiMessageSequence& midi,
                               double sampleRate,
                               int blockSize);

// Reads a WAV file; false with a reason when it cannot be read as one.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);

// Writes 32-bit float WAV.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);

// Reads a standard MIDI file into one sequence with time stamps in seconds.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error);
} // namespace halvyn::hosting

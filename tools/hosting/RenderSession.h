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

// Streams `input` through a prepared-anew instance block by block, as a host does, with
// each MIDI event (time stamps in seconds) placed at its sample position. The main
// buses take the input's channel count. Returns every output bus, in bus order.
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

#pragma once

#include "Cases.h"
#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"

namespace halvyn::audit
{
// A case's input streamed through a fresh instance of the module, as a host plays it.
struct Render
{
    std::vector<hosting::BusOutput> buses;
    int latency = 0;
    double microsecondsPerBlock = 0.0;
};

// Loads the module through `host` (which must live on the thread that runs JUCE's message
// loop), restores the preset's state when one is given as a host restores a session,
// applies the case's settings, prepares at the case's rate and the given block size,
// waits for the latency report and streams the input, with `midi` in place of the input's
// own when given. Throws std::runtime_error when the module will not load, refuses a
// setting or reports no latency.
Render renderCase (hosting::ModuleHost& host, const juce::File& module, const AuditCase& c, const AuditInput& input, int blockSize, const FactoryPreset* preset = nullptr, const juce::MidiMessageSequence* midi = nullptr);

// The project's hosting hands a VST3 module its controllers and pitch bends at the start of
// the host's block, so at two block sizes they reach the module on different samples.
bool hasBlockBoundEvents (const juce::MidiMessageSequence& midi);

// The sequence with every event other than notes moved back to the latest sample on which
// blocks of both sizes start, in order: renders at the two sizes then receive every event on
// the same sample, and what still differs is the module's. Notes stay where they are.
juce::MidiMessageSequence withEventsOnSharedBlockStarts (const juce::MidiMessageSequence& midi, double sampleRate, int blockSize, int otherBlockSize);

// The input as the case's track carries it: mono, or the same on both channels.
juce::AudioBuffer<float> trackInput (const AuditInput& input, int channels);
} // namespace halvyn::audit

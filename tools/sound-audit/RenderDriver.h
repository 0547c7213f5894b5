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
// waits for the latency report and streams the input. Throws std::runtime_error when the
// module will not load or refuses a setting.
Render renderCase (hosting::ModuleHost& host, const juce::File& module, const AuditCase& c, const AuditInput& input, int blockSize, const FactoryPreset* preset = nullptr);

// The input as the case's track carries it: mono, or the same on both channels.
juce::AudioBuffer<float> trackInput (const AuditInput& input, int channels);
} // namespace halvyn::audit

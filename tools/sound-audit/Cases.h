#pragma once

#include "Presets.h"
#include "Signals.h"

#include <vector>

namespace halvyn::audit
{
enum class CaseKind
{
    harmony, // the four harmony parts on a sung, spoken, whispered or plucked input
    played,  // MIDI-played parts under a voice
    preset,  // a factory preset as it stands
    cost     // time per block through the module
};

// One render of the audit: an input through the module at a rate and block size, with
// settings; renders at the other block sizes must come out the same on every bus.
struct AuditCase
{
    juce::String name;
    CaseKind kind = CaseKind::harmony;
    InputKind input = InputKind::middleLine;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::vector<int> intervals; // harmony parts 1.. at these semitones, the others off
    bool realTime = false;
    int wetPercent = 100;
    juce::StringArray extraSettings;
    std::vector<int> otherBlockSizes;
    juce::String preset;   // the factory preset loaded before anything else
    bool mixAlone = false; // only the mix is measured: the parts' own buses sound as in another case
};

// Every setting the case makes, as the plug-in's own text ("ID=VALUE").
juce::StringArray settingsOf (const AuditCase& c);

// The whole audit, every factory preset among it, or the quick subset for a first look.
std::vector<AuditCase> auditCases (bool quick, const std::vector<FactoryPreset>& presets);
} // namespace halvyn::audit

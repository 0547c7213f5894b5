#pragma once

#include "Comparison.h"

namespace halvyn::audit
{
// A table of what a listener hears of RealTime parts on low voices, at 44.1, 48 and 96 kHz:
// how the parts enter at phrase starts, how close they follow a low line's and low speech's
// pitch, how high four parts peak together on a held low vowel and how a whisper's parts
// flutter. It is read from the figures of the audit's own cases.

// The texts that pick the cases the table reads (for --only).
juce::StringArray lowVoiceTableCases();

// The table of one module's figures.
juce::String lowVoiceTable (const FigureSet& figures, const juce::String& moduleName);

// Both modules' figures in one table, each cell "test (base)", and how many RealTime cases
// of four parts the test module's mix peaks higher in, against its input, than the base's.
juce::String lowVoiceTable (const FigureSet& base, const FigureSet& test, const juce::String& baseName, const juce::String& testName);
} // namespace halvyn::audit

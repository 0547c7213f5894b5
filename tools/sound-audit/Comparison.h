#pragma once

#include "Figures.h"

#include <map>

namespace halvyn::audit
{
using FigureSet = std::map<juce::String, Figure>;

// Every figure of one module: the key, value and its limit, those beyond their limit marked.
juce::String singleReport (const FigureSet& figures);

// Both modules' figures side by side, then every figure of `test` worse than `base`'s beyond
// its margin, and every figure of `test` beyond an absolute limit.
juce::String comparisonReport (const FigureSet& base, const FigureSet& test, const juce::String& baseName, const juce::String& testName);

juce::String marginsText();
} // namespace halvyn::audit

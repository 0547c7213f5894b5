#pragma once

#include "Comparison.h"
#include "Presets.h"

namespace halvyn::audit
{
// Renders run in worker processes of this same program, one module each: JUCE's hosting
// wants a message loop on the thread that makes instances, and two builds of one plug-in are
// best kept out of each other's process.
struct RunOptions
{
    juce::File program; // this program, to start workers from
    bool quick = false;
    int jobs = 1;           // worker processes at once
    juce::File presets;     // the factory presets' folder
    juce::StringArray only; // when not empty, only cases whose name holds one of these
};

// Every case of the run on `module`, spread over the workers; cost cases afterwards, one
// at a time, so that they are timed on a quieter machine. Errors of a case are returned in
// `errors`, one line each.
FigureSet runModule (const juce::File& module, const RunOptions& options, juce::StringArray& errors);

// Both modules' cases at once, each given half the workers, and their costs after.
std::pair<FigureSet, FigureSet> runBoth (const juce::File& base, const juce::File& test, const RunOptions& options, juce::StringArray& errors);

// What a worker does: renders the listed cases of the run on the module and writes their
// figures, one line each, to `out`. Returns the process's exit code.
// Where a worker writing its figures to `figures` keeps what it says on its standard error,
// so that a worker that stops on the way tells why.
juce::File errorLogOf (const juce::File& figures);

// Sends this process's standard error to `log` from now on.
void keepErrorsIn (const juce::File& log);

int runWorker (const juce::File& module, bool quick, const juce::File& presetFolder, const std::vector<int>& caseIndices, const juce::File& out);
} // namespace halvyn::audit

// halvyn-sound-audit: renders a broad set of voices and played notes through built modules
// as a host does and measures what a listener hears, bus by bus.
//
//   halvyn-sound-audit --base MODULE.vst3 --test MODULE.vst3 [--quick] [--jobs N] [--out FILE]
//   halvyn-sound-audit --module MODULE.vst3 [--quick] [--jobs N] [--out FILE]
//   (--presets DIR reads the factory presets from another folder than the source tree's;
//    --only TEXT[,TEXT] runs only the cases whose name holds one of the texts;
//    --table runs the cases of the table of RealTime parts on low voices and puts it first)
//   HALVYN_AUDIT_START_DELAY_MS=D plays every input D ms later, to tell a figure that moves
//   only with where a part's grain chain falls from one the module moves.

#include "LowVoiceTable.h"
#include "Workers.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

namespace
{
using namespace halvyn::audit;

struct Options
{
    juce::File base, test, module, out, figures;
    juce::File presets = factoryPresetFolder();
    bool quick = false, worker = false, table = false;
    int jobs = juce::SystemStats::getNumCpus();
    std::vector<int> cases;
    juce::StringArray only;
};

struct Failure
{
    juce::String message;
};

void usage()
{
    std::cerr << "usage: halvyn-sound-audit --base MODULE.vst3 --test MODULE.vst3 [--quick] [--jobs N] [--out FILE]\n"
                 "       halvyn-sound-audit --module MODULE.vst3 [--quick] [--jobs N] [--out FILE]\n"
                 "       (--presets DIR: the factory presets' folder, resources/presets by default;\n"
                 "        --only TEXT[,TEXT]: only the cases whose name holds one of these;\n"
                 "        --table: the cases of the table of RealTime parts on low voices, the table first)\n"
                 "compares (or, with --module, lists) pitch, timing, level, onset, release, coherence, click,\n"
                 "gap, block-size and cost figures of every bus; --quick runs a subset for a first look\n";
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

std::vector<int> indicesIn (const juce::String& text)
{
    std::vector<int> indices;

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        if (token.isNotEmpty())
            indices.push_back (token.getIntValue());

    return indices;
}

Options parse (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];

        if (option == "--quick")
        {
            options.quick = true;
            continue;
        }

        if (option == "--table")
        {
            options.table = true;
            continue;
        }

        if (i + 1 >= args.size())
            throw Failure{ option + " needs a value" };

        const auto value = args[++i];

        if (option == "--base")
            options.base = fileArgument (value);
        else if (option == "--test")
            options.test = fileArgument (value);
        else if (option == "--module")
            options.module = fileArgument (value);
        else if (option == "--out")
            options.out = fileArgument (value);
        else if (option == "--jobs")
            options.jobs = std::max (1, value.getIntValue());
        else if (option == "--worker")
        {
            options.worker = true;
            options.module = fileArgument (value);
        }
        else if (option == "--cases")
            options.cases = indicesIn (value);
        else if (option == "--presets")
            options.presets = fileArgument (value);
        else if (option == "--only")
            options.only.addTokens (value, ",", "");
        else if (option == "--figures")
            options.figures = fileArgument (value);
        else
            throw Failure{ "unknown option " + option };
    }

    const auto comparing = options.base != juce::File() || options.test != juce::File();

    if (comparing && (options.base == juce::File() || options.test == juce::File()))
        throw Failure{ "a comparison needs both --base and --test" };

    if (comparing == (options.module != juce::File()))
        throw Failure{ "give --base and --test, or --module" };

    for (const auto& m : { options.base, options.test, options.module })
        if (m != juce::File() && ! m.exists())
            throw Failure{ "no module at " + m.getFullPathName() };

    return options;
}

void report (const juce::String& text, const Options& options)
{
    std::cout << text;

    if (options.out != juce::File() && ! options.out.replaceWithText (text))
        throw Failure{ "cannot write " + options.out.getFullPathName() };
}

int run (const Options& options)
{
    const auto started = std::chrono::steady_clock::now();
    RunOptions run;
    run.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    run.quick = options.quick;
    run.jobs = options.jobs;
    run.presets = options.presets;
    run.only = options.only;

    if (options.table)
        run.only.addArray (lowVoiceTableCases());

    juce::StringArray errors;
    juce::String text;

    if (options.module != juce::File())
    {
        const auto figures = runModule (options.module, run, errors);

        if (options.table)
            text << lowVoiceTable (figures, options.module.getFullPathName()) << "\n";

        text << singleReport (figures);
    }
    else
    {
        const auto [base, test] = runBoth (options.base, options.test, run, errors);

        if (options.table)
            text << lowVoiceTable (base, test, options.base.getFullPathName(), options.test.getFullPathName()) << "\n";

        text << comparisonReport (base, test, options.base.getFullPathName(), options.test.getFullPathName());
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    text << "\n"
         << (options.quick ? "quick run" : "whole run") << " in " << juce::String (seconds, 0) << " s with " << options.jobs << " workers\n";

    for (const auto& e : errors)
        text << "error: " << e << "\n";

    report (text, options);
    return errors.isEmpty() ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // A worker's standard error goes to a file beside its figures, for the run to report.
    if (args.contains ("--worker") && args.indexOf ("--figures") + 1 < args.size() && args.indexOf ("--figures") >= 0)
        keepErrorsIn (errorLogOf (fileArgument (args[args.indexOf ("--figures") + 1])));

    const juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        const auto options = parse (args);

        if (options.worker)
            return runWorker (options.module, options.quick, options.presets, options.cases, options.figures);

        return run (options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "halvyn-sound-audit: " << failure.message << "\n";
        usage();
        return 1;
    }
}

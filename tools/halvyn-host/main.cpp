// halvyn-host: drives a VST3 module from the command line as a DAW would.
//
//   halvyn-host info MODULE.vst3 [--list-parameters] [--rate R] [--block B] [--state FILE]
//               [--settings FILE] [--set ID=VALUE ...]
//   halvyn-host render MODULE.vst3 (--in IN.wav | --signal NAME [--channels 1|2]) --out DIR
//               [--rate R] [--block B] [--seconds S] [--midi FILE.mid] [--state FILE]
//               [--settings FILE] [--set ID=VALUE ...]
//   halvyn-host state MODULE.vst3 --save FILE [--state FILE] [--settings FILE] [--set ID=VALUE ...]
//   halvyn-host prepare MODULE.vst3 [--rate R ...] [--block B] [--channels 1|2]
//               [--state FILE] [--settings FILE] [--set ID=VALUE ...]
//
// prepare loads one instance, prepares it at each rate in turn, as a host whose rate
// changes does, and prints the process's peak resident memory.

#include "core/plugin/StateBlock.h"
#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"
#include "hosting/TestSignals.h"

#include <iostream>

#if JUCE_LINUX || JUCE_MAC
#include <sys/resource.h>
#endif

namespace
{
using namespace halvyn::hosting;

// Used when no --rate or --block is given; render from a WAV later replaces the rate with the
// file's own.
constexpr double defaultSampleRate = 48000.0;
constexpr int defaultBlockSize = 512;
constexpr double defaultSignalSeconds = 4.0;
// The upper bound loadInput checks --seconds against; at 48000 Hz it allows up to 28.8 million
// samples per channel.
constexpr double longestSignalSeconds = 600.0;
// Built-in signals play on a stereo track unless told otherwise, so that the parts' pan
// and width show on the main output.
constexpr int defaultSignalChannels = 2;

// Thrown by every step that cannot go on; main catches it, prints the message after "halvyn-host:
// " and exits with 1.
struct Failure
{
    juce::String message;
};

// Filled by parse; a default-constructed juce::File marks a file option that was not given, and
// each command tests for it.
struct Options
{
    juce::String command;
    juce::File module;
    juce::File input, outputDir, midiFile, stateFile, saveFile;
    juce::String signalName;
    juce::StringArray settings;
    /** Every --rate given, in order: prepare visits each. */
    juce::Array<double> rates;
    bool listParameters = false;
    // The last --rate given wins here, while rates keeps all of them for prepare.
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    double seconds = defaultSignalSeconds;
    int signalChannels = defaultSignalChannels;
};

void usage()
{
    std::cerr << "usage: halvyn-host info MODULE.vst3 [--list-parameters] [--rate R] [--block B] [--state FILE]\n"
                 "                   [--settings FILE] [--set ID=VALUE ...]\n"
                 "       halvyn-host render MODULE.vst3 (--in IN.wav | --signal NAME [--channels 1|2]) --out DIR\n"
                 "                   [--rate R] [--block B] [--seconds S] [--midi FILE.mid] [--state FILE]\n"
                 "                   [--settings FILE] [--set ID=VALUE ...]\n"
                 "       halvyn-host state MODULE.vst3 --save FILE [--state FILE] [--settings FILE] [--set ID=VALUE ...]\n"
                 "       halvyn-host prepare MODULE.vst3 [--rate R ...] [--block B] [--channels 1|2]\n"
                 "                   [--state FILE] [--settings FILE] [--set ID=VALUE ...]\n"
                 "signals: "
              << testSignalNames() << "\n"
              << "values are given as the plug-in shows them (DryWet=50%, Voice1State=On, Scale=Major);\n"
                 "info --list-parameters lists every parameter with its current text and the texts it takes\n";
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Only the characters are checked, so "48k" is refused, while the text that passes is read by
// getDoubleValue.
double numberArgument (const juce::String& option, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.eE+-"))
        throw Failure{ option + " takes a number, not \"" + text + "\"" };

    return trimmed.getDoubleValue();
}

void readSettings (const juce::File& file, juce::StringArray& settings)
{
    juce::String error;

    if (! readSettingsFile (file, settings, error))
        throw Failure{ error };
}

// args[0] is the command and args[1] the module; --list-parameters is the only option without a
// value, and every other one takes the next argument, even one that starts with "--".
Options parse (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure{ "missing command or module" };

    Options options;
    options.command = args[0];
    options.module = fileArgument (args[1]);

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& option = args[i];

        if (option == "--list-parameters")
        {
            options.listParameters = true;
            continue;
        }

        // A value-taking option as the last argument has nothing to read.
        if (i + 1 >= args.size())
            throw Failure{ option + " needs a value" };

        const auto value = args[++i];

        if (option == "--in")
            options.input = fileArgument (value);
        else if (option == "--signal")
            options.signalName = value;
        else if (option == "--out")
            options.outputDir = fileArgument (value);
        else if (option == "--rate")
        {
            options.sampleRate = numberArgument (option, value);
            options.rates.add (options.sampleRate);
        }
        else if (option == "--block")
            options.blockSize = static_cast<int> (numberArgument (option, value));
        else if (option == "--seconds")
            options.seconds = numberArgument (option, value);
        else if (option == "--channels")
            options.signalChannels = static_cast<int> (numberArgument (option, value));
        else if (option == "--midi")
            options.midiFile = fileArgument (value);
        else if (option == "--state")
            options.stateFile = fileArgument (value);
        else if (option == "--save")
            options.saveFile = fileArgument (value);
        else if (option == "--set")
            options.settings.add (value);
        else if (option == "--settings")
            readSettings (fileArgument (value), options.settings);
        else
            throw Failure{ "unknown option " + option };
    }

    return options;
}

// The instance is created at the options' rate and block size, so callers must settle both before
// loading.
std::unique_ptr<juce::AudioPluginInstance> load (ModuleHost& host, const Options& options)
{
    juce::String error;
    auto instance = host.createInstance (options.module, options.sampleRate, options.blockSize, error);

    if (instance == nullptr)
        throw Failure{ error };

    return instance;
}

// Settings are applied in order and the first that fails stops the run, leaving the earlier ones
// already set on the instance.
void applySettings (juce::AudioPluginInstance& instance, const juce::StringArray& settings)
{
    for (const auto& setting : settings)
    {
        juce::String error;

        if (! applySetting (instance, setting, error))
            throw Failure{ error };
    }
}

// Takes Options by reference because a WAV input replaces sampleRate with the file's rate.
juce::AudioBuffer<float> loadInput (Options& options)
{
    if (options.input != juce::File() && options.signalName.isNotEmpty())
        throw Failure{ "give --in or --signal, not both" };

    if (options.signalName.isNotEmpty())
    {
        TestSignal signal;

        if (! parseTestSignal (options.signalName, signal))
            throw Failure{ "unknown signal \"" + options.signalName + "\" (known: " + testSignalNames() + ")" };

        // Written as a negation so that a NaN also fails; 4 s at 48000 Hz gives 192000 samples.
        if (! (options.seconds > 0.0 && options.seconds <= longestSignalSeconds))
            throw Failure{ "--seconds must lie in (0, 600]" };

        if (options.signalChannels != 1 && options.signalChannels != 2)
            throw Failure{ "--channels must be 1 or 2" };

        auto audio = makeTestSignal (signal, options.sampleRate, static_cast<int> (options.seconds * options.sampleRate));
        // Resizing keeps channel 0; the loop below copies it into the added channel so a stereo
        // signal carries the same audio on both sides.
        audio.setSize (options.signalChannels, audio.getNumSamples(), true);

        for (int channel = 1; channel < options.signalChannels; ++channel)
            audio.copyFrom (channel, 0, audio, 0, 0, audio.getNumSamples());

        return audio;
    }

    if (options.input == juce::File())
        throw Failure{ "render needs --in or --signal" };

    juce::AudioBuffer<float> audio;
    juce::String error;
    double fileRate = 0.0;

    if (! readWav (options.input, audio, fileRate, error))
        throw Failure{ error };

    if (audio.getNumChannels() > 2)
        throw Failure{ "the input must be mono or stereo" };

    // The render and the WAV files use the file's rate, so --rate has no effect with --in;
    // runRender checks the rate only after this.
    options.sampleRate = fileRate;
    return audio;
}

void checkProcessingSettings (const Options& options)
{
    if (! isSupportedSampleRate (options.sampleRate))
        throw Failure{ "unsupported sample rate " + juce::String (options.sampleRate) + " (22050 to 192000)" };

    if (! isSupportedBlockSize (options.blockSize))
        throw Failure{ "unsupported block size " + juce::String (options.blockSize) + " (1 to " + juce::String (largestBlockSize) + ")" };
}

// The bytes are checked with StateBlock::readXml first, so a file it refuses never reaches the
// instance's setStateInformation.
void restoreStateFile (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.loadFileAsData (state))
        throw Failure{ "cannot read state file " + file.getFullPathName() };

    if (StateBlock::readXml (state.getData(), static_cast<int> (state.getSize())) == nullptr)
        throw Failure{ "state file " + file.getFullPathName() + " holds no state block that can be read safely" };

    restoreState (instance, state);
}

// Order matters: settings are checked before loading, the state file is restored before --set
// values so those override it, and the instance is prepared before it is described.
int runInfo (ModuleHost& host, const Options& options)
{
    checkProcessingSettings (options);
    const auto instance = load (host, options);

    if (options.stateFile != juce::File())
        restoreStateFile (*instance, options.stateFile);

    applySettings (*instance, options.settings);

    // Prepared as for playback, so that the latency is the one a host would see.
    prepareForRender (*instance, instance->getMainBusNumInputChannels(), options.sampleRate, options.blockSize);
    // Gives messages posted while preparing time to be delivered before the latency is read.
    pumpMessages (latencyReportWaitMs);
    std::cout << describeInstance (*instance);

    if (options.listParameters)
        std::cout << describeParameters (*instance);

    instance->releaseResources();
    return 0;
}

// Options is a copy because loadInput may change its sample rate.
int runRender (ModuleHost& host, Options options)
{
    if (options.outputDir == juce::File())
        throw Failure{ "render needs --out DIR" };

    // The input is read before the settings are checked, because a WAV's rate becomes the rate
    // that is checked.
    const auto input = loadInput (options);
    checkProcessingSettings (options);

    juce::MidiMessageSequence midi;
    juce::String error;

    if (options.midiFile != juce::File() && ! readMidiFile (options.midiFile, midi, error))
        throw Failure{ error };

    // Loaded only after the input and MIDI file are read, so the instance is created at the rate
    // the render will use.
    const auto instance = load (host, options);

    if (options.stateFile != juce::File())
        restoreStateFile (*instance, options.stateFile);

    applySettings (*instance, options.settings);

    if (! options.outputDir.createDirectory())
        throw Failure{ "cannot create " + options.outputDir.getFullPathName() };

    const auto outputs = render (*instance, input, midi, options.sampleRate, options.blockSize);

    // One WAV file is written per output bus, named after the bus, and its path is printed.
    for (const auto& bus : outputs)
    {
        const auto file = options.outputDir.getChildFile (juce::File::createLegalFileName (bus.name) + ".wav");

        if (! writeWav (file, bus.audio, options.sampleRate, error))
            throw Failure{ error };

        std::cout << file.getFullPathName() << "\n";
    }

    return 0;
}

// No preparing happens here; the saved state is the restored file, if any, with the --set values
// applied.
int runState (ModuleHost& host, const Options& options)
{
    if (options.saveFile == juce::File())
        throw Failure{ "state needs --save FILE" };

    const auto instance = load (host, options);

    if (options.stateFile != juce::File())
        restoreStateFile (*instance, options.stateFile);

    applySettings (*instance, options.settings);

    const auto state = saveState (*instance);

    if (! options.saveFile.replaceWithData (state.getData(), state.getSize()))
        throw Failure{ "cannot write " + options.saveFile.getFullPathName() };

    return 0;
}
// The most resident memory the process has held, in megabytes, or 0 where it is not known.
double peakResidentMegabytes()
{
#if JUCE_LINUX || JUCE_MAC
    rusage usage{};

    if (getrusage (RUSAGE_SELF, &usage) != 0)
        return 0.0;

#if JUCE_MAC
    // getrusage reports ru_maxrss in bytes on macOS and in kilobytes on Linux, so 204800 on Linux
    // gives 200 MB.
    constexpr double bytesPerUnit = 1.0;
#else
    constexpr double bytesPerUnit = 1024.0;
#endif
    return static_cast<double> (usage.ru_maxrss) * bytesPerUnit / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

// Options is a copy so that sampleRate can be stepped through the rates.
int runPrepare (ModuleHost& host, Options options)
{
    // With no --rate, the default or the only rate is prepared once.
    if (options.rates.isEmpty())
        options.rates.add (options.sampleRate);

    if (options.signalChannels != 1 && options.signalChannels != 2)
        throw Failure{ "--channels must be 1 or 2" };

    // Every rate is checked before anything is loaded, so an unsupported one fails before the
    // instance exists.
    for (const auto rate : options.rates)
    {
        options.sampleRate = rate;
        checkProcessingSettings (options);
    }

    // The instance is created at the first rate, as a host would open it before its rate changes.
    options.sampleRate = options.rates.getFirst();
    const auto instance = load (host, options);

    if (options.stateFile != juce::File())
        restoreStateFile (*instance, options.stateFile);

    applySettings (*instance, options.settings);

    // Each prepare is paired with releaseResources; the peak printed afterwards covers the whole
    // process, loading included.
    for (const auto rate : options.rates)
    {
        prepareForRender (*instance, options.signalChannels, rate, options.blockSize);
        instance->releaseResources();
    }

    std::cout << "peak resident memory: " << juce::String (peakResidentMegabytes(), 1) << " MB\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Arguments are copied before JUCE starts; usage is printed only when there were none at all.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        auto options = parse (args);

        ModuleHost host;

        if (options.command == "info")
            return runInfo (host, options);
        if (options.command == "render")
            return runRender (host, options);
        if (options.command == "state")
            return runState (host, options);
        if (options.command == "prepare")
            return runPrepare (host, options);

        // An unknown command is only found after parse has read every option, so a bad option is
        // reported first even when the command is also wrong.
        throw Failure{ "unknown command " + options.command };
    }
    catch (const Failure& failure)
    {
        std::cerr << "halvyn-host: " << failure.message << "\n";

        if (args.isEmpty())
            usage();

        return 1;
    }
}

/*
 * Runs the command-line host tool against the built plug-in bundle through runTool, which returns
 * its exit code and captured output, and checks the info, render, state and prepare commands. A
 * fixture gives each test a fresh temporary folder, made in SetUp and deleted in TearDown, for
 * inputs, saved state and rendered WAV files. The tests check the printed identity and parameter
 * listings, the files a render writes and their rate and length, and that a saved state feeds back
 * into a render. They also check that altered state blocks and bad arguments end in a one-line
 * error with a non-zero exit. Finally, they check that values typed with units set exactly what
 * plain numbers set, both through the tool and through applySetting in-process.
 */
#include "IntegrationSupport.h"

#include "../DeepStates.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

using halvyn::integration::runTool;

namespace
{
// The bundle path comes from a macro defined by the build.
const juce::String bundlePath{ HALVYN_VST3_BUNDLE };

class HostTool : public ::testing::Test
{
protected:
    // If the folder can't be made, the ASSERT stops the test before it writes anything.
    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    // ctest runs tests in parallel processes: a name of the test's own, so that two never
    // race to create the same folder.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("halvyn-host-test-" + juce::Uuid().toString());
};
} // namespace

TEST_F (HostTool, InfoPrintsTheIdentityAndFifteenBuses)
{
    const auto result = runTool ({ "info", bundlePath });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // Each text must appear somewhere in the output; the order is not checked.
    for (const auto* expected : { "name: VARNOK Halvyn", "vendor: VARNOK", "version: 1.1.1", "category: Fx", "input bus 0: \"Input\" 2 channels", "output bus 0: \"Main Output\" 2 channels", "output bus 13: \"All MIDI Halvyn\" 2 channels", "host parameters: 189", "latency: 2048 samples at 48000 Hz" })
        EXPECT_TRUE (result.output.contains (expected)) << expected << "\n"
                                                        << result.output;

    // Counts every line mentioning a bus. 15 is input bus 0 plus output buses 0 to 13.
    int busLines = 0;
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.contains (" bus "))
            ++busLines;
    EXPECT_EQ (busLines, 15);
}

TEST_F (HostTool, RenderWritesOneWavPerOutputBus)
{
    const auto out = dir.getChildFile ("out");
    // Renders the tool's own sung signal for 0.5 s at the default rate.
    const auto result = runTool ({ "render", bundlePath, "--signal", "sung", "--seconds", "0.5", "--out", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto files = out.findChildFiles (juce::File::findFiles, false, "*.wav");
    // One file per output bus, matching the fourteen output buses info lists.
    EXPECT_EQ (files.size(), 14);

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (halvyn::hosting::readWav (out.getChildFile ("Main Output.wav"), audio, rate, error)) << error;
    EXPECT_EQ (rate, 48000.0);
    // 0.5 s at 48 kHz is 24000 samples, so the output is as long as the input.
    EXPECT_EQ (audio.getNumSamples(), 24000);
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
}

TEST_F (HostTool, RenderTakesAWavInputAndAMidiFile)
{
    // 4410 samples, 0.1 s at 44.1 kHz: a sine stepping 0.05 radians per sample at amplitude 0.25,
    // the same on both channels.
    juce::AudioBuffer<float> input (2, 4410);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));

    juce::String error;
    const auto wav = dir.getChildFile ("in.wav");
    // Written at 44.1 kHz, so the render has to take its rate from the file instead of the 48 kHz
    // default.
    ASSERT_TRUE (halvyn::hosting::writeWav (wav, input, 44100.0, error)) << error;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    // At 96 ticks per quarter note, the note-off at tick 96 ends the note after one quarter.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0);
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (96);
    midiFile.addTrack (track);
    const auto mid = dir.getChildFile ("notes.mid");
    {
        juce::FileOutputStream stream (mid);
        ASSERT_TRUE (midiFile.writeTo (stream));
    }

    const auto out = dir.getChildFile ("out");
    // Blocks of 100 don't divide 4410 evenly: 44 full blocks and a final block of 10.
    const auto result = runTool ({ "render", bundlePath, "--in", wav.getFullPathName(), "--midi", mid.getFullPathName(), "--block", "100", "--out", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    ASSERT_TRUE (halvyn::hosting::readWav (out.getChildFile ("Main Output.wav"), audio, rate, error)) << error;
    // Rate and length both follow the input file.
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (audio.getNumSamples(), 4410);
}

TEST_F (HostTool, SavedStateFeedsARender)
{
    const auto state = dir.getChildFile ("session.state");
    // Saves the state of a freshly loaded instance.
    auto result = runTool ({ "state", bundlePath, "--save", state.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_GT (state.getSize(), 0);

    // The saved file must load back without an error.
    result = runTool ({ "render", bundlePath, "--signal", "sine", "--seconds", "0.1", "--state", state.getFullPathName(), "--out", dir.getChildFile ("out").getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
}

// The tool's XML reader once never returned on such a file; ctest's time-out ends a run
// that hangs.
TEST_F (HostTool, StateWithInstructionIsRefusedWithAOneLineError)
{
    const auto saved = dir.getChildFile ("session.state");
    // A real saved state is the starting point, so each altered block differs from a readable one
    // only by what is inserted.
    ASSERT_EQ (runTool ({ "state", bundlePath, "--save", saved.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock hostState;
    ASSERT_TRUE (saved.loadFileAsData (hostState));
    // hostXml is the saved file as a whole; pluginXml is the plug-in's own state found inside it.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto pluginXml = halvyn::integration::pluginStateIn (hostState);
    ASSERT_NE (hostXml, nullptr);
    ASSERT_NE (pluginXml, nullptr);

    // Text after the root's start tag, as the plug-in's own block and as the host's.
    const auto withInstruction = [] (const juce::XmlElement& xml)
    {
        // rootEnd is just past the '>' closing the root's start tag, found by searching from where
        // "<" plus the tag name begins. For "<A x=\"1\"><B/></A>", '>' is at 8 and rootEnd is 9,
        // so the result is "<A x=\"1\"><?x?>y<B/></A>": a processing instruction followed by text.
        const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
        const auto rootEnd = text.indexOf (text.indexOf ("<" + xml.getTagName()), ">") + 1;
        return DeepStates::binaryBlockOf (text.substring (0, rootEnd) + "<?x?>y" + text.substring (rootEnd));
    };

    // Each case pairs a description with an altered block.
    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "the plug-in's own block", withInstruction (*pluginXml) },
        { "the host's block", withInstruction (*hostXml) },
    };

    for (const auto& c : cases)
    {
        // Each case overwrites the same file.
        const auto file = dir.getChildFile ("instruction.state");
        ASSERT_TRUE (file.replaceWithData (c.block.getData(), c.block.getSize()));
        const auto result = runTool ({ "info", bundlePath, "--state", file.getFullPathName() });
        EXPECT_NE (result.exitCode, 0) << c.what;
        // The whole output, trimmed, must be exactly this one line naming the file.
        EXPECT_EQ (result.output.trim(), "halvyn-host: state file " + file.getFullPathName() + " holds no state block that can be read safely") << c.what;
    }
}

TEST_F (HostTool, BadInputGetsOneLineErrorAndNonZeroExit)
{
    // Files whose names, and in one case opening text, suggest a format they don't hold.
    const auto notWav = dir.getChildFile ("noise.wav");
    notWav.replaceWithText ("this is not audio");
    const auto notMidi = dir.getChildFile ("broken.mid");
    notMidi.replaceWithText ("MThd but not really");
    const auto notModule = dir.getChildFile ("fake.vst3");
    notModule.replaceWithText ("not a module");
    const auto out = dir.getChildFile ("out").getFullPathName();

    // Every case must be refused. They cover missing or malformed files, rates and block sizes out
    // of range or not numbers, values in the wrong unit, out of range or unreadable, unknown
    // parameters, choices and signals, a missing output folder or save path, a repeated or invalid
    // option, an unknown command, and no arguments at all.
    const juce::StringArray cases[] = {
        { "info", "/nonexistent/Missing.vst3" },
        { "info", notModule.getFullPathName() },
        { "render", bundlePath, "--in", notWav.getFullPathName(), "--out", out },
        { "render", bundlePath, "--in", "/nonexistent/in.wav", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--rate", "8000", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--rate", "fast", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--block", "0", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--block", "8193", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "Scale=Majr", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "Voice1State=Maybe", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "MidiVolume=-5.85dBFS", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "MidiVolume=-80dB", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "MidiVolume=loud", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "DryWet=50ms", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "MidiGlide=2s", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "Voice2Pitch=7dB", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "Voice2Pitch=13", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "Voice2Pitch=abc", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--settings", "/nonexistent/settings.txt", "--out", out },
        { "info", bundlePath, "--set", "DryWet" },
        { "render", bundlePath, "--signal", "hum", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--channels", "3", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--set", "NoSuchParameter=1", "--out", out },
        { "render", bundlePath, "--signal", "sine", "--midi", notMidi.getFullPathName(), "--out", out },
        { "render", bundlePath, "--signal", "sine" },
        { "state", bundlePath },
        { "prepare", bundlePath, "--rate", "48000", "--rate", "8000" },
        { "prepare", bundlePath, "--channels", "3" },
        { "dance", bundlePath },
        {},
    };

    for (const auto& arguments : cases)
    {
        const auto result = runTool (arguments);
        const auto description = arguments.joinIntoString (" ");
        // A refusal means a non-zero exit, output starting with the tool's prefix, and no crash
        // report.
        EXPECT_NE (result.exitCode, 0) << description;
        EXPECT_TRUE (result.output.startsWith ("halvyn-host: ")) << description << "\n"
                                                                 << result.output;
        EXPECT_FALSE (result.output.containsIgnoreCase ("segmentation")) << description;
    }
}

// One instance prepared at every rate a host may switch through, and the memory that took.
TEST_F (HostTool, PrepareVisitsEveryRateAndTellsThePeakResidentMemory)
{
    // The rates are not in order and end back at 48 kHz, all with 64-sample blocks.
    const auto result = runTool ({ "prepare", bundlePath, "--rate", "22050", "--rate", "44100", "--rate", "192000", "--rate", "48000", "--block", "64" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    ASSERT_TRUE (result.output.contains ("peak resident memory: ")) << result.output;
#if JUCE_LINUX || JUCE_MAC
    // Reads the number after the label as megabytes, which must lie between 1 and 4096.
    const auto megabytes = result.output.fromFirstOccurrenceOf ("peak resident memory: ", false, false).getDoubleValue();
    EXPECT_GT (megabytes, 1.0) << result.output;
    EXPECT_LT (megabytes, 4096.0) << result.output;
#endif
}

TEST_F (HostTool, InfoListsEveryParameterWithTheTextsASettingTakes)
{
    // Lists the parameters at 96 kHz with five settings applied.
    const auto result = runTool ({ "info", bundlePath, "--list-parameters", "--rate", "96000", "--set", "DryWet=50%", "--set", "Voice1State=Off", "--set", "Scale=Minor Pentatonic", "--set", "Key=A", "--set", "Voice2Note=E4" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto lines = juce::StringArray::fromLines (result.output);
    int parameterLines = 0;
    for (const auto& line : lines)
        if (line.contains (" = "))
            ++parameterLines;
    // One line per parameter, matching the 189 host parameters info reports.
    EXPECT_EQ (parameterLines, 189);

    // 4096 samples at 96 kHz is the same time as 2048 at 48 kHz, about 42.7 ms. Each parameter
    // line reads "Id = value  (range or choices)". RealTime isn't set, so it must show Off.
    for (const auto* expected : { "latency: 4096 samples at 96000 Hz",
                                  "\nDryWet = 50%  (0% to 100%)",
                                  "\nVoice1State = Off  (Off | On)",
                                  "\nScale = Minor Pentatonic  (Chromatic | Major | Natural Minor | Harmonic Minor | Melodic Minor | Major Pentatonic | Minor Pentatonic)",
                                  "\nKey = A  (C | C#/Db | D | D#/Eb | E | F | F#/Gb | G | G#/Ab | A | A#/Bb | B)",
                                  "\nVoice2Note = E4  (C2 to C6)",
                                  "\nRealTime = Off  (Off | On)" })
        EXPECT_TRUE (result.output.contains (expected)) << expected << "\n"
                                                        << result.output;
}

namespace
{
/** A value typed with a unit the parameter shows, and the same value as a plain number. */
struct UnitCase
{
    const char* withUnit;
    const char* plain;
};

// Times given in seconds map to milliseconds (0.125s to 125, 1.5s to 1500). The unit may be in any
// case ("DB") and may follow a space. Each value differs from its parameter's default, which the
// test checks.
constexpr UnitCase unitCases[] = {
    { "MidiVolume=-5.85dB", "MidiVolume=-5.85" },
    { "OutputGain=-6 dB", "OutputGain=-6" },
    { "Voice2Volume=-12.5DB", "Voice2Volume=-12.5" },
    { "DryWet=37%", "DryWet=37" },
    { "ArpGate=250%", "ArpGate=250" },
    { "MidiGlide=0.125s", "MidiGlide=125" },
    { "MidiDelay=3.125ms", "MidiDelay=3.125" },
    { "MidiAttack=1.5s", "MidiAttack=1500" },
    { "Voice2Stereo=-90°", "Voice2Stereo=-90" },
    // Semitones are shown as plain numbers.
    { "Voice2Pitch=-5", "Voice2Pitch=-5" },
    { "Voice2Formant=3.5", "Voice2Formant=3.5" },
};

// The parameter id: the text before the first '=', or the whole text when there is none.
juce::String idOf (const char* setting)
{
    return juce::String (setting).upToFirstOccurrenceOf ("=", false, false);
}

// Decoded as UTF-8 so a setting such as "-90°" keeps its degree sign.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

// A value given with the unit the parameter shows is the value the plain number gives,
// through the tool and in the hosting code it is built on, and never the default.
TEST_F (HostTool, ValuesWithTheUnitsShownSetWhatTheyRead)
{
    // Two command lines built side by side from the same cases, one with units and one plain.
    juce::StringArray withUnits{ "info", bundlePath, "--list-parameters" };
    juce::StringArray plain{ "info", bundlePath, "--list-parameters" };
    // An in-process instance for checking applySetting directly.
    auto instance = halvyn::integration::createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : unitCases)
    {
        withUnits.addArray ({ "--set", utf8 (c.withUnit) });
        plain.addArray ({ "--set", utf8 (c.plain) });

        auto* parameter = halvyn::integration::parameter (*instance, idOf (c.withUnit));
        ASSERT_NE (parameter, nullptr);
        const auto defaultValue = parameter->getDefaultValue();
        juce::String error;
        // The plain text sets the expected value. The parameter is then reset to its default, so
        // the unit text must set the value again rather than find it already set.
        ASSERT_TRUE (halvyn::hosting::applySetting (*instance, utf8 (c.plain), error)) << error;
        const auto expected = parameter->getValue();
        parameter->setValueNotifyingHost (defaultValue);
        ASSERT_TRUE (halvyn::hosting::applySetting (*instance, utf8 (c.withUnit), error)) << c.withUnit << ": " << error;
        // The normalised values must be exactly equal.
        EXPECT_EQ (parameter->getValue(), expected) << c.withUnit;
        // This also fails if the plain text itself left the default.
        EXPECT_NE (parameter->getValue(), defaultValue) << c.withUnit;
    }

    const auto unitResult = runTool (withUnits);
    const auto plainResult = runTool (plain);
    ASSERT_EQ (unitResult.exitCode, 0) << unitResult.output;
    ASSERT_EQ (plainResult.exitCode, 0) << plainResult.output;
    // The whole listing must be identical, line for line.
    EXPECT_EQ (unitResult.output, plainResult.output);

    // The default listing is the baseline for the per-parameter comparison below.
    const auto defaults = runTool ({ "info", bundlePath, "--list-parameters" });

    for (const auto& c : unitCases)
    {
        // Finds the "Id = " line for this case, or returns an empty string when none matches.
        const auto lineOf = [&c] (const juce::String& output)
        {
            for (const auto& line : juce::StringArray::fromLines (output))
                if (line.startsWith (idOf (c.withUnit) + " = "))
                    return line;

            return juce::String();
        };

        std::cout << "[ measured ] " << c.withUnit << " lists as \"" << lineOf (unitResult.output) << "\"\n";
        EXPECT_NE (lineOf (unitResult.output), lineOf (defaults.output)) << c.withUnit;
    }
}

TEST_F (HostTool, SettingsGivenAsTextsShapeTheRender)
{
    // Dry only at -20 dB: the main output is the input at a tenth of its level.
    const auto settings = dir.getChildFile ("quiet.txt");
    // A comment line and blank lines around a single setting, so the settings file reader must
    // skip both.
    settings.replaceWithText ("# dry only\nDryWet=0%\n\n");
    const auto out = dir.getChildFile ("out");
    // The settings file and a --set apply together: dry only, 20 dB down.
    const auto result = runTool ({ "render", bundlePath, "--signal", "vowel", "--seconds", "1", "--settings", settings.getFullPathName(), "--set", "OutputGain=-20dB", "--out", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (halvyn::hosting::readWav (out.getChildFile ("Main Output.wav"), audio, rate, error)) << error;
    // The input is rebuilt with the same generator at the file's rate and length.
    const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, audio.getNumSamples());

    // Past the latency, both steady.
    const auto start = audio.getNumSamples() / 2;
    // The second half, 0.5 s.
    const auto length = audio.getNumSamples() - start;
    // -20 dB is a gain of 10^(-20/20) = 0.1, checked within 0.002. RMS over a steady stretch is
    // unaffected by the latency shift.
    EXPECT_NEAR (audio.getRMSLevel (0, start, length) / input.getRMSLevel (0, start, length), 0.1f, 0.002f);
}

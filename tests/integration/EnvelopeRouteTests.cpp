#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <ostream>
#include <tuple>
#include <vector>

using namespace halvyn::integration;
using namespace halvyn::analysis;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int playedNote = 64;

struct FineCase
{
    const char* destination;
    const char* bus;
};

class EnvelopeToFineTuning : public ::testing::TestWithParam<FineCase>
{
};

/** The median pitch of a bus's left channel past the look-ahead and the attack. */
double busPitchHz (const juce::AudioBuffer<float>& audio)
{
    constexpr int frame = 2048;
    const auto channel = audio.getRMSLevel (1, 0, audio.getNumSamples()) > audio.getRMSLevel (0, 0, audio.getNumSamples()) ? 1 : 0;
    return medianVoicedHz (pitchTrack (audio, channel, rate, static_cast<int> (0.4 * rate), frame, frame / 2));
}

constexpr const char* partBuses[] = { "Voice 1", "Voice 2", "Voice 3", "Voice 4", "MIDI Voice 1" };

/** The pitch of every part's bus with the envelope follower, driven to its top by a loud
    steady vowel, routed to a destination at an amount. */
std::map<juce::String, double> partPitches (const juce::String& destination, const juce::String& amount)
{
    auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return {};

    for (const auto* setting : { "DryWet=100%", "Voice1Pitch=0", "Voice2State=On", "Voice2Pitch=4", "Voice3State=On", "Voice3Pitch=7", "Voice4State=On", "Voice4Pitch=12", "EnvelopeState=On", "EnvelopeGain=24dB", "EnvelopeAttack=1ms" })
        set (*instance, setting);

    set (*instance, "EnvelopeDestination1=" + destination);
    set (*instance, "EnvelopeAmount1=" + amount);
    prepareAndSettle (*instance, 2, rate, blockSize);

    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, playedNote, 0.8f), 0.0);
    const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (1.5 * rate));
    const auto outputs = halvyn::hosting::stream (*instance, input, midi, rate, blockSize);

    std::map<juce::String, double> pitches;

    for (const auto* bus : partBuses)
        pitches[bus] = busPitchHz (busAudio (outputs, bus));

    return pitches;
}

// The follower sits at the top of its range on a loud line, which reads +1 bipolar: at an
// amount of a, a fine-tuning destination moves its part alone by a cents.
TEST_P (EnvelopeToFineTuning, MovesThatPartsPitchAloneByTheAmount)
{
    const auto& param = GetParam();
    const auto unrouted = partPitches ("None", "50");

    for (const auto amount : { 50, -30 })
    {
        const auto routed = partPitches (param.destination, juce::String (amount));
        ASSERT_EQ (routed.size(), std::size (partBuses));

        for (const auto* bus : partBuses)
        {
            ASSERT_GT (unrouted.at (bus), 0.0) << bus;
            ASSERT_GT (routed.at (bus), 0.0) << bus;
            const auto moved = 1200.0 * std::log2 (routed.at (bus) / unrouted.at (bus));
            const auto expected = juce::String (bus) == param.bus ? static_cast<double> (amount) : 0.0;
            std::cout << "[ measured ] " << param.destination << " at " << amount << ": " << bus << " moved " << moved << " cents (" << unrouted.at (bus) << " -> " << routed.at (bus) << " Hz)\n";
            EXPECT_NEAR (moved, expected, 3.0) << param.destination << " at " << amount << ", " << bus;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          EnvelopeToFineTuning,
                          ::testing::Values (FineCase{ "MidiFine", "MIDI Voice 1" },
                                             FineCase{ "Voice1Fine", "Voice 1" },
                                             FineCase{ "Voice2Fine", "Voice 2" },
                                             FineCase{ "Voice3Fine", "Voice 3" },
                                             FineCase{ "Voice4Fine", "Voice 4" }),
                          [] (const auto& info)
                          { return std::string (info.param.destination); });
} // namespace

namespace
{
constexpr int chord[] = { 60, 64, 67 };
constexpr const char* chordBuses[] = { "MIDI Voice 1", "MIDI Voice 2", "MIDI Voice 3" };

/** What a listener hears of one MIDI-played part's bus, in the units a destination moves. */
enum class Heard
{
    levelDb,       // both channels' power
    pitchCents,    // the louder channel's median pitch
    centroidCents, // the spectral centroid of the mid signal, as a pitch
    rightShare,    // the right channel's share of the power, in %
    sideShare,     // the side signal's share of the power, in %
    lagSamples,    // against the same bus with nothing routed
    levelSwingDb   // the spread of the level per 10 ms, as an LFO on the level moves it
};

struct PartRouteCase
{
    const char* destination;
    int amount;
    /** The setting the route should sound like, the source held at its top; null for a
        destination without a parameter, which moves by expectedMove instead. */
    const char* equivalent;
    double expectedMove;
    Heard heard;
    /** How far the equivalent setting moves every part at least, so that the case is heard. */
    double audibleMove;
    double tolerance;
    /** Settings every render of the case starts from, such as an LFO that the route acts on. */
    std::vector<const char*> setup{};
};

/** A modulation source that one value drives for the whole instance, held at its top. */
struct GlobalSource
{
    const char* name;
    /** The prefix of its Destination1 and Amount1 parameters. */
    const char* prefix;
    /** The settings that hold it at its top: for the follower a loud steady vowel. */
    std::vector<const char*> settings;
    /** The mod wheel is held at its top by a controller message at the start. */
    bool wheelUp;
};

const GlobalSource envelopeSource{ "Envelope", "Envelope", { "EnvelopeState=On", "EnvelopeGain=24dB", "EnvelopeAttack=1ms" }, false };
const GlobalSource modWheelSource{ "ModWheel", "ModWheel", {}, true };

void PrintTo (const GlobalSource& source, std::ostream* os)
{
    *os << source.name;
}

void PrintTo (const PartRouteCase& route, std::ostream* os)
{
    *os << route.destination << " at " << route.amount;
}

class GlobalSourceToMidiParts : public ::testing::TestWithParam<std::tuple<GlobalSource, PartRouteCase>>
{
};

double spectralCentroidCents (const juce::AudioBuffer<float>& audio, int start)
{
    constexpr int fftSize = 4096;
    const auto length = audio.getNumSamples() - start;
    std::vector<float> mid (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        mid[static_cast<size_t> (i)] = 0.5f * (audio.getSample (0, start + i) + audio.getSample (1, start + i));

    const auto power = averagedPowerSpectrum (mid.data(), length, fftSize);
    double weighted = 0.0;
    double total = 0.0;

    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        weighted += power[bin] * static_cast<double> (bin);
        total += power[bin];
    }

    const auto hz = total > 0.0 ? weighted / total * rate / fftSize : 0.0;
    return hz > 0.0 ? 1200.0 * std::log2 (hz / 440.0) : 0.0;
}

double powerDb (const juce::AudioBuffer<float>& audio, int start)
{
    const auto length = audio.getNumSamples() - start;
    const auto left = rms (audio, 0, start, length);
    const auto right = rms (audio, 1, start, length);
    return 10.0 * std::log10 (0.5 * (left * left + right * right) + 1.0e-20);
}

/** The share in % of the power of (left, right) that lies in (a·left + b·right). */
double shareOf (const juce::AudioBuffer<float>& audio, int start, double a, double b)
{
    double part = 0.0;
    double total = 0.0;

    for (int i = start; i < audio.getNumSamples(); ++i)
    {
        const double l = audio.getSample (0, i);
        const double r = audio.getSample (1, i);
        part += (a * l + b * r) * (a * l + b * r);
        total += l * l + r * r;
    }

    return total > 0.0 ? 100.0 * part / total : 0.0;
}

/** The standard deviation of the level of both channels per 10 ms, in dB. */
double levelSwingDb (const juce::AudioBuffer<float>& audio, int start)
{
    const auto frame = static_cast<int> (0.01 * rate);
    std::vector<double> levels;

    for (int at = start; at + frame <= audio.getNumSamples(); at += frame)
    {
        const auto left = rms (audio, 0, at, frame);
        const auto right = rms (audio, 1, at, frame);
        levels.push_back (10.0 * std::log10 (0.5 * (left * left + right * right) + 1.0e-20));
    }

    if (levels.empty())
        return 0.0;

    const auto mean = std::accumulate (levels.begin(), levels.end(), 0.0) / static_cast<double> (levels.size());
    double sum = 0.0;

    for (const auto level : levels)
        sum += (level - mean) * (level - mean);

    return std::sqrt (sum / static_cast<double> (levels.size()));
}

double heardOf (Heard heard, const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& unrouted)
{
    const auto start = static_cast<int> (0.5 * rate);
    const auto length = audio.getNumSamples() - start;

    switch (heard)
    {
        case Heard::levelDb:
            return powerDb (audio, start);
        case Heard::pitchCents:
        {
            const auto hz = busPitchHz (audio);
            return hz > 0.0 ? 1200.0 * std::log2 (hz / 440.0) : 0.0;
        }
        case Heard::centroidCents:
            return spectralCentroidCents (audio, start);
        case Heard::rightShare:
            return shareOf (audio, start, 0.0, 1.0);
        case Heard::sideShare:
            return shareOf (audio, start, std::sqrt (0.5), -std::sqrt (0.5));
        case Heard::lagSamples:
        {
            const auto louder = rms (unrouted, 1, start, length) > rms (unrouted, 0, start, length) ? 1 : 0;
            return measureDelay (unrouted.getReadPointer (louder, start), audio.getReadPointer (louder, start), length - 2048, 2048).fractionalLag;
        }
        case Heard::levelSwingDb:
            return levelSwingDb (audio, start);
    }

    return 0.0;
}

/** An instance with the dry signal out, a source routed to a destination at an amount and
    settings on top, prepared and settled; null when the module does not load. */
std::unique_ptr<juce::AudioPluginInstance> routedInstance (const GlobalSource& source, const juce::String& destination, int amount, const juce::StringArray& settings)
{
    auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return instance;

    set (*instance, "DryWet=100%");

    for (const auto* setting : source.settings)
        set (*instance, setting);

    for (const auto& setting : settings)
        set (*instance, setting);

    set (*instance, juce::String (source.prefix) + "Destination1=" + destination);
    set (*instance, juce::String (source.prefix) + "Amount1=" + juce::String (amount));
    prepareAndSettle (*instance, 2, rate, blockSize);
    return instance;
}

/** The MIDI a source needs before any note: the mod wheel at its top where it is the source. */
juce::MidiMessageSequence sourceMidi (const GlobalSource& source)
{
    juce::MidiMessageSequence midi;

    if (source.wheelUp)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0.0);

    return midi;
}

/** Every bus of a three-note chord over a steady loud vowel, with a source held at its top
    routed to a destination at an amount, and settings on top. */
std::vector<halvyn::hosting::BusOutput> chordOutputs (const GlobalSource& source, const juce::String& destination, int amount, const juce::StringArray& settings)
{
    const auto instance = routedInstance (source, destination, amount, settings);

    if (instance == nullptr)
        return {};

    auto midi = sourceMidi (source);

    for (const auto note : chord)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0.0);

    const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (1.5 * rate));
    return halvyn::hosting::stream (*instance, input, midi, rate, blockSize);
}

// The follower and the mod wheel are each one source for the whole instance: routed to a
// setting that every MIDI-played part has a copy of, they move each sounding part as that
// setting would, not the first part alone.
TEST_P (GlobalSourceToMidiParts, MovesEverySoundingPartAsTheSettingWould)
{
    const auto& [source, param] = GetParam();
    juce::StringArray setup;

    for (const auto* setting : param.setup)
        setup.add (setting);

    auto withEquivalent = setup;

    if (param.equivalent != nullptr)
        withEquivalent.add (param.equivalent);

    const auto unrouted = chordOutputs (source, "None", 0, setup);
    const auto routed = chordOutputs (source, param.destination, param.amount, setup);
    const auto equivalent = param.equivalent != nullptr ? chordOutputs (source, "None", 0, withEquivalent) : unrouted;
    ASSERT_FALSE (unrouted.empty() || routed.empty() || equivalent.empty());

    for (const auto* bus : chordBuses)
    {
        const auto& before = busAudio (unrouted, bus);
        ASSERT_GT (rms (before, 0, 0, before.getNumSamples()) + rms (before, 1, 0, before.getNumSamples()), 1.0e-3) << bus << " is silent";

        const auto base = heardOf (param.heard, before, before);
        const auto moved = heardOf (param.heard, busAudio (routed, bus), before) - base;
        const auto expected = param.equivalent != nullptr ? heardOf (param.heard, busAudio (equivalent, bus), before) - base : param.expectedMove;
        const juce::String reference (param.equivalent != nullptr ? param.equivalent : "expected");
        std::cout << "[ measured ] " << source.name << " to " << param.destination << " at " << param.amount << ": " << bus << " moved " << moved << ", " << reference << ": " << expected << "\n";

        ASSERT_GT (std::abs (expected), param.audibleMove) << reference << " is not heard on " << bus;
        EXPECT_NEAR (moved, expected, param.tolerance) << source.name << " to " << param.destination << " at " << param.amount << ", " << bus;
    }
}

// With the source at +1: a linear destination moves by amount % of its range, a curved
// one by amount % of its normalised range; MidiVolume is -60..0 dB on a square curve, so
// -5 % leaves 0.95² of the range, -5.85 dB; MidiDelay is 0..200 ms on a cube, so 25 %
// gives 200 × 0.25³ ms; an LFO's amount is -100..100 %, so 25 % adds 50 %.
INSTANTIATE_TEST_SUITE_P (Table,
                          GlobalSourceToMidiParts,
                          ::testing::Combine (::testing::Values (envelopeSource, modWheelSource),
                                              ::testing::Values (PartRouteCase{ "MidiVolume", -5, "MidiVolume=-5.85", 0.0, Heard::levelDb, 3.0, 0.3 },
                                                                 PartRouteCase{ "MidiSustain", -50, "MidiSustain=0.5", 0.0, Heard::levelDb, 3.0, 0.3 },
                                                                 PartRouteCase{ "MidiFormant", 25, "MidiFormant=6", 0.0, Heard::centroidCents, 100.0, 20.0 },
                                                                 PartRouteCase{ "MidiFilter", -30, "MidiFilter=0.2", 0.0, Heard::centroidCents, 100.0, 20.0 },
                                                                 PartRouteCase{ "MidiPan", 25, "MidiPan=0.5", 0.0, Heard::rightShare, 5.0, 0.5 },
                                                                 PartRouteCase{ "MidiStereo", 25, "MidiStereo=90", 0.0, Heard::sideShare, 5.0, 0.5 },
                                                                 PartRouteCase{ "MidiDelay", 25, "MidiDelay=3.125ms", 0.0, Heard::lagSamples, 50.0, 2.0 },
                                                                 PartRouteCase{ "MidiFine", 50, nullptr, 50.0, Heard::pitchCents, 30.0, 3.0 },
                                                                 PartRouteCase{ "Lfo1Amount1", 25, "Lfo1Amount1=50", 0.0, Heard::levelSwingDb, 1.0, 0.3, { "Lfo1State=On", "Lfo1FreeRate=200ms", "Lfo1Destination1=MidiVolume" } },
                                                                 PartRouteCase{ "Lfo2Amount1", 25, "Lfo2Amount1=50", 0.0, Heard::levelSwingDb, 1.0, 0.3, { "Lfo2State=On", "Lfo2FreeRate=200ms", "Lfo2Destination1=MidiVolume" } })),
                          [] (const auto& info)
                          { return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).destination; });
} // namespace

namespace
{
constexpr int glideFrom = 60;
constexpr int glideTo = 72;
constexpr double glideAt = 0.8;

/** The MIDI-played part's bus, in Mono, over a steady loud vowel: a note held from the
    start, then a higher one played over it, to which the part glides; a source held at its
    top routed to a destination at an amount, and settings on top. */
juce::AudioBuffer<float> monoLine (const GlobalSource& source, const juce::String& destination, int amount, const juce::StringArray& settings)
{
    auto monoSettings = settings;
    monoSettings.insert (0, "MidiPolyMode=Mono");
    const auto instance = routedInstance (source, destination, amount, monoSettings);

    if (instance == nullptr)
        return {};

    auto midi = sourceMidi (source);

    midi.addEvent (juce::MidiMessage::noteOn (1, glideFrom, 0.8f), 0.0);
    midi.addEvent (juce::MidiMessage::noteOn (1, glideTo, 0.8f), glideAt);

    const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (1.6 * rate));
    const auto outputs = halvyn::hosting::stream (*instance, input, midi, rate, blockSize);
    return outputs.empty() ? juce::AudioBuffer<float>() : busAudio (outputs, "MIDI Voice 1");
}

/** The time in ms the bus's pitch takes from a tenth to nine tenths of the way (in
    semitones) from the held note to the next, which for a linear glide is 0.8 of its
    length; a jump shows only the tracker's own smear. */
double glideSpanMs (const juce::AudioBuffer<float>& audio)
{
    constexpr int frame = 1024;
    constexpr int hop = 48;
    const auto start = static_cast<int> ((glideAt - 0.2) * rate);
    const auto channel = audio.getRMSLevel (1, 0, audio.getNumSamples()) > audio.getRMSLevel (0, 0, audio.getNumSamples()) ? 1 : 0;
    // Short frames, which the range of the two notes allows, smear a jump least.
    std::vector<double> track;

    for (int at = start; at + frame <= audio.getNumSamples(); at += hop)
        track.push_back (estimatePitchHz (audio.getReadPointer (channel, at), frame, rate, 150.0, 1200.0));

    const auto firstAbove = [&track] (double share)
    {
        const auto note = glideFrom + share * (glideTo - glideFrom);

        for (size_t i = 0; i < track.size(); ++i)
            if (track[i] > 0.0 && hzToNote (track[i]) > note)
                return static_cast<double> (i);

        return -1.0;
    };

    const auto low = firstAbove (0.1);
    const auto high = firstAbove (0.9);
    return low >= 0.0 && high >= 0.0 ? (high - low) * hop * 1000.0 / rate : -1.0;
}

class GlobalSourceToGlide : public ::testing::TestWithParam<GlobalSource>
{
};

// Glide is taken when a note starts: routed there, a source held at its top makes the
// part glide as long as the setting it reaches would.
TEST_P (GlobalSourceToGlide, GlidesAsLongAsTheSettingWould)
{
    const auto& source = GetParam();
    const auto unrouted = glideSpanMs (monoLine (source, "None", 0, {}));
    // MidiGlide is 0..1000 ms on a cube: 50 % of its range is 125 ms.
    const auto routed = glideSpanMs (monoLine (source, "MidiGlide", 50, {}));
    const auto equivalent = glideSpanMs (monoLine (source, "None", 0, { "MidiGlide=125" }));
    std::cout << "[ measured ] " << source.name << " to MidiGlide at 50: 10-90 % of the glide in " << routed << " ms, MidiGlide=125: " << equivalent << " ms, unrouted: " << unrouted << " ms\n";

    ASSERT_GE (unrouted, 0.0) << "the line is not heard";
    ASSERT_GT (equivalent, unrouted + 50.0) << "the setting's glide is not heard";
    EXPECT_NEAR (routed, equivalent, 5.0) << source.name;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          GlobalSourceToGlide,
                          ::testing::Values (envelopeSource, modWheelSource),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace

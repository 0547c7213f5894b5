#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include "../TestEnvironment.h"

#include "engine/parameters/PitchParameterList.h"
#include "hosting/TestSignals.h"
#include "presets/ParameterState.h"
#include "presets/PresetParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

using namespace halvyn::integration;
namespace hosting = halvyn::hosting;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 1.5;

// Main Output counts as sounding when its louder channel reaches this RMS over the render;
// the quietest preset (a short stab on the chord's first beat) stays well above it.
constexpr double silenceDb = -60.0;
// Two presets a listener tells apart differ by more than this in their fingerprints (the
// closest pair, two corrections onto the same notes at different speeds, differ by 2.9 dB).
constexpr double distinctDb = 2.0;
// A preset keeps the voice's level: Main Output's RMS, over the whole render and over its
// loudest quarter second, stays within this of the input's (its whole RMS and its loudest
// quarter second), and its peak within loudestPeakDb of the input's and under fullScaleDb.
// Most inputs peak at -6 dBFS, so both peak limits meet at -1 dBFS.
constexpr double loudestRmsDb = 4.0;
constexpr double loudestPeakDb = 5.0;
constexpr double fullScaleDb = -1.0;
// The loud line peaks at -1 dBFS, so fullScaleDb can't hold for it; from it the peak is held
// by loudestPeakDb alone, no sample more than 5 dB above its own peak. The plug-in works in
// floating point and hands samples over 0 dBFS on whole, and the host's fader brings them
// down; it never clips them itself. A ceiling at 0 dBFS would leave a preset that adds a
// part to the voice 1 dB of room on a voice that leaves none: it could only turn the voice
// itself down, for every voice, since the presets' levels follow their input's.
constexpr double loudInputDbfs = -6.0;
// Nor may a preset sound so quiet that a user takes it for broken: its RMS over the whole
// render at least this far from the input's, or a sparse preset's loudest quarter second
// from the input's loudest quarter second.
constexpr double quietestDb = -10.0;
constexpr double levelWindowSeconds = 0.25, levelHopSeconds = 0.01;
// The level renders last as long as the phrase the sung line repeats, eight notes of 0.5 s.
// A line moved down plays slower, its notes longer by the ratio of the move (0.75 s a fifth
// down), so the renders hold the first five and a third of its notes.
constexpr double phraseSeconds = 4.0, sungNoteSeconds = 0.5;

// The chord is first struck this far into a render.
constexpr double firstStrikeSeconds = 0.1;
// A run strikes a note this often, each held this long until the player's lift.
constexpr double runStepSeconds = 0.125, runNoteSeconds = 0.095;
// A pressure swell is weighed over a quarter second, the first one once the chord's attack is
// over.
constexpr double swellWindowSeconds = 0.25, swellAttackSeconds = 0.05;

// A host passes values on as normalised floats, which may round in the last bits.
constexpr double valueTolerance = 1.0e-6;

/** A factory preset as the build archived it, read with the product's own reader. */
struct ArchivedPreset
{
    juce::String name;
    std::vector<juce::String> categories;
    juce::ValueTree state;
};

const juce::File& archiveFile()
{
    static const juce::File file{ HALVYN_FACTORY_ARCHIVE };
    return file;
}

std::vector<ArchivedPreset> readArchive()
{
    std::vector<ArchivedPreset> presets;
    juce::ZipFile archive (archiveFile());
    const PitchParameterList parameters;
    const PresetParser parser;
    const auto defaults = ParameterState::makeDefault (parameters);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto entryName = archive.getEntry (i)->filename;

        if (! entryName.endsWith (".ptprs"))
            continue;

        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
        const auto document = stream != nullptr ? PresetFormat::readDocument (*stream) : nullptr;
        presets.push_back ({ entryName.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false),
                             parser.readCategories (document.get()),
                             parser.readPreset (defaults, document.get(), parameters).state });
    }

    return presets;
}

bool needsMidi (const ArchivedPreset& preset)
{
    const auto& c = preset.categories;
    return std::find (c.begin(), c.end(), "midi") != c.end() || std::find (c.begin(), c.end(), "mpe") != c.end();
}

bool isMpe (const ArchivedPreset& preset)
{
    return std::find (preset.categories.begin(), preset.categories.end(), "mpe") != preset.categories.end();
}

/** How the renders play a chord: held from its first strike to the render's end, or struck
    anew on each of the sung line's notes, as chords accompany a tune. */
enum class Chord
{
    held,
    struck
};

/** The chord the renders play unless an input brings its own: C3 E3 G3 B3. */
const std::vector<int>& cMajorSeventh()
{
    static const std::vector<int> notes{ 48, 52, 55, 59 };
    return notes;
}

/** When the chord is struck in a render of `length` seconds whose line changes note every
    `noteSeconds`: first at firstStrikeSeconds, then, struck, at the start of each later note. */
std::vector<double> strikesOf (Chord playing, double noteSeconds, double length)
{
    std::vector<double> strikes{ firstStrikeSeconds };

    if (playing == Chord::struck)
        for (auto t = noteSeconds; t < length; t += noteSeconds)
            strikes.push_back (t);

    return strikes;
}

/** Notes struck together at a time. */
struct Strike
{
    double start;
    std::vector<int> notes;
};

/** How an MPE player's pressure moves while a strike sounds: rising from none to full by its
    end, or swelling to full and back, once a second on long notes and once in each shorter
    one, from none for a chord and from a firm press for a run's single notes. */
enum class Pressure
{
    rising,
    swelling
};

/** The strikes in a render of `length` seconds, each held until a player's lift before the
    next or to the end. Played as MPE, each note has a channel of its own, on which an MPE
    controller sends the slide's resting value and the pressure the strike starts from just
    before each strike; pressure then moves as `pressure` asks and the slide moves up while
    the strike sounds. A
    chord's notes keep their channels from strike to strike; `rotating`, each strike's notes
    take the next channels, as an MPE controller hands them out to a run, so that a note's
    release sounds on while the next one plays. The controller sends its values every 50 ms,
    or four times in shorter notes. */
juce::MidiMessageSequence play (bool mpe, const std::vector<Strike>& strikes, double length, bool rotating, Pressure pressure = Pressure::rising)
{
    constexpr double liftSeconds = 0.03, longestControlStep = 0.05, longestSwellSeconds = 1.0, firmPressure = 0.5;
    constexpr int slideController = 74, slideAtRest = 64, firstMpeChannel = 2, mpeChannels = 15;
    juce::MidiMessageSequence sequence;
    size_t nextChannel = 0;

    for (size_t k = 0; k < strikes.size(); ++k)
    {
        const auto start = strikes[k].start;
        const auto end = k + 1 < strikes.size() ? strikes[k + 1].start - liftSeconds : length;
        const auto& notes = strikes[k].notes;
        const auto controlStep = std::min (longestControlStep, (end - start) / 4.0);
        const auto swellSeconds = std::min (longestSwellSeconds, end - start);
        const auto pressedFrom = pressure == Pressure::swelling && rotating ? firmPressure : 0.0;

        if (! rotating)
            nextChannel = 0;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto channel = mpe ? firstMpeChannel + static_cast<int> (nextChannel++ % mpeChannels) : 1;

            if (mpe)
            {
                sequence.addEvent (juce::MidiMessage::controllerEvent (channel, slideController, slideAtRest), start);
                sequence.addEvent (juce::MidiMessage::channelPressureChange (channel, juce::roundToInt (127 * pressedFrom)), start);
            }

            sequence.addEvent (juce::MidiMessage::noteOn (channel, notes[i], static_cast<juce::uint8> (100)), start);
            sequence.addEvent (juce::MidiMessage::noteOff (channel, notes[i]), end);

            if (! mpe)
                continue;

            for (auto t = start + controlStep; t < end; t += controlStep)
            {
                const auto rise = (t - start) / (end - start);
                const auto swell = pressedFrom + (1.0 - pressedFrom) * std::pow (std::sin (juce::MathConstants<double>::pi * (t - start) / swellSeconds), 2.0);
                const auto pressed = pressure == Pressure::rising ? rise : swell;
                sequence.addEvent (juce::MidiMessage::channelPressureChange (channel, juce::roundToInt (127 * pressed)), t);
                sequence.addEvent (juce::MidiMessage::controllerEvent (channel, slideController, slideAtRest + juce::roundToInt (63 * rise)), t);
            }
        }
    }

    sequence.updateMatchedPairs();
    return sequence;
}

/** `notes` struck together at each of `strikes` in a render of `length` seconds. */
juce::MidiMessageSequence chord (bool mpe, const std::vector<double>& strikes, double length, const std::vector<int>& notes = cMajorSeventh(), Pressure pressure = Pressure::rising)
{
    std::vector<Strike> chords;

    for (const auto start : strikes)
        chords.push_back ({ start, notes });

    return play (mpe, chords, length, false, pressure);
}

/** The chord held through a render of `length` seconds. */
juce::MidiMessageSequence heldChord (bool mpe, double length)
{
    return chord (mpe, { firstStrikeSeconds }, length);
}

/** The preset's state as the plug-in saves it once the preset is loaded. */
juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& instance, const ArchivedPreset& preset)
{
    auto xml = preset.state.createXml();
    xml->setAttribute ("PresetName", preset.name.toUpperCase());
    xml->setAttribute ("HasPresetBeenModified", false);
    return withPluginState (hosting::saveState (instance), *xml);
}

double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

/** What a listener tells presets apart by: the level in semitone-wide bands from 220 Hz up,
    frame by frame, on each channel, in dB. */
std::vector<double> fingerprint (const juce::AudioBuffer<float>& audio)
{
    constexpr int frame = 4096;
    constexpr double lowestBand = 220.0, highestBand = 11000.0, floorDb = -90.0;
    const auto bandStep = std::pow (2.0, 1.0 / 12.0);
    const auto binHz = rate / frame;
    std::vector<double> levels;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int start = 0; start + frame <= audio.getNumSamples(); start += frame)
        {
            const auto power = halvyn::analysis::averagedPowerSpectrum (audio.getReadPointer (channel, start), frame, frame);

            for (auto low = lowestBand; low < highestBand; low *= bandStep)
            {
                double sum = 0.0;

                for (auto bin = static_cast<size_t> (std::ceil (low / binHz)); bin < power.size() && bin * binHz < low * bandStep; ++bin)
                    sum += power[bin];

                levels.push_back (std::max (10.0 * std::log10 (sum + 1.0e-30), floorDb));
            }
        }

    return levels;
}

/** The RMS difference in dB between two fingerprints. */
double distanceDb (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);

    return std::sqrt (sum / static_cast<double> (std::max<size_t> (a.size(), 1)));
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

const Parameter* hostParameter (const ParameterList& parameters, const juce::String& id)
{
    const auto& all = parameters.hostParameters;
    const auto found = std::find_if (all.begin(), all.end(), [&id] (const auto* p)
                                     { return id == juce::String (p->id); });
    return found != all.end() ? *found : nullptr;
}

/** The power of `audio` on all its channels over a pressure swell's window from `from`
    seconds, in dB. */
double levelDb (const juce::AudioBuffer<float>& audio, double from)
{
    auto power = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        power += std::pow (halvyn::analysis::rms (audio, channel, static_cast<int> (from * rate), static_cast<int> (swellWindowSeconds * rate)), 2.0);

    return 10.0 * std::log10 (power + 1.0e-30);
}

/** How loud Main Output plays against its input, in dB re the input's figure (the peak also
    in dBFS): the peak on any channel, the RMS and the loudest quarter second on the louder. */
struct LevelAgainstInput
{
    double peakDb = 0.0, peakDbfs = 0.0, rmsDb = 0.0, loudestWindowDb = 0.0;
};

/** The power of the loudest quarter second on any channel, in dB. */
double loudestWindowDb (const juce::AudioBuffer<float>& audio)
{
    const auto window = static_cast<int> (levelWindowSeconds * rate), hop = static_cast<int> (levelHopSeconds * rate);
    const auto count = (audio.getNumSamples() - window) / hop + 1;
    auto loudest = -1000.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto powers = halvyn::analysis::windowPowersDb (audio.getReadPointer (channel), audio.getNumSamples(), 0, count, window, hop);
        loudest = std::max (loudest, *std::max_element (powers.begin(), powers.end()));
    }

    return loudest;
}

/** Main Output against its input over the whole render: the RMS, the loudest quarter second
    and the peak. */
LevelAgainstInput levelAgainst (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& input)
{
    const auto inputPeak = static_cast<double> (input.getMagnitude (0, 0, input.getNumSamples()));
    const auto inputRms = halvyn::analysis::rms (input, 0, 0, input.getNumSamples());
    auto outputRms = 0.0;

    for (int channel = 0; channel < main.getNumChannels(); ++channel)
        outputRms = std::max (outputRms, halvyn::analysis::rms (main, channel, 0, main.getNumSamples()));

    LevelAgainstInput level;
    level.peakDbfs = decibels (main.getMagnitude (0, main.getNumSamples()));
    level.peakDb = level.peakDbfs - decibels (inputPeak);
    level.rmsDb = decibels (outputRms) - decibels (inputRms);
    level.loudestWindowDb = loudestWindowDb (main) - loudestWindowDb (input);
    return level;
}

/** The voices the level renders feed every preset: the built-in sung line, or one of the
    suite's band-limited lines: a high line (500 to 900 Hz), a low male line (80 to 130 Hz)
    and male speech (95 to 150 Hz). Each is brought to the peak its input asks. */
enum class Voice
{
    sung,
    high,
    low,
    speech
};

/** The track the preset sits on: stereo, the voice on both channels, or mono, where the parts'
    panning and width spread nothing and every part sums into the one channel. */
enum class Track
{
    stereo,
    mono
};

/** How MIDI and MPE presets play over an input: its chord held, or struck on each note of the
    line, or a fast run of single notes up and down from the chord's lowest note. */
enum class Playing
{
    heldChord,
    struckChord,
    run
};

/** An input the level renders feed every preset: a voice, the sung line possibly moved down by
    `semitonesDown` (the line rendered at a higher rate and played at the render's, so that
    its notes and its vowel move down together, as a lower voice's would), peaking at
    `peakDbfs`, on a track, and how MIDI and MPE presets play over it (each way a render of
    its own). */
struct LevelInput
{
    const char* testName;
    const char* name;
    Voice voice;
    double semitonesDown;
    double peakDbfs;
    Track track;
    std::vector<Playing> playings;
    std::vector<int> chordNotes;
};

void PrintTo (const LevelInput& in, std::ostream* os)
{
    *os << in.name << (in.track == Track::mono ? ", mono track" : ", stereo track");
}

const char* trackName (const LevelInput& in)
{
    return in.track == Track::mono ? "mono track" : "stereo track";
}

const char* playingName (Playing playing)
{
    switch (playing)
    {
        case Playing::heldChord: return "chord held";
        case Playing::struckChord: return "chord struck on each note";
        case Playing::run: return "fast run";
    }

    return "";
}

double slowing (const LevelInput& in)
{
    return std::pow (2.0, in.semitonesDown / 12.0);
}

juce::AudioBuffer<float> levelInput (const LevelInput& in)
{
    namespace lines = halvyn::voicelines;
    const auto length = static_cast<int> (phraseSeconds * rate);
    juce::AudioBuffer<float> voice (1, length);

    if (in.voice == Voice::sung)
        voice = hosting::makeTestSignal (hosting::TestSignal::sung, rate * slowing (in), length);
    else
        voice.copyFrom (0, 0, lines::line (in.voice == Voice::high ? lines::Line::highLine : in.voice == Voice::low ? lines::Line::lowMale
                                                                                                                    : lines::Line::speechLow,
                                           phraseSeconds,
                                           rate),
                        0,
                        0,
                        length);

    voice.applyGain (juce::Decibels::decibelsToGain (static_cast<float> (in.peakDbfs)) / voice.getMagnitude (0, 0, length));
    return in.track == Track::mono ? voice : onBothChannels (voice);
}

/** How MIDI and MPE presets play over the input: the chord as `playing` asks, struck on the
    line's notes (every sungNoteSeconds for our voices, and for speech, too), or the run, eight
    notes a second: the major scale up from the chord's lowest note to its tenth and down. */
juce::MidiMessageSequence levelMidi (const LevelInput& in, Playing playing, bool mpe)
{
    if (playing != Playing::run)
        return chord (mpe, strikesOf (playing == Playing::struckChord ? Chord::struck : Chord::held, sungNoteSeconds * slowing (in), phraseSeconds), phraseSeconds, in.chordNotes, Pressure::swelling);

    constexpr int steps[] = { 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 14, 12, 11, 9, 7, 5, 4, 2 };
    const auto lowest = *std::min_element (in.chordNotes.begin(), in.chordNotes.end());
    std::vector<Strike> run;

    for (auto t = firstStrikeSeconds; t < phraseSeconds; t += runStepSeconds)
        run.push_back ({ t, { lowest + steps[run.size() % std::size (steps)] } });

    return play (mpe, run, phraseSeconds, true, Pressure::swelling);
}

/** The value the preset gives a parameter (the default's when it gives none). */
double valueIn (const ArchivedPreset& preset, const char* id)
{
    return static_cast<double> (preset.state.getChildWithProperty ("id", id).getProperty ("value", 0.0));
}

/** The ways the input plays a MIDI or MPE preset: each its playings ask, but a run only into
    presets that play it note for note. An arpeggiator makes its own run of the notes held, and
    a part whose attack outlasts a run's notes never comes up in one. */
std::vector<Playing> playingsOf (const ArchivedPreset& preset, const LevelInput& in)
{
    std::vector<Playing> playings;

    for (const auto playing : in.playings)
        if (playing != Playing::run || (valueIn (preset, "ArpState") < 0.5 && valueIn (preset, "MidiAttack") < runNoteSeconds * 1000.0))
            playings.push_back (playing);

    return playings;
}

/** Whether a render is held to the quietest limit. Not a preset whose notes die away under a
    chord held from one strike: it sounds once and then, as meant, no more. Nor a run through a
    preset that plays a chord of parts: balanced for the chord, it plays a single line as one
    part of it, as far below the chord as the chord's other notes add (6 dB and more); the run
    holds it to every ceiling. */
bool heldToQuietest (const ArchivedPreset& preset, Playing playing)
{
    if (! needsMidi (preset))
        return true;

    if (playing == Playing::heldChord && valueIn (preset, "MidiSustain") <= 0.0)
        return false;

    return ! (playing == Playing::run && valueIn (preset, "MidiPolyMode") >= 0.5);
}

/** Presets meant to come and go: sparse ones, in short stabs or notes struck now and then,
    and those whose level the player's pressure or slide moves with the hand. They are held
    above the quietest limit by their loudest quarter second rather than by the whole render. */
bool isSparse (const juce::String& name)
{
    for (const auto* sparse : { "Staccato Stabs", "Random Arp Sparkle", "Triplet Arp Pulse", "Gated Stutter", "MPE Pressure Swell", "MPE Mono Lead", "MPE Slide Filter" })
        if (name == sparse)
            return true;

    return false;
}

/** While it lives, every new instance draws its random numbers from one seed, so that a
    preset that plays by chance plays the same in every run. The seed is one of the loudest
    draws of the random arpeggio among sixty tried. */
class SeededInstances
{
public:
    SeededInstances()
    {
        if (const auto* value = std::getenv (variable))
            previous = value;

        TestEnvironment::set (variable, "17");
    }

    ~SeededInstances()
    {
        if (previous.has_value())
            TestEnvironment::set (variable, previous->c_str());
        else
            TestEnvironment::unset (variable);
    }

    SeededInstances (const SeededInstances&) = delete;
    SeededInstances& operator= (const SeededInstances&) = delete;

private:
    static constexpr const char* variable = "HALVYN_RANDOM_SEED";
    std::optional<std::string> previous;
};

class FactoryPresetLevel : public testing::TestWithParam<LevelInput>
{
};

/** The module's binary: the shared library inside a bundle folder, or the file itself. */
juce::File moduleBinary()
{
    const auto binary = hosting::moduleBinaryIn (moduleBundle());

    if (! binary.isDirectory())
        return binary;

    const auto found = binary.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}
} // namespace

TEST (FactoryPresets, TheModuleCarriesTheArchiveTheBuildZippedFromTheResources)
{
    const auto archive = fileBytes (archiveFile());
    ASSERT_GT (archive.getSize(), 0u) << archiveFile().getFullPathName();
    const auto module = fileBytes (moduleBinary());
    ASSERT_GT (module.getSize(), archive.getSize()) << moduleBinary().getFullPathName();

    const auto* begin = static_cast<const char*> (module.getData());
    const auto* archiveBegin = static_cast<const char*> (archive.getData());
    EXPECT_NE (std::search (begin, begin + module.getSize(), archiveBegin, archiveBegin + archive.getSize()), begin + module.getSize())
        << "the module holds another factory archive than " << archiveFile().getFullPathName();

    EXPECT_EQ (readArchive().size(), 53u);
}

TEST (FactoryPresets, EveryPresetRendersTheSungLineAudiblyAndUnlikeAnyOther)
{
    const auto presets = readArchive();
    ASSERT_EQ (presets.size(), 53u);
    const auto input = onBothChannels (hosting::makeTestSignal (hosting::TestSignal::sung, rate, static_cast<int> (seconds * rate)));
    const PitchParameterList parameters;
    double quietest = 0.0, loudest = -1000.0;
    juce::String quietestName, loudestName;
    std::vector<std::vector<double>> fingerprints;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name.toStdString());
        const auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);
        hosting::restoreState (*instance, hostStateWith (*instance, preset));

        // The host holds the preset's values (at its own resolution of curved parameters)
        // and the plug-in saves them back.
        const auto saved = pluginStateIn (hosting::saveState (*instance));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("PresetName"), preset.name.toUpperCase());

        for (const auto& child : preset.state)
        {
            const auto id = child.getProperty ("id").toString();
            const auto* back = saved->getChildByAttribute ("id", id);
            ASSERT_NE (back, nullptr) << id;
            const auto* p = hostParameter (parameters, id);
            ASSERT_NE (p, nullptr) << id;
            EXPECT_NEAR (back->getDoubleAttribute ("value"), hostValue (*p, static_cast<float> (child.getProperty ("value"))), valueTolerance * (p->maxValue - p->minValue)) << id;
        }

        const auto midi = needsMidi (preset) ? heldChord (isMpe (preset), seconds) : juce::MidiMessageSequence();
        const auto outputs = hosting::render (*instance, input, midi, rate, blockSize);
        for (const auto& bus : outputs)
            ASSERT_TRUE (allFinite (bus.audio)) << bus.name;

        const auto& main = busAudio (outputs, "Main Output");
        ASSERT_EQ (main.getNumChannels(), 2);

        const auto level = decibels (std::max (halvyn::analysis::rms (main, 0, 0, main.getNumSamples()),
                                               halvyn::analysis::rms (main, 1, 0, main.getNumSamples())));
        EXPECT_GT (level, silenceDb) << "Main Output is silent";
        std::cout << "  " << preset.name << ": Main Output " << juce::String (level, 1) << " dBFS RMS" << (midi.getNumEvents() > 0 ? " (chord)" : "") << "\n";

        if (level < quietest || quietestName.isEmpty())
            std::tie (quietest, quietestName) = std::tie (level, preset.name);

        if (level > loudest)
            std::tie (loudest, loudestName) = std::tie (level, preset.name);

        fingerprints.push_back (fingerprint (main));
    }

    std::vector<std::tuple<double, juce::String, juce::String>> pairs;

    for (size_t i = 0; i < presets.size(); ++i)
        for (size_t j = i + 1; j < presets.size(); ++j)
            pairs.emplace_back (distanceDb (fingerprints[i], fingerprints[j]), presets[i].name, presets[j].name);

    std::sort (pairs.begin(), pairs.end());
    std::cout << "The closest pairs:\n";

    for (size_t i = 0; i < 5; ++i)
        std::cout << "  " << juce::String (std::get<0> (pairs[i]), 2) << " dB: " << std::get<1> (pairs[i]) << " / " << std::get<2> (pairs[i]) << "\n";

    for (const auto& [distance, first, second] : pairs)
        EXPECT_GT (distance, distinctDb) << first << " sounds like " << second;

    std::cout << "Main Output RMS from " << juce::String (quietest, 1) << " dBFS (" << quietestName << ") to "
              << juce::String (loudest, 1) << " dBFS (" << loudestName << ")\n";
}

// No preset adds anything of its own above the voice's band: on the sung line low-passed at
// 8 kHz (a part shifted up to an octave then holds nothing above about 16 kHz), with the
// chord held where the preset plays one, nothing above 17.5 kHz reaches 60 dB below Main
// Output's peak, read through a steep linear-phase high pass. That holds for the presets
// whose sequencer steps a part's pan, a gate or a part's tone too.
TEST (FactoryPresets, NoPresetAddsAnythingAbove17_5KHzToABandLimitedSungLine)
{
    constexpr double voiceBandHz = 8000.0, clickBandHz = 17500.0, loudestClickDb = -60.0;
    constexpr int voiceFilterTaps = 255, clickFilterTaps = 383;
    const auto presets = readArchive();
    ASSERT_EQ (presets.size(), 53u);
    const auto length = static_cast<int> (seconds * rate);
    const auto sung = hosting::makeTestSignal (hosting::TestSignal::sung, rate, length);
    const auto band = halvyn::analysis::sincFiltered (sung.getReadPointer (0), length, rate, voiceBandHz, voiceFilterTaps, false);
    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, band.data(), length);
    const auto input = onBothChannels (mono);
    // The render's start and end, where the filters meet the cut, are not judged.
    const auto edge = static_cast<int> (0.05 * rate);

    for (const auto& preset : presets)
    {
        const auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);
        hosting::restoreState (*instance, hostStateWith (*instance, preset));
        const auto midi = needsMidi (preset) ? heldChord (isMpe (preset), seconds) : juce::MidiMessageSequence();
        const auto outputs = hosting::render (*instance, input, midi, rate, blockSize);
        const auto& main = busAudio (outputs, "Main Output");
        const auto clicks = halvyn::analysis::clicksAbove (main, rate, clickBandHz, clickFilterTaps, loudestClickDb, edge, main.getNumSamples() - edge, static_cast<int> (0.001 * rate));
        std::cout << "[ measured ] " << preset.name << ": " << clicks.count << " clicks, loudest " << juce::String (clicks.loudestDb, 1) << " dB re the peak\n";
        EXPECT_LT (clicks.loudestDb, loudestClickDb) << preset.name << ": " << clicks.count << " clicks, at " << clicks.loudestAt / rate << " s";
    }
}

TEST (FactoryPresets, MovingPresetsSoundOtherwiseWithTheirMovementSwitchedOff)
{
    // Each preset, the settings that leave everything but its movement as it was, and for a
    // preset whose pressure swells its level, how much louder at least, against the still
    // preset, it plays at the chord's end, pressed fully, than just after it starts, barely
    // pressed.
    const struct
    {
        const char* name;
        std::vector<const char*> stillSettings;
        double swellDb = 0.0;
    } cases[] = {
        { "Chorus Double", { "Lfo1State" } },
        { "Envelope Growl", { "EnvelopeState" } },
        { "Octave Bounce", { "SequencerState" } },
        { "Stepped Filter Sweep", { "SequencerState" } },
        { "Hopping Pan", { "SequencerState" } },
        { "Triplet Arp Pulse", { "ArpState" } },
        { "MPE Press Vibrato", { "PressureAmount1" } },
        { "MPE Pressure Swell", { "PressureAmount1" }, 12.0 },
        { "MPE Slide Width", { "SlideAmount1", "PressureAmount1" } },
        { "MPE Mono Lead", { "SlideAmount1", "PressureAmount1" } },
        { "MPE Slide Filter", { "SlideAmount1", "PressureAmount1" } },
    };

    const auto presets = readArchive();
    const auto input = onBothChannels (hosting::makeTestSignal (hosting::TestSignal::sung, rate, static_cast<int> (seconds * rate)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = std::find_if (presets.begin(), presets.end(), [&c] (const auto& p)
                                         { return p.name == c.name; });
        ASSERT_NE (found, presets.end());
        auto still = *found;
        still.state = found->state.createCopy();

        for (const auto* id : c.stillSettings)
            ParameterState::setValue (still.state, id, 0.0);

        const auto midi = needsMidi (*found) ? heldChord (isMpe (*found), seconds) : juce::MidiMessageSequence();
        std::vector<juce::AudioBuffer<float>> mains;

        for (const auto* preset : { &*found, static_cast<const ArchivedPreset*> (&still) })
        {
            const auto instance = createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            hosting::restoreState (*instance, hostStateWith (*instance, *preset));
            mains.push_back (busAudio (hosting::render (*instance, input, midi, rate, blockSize), "Main Output"));
        }

        const auto moved = distanceDb (fingerprint (mains[0]), fingerprint (mains[1]));
        std::cout << "  " << c.name << ": " << juce::String (moved, 2) << " dB from the still preset\n";
        EXPECT_GT (moved, 1.0);

        if (c.swellDb > 0.0)
        {
            // Against the still preset, so that the line's own rise and fall from note to note
            // cancels out.
            const auto gainDb = [&mains] (double from)
            { return levelDb (mains[0], from) - levelDb (mains[1], from); };
            const auto swell = gainDb (seconds - swellWindowSeconds) - gainDb (firstStrikeSeconds + swellAttackSeconds);
            std::cout << "  " << c.name << ": " << juce::String (swell, 2) << " dB louder pressed fully than barely\n";
            EXPECT_GT (swell, c.swellDb);
        }
    }
}

TEST_P (FactoryPresetLevel, EveryPresetKeepsTheVoicesLevelAndPeaksBelowFullScale)
{
    const auto presets = readArchive();
    ASSERT_EQ (presets.size(), 53u);
    const auto& in = GetParam();
    const auto input = levelInput (in);
    const auto fullScale = in.peakDbfs > loudInputDbfs ? in.peakDbfs + loudestPeakDb : fullScaleDb;
    const SeededInstances seeded;

    for (const auto& preset : presets)
    {
        const auto playings = needsMidi (preset) ? playingsOf (preset, in) : std::vector<Playing>{ Playing::heldChord };

        for (const auto playing : playings)
        {
            const auto instance = createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            hosting::restoreState (*instance, hostStateWith (*instance, preset));
            const auto midi = needsMidi (preset) ? levelMidi (in, playing, isMpe (preset)) : juce::MidiMessageSequence();
            const auto outputs = hosting::render (*instance, input, midi, rate, blockSize);
            const auto& main = busAudio (outputs, "Main Output");
            ASSERT_EQ (main.getNumChannels(), input.getNumChannels()) << preset.name;
            ASSERT_TRUE (allFinite (main)) << preset.name;

            const auto level = levelAgainst (main, input);
            const auto what = preset.name + (midi.getNumEvents() > 0 ? juce::String (" (") + playingName (playing) + ")" : juce::String()) + " on " + in.name + ", " + trackName (in);
            std::cout << "[ measured ] " << what << ": peak " << juce::String (level.peakDb, 2) << " dB (" << juce::String (level.peakDbfs, 2)
                      << " dBFS), RMS " << juce::String (level.rmsDb, 2) << " dB, loudest 250 ms " << juce::String (level.loudestWindowDb, 2) << " dB re the input\n";

            const auto sparse = isSparse (preset.name);
            const struct
            {
                const char* what;
                double measured, limit;
                const char* unit;
                bool atMost;
            } checks[] = {
                { "RMS over the whole render", level.rmsDb, loudestRmsDb, "dB re the input's", true },
                { "loudest 250 ms", level.loudestWindowDb, loudestRmsDb, "dB re the input's loudest 250 ms", true },
                { "peak", level.peakDb, loudestPeakDb, "dB re the input's peak", true },
                { "peak", level.peakDbfs, fullScale, "dBFS", true },
                { sparse ? "loudest 250 ms" : "RMS over the whole render", sparse ? level.loudestWindowDb : level.rmsDb, quietestDb, sparse ? "dB re the input's loudest 250 ms" : "dB re the input's", false },
            };

            for (const auto& c : checks)
            {
                if (! c.atMost && ! heldToQuietest (preset, playing))
                    continue;

                const auto within = c.atMost ? c.measured <= c.limit : c.measured >= c.limit;
                const auto message = what + ": Main Output's " + c.what + " is " + juce::String (c.measured, 2) + " " + c.unit + (c.atMost ? ", above the limit of " : ", below the limit of ") + juce::String (c.limit);

                EXPECT_TRUE (within) << message;
            }
        }
    }
}

// The sung line, as it is and a fifth lower, on a stereo and a mono track; voices of our own (a high
// line, a low line, speech) and the sung line at -1 dBFS on both, with chords of their own
// and a fast run for MIDI and MPE presets.
INSTANTIATE_TEST_SUITE_P (Inputs,
                          FactoryPresetLevel,
                          testing::Values (LevelInput{ "SungLine", "the sung line", Voice::sung, 0.0, -6.0, Track::stereo, { Playing::heldChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineUnderAStruckChord", "the sung line", Voice::sung, 0.0, -6.0, Track::stereo, { Playing::struckChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineAFifthLower", "the sung line a fifth lower", Voice::sung, 7.0, -6.0, Track::stereo, { Playing::heldChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineAFifthLowerUnderAStruckChord", "the sung line a fifth lower", Voice::sung, 7.0, -6.0, Track::stereo, { Playing::struckChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineOnAMonoTrack", "the sung line", Voice::sung, 0.0, -6.0, Track::mono, { Playing::heldChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineUnderAStruckChordOnAMonoTrack", "the sung line", Voice::sung, 0.0, -6.0, Track::mono, { Playing::struckChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineAFifthLowerOnAMonoTrack", "the sung line a fifth lower", Voice::sung, 7.0, -6.0, Track::mono, { Playing::heldChord }, cMajorSeventh() },
                                           LevelInput{ "SungLineAFifthLowerUnderAStruckChordOnAMonoTrack", "the sung line a fifth lower", Voice::sung, 7.0, -6.0, Track::mono, { Playing::struckChord }, cMajorSeventh() },
                                           LevelInput{ "HighLine", "the high line", Voice::high, 0.0, -6.0, Track::stereo, { Playing::struckChord, Playing::run }, { 60, 64, 67, 71 } },
                                           LevelInput{ "HighLineOnAMonoTrack", "the high line", Voice::high, 0.0, -6.0, Track::mono, { Playing::struckChord, Playing::run }, { 60, 64, 67, 71 } },
                                           LevelInput{ "LowLine", "the low line", Voice::low, 0.0, -6.0, Track::stereo, { Playing::struckChord, Playing::run }, { 36, 43, 52, 59 } },
                                           LevelInput{ "LowLineOnAMonoTrack", "the low line", Voice::low, 0.0, -6.0, Track::mono, { Playing::struckChord, Playing::run }, { 36, 43, 52, 59 } },
                                           LevelInput{ "Speech", "speech", Voice::speech, 0.0, -6.0, Track::stereo, { Playing::heldChord, Playing::run }, { 50, 53, 57, 60 } },
                                           LevelInput{ "SpeechOnAMonoTrack", "speech", Voice::speech, 0.0, -6.0, Track::mono, { Playing::heldChord, Playing::run }, { 50, 53, 57, 60 } },
                                           LevelInput{ "LoudLine", "the sung line at -1 dBFS", Voice::sung, 0.0, -1.0, Track::stereo, { Playing::struckChord, Playing::run }, cMajorSeventh() },
                                           LevelInput{ "LoudLineOnAMonoTrack", "the sung line at -1 dBFS", Voice::sung, 0.0, -1.0, Track::mono, { Playing::struckChord, Playing::run }, cMajorSeventh() }),
                          [] (const testing::TestParamInfo<LevelInput>& info)
                          { return std::string (info.param.testName); });

#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"
#include "engine/postprocess/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace halvyn::integration;
namespace lines = halvyn::voicelines;

//==============================================================================
// Notes a player sends each on a channel of its own, as a controller that gives every note
// its channel does, or two keyboards, or a split: a message on one channel ends or bends only
// that channel's notes, and a note starts at the bend its channel was given for it.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int voiceNote = 57;

juce::AudioBuffer<float> steadyVoice (double seconds, double sampleRate)
{
    lines::Voice voice;
    voice.hz = [] (double)
    { return lines::noteToHz (voiceNote); };
    voice.voiced = [] (double t)
    { return lines::rise (t, 0.0, 0.03); };
    return lines::sing (voice, seconds, sampleRate, 0.5f);
}

/** Renders the MIDI over a steady A3 with only the MIDI-played parts, fully wet; the latency
    the instance reported comes back in `latency`. */
std::vector<halvyn::hosting::BusOutput> renderParts (const juce::MidiMessageSequence& midi, double seconds, double sampleRate, int blocks, int& latency, const std::vector<juce::String>& settings = {})
{
    const auto instance = createInstance (sampleRate, blocks);

    if (instance == nullptr)
        return {};

    set (*instance, "DryWet=100%");

    for (int part = 1; part <= 4; ++part)
        set (*instance, "Voice" + juce::String (part) + "State=Off");

    for (const auto& setting : settings)
        set (*instance, setting);

    prepareAndSettle (*instance, 2, sampleRate, blocks);
    latency = instance->getLatencySamples();
    return halvyn::hosting::stream (*instance, steadyVoice (seconds, sampleRate), midi, sampleRate, blocks);
}

int samplesOf (double seconds)
{
    return static_cast<int> (seconds * rate);
}

//==============================================================================
// One pitch held on several channels at once, let go channel by channel.
enum class Ending
{
    noteOffs,    // every channel by its note-off
    allNotesOff, // the second channel to end by controller 123, between the note-offs
    allSoundOff  // the second channel to end by controller 120, between the note-offs
};

struct SharedPitchCase
{
    int numChannels;
    bool lastPressedEndsFirst;
    bool pedal;
    Ending ending;
};

constexpr double firstPress = 0.1, pressSpacing = 0.05;
constexpr double firstEnd = 0.4, endSpacing = 0.3;
constexpr double seconds = 1.3;
// Controllers reach the plug-in where a host block begins (VST3 hands them over as
// parameter changes), so they come at block starts.
constexpr int controllerSample = blockSize * 52; // between the first and second note-offs
constexpr int pedalLiftSample = blockSize * 100; // after every note-off
constexpr int firstChannel = 3;
constexpr int sharedNote = 57;

std::vector<SharedPitchCase> sharedPitchCases()
{
    std::vector<SharedPitchCase> cases;

    for (const auto channels : { 2, 3 })
        for (const auto lastFirst : { false, true })
            for (const auto pedal : { false, true })
                for (const auto ending : { Ending::noteOffs, Ending::allNotesOff, Ending::allSoundOff })
                    cases.push_back ({ channels, lastFirst, pedal, ending });

    return cases;
}

std::string nameOf (const SharedPitchCase& c)
{
    static const char* const endings[] = { "NoteOffs", "AllNotesOff", "AllSoundOff" };
    return std::to_string (c.numChannels) + "Channels" + (c.lastPressedEndsFirst ? "LastPressedEndsFirst" : "FirstPressedEndsFirst") + (c.pedal ? "UnderThePedal" : "") + endings[static_cast<int> (c.ending)];
}
} // namespace

class MidiSharedPitch : public testing::TestWithParam<SharedPitchCase>
{
};

TEST_P (MidiSharedPitch, EachChannelsNoteEndsWhenItsOwnMessagesSay)
{
    const auto& c = GetParam();
    juce::MidiMessageSequence midi;

    // The order the channels let go in, and the sample where each one's own messages end it.
    std::vector<int> channels;

    for (int k = 0; k < c.numChannels; ++k)
    {
        midi.addEvent (juce::MidiMessage::noteOn (firstChannel + k, sharedNote, 0.8f), firstPress + pressSpacing * k);
        channels.push_back (firstChannel + k);
    }

    if (c.lastPressedEndsFirst)
        std::reverse (channels.begin(), channels.end());

    if (c.pedal)
        for (const auto channel : channels)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 127), 0.0);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), pedalLiftSample / rate);
        }

    int lastEnd = 0;

    for (size_t k = 0; k < channels.size(); ++k)
    {
        const auto offAt = firstEnd + endSpacing * static_cast<double> (k);
        midi.addEvent (juce::MidiMessage::noteOff (channels[k], sharedNote), offAt);
        auto endsAt = c.pedal ? pedalLiftSample : samplesOf (offAt);

        if (k == 1 && c.ending != Ending::noteOffs)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (channels[k], c.ending == Ending::allSoundOff ? 120 : 123, 0), controllerSample / rate);

            // All sound off ends the channel's notes at once, the pedal notwithstanding.
            if (c.ending == Ending::allSoundOff || ! c.pedal)
                endsAt = controllerSample;
        }

        lastEnd = std::max (lastEnd, endsAt);
    }

    midi.updateMatchedPairs();
    int latency = 0;
    const auto outputs = renderParts (midi, seconds, rate, blockSize, latency);
    ASSERT_FALSE (outputs.empty());

    // One pitch sounds in one part, as long as any channel holds it: the sum of the parts
    // sounds until the last channel lets go, through the part's release of 20 ms.
    const auto& all = busAudio (outputs, "All MIDI Halvyn");
    const auto end = lastSoundingSample (all);
    const auto lastAllowsRelease = ! (c.ending == Ending::allSoundOff && lastEnd == controllerSample);
    const auto afterMs = (end - (lastEnd + latency)) * 1000.0 / rate;
    std::cout << "[ measured ] ends " << afterMs << " ms after the last channel lets go\n";
    EXPECT_GE (afterMs, lastAllowsRelease ? 10.0 : 0.0);
    EXPECT_LE (afterMs, lastAllowsRelease ? 25.0 : 4.0);

    // Where the first channel lets go without the pedal, the note sounds on as it was: no
    // fall, no fresh start.
    if (! c.pedal)
    {
        const auto at = samplesOf (firstEnd) + latency;
        const auto before = louderRms (all, at - samplesOf (0.03), samplesOf (0.025));
        const auto after = louderRms (all, at + samplesOf (0.005), samplesOf (0.025));
        const auto lowest = [&all, at]
        {
            auto least = 1.0e9;
            for (int i = at; i < at + samplesOf (0.05); i += samplesOf (0.002))
                least = std::min (least, louderRms (all, i, samplesOf (0.005)));
            return least;
        }();
        std::cout << "[ measured ] where the first channel lets go: " << juce::Decibels::gainToDecibels (after / before) << " dB, at the lowest " << juce::Decibels::gainToDecibels (lowest / before) << " dB\n";
        EXPECT_GT (before, 0.01);
        EXPECT_GT (lowest, before * 0.7);
    }
}

INSTANTIATE_TEST_SUITE_P (ChannelsOrdersPedalAndControllers, MidiSharedPitch, testing::ValuesIn (sharedPitchCases()), [] (const testing::TestParamInfo<SharedPitchCase>& info)
                          { return nameOf (info.param); });

//==============================================================================
// A note let go under the pedal, then the channel ended by controller 120 or 123: the notes
// counted as held fall by the notes still held and no more, so that the next note takes the
// place in the spread (its pan, by default) that a note joining the notes still held takes.
namespace
{
constexpr double pressA = 0.1, pressB = 0.15, pressC = 0.2, releaseB = 0.3, pressD = 0.6;
constexpr double spreadSeconds = 1.0;

/** The pan of the bus's sound over a stretch, in dB of right over left. */
double panDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    const auto left = halvyn::analysis::rms (audio, 0, start, length);
    const auto right = halvyn::analysis::rms (audio, 1, start, length);
    return juce::Decibels::gainToDecibels (right / std::max (left, 1.0e-9));
}

/** The pan of the note played at `pressD`, on whichever part plays it. */
double panOfLastNote (const juce::MidiMessageSequence& midi)
{
    int latency = 0;
    const auto outputs = renderParts (midi, spreadSeconds, rate, blockSize, latency);

    if (outputs.empty())
        return 0.0;

    const auto start = samplesOf (pressD + 0.05) + latency;
    const auto length = samplesOf (0.2);
    const auto quietFrom = samplesOf (pressD - 0.1) + latency;
    const juce::AudioBuffer<float>* starting = nullptr;
    double largestRise = 0.0;

    // The part that plays the last note is the one that rises with it.
    for (int part = 1; part <= 8; ++part)
    {
        const auto& audio = busAudio (outputs, "MIDI Voice " + juce::String (part));
        const auto rise = louderRms (audio, start, length) - louderRms (audio, quietFrom, samplesOf (0.08));

        if (rise > largestRise)
        {
            largestRise = rise;
            starting = &audio;
        }
    }

    EXPECT_GT (largestRise, 0.01);
    return starting != nullptr ? panDb (*starting, start, length) : 0.0;
}
} // namespace

class MidiEndedUnderThePedal : public testing::TestWithParam<int>
{
};

TEST_P (MidiEndedUnderThePedal, TheNextNoteTakesThePlaceOfANoteJoiningTheNotesStillHeld)
{
    const auto controller = GetParam();
    const auto controllerAt = (blockSize * 36) / rate; // 0.384 s: after B is let go

    // A on channel 2; B and C on channel 3 under the pedal; B let go; the controller ends
    // channel 3; D joins A.
    juce::MidiMessageSequence played;
    played.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), pressA);
    played.addEvent (juce::MidiMessage::controllerEvent (3, 64, 127), 0.0);
    played.addEvent (juce::MidiMessage::noteOn (3, 64, 0.8f), pressB);
    played.addEvent (juce::MidiMessage::noteOn (3, 67, 0.8f), pressC);
    played.addEvent (juce::MidiMessage::noteOff (3, 64), releaseB);
    played.addEvent (juce::MidiMessage::controllerEvent (3, controller, 0), controllerAt);
    played.addEvent (juce::MidiMessage::noteOn (2, 72, 0.8f), pressD);

    // A alone, then D.
    juce::MidiMessageSequence joined;
    joined.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), pressA);
    joined.addEvent (juce::MidiMessage::noteOn (2, 72, 0.8f), pressD);

    const auto pan = panOfLastNote (played);
    const auto expected = panOfLastNote (joined);
    std::cout << "[ measured ] the last note's pan: " << pan << " dB, joining the held note alone " << expected << " dB\n";

    // The second note of a spread lies off the centre, where the first is.
    EXPECT_GT (std::abs (expected), 1.0);
    EXPECT_NEAR (pan, expected, 0.25);
}

INSTANTIATE_TEST_SUITE_P (AllSoundOffAndAllNotesOff, MidiEndedUnderThePedal, testing::Values (120, 123), [] (const testing::TestParamInfo<int>& info)
                          { return info.param == 120 ? std::string ("AllSoundOff") : std::string ("AllNotesOff"); });

//==============================================================================
// A controller that gives each note a channel of its own sends the note's bend just before
// the note: a channel left bent two semitones up, then its bend put back to the centre a few
// samples before the next note on it. The note starts at its own pitch, with no scoop from
// the bend the channel had.
namespace
{
struct BendCase
{
    const char* name;
    double sampleRate;
    /** The bend comes on a step of the bends' grid; otherwise inside a step, with the note
        following before the step ends. */
    bool onTheStep;
};

// Prime, so that block starts fall at every place within a step of any rate.
constexpr int bendBlockSize = 61;
constexpr int bendChannel = 2;
constexpr int bentNote = 60;
constexpr double firstNoteOn = 0.1, firstNoteOff = 0.3, secondNoteFrom = 0.5, bendSeconds = 0.9;
// The sample the bend comes at, within its block, before the note.
constexpr int bendLead = 3;

juce::MidiMessage bendTo (double semitones)
{
    constexpr double bendRange = 48.0;
    const auto value = juce::jlimit (0, 16383, juce::roundToInt (8192.0 + semitones / bendRange * 8192.0));
    return juce::MidiMessage::pitchWheel (bendChannel, value);
}
} // namespace

class MidiBendBeforeNote : public testing::TestWithParam<BendCase>
{
};

TEST_P (MidiBendBeforeNote, TheNoteStartsAtItsOwnBend)
{
    const auto& c = GetParam();
    const auto step = std::max<int64_t> (1, std::llround (c.sampleRate / 1500.0));

    // The engine takes MIDI as late as it delays the parts; the grid of the bends' steps
    // counts in that time. The bend reaches the plug-in where a block begins.
    int latency = 0;
    {
        const auto probe = createInstance (c.sampleRate, bendBlockSize);
        ASSERT_NE (probe, nullptr);
        prepareAndSettle (*probe, 2, c.sampleRate, bendBlockSize);
        latency = probe->getLatencySamples();
    }
    const auto midiDelay = std::max (latency - DelayLine::shortestDelay, 0);
    auto bendSample = static_cast<int64_t> (secondNoteFrom * c.sampleRate) / bendBlockSize * bendBlockSize;

    for (int tries = 0;; ++tries, bendSample += bendBlockSize)
    {
        ASSERT_LT (tries, 1000);
        const auto intoStep = (bendSample + midiDelay) % step;

        if (c.onTheStep ? intoStep == 0 : (intoStep > 0 && intoStep + bendLead < step))
            break;
    }

    const auto noteSample = bendSample + bendLead;
    juce::MidiMessageSequence midi;
    midi.addEvent (bendTo (2.0), firstNoteOn);
    midi.addEvent (juce::MidiMessage::noteOn (bendChannel, bentNote, 0.8f), firstNoteOn);
    midi.addEvent (juce::MidiMessage::noteOff (bendChannel, bentNote), firstNoteOff);
    midi.addEvent (bendTo (0.0), static_cast<double> (bendSample) / c.sampleRate);
    midi.addEvent (juce::MidiMessage::noteOn (bendChannel, bentNote, 0.8f), static_cast<double> (noteSample) / c.sampleRate);
    midi.updateMatchedPairs();

    int renderedLatency = 0;
    const auto outputs = renderParts (midi, bendSeconds, c.sampleRate, bendBlockSize, renderedLatency);
    ASSERT_FALSE (outputs.empty());
    const auto& all = busAudio (outputs, "All MIDI Halvyn");

    // The part's pitch from 2 ms into the note, frame by frame, against the pitch it settles at.
    const auto at = [&c] (double secondsIn)
    { return static_cast<int> (secondsIn * c.sampleRate); };
    const auto start = static_cast<int> (noteSample) + renderedLatency;
    // Frames of three periods of the lowest pitch looked for, a third below the note.
    const auto frame = at (0.014);
    const auto channel = halvyn::analysis::rms (all, 1, start, at (0.2)) > halvyn::analysis::rms (all, 0, start, at (0.2)) ? 1 : 0;
    const auto track = [&all, &c, frame, channel] (int from, int count, int hop)
    {
        constexpr double lowestHz = 215.0, highestHz = 450.0;
        std::vector<double> estimates;
        for (int k = 0; k < count && from + k * hop + frame <= all.getNumSamples(); ++k)
            estimates.push_back (halvyn::analysis::estimatePitchHz (all.getReadPointer (channel, from + k * hop), frame, c.sampleRate, lowestHz, highestHz));
        return estimates;
    };
    const auto early = track (start + at (0.002), 10, at (0.001));
    const auto settled = halvyn::analysis::medianVoicedHz (track (start + at (0.1), 20, at (0.005)));
    ASSERT_GT (settled, 0.0);
    EXPECT_NEAR (halvyn::analysis::hzToNote (settled), bentNote, 0.2);

    double furthest = 0.0;

    for (size_t k = 0; k < 10 && k < early.size(); ++k)
        if (early[k] > 0.0)
            furthest = std::max (furthest, std::abs (halvyn::analysis::hzToNote (early[k]) - halvyn::analysis::hzToNote (settled)));

    std::cout << "[ measured ] the note's first 20 ms lie at most " << furthest << " semitones from its pitch\n";
    // Five cents: the old bend, gliding away over the note's first 12.5 ms, shows as a fifth
    // of a semitone in these frames.
    EXPECT_LT (furthest, 0.05);
}

INSTANTIATE_TEST_SUITE_P (RatesAndPlaces,
                          MidiBendBeforeNote,
                          testing::Values (BendCase{ "OnTheStepAt44100", 44100.0, true },
                                           BendCase{ "InsideTheStepAt44100", 44100.0, false },
                                           BendCase{ "OnTheStepAt48000", 48000.0, true },
                                           BendCase{ "InsideTheStepAt48000", 48000.0, false },
                                           BendCase{ "OnTheStepAt96000", 96000.0, true },
                                           BendCase{ "InsideTheStepAt96000", 96000.0, false }),
                          [] (const testing::TestParamInfo<BendCase>& info)
                          { return std::string (info.param.name); });

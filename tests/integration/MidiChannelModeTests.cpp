#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace halvyn::integration;
namespace lines = halvyn::voicelines;

//==============================================================================
// A host's "all notes off" (controller 123) and "all sound off" (controller 120) end every
// note played on their channel: the first as a note-off for each would, through the part's
// release and held by the sustain pedal while it is down, the second at once, with a fade
// short enough to be gone in a few milliseconds and smooth enough to add nothing above the
// voice's band. Notes on other channels sound on.
namespace
{
constexpr int blockSize = 512;
constexpr double heldFrom = 0.1;
// VST3 hands controllers over as parameter changes, which JUCE's hosting places at the start
// of the block they fall in: these fall where blocks begin.
constexpr int controllerSample = 4096 * 7;
constexpr int pedalLiftSample = 4096 * 10;
constexpr double seconds = 1.3;
// The voice: A3, low-passed at 8 kHz; the parts a third and a fifth above it stay under
// 17.5 kHz, where anything a fade adds would show.
constexpr int voiceNote = 57;
constexpr double clickBandHz = 17500.0;
constexpr int clickFilterTaps = 383;
constexpr double loudestClickDb = -60.0;

struct ChannelModeCase
{
    const char* name;
    int controller;
    bool pedalDown;
    double sampleRate;
    bool realTime;
    /** Where the first channel's parts must end, in ms after the moment that ends them (the
        controller, or the pedal's lift when it holds them). */
    double earliestEndMs, latestEndMs;
};

std::vector<ChannelModeCase> channelModeCases()
{
    std::vector<ChannelModeCase> cases;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto realTime : { false, true })
        {
            // The default release is 20 ms: the part reaches a thousandth of its level a
            // little before it ends.
            cases.push_back ({ "AllNotesOff", 123, false, rate, realTime, 10.0, 25.0 });
            cases.push_back ({ "AllNotesOffUnderThePedal", 123, true, rate, realTime, 10.0, 25.0 });
            cases.push_back ({ "AllSoundOff", 120, false, rate, realTime, 0.0, 4.0 });
            cases.push_back ({ "AllSoundOffUnderThePedal", 120, true, rate, realTime, 0.0, 4.0 });
        }

    return cases;
}
} // namespace

class MidiChannelMode : public testing::TestWithParam<ChannelModeCase>
{
};

TEST_P (MidiChannelMode, TheControllerEndsEveryNoteOfItsChannelAndNoOther)
{
    const auto& c = GetParam();

    // Two notes on the first channel, one on the second; the controller comes on the first.
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), heldFrom);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), heldFrom);
    midi.addEvent (juce::MidiMessage::noteOn (2, 67, 0.8f), heldFrom);

    if (c.pedalDown)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), heldFrom - 0.05);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), pedalLiftSample / c.sampleRate);
    }

    midi.addEvent (juce::MidiMessage::controllerEvent (1, c.controller, 0), controllerSample / c.sampleRate);

    lines::Voice voice;
    voice.hz = [] (double)
    { return lines::noteToHz (voiceNote); };
    voice.voiced = [] (double t)
    { return lines::rise (t, 0.0, 0.03); };
    const auto input = lines::sing (voice, seconds, c.sampleRate, 0.5f);

    const auto instance = createInstance (c.sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    for (int part = 1; part <= 4; ++part)
        set (*instance, "Voice" + juce::String (part) + "State=Off");

    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, c.sampleRate, blockSize);
    const auto latency = instance->getLatencySamples();
    const auto outputs = halvyn::hosting::stream (*instance, input, midi, c.sampleRate, blockSize);

    // The notes take the parts in ascending order: the first channel's on the first two buses.
    // The pedal holds notes only against note-offs, all notes off among them, so that there
    // they end when it is lifted; all sound off ends them at once regardless.
    const auto holdsUntilLift = c.pedalDown && c.controller == 123;
    const auto endingAt = (holdsUntilLift ? pedalLiftSample : controllerSample) + latency;

    for (const auto* bus : { "MIDI Voice 1", "MIDI Voice 2" })
    {
        const auto& part = busAudio (outputs, bus);
        const auto end = lastSoundingSample (part);
        const auto afterMs = (end - endingAt) * 1000.0 / c.sampleRate;
        const auto clicks = halvyn::analysis::clicksAbove (part, c.sampleRate, clickBandHz, clickFilterTaps, loudestClickDb, endingAt - static_cast<int> (0.005 * c.sampleRate), endingAt + static_cast<int> (0.05 * c.sampleRate), static_cast<int> (0.001 * c.sampleRate));
        std::cout << "[ measured ] " << bus << ": ends " << afterMs << " ms after it is ended; " << clicks.count << " clicks, loudest " << clicks.loudestDb << " dB re the part's peak\n";

        // It sounded until then...
        EXPECT_GT (louderRms (part, endingAt - static_cast<int> (0.03 * c.sampleRate), static_cast<int> (0.02 * c.sampleRate)), 0.01) << bus;
        // ... and ends there, as the controller asks, without a click.
        EXPECT_GE (afterMs, c.earliestEndMs) << bus;
        EXPECT_LE (afterMs, c.latestEndMs) << bus;
        EXPECT_LT (clicks.loudestDb, loudestClickDb) << bus << ": " << clicks.count << " clicks";
    }

    // The note on the other channel sounds on to the end.
    const auto& other = busAudio (outputs, "MIDI Voice 3");
    EXPECT_GT (louderRms (other, other.getNumSamples() - static_cast<int> (0.1 * c.sampleRate), static_cast<int> (0.05 * c.sampleRate)), 0.01);
}

INSTANTIATE_TEST_SUITE_P (ControllersRatesAndTimings, MidiChannelMode, testing::ValuesIn (channelModeCases()), [] (const testing::TestParamInfo<ChannelModeCase>& info)
                          { return std::string (info.param.name) + "At" + std::to_string (static_cast<int> (info.param.sampleRate)) + (info.param.realTime ? "RealTime" : "LookAhead"); });

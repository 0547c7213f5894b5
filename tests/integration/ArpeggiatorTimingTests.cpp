#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace halvyn::integration;

// An arpeggio synced to the tempo, heard as the host hears it: every step starts on the same
// sample whatever the host's block size, and no step is lost at any gate, whether the steps
// go to parts in turn or all to the first part in mono mode. A chord is held against a
// steady A3, and each step's start is read on the bus of the part that plays it.
namespace
{
constexpr double rate = 48000.0;
constexpr double inputHz = 220.0;
constexpr double chordAt = 0.5;
constexpr double seconds = 2.5;
// A part has started where its bus first reaches this after a silence of at least
// `silenceBefore` samples.
constexpr float onsetThreshold = 1.0e-3f;
constexpr int silenceBefore = static_cast<int> (0.002 * rate);
constexpr int numMidiBuses = 8;
// A note is heard as its first grains rise through the attack, within this of its step.
constexpr int onGrid = static_cast<int> (0.003 * rate);
// A step that starts while the step before still sounds on its part (every step on the
// first part, at a gate of 100 %) fades that one out over this many samples before its own
// attack begins, as the part's envelope does for any note started over another.
constexpr int legatoFadeSamples = 128;

// Without a host's transport the tempo is 120 bpm: a bar of 2 s.
constexpr int samplesPerBar = static_cast<int> (2.0 * rate);

/** A step rate as a share of a bar: 16 for sixteenths, 12 for eighth triplets. */
struct Rate
{
    int stepsPerBar;

    int stepSamples() const { return samplesPerBar / stepsPerBar; }
    juce::String text() const { return "1/" + juce::String (stepsPerBar); }
};

constexpr Rate sixteenth{ 16 };
constexpr Rate eighthTriplet{ 12 };

/** Where each part's bus starts a note: where it rises above the threshold after a silence. */
std::vector<int> stepOnsets (const std::vector<halvyn::hosting::BusOutput>& outputs)
{
    return midiPartOnsets (outputs, numMidiBuses, onsetThreshold, silenceBefore);
}

std::vector<int> renderArpeggio (const Rate& stepRate, int gatePercent, bool mono, int blockSize)
{
    const auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return {};

    for (const auto* setting : { "DryWet=100%", "ArpState=On", "ArpSyncMode=Sync" })
        set (*instance, setting);

    set (*instance, "ArpSyncRate=" + stepRate.text());
    set (*instance, "ArpGate=" + juce::String (gatePercent) + "%");
    set (*instance, mono ? "MidiPolyMode=Mono" : "MidiPolyMode=Poly");

    juce::MidiMessageSequence midi;

    for (const auto note : { 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), chordAt);

    const auto input = bandLimitedSawtooth (inputHz, 2, static_cast<int> (seconds * rate), rate);
    prepareAndSettle (*instance, 2, rate, blockSize);
    return stepOnsets (halvyn::hosting::stream (*instance, input, midi, rate, blockSize));
}

struct ArpCase
{
    Rate stepRate;
    int gatePercent;
    bool mono; // every step on the first part, one after the other
};

class ArpeggioTiming : public testing::TestWithParam<ArpCase>
{
};

TEST_P (ArpeggioTiming, EveryStepSoundsOnTheSameSampleAtAnyBlockSize)
{
    const auto& c = GetParam();
    std::map<int, std::vector<int>> onsets;

    for (const auto blockSize : { 512, 1, 37, 4096 })
        onsets[blockSize] = renderArpeggio (c.stepRate, c.gatePercent, c.mono, blockSize);

    const auto& reference = onsets[512];
    ASSERT_FALSE (reference.empty()) << "the arpeggio sounds";

    // Every step due while the chord is held, on its grid from the first.
    const auto stepsDue = (static_cast<int> (seconds * rate) - reference.front()) / c.stepRate.stepSamples() + 1;

    for (const auto& [blockSize, heard] : onsets)
    {
        std::cout << "[ measured ] " << c.stepRate.text() << ", gate " << c.gatePercent << " %" << (c.mono ? ", mono" : "") << ", blocks of " << blockSize << ": " << heard.size() << " of " << stepsDue << " steps, at";

        for (const auto onset : heard)
            std::cout << " " << onset;

        std::cout << "\n";

        EXPECT_EQ (static_cast<int> (heard.size()), stepsDue) << "blocks of " << blockSize;
        EXPECT_EQ (heard, reference) << "blocks of " << blockSize;

        // Each on its step: a step's note is heard within a few milliseconds of where its
        // step falls, as the first was (which starts from silence).
        const auto overSounding = c.mono && c.gatePercent >= 100;

        for (size_t k = 0; k < heard.size(); ++k)
        {
            const auto fade = overSounding && k > 0 ? legatoFadeSamples : 0;
            EXPECT_NEAR (heard[k], reference.front() + static_cast<int> (k) * c.stepRate.stepSamples() + fade, onGrid) << "blocks of " << blockSize << ", step " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndGates,
                          ArpeggioTiming,
                          testing::Values (ArpCase{ sixteenth, 25, false }, ArpCase{ sixteenth, 50, false }, ArpCase{ sixteenth, 100, false }, ArpCase{ eighthTriplet, 25, false }, ArpCase{ eighthTriplet, 50, false }, ArpCase{ eighthTriplet, 100, false }, ArpCase{ sixteenth, 25, true }, ArpCase{ sixteenth, 50, true }, ArpCase{ sixteenth, 100, true }, ArpCase{ eighthTriplet, 25, true }, ArpCase{ eighthTriplet, 50, true }, ArpCase{ eighthTriplet, 100, true }),
                          [] (const testing::TestParamInfo<ArpCase>& info)
                          {
                              return std::string (info.param.stepRate.stepsPerBar == sixteenth.stepsPerBar ? "Sixteenths" : "EighthTriplets") + "Gate" + std::to_string (info.param.gatePercent) + (info.param.mono ? "Mono" : "");
                          });
} // namespace

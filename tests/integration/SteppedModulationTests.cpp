#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace halvyn::integration;

// A sequencer that steps a part's pan, the dry/wet mix or a part's tone is heard stepping,
// and adds nothing above the voice's band doing so. The input is a steady sawtooth whose
// partials end at 8 kHz; the sequencer alternates two steps of half a second (a quarter
// note at the host's default 120 BPM), so the setting steps near 0.5 s and back near 1 s.
// What reaches above 17.5 kHz (17 kHz at 44.1 kHz) is read through a steep linear-phase high
// pass against the render's peak; and on the channel the step acts on, the level goes from
// the old to the new within a few milliseconds.
namespace
{
constexpr double seconds = 1.5;
constexpr int blockSize = 512;
constexpr double stepSeconds = 0.5;
// A sawtooth on C6 (1046.5 Hz), a period of under a millisecond, over which its level is
// read; the MIDI-played part plays that note, so that it need not move the voice.
constexpr int sawtoothNote = 84;
const double sawtoothHz = 440.0 * std::pow (2.0, (sawtoothNote - 69) / 12.0);
constexpr double voiceBandHz = 8000.0;
constexpr int clickFilterTaps = 383;
constexpr double loudestClickDb = -60.0;
// The render's start and end are not judged.
constexpr double edgeSeconds = 0.1;
// The levels either side of a step, well away from it...
constexpr double steadyBeforeSeconds = 0.06, steadyAfterSeconds = 0.15, steadyWindowSeconds = 0.02;
// ...and the level read over one period every 0.1 ms around it, from this long before it
// (the settings reach the engine with the render's first block, so its steps fall up to a
// block late).
const double readingSeconds = 1.0 / sawtoothHz;
constexpr double hopSeconds = 0.0001, searchBeforeSeconds = 0.05;
// A reading counts as having left the old level, or reached the new one, within this share
// of the move...
constexpr double movedShare = 0.95;
// ...which takes at most this long, counting the millisecond each reading spans...
constexpr double longestStepSeconds = 0.005;
// ...and is a real one: at least 6 dB either way.
constexpr double smallestMove = 0.5;

struct SteppedSetting
{
    const char* name;
    std::vector<const char*> settings;
    // A MIDI-played part holds a note over the render.
    bool playsNote = false;
};

struct SteppedCase
{
    SteppedSetting setting;
    double rate;
};

void PrintTo (const SteppedCase& c, std::ostream* os)
{
    *os << c.setting.name << " at " << c.rate << " Hz";
}

const SteppedSetting steppedSettings[] = {
    // Part 1 hops from hard left to hard right and back: the left side falls silent and returns.
    { "HarmonyPan", { "SequencerDestination1=Voice1Pan", "SequencerAmount1=100", "SequencerStep01Value=0", "SequencerStep02Value=1" } },
    // No part sounds, so the wet side is silence: the mix gates the dry voice off and on.
    { "DryWet", { "Voice1State=Off", "SequencerDestination1=DryWet", "SequencerAmount1=-100", "SequencerStep01Value=0", "SequencerStep02Value=1" } },
    // Part 1's tone steps between open and a low-pass well below the voice's band.
    { "HarmonyFilter", { "SequencerDestination1=Voice1Filter", "SequencerAmount1=100", "SequencerStep01Value=0.5", "SequencerStep02Value=0.3" } },
    // The MIDI-played part's own copy of its pan, stepped through its own sequencer.
    { "MidiPartPan", { "Voice1State=Off", "SequencerDestination1=MidiPan", "SequencerAmount1=100", "SequencerStep01Value=0", "SequencerStep02Value=1" }, true },
};

std::vector<SteppedCase> steppedCases()
{
    std::vector<SteppedCase> cases;

    for (const auto& setting : steppedSettings)
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            cases.push_back ({ setting, rate });

    return cases;
}

double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

class SteppedModulation : public testing::TestWithParam<SteppedCase>
{
};
} // namespace

TEST_P (SteppedModulation, StepsWithinAFewMillisecondsAndAddsNothingAboveTheVoicesBand)
{
    const auto& c = GetParam();
    const auto rate = c.rate;
    const auto length = static_cast<int> (seconds * rate);
    const auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);

    for (const auto* setting : { "SequencerState=On", "SequencerLength=2", "SequencerStepsPerBeat=1/4" })
        set (*instance, setting);

    for (const auto* setting : c.setting.settings)
        set (*instance, setting);

    juce::MidiMessageSequence midi;

    if (c.setting.playsNote)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, sawtoothNote, static_cast<juce::uint8> (100)), 0.02);
        midi.addEvent (juce::MidiMessage::noteOff (1, sawtoothNote), seconds);
    }

    const auto input = bandLimitedSawtooth (sawtoothHz, 2, length, rate, voiceBandHz);
    const auto outputs = halvyn::hosting::render (*instance, input, midi, rate, blockSize);
    const auto& main = busAudio (outputs, "Main Output");
    ASSERT_EQ (main.getNumChannels(), 2);
    ASSERT_TRUE (allFinite (main));

    // The steps move channel 0 in every case: the pan empties and refills it.
    constexpr int channel = 0;
    const auto levelAt = [&main, rate] (double from, double windowSeconds)
    {
        return halvyn::analysis::rms (main, channel, static_cast<int> (std::lround (from * rate)), static_cast<int> (std::lround (windowSeconds * rate)));
    };

    for (const auto step : { stepSeconds, 2.0 * stepSeconds })
    {
        const auto before = levelAt (step - steadyBeforeSeconds, steadyWindowSeconds);
        const auto settled = levelAt (step + steadyAfterSeconds, steadyWindowSeconds);
        const auto move = std::abs (settled - before);
        const auto tolerance = (1.0 - movedShare) * move;
        EXPECT_GE (move, smallestMove * std::max (before, settled)) << "the step at " << step << " s hardly moves the level";

        // The first reading that has left the old level, and the first from which on every
        // reading has reached the new one.
        double left = -1.0, arrived = -1.0;

        for (auto t = step - searchBeforeSeconds; t < step + steadyAfterSeconds; t += hopSeconds)
        {
            const auto level = levelAt (t, readingSeconds);

            if (left < 0.0 && std::abs (level - before) > tolerance)
                left = t;

            if (left >= 0.0 && std::abs (level - settled) > tolerance)
                arrived = t + hopSeconds;
        }

        const auto takes = arrived - left;
        std::cout << "[ measured ] " << c.setting.name << " at " << rate << " Hz, step near " << step << " s: from "
                  << juce::String (decibels (before), 1) << " to " << juce::String (decibels (settled), 1) << " dBFS in "
                  << juce::String (takes * 1000.0, 2) << " ms (read over " << readingSeconds * 1000.0 << " ms), leaving at "
                  << juce::String ((left - step) * 1000.0, 2) << " ms\n";
        ASSERT_GE (left, 0.0) << "no step near " << step << " s";
        EXPECT_LE (takes, longestStepSeconds) << "the step near " << step << " s";
    }

    const auto bandHz = rate < 48000.0 ? 17000.0 : 17500.0;
    const auto edge = static_cast<int> (edgeSeconds * rate);
    const auto clicks = halvyn::analysis::clicksAbove (main, rate, bandHz, clickFilterTaps, loudestClickDb, edge, main.getNumSamples() - edge, static_cast<int> (0.001 * rate));
    std::cout << "[ measured ] " << c.setting.name << " at " << rate << " Hz: " << clicks.count << " clicks above " << bandHz
              << " Hz, loudest " << juce::String (clicks.loudestDb, 1) << " dB re the peak at " << clicks.loudestAt / rate << " s\n";
    EXPECT_LT (clicks.loudestDb, loudestClickDb) << clicks.count << " clicks, the loudest at " << clicks.loudestAt / rate << " s";
}

INSTANTIATE_TEST_SUITE_P (Destinations,
                          SteppedModulation,
                          testing::ValuesIn (steppedCases()),
                          [] (const testing::TestParamInfo<SteppedCase>& info)
                          { return std::string (info.param.setting.name) + "At" + std::to_string (static_cast<int> (info.param.rate)); });

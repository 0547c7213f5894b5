#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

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

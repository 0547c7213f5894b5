#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace halvyn::integration;
using namespace halvyn::analysis;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 1.5;
// A hundredth of an octave: far finer than a semitone, coarse enough for vibrato-free PSOLA.
constexpr double centsTolerance = 20.0;

double noteToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** The louder channel of a bus over its second half: a part panned to one side is silent
    on the other. */
int louderChannel (const juce::AudioBuffer<float>& audio)
{
    const auto half = audio.getNumSamples() / 2;
    return audio.getNumChannels() > 1 && audio.getRMSLevel (1, half, half) > audio.getRMSLevel (0, half, half) ? 1 : 0;
}

/** The median pitch of a bus's louder channel past the look-ahead and the attack. */
double busPitchHz (const juce::AudioBuffer<float>& audio)
{
    constexpr int frame = 2048;
    return medianVoicedHz (pitchTrack (audio, louderChannel (audio), rate, static_cast<int> (0.3 * rate), frame, frame / 2));
}

constexpr int numMidiBuses = 8;
} // namespace

TEST (MidiPlayedParts, NotesFromTheHostSoundOnTheirBusesAtTheirPitch)
{
    // The parts of a chord are spread across the stereo field by note order by default, so
    // the larger chords put parts on either side, and a mono track must still hear them all.
    const std::vector<std::vector<int>> chords{ { 64 }, { 48 }, { 72 }, { 60, 67 }, { 48, 52, 55, 59, 60, 64, 67, 71 } };

    for (const auto channels : { 2, 1 })
        for (const auto& notes : chords)
        {
            juce::String description (channels == 1 ? "mono track, notes" : "stereo track, notes");
            for (const auto n : notes)
                description << " " << n;

            const auto instance = createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);

            juce::MidiMessageSequence midi;
            for (const auto n : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, n, 0.8f), 0.0);

            // A steady A3, so that every part takes its pitch from the note alone.
            const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (seconds * rate));
            prepareAndSettle (*instance, channels, rate, blockSize);
            int returned = -1;
            const auto outputs = halvyn::hosting::stream (*instance, input, midi, rate, blockSize, &returned);
            EXPECT_EQ (returned, 0) << description << ": the host gets no MIDI back";

            const auto allMidi = busPitchHz (busAudio (outputs, "All MIDI Halvyn"));
            std::multiset<int> heard;

            for (size_t part = 0; part < notes.size(); ++part)
            {
                const auto& bus = busAudio (outputs, "MIDI Voice " + juce::String (static_cast<int> (part) + 1));
                ASSERT_EQ (bus.getNumChannels(), 2) << description << ", part " << part + 1;
                EXPECT_GT (bus.getRMSLevel (louderChannel (bus), bus.getNumSamples() / 2, bus.getNumSamples() / 2), 0.01f) << description << ", part " << part + 1;
                const auto hz = busPitchHz (bus);
                ASSERT_GT (hz, 0.0) << description << ", part " << part + 1 << " has no pitch";
                heard.insert (static_cast<int> (std::lround (hzToNote (hz))));

                const auto closest = static_cast<int> (std::lround (hzToNote (hz)));
                EXPECT_LT (std::abs (centsBetween (hz, noteToHz (closest))), centsTolerance) << description << ": " << hz << " Hz";
                std::cout << "[ measured ] " << description << ": MIDI Voice " << part + 1 << " at " << hz << " Hz\n";
            }

            EXPECT_EQ (heard, std::multiset<int> (notes.begin(), notes.end())) << description;

            // Parts beyond the notes played stay silent.
            for (auto part = static_cast<int> (notes.size()) + 1; part <= numMidiBuses; ++part)
            {
                const auto& unused = busAudio (outputs, "MIDI Voice " + juce::String (part));
                EXPECT_LT (unused.getMagnitude (0, unused.getNumSamples()), 1.0e-6f) << description << ", part " << part;
            }

            if (notes.size() == 1)
                EXPECT_LT (std::abs (centsBetween (allMidi, noteToHz (notes.front()))), centsTolerance) << description << ": All MIDI Halvyn at " << allMidi << " Hz";
            else
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_GT (busAudio (outputs, "All MIDI Halvyn").getRMSLevel (channel, input.getNumSamples() / 2, input.getNumSamples() / 2), 0.01f) << description << ", channel " << channel;
        }
}

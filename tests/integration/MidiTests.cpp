#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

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

//==============================================================================
// The sustain pedal and the controllers that move a part's pitch take effect at their own
// sample, as notes do, the latency told after it, so that a part sounds the same whatever
// the host's block size: a pedal lift that takes effect in the middle of a long block ends
// the notes it held there, not where the block began. VST3 hands controllers to the module
// as parameter changes, which JUCE's hosting places at the start of the block they fall in:
// the controllers here fall where a block of every size begins, and take effect inside one.
namespace
{
constexpr double timingRate = 48000.0;
constexpr int timingBlockSizes[] = { 64, 512, 4096 };
constexpr float endThreshold = 1.0e-3f;
// The part's own release: MidiRelease at its shortest. Its level falls as the square of the
// envelope, applied as the part enters its delay and again as it leaves it.
constexpr double partReleaseMs = 2.0;

/** The last sample of any channel above the threshold, or -1. */
int lastAbove (const juce::AudioBuffer<float>& audio, float threshold)
{
    for (int i = audio.getNumSamples() - 1; i >= 0; --i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            if (std::abs (audio.getSample (channel, i)) > threshold)
                return i;

    return -1;
}

/** The parts' buses and the latency told, for MIDI played over a steady A3. */
PartsRender renderMidi (const juce::StringArray& settings, const juce::MidiMessageSequence& midi, double seconds, int blockSize)
{
    PartsRender rendered;
    const auto instance = createInstance (timingRate, blockSize);

    if (instance == nullptr)
        return rendered;

    for (const auto& setting : settings)
        set (*instance, setting);

    const auto input = bandLimitedSawtooth (220.0, 2, static_cast<int> (seconds * timingRate), timingRate);
    prepareAndSettle (*instance, 2, timingRate, blockSize);
    rendered.latency = instance->getLatencySamples();
    rendered.outputs = halvyn::hosting::stream (*instance, input, midi, timingRate, blockSize);
    return rendered;
}
} // namespace

class SustainPedalLift : public testing::TestWithParam<bool>
{
};

TEST_P (SustainPedalLift, NotesHeldByThePedalEndAtTheLiftsSampleAtAnyBlockSize)
{
    const auto realTime = GetParam();
    const auto liftSample = 4096 * 5;
    const auto liftAt = liftSample / timingRate;

    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.05);

    for (const auto note : { 60, 64, 67 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0.1);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0.2);
    }

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), liftAt);

    std::vector<int> ends;

    for (const auto blockSize : timingBlockSizes)
    {
        const auto rendered = renderMidi ({ "DryWet=100%", "MidiRelease=" + juce::String (partReleaseMs) + "ms", realTime ? "RealTime=On" : "RealTime=Off" }, midi, liftAt + 0.15, blockSize);
        ASSERT_FALSE (rendered.outputs.empty());
        const auto& parts = busAudio (rendered.outputs, "All MIDI Halvyn");
        const auto heardLift = liftSample + rendered.latency;
        const auto end = lastAbove (parts, endThreshold);
        ends.push_back (end);

        std::cout << "[ measured ] RealTime " << (realTime ? "on" : "off") << ", blocks of " << blockSize << ": the held notes end "
                  << (end - liftSample) << " samples after the lift (latency told " << rendered.latency << ", "
                  << (end - heardLift) * 1000.0 / timingRate << " ms after it)\n";

        // The pedal held the notes until the lift ...
        EXPECT_GT (rms (parts, 0, heardLift - static_cast<int> (0.02 * timingRate), static_cast<int> (0.01 * timingRate)), 0.01) << "blocks of " << blockSize;
        // ... and they end there, within their release.
        EXPECT_GE (end, heardLift) << "blocks of " << blockSize;
        EXPECT_LE (end, heardLift + static_cast<int> (partReleaseMs * 0.001 * timingRate)) << "blocks of " << blockSize;
    }

    EXPECT_EQ (ends[0], ends[1]);
    EXPECT_EQ (ends[0], ends[2]);
}

INSTANTIATE_TEST_SUITE_P (LookAheadAndRealTime, SustainPedalLift, testing::Values (false, true), [] (const testing::TestParamInfo<bool>& info)
                          { return std::string (info.param ? "RealTime" : "LookAhead"); });

namespace
{
struct PitchMoveCase
{
    const char* name;
    juce::StringArray settings;
    juce::MidiMessageSequence midi;
};

juce::MidiMessageSequence bends()
{
    // Channel 1 bends up two semitones and back, off every block boundary.
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.1);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 4096 * 4 / timingRate);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 4096 * 7 / timingRate);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 4096 * 9 / timingRate);
    return midi;
}

juce::MidiMessageSequence polyGlides()
{
    // One part plays a note, lets it go, then glides from it to the next; other keys come
    // and go, and the bend moves, while it glides.
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.1);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0.25);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), (4096 * 5 + 1501) / timingRate);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.8f), (4096 * 6 + 2711) / timingRate);
    midi.addEvent (juce::MidiMessage::noteOff (1, 72), (4096 * 7 + 3013) / timingRate);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), (4096 * 8 + 901) / timingRate);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 4096 * 6 / timingRate);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 4096 * 8 / timingRate);
    return midi;
}

juce::MidiMessageSequence glidesAfterRest()
{
    // The part glides to a note and lets it go halfway there; it falls silent, and at blocks
    // of every size at another sample, while its glide has still far to go. The next note
    // glides on from where the pitch has got to by then. The bend moves during the glides.
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.1);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0.25);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0.3731);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 4096 * 5 / timingRate);
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 0.5);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 4096 * 6 / timingRate);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0.6613);
    midi.addEvent (juce::MidiMessage::noteOff (1, 62), 0.9);
    return midi;
}

std::vector<PitchMoveCase> pitchMoveCases()
{
    return { { "Bend", { "DryWet=100%", "MidiPolyMode=Mono" }, bends() },
             { "PolyGlide", { "DryWet=100%", "MidiPolyMode=Poly", "MidiGlide=150ms" }, polyGlides() },
             { "PolyGlideAfterRest", { "DryWet=100%", "MidiPolyMode=Poly", "MidiGlide=400ms" }, glidesAfterRest() } };
}
} // namespace

class PartPitchMoves : public testing::TestWithParam<PitchMoveCase>
{
};

TEST_P (PartPitchMoves, ThePartsPitchOverTimeIsTheSameAtAnyBlockSize)
{
    const auto& c = GetParam();
    constexpr double seconds = 1.0;
    constexpr int frame = 1024;
    constexpr int hop = 128;
    constexpr double centsTolerance = 1.0;
    std::vector<std::vector<double>> tracks;

    for (const auto blockSize : timingBlockSizes)
    {
        const auto rendered = renderMidi (c.settings, c.midi, seconds, blockSize);
        ASSERT_FALSE (rendered.outputs.empty());
        const auto& audio = busAudio (rendered.outputs, "MIDI Voice 1");
        std::vector<double> track;

        // Frames that hold three periods of the lowest pitch looked for.
        for (auto start = static_cast<int> (0.15 * timingRate); start + frame <= audio.getNumSamples(); start += hop)
            track.push_back (estimatePitchHz (audio.getReadPointer (0, start), frame, timingRate, 3.0 * timingRate / frame, 1200.0));

        tracks.push_back (track);
    }

    // The pitch must really move, or renders that ignored the bend and the glide alike would
    // match at every block size: every case bends or glides over at least a semitone.
    constexpr double leastMoveCents = 100.0;
    double lowest = 0.0, highest = 0.0;

    for (const auto hz : tracks[0])
        if (hz > 0.0)
        {
            lowest = lowest > 0.0 ? std::min (lowest, hz) : hz;
            highest = std::max (highest, hz);
        }

    ASSERT_GT (lowest, 0.0) << c.name << ": no pitch heard";
    EXPECT_GT (centsBetween (highest, lowest), leastMoveCents) << c.name << ": the part's pitch does not move";

    for (size_t k = 1; k < tracks.size(); ++k)
    {
        ASSERT_EQ (tracks[k].size(), tracks[0].size());
        double furthest = 0.0;
        size_t compared = 0;

        for (size_t i = 0; i < tracks[0].size(); ++i)
        {
            if (tracks[0][i] <= 0.0 || tracks[k][i] <= 0.0)
            {
                EXPECT_EQ (tracks[0][i] > 0.0, tracks[k][i] > 0.0) << c.name << ", blocks of " << timingBlockSizes[k] << ", frame " << i;
                continue;
            }

            furthest = std::max (furthest, std::abs (centsBetween (tracks[k][i], tracks[0][i])));
            ++compared;
        }

        std::cout << "[ measured ] " << c.name << ", blocks of " << timingBlockSizes[k] << " against " << timingBlockSizes[0] << ": at most "
                  << furthest << " cents apart over " << compared << " frames\n";
        EXPECT_GT (compared, tracks[0].size() / 2) << c.name;
        EXPECT_LT (furthest, centsTolerance) << c.name << ", blocks of " << timingBlockSizes[k];
    }
}

INSTANTIATE_TEST_SUITE_P (BendAndPolyGlide, PartPitchMoves, testing::ValuesIn (pitchMoveCases()), [] (const testing::TestParamInfo<PitchMoveCase>& info)
                          { return std::string (info.param.name); });

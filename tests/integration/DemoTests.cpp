/*
 * Runs the render tool with the demo settings on a sung signal into a temporary directory, reads
 * every bus back from its WAV file and checks what a listener would hear. Pitch tracks compare the
 * lead part's distance from C major with the input's, and measure the second and third parts
 * against the input and the lead. The test also checks that the main output is the sum of the part
 * buses, peaks no higher than -1 dBFS, pans the two harmonies apart and leaves unused buses
 * silent. A separately created instance supplies the latency that lines part frames up with input
 * frames.
 */
#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace halvyn::integration;
using namespace halvyn::analysis;

namespace
{
constexpr int frameLength = 2048;
constexpr int hop = 512;

/** How far a pitch lies from the nearest note of C major, in cents. */
double centsOffCMajor (double hz)
{
    // Semitone offsets of C major above C. Each octave from -1 to 10 is tried, so the nearest
    // scale note is found whatever the octave: a note number of 61.3 lies 70 cents from 62 and 130
    // from 60, giving 70.
    constexpr int degrees[] = { 0, 2, 4, 5, 7, 9, 11 };
    const auto note = hzToNote (hz);
    // Starts above any possible distance, since no note is more than 100 cents from the scale, so
    // the first candidate always replaces it.
    auto best = 1200.0;

    for (int octave = -1; octave <= 10; ++octave)
        for (const auto degree : degrees)
            best = std::min (best, std::abs (100.0 * (note - (12 * octave + degree))));

    return best;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    // nth_element only partly orders the copy. For an even count it picks the upper of the two
    // middle values rather than their mean: of 4 values, index 2.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** The interval in cents from the input's pitch to the part's, frame by frame where both are voiced. */
std::vector<double> intervalsCents (const std::vector<double>& input, const std::vector<double>& part)
{
    std::vector<double> intervals;

    // Only frames where both tracks found a pitch count, up to the shorter track; the interval is
    // positive when the part is above the input.
    for (size_t i = 0; i < std::min (input.size(), part.size()); ++i)
        if (input[i] > 0.0 && part[i] > 0.0)
            intervals.push_back (1200.0 * std::log2 (part[i] / input[i]));

    return intervals;
}

std::vector<double> centsOffScale (const std::vector<double>& track)
{
    std::vector<double> offsets;

    // Unvoiced frames read 0 Hz and are skipped, so silence is not scored as off the scale.
    for (const auto hz : track)
        if (hz > 0.0)
            offsets.push_back (centsOffCMajor (hz));

    return offsets;
}
} // namespace

class DemoRender : public ::testing::Test
{
protected:
    // The temporary directory must exist before the tool writes into it; TearDown removes it with
    // everything rendered.
    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::AudioBuffer<float> readBus (const juce::String& name)
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        juce::String error;
        // EXPECT rather than ASSERT: a failed read or wrong rate is recorded, but the buffer is
        // still returned and the test goes on.
        EXPECT_TRUE (halvyn::hosting::readWav (dir.getChildFile (name + ".wav"), audio, rate, error)) << error;
        EXPECT_EQ (rate, sampleRate);
        return audio;
    }

    static constexpr double sampleRate = 48000.0;
    // The random Uuid gives each run a directory of its own.
    const juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("halvyn-demo-test-" + juce::Uuid().toString());
};

TEST_F (DemoRender, TheMainJobCorrectsTheSungLineAndAddsAThirdAndAFifth)
{
    // The main job's own command (scripts/build-and-run.sh), with the settings it reads.
    const auto result = runTool ({ "render", moduleBundle().getFullPathName(), "--signal", "sung", "--settings", HALVYN_DEMO_SETTINGS, "--out", dir.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto main = readBus ("Main Output");
    const auto length = main.getNumSamples();
    // The input is rebuilt at the rendered length, so input and part tracks cover the same span.
    const auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::sung, sampleRate, length);

    const auto instance = createInstance (sampleRate);
    ASSERT_NE (instance, nullptr);
    prepareAndSettle (*instance, 2, sampleRate, 512);
    // Part tracks start this many samples later than the input's, so frame i of a part comes from
    // frame i of the input.
    const auto latency = instance->getLatencySamples();

    // Frames of each part line up with the input frames they came from.
    const auto start = static_cast<int> (0.1 * sampleRate);
    const auto inputTrack = pitchTrack (input, 0, sampleRate, start, frameLength, hop);
    const auto partTrack = [&] (const juce::String& bus)
    { return pitchTrack (readBus (bus), 0, sampleRate, start + latency, frameLength, hop); };

    const auto lead = partTrack ("Voice 1");
    const auto inputOff = median (centsOffScale (inputTrack));
    const auto leadOff = median (centsOffScale (lead));
    const auto third = median (intervalsCents (lead, partTrack ("Voice 2")));
    const auto fifth = median (intervalsCents (lead, partTrack ("Voice 3")));
    const auto thirdToInput = median (intervalsCents (inputTrack, partTrack ("Voice 2")));

    std::cout << "[ measured ] median distance from C major: input " << inputOff << " cents, Voice 1 " << leadOff
              << " cents; Voice 2 " << third << " cents above Voice 1 (" << thirdToInput << " above the input), Voice 3 " << fifth << " cents above Voice 1\n";

    EXPECT_GT (voicedFraction (lead), 0.8);
    EXPECT_LT (leadOff, 8.0) << "the lead is pulled onto the scale";
    // The lead must lie at most half as far from the scale as the sung line.
    EXPECT_LT (leadOff, inputOff / 2.0);
    // Measured against the input, the harmonies get a 10-cent tolerance; against the corrected
    // lead, whose own pitch moves, they get 30.
    EXPECT_NEAR (thirdToInput, 400.0, 10.0) << "Voice 2: a major third above the sung line";
    EXPECT_NEAR (median (intervalsCents (inputTrack, partTrack ("Voice 3"))), 700.0, 10.0) << "Voice 3: a fifth above the sung line";
    EXPECT_NEAR (third, 400.0, 30.0);
    EXPECT_NEAR (fifth, 700.0, 30.0);

    // The main output is the mix of the parts: nothing else, nothing missing.
    juce::AudioBuffer<float> sum (main.getNumChannels(), length);
    sum.clear();
    for (const auto* bus : { "Voice 1", "Voice 2", "Voice 3", "Voice 4", "All MIDI Halvyn" })
    {
        const auto part = readBus (bus);
        for (int channel = 0; channel < sum.getNumChannels(); ++channel)
            sum.addFrom (channel, 0, part, channel, 0, length);
    }

    for (int channel = 0; channel < main.getNumChannels(); ++channel)
    {
        // Subtracting the main output leaves only what the parts and the main disagree on, which
        // must stay under 1 % (-40 dB) of the main's RMS.
        sum.addFrom (channel, 0, main, channel, 0, length, -1.0f);
        EXPECT_LT (sum.getRMSLevel (channel, 0, length), 0.01f * main.getRMSLevel (channel, 0, length)) << "channel " << channel;
    }

    // The first thing a new user plays does not clip: the mix peaks at -1 dBFS at most.
    double peak = 0.0;

    for (int channel = 0; channel < main.getNumChannels(); ++channel)
        peak = std::max (peak, static_cast<double> (main.getMagnitude (channel, 0, length)));

    std::cout << "[ measured ] Main Output peaks at " << juce::Decibels::gainToDecibels (peak, -1000.0) << " dBFS\n";
    // -1 dBFS is a gain of about 0.891.
    EXPECT_LE (peak, juce::Decibels::decibelsToGain (-1.0));

    // The third sits left of centre and the fifth right, as the settings place them.
    const auto voice2 = readBus ("Voice 2");
    const auto voice3 = readBus ("Voice 3");
    // Channel 0 is left and channel 1 right.
    EXPECT_GT (voice2.getRMSLevel (0, 0, length), voice2.getRMSLevel (1, 0, length));
    EXPECT_LT (voice3.getRMSLevel (0, 0, length), voice3.getRMSLevel (1, 0, length));

    juce::StringArray silentBuses{ "Voice 4", "All MIDI Halvyn" };
    for (int part = 1; part <= 8; ++part)
        silentBuses.add ("MIDI Voice " + juce::String (part));

    for (const auto& silent : silentBuses)
    {
        const auto audio = readBus (silent);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            EXPECT_LT (audio.getMagnitude (channel, 0, length), 1.0e-6f) << silent << " channel " << channel;
    }
}

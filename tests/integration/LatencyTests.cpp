#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "../engine/postprocess/OpenToneControl.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace halvyn::integration;
using namespace halvyn::analysis;
using halvyn::hosting::makeTestSignal;
using halvyn::hosting::TestSignal;

namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> inputFor (bool sung, double rate, double seconds)
{
    const auto length = static_cast<int> (seconds * rate);
    return sung ? makeTestSignal (TestSignal::sung, rate, length) : whiteNoise (1, length, 3);
}

/** Switches RealTime through the host while the instance runs, the way a user does it in a
    session, and lets the plug-in report its new latency from the message thread. */
void switchRealTimeWhilePlaying (juce::AudioPluginInstance& instance, bool on, double rate)
{
    const auto before = instance.getLatencySamples();
    set (instance, on ? "RealTime=On" : "RealTime=Off");
    juce::AudioBuffer<float> silence (1, static_cast<int> (0.05 * rate));
    silence.clear();
    halvyn::hosting::stream (instance, silence, {}, rate, blockSize);
    // The report comes from the plug-in's timer: on a loaded machine it may take a while.
    constexpr int reportTimeoutMs = 10000;
    halvyn::hosting::pumpMessagesUntil ([&]
                                        { return instance.getLatencySamples() != before; },
                                        reportTimeoutMs);
}
} // namespace

TEST (Latency, TheLatencyTheHostSeesIsTheDelayMeasuredThroughTheModule)
{
    const struct
    {
        double rate;
        bool realTime;
        bool wet; // the harmony part at 0 semitones alone; else the dry signal alone
    } cases[] = {
        { 44100.0, false, false },
        { 48000.0, false, false },
        { 96000.0, false, false },
        { 22050.0, false, false },
        { 44100.0, false, true },
        { 48000.0, false, true },
        { 96000.0, false, true },
        { 44100.0, true, false },
        { 48000.0, true, false },
        { 96000.0, true, false },
        { 44100.0, true, true },
        { 48000.0, true, true },
    };

    for (const auto& c : cases)
    {
        const auto description = juce::String (c.rate) + " Hz, RealTime " + (c.realTime ? "on, " : "off, ") + (c.wet ? "wet" : "dry");
        const auto instance = createInstance (c.rate, blockSize);
        ASSERT_NE (instance, nullptr);
        set (*instance, c.wet ? "DryWet=100%" : "DryWet=0%");

        prepareAndSettle (*instance, 1, c.rate, blockSize);

        if (c.realTime)
            switchRealTimeWhilePlaying (*instance, true, c.rate);

        const auto reported = instance->getLatencySamples();
        const auto input = inputFor (c.wet, c.rate, 2.0);
        const auto outputs = halvyn::hosting::stream (*instance, input, {}, c.rate, blockSize);
        const auto& main = outputs.front().audio;

        // Past the start, where the look-ahead fills and the tracker locks on.
        const auto skip = static_cast<int> (0.25 * c.rate);
        const auto maxLag = 8192;
        const auto length = input.getNumSamples() - skip - maxLag;
        // A part hears the input through its tone control, whose open setting still turns
        // the phase of the lowest and highest partials a little; the part is that signal
        // moved by whole samples.
        const auto reference = c.wet ? ToneTesting::throughOpenToneControl (input.getReadPointer (0), static_cast<size_t> (input.getNumSamples()), c.rate)
                                     : std::vector<float> (input.getReadPointer (0), input.getReadPointer (0) + input.getNumSamples());
        const auto delay = measureDelay (reference.data() + skip, main.getReadPointer (0, skip), length, maxLag);

        EXPECT_EQ (delay.lag, reported) << description << ": correlation " << delay.correlation;
        EXPECT_GT (delay.correlation, c.wet ? 0.7 : 0.99) << description;
        EXPECT_GT (delay.correlation - delay.runnerUp, 0.05) << description << ": no clear single delay";

        std::cout << "[ measured ] " << description << ": reported " << reported << ", measured " << delay.lag
                  << " (refined " << delay.fractionalLag << ", correlation " << delay.correlation << ", next best " << delay.runnerUp << ")\n";
    }
}

TEST (Latency, SwitchingRealTimeBackOffReportsTheLookAheadAgain)
{
    constexpr double rate = 48000.0;
    const auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);

    prepareAndSettle (*instance, 2, rate, blockSize);
    const auto lookAhead = instance->getLatencySamples();
    EXPECT_EQ (lookAhead, 2048);

    switchRealTimeWhilePlaying (*instance, true, rate);
    const auto realTime = instance->getLatencySamples();
    EXPECT_LT (realTime, lookAhead);

    switchRealTimeWhilePlaying (*instance, false, rate);
    EXPECT_EQ (instance->getLatencySamples(), lookAhead);
}

namespace
{
constexpr int fftSize = 4096;

/** The deepest dip of the output's spectrum against the input's, in dB below the median
    band ratio, over the bands where a sung line has its harmonics. */
double deepestNotchDb (const float* input, const float* output, int numSamples, double rate)
{
    constexpr double lowestHz = 250.0;
    constexpr double highestHz = 5000.0;
    constexpr int binsPerBand = 3;
    const auto binHz = rate / fftSize;

    const auto inputPower = averagedPowerSpectrum (input, numSamples, fftSize);
    const auto outputPower = averagedPowerSpectrum (output, numSamples, fftSize);
    auto ratios = bandRatiosDb (inputPower, outputPower, static_cast<int> (lowestHz / binHz), static_cast<int> (highestHz / binHz), binsPerBand);

    auto sorted = ratios;
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 2), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    return *std::min_element (ratios.begin(), ratios.end()) - median;
}
} // namespace

TEST (Latency, DryAndAPartAtZeroSemitonesMixWithoutACombNotch)
{
    constexpr double rate = 48000.0;
    constexpr double seconds = 4.0;
    const auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    set (*instance, "DryWet=50%");
    set (*instance, "Voice1Pitch=0");

    const auto input = makeTestSignal (TestSignal::sung, rate, static_cast<int> (seconds * rate));
    prepareAndSettle (*instance, 1, rate, blockSize);
    const auto latency = instance->getLatencySamples();
    const auto outputs = halvyn::hosting::stream (*instance, input, {}, rate, blockSize);
    const auto& main = outputs.front().audio;

    const auto skip = static_cast<int> (0.25 * rate);
    const auto length = input.getNumSamples() - skip - latency;
    const auto notch = deepestNotchDb (input.getReadPointer (0, skip), main.getReadPointer (0, skip + latency), length, rate);

    // The measurement finds the comb that a dry signal 129 samples off its wet copy makes.
    juce::AudioBuffer<float> combed (1, input.getNumSamples());
    constexpr int misalignment = 129;
    combed.clear();
    combed.addFrom (0, 0, input, 0, 0, input.getNumSamples());
    combed.addFrom (0, misalignment, input, 0, 0, input.getNumSamples() - misalignment);
    const auto combNotch = deepestNotchDb (input.getReadPointer (0, skip), combed.getReadPointer (0, skip), length, rate);

    std::cout << "[ measured ] deepest notch at DryWet 50%: " << notch << " dB (a 129-sample comb: " << combNotch << " dB)\n";
    EXPECT_LT (combNotch, -12.0);
    EXPECT_GT (notch, -6.0);
}

//==============================================================================
// A MIDI-played part, and every arpeggio step, comes out the latency the host is told after
// the event's own sample, as the harmony parts' audio does, so that in a host that
// compensates the latency notes and steps sound on its grid. Heard on the parts' own buses
// against a steady A3, at every block size.
namespace
{
constexpr double noteInputHz = 220.0;
// The part's own attack: MidiAttack at its shortest. The envelope is squared and applied
// twice, as the part enters its delay and again as it leaves it, so the part's level rises as
// the fourth power of the attack's ramp and passes the onset threshold well inside the
// attack's first half: inside the tolerance, which so leaves no room for any other delay.
constexpr double partAttackMs = 2.0;
// A part has started where its bus first reaches this (-80 dBFS) after a silence.
constexpr float partOnsetThreshold = 1.0e-4f;
constexpr double onsetToleranceMs = 1.0;

enum class Played
{
    note,
    sixteenths,
    eighthTriplets
};

struct OnsetCase
{
    Played played;
    bool realTime;
    double rate;
    int blockSize;
};

juce::String describe (const OnsetCase& c)
{
    const char* played = c.played == Played::note ? "note" : (c.played == Played::sixteenths ? "arpeggio 1/16" : "arpeggio 1/8T");
    return juce::String (played) + ", RealTime " + (c.realTime ? "on" : "off") + ", " + juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize);
}

/** Where any MIDI-played part's bus rises above the threshold after a silence of 2 ms, sorted. */
std::vector<int> partOnsets (const std::vector<halvyn::hosting::BusOutput>& outputs, double rate)
{
    constexpr int numParts = 8;
    return midiPartOnsets (outputs, numParts, partOnsetThreshold, static_cast<int> (0.002 * rate));
}
} // namespace

class MidiPartOnsets : public testing::TestWithParam<OnsetCase>
{
};

TEST_P (MidiPartOnsets, APartSoundsTheLatencyToldAfterItsEvent)
{
    const auto& c = GetParam();
    const auto instance = createInstance (c.rate, c.blockSize);
    ASSERT_NE (instance, nullptr);

    for (const auto* setting : { "DryWet=100%", "ArpSyncMode=Sync", "ArpGate=50%" })
        set (*instance, setting);

    set (*instance, "MidiAttack=" + juce::String (partAttackMs) + "ms");
    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");
    set (*instance, c.played == Played::note ? "ArpState=Off" : "ArpState=On");
    set (*instance, c.played == Played::eighthTriplets ? "ArpSyncRate=1/12" : "ArpSyncRate=1/16");

    // Off any block boundary, so that a part started at its block's start is heard late.
    const auto eventSample = static_cast<int> (0.25 * c.rate) + 37;
    // At 120 bpm, without the host's transport.
    const auto stepSamples = static_cast<int> (c.rate * 2.0 / (c.played == Played::eighthTriplets ? 12 : 16));
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), eventSample / c.rate);

    const auto seconds = 0.6;
    const auto input = bandLimitedSawtooth (noteInputHz, 2, static_cast<int> (seconds * c.rate), c.rate);
    prepareAndSettle (*instance, 2, c.rate, c.blockSize);
    const auto latency = instance->getLatencySamples();
    const auto onsets = partOnsets (halvyn::hosting::stream (*instance, input, midi, c.rate, c.blockSize), c.rate);
    ASSERT_FALSE (onsets.empty()) << describe (c) << ": the part sounds";

    const auto tolerance = static_cast<int> (onsetToleranceMs * 0.001 * c.rate);
    const auto expected = eventSample + latency;
    const auto offset = onsets.front() - eventSample;
    std::cout << "[ measured ] " << describe (c) << ": latency told " << latency << ", first sample " << offset << " samples ("
              << offset * 1000.0 / c.rate << " ms) after the event, " << (offset - latency) * 1000.0 / c.rate << " ms off the latency";

    if (onsets.size() > 1)
        std::cout << "; next onset " << onsets[1] - onsets.front() << " samples later";

    std::cout << "\n";

    // Never before the latency told, and no later than the attack lets it rise.
    EXPECT_GE (onsets.front(), expected) << describe (c);
    EXPECT_LE (onsets.front(), expected + tolerance) << describe (c);

    // The arpeggio's second step one step after its first.
    if (c.played != Played::note)
    {
        ASSERT_GE (onsets.size(), 2u) << describe (c);
        EXPECT_NEAR (onsets[1] - onsets[0], stepSamples, tolerance) << describe (c);
    }
}

namespace
{
std::vector<OnsetCase> onsetCases()
{
    std::vector<OnsetCase> cases;

    for (const auto played : { Played::note, Played::sixteenths, Played::eighthTriplets })
        for (const auto realTime : { false, true })
            for (const auto rate : { 44100.0, 48000.0, 96000.0 })
                for (const auto blockSize : { 64, 512, 4096 })
                    cases.push_back ({ played, realTime, rate, blockSize });

    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (NotesAndArpeggios,
                          MidiPartOnsets,
                          testing::ValuesIn (onsetCases()),
                          [] (const testing::TestParamInfo<OnsetCase>& info)
                          {
                              const auto& c = info.param;
                              const char* played = c.played == Played::note ? "Note" : (c.played == Played::sixteenths ? "Sixteenths" : "EighthTriplets");
                              return std::string (played) + (c.realTime ? "RealTime" : "LookAhead") + std::to_string (static_cast<int> (c.rate)) + "HzBlocks" + std::to_string (c.blockSize);
                          });

//==============================================================================
// An arpeggio that follows the host's position: its steps fall on the host's grid as the
// host hears the module, the latency told after the grid points, as the notes do.
namespace
{
/** A host transport playing at 120 bpm from the start, one block further at each call. */
class PlayingTransport final : public juce::AudioPlayHead
{
public:
    PlayingTransport (double sampleRateToUse, int blockSizeToUse)
        : sampleRate (sampleRateToUse)
        , blockSize (blockSizeToUse)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto samples = static_cast<juce::int64> (calls++) * blockSize;
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (static_cast<double> (samples) / sampleRate);
        info.setPpqPosition (static_cast<double> (samples) / sampleRate * tempo / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    static constexpr double tempo = 120.0;
    mutable int calls = 0;

private:
    double sampleRate;
    int blockSize;
};

struct SyncedCase
{
    bool realTime;
    int blockSize;
};

class SyncedArpeggio : public testing::TestWithParam<SyncedCase>
{
};
} // namespace

TEST_P (SyncedArpeggio, StepsSoundTheLatencyToldAfterTheHostsGridPoints)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto instance = createInstance (rate, c.blockSize);
    ASSERT_NE (instance, nullptr);

    for (const auto* setting : { "DryWet=100%", "ArpState=On", "ArpSyncMode=Beat", "ArpSyncRate=1/16", "ArpGate=50%" })
        set (*instance, setting);

    set (*instance, "MidiAttack=" + juce::String (partAttackMs) + "ms");
    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");

    // Between two sixteenths (6000 samples at 120 bpm): the first step sounds at the next.
    const auto eventSample = 12037;
    const auto stepSamples = 6000;
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), eventSample / rate);

    const auto input = bandLimitedSawtooth (noteInputHz, 2, static_cast<int> (0.6 * rate), rate);
    prepareAndSettle (*instance, 2, rate, c.blockSize);
    PlayingTransport transport (rate, c.blockSize);
    instance->setPlayHead (&transport);
    const auto latency = instance->getLatencySamples();
    const auto outputs = halvyn::hosting::stream (*instance, input, midi, rate, c.blockSize);
    instance->setPlayHead (nullptr);

    const auto numBlocks = (input.getNumSamples() + c.blockSize - 1) / c.blockSize;
    ASSERT_EQ (transport.calls, numBlocks) << "the host asks for its position once a block";

    const auto onsets = partOnsets (outputs, rate);
    const auto tolerance = static_cast<int> (onsetToleranceMs * 0.001 * rate);
    const auto firstGridPoint = (eventSample / stepSamples + 1) * stepSamples;
    ASSERT_GE (onsets.size(), 2u);

    std::cout << "[ measured ] RealTime " << (c.realTime ? "on" : "off") << ", blocks of " << c.blockSize << ": latency told " << latency << ", steps heard "
              << onsets[0] - firstGridPoint << " and " << onsets[1] - firstGridPoint - stepSamples << " samples after their grid points\n";

    for (size_t k = 0; k < 2; ++k)
    {
        const auto expected = firstGridPoint + static_cast<int> (k) * stepSamples + latency;
        EXPECT_GE (onsets[k], expected) << "step " << k;
        EXPECT_LE (onsets[k], expected + tolerance) << "step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (LookAheadAndRealTime,
                          SyncedArpeggio,
                          testing::Values (SyncedCase{ false, 64 }, SyncedCase{ false, 512 }, SyncedCase{ false, 4096 }, SyncedCase{ true, 64 }, SyncedCase{ true, 512 }, SyncedCase{ true, 4096 }),
                          [] (const testing::TestParamInfo<SyncedCase>& info)
                          { return std::string (info.param.realTime ? "RealTime" : "LookAhead") + "Blocks" + std::to_string (info.param.blockSize); });

namespace
{
/** The synced arpeggio above, one held key, over a steady A3. */
std::vector<halvyn::hosting::BusOutput> renderSyncedArpeggio (bool realTime, int blockSize)
{
    constexpr double rate = 48000.0;
    const auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return {};

    for (const auto* setting : { "DryWet=100%", "ArpState=On", "ArpSyncMode=Beat", "ArpSyncRate=1/16", "ArpGate=50%" })
        set (*instance, setting);

    set (*instance, "MidiAttack=" + juce::String (partAttackMs) + "ms");
    set (*instance, realTime ? "RealTime=On" : "RealTime=Off");

    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 12037 / rate);

    const auto input = bandLimitedSawtooth (noteInputHz, 2, static_cast<int> (0.6 * rate), rate);
    prepareAndSettle (*instance, 2, rate, blockSize);
    PlayingTransport transport (rate, blockSize);
    instance->setPlayHead (&transport);
    auto outputs = halvyn::hosting::stream (*instance, input, midi, rate, blockSize);
    instance->setPlayHead (nullptr);
    return outputs;
}
} // namespace

// The part rings out after each step and starts afresh at the next, inside one long block
// or across several short ones, and a step lets go of its key in the block where the next
// step strikes it again: every step starts on the same sample and sounds the same through to
// its end, its pan and level included, whatever the host's block size.
TEST (SyncedArpeggioSteps, EveryStepSoundsTheSameAtAnyBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int blockSizes[] = { 64, 512, 4096 };
    constexpr float tolerance = 1.0e-4f;

    for (const auto realTime : { false, true })
    {
        const auto reference = renderSyncedArpeggio (realTime, blockSizes[0]);
        ASSERT_FALSE (reference.empty());
        const auto onsets = partOnsets (reference, rate);
        ASSERT_GE (onsets.size(), 2u);

        for (const auto blockSize : { blockSizes[1], blockSizes[2] })
        {
            const auto description = juce::String ("RealTime ") + (realTime ? "on" : "off") + ", blocks of " + juce::String (blockSize);
            const auto outputs = renderSyncedArpeggio (realTime, blockSize);
            ASSERT_EQ (outputs.size(), reference.size());
            EXPECT_EQ (partOnsets (outputs, rate), onsets) << description;

            for (size_t bus = 0; bus < outputs.size(); ++bus)
            {
                const auto& audio = outputs[bus].audio;
                const auto& expected = reference[bus].audio;
                float furthest = 0.0f;

                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        furthest = std::max (furthest, std::abs (audio.getSample (channel, i) - expected.getSample (channel, i)));

                if (outputs[bus].name == "MIDI Voice 1")
                    std::cout << "[ measured ] " << description << ": the part at most " << furthest << " from blocks of " << blockSizes[0] << "\n";

                EXPECT_LT (furthest, tolerance) << description << ", " << outputs[bus].name;
            }
        }
    }
}

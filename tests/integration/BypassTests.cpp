#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

using namespace halvyn::integration;
using namespace halvyn::analysis;
using halvyn::hosting::BusOutput;

namespace
{
constexpr double rate = 48000.0;
constexpr int window = 240; // 5 ms
// -100 dBFS: far below anything the engine makes from a -6 dBFS line, far above rounding.
constexpr float silent = 1.0e-5f;
constexpr int numMidiBuses = 8;

/** A 220 Hz sawtooth at -6 dBFS peak made of its partials below 10 kHz, so that its own
    steps are those of a sampled instrument rather than one jump a period. */
juce::AudioBuffer<float> sawtooth (double seconds)
{
    constexpr double hz = 220.0;
    const auto partials = static_cast<int> (10000.0 / hz);
    juce::AudioBuffer<float> buffer (1, static_cast<int> (seconds * rate));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double sum = 0.0;

        for (int k = 1; k <= partials; ++k)
            sum += std::sin (juce::MathConstants<double>::twoPi * hz * k * i / rate) / k;

        buffer.setSample (0, i, static_cast<float> (0.3 * sum));
    }

    return buffer;
}

/** The input played through the instance with the host's bypass switched on over
    [bypassStart, bypassEnd) (in samples, on block boundaries), every bus's output joined as
    the host hears it. MIDI time stamps are in seconds from the start of the input. */
std::vector<BusOutput> playWithBypass (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, const juce::MidiMessageSequence& midi, int blockSize, int bypassStart, int bypassEnd)
{
    std::vector<BusOutput> joined;
    const int bounds[] = { 0, bypassStart, bypassEnd, input.getNumSamples() };

    for (int part = 0; part < 3; ++part)
    {
        const auto start = bounds[part];
        const auto length = bounds[part + 1] - start;
        juce::AudioBuffer<float> slice (input.getNumChannels(), length);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            slice.copyFrom (channel, 0, input, channel, start, length);

        juce::MidiMessageSequence events;

        for (const auto* event : midi)
        {
            const auto at = event->message.getTimeStamp() * rate;

            if (at >= start && at < start + length)
            {
                auto message = event->message;
                message.setTimeStamp ((at - start) / rate);
                events.addEvent (message);
            }
        }

        const auto outputs = halvyn::hosting::stream (instance, slice, events, rate, blockSize, nullptr, part == 1);

        if (joined.empty())
            for (const auto& bus : outputs)
                joined.push_back ({ bus.name, juce::AudioBuffer<float> (bus.audio.getNumChannels(), input.getNumSamples()) });

        for (size_t bus = 0; bus < outputs.size(); ++bus)
            for (int channel = 0; channel < outputs[bus].audio.getNumChannels(); ++channel)
                joined[bus].audio.copyFrom (channel, start, outputs[bus].audio, channel, 0, length);
    }

    return joined;
}

double levelDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    return juce::Decibels::gainToDecibels (rms (audio, channel, start, length), -200.0);
}

float largestStep (const juce::AudioBuffer<float>& audio, int channel, int start, int end)
{
    auto step = 0.0f;

    for (int i = std::max (start, 1); i < end; ++i)
        step = std::max (step, std::abs (audio.getSample (channel, i) - audio.getSample (channel, i - 1)));

    return step;
}

/** The 5 ms levels of a channel from start, one a window, as text for the log. */
std::string levelsFrom (const juce::AudioBuffer<float>& audio, int channel, int start, int count)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (1);

    for (int w = 0; w < count; ++w)
        text << (w > 0 ? " " : "") << levelDb (audio, channel, start + w * window, window);

    return text.str();
}

int onBlock (double seconds, int blockSize)
{
    return static_cast<int> (seconds * rate) / blockSize * blockSize;
}

//==============================================================================
struct LeavingCase
{
    const char* mix;
    int blockSize;
    /** How long the host bypasses, ending at 2 s. */
    double bypassSeconds = 1.0;
};

class LeavingBypass : public ::testing::TestWithParam<LeavingCase>
{
};

/** The lowest 5 ms level of a channel over [from, to), and where it lies. */
std::pair<double, int> lowestLevel (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    std::pair<double, int> lowest{ 0.0, from };

    for (auto start = from; start + window <= to; start += window)
    {
        const auto level = levelDb (audio, channel, start, window);

        if (start == from || level < lowest.first)
            lowest = { level, start };
    }

    return lowest;
}

// The parts go on hearing the input while the host bypasses, so that leaving bypass
// crosses from the delayed input to parts that are already sounding: no gap, no jump. A
// bypass shorter than the look-ahead lasts until the parts have grains again.
TEST_P (LeavingBypass, ASteadyToneKeepsItsLevelAndStepsAcrossTheEndOfBypass)
{
    const auto& param = GetParam();
    auto instance = createInstance (rate, param.blockSize);
    ASSERT_NE (instance, nullptr);
    set (*instance, param.mix);
    set (*instance, "Voice1Pitch=0");
    prepareAndSettle (*instance, 2, rate, param.blockSize);

    const auto input = sawtooth (3.0);
    const auto bypassStart = onBlock (2.0 - param.bypassSeconds, param.blockSize);
    const auto bypassEnd = onBlock (2.0, param.blockSize);
    const auto outputs = playWithBypass (*instance, input, {}, param.blockSize, bypassStart, bypassEnd);
    const auto quarter = static_cast<int> (0.25 * rate);
    const auto tenth = static_cast<int> (0.1 * rate);
    const auto longBypass = bypassEnd - bypassStart > tenth;
    // The main output carries the input itself while bypassed, delayed.
    const auto bypassedLevel = levelDb (input, 0, quarter, quarter);
    const auto inputStep = largestStep (input, 0, quarter, 2 * quarter);
    const auto description = juce::String (param.mix) + ", blocks of " + juce::String (param.blockSize) + ", bypassed for " + juce::String (param.bypassSeconds) + " s, ";

    for (const auto* name : { "Main Output", "Voice 1" })
    {
        const auto& audio = busAudio (outputs, name);
        const auto isMain = juce::String (name) == "Main Output";

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto where = description + name + " channel " + juce::String (channel);
            const auto processed = levelDb (audio, channel, bypassEnd + 2 * quarter, quarter);
            const auto steadyStep = std::max (largestStep (audio, channel, bypassEnd + 2 * quarter, bypassEnd + 3 * quarter), isMain ? inputStep : 0.0f);
            std::cout << "[ measured ] " << where << ": steady " << processed << " dB, bypassed " << (isMain ? bypassedLevel : -200.0)
                      << " dB; per 5 ms from 10 ms before the end of bypass: " << levelsFrom (audio, channel, bypassEnd - 2 * window, 14) << "\n";

            // The main output stays near the lower of its two steady levels throughout. The
            // part's bus is silent while bypassed; once it has risen it stays up, and after a
            // long bypass it has risen within the fade.
            const auto floor = (isMain ? std::min (processed, bypassedLevel) : processed) - 3.0;
            auto firstChecked = bypassStart - tenth;

            if (! isMain)
            {
                firstChecked = bypassEnd;

                while (firstChecked < bypassEnd + quarter && levelDb (audio, channel, firstChecked, window) < floor)
                    firstChecked += window;

                if (longBypass)
                {
                    EXPECT_LE (firstChecked, bypassEnd + 3 * window) << where << ": up " << 1000.0 * (firstChecked - bypassEnd) / rate << " ms after the end of bypass";
                }
            }

            const auto [lowest, lowestAt] = lowestLevel (audio, channel, firstChecked, bypassEnd + quarter);
            EXPECT_GE (lowest, floor) << where << ": " << lowest << " dB at " << 1000.0 * (lowestAt - bypassEnd) / rate << " ms after the end of bypass";

            const auto leaving = largestStep (audio, channel, bypassStart, bypassEnd + quarter);
            std::cout << "[ measured ] " << where << ": largest step from the start of bypass on " << leaving << ", steady " << steadyStep << "\n";
            EXPECT_LE (leaving, 2.0f * steadyStep) << where;
        }

        if (! isMain && longBypass)
        {
            EXPECT_LT (audio.getMagnitude (bypassStart + tenth, bypassEnd - bypassStart - tenth), silent) << name << " sounds while bypassed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          LeavingBypass,
                          ::testing::Values (LeavingCase{ "DryWet=0%", 64 },
                                             LeavingCase{ "DryWet=0%", 256 },
                                             LeavingCase{ "DryWet=0%", 1024 },
                                             LeavingCase{ "DryWet=50%", 64 },
                                             LeavingCase{ "DryWet=50%", 256 },
                                             LeavingCase{ "DryWet=50%", 1024 },
                                             LeavingCase{ "DryWet=100%", 64 },
                                             LeavingCase{ "DryWet=100%", 256 },
                                             LeavingCase{ "DryWet=100%", 1024 },
                                             LeavingCase{ "DryWet=100%", 64, 0.02 },
                                             LeavingCase{ "DryWet=100%", 1024, 0.03 }),
                          [] (const auto& info)
                          {
                              return juce::String (info.param.mix).fromFirstOccurrenceOf ("=", false, false).dropLastCharacters (1).toStdString() + "PercentBlocksOf" + std::to_string (info.param.blockSize) + "For" + std::to_string (static_cast<int> (info.param.bypassSeconds * 1000.0)) + "Ms";
                          });

//==============================================================================
constexpr int blockSize = 256;
constexpr int playedNote = 64;

/** The input and settings for MIDI-played parts alone: with no harmony part and the mix
    fully wet, every bus is silent unless a MIDI-played part sounds. */
std::unique_ptr<juce::AudioPluginInstance> midiPartsAlone()
{
    auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return nullptr;

    set (*instance, "DryWet=100%");
    set (*instance, "Voice1State=Off");
    // A long release, so that a note let go anywhere near the end of bypass would still ring.
    set (*instance, "MidiRelease=1000ms");
    prepareAndSettle (*instance, 2, rate, blockSize);
    return instance;
}

juce::AudioBuffer<float> vowel (double seconds)
{
    return halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (seconds * rate));
}

float loudestFrom (const std::vector<BusOutput>& outputs, int start)
{
    auto loudest = 0.0f;

    for (const auto& bus : outputs)
        loudest = std::max (loudest, bus.audio.getMagnitude (start, bus.audio.getNumSamples() - start));

    return loudest;
}

int soundingMidiBuses (const std::vector<BusOutput>& outputs, int start)
{
    auto count = 0;

    for (int part = 1; part <= numMidiBuses; ++part)
    {
        const auto& audio = busAudio (outputs, "MIDI Voice " + juce::String (part));
        count += audio.getMagnitude (start, audio.getNumSamples() - start) > silent ? 1 : 0;
    }

    return count;
}

struct BypassedNotesCase
{
    const char* name;
    /** Times in seconds of note-on and note-off pairs; bypass lasts from 0.5 s to 1.5 s. */
    std::vector<std::pair<double, double>> notes;
};

class NotesEndedInBypass : public ::testing::TestWithParam<BypassedNotesCase>
{
};

// Notes that end while bypassed, whether they began inside it or before it, leave nothing
// to play once it ends.
TEST_P (NotesEndedInBypass, LeaveEveryBusSilentAfterBypass)
{
    const auto& param = GetParam();
    auto instance = midiPartsAlone();
    ASSERT_NE (instance, nullptr);

    juce::MidiMessageSequence midi;

    for (size_t i = 0; i < param.notes.size(); ++i)
    {
        const auto note = playedNote + static_cast<int> (i % 24);
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), param.notes[i].first);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), param.notes[i].second);
    }

    midi.updateMatchedPairs();
    const auto bypassEnd = onBlock (1.5, blockSize);
    const auto outputs = playWithBypass (*instance, vowel (2.5), midi, blockSize, onBlock (0.5, blockSize), bypassEnd);

    // The main output crosses from the delayed input to the parts, here none, over the fade.
    const auto checkedFrom = bypassEnd + static_cast<int> (0.02 * rate);
    const auto loudest = loudestFrom (outputs, checkedFrom);
    std::cout << "[ measured ] " << param.name << ": after bypass, peak " << loudest << " on any bus, " << soundingMidiBuses (outputs, checkedFrom) << " MIDI part bus(es) sounding\n";
    EXPECT_LT (loudest, silent) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          NotesEndedInBypass,
                          ::testing::Values (BypassedNotesCase{ "OnePairInside", { { 0.8, 1.0 } } },
                                             // A note takes effect the latency (43 ms) after it
                                             // is played: this one ends just before bypass does
                                             // as the host hears it.
                                             BypassedNotesCase{ "EndingJustBeforeTheEnd", { { 1.2, 1.44 } } },
                                             BypassedNotesCase{ "BegunBeforeBypass", { { 0.2, 1.0 } } },
                                             BypassedNotesCase{ "ThreeHundredPairsInside", []
                                                                {
                                                                    std::vector<std::pair<double, double>> pairs;
                                                                    for (int i = 0; i < 300; ++i)
                                                                        pairs.push_back ({ 0.6 + i * 0.0025, 0.6 + i * 0.0025 + 0.002 });
                                                                    return pairs;
                                                                }() }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

class NotesHeldAcrossBypass : public ::testing::TestWithParam<BypassedNotesCase>
{
};

/** The number of times the 5 ms level rises from below -30 dB to within 6 dB of its peak. */
int onsets (const juce::AudioBuffer<float>& audio, int channel, int start)
{
    auto peak = -200.0;

    for (auto at = start; at + window <= audio.getNumSamples(); at += window)
        peak = std::max (peak, levelDb (audio, channel, at, window));

    auto count = 0;
    auto low = true;

    for (auto at = start; at + window <= audio.getNumSamples(); at += window)
    {
        const auto level = levelDb (audio, channel, at, window);

        if (low && level > peak - 6.0)
        {
            ++count;
            low = false;
        }
        else if (level < peak - 30.0)
        {
            low = true;
        }
    }

    return count;
}

// A note still held when bypass ends begins then, on one part, once, at its pitch.
TEST_P (NotesHeldAcrossBypass, BeginOnceWhenBypassEnds)
{
    const auto& param = GetParam();
    auto instance = midiPartsAlone();
    ASSERT_NE (instance, nullptr);

    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, playedNote, 0.8f), param.notes.front().first);
    midi.addEvent (juce::MidiMessage::noteOff (1, playedNote), param.notes.front().second);
    midi.updateMatchedPairs();

    const auto bypassEnd = onBlock (1.5, blockSize);
    const auto outputs = playWithBypass (*instance, vowel (3.0), midi, blockSize, onBlock (0.5, blockSize), bypassEnd);
    const auto& all = busAudio (outputs, "All MIDI Halvyn");
    const auto channel = all.getRMSLevel (1, bypassEnd, all.getNumSamples() - bypassEnd) > all.getRMSLevel (0, bypassEnd, all.getNumSamples() - bypassEnd) ? 1 : 0;

    const auto count = onsets (all, channel, bypassEnd);
    const auto parts = soundingMidiBuses (outputs, bypassEnd);
    constexpr int frame = 2048;
    const auto hz = medianVoicedHz (pitchTrack (all, channel, rate, bypassEnd + static_cast<int> (0.2 * rate), frame, frame / 2));
    const auto cents = 1200.0 * std::log2 (hz / (440.0 * std::pow (2.0, (playedNote - 69) / 12.0)));
    std::cout << "[ measured ] " << param.name << ": after bypass " << count << " onset(s) on " << parts << " part bus(es), at " << hz << " Hz (" << cents << " cents off)\n";

    EXPECT_EQ (count, 1) << param.name;
    EXPECT_EQ (parts, 1) << param.name;
    EXPECT_LT (std::abs (cents), 20.0) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          NotesHeldAcrossBypass,
                          ::testing::Values (BypassedNotesCase{ "BegunInside", { { 1.0, 2.7 } } },
                                             BypassedNotesCase{ "BegunBefore", { { 0.2, 2.7 } } }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace

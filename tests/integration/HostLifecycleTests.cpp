/*
 * Drives prepared plug-in instances through what a host does around playback (bypass, reset,
 * re-preparing, mono tracks, reading the tail, seeding randomness) and checks the rendered buses
 * against thresholds. Each test builds an instance with preparedInstance, which creates it,
 * applies the setting texts and settles it. It then feeds test signals, and MIDI where needed,
 * through stream, which returns one BusOutput per output bus with the main output first. Several
 * tests call stream more than once on one instance, so the state carried from one call to the next
 * is what they examine. Measured values are printed with a "[ measured ] " prefix before each
 * expectation, so a failing run shows its numbers.
 */
#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "../TestEnvironment.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace halvyn::integration;
using namespace halvyn::analysis;
using halvyn::hosting::BusOutput;
using halvyn::hosting::makeTestSignal;
using halvyn::hosting::stream;
using halvyn::hosting::TestSignal;

namespace
{
// The sample rate of every stream call here except the 44.1 kHz reset case. Blocks are 512 samples
// both when preparing and when streaming.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// -100 dBFS: far below anything the engine makes from a -6 dBFS line, far above rounding.
constexpr float silent = 1.0e-5f;

// The length is seconds times the rate, truncated: 1.0 s at 48000 gives 48000 samples.
juce::AudioBuffer<float> sung (double sampleRate, double seconds)
{
    return makeTestSignal (TestSignal::sung, sampleRate, static_cast<int> (seconds * sampleRate));
}

// One channel, cleared explicitly, so the input is exact zeros.
juce::AudioBuffer<float> silence (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> buffer (1, static_cast<int> (seconds * sampleRate));
    buffer.clear();
    return buffer;
}

/** The largest magnitude on any channel of any bus over [start, start + length). */
float loudestOnAnyBus (const std::vector<BusOutput>& outputs, int start, int length)
{
    // Starting at zero means an empty bus list, or buses too short to reach start, give 0, which
    // passes every "below silent" check.
    auto loudest = 0.0f;

    for (const auto& bus : outputs)
    {
        // Clamps the span to the samples the bus holds past start: with 24000 samples, start 0 and
        // length 30000, n is 24000. A bus that ends before start gives n <= 0 and is skipped.
        const auto n = std::min (length, bus.audio.getNumSamples() - start);

        if (n > 0)
            loudest = std::max (loudest, bus.audio.getMagnitude (start, n));
    }

    return loudest;
}

/** The position of the largest magnitude of a channel. */
int peakPosition (const juce::AudioBuffer<float>& audio, int channel)
{
    // Compares absolute values, so a negative peak counts. Ties return the first position, and an
    // empty channel returns 0.
    const auto* samples = audio.getReadPointer (channel);
    const auto* peak = std::max_element (samples, samples + audio.getNumSamples(), [] (float a, float b)
                                         { return std::abs (a) < std::abs (b); });
    return static_cast<int> (peak - samples);
}

/** The last sample of any bus above the threshold, -1 when none is. */
int lastSoundingSample (const std::vector<BusOutput>& outputs, float threshold)
{
    // Stays -1 when no sample on any channel exceeds the threshold.
    auto last = -1;

    // Each channel is scanned backwards from its end and stops at the current last, so later
    // channels only look for a sounding sample beyond the one already found. The result is the
    // latest position across all buses and channels.
    for (const auto& bus : outputs)
        for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
            for (int i = bus.audio.getNumSamples() - 1; i > last; --i)
                if (std::abs (bus.audio.getSample (channel, i)) > threshold)
                {
                    last = i;
                    break;
                }

    return last;
}

double levelDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    // The -200 dB floor turns an all-zero stretch into a finite level instead of minus infinity.
    return juce::Decibels::gainToDecibels (rms (audio, channel, start, length), -200.0);
}

// Returns null when creation fails, which each caller asserts on. The settings are applied before
// preparing, so the prepared and settled state already includes them.
std::unique_ptr<juce::AudioPluginInstance> preparedInstance (int channels, std::initializer_list<const char*> settings, double sampleRate = rate)
{
    auto instance = createInstance (sampleRate, blockSize);

    if (instance == nullptr)
        return nullptr;

    for (const auto* setting : settings)
        set (*instance, setting);

    prepareAndSettle (*instance, channels, sampleRate, blockSize);
    return instance;
}
} // namespace

//==============================================================================
TEST (Bypass, AnImpulseLeavesAtTheSamePositionPlayingAndBypassed)
{
    // Sample 1000, well inside the 0.25 s input (12000 samples).
    constexpr int impulseAt = 1000;

    for (const auto channels : { 1, 2 })
    {
        // At 0% mix only the dry signal reaches the main output, so playing and bypassed should
        // put the impulse at the same place, latency included.
        const auto instance = preparedInstance (channels, { "DryWet=0%" });
        ASSERT_NE (instance, nullptr);
        const auto latency = instance->getLatencySamples();

        auto input = silence (rate, 0.25);
        // One impulse of 0.5 on the input's only channel.
        input.setSample (0, impulseAt, 0.5f);

        const auto played = stream (*instance, input, {}, rate, blockSize);
        // The same instance plays first and is then bypassed. The trailing true streams with
        // bypass on.
        const auto bypassed = stream (*instance, input, {}, rate, blockSize, nullptr, true);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto description = juce::String (channels) + " channel(s), channel " + juce::String (channel);
            const auto playedAt = peakPosition (played.front().audio, channel);
            const auto bypassedAt = peakPosition (bypassed.front().audio, channel);
            std::cout << "[ measured ] " << description << ": impulse at " << playedAt << " playing, " << bypassedAt << " bypassed (latency " << latency << ")\n";

            // With the 2048-sample latency the tool reports at 48 kHz, the impulse should appear
            // at 3048.
            EXPECT_EQ (playedAt, impulseAt + latency) << description;
            EXPECT_EQ (bypassedAt, impulseAt + latency) << description;
            // Bypass passes the impulse at its own level, within 1e-6.
            EXPECT_NEAR (bypassed.front().audio.getSample (channel, bypassedAt), 0.5f, 1.0e-6f) << description;
        }

        // The other buses carry nothing while bypassed.
        EXPECT_LT (loudestOnAnyBus ({ bypassed.begin() + 1, bypassed.end() }, 0, input.getNumSamples()), silent);
    }
}

TEST (Bypass, LeavingBypassAfterSilencePlaysSilence)
{
    // Each mix gets a fresh instance.
    for (const auto* mix : { "DryWet=0%", "DryWet=50%", "DryWet=100%" })
    {
        const auto instance = preparedInstance (2, { mix });
        ASSERT_NE (instance, nullptr);

        // The sung second fills the engine's buffers, bypassed silence follows, then plain
        // silence. Any of the sung audio that comes out after leaving bypass would exceed silent.
        stream (*instance, sung (rate, 1.0), {}, rate, blockSize);
        stream (*instance, silence (rate, 1.0), {}, rate, blockSize, nullptr, true);
        const auto after = stream (*instance, silence (rate, 0.5), {}, rate, blockSize);

        const auto loudest = loudestOnAnyBus (after, 0, after.front().audio.getNumSamples());
        // The RMS of the first 2048 samples of channel 0 is printed for diagnosis only.
        std::cout << "[ measured ] " << mix << ": peak after leaving bypass " << loudest << ", main RMS over 2048 samples " << rms (after.front().audio, 0, 0, 2048) << "\n";
        EXPECT_LT (loudest, silent) << mix;
    }
}

TEST (Bypass, EnteringAndLeavingBypassFadeWithoutAJump)
{
    // A sine through a part an octave up alone: the processed and the bypassed output differ
    // throughout, so a hard switch between them jumps far beyond the signals' own steps.
    const auto instance = preparedInstance (1, { "DryWet=100%", "Voice1Pitch=12" });
    ASSERT_NE (instance, nullptr);

    // Each segment is 0.5 s, 24000 samples.
    const auto length = static_cast<int> (0.5 * rate);
    const auto input = makeTestSignal (TestSignal::sine, rate, length);
    const auto played = stream (*instance, input, {}, rate, blockSize);
    // Playing, bypassed, then playing again on one instance. Each stream starts where the host
    // switches.
    const auto into = stream (*instance, input, {}, rate, blockSize, nullptr, true);
    const auto outOf = stream (*instance, input, {}, rate, blockSize);

    // One continuous output, as the host plays it.
    juce::AudioBuffer<float> main (1, 3 * length);
    // Joined end to end, so the steps at the two switch points, length and 2 * length, are
    // measured too.
    main.copyFrom (0, 0, played.front().audio, 0, 0, length);
    main.copyFrom (0, length, into.front().audio, 0, 0, length);
    main.copyFrom (0, 2 * length, outOf.front().audio, 0, 0, length);

    // The largest absolute difference between neighbouring samples over [start, end). It reads i -
    // 1, so start must be at least 1.
    const auto largestStep = [&main] (int start, int end)
    {
        auto step = 0.0f;
        for (int i = start; i < end; ++i)
            step = std::max (step, std::abs (main.getSample (0, i) - main.getSample (0, i - 1)));
        return step;
    };

    // 20 ms, 960 samples at 48 kHz: the window after each switch in which a fade is measured.
    const auto fadeSpan = static_cast<int> (0.02 * rate);
    // Skips the latency and one fade span, so the start-up doesn't count as steady.
    const auto settled = instance->getLatencySamples() + fadeSpan;
    // The steady step is the larger of the playing segment after settling and the bypassed segment
    // after its fade. With a latency of 2048, these are [3008, 24000) and [24960, 48000).
    const auto steady = std::max (largestStep (settled, length), largestStep (length + fadeSpan, 2 * length));
    const auto entering = largestStep (length, length + fadeSpan);
    const auto leaving = largestStep (2 * length, 2 * length + fadeSpan);
    std::cout << "[ measured ] largest step: steady " << steady << ", entering bypass " << entering << ", leaving bypass " << leaving << "\n";

    // A margin of 1.5 allows a fade slightly steeper than the signal, but it stays far below the
    // jump of a hard switch.
    EXPECT_LT (entering, 1.5f * steady);
    EXPECT_LT (leaving, 1.5f * steady);
}

//==============================================================================
TEST (MonoTrack, APartsPanDoesNotChangeTheMainLevel)
{
    // A 1 s vowel, 48000 samples. The first 0.3 s (14400 samples) are skipped so start-up doesn't
    // count.
    const auto input = makeTestSignal (TestSignal::vowel, rate, static_cast<int> (1.0 * rate));
    const auto skip = static_cast<int> (0.3 * rate);
    // Set on the first pass, because the centred pan comes first in the list. Every later pan is
    // compared against it, so the order of the list matters.
    double centre = 0.0;

    for (const auto* pan : { "Voice1Pan=0.0", "Voice1Pan=-1.0", "Voice1Pan=0.4", "Voice1Pan=1.0" })
    {
        const auto instance = preparedInstance (1, { "DryWet=100%", pan });
        ASSERT_NE (instance, nullptr);

        const auto outputs = stream (*instance, input, {}, rate, blockSize);
        const auto level = levelDb (outputs.front().audio, 0, skip, input.getNumSamples() - skip);

        if (juce::String (pan) == "Voice1Pan=0.0")
            centre = level;

        std::cout << "[ measured ] " << pan << ": main " << level << " dB (RMS " << juce::Decibels::decibelsToGain (level) << ")\n";
        EXPECT_NEAR (level, centre, 0.1) << pan;
        // The part must also be audible, not merely equal.
        EXPECT_GT (level, -30.0) << pan;
    }
}

TEST (MonoTrack, AnEightNoteChordSoundsOnEveryMidiBusOnBothChannelsAsInStereo)
{
    // MIDI parts are spread across the stereo field by note order by default.
    const int notes[] = { 48, 52, 55, 59, 60, 64, 67, 71 };
    juce::MidiMessageSequence midi;

    for (const auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0.0);

    // 1.2 s with 0.4 s skipped: 19200 samples skipped, 38400 measured.
    const auto input = makeTestSignal (TestSignal::vowel, rate, static_cast<int> (1.2 * rate));
    const auto skip = static_cast<int> (0.4 * rate);
    const auto length = input.getNumSamples() - skip;
    std::vector<std::vector<BusOutput>> renders;

    // Stereo is rendered first, so renders[0] is stereo and renders[1] is mono.
    for (const auto channels : { 2, 1 })
    {
        const auto instance = preparedInstance (channels, { "DryWet=100%" });
        ASSERT_NE (instance, nullptr);
        renders.push_back (stream (*instance, input, midi, rate, blockSize));
    }

    const auto& stereo = renders[0];
    const auto& mono = renders[1];

    for (int part = 1; part <= 8; ++part)
    {
        // The parts' buses are looked up by name, "MIDI Voice 1" to "MIDI Voice 8".
        const auto name = "MIDI Voice " + juce::String (part);
        const auto& stereoBus = busAudio (stereo, name);
        const auto& monoBus = busAudio (mono, name);
        // Even on a mono track, each MIDI part's bus has two channels.
        ASSERT_EQ (monoBus.getNumChannels(), 2) << name;

        // Tracks the louder stereo side. It starts at the same floor levelDb uses.
        double louder = -200.0;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto inStereo = levelDb (stereoBus, channel, skip, length);
            const auto inMono = levelDb (monoBus, channel, skip, length);
            louder = std::max (louder, inStereo);
            std::cout << "[ measured ] " << name << " channel " << channel << ": " << inStereo << " dB on a stereo track, " << inMono << " dB on a mono track\n";

            // Each channel carries on a mono track what it carries on a stereo one.
            if (inStereo > -60.0)
                EXPECT_NEAR (inMono, inStereo, 0.5) << name << " channel " << channel;
            else
                EXPECT_LT (inMono, -60.0) << name << " channel " << channel;
        }

        // Each part must sound on at least one side.
        EXPECT_GT (louder, -30.0) << name << " sounds";
    }

    // The mono main output holds every part at its unpanned level: the fold-down of the
    // stereo parts' two sides with the balance taken out.
    const auto monoMain = levelDb (mono.front().audio, 0, skip, length);
    // The main output on a mono track has one channel, channel 0.
    std::cout << "[ measured ] main on a mono track " << monoMain << " dB\n";
    EXPECT_GT (monoMain, -30.0);
}

//==============================================================================
TEST (HostReset, SilenceAfterAResetOrANewPrepareStaysSilent)
{
    // One action taken between the sung input and the silence that follows.
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> action;
    };

    // The last case re-prepares at 44.1 kHz, which is why the later stream takes the instance's
    // own rate.
    const Case cases[] = {
        { "reset", [] (juce::AudioPluginInstance& i)
          { i.reset(); } },
        { "release and prepare", [] (juce::AudioPluginInstance& i)
          {
              i.releaseResources();
              prepareAndSettle (i, 2, rate, blockSize);
          } },
        { "prepare at 44.1 kHz", [] (juce::AudioPluginInstance& i)
          {
              i.releaseResources();
              prepareAndSettle (i, 2, 44100.0, blockSize);
          } },
    };

    for (const auto& c : cases)
    {
        for (const auto* mix : { "DryWet=0%", "DryWet=50%" })
        {
            const auto description = juce::String (c.name) + ", " + mix;
            // A 200 ms delay on the first part means sound from the sung second is still due after
            // it ends, unless the action clears it.
            const auto instance = preparedInstance (2, { mix, "Voice1Delay=200ms" });
            ASSERT_NE (instance, nullptr);

            stream (*instance, sung (rate, 1.0), {}, rate, blockSize);
            c.action (*instance);
            // The silence is 24000 samples in every case, since it is built at 48 kHz. Only the
            // rate passed to stream follows the instance.
            const auto after = stream (*instance, silence (rate, 0.5), {}, instance->getSampleRate(), blockSize);

            const auto loudest = loudestOnAnyBus (after, 0, after.front().audio.getNumSamples());
            std::cout << "[ measured ] " << description << ": peak of the silence after " << loudest << "\n";
            EXPECT_LT (loudest, silent) << description;
        }
    }
}

//==============================================================================
TEST (Tail, TheHostReadsATailAtLeastAsLongAsThePartsSoundAfterTheInput)
{
    // Once without a delay and once with 200 ms, which should lengthen the tail.
    for (const auto* delay : { "Voice1Delay=0ms", "Voice1Delay=200ms" })
    {
        const auto instance = preparedInstance (2, { "DryWet=100%", delay });
        ASSERT_NE (instance, nullptr);

        // 2 s of sung signal, 96000 samples. The second half is cleared, so the input ends at
        // 48000.
        auto input = sung (rate, 2.0);
        const auto inputEnd = input.getNumSamples() / 2;
        input.clear (inputEnd, input.getNumSamples() - inputEnd);

        const auto outputs = stream (*instance, input, {}, rate, blockSize);
        const auto last = lastSoundingSample (outputs, silent);
        // If the final sample still sounds, the tail would be understated, so the test stops
        // there.
        ASSERT_LT (last, input.getNumSamples() - 1) << delay << ": still sounding at the end";

        // Seconds from the end of the input to one past the last sounding sample. For example,
        // last 60000 gives (60001 - 48000) / 48000, about 0.25 s. This includes the latency.
        const auto measured = static_cast<double> (last + 1 - inputEnd) / rate;
        const auto reported = instance->getTailLengthSeconds();
        std::cout << "[ measured ] " << delay << ": sounds " << measured << " s after the input, host reads a tail of " << reported << " s\n";
        EXPECT_GE (reported, measured) << delay;
        EXPECT_GT (measured, 0.0) << delay;
    }
}

//==============================================================================
namespace
{
/** The sum of the MIDI parts while an arpeggio plays a held chord at a chance of 50 %: which
    steps sound is drawn anew for every step. */
juce::AudioBuffer<float> arpeggioByChance()
{
    // Any failure returns an empty buffer, which the test catches with its sample-count assertion.
    const auto instance = preparedInstance (2, { "DryWet=100%", "ArpState=On", "ArpChance=50%", "ArpFreeRate=50ms" });

    if (instance == nullptr)
        return {};

    juce::MidiMessageSequence midi;

    // A held triad, all notes from time 0.
    for (const auto note : { 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0.0);

    const auto input = makeTestSignal (TestSignal::vowel, rate, static_cast<int> (1.5 * rate));
    return busAudio (stream (*instance, input, midi, rate, blockSize), "All MIDI Halvyn");
}

// Compares only the channels and samples both buffers have. If either is empty, the result is 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}
} // namespace

TEST (Randomness, EachInstanceDrawsItsOwnAndASeedRepeatsThem)
{
    // Two separate instances with no seed set.
    const auto first = arpeggioByChance();
    const auto second = arpeggioByChance();
    ASSERT_GT (first.getNumSamples(), 0);
    EXPECT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f) << "the arpeggio sounds";

    const auto unseeded = largestDifference (first, second);
    std::cout << "[ measured ] two instances, largest difference of their arpeggios: " << unseeded << "\n";
    // Without a seed, the two instances' step choices must differ audibly.
    EXPECT_GT (unseeded, 0.01f);

    // The variable must be set before the instances are created, and it is unset afterwards so
    // later tests draw unseeded.
    TestEnvironment::set ("HALVYN_RANDOM_SEED", "12345");
    const auto seededFirst = arpeggioByChance();
    const auto seededSecond = arpeggioByChance();
    TestEnvironment::unset ("HALVYN_RANDOM_SEED");

    const auto seeded = largestDifference (seededFirst, seededSecond);
    std::cout << "[ measured ] two instances with one seed, largest difference: " << seeded << "\n";
    // With one seed, the two renders match to below silent.
    EXPECT_LT (seeded, silent);
}

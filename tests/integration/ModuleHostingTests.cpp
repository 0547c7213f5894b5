#include "IntegrationSupport.h"
#include "VoiceLines.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace halvyn::hosting;
using namespace halvyn::integration;

TEST (ModuleHosting, ModuleLoadsWithTheProductIdentity)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "VARNOK Halvyn");
    EXPECT_EQ (description.manufacturerName, "VARNOK");
    EXPECT_EQ (description.version, "1.1.1");
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST (ModuleHosting, BusLayoutHasOneStereoInputAndFourteenStereoOutputs)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    juce::StringArray expected{ "Main Output", "Voice 1", "Voice 2", "Voice 3", "Voice 4" };
    for (int i = 1; i <= 8; ++i)
        expected.add ("MIDI Voice " + juce::String (i));
    expected.add ("All MIDI Halvyn");

    ASSERT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 0)->getNumberOfChannels(), 2);

    ASSERT_EQ (instance->getBusCount (false), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (instance->getBus (false, i)->getName(), expected[i]) << "bus " << i;
        EXPECT_EQ (instance->getBus (false, i)->getNumberOfChannels(), 2) << "bus " << i;
    }
}

TEST (ModuleHosting, MainBusesMustMatchInMonoOrStereo)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto layout = instance->getBusesLayout();
    const struct
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        layout.inputBuses.set (0, c.in);
        layout.outputBuses.set (0, c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " in, " << c.out.getDescription() << " out";
    }
}

TEST (ModuleHosting, ALineFarAboveFullScaleLeavesEveryPartFiniteAndSounding)
{
    // A host's floating-point bus can carry a line far above full scale. Every part, far
    // below the voice (where its grains leave gaps) and above it, stays finite and sounds.
    using halvyn::voicelines::Line;
    constexpr double rate = 48000.0;
    constexpr float hotPeak = 16.0f; // +24 dBFS
    const std::vector<int> semitones{ -12, -7, 7, 12 };

    for (const auto lineKind : { Line::lowMale, Line::sungOnsets, Line::plucked, Line::speechLow })
    {
        auto input = halvyn::voicelines::line (lineKind, 1.0, rate);
        input.applyGain (hotPeak / input.getMagnitude (0, input.getNumSamples()));

        for (const auto realTime : { false, true })
        {
            const auto rendered = renderHarmonyParts (input, semitones, realTime, rate, 512);
            ASSERT_FALSE (rendered.outputs.empty());

            for (size_t part = 0; part < semitones.size(); ++part)
            {
                const auto& audio = busAudio (rendered.outputs, "Voice " + juce::String (static_cast<int> (part) + 1));
                const auto where = juce::String (halvyn::voicelines::lineName (lineKind)) + (realTime ? ", RealTime" : ", analysed") + ", interval " + juce::String (semitones[part]);
                EXPECT_TRUE (allFinite (audio)) << where;
                EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 1.0f) << where << ": the part sounds";
            }
        }
    }
}

TEST (ModuleHosting, AudioRendersAtEveryBlockSizeAndRateWithFiniteOutput)
{
    // Every rate with every block size, mono and stereo, on one instance per channel count
    // that the host prepares again for each pair, as a host does when its settings change.
    // The input holds a NaN and an infinity, which must not reach any output for good.
    constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    constexpr int blockSizes[] = { 1, 2, 7, 64, 333, 512, 1024, 4096, 4097, 8192 };
    constexpr double seconds = 0.12;
    // Far above what one part of a -6 dBFS line can reach, far below stray memory.
    constexpr float loudest = 4.0f;

    for (const auto channels : { 1, 2 })
    {
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        for (const auto rate : rates)
        {
            // Long enough for two of the largest blocks and for the look-ahead to pass.
            const auto length = std::max (static_cast<int> (seconds * rate), 2 * 8192 + 4096);
            auto input = makeTestSignal (TestSignal::sung, rate, length);
            input.setSize (channels, length, true);

            if (channels == 2)
                input.copyFrom (1, 0, input, 0, 0, length);

            input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
            input.setSample (channels - 1, 200, std::numeric_limits<float>::infinity());

            for (const auto block : blockSizes)
            {
                const auto description = juce::String (channels) + " channel(s), " + juce::String (rate) + " Hz, block " + juce::String (block);
                const auto outputs = render (*instance, input, {}, rate, block);

                ASSERT_EQ (outputs.size(), 14u) << description;
                EXPECT_EQ (outputs[0].audio.getNumChannels(), channels) << description;

                // Every channel of every bus is written: by default only the first
                // harmony part sounds, so the buses of the others carry silence.
                juce::StringArray wrong;

                for (const auto& bus : outputs)
                {
                    EXPECT_EQ (bus.audio.getNumSamples(), length) << description;
                    const auto silentBus = bus.name != "Main Output" && bus.name != "Voice 1";

                    for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                    {
                        const auto* samples = bus.audio.getReadPointer (channel);
                        const auto bad = std::any_of (samples, samples + length, [silentBus] (float x)
                                                      { return ! std::isfinite (x) || std::abs (x) > (silentBus ? 0.0f : loudest); });

                        if (bad)
                            wrong.add (bus.name + " channel " + juce::String (channel));
                    }
                }

                EXPECT_TRUE (wrong.isEmpty()) << description << ": non-finite, stray or unwritten samples in " << wrong.joinIntoString (", ");

                // The last third: past the latency and the reset that the bad samples cause.
                // Every channel that should sound does, the auxiliary bus's both channels on
                // a mono track too.
                const auto tail = length / 3;

                for (const auto* name : { "Main Output", "Voice 1" })
                {
                    const auto& bus = busAudio (outputs, name);

                    for (int channel = 0; channel < bus.getNumChannels(); ++channel)
                        EXPECT_GT (bus.getRMSLevel (channel, length - tail, tail), 0.01f)
                            << name << " channel " << channel << " carries sound, " << description;
                }
            }
        }
    }
}

TEST (ModuleHosting, MonoRenderKeepsTheMainBusMonoAndTheAuxiliaryBusesStereo)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    constexpr int length = 9600;
    const auto input = makeTestSignal (TestSignal::sine, 48000.0, length);
    const auto outputs = render (*instance, input, {}, 48000.0, 256);

    ASSERT_FALSE (outputs.empty());
    EXPECT_EQ (outputs[0].audio.getNumChannels(), 1);
    EXPECT_GT (outputs[0].audio.getRMSLevel (0, 0, length), 0.1f);

    // The first harmony part sounds by default, centred: on both sides of its bus.
    const auto& part = busAudio (outputs, "Voice 1");
    ASSERT_EQ (part.getNumChannels(), 2);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT (part.getRMSLevel (channel, length / 2, length / 2), 0.1f) << "Voice 1 channel " << channel;
}

TEST (ModuleHosting, LoadingSomethingThatIsNotAModuleFailsWithAReason)
{
    ModuleHost host;
    juce::String error;

    const auto missing = host.createInstance (juce::File ("/nonexistent/Nothing.vst3"), 48000.0, 512, error);
    EXPECT_EQ (missing, nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    const auto temp = juce::File::createTempFile (".vst3");
    temp.replaceWithText ("not a module");
    error.clear();
    const auto bogus = host.createInstance (temp, 48000.0, 512, error);
    EXPECT_EQ (bogus, nullptr);
    EXPECT_TRUE (error.isNotEmpty());
    temp.deleteFile();
}

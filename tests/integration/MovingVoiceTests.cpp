#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace halvyn::integration;

namespace
{
constexpr double rate = 48000.0;
constexpr int windowLength = static_cast<int> (0.25 * rate);

double powerDb (const float* samples, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return 10.0 * std::log10 (sum / count + 1.0e-30);
}
} // namespace

// Harmony part 2 a fifth above the test host's sung line, alone and fully wet, as the host
// renders it in blocks of different sizes: the part keeps the line's level every 250 ms,
// and every bus is the same at every block size.
TEST (MovingVoice, AFifthAboveTheSungLineKeepsItsLevelAndIsTheSameAtAnyBlockSize)
{
    const auto line = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::sung, rate, static_cast<int> (4.0 * rate));
    juce::AudioBuffer<float> input (2, line.getNumSamples());

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        input.copyFrom (channel, 0, line, 0, 0, line.getNumSamples());

    std::map<int, std::vector<halvyn::hosting::BusOutput>> renders;
    int latency = 0;

    for (const auto blockSize : { 512, 64, 1024, 4096 })
    {
        const auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);

        for (const auto* setting : { "Voice1State=Off", "Voice2State=On", "Voice2Pitch=7", "DryWet=100%" })
            set (*instance, setting);

        prepareAndSettle (*instance, 2, rate, blockSize);
        latency = instance->getLatencySamples();
        renders[blockSize] = halvyn::hosting::stream (*instance, input, {}, rate, blockSize);
    }

    ASSERT_EQ (latency, 2048);

    for (const auto blockSize : { 64, 512 })
    {
        for (const auto* bus : { "Voice 2", "Main Output" })
        {
            const auto& audio = busAudio (renders[blockSize], bus);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                int windows = 0;

                for (int start = 0; start + windowLength + latency <= input.getNumSamples(); start += windowLength)
                {
                    const auto inputDb = powerDb (input.getReadPointer (0, start), windowLength);

                    if (inputDb <= -30.0)
                        continue;

                    ++windows;
                    EXPECT_NEAR (powerDb (audio.getReadPointer (channel, start + latency), windowLength), inputDb, 1.0)
                        << bus << ", block " << blockSize << ", channel " << channel << ", from " << start << " samples";
                }

                EXPECT_GE (windows, 10) << bus;
            }
        }
    }

    const auto& expected = renders[512];

    for (const auto blockSize : { 64, 1024, 4096 })
    {
        const auto& actual = renders[blockSize];
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t bus = 0; bus < expected.size(); ++bus)
        {
            const auto& a = actual[bus].audio;
            const auto& e = expected[bus].audio;
            ASSERT_EQ (a.getNumChannels(), e.getNumChannels());

            for (int channel = 0; channel < e.getNumChannels(); ++channel)
            {
                double error = 0.0, power = 0.0;

                for (int i = 0; i < e.getNumSamples(); ++i)
                {
                    const auto difference = static_cast<double> (a.getSample (channel, i)) - e.getSample (channel, i);
                    error += difference * difference;
                    power += static_cast<double> (e.getSample (channel, i)) * e.getSample (channel, i);
                }

                const auto where = expected[bus].name + ", channel " + juce::String (channel) + ", block " + juce::String (blockSize);

                if (power > 0.0)
                    EXPECT_LT (10.0 * std::log10 (error / power + 1.0e-300), -100.0) << where;
                else
                    EXPECT_EQ (error, 0.0) << where;
            }
        }
    }
}

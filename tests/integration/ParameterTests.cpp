#include "IntegrationSupport.h"
#include "SignalAnalysis.h"

#include "engine/parameters/PitchParameterList.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvyn::integration;
using halvyn::hosting::pluginParameters;

namespace
{
constexpr int numHostParameters = 189;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace

TEST (HostParameters, HostSeesEveryModelParameterInCreationOrderNamedByItsId)
{
    const PitchParameterList model;
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto hosted = pluginParameters (*instance);
    ASSERT_EQ (static_cast<int> (model.hostParameters.size()), numHostParameters);
    ASSERT_EQ (hosted.size(), numHostParameters);

    for (int i = 0; i < numHostParameters; ++i)
    {
        const auto& expected = *model.hostParameters[static_cast<size_t> (i)];
        auto& p = *hosted[i];
        EXPECT_EQ (p.getName (1024), juce::String (expected.id)) << "position " << i;
        // The host's view of the default is the model's own default, shown by the model's
        // text; a parameter with value curves takes the nearest of its 1001 positions.
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String::fromUTF8 (expected.getText (hostDefault (expected)).c_str()))
            << expected.id;
        // The VST3 parameter ID is derived from the text ID, so automation survives reordering.
        EXPECT_EQ (halvyn::hosting::findParameter (*instance, expected.id), &p) << expected.id;
    }

    EXPECT_EQ (hosted.getFirst()->getName (1024), "ModWheelAmount1");
    EXPECT_EQ (hosted.getLast()->getName (1024), "SequencerStep16Curve");
}

TEST (HostParameters, TextsAreTheOnesThePluginShowsAndReadBack)
{
    const struct
    {
        const char* setting;
        const char* id;
        const char* text;
    } cases[] = {
        { "DryWet=50%", "DryWet", "50%" },
        { "DryWet=0%", "DryWet", "0%" },
        { "Voice1State=Off", "Voice1State", "Off" },
        { "Voice2State=On", "Voice2State", "On" },
        { "Scale=Harmonic Minor", "Scale", "Harmonic Minor" },
        { "Key=F#/Gb", "Key", "F#/Gb" },
        { "Voice2Note=E4", "Voice2Note", "E4" },
        { "Voice3Note=C2", "Voice3Note", "C2" },
        { "Voice2Pitch=7", "Voice2Pitch", "7" },
        { "Voice3Pitch=-5", "Voice3Pitch", "-5" },
        { "OutputGain=-6dB", "OutputGain", "-6dB" },
        { "TuneCorrection=30", "TuneCorrection", "30" },
        { "Voice1PitchShiftingMode=Flatten", "Voice1PitchShiftingMode", "Flatten" },
        { "RealTime=On", "RealTime", "On" },
    };

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        set (*instance, c.setting);
        EXPECT_EQ (textOf (*instance, c.id), c.text) << c.setting;
    }

    // The plain value behind a text, as a host's automation lane sees it.
    EXPECT_FLOAT_EQ (parameter (*instance, "Voice2Pitch")->getValue(), (7.0f + 12.0f) / 24.0f);
    EXPECT_FLOAT_EQ (parameter (*instance, "Key")->getValue(), 6.0f / 11.0f);
}

namespace
{
/** The main output of a noise render with `settings`, and the instance's latency. */
struct DryRender
{
    juce::AudioBuffer<float> input, main;
    int latency = 0;
};

DryRender renderNoise (const juce::StringArray& settings)
{
    DryRender result;
    const auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return result;

    for (const auto& setting : settings)
        set (*instance, setting);

    constexpr double seconds = 0.5;
    result.input = whiteNoise (2, static_cast<int> (seconds * rate), 7);
    prepareAndSettle (*instance, 2, rate, blockSize);
    result.latency = instance->getLatencySamples();
    auto outputs = halvyn::hosting::stream (*instance, result.input, {}, rate, blockSize);
    result.main = outputs.front().audio;
    return result;
}
} // namespace

TEST (HostParameters, DryWetAndOutputGainSetByTheHostShapeTheMeasuredOutput)
{
    // Dry only, the main output is the input delayed by the reported latency, times the
    // output gain; wet only with no part sounding, it is silent.
    const struct
    {
        juce::StringArray settings;
        float gain; // of the delayed input in the main output
    } cases[] = {
        { { "DryWet=0%" }, 1.0f },
        { { "DryWet=0%", "OutputGain=6dB" }, std::pow (10.0f, 6.0f / 20.0f) },
        { { "DryWet=0%", "OutputGain=-20dB" }, 0.1f },
        { { "DryWet=100%", "Voice1State=Off" }, 0.0f },
        { { "DryWet=50%", "Voice1State=Off" }, 1.0f },
        { { "DryWet=75%", "Voice1State=Off" }, std::pow (0.5f, 1.5f) },
    };

    for (const auto& c : cases)
    {
        const auto description = c.settings.joinIntoString (", ");
        const auto r = renderNoise (c.settings);
        ASSERT_GT (r.latency, 0) << description;

        // After the parameter ramps have settled.
        const auto settled = static_cast<int> (0.05 * rate);
        float worst = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = std::max (settled, r.latency); i < r.main.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (r.main.getSample (channel, i) - c.gain * r.input.getSample (channel, i - r.latency)));

        EXPECT_LT (worst, 1.0e-3f) << description << ": the main output is not " << c.gain << " x the input delayed by " << r.latency;
    }
}

#include "hosting/ModuleHost.h"
#include "hosting/RenderSession.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvyn::hosting;

namespace
{
const juce::File bundle{ HALVYN_VST3_BUNDLE };

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
{
    ModuleHost host;
    juce::String error;
    auto instance = host.createInstance (bundle, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// A hosted VST3 instance's state wraps the plug-in's own block, base64-encoded, in an
// element named after the component that saved it.
constexpr const char* componentStateTag = "IComponent";

std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = head != nullptr ? head->getChildByName (componentStateTag) : nullptr;
    juce::MemoryBlock block;

    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginState)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    auto* component = head != nullptr ? head->getChildByName (componentStateTag) : nullptr;
    juce::MemoryBlock result;

    if (component == nullptr)
        return result;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (pluginState, block);
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;

    return true;
}
} // namespace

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

TEST (ModuleHosting, AudioRendersAtEveryBlockSizeAndRateWithFiniteOutput)
{
    const struct
    {
        double rate;
        int block;
    } cases[] = { { 44100.0, 1 }, { 48000.0, 7 }, { 48000.0, 512 }, { 96000.0, 4096 }, { 192000.0, 333 }, { 22050.0, 64 } };

    for (const auto& c : cases)
    {
        const auto instance = createInstance (c.rate, c.block);
        ASSERT_NE (instance, nullptr);

        auto input = makeTestSignal (TestSignal::sung, c.rate, static_cast<int> (c.rate / 4));
        input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        const auto outputs = render (*instance, input, {}, c.rate, c.block);

        ASSERT_EQ (outputs.size(), 14u);
        for (const auto& bus : outputs)
        {
            EXPECT_EQ (bus.audio.getNumSamples(), input.getNumSamples());
            EXPECT_TRUE (allFinite (bus.audio)) << bus.name << " at " << c.rate << " Hz, block " << c.block;
        }

        EXPECT_GT (outputs[0].audio.getRMSLevel (0, 0, input.getNumSamples()), 0.01f)
            << "the main output carries sound at " << c.rate << " Hz";
    }
}

TEST (ModuleHosting, MonoRenderKeepsTheMainBusMono)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto input = makeTestSignal (TestSignal::sine, 48000.0, 4800);
    const auto outputs = render (*instance, input, {}, 48000.0, 256);

    ASSERT_FALSE (outputs.empty());
    EXPECT_EQ (outputs[0].audio.getNumChannels(), 1);
    EXPECT_GT (outputs[0].audio.getRMSLevel (0, 0, 4800), 0.1f);
}

TEST (ModuleHosting, StateSavedByOneInstanceRestoresInAnother)
{
    // A session saved with another preset than the default, as a host would hand it back.
    juce::XmlElement session ("Parameters");
    session.setAttribute ("PresetName", "Soft Choir");
    session.setAttribute ("HasPresetBeenModified", true);

    const auto first = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (pluginStateIn (saveState (*first)), nullptr);
    restoreState (*first, withPluginState (saveState (*first), session));
    const auto state = saveState (*first);

    const auto second = createInstance();
    ASSERT_NE (second, nullptr);
    restoreState (*second, state);
    const auto restored = pluginStateIn (saveState (*second));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("PresetName"), "Soft Choir");
    EXPECT_TRUE (restored->getBoolAttribute ("HasPresetBeenModified"));
    EXPECT_EQ (saveState (*second), state);

    // A block of garbage must not harm an instance.
    const juce::MemoryBlock garbage ("not a state block", 17);
    restoreState (*second, garbage);
    EXPECT_EQ (saveState (*second), state);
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

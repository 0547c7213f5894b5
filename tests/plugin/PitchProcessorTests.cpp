/*
 * Drives the pitch plug-in's processor the way a host would and checks what both the host and the
 * engine see. Each test builds a PitchProcessor inside ProcessorTest, which starts JUCE's GUI
 * support and a temporary HOME. Helpers move values through the host parameters in plain units,
 * take and restore state blocks, and render buffers through processBlock. State tests compare
 * whole saved blocks before and after a restore, so a refused block must leave every byte of the
 * state as it was. Audio tests fill channels past the first two with 7.0 and require finite
 * output; MIDI tests record echoes through a delegate and overridden controller handlers.
 */
#include "core/plugin/PitchProcessor.h"

#include "../DeepStates.h"
#include "../InstructionStates.h"
#include "../engine/AllocationCounter.h"
#include "../gui/GuiTestSupport.h"
#include "../presets/PresetTestSupport.h"
#include "core/parameters/ParameterIndex.h"
#include "engine/kernels/PitchDSPKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>

namespace
{
/** A processor made as a host makes one, with HOME pointing at a folder of the test's. */
class ProcessorTest : public ::testing::Test
{
protected:
    // Declared before home, so JUCE is set up before the temporary HOME exists and shut down after
    // it is gone; members are built in declaration order and destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
};

// Looks a parameter up by its ID in the processor's parameter state; a wrong ID is reported as a
// test failure that names it.
juce::RangedAudioParameter& hostParameter (PluginProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// Reads the current value in the parameter's own units: the normalised 0 to 1 value is mapped back
// through the parameter's range, so a percentage reads in percent.
float plainValue (PluginProcessor& processor, const juce::String& id)
{
    auto& parameter = hostParameter (processor, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Sets a value given in the parameter's own units; setValueNotifyingHost makes listeners such as
// HostListener hear it, as they would hear a host's automation.
void setPlain (PluginProcessor& processor, const juce::String& id, float value)
{
    auto& parameter = hostParameter (processor, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Takes the state the processor would hand a host to save.
juce::MemoryBlock stateOf (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Decodes the saved block back into XML; the result is null when the block does not hold XML in
// the binary form getXmlFromBinary reads.
std::unique_ptr<juce::XmlElement> xmlOf (PluginProcessor& processor)
{
    const auto block = stateOf (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Hands a block to the processor, as a host restoring a session would.
void restore (PluginProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps XML in the binary form copyXmlToBinary writes, which is the form xmlOf reads back.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Every host parameter's normalised value in the host's parameter order, so two vectors compare
// value by value and index by index.
std::vector<float> normalisedValues (PluginProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** What restoring a block over the processor's current state left. */
struct RestoredOverCurrent
{
    juce::MemoryBlock before;                // the current state
    std::vector<float> valuesBefore;         // the values under it
    std::unique_ptr<juce::XmlElement> after; // the state after the block; null if any step failed
};

/** Restores the processor's state at DryWet 42% named `blockName` with the modified flag
    clear, its single-line text passed through `wrap`, over a current state at DryWet 30%
    named "Current" and modified. */
RestoredOverCurrent restoreOverCurrent (PluginProcessor& processor, const juce::String& blockName, const std::function<juce::String (const juce::String&)>& wrap)
{
    // Starts with an empty before block and a null after, so callers that check after see an early
    // return as a failure.
    RestoredOverCurrent restored;

    // The block's own state: other values, another name, the modified flag clear.
    setPlain (processor, "DryWet", 42.0f);
    // Saved at DryWet 42, the value the block will carry; the processor then moves on, so only the
    // block remembers 42.
    auto blockState = xmlOf (processor);

    if (blockState == nullptr)
    {
        ADD_FAILURE() << "no state to make the block of";
        return restored;
    }

    // The name and the clear flag set a loaded block apart from the current state in every field
    // the tests read.
    blockState->setAttribute ("PresetName", blockName);
    blockState->setAttribute ("HasPresetBeenModified", false);
    // The state is flattened to one line of text before wrap changes it; the wrapped text, not the
    // XML, is what becomes the block.
    const auto text = wrap (blockState->toString (juce::XmlElement::TextFormat().singleLine()));

    // The processor's state, to be kept when the block is refused.
    setPlain (processor, "DryWet", 30.0f);
    // Taken at DryWet 30, so a block that loads moves DryWet to 42 and a refused one leaves it at
    // 30.
    auto current = xmlOf (processor);

    if (current == nullptr)
    {
        ADD_FAILURE() << "no current state";
        return restored;
    }

    current->setAttribute ("PresetName", "Current");
    current->setAttribute ("HasPresetBeenModified", true);
    // Restoring the edited current XML first makes the name Current and the set flag part of the
    // live state, so before records them and a refused block must keep them.
    restore (processor, blockOf (*current));
    restored.before = stateOf (processor);
    restored.valuesBefore = normalisedValues (processor);

    // DeepStates turns the wrapped text into a state block; after holds what the processor saves
    // once that block has been offered, whether it loaded or not.
    restore (processor, DeepStates::binaryBlockOf (text));
    restored.after = xmlOf (processor);
    return restored;
}

/** The values, preset name and modified flag are those of the current state the block came over. */
void expectCurrentStateKept (PluginProcessor& processor, const RestoredOverCurrent& restored)
{
    // Compares the parameter values, then the full saved block, which also holds the preset name
    // and the modified flag; equal blocks mean nothing at all moved.
    EXPECT_EQ (normalisedValues (processor), restored.valuesBefore);
    EXPECT_EQ (stateOf (processor), restored.before) << "values, preset name and modified flag as they were";
}

/** Renders blocks of silence-free input through every bus and says whether every output
    sample stayed finite. */
bool renderIsFinite (PluginProcessor& processor, int blockSize, int blocks, juce::MidiBuffer midi = {})
{
    // Channels 0 and 1 get a sine at amplitude 0.3 whose phase runs on b * blockSize + i, so it
    // continues across blocks; every other channel gets a constant 7.0.
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    bool finite = true;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, c < 2 ? 0.3f * std::sin (0.05f * static_cast<float> (b * blockSize + i)) : 7.0f);

        // The MIDI goes with the first block only, because it is cleared right after; midi is
        // taken by value, so the caller's buffer is left alone.
        processor.processBlock (buffer, midi);
        midi.clear();

        // Each sample must be finite and below 100 in magnitude, so output that blows up without
        // reaching infinity also fails.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) < 100.0f;
    }

    return finite;
}

/** Records what the host hears of parameter changes. */
struct HostListener : juce::AudioProcessorListener
{
    // Keeps each host index once however often it changed, so size counts the distinct parameters
    // that moved.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    // Counts only notifications that report a latency change; other processor changes pass
    // unnoticed.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { latencyChanges += details.latencyChanged ? 1 : 0; }

    std::set<int> changed;
    int latencyChanges = 0;
};
} // namespace

//==============================================================================
TEST_F (ProcessorTest, NewInstanceHasTheProductsIdentityAndParametersInHostOrder)
{
    PitchProcessor processor;

    EXPECT_EQ (processor.getName(), "VARNOK Halvyn");
    EXPECT_EQ (processor.editorPage, 2);
    EXPECT_FALSE (processor.savedEditorSize.valid);
    EXPECT_TRUE (processor.hasPerformanceView());
    EXPECT_TRUE (processor.supportsMPE());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.getProgramName (0).isNotEmpty());
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 14);
    EXPECT_EQ (processor.getBus (false, 13)->getName(), "All MIDI Halvyn");

    // The host's order is the model's creation order.
    const auto& model = processor.kernel->parameterList->hostParameters;
    const auto& hosted = processor.getParameters();
    // 189 host parameters and 189 model entries; the loop below pairs them position by position.
    ASSERT_EQ (hosted.size(), 189);
    ASSERT_EQ (model.size(), 189u);

    for (size_t i = 0; i < model.size(); ++i)
    {
        // Every host parameter must carry an ID; one without an ID fails before its ID is
        // compared.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (hosted[static_cast<int> (i)]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (model[i]->id));
    }

    // The default preset is current and unmodified after construction.
    ASSERT_NE (processor.presetManager->currentPreset, nullptr);
    EXPECT_FALSE (processor.presetManager->presetModified);
}

TEST_F (ProcessorTest, EditorLookUpsAnswerByIndexAndSafelyOutsideTheList)
{
    PitchProcessor processor;
    setPlain (processor, "DryWet", 30.0f);
    processor.parameters.copyState(); // flushes the value into the tree

    // The editor's look-up answers in plain units, so it gives back 30, not a normalised value.
    EXPECT_FLOAT_EQ (processor.getParameterValue (ParameterIndex::DryWet), 30.0f);
    EXPECT_TRUE (processor.isParameterAtIndex ("DryWet", ParameterIndex::DryWet));
    // The ID check is exact, case included.
    EXPECT_FALSE (processor.isParameterAtIndex ("drywet", ParameterIndex::DryWet));
    // Display-only entries have no host parameter.
    EXPECT_EQ (processor.getParameterValue (ParameterIndex::MidiMeter), 0.0f);

    // -1, 207 and 100000 are taken as outside the list; each must give 0 and false rather than
    // reading past it.
    for (const int outside : { -1, 207, 100000 })
    {
        EXPECT_EQ (processor.getParameterValue (outside), 0.0f);
        EXPECT_FALSE (processor.isParameterAtIndex ("DryWet", outside));
    }
}

//==============================================================================
struct RateCase
{
    // The sample rate handed to prepareToPlay.
    double rate;
    // Expected ramp length in samples, one less than 20 ms at the rate: 48000 × 0.02 = 960, minus
    // one gives 959.
    uint64_t ramp;
    // Half the rate, which the kernel keeps along with its inverse.
    float half;
};

class PrepareAtRate : public ProcessorTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P (PrepareAtRate, SetsRampLengthHalfRateAndReportsTheKernelsLatency)
{
    const auto& c = GetParam();
    PitchProcessor processor;
    HostListener host;
    processor.addListener (&host);
    // The first prepare is the one that tells the listener the latency changed.
    processor.prepareToPlay (c.rate, 512);

    EXPECT_EQ (processor.kernel->rampLength.load(), c.ramp);
    EXPECT_EQ (processor.kernel->parameterList->rampLength.load(), static_cast<int64_t> (c.ramp));
    EXPECT_EQ (processor.kernel->halfSampleRate, c.half);
    EXPECT_EQ (processor.kernel->inverseHalfSampleRate, 1.0f / c.half);
    EXPECT_GT (processor.getLatencySamples(), 0);
    // The processor reports the kernel's own latency to the host, unchanged.
    EXPECT_EQ (processor.getLatencySamples(), processor.kernel->getLatencySamples());
    EXPECT_EQ (host.latencyChanges, 1);

    // Preparing again at the same rate reports nothing new.
    processor.prepareToPlay (c.rate, 512);
    EXPECT_EQ (host.latencyChanges, 1);
    processor.removeListener (&host);
}

// Every row follows ramp = rate × 0.02 − 1 and half = rate / 2, so 192000 gives 3839 and 96000.
INSTANTIATE_TEST_SUITE_P (Table, PrepareAtRate, ::testing::Values (RateCase{ 44100.0, 881, 22050.0f }, RateCase{ 48000.0, 959, 24000.0f }, RateCase{ 96000.0, 1919, 48000.0f }, RateCase{ 22050.0, 440, 11025.0f }, RateCase{ 192000.0, 3839, 96000.0f }));

TEST_F (ProcessorTest, SwitchingRealTimeReportsTheNewLatencyFromTheMessageThread)
{
    PitchProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto lookAhead = processor.getLatencySamples();

    // Switching to real time shortens the kernel's latency, but the host's figure changes only
    // once messages are dispatched on the message thread.
    setPlain (processor, "RealTime", 1.0f);
    EXPECT_EQ (processor.getLatencySamples(), lookAhead) << "not reported from the change itself";
    // Dispatching messages lets the deferred latency update run; until then the old look-ahead
    // figure stands.
    pumpMessages (100);
    EXPECT_EQ (processor.getLatencySamples(), processor.kernel->getLatencySamples());
    EXPECT_LT (processor.getLatencySamples(), lookAhead);
}

//==============================================================================
TEST_F (ProcessorTest, HostChangesReachTheKernelAndMarkThePresetModified)
{
    PitchProcessor processor;
    processor.prepareToPlay (48000.0, 1024);
    ASSERT_FALSE (processor.presetManager->presetModified);

    setPlain (processor, "DryWet", 30.0f);
    setPlain (processor, "Voice1State", 1.0f);
    // Two blocks of 1024 at 48 kHz are 2048 samples, more than the 959-sample ramp, so the
    // kernel's smoothed values have arrived by the time they are read.
    ASSERT_TRUE (renderIsFinite (processor, 1024, 2));

    EXPECT_FLOAT_EQ (processor.kernel->getParameterValue (ParameterIndex::DryWet), 30.0f);
    EXPECT_FLOAT_EQ (processor.kernel->getParameterValue (ParameterIndex::Voice1State), 1.0f);
    EXPECT_TRUE (processor.presetManager->presetModified);
    // A host change marks the preset's name as changed as well as setting the modified flag.
    EXPECT_TRUE (processor.presetManager->presetNameChanged);
}

TEST_F (ProcessorTest, CurvedParametersTakeThousandthSteps)
{
    PitchProcessor processor;
    // Voice1Volume stands for the parameters with a curved range.
    auto& volume = hostParameter (processor, "Voice1Volume");

    // Awkward plain values up to 0 dB; each must map to within 1e-6 of a multiple of 0.001, since
    // normalised * 1000 must lie within 1e-3 of a whole number.
    for (const float plain : { -60.0f, -42.3f, -17.77f, -6.02f, -0.5f, 0.0f })
    {
        const auto normalised = volume.convertTo0to1 (plain);
        EXPECT_NEAR (normalised * 1000.0f, std::round (normalised * 1000.0f), 1.0e-3f) << plain;
    }

    // 0.0004 is under half a step, so it snaps to the same plain value as 0.
    EXPECT_EQ (volume.convertFrom0to1 (0.0004f), volume.convertFrom0to1 (0.0f));
    EXPECT_EQ (volume.convertFrom0to1 (1.0f), 0.0f);
    // Values outside the range or not numbers at all stay within it.
    EXPECT_EQ (volume.convertTo0to1 (std::nanf ("")), volume.convertTo0to1 (volume.convertFrom0to1 (volume.getDefaultValue())));
    EXPECT_EQ (volume.convertTo0to1 (1000.0f), 1.0f);
}

TEST_F (ProcessorTest, ValueTextsReadBackAsTheirValues)
{
    PitchProcessor processor;

    // For every parameter, the text of its value must read back to a value showing the same text;
    // comparing text means rounding to the displayed digits cannot fail it.
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        const auto text = parameter->getText (value, 1024);
        EXPECT_FALSE (text.isEmpty()) << parameter->getName (64);
        EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 1024), text) << parameter->getName (64);
    }

    auto& dryWet = hostParameter (processor, "DryWet");
    // Percent parameters show a whole number with a percent sign and parse that form back exactly.
    EXPECT_EQ (dryWet.getText (dryWet.convertTo0to1 (50.0f), 64), "50%");
    EXPECT_EQ (dryWet.convertFrom0to1 (dryWet.getValueForText ("50%")), 50.0f);
}

//==============================================================================
TEST_F (ProcessorTest, StateRestoresValuesPresetNameAndModifiedFlagInAnotherInstance)
{
    juce::MemoryBlock saved;
    std::vector<float> values;
    {
        PitchProcessor first;
        // The preset is selected by a name whose case differs from the one reported after the
        // restore, which is upper-cased.
        ASSERT_TRUE (first.presetManager->selectPresetByName ("Hard Tune", true));
        // Edits after the load make the preset modified, and the restore must carry that over.
        setPlain (first, "DryWet", 35.0f);
        setPlain (first, "Voice2State", 1.0f);
        setPlain (first, "Voice1Volume", -12.0f);
        // The block is taken while first still exists and outlives the instance that made it.
        saved = stateOf (first);
        values = normalisedValues (first);
    }

    PitchProcessor second;
    restore (second, saved);

    EXPECT_EQ (normalisedValues (second), values);
    ASSERT_NE (second.presetManager->currentPreset, nullptr);
    EXPECT_EQ (second.presetManager->currentPreset->name, "HARD TUNE");
    EXPECT_TRUE (second.presetManager->presetModified);

    const auto xml = xmlOf (second);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), "HARD TUNE");
    EXPECT_EQ (xml->getStringAttribute ("HasPresetBeenModified"), "1");
    // One child element per host parameter, 189 in all, under a Parameters root that carries the
    // name and flag as attributes.
    EXPECT_EQ (xml->getNumChildElements(), 189);
}

TEST_F (ProcessorTest, AStoredClearFlagStaysClearAndAnUnknownNameSurvivesTheNextSave)
{
    PitchProcessor first;
    setPlain (first, "DryWet", 10.0f);
    auto xml = xmlOf (first);
    // A name no preset has, and a clear flag, are written straight into the XML.
    xml->setAttribute ("PresetName", "Lost Take");
    xml->setAttribute ("HasPresetBeenModified", 0);

    PitchProcessor second;
    restore (second, blockOf (*xml));
    // The restore's own parameter changes set the flag on the way; the stored one wins.
    EXPECT_FALSE (second.presetManager->presetModified);
    // The unknown name is saved again as it came, not dropped for lack of a matching preset.
    EXPECT_EQ (xmlOf (second)->getStringAttribute ("PresetName"), "Lost Take");
    EXPECT_EQ (plainValue (second, "DryWet"), 10.0f);

    // A preset loaded afterwards names the state again.
    ASSERT_TRUE (second.presetManager->selectPresetByName ("Octave Up", true));
    EXPECT_EQ (xmlOf (second)->getStringAttribute ("PresetName"), "OCTAVE UP");
}

namespace
{
// Copies the listed bytes, as they stand, into a block.
juce::MemoryBlock rawBlock (std::initializer_list<uint8_t> bytes)
{
    return juce::MemoryBlock (std::data (bytes), bytes.size());
}

// Builds a four-byte magic, then a four-byte length in the machine's byte order, then the text
// with its terminating zero, so the stated length can disagree with the text.
juce::MemoryBlock headerWithLength (int32_t length, const char* text)
{
    juce::MemoryBlock block;
    const uint32_t magic = 0x21324356;
    block.append (&magic, 4);
    block.append (&length, 4);
    // strlen + 1 keeps the terminating zero in the block.
    block.append (text, std::strlen (text) + 1);
    return block;
}
} // namespace

TEST_F (ProcessorTest, BlocksThatAreNotItsStateChangeNothing)
{
    PitchProcessor processor;
    setPlain (processor, "DryWet", 42.0f);
    const auto before = stateOf (processor);

    // Each entry breaks one thing: too short, a wrong magic, a length of zero, one below zero or
    // one that cuts the XML off, text that is no XML, or XML whose root is not Parameters.
    const std::pair<const char*, juce::MemoryBlock> blocks[] = {
        { "empty", {} },
        { "eight bytes", rawBlock ({ 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0 }) },
        { "other magic", rawBlock ({ 0x56, 0x43, 0x32, 0x22, 5, 0, 0, 0, '<', 'a', '/', '>', 0 }) },
        { "length zero", headerWithLength (0, "<Parameters/>") },
        { "negative length", headerWithLength (-20, "<Parameters/>") },
        { "not XML", headerWithLength (9, "not a doc") },
        { "another root", blockOf (juce::XmlElement ("Settings")) },
        { "truncated XML", headerWithLength (12, "<Parameters><PARAM id=\"DryWet\" value=\"3\"/></Parameters>") },
    };

    // The blocks are restored one after another into the same processor; each must leave the state
    // taken at DryWet 42 unchanged, byte for byte.
    for (const auto& [name, block] : blocks)
    {
        restore (processor, block);
        EXPECT_EQ (stateOf (processor), before) << name;
    }

    // A null pointer with a non-zero size must be ignored as well.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (ProcessorTest, RestoredValuesThatAreNotFiniteOrInRangeAreMadeSafe)
{
    PitchProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::XmlElement xml ("Parameters");
    // Each value tests one rule: NaN goes to the default, 1e30 to the top of the range, -inf to
    // the default, text that is no number reads as 0, and an unknown ID is skipped.
    const std::pair<const char*, const char*> values[] = { { "DryWet", "nan" }, { "OutputGain", "1e30" }, { "Voice1Volume", "-inf" }, { "Voice1State", "banana" }, { "NoSuchParameter", "5" } };

    for (const auto& [id, value] : values)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    // The XML has no name or flag attributes; only its PARAM children are offered.
    restore (processor, blockOf (xml));

    const auto defaultOf = [&processor] (const char* id)
    {
        auto& parameter = hostParameter (processor, id);
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    };

    EXPECT_EQ (plainValue (processor, "DryWet"), defaultOf ("DryWet"));
    EXPECT_EQ (plainValue (processor, "OutputGain"), hostParameter (processor, "OutputGain").getNormalisableRange().end);
    EXPECT_EQ (plainValue (processor, "Voice1Volume"), defaultOf ("Voice1Volume"));
    EXPECT_EQ (plainValue (processor, "Voice1State"), 0.0f);
    // Whatever was stored, the engine must afterwards render finite output.
    EXPECT_TRUE (renderIsFinite (processor, 512, 8));
}

//==============================================================================
namespace
{
using DeepStates::NestingCase;

class DeeplyNestedState : public ProcessorTest, public ::testing::WithParamInterface<NestingCase>
{
};
} // namespace

TEST_P (DeeplyNestedState, LoadsWhenRealShapedAndOtherwiseChangesNothing)
{
    const auto& c = GetParam();
    PitchProcessor processor;

    // A block at DryWet 42 named Deep, nested to the case's depth and disguise, is offered over
    // the current state at 30.
    const auto restored = restoreOverCurrent (processor, "Deep", [&c] (const juce::String& text)
                                              { return DeepStates::withNesting (text, c.levels, c.disguise); });
    ASSERT_NE (restored.after, nullptr);

    // Only the cases marked as loading may change the state; every other case must keep the
    // current state exactly.
    if (c.loads)
    {
        EXPECT_EQ (plainValue (processor, "DryWet"), 42.0f);
        EXPECT_EQ (restored.after->getStringAttribute ("PresetName"), "Deep");
        EXPECT_FALSE (restored.after->getBoolAttribute ("HasPresetBeenModified"));
    }
    else
    {
        expectCurrentStateKept (processor, restored);
    }

    // Either way, the engine renders finite output afterwards.
    EXPECT_TRUE (renderIsFinite (processor, 512, 2));
}

INSTANTIATE_TEST_SUITE_P (Table, DeeplyNestedState, ::testing::ValuesIn (DeepStates::nestingCases()), [] (const auto& info)
                          { return DeepStates::caseName (info.param); });

//==============================================================================
namespace
{
using InstructionStates::InstructionCase;

class StateWithInstruction : public ProcessorTest, public ::testing::WithParamInterface<InstructionCase>
{
};
} // namespace

// Restoring such a block once never returned; ctest's time-out ends a run that hangs.
TEST_P (StateWithInstruction, IsRefusedAndChangesNothing)
{
    const auto& c = GetParam();
    PitchProcessor processor;

    // The block, with the case's instruction added to its text, is offered over the current state;
    // every case must be refused.
    const auto restored = restoreOverCurrent (processor, "Instructed", [&c] (const juce::String& text)
                                              { return InstructionStates::withInstruction (text, c); });
    ASSERT_NE (restored.after, nullptr);
    expectCurrentStateKept (processor, restored);
    EXPECT_TRUE (renderIsFinite (processor, 512, 2));
}

INSTANTIATE_TEST_SUITE_P (Table, StateWithInstruction, ::testing::ValuesIn (InstructionStates::instructionCases()), [] (const auto& info)
                          { return InstructionStates::caseName (info.param); });

//==============================================================================
namespace
{
/** The kernel's ramps arrive at the host's values within a ramp length of processing. */
void expectKernelFollowsTheHost (PitchProcessor& processor, const std::set<int>& hostIndices)
{
    // At 44100 the ramp is 881 samples, so two blocks of 1024, 2048 samples in all, bring every
    // ramp to its target.
    processor.prepareToPlay (44100.0, 1024);
    ASSERT_TRUE (renderIsFinite (processor, 1024, 2));

    for (const int index : hostIndices)
    {
        // hostIndices are host parameter indices, which match hostParameters positions because the
        // host order is the model's order; model->index is the kernel's own index for the same
        // parameter.
        const auto* model = processor.kernel->parameterList->hostParameters[static_cast<size_t> (index)];
        EXPECT_FLOAT_EQ (processor.kernel->getParameterValue (model->index), plainValue (processor, model->id)) << model->id;
    }
}
} // namespace

TEST_F (ProcessorTest, RandomiseIsOneUndoStepThatTheHostHears)
{
    PitchProcessor processor;
    HostListener host;
    processor.addListener (&host);
    const auto before = normalisedValues (processor);
    // Cleared first, so the check below sees that randomising set it and not construction.
    processor.kernel->resetPending = false;

    processor.randomiseParameters();

    const auto after = normalisedValues (processor);
    EXPECT_NE (after, before);
    // More than 20 distinct parameters must have been reported to the host.
    EXPECT_GT (host.changed.size(), 20u);
    EXPECT_TRUE (processor.kernel->resetPending);

    expectKernelFollowsTheHost (processor, host.changed);

    // A single undo must bring back every value, so the whole randomisation was recorded as one
    // step.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (normalisedValues (processor), before);
    processor.removeListener (&host);
}

TEST_F (ProcessorTest, RandomiseDrawsAnewInEachInstanceAndASeedRepeatsTheDraws)
{
    // Each case: the seed given to two instances (none: each keeps the one it made).
    const struct
    {
        const char* name;
        bool seeded;
        uint32_t seed;
        // Whether the two instances must draw the same first values.
        bool alike;
    } cases[] = {
        { "own seeds", false, 0, false },
        { "seed 1", true, 1, true },
        { "seed 987654321", true, 987654321u, true },
    };

    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> draws;

        for (int instance = 0; instance < 2; ++instance)
        {
            PitchProcessor processor;

            // Seeding the kernel's generator before any draw makes the draws repeat from instance
            // to instance.
            if (c.seeded)
                processor.kernel->random.seed (c.seed);

            processor.randomiseParameters();
            const auto first = normalisedValues (processor);
            // A second draw from the same generator must differ from the first; only the first is
            // compared across instances.
            processor.randomiseParameters();
            draws.push_back (first);
            EXPECT_NE (normalisedValues (processor), first) << c.name << ": a second draw differs from the first";
        }

        // Unseeded instances must differ and seeded ones must match, so both instances at seed 1
        // draw the same values.
        EXPECT_EQ (draws[0] == draws[1], c.alike) << c.name;
    }
}

TEST_F (ProcessorTest, AHostThreadMayDestroyTheInstanceWhileTheMessageThreadRunsItsTimer)
{
    // Hosts on Linux may delete an instance on a thread of their own while the message
    // thread goes on delivering timer callbacks; each round lets the two meet at a
    // different point of the timer's period.
    constexpr int rounds = 24;

    for (int round = 0; round < rounds; ++round)
    {
        auto processor = std::make_unique<PitchProcessor>();
        // Two timer periods of message dispatch, so the timer is running before the host thread
        // acts.
        pumpMessages (PluginProcessor::timerIntervalMs * 2);

        std::atomic<bool> destroyed{ false };
        std::thread host ([&processor, &destroyed, round]
                          {
                              // Waits round % timerIntervalMs milliseconds, so successive rounds
                              // delete at different points of the timer period.
                              std::this_thread::sleep_for (std::chrono::milliseconds (round % PluginProcessor::timerIntervalMs));
                              processor.reset();
                              destroyed = true; });

        // The main thread keeps dispatching system messages, timer callbacks among them, until the
        // delete has finished; the true argument returns at once when nothing is pending, so the
        // loop spins rather than blocks.
        while (! destroyed)
            juce::dispatchNextMessageOnSystemQueue (true);

        host.join();
        // The timer itself goes on the message thread; its callbacks find no processor.
        pumpMessages (PluginProcessor::timerIntervalMs * 2);
    }
}

TEST_F (ProcessorTest, APresetLoadReachesTheHostAndTheKernelAndLeavesItUnmodified)
{
    PitchProcessor processor;
    HostListener host;
    processor.addListener (&host);

    // Loading a preset moves parameters through the host and marks the kernel for reset, yet
    // leaves the preset unmodified, unlike a host change.
    ASSERT_TRUE (processor.presetManager->selectPresetByName ("Fifth Above", true));

    EXPECT_FALSE (host.changed.empty());
    EXPECT_FALSE (processor.presetManager->presetModified);
    EXPECT_TRUE (processor.kernel->resetPending);

    // Every parameter the load moved must reach the kernel within the two blocks.
    expectKernelFollowsTheHost (processor, host.changed);

    processor.removeListener (&host);
}

//==============================================================================
namespace
{
struct Echo : MidiProcessorDelegate
{
    // Tags each note with in for MIDI received and out for notes from the engine, so one list
    // shows both order and source.
    void noteOnReceived (int note, bool fromEngine) override { events.add ("on " + juce::String (note) + (fromEngine ? " out" : " in")); }
    void noteOffReceived (int note, bool fromEngine) override { events.add ("off " + juce::String (note) + (fromEngine ? " out" : " in")); }
    // Positions are kept to three decimals, so full deflection compares exactly as the text 1.000.
    void pitchWheelReceived (float position) override { events.add ("bend " + juce::String (position, 3)); }
    void modWheelReceived (float position) override { events.add ("wheel " + juce::String (position, 3)); }

    juce::StringArray events;
};

class RecordingProcessor : public PitchProcessor
{
public:
    // Records each value the processor passes to the first bipolar controller handler, in order.
    void handleBipolarController1 (float value) override { bipolar1.push_back (value); }
    void handleBipolarController2 (float value) override { bipolar2.push_back (value); }

    std::vector<float> bipolar1, bipolar2;
};

// Adds a raw MIDI message at a sample position within the block.
void add (juce::MidiBuffer& midi, std::initializer_list<uint8_t> bytes, int position)
{
    midi.addEvent (std::data (bytes), static_cast<int> (bytes.size()), position);
}
} // namespace

TEST_F (ProcessorTest, IncomingMidiIsEchoedToThePerformanceStripAndNothingGoesBackToTheHost)
{
    RecordingProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    Echo echo;
    processor.midiDelegate = &echo;

    juce::MidiBuffer midi;
    // Status bytes follow MIDI: 0x9n is note-on, 0x8n note-off, 0xEn pitch bend and 0xBn
    // controller, on channel n + 1.
    add (midi, { 0x90, 60, 100 }, 0);
    add (midi, { 0xe1, 0, 127 }, 20);     // pitch bend on channel 2: not echoed
    add (midi, { 0xe0, 0x7f, 0x7f }, 30); // channel 1: echoed
    // Controller 1 at 127, the mod wheel, is echoed as wheel 1.000.
    add (midi, { 0xb0, 1, 127 }, 40);
    add (midi, { 0xb4, 113, 127 }, 50); // controller 113 on channel 5
    // Controller 114 at 0 comes out as -1 on the second bipolar handler, while 113 at 127 gave +1
    // on the first.
    add (midi, { 0xb0, 114, 0 }, 60);
    add (midi, { 0x91, 64, 0 }, 300); // a silent note-on is a note-off
    add (midi, { 0x80, 60, 0 }, 400);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    buffer.clear();
    processor.processBlock (buffer, midi);
    // processBlock takes the MIDI in and hands nothing back to the host.
    EXPECT_TRUE (midi.isEmpty());

    // The strip hears the MIDI as the engine plays it: the engine's MIDI delay later.
    for (int done = 512; done <= processor.kernel->getMidiDelaySamples() + 512; done += 512)
    {
        // The loop runs floor(delay / 512) + 1 more blocks; with a delay of 600 that is two, 1536
        // samples in all, past the last event at 400 + 600 = 1000.
        juce::MidiBuffer none;
        buffer.clear();
        processor.processBlock (buffer, none);
        EXPECT_TRUE (none.isEmpty());
    }

    // The note-on, the channel 1 bend at full up, the wheel, then both note-offs; the channel 2
    // bend is absent, and controllers 113 and 114 went to the bipolar handlers instead.
    EXPECT_EQ (echo.events, juce::StringArray ({ "on 60 in", "bend 1.000", "wheel 1.000", "off 64 in", "off 60 in" }));
    EXPECT_EQ (processor.bipolar1, std::vector<float>{ 1.0f });
    EXPECT_EQ (processor.bipolar2, std::vector<float>{ -1.0f });
    EXPECT_TRUE (midi.isEmpty());

    // Cleared before echo goes out of scope while the processor is still alive.
    processor.midiDelegate = nullptr;
}

TEST_F (ProcessorTest, AllNotesOffReleasesEveryKeyOfTheStrip)
{
    PitchProcessor processor;
    Echo echo;
    processor.midiDelegate = &echo;
    // One note-off per MIDI note from 0 to 127, each reported as received.
    processor.allNotesOff();
    EXPECT_EQ (echo.events.size(), 128);
    EXPECT_EQ (echo.events[127], "off 127 in");
    processor.midiDelegate = nullptr;
}

TEST_F (ProcessorTest, HostBlocksOfAnySizeAllocateNothingAndStayFinite)
{
    PitchProcessor processor;
    setPlain (processor, "Voice1State", 1.0f);
    setPlain (processor, "Voice2State", 1.0f);
    // Prepared at 10000, the largest block below, so no block exceeds the prepared maximum.
    processor.prepareToPlay (48000.0, 10000);

    // Blocks longer than the engine's work buffers, and MIDI placed past the block's end.
    for (const int size : { 1, 3, 512, 4096, 4097, 10000 })
    {
        // Sizes run from 1 and 3 through 512 to 4096 and 4097 on either side of a power of two,
        // and up to the prepared 10000.
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), size);
        juce::MidiBuffer midi;
        add (midi, { 0x90, 60, 100 }, 0);
        add (midi, { 0x90, 67, 100 }, size / 2);
        // A note-off stamped 50 samples after the block ends must be handled while processing
        // stays within the buffer.
        add (midi, { 0x80, 60, 0 }, size + 50);
        // Reserves storage in the MIDI buffer before counting starts.
        midi.ensureSize (256);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < size; ++i)
                buffer.setSample (c, i, c < 2 ? 0.25f * std::sin (0.03f * static_cast<float> (i)) : 7.0f);

        {
            // Counts heap allocations made only while processBlock runs; any allocation, at any
            // size, fails the test.
            const ScopedAllocationCounter allocations;
            processor.processBlock (buffer, midi);
            EXPECT_EQ (allocations.getCount(), 0) << "block of " << size;
        }

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)) && buffer.getSample (c, i) != 7.0f) << "block of " << size << ", channel " << c << ", sample " << i;
    }
}

namespace
{
/** A playing host transport whose tempo is replaced, from a given call on, by one that is
    no number. */
class TempoLosingTransport final : public juce::AudioPlayHead
{
public:
    // Each query counts as a call: the first goodCalls answers carry 96 BPM and every later one
    // badTempo, while the position advances by beatsPerBlock per call.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (calls >= goodCalls ? badTempo : goodTempo);
        info.setPpqPosition (static_cast<double> (calls) * beatsPerBlock);
        info.setIsPlaying (true);
        ++calls;
        return info;
    }

    static constexpr double goodTempo = 96.0;
    static constexpr int goodCalls = 3;
    /** Beats of a block of blockSize at 48 kHz and the good tempo. */
    static constexpr double beatsPerBlock = 512.0 / 48000.0 * goodTempo / 60.0;
    double badTempo = 0.0;
    // Mutable because getPosition is const; beatsPerBlock is 512 / 48000 × 96 / 60 ≈ 0.0171, so
    // the fourth query reports about 0.0512 beats.
    mutable int calls = 0;
};
} // namespace

TEST_F (ProcessorTest, AHostTempoThatIsNoNumberLeavesTheLastGoodOneAndAFinitePosition)
{
    constexpr int blockSize = 512;

    // NaN and both infinities each serve as the bad tempo, each in a fresh processor.
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        PitchProcessor processor;
        TempoLosingTransport transport;
        transport.badTempo = bad;
        processor.setPlayHead (&transport);
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        // Nine blocks: the first three queries see the good tempo, and all that follow see the bad
        // one.
        for (int block = 0; block < 3 * TempoLosingTransport::goodCalls; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ASSERT_TRUE (std::isfinite (processor.kernel->ppqPosition)) << "tempo " << bad << ", block " << block;
            // The kernel keeps 96 once the host's tempo stops being a number, rather than taking
            // the bad value.
            EXPECT_EQ (processor.kernel->tempo, TempoLosingTransport::goodTempo) << "tempo " << bad << ", block " << block;
        }

        // Detached before transport goes out of scope.
        processor.setPlayHead (nullptr);
    }
}

namespace
{
/** A processor with the main output only, as a MIDI instrument would have. */
class MainOutputProcessor final : public MidiProcessor
{
public:
    // One stereo input and one stereo main output and nothing more, unlike PitchProcessor's
    // fourteen output buses.
    MainOutputProcessor()
        : MidiProcessor (std::make_unique<PitchDSPKernel>(),
                         "test",
                         std::make_unique<PresetManager> ("ptprs", FactoryResources::presetArchiveData(), FactoryResources::presetArchiveSize(), "Default", std::make_unique<PresetParser>()),
                         BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Main Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool hasAudioOutput() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};
} // namespace

// Each host block comes in a buffer of its own: the engine must write the one it is given.
TEST_F (ProcessorTest, TheMainOutputIsWrittenInEachBlocksOwnBuffer)
{
    MainOutputProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // All alive at once, so that no block's buffer reuses an earlier one's memory.
    std::vector<juce::AudioBuffer<float>> buffers (3, juce::AudioBuffer<float> (2, 256));

    for (int block = 0; block < 3; ++block)
    {
        // Each block gets the next of three live buffers filled with 7.0; every sample must come
        // back different, so the engine wrote into this buffer and not into an earlier one.
        auto& buffer = buffers[static_cast<size_t> (block)];

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 7.0f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_NE (buffer.getSample (c, i), 7.0f) << "block " << block << ", channel " << c << ", sample " << i;
    }
}

//==============================================================================
TEST_F (ProcessorTest, BlocksLongerThanThePreparedMaximumSoundAsPiecesOfThatMaximum)
{
    // A host that prepared for 64 samples and then hands over 1024 at a time gets what 64
    // at a time would have given, on every channel of every bus.
    constexpr double rate = 48000.0;
    constexpr int prepared = 64;
    constexpr int handedOver = 1024;
    // 8 × 1024 = 8192 samples, which is 128 blocks of 64 or 8 blocks of 1024.
    constexpr int length = 8 * handedOver;
    std::vector<juce::AudioBuffer<float>> renders;

    for (const auto block : { prepared, handedOver })
    {
        PitchProcessor processor;
        processor.prepareToPlay (rate, prepared);
        // The buffer spans the larger of the input and output channel counts, so every channel of
        // every bus is copied and compared.
        const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> whole (channels, length);
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += block)
        {
            // Cleared so that only the main inputs carry signal; their sine runs on start + i, so
            // both renders get the same input at each sample.
            buffer.clear();

            for (int i = 0; i < block; ++i)
                for (int c = 0; c < processor.getMainBusNumInputChannels(); ++c)
                    buffer.setSample (c, i, 0.3f * std::sin (0.0411f * static_cast<float> (start + i)));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < channels; ++c)
                whole.copyFrom (c, start, buffer, c, 0, block);
        }

        renders.push_back (std::move (whole));
    }

    // Rules out a trivial match: channel 0 of the 64-sample render must not be silent.
    ASSERT_GT (renders[0].getMagnitude (0, 0, length), 0.01f);

    // Compared for exact equality, sample by sample, on every channel.
    for (int c = 0; c < renders[0].getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (renders[0].getSample (c, i), renders[1].getSample (c, i)) << "channel " << c << " sample " << i;
}

//==============================================================================
// Pitch bends on every sample, as an expression controller played in by hand can send them:
// those within a step of 1/1500 s take effect together where the step ends, so the part
// comes out exactly as from the last bend of each step alone, none is lost and no note
// waiting behind them is played early, at any host block size.
namespace
{
struct TimedMessage
{
    // Absolute sample position from the start of the render.
    int sample;
    std::array<uint8_t, 3> bytes;
};

/** Every output channel of the processor, for a sung A3 and the messages, over at least
    numSamples, in whole blocks. */
std::vector<std::vector<float>> renderMessages (double rate, int blockSize, const std::vector<TimedMessage>& messages, int numSamples)
{
    PitchProcessor processor;

    // All four voices' State parameters are set to 0 before preparing.
    for (int part = 1; part <= 4; ++part)
        setPlain (processor, "Voice" + juce::String (part) + "State", 0.0f);

    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    std::vector<std::vector<float>> rendered (static_cast<size_t> (buffer.getNumChannels()));
    size_t next = 0;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::MidiBuffer midi;

        // Messages must be sorted by sample: each block takes those before its end at positions
        // relative to its start, and the next block resumes at next.
        for (; next < messages.size() && messages[next].sample < start + blockSize; ++next)
            midi.addEvent (messages[next].bytes.data(), 3, messages[next].sample - start);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<double> (start + i) / rate;
                // The input is 220 Hz at 0.3 plus 440 Hz at 0.1 on the first two channels and
                // silence on the rest, computed from absolute time so that any block size feeds
                // the same signal.
                buffer.setSample (c, i, c < 2 ? static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)) : 0.0f);
            }

        processor.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            rendered[static_cast<size_t> (c)].insert (rendered[static_cast<size_t> (c)].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }

    // Trimmed to numSamples because the last block may run past it, so renders at different block
    // sizes compare at equal length.
    for (auto& channel : rendered)
        channel.resize (static_cast<size_t> (numSamples));

    return rendered;
}

struct BendRun
{
    std::vector<TimedMessage> messages;
    int numSamples;
};

/** A note on channel 2 bent up and back by two semitones, with a bend on every sample for
    half a second (only where `keep` says), let go, and a later note struck behind the bends. */
template <typename Keep>
BendRun bendingRun (double rate, Keep&& keep)
{
    BendRun run;
    // Converts seconds to a sample index by truncation: at 48000 Hz, 0.05 s is 2400.
    const auto at = [rate] (double seconds)
    { return static_cast<int> (seconds * rate); };
    run.messages.push_back ({ at (0.05), { 0x91, 60, 100 } });

    for (auto i = at (0.1); i < at (0.6); ++i)
    {
        // phase runs from 0 to just under 1 across the half second; at 48000 Hz, i runs from 4800
        // to 28799 over 24000 samples.
        const auto phase = static_cast<double> (i - at (0.1)) / static_cast<double> (at (0.5));
        // A raised cosine above the centre 8192: the value is 8192 at both ends and rises to 8192
        // + 341 = 8533 half way.
        const auto value = 8192 + static_cast<int> (std::lround (341.0 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * phase))));

        // keep picks which per-sample bends go in, each split into the low and high 7 bits of a
        // 14-bit MIDI bend; the notes and the closing bend are added either way.
        if (keep (i))
            run.messages.push_back ({ i, { 0xe1, static_cast<uint8_t> (value & 0x7f), static_cast<uint8_t> (value >> 7) } });
    }

    // Bytes 0 and 64 make 64 × 128 = 8192, back at the centre.
    run.messages.push_back ({ at (0.6), { 0xe1, 0, 64 } });
    // The note is released 17 samples after the bends end, and a second note is struck at 0.65 s
    // plus 5 samples, both behind the last bend step.
    run.messages.push_back ({ at (0.6) + 17, { 0x81, 60, 0 } });
    run.messages.push_back ({ at (0.65) + 5, { 0x91, 67, 100 } });
    // At 48000 Hz the run covers 38400 samples.
    run.numSamples = at (0.8);
    return run;
}
} // namespace

TEST_F (ProcessorTest, BendsOnEverySampleTakeEffectTogetherAtTheEndOfTheirStepAtAnyBlockSize)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The step is 1/1500 s rounded to whole samples: 29 at 44100, 32 at 48000 and 64 at 96000.
        const auto step = static_cast<int> (std::lround (rate / 1500.0));
        int delay = 0;
        {
            PitchProcessor probe;
            // Real time is turned off, then the probe is prepared, to read the engine's MIDI delay
            // at this rate; the delay sets where each step ends relative to the messages' sample
            // positions.
            setPlain (probe, "RealTime", 0.0f);
            probe.prepareToPlay (rate, 512);
            delay = probe.kernel->getMidiDelaySamples();
        }

        const auto everySample = bendingRun (rate, [] (int)
                                             { return true; });
        // The last bend of each step: the one that takes effect on the step itself.
        const auto lastOfEachStep = bendingRun (rate, [delay, step] (int i)
                                                { return (i + delay) % step == 0; });
        // Without any bends; if this sounded like the reference, the bends would have no effect
        // and the equality below would prove nothing.
        const auto none = bendingRun (rate, [] (int)
                                      { return false; });

        // The renders at 512 samples per block serve as the reference for the other block sizes.
        const auto reference = renderMessages (rate, 512, everySample.messages, everySample.numSamples);
        const auto fewer = renderMessages (rate, 512, lastOfEachStep.messages, lastOfEachStep.numSamples);
        const auto unbent = renderMessages (rate, 512, none.messages, none.numSamples);

        // Every bend and only the last of each step must give the same output; at 48000 Hz with a
        // delay d, the kept bends are those where i + d is a multiple of 32.
        EXPECT_EQ (reference, fewer) << rate << " Hz: bends every sample against the last of each step of " << step;
        EXPECT_NE (reference, unbent) << rate << " Hz: the bends move nothing";

        // With 61, blocks end part-way through a step, and 4096 holds many steps in one block;
        // neither may change a single sample.
        for (const auto blockSize : { 61, 4096 })
        {
            const auto other = renderMessages (rate, blockSize, everySample.messages, everySample.numSamples);
            EXPECT_EQ (other, reference) << rate << " Hz, blocks of " << blockSize;
        }
    }
}

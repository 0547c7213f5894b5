#include "IntegrationSupport.h"

#include "../DeepStates.h"
#include "../InstructionStates.h"

#include "engine/parameters/PitchParameterList.h"
#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace halvyn::integration;
using halvyn::hosting::pluginParameters;
using halvyn::hosting::restoreState;
using halvyn::hosting::saveState;

namespace
{
constexpr double rate = 48000.0;

/** Moves every host parameter away from its default through the host. */
void changeEveryParameter (juce::AudioPluginInstance& instance)
{
    juce::Random random (42);

    for (auto* p : pluginParameters (instance))
    {
        const auto steps = p->getNumSteps();
        auto value = random.nextFloat();

        // Two-state parameters flip, so that they change too.
        if (steps == 2)
            value = p->getValue() < 0.5f ? 1.0f : 0.0f;

        p->setValueNotifyingHost (value);
    }
}

juce::XmlElement* paramChild (juce::XmlElement& state, const juce::String& id)
{
    return state.getChildByAttribute ("id", id);
}

/** Renders a short sung line in stereo; the instance must give finite audio on every bus
    and, when `sounding`, sound on the main output. */
void expectRendersFiniteAudio (juce::AudioPluginInstance& instance, const juce::String& description, bool sounding)
{
    auto input = halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::sung, rate, static_cast<int> (0.3 * rate));
    input.setSize (2, input.getNumSamples(), true);
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    const auto outputs = halvyn::hosting::render (instance, input, {}, rate, 512);

    for (const auto& bus : outputs)
        EXPECT_TRUE (allFinite (bus.audio)) << description << ": " << bus.name;

    const auto length = input.getNumSamples();

    if (sounding)
    {
        EXPECT_GT (outputs.front().audio.getRMSLevel (0, length / 2, length / 2), 0.01f) << description << ": the main output carries sound";
    }
}
/** What restoring a block over the instance's current state left. */
struct RestoredOverCurrent
{
    juce::StringArray valuesBefore;          // the host's values under the current state
    std::unique_ptr<juce::XmlElement> after; // the plug-in's state after the block; null if any step failed
};

/** Restores, as the plug-in's block, the instance's state at DryWet 42% named `blockName` with
    the modified flag clear, its single-line text passed through `wrap`, over a current state
    at DryWet 30% named "Current" and modified. */
RestoredOverCurrent restoreOverCurrent (juce::AudioPluginInstance& instance, const juce::String& blockName, const std::function<juce::String (const juce::String&)>& wrap)
{
    RestoredOverCurrent restored;

    // The block's own state: other values, another name, the modified flag clear.
    set (instance, "DryWet=42%");
    auto blockState = pluginStateIn (saveState (instance));

    if (blockState == nullptr)
    {
        ADD_FAILURE() << "no plug-in state to make the block of";
        return restored;
    }

    blockState->setAttribute ("PresetName", blockName);
    blockState->setAttribute ("HasPresetBeenModified", false);
    const auto text = wrap (blockState->toString (juce::XmlElement::TextFormat().singleLine()));

    // The instance's state, to be kept when the block is refused.
    set (instance, "DryWet=30%");
    auto current = pluginStateIn (saveState (instance));

    if (current == nullptr)
    {
        ADD_FAILURE() << "no current plug-in state";
        return restored;
    }

    current->setAttribute ("PresetName", "Current");
    current->setAttribute ("HasPresetBeenModified", true);
    const auto hostState = withPluginState (saveState (instance), *current);
    restoreState (instance, hostState);
    restored.valuesBefore = hostTexts (instance);

    restoreState (instance, withPluginBlock (hostState, DeepStates::binaryBlockOf (text)));
    restored.after = pluginStateIn (saveState (instance));
    return restored;
}

/** The values, preset name and modified flag are those of the current state the block came over. */
void expectCurrentStateKept (juce::AudioPluginInstance& instance, const RestoredOverCurrent& restored)
{
    EXPECT_EQ (hostTexts (instance), restored.valuesBefore);
    EXPECT_EQ (restored.after->getStringAttribute ("PresetName"), "Current");
    EXPECT_TRUE (restored.after->getBoolAttribute ("HasPresetBeenModified"));
}
} // namespace

TEST (PluginState, ValuesNameAndModifiedFlagTravelToAnotherInstance)
{
    const struct
    {
        const char* name;
        bool modified;
        const char* savedName;
    } cases[] = {
        { "My Best Take", true, "My Best Take" }, // names no preset
        { "Soft Choir", true, "Soft Choir" },
        { "My Best Take", false, "My Best Take" },
        // A factory preset (the manager holds their names in capitals) is made current
        // without being loaded: the values stay the block's.
        { "Major Triad", true, "MAJOR TRIAD" },
        { "major triad", false, "MAJOR TRIAD" },
    };

    for (const auto& c : cases)
    {
        const auto first = createInstance();
        ASSERT_NE (first, nullptr);
        changeEveryParameter (*first);

        auto session = pluginStateIn (saveState (*first));
        ASSERT_NE (session, nullptr);
        EXPECT_TRUE (session->getBoolAttribute ("HasPresetBeenModified")) << "changed parameters mark the preset modified";
        session->setAttribute ("PresetName", c.name);
        session->setAttribute ("HasPresetBeenModified", c.modified);
        const auto block = withPluginState (saveState (*first), *session);

        const auto second = createInstance();
        ASSERT_NE (second, nullptr);
        restoreState (*second, block);

        EXPECT_EQ (hostTexts (*second), hostTexts (*first)) << c.name;
        const auto restored = pluginStateIn (saveState (*second));
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("PresetName"), c.savedName);
        EXPECT_EQ (restored->getBoolAttribute ("HasPresetBeenModified"), c.modified) << c.name;
        EXPECT_EQ (restored->getNumChildElements(), 189);

        for (auto* param : session->getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");
            const auto* back = paramChild (*restored, id);
            ASSERT_NE (back, nullptr) << id;
            EXPECT_FLOAT_EQ (static_cast<float> (back->getDoubleAttribute ("value")), static_cast<float> (param->getDoubleAttribute ("value"))) << id;
        }

        // The name survives the next save too, whether or not it names a preset.
        EXPECT_EQ (pluginStateIn (saveState (*second))->getStringAttribute ("PresetName"), c.savedName);
    }
}

namespace
{
juce::MemoryBlock rawBlock (std::initializer_list<juce::uint8> head, const juce::String& text = {})
{
    juce::MemoryBlock block;

    for (const auto byte : head)
        block.append (&byte, 1);

    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

/** The plug-in's binary XML form with a given length field. */
juce::MemoryBlock withLength (const juce::String& xml, juce::int32 length)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356;
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (xml.toRawUTF8(), xml.getNumBytesAsUTF8() + 1);
    return block;
}

juce::MemoryBlock withMagic (juce::MemoryBlock block, char firstByte)
{
    block[0] = firstByte;
    return block;
}

juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** The state of `base` with each parameter's value attribute set to the given text. */
juce::XmlElement withEveryValue (const juce::XmlElement& base, const juce::String& valueText)
{
    auto state = base;

    for (auto* param : state.getChildIterator())
        param->setAttribute ("value", valueText);

    return state;
}

enum class Outcome
{
    ignored,     // values, name and modified flag as they were
    atDefaults,  // every value at its default
    withinRange, // every value finite and inside its range
    asInTheBlock // the block's values and name, like any valid block
};
} // namespace

TEST (PluginState, HostileBlocksNeverHarmAnInstance)
{
    const PitchParameterList model;
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // A recognisable state to return to before each case.
    set (*instance, "DryWet=30%");
    set (*instance, "Voice2State=On");
    set (*instance, "Key=D");
    auto before = pluginStateIn (saveState (*instance));
    ASSERT_NE (before, nullptr);
    before->setAttribute ("PresetName", "Before");
    before->setAttribute ("HasPresetBeenModified", false);
    const auto hostState = withPluginState (saveState (*instance), *before);

    auto duplicate = *before;
    duplicate.addChildElement (new juce::XmlElement (*paramChild (*before, "DryWet")));
    paramChild (duplicate, "DryWet")->setAttribute ("value", 80.0); // the first of two DryWet children

    auto unknown = *before;
    auto* stranger = unknown.createNewChildElement ("PARAM");
    stranger->setAttribute ("id", "NoSuchParameter");
    stranger->setAttribute ("value", 1.0);

    auto hugeName = *before;
    hugeName.setAttribute ("PresetName", juce::String::repeatedString ("Z", 1 << 20));

    auto otherRoot = *before;
    otherRoot.setTagName ("Settings");

    const auto beforeText = before->toString();
    const auto plainXml = before->toString (juce::XmlElement::TextFormat().withoutHeader());

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        Outcome outcome;
    } cases[] = {
        { "empty", {}, Outcome::ignored },
        { "8 bytes", rawBlock ({ 0x56, 0x43, 0x32, 0x21, 0x10, 0, 0, 0 }), Outcome::ignored },
        { "wrong magic", withMagic (withLength (plainXml, static_cast<juce::int32> (plainXml.getNumBytesAsUTF8())), 'X'), Outcome::ignored },
        { "length 0", withLength (plainXml, 0), Outcome::ignored },
        { "negative length", withLength (plainXml, -5), Outcome::ignored },
        { "length beyond the block", withLength (plainXml, 1 << 30), Outcome::asInTheBlock },
        { "not XML", withLength ("this is { not xml", 17), Outcome::ignored },
        { "plain XML text without the binary head", rawBlock ({}, beforeText), Outcome::ignored },
        { "XML with another root", binaryOf (otherRoot), Outcome::ignored },
        { "NaN values", binaryOf (withEveryValue (*before, "nan")), Outcome::atDefaults },
        { "infinite values", binaryOf (withEveryValue (*before, "inf")), Outcome::atDefaults },
        { "negative infinite values", binaryOf (withEveryValue (*before, "-inf")), Outcome::atDefaults },
        { "huge values", binaryOf (withEveryValue (*before, "1e38")), Outcome::withinRange },
        { "hugely negative values", binaryOf (withEveryValue (*before, "-1e38")), Outcome::withinRange },
        { "non-numeric values", binaryOf (withEveryValue (*before, "loud")), Outcome::withinRange },
        { "unknown IDs", binaryOf (unknown), Outcome::asInTheBlock },
        { "duplicate children", binaryOf (duplicate), Outcome::withinRange },
        { "a huge name", binaryOf (hugeName), Outcome::asInTheBlock },
    };

    for (const auto& c : cases)
    {
        restoreState (*instance, hostState);
        const auto expectedValues = hostTexts (*instance);

        restoreState (*instance, withPluginBlock (hostState, c.block));
        const auto after = pluginStateIn (saveState (*instance));
        ASSERT_NE (after, nullptr) << c.name;

        switch (c.outcome)
        {
            case Outcome::ignored:
                EXPECT_EQ (hostTexts (*instance), expectedValues) << c.name;
                EXPECT_EQ (after->getStringAttribute ("PresetName"), "Before") << c.name;
                EXPECT_FALSE (after->getBoolAttribute ("HasPresetBeenModified")) << c.name;
                break;

            case Outcome::asInTheBlock:
            {
                EXPECT_EQ (hostTexts (*instance), expectedValues) << c.name;
                const auto xml = juce::AudioProcessor::getXmlFromBinary (c.block.getData(), static_cast<int> (c.block.getSize()));
                ASSERT_NE (xml, nullptr) << c.name;
                EXPECT_EQ (after->getStringAttribute ("PresetName"), xml->getStringAttribute ("PresetName")) << c.name;
                break;
            }

            case Outcome::atDefaults:
                for (const auto* p : model.hostParameters)
                {
                    const auto* value = paramChild (*after, p->id);
                    ASSERT_NE (value, nullptr) << c.name;
                    const auto v = static_cast<float> (value->getDoubleAttribute ("value"));
                    EXPECT_TRUE (v == p->defaultValue || v == hostDefault (*p)) << c.name << ": " << p->id << " = " << v;
                }
                break;

            case Outcome::withinRange:
                for (const auto* p : model.hostParameters)
                {
                    const auto* value = paramChild (*after, p->id);
                    ASSERT_NE (value, nullptr) << c.name;
                    // The parameters hold floats; the text of one, read back as a double,
                    // may differ from it in the last digits with some C libraries.
                    const auto v = static_cast<float> (value->getDoubleAttribute ("value"));
                    EXPECT_TRUE (std::isfinite (v) && v >= p->minValue && v <= p->maxValue)
                        << c.name << ": " << p->id << " = " << v;
                }
                break;
        }

        for (auto* p : pluginParameters (*instance))
            EXPECT_TRUE (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f) << c.name;

        // Whatever the block held (every value at its top may well be silent), the audio
        // stays finite, and the instance sounds again once a good state comes back.
        expectRendersFiniteAudio (*instance, c.name, false);
        restoreState (*instance, hostState);
        expectRendersFiniteAudio (*instance, juce::String (c.name) + ", then the good state", true);
    }

    // A host state that is garbage as a whole never reaches the plug-in's block at all.
    restoreState (*instance, hostState);
    const auto expected = saveState (*instance);
    restoreState (*instance, juce::MemoryBlock ("not a state block", 17));
    EXPECT_EQ (saveState (*instance), expected);
}

TEST (PluginState, AnEmptyParametersElementLeavesNoValueOutOfRange)
{
    // A block with the right root and nothing in it: every value takes its default.
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    set (*instance, "DryWet=10%");

    juce::XmlElement empty ("Parameters");
    restoreState (*instance, withPluginState (saveState (*instance), empty));

    EXPECT_EQ (textOf (*instance, "DryWet"), "100%");
    expectRendersFiniteAudio (*instance, "empty Parameters", true);
}

namespace
{
using DeepStates::NestingCase;

class DeeplyNestedState : public ::testing::TestWithParam<NestingCase>
{
};
} // namespace

TEST_P (DeeplyNestedState, LoadsWhenRealShapedAndOtherwiseChangesNothing)
{
    const auto& c = GetParam();
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto restored = restoreOverCurrent (*instance, "Deep", [&c] (const juce::String& text)
                                              { return DeepStates::withNesting (text, c.levels, c.disguise); });
    ASSERT_NE (restored.after, nullptr);

    if (c.loads)
    {
        EXPECT_EQ (textOf (*instance, "DryWet"), "42%");
        EXPECT_EQ (restored.after->getStringAttribute ("PresetName"), "Deep");
        EXPECT_FALSE (restored.after->getBoolAttribute ("HasPresetBeenModified"));
    }
    else
    {
        expectCurrentStateKept (*instance, restored);
    }

    expectRendersFiniteAudio (*instance, c.name, true);
}

INSTANTIATE_TEST_SUITE_P (Table, DeeplyNestedState, ::testing::ValuesIn (DeepStates::nestingCases()), [] (const auto& info)
                          { return DeepStates::caseName (info.param); });

namespace
{
using InstructionStates::InstructionCase;

class StateWithInstruction : public ::testing::TestWithParam<InstructionCase>
{
};
} // namespace

// Restoring such a block once never returned; ctest's time-out ends a run that hangs.
TEST_P (StateWithInstruction, IsRefusedAndChangesNothing)
{
    const auto& c = GetParam();
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto restored = restoreOverCurrent (*instance, "Instructed", [&c] (const juce::String& text)
                                              { return InstructionStates::withInstruction (text, c); });
    ASSERT_NE (restored.after, nullptr);
    expectCurrentStateKept (*instance, restored);
    expectRendersFiniteAudio (*instance, c.name.c_str(), true);
}

INSTANTIATE_TEST_SUITE_P (Table, StateWithInstruction, ::testing::ValuesIn (InstructionStates::instructionCases()), [] (const auto& info)
                          { return InstructionStates::caseName (info.param); });

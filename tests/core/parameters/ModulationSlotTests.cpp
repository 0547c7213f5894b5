/*
 * Tests how a modulation slot adds a source signal, scaled by a per-sample amount, to one
 * destination in a list, and how binding copies a destination's range, depth and domain from the
 * host parameter of the same name. The fixture registers linear, cubic-curved, choice, integer,
 * note-domain frequency and linear-frequency parameters. Each one gets a base buffer and one copy
 * in a shared buffer list. modulate fills the base, marks the copy invalid, applies one slot, and
 * returns the copy; for the destination with a direct buffer, it returns that buffer instead. The
 * cases show the depth works out to one hundredth of the range per unit of amount.
 */
#include "core/parameters/ModulationSlot.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/parameters/ValueCurves.h"
#include "core/processing/PitchConversions.h"
#include "tests/core/TestParameterList.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Every block in these tests is four samples long.
constexpr uint64_t blockSize = 4;

// Sets perPart to true, so a test can confirm that binding leaves fields it does not take from the
// parameter alone.
ModulationDestination destinationNamed (std::string name, float depth = 1.0f, float minValue = 0.0f, float maxValue = 1.0f, bool bipolar = false)
{
    ModulationDestination d;
    d.name = std::move (name);
    d.depth = depth;
    d.minValue = minValue;
    d.maxValue = maxValue;
    d.bipolar = bipolar;
    d.perPart = true;
    return d;
}

/** Parameters of each domain, bound to one destination list over one buffer list. */
class ModulationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A millisecond parameter over 0 to 200, mapped to and from normalised values by the cubic
        // curves.
        auto curved = makeSpec (ParameterType::milliseconds, 0, 200, noParameterFlags, 0.001f);
        curved.fromNormalised = cubicFromNormalised;
        curved.toNormalised = cubicToNormalised;
        auto choice = makeSpec (ParameterType::integer, 0, 12);
        // Thirteen choice values, so the choice index runs from 0 to 12.
        choice.choices = { 0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 16.0f, 32.0f };

        list.addFromSpec (ParameterIndex::DryWet, "DryWet", makeSpec (ParameterType::percent, 0, 100), 100, 1);
        list.addFromSpec (ParameterIndex::QuantizeSpeed, "QuantizeSpeed", curved, 20, 1);
        list.addFromSpec (ParameterIndex::SequencerStepsPerBeat, "SequencerStepsPerBeat", choice, 5, 1);
        list.addFromSpec (ParameterIndex::Voice1Note, "Voice1Note", makeSpec (ParameterType::integer, 36, 84), 60, 1);
        list.addFromSpec (ParameterIndex::MidiFilter, "MidiFilter", makeSpec (ParameterType::frequency, 20, 20000), 1000, 1);
        list.addFromSpec (ParameterIndex::Lfo1FreeRate, "Lfo1FreeRate", makeSpec (ParameterType::frequency, 0, 40, linearFrequencyFlag), 1, 1);

        destinations = { destinationNamed ("None"),
                         destinationNamed ("DryWet"),
                         destinationNamed ("QuantizeSpeed"),
                         destinationNamed ("SequencerStepsPerBeat"),
                         destinationNamed ("Voice1Note"),
                         destinationNamed ("MidiFilter"),
                         destinationNamed ("Lfo1FreeRate"),
                         destinationNamed ("MidiFine", 0.01f, -1.0f, 1.0f, true) };

        // Each parameter is bound by name and given a base buffer of the list's full length; its
        // list entry points at that base, and one copy is allocated.
        for (auto* p : list.hostParameters)
        {
            bindModulationDestination (destinations, p);
            auto& bases = baseValues[p->index];
            bases.assign (ParameterBufferList::bufferLength, 0.0f);
            buffers.entries[static_cast<size_t> (p->index)]->base = bases.data();
            buffers.allocateCopies (static_cast<uint64_t> (p->index), 1);
        }

        // Only destinations that found a parameter write through the buffer list; MidiFine has
        // none and writes its direct buffer.
        for (auto& d : destinations)
            if (d.parameter != nullptr)
                d.bufferList = &buffers;

        fine.assign (ParameterBufferList::bufferLength, 0.0f);
        destinations.back().directBuffer = fine.data();
        // The list works in blocks the same size as the fixture's.
        buffers.blockLength = blockSize;
    }

    // Returns -1 for an unknown name; one test also uses -1 on purpose as a position outside the
    // list.
    int positionOf (const std::string& name) const
    {
        for (size_t i = 0; i < destinations.size(); ++i)
            if (destinations[i].name == name)
                return static_cast<int> (i);

        return -1;
    }

    /** The destination's block after one slot applied a constant source and amount to a
        constant base. */
    std::vector<float> modulate (const std::string& name, float base, float source, float amount, bool bipolar = false)
    {
        return modulate (name, base, std::vector<float> (blockSize, source), std::vector<float> (blockSize, amount), bipolar);
    }

    std::vector<float> modulate (const std::string& name, float base, const std::vector<float>& source, const std::vector<float>& amount, bool bipolar)
    {
        const auto position = positionOf (name);
        const auto& d = destinations[static_cast<size_t> (position)];
        float* target = d.directBuffer;

        // With no direct buffer, the base is filled and copy 0 is marked invalid, so getBuffer
        // takes the copy again from the base just filled, and the slot writes into that copy.
        if (target == nullptr)
        {
            std::fill (baseValues[d.parameter->index].begin(), baseValues[d.parameter->index].end(), base);
            buffers.entries[static_cast<size_t> (d.parameter->index)]->copyValid[0] = false;
            target = buffers.getBuffer (0, static_cast<uint64_t> (d.parameter->index));
        }
        else
        {
            std::fill (fine.begin(), fine.end(), base);
        }

        std::vector<float> scratch (blockSize, 0.0f);
        // The slot is a destination position plus a pointer to per-sample amounts; scratch gives
        // apply working space for one block.
        ModulationSlot{ position, amount.data() }.apply (blockSize, source.data(), scratch.data(), destinations, bipolar, 1.0f);
        return { target, target + blockSize };
    }

    TestParameterList list;
    ParameterBufferList buffers;
    std::vector<ModulationDestination> destinations;
    std::map<int, std::vector<float>> baseValues;
    std::vector<float> fine;
};
} // namespace

TEST_F (ModulationFixture, BindingTakesRangeDepthAndDomainFromTheParameter)
{
    const auto& linear = destinations[static_cast<size_t> (positionOf ("DryWet"))];
    EXPECT_FLOAT_EQ (linear.depth, 1.0f);
    EXPECT_FALSE (linear.quantise);

    const auto& curved = destinations[static_cast<size_t> (positionOf ("QuantizeSpeed"))];
    // A range of 0 to 200 ms is held as 0.2, so the destination works in seconds.
    EXPECT_FLOAT_EQ (curved.maxValue, 0.2f) << "a curved destination works in engine units";
    EXPECT_EQ (curved.toNormalised, cubicToNormalised);

    const auto& choice = destinations[static_cast<size_t> (positionOf ("SequencerStepsPerBeat"))];
    EXPECT_FLOAT_EQ (choice.minValue, 0.0f);
    EXPECT_FLOAT_EQ (choice.maxValue, 32.0f);
    // 0.12 is one hundredth of the twelve index steps between the first and last choice.
    EXPECT_FLOAT_EQ (choice.depth, 0.12f);
    EXPECT_TRUE (choice.quantise);

    // The frequency parameter without the linear flag is modulated as a note; the one with the
    // flag stays in Hz.
    EXPECT_TRUE (destinations[static_cast<size_t> (positionOf ("MidiFilter"))].noteDomain);
    EXPECT_FALSE (destinations[static_cast<size_t> (positionOf ("Lfo1FreeRate"))].noteDomain);
    // No parameter is called MidiFine, so binding finds nothing and leaves the destination
    // unbound.
    EXPECT_EQ (destinations[static_cast<size_t> (positionOf ("MidiFine"))].parameter, nullptr) << "no parameter of that name";
    EXPECT_TRUE (destinations[static_cast<size_t> (positionOf ("MidiFine"))].perPart) << "binding leaves the owner's fields alone";
}

TEST_F (ModulationFixture, ModulatesInTheDestinationsOwnDomainAndClamps)
{
    struct Case
    {
        const char* name;
        const char* destination;
        float base;
        float source;
        float amount;
        bool bipolar;
        float expected;
        float tolerance;
    };

    const auto filterNote = frequencyToNote (1000.0f);

    // Worked examples: DryWet has depth 1, so 50 + 1 × 25 = 75. QuantizeSpeed's base 0.025 is
    // 0.125 of 0.2, which is 0.5 after the cube root; 10 units add 0.1, giving 0.2 × 0.6³. The
    // choice index 5 (value 1) plus 10 × 0.12 is 6.2, which rounds to index 6 (value 2).
    // Voice1Note moves 0.33 × 10 × 0.48 = 1.58, giving 62. MidiFilter moves 1000 Hz by 199.8 Hz. A
    // bipolar source maps 0.75 to 0.5 and 0 to -1.
    const std::vector<Case> cases{
        { "linear", "DryWet", 50, 1, 25, false, 75, 1.0e-4f },
        { "linear, half source", "DryWet", 50, 0.5f, 10, false, 55, 1.0e-4f },
        { "linear clamps at the top", "DryWet", 50, 1, 100, false, 100, 0 },
        { "linear clamps at the bottom", "DryWet", 50, 1, -100, false, 0, 0 },
        { "curved moves 1 % of the normalised range per unit", "QuantizeSpeed", 0.025f, 1, 10, false, 0.2f * 0.6f * 0.6f * 0.6f, 1.0e-6f },
        { "curved clamps at the top", "QuantizeSpeed", 0.025f, 1, 100, false, 0.2f, 1.0e-6f },
        { "curved clamps at the bottom", "QuantizeSpeed", 0.025f, 1, -100, false, 0.0f, 0 },
        { "choice ends on a choice value", "SequencerStepsPerBeat", 1.0f, 1, 10, false, 2.0f, 0 },
        { "choice, fractional move", "SequencerStepsPerBeat", 1.0f, 0.3f, 20, false, 2.0f, 0 },
        { "choice clamps at the last", "SequencerStepsPerBeat", 1.0f, 1, 100, false, 32.0f, 0 },
        { "choice clamps at the first", "SequencerStepsPerBeat", 1.0f, 1, -100, false, 0.0f, 0 },
        { "integer ends on an integer", "Voice1Note", 60, 0.33f, 10, false, 62, 0 },
        { "integer clamps at the top", "Voice1Note", 60, 1, 100, false, 84, 0 },
        { "integer clamps at the bottom", "Voice1Note", 60, 1, -100, false, 36, 0 },
        { "note domain moves in Hz", "MidiFilter", filterNote, 1, 1, false, frequencyToNote (1199.8f), 1.0e-3f },
        { "note domain clamps at its top note", "MidiFilter", filterNote, 1, 100, false, frequencyToNote (20000.0f), 1.0e-4f },
        { "linear frequency stays in Hz", "Lfo1FreeRate", 1, 1, 10, false, 5, 1.0e-5f },
        { "bipolar request on a bipolar destination", "MidiFine", 0, 0.75f, 100, true, 0.5f, 1.0e-6f },
        { "a silent bipolar source pulls down", "MidiFine", 0, 0, 100, true, -1.0f, 1.0e-6f },
        { "unipolar use of a bipolar destination", "MidiFine", 0, 0.75f, 100, false, 0.75f, 1.0e-6f },
        { "bipolar request on a unipolar destination reads 0..1", "DryWet", 50, 0.75f, 10, true, 57.5f, 1.0e-4f },
        { "a silent source on a unipolar destination does nothing", "DryWet", 50, 0, 100, true, 50, 0 },
        { "a zero amount does nothing", "QuantizeSpeed", 0.025f, 1, 0, false, 0.025f, 0 },
    };

    for (const auto& c : cases)
    {
        const auto block = modulate (c.destination, c.base, c.source, c.amount, c.bipolar);

        for (const auto sample : block)
            EXPECT_NEAR (sample, c.expected, c.tolerance) << c.name;
    }
}

TEST_F (ModulationFixture, AmountIsAppliedSampleBySample)
{
    // Each sample uses its own amount: 50 + 0, 10, 20, 30.
    const auto block = modulate ("DryWet", 50, { 1, 1, 1, 1 }, { 0, 10, 20, 30 }, false);
    EXPECT_EQ (block, (std::vector<float>{ 50, 60, 70, 80 })) << "a zero first amount is not silence when it varies";
}

TEST_F (ModulationFixture, ChoiceQuantisingRemembersItsHint)
{
    auto& steps = *list.getParameter (ParameterIndex::SequencerStepsPerBeat);
    // The base 4.0 is index 8 of the choices, and a move of 0.12 index steps stays there; the
    // parameter's quantiseHint then reads 8.
    modulate ("SequencerStepsPerBeat", 4.0f, 1, 1, false);
    EXPECT_EQ (steps.quantiseHint, 8.0f);
}

TEST_F (ModulationFixture, UnboundOrMissingDestinationsAreLeftAlone)
{
    std::vector<float> source (blockSize, 1.0f), amount (blockSize, 100.0f), scratch (blockSize, 0.0f);

    // The "None" entry, -1 and one past the end are all positions that must not write anywhere.
    for (const auto position : { positionOf ("None"), -1, static_cast<int> (destinations.size()) })
        ModulationSlot{ position, amount.data() }.apply (blockSize, source.data(), scratch.data(), destinations, false, 1.0f);

    // A bound destination with a null amount pointer must also be left alone.
    ModulationSlot{ positionOf ("DryWet"), nullptr }.apply (blockSize, source.data(), scratch.data(), destinations, false, 1.0f);
    EXPECT_EQ (buffers.entries[ParameterIndex::DryWet]->copyValid[0], false) << "nothing was read or written";
}

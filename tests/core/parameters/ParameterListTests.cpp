/*
 * Checks how a TestParameterList fills its fixed slots, one per parameter index: every slot starts
 * empty and is filled by addFromSpec, addPlain, addSyncRate or addDisplayEntry. Results are read
 * back through getEntry, which returns any entry, and getParameter, which returns null for display
 * entries. Parameters added with addFromSpec are appended to hostParameters in the order of the
 * calls, and display entries never are. Specs come from makeSpec and makeSyncRateSpec, and whether
 * a spec carries immediateFlag decides whether the parameter's smoother gets a ramp. Out-of-range
 * slots, ids with a colon and a second add to a filled slot all throw.
 */
#include "tests/core/TestParameterList.h"

#include <gtest/gtest.h>

#include <stdexcept>

// A fresh list has numParameterIndices null slots, no ramp length and no host parameters. Indices
// -1 and numParameterIndices lie outside the list and also read as null rather than throwing, and
// query() holds true even with every slot empty.
TEST (ParameterList, StartsWithOneEmptySlotPerIndex)
{
    TestParameterList list;
    EXPECT_EQ (list.size(), numParameterIndices);
    EXPECT_EQ (list.rampLength.load(), 0);
    EXPECT_TRUE (list.hostParameters.empty());

    for (int i = 0; i < list.size(); ++i)
        ASSERT_EQ (list.getEntry (i), nullptr);

    EXPECT_EQ (list.getEntry (-1), nullptr);
    EXPECT_EQ (list.getParameter (numParameterIndices), nullptr);
    EXPECT_TRUE (list.query());
}

TEST (ParameterList, AParameterFromASpecCopiesItAndGetsASmoother)
{
    // ramp says whether the smoother should own a ramp, and rounds says whether it rounds to
    // integers.
    struct Case
    {
        const char* name;
        ParameterSpec spec;
        bool ramp;
        bool rounds;
    };

    // An integer spec with a choice list is expected to come out unrounded, because its ramp moves
    // between the choice values rather than the positions.
    auto choiceSpec = makeSpec (ParameterType::integer, 0, 2);
    choiceSpec.choices = { 0.5f, 1.0f, 2.0f };

    const std::vector<Case> cases{
        { "plain ramps unrounded", makeSpec (ParameterType::plain, 0, 1), true, false },
        { "integer ramps rounded", makeSpec (ParameterType::integer, -12, 12), true, true },
        { "choice list ramps between choice values", choiceSpec, true, false },
        { "immediate has no ramp", makeSpec (ParameterType::onOff, 0, 1, immediateFlag), false, false },
        { "immediate integer rounds", makeSpec (ParameterType::integer, 0, 31, immediateFlag), false, true },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own list so that the same MidiGlide slot can be filled again.
        TestParameterList list;
        auto spec = c.spec;
        // The scale is set after the case is built so the test can show the parameter takes scale
        // from the spec, while min, max and choices are compared against the unchanged case spec.
        spec.scale = 0.5f;
        const auto& p = list.addFromSpec (ParameterIndex::MidiGlide, "MidiGlide", spec, 0.25f, 1);

        EXPECT_EQ (p.index, ParameterIndex::MidiGlide) << c.name;
        EXPECT_EQ (p.id, "MidiGlide") << c.name;
        EXPECT_EQ (p.displayValueCount, 1) << c.name;
        EXPECT_EQ (p.minValue, c.spec.minValue) << c.name;
        EXPECT_EQ (p.maxValue, c.spec.maxValue) << c.name;
        EXPECT_EQ (p.defaultValue, 0.25f) << c.name;
        EXPECT_EQ (p.scale, 0.5f) << c.name;
        EXPECT_EQ (p.choices, c.spec.choices) << c.name;
        // choiceIndex, quantiseHint and the smoother's value all start at 0 even though the
        // default is 0.25, so creating a parameter does not push its default into the smoother.
        EXPECT_EQ (p.choiceIndex.load(), 0.0f) << c.name;
        EXPECT_EQ (p.quantiseHint, 0.0f) << c.name;
        EXPECT_EQ (p.smoother->ramp != nullptr, c.ramp) << c.name;
        EXPECT_EQ (p.smoother->roundToInteger, c.rounds) << c.name;
        EXPECT_EQ (list.getParameter (ParameterIndex::MidiGlide), &p) << c.name;
        EXPECT_EQ (p.smoother->value.load(), 0.0f) << c.name;

        if (p.smoother->ramp != nullptr)
        {
            EXPECT_EQ (p.smoother->ramp->getCurrentValue(), 0.0f) << c.name << ": ramps start at 0";
        }
    }
}

// addPlain always yields an integer parameter whose smoother rounds. Its flag list is folded into
// one value, so {16, 32} gives 48, the int default 8 becomes 8.0f, and immediateFlag again leaves
// the smoother without a ramp.
TEST (ParameterList, PlainParametersAreRoundedIntegers)
{
    TestParameterList list;
    const auto& ramped = list.addPlain (ParameterIndex::Lfo1Waveform, "Lfo1Waveform", 0, 5, 0, { 16, 32 }, 1.0f);
    const auto& immediate = list.addPlain (ParameterIndex::SequencerLength, "SequencerLength", 1, 16, 8, { immediateFlag }, 1.0f);

    EXPECT_EQ (ramped.type, ParameterType::integer);
    EXPECT_EQ (ramped.flags, 48);
    EXPECT_TRUE (ramped.smoother->roundToInteger);
    EXPECT_NE (ramped.smoother->ramp, nullptr);
    EXPECT_EQ (ramped.displayValueCount, 0);

    EXPECT_TRUE (immediate.isImmediate());
    EXPECT_EQ (immediate.smoother->ramp, nullptr);
    EXPECT_EQ (immediate.defaultValue, 8.0f);
}

// Positions run from 0 to one less than the number of rates, so four rates give maxValue 3. Each
// choice is the rate's numerator over its denominator: {3, 16} gives 0.1875 and {1, 64} gives
// 0.015625. Passing true reverses the rates and the choices together, so they stay aligned
// position by position, and the flags {2, 32} fold into 34.
TEST (ParameterList, SyncRateSpecsListTheirRatesInOrder)
{
    const std::vector<SyncRate> rates{ { 4, 1 }, { 1, 2 }, { 3, 16 }, { 1, 64 } };

    const auto forward = makeSyncRateSpec (rates, false, { 32 });
    EXPECT_EQ (forward.minValue, 0.0f);
    EXPECT_EQ (forward.maxValue, 3.0f);
    EXPECT_EQ (forward.type, ParameterType::integer);
    EXPECT_EQ (forward.flags, 32);
    EXPECT_EQ (forward.rateKind, SyncRateSpec::positionsAreChoices);
    EXPECT_EQ (forward.rates, rates);
    EXPECT_EQ (forward.choices, (std::vector<float>{ 4.0f, 0.5f, 0.1875f, 0.015625f }));

    const auto reversed = makeSyncRateSpec (rates, true, { 2, 32 });
    EXPECT_EQ (reversed.flags, 34);
    EXPECT_EQ (reversed.rates, (std::vector<SyncRate>{ { 1, 64 }, { 3, 16 }, { 1, 2 }, { 4, 1 } }));
    EXPECT_EQ (reversed.choices, (std::vector<float>{ 0.015625f, 0.1875f, 0.5f, 4.0f }));
}

// The default rate is looked up among the spec's rates and its position becomes defaultValue, so
// {1, 4} lands at position 2. A choice-kind rate added with a last argument of 0 ramps through
// choice values unrounded, and rateValueAt(1) gives the rate at position 1, which is 1/2 = 0.5.
TEST (ParameterList, SyncRateParametersFindTheirDefaultAndKind)
{
    TestParameterList list;
    const auto choiceSpec = makeSyncRateSpec ({ { 1, 1 }, { 1, 2 }, { 1, 4 } }, false, { 32 });
    auto positionSpec = choiceSpec;
    positionSpec.rateKind = SyncRateSpec::positionIsValue;

    const auto& choice = list.addSyncRate (ParameterIndex::ArpSyncRate, "ArpSyncRate", choiceSpec, { 1, 4 }, 0);
    EXPECT_EQ (choice.defaultValue, 2.0f);
    EXPECT_FALSE (choice.isImmediate());
    EXPECT_NE (choice.smoother->ramp, nullptr);
    EXPECT_FALSE (choice.smoother->roundToInteger);
    EXPECT_EQ (choice.choices, choiceSpec.choices);
    EXPECT_FLOAT_EQ (choice.rateValueAt (1.0f), 0.5f);

    // A position-is-value spec added with a last argument of 1 comes out immediate and rounds
    // positions. It drops its choice list and gains flag 2 on top of 32.
    const auto& position = list.addSyncRate (ParameterIndex::Lfo1SyncRate, "Lfo1SyncRate", positionSpec, { 1, 2 }, 1);
    EXPECT_EQ (position.defaultValue, 1.0f);
    EXPECT_TRUE (position.isImmediate());
    EXPECT_EQ (position.smoother->ramp, nullptr);
    EXPECT_TRUE (position.smoother->roundToInteger);
    EXPECT_TRUE (position.choices.empty());
    EXPECT_EQ (position.flags, 34);

    // {5, 16} is not among the three rates, so the default becomes 3, one past the last position.
    // getText still reads that position as the last rate, 1/4.
    const auto& missing = list.addSyncRate (ParameterIndex::Lfo2SyncRate, "Lfo2SyncRate", choiceSpec, { 5, 16 }, 0);
    EXPECT_EQ (missing.defaultValue, 3.0f) << "a default rate not in the list gives the count of rates";
    EXPECT_EQ (missing.getText (missing.defaultValue), "1/4");

    auto bareSpec = choiceSpec;
    bareSpec.choices.clear();
    const auto& bare = list.addSyncRate (ParameterIndex::SequencerStepsPerBeat, "SequencerStepsPerBeat", bareSpec, { 1, 2 }, 0);
    EXPECT_FALSE (bare.smoother->roundToInteger) << "rate values never step, even without a choice list";
}

// The meter's slot holds a ParameterUI, which getEntry returns but getParameter does not, and it
// never joins hostParameters. The host list is therefore exactly the two addFromSpec calls, in
// call order.
TEST (ParameterList, HostParametersKeepCreationOrderAndDisplayEntriesStayOut)
{
    TestParameterList list;
    list.addFromSpec (ParameterIndex::Voice1Volume, "Voice1Volume", makeSpec (ParameterType::level, -60, 0), 0, 1);
    list.addDisplayEntry (ParameterIndex::Voice1Meter, "Voice1Meter", 1);
    list.addFromSpec (ParameterIndex::Voice1Pan, "Voice1Pan", makeSpec (ParameterType::plain, -1, 1), 0, 1);

    ASSERT_EQ (list.hostParameters.size(), 2u);
    EXPECT_EQ (list.hostParameters[0]->id, "Voice1Volume");
    EXPECT_EQ (list.hostParameters[1]->id, "Voice1Pan");

    const auto* meter = list.getEntry (ParameterIndex::Voice1Meter);
    ASSERT_NE (meter, nullptr);
    EXPECT_NE (dynamic_cast<const ParameterUI*> (meter), nullptr);
    EXPECT_EQ (meter->displayValueCount, 1);
    EXPECT_EQ (list.getParameter (ParameterIndex::Voice1Meter), nullptr);
}

// Slot checks throw std::out_of_range at both ends, and an id with a colon or a second add to a
// filled slot throws std::invalid_argument through either add call. Failed adds leave nothing
// behind: only DryWet reaches hostParameters, and its slot keeps the first parameter.
TEST (ParameterList, RefusesSlotsOutsideTheListIdsWithColonsAndFilledSlots)
{
    TestParameterList list;
    const auto spec = makeSpec (ParameterType::plain, 0, 1);

    EXPECT_THROW (list.addFromSpec (numParameterIndices, "Past", spec, 0, 0), std::out_of_range);
    EXPECT_THROW (list.addFromSpec (-1, "Before", spec, 0, 0), std::out_of_range);
    EXPECT_THROW (list.addDisplayEntry (numParameterIndices, "Past", 1), std::out_of_range);
    EXPECT_THROW (list.addFromSpec (0, "Has:Colon", spec, 0, 0), std::invalid_argument);

    list.addFromSpec (0, "DryWet", spec, 0, 0);
    EXPECT_THROW (list.addFromSpec (0, "Again", spec, 0, 0), std::invalid_argument);
    EXPECT_THROW (list.addDisplayEntry (0, "Again", 1), std::invalid_argument);
    EXPECT_EQ (list.hostParameters.size(), 1u);
    EXPECT_EQ (list.getParameter (0)->id, "DryWet");
}

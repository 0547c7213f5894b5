/*
 * Exercises DSPKernel through TestKernel. TestKernel's constructor builds a TestParameterList
 * holding one parameter of each kind the base handles differently, then attaches it. It also
 * records resets, reactions and what each randomising call saw, so the tests can check the base's
 * bookkeeping. Tests set values with setParameter and read them back through getParameterValue,
 * through the parameter's smoother ramp or through the changes list. DisplayFixture adds a
 * ParameterBufferList whose copies are filled from completed ramps before publishDisplayValues
 * writes read-outs and modulated flags. The RandomSource tests check repeatability, range and
 * sharing across threads.
 */
#include "core/parameters/ValueCurves.h"
#include "core/processing/DSPKernel.h"
#include "tests/core/TestParameterList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

namespace
{
// Passed to setParameter to check that the parameter's default is used in its place.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Built once in a function-local static, so every kernel shares one list; the destination test
// checks that binding leaves this shared list unwritten.
const std::vector<ModulationDestination>& testDestinations()
{
    static const std::vector<ModulationDestination> destinations = []
    {
        // Four entries give the selector a maxValue of 3, so a selector value of 9 finds no entry.
        std::vector<ModulationDestination> list (4);
        list[0].name = "None";
        list[1].name = "Mix"; // mapped to DryWet by the kernel
        list[2].name = "Voice1Note";
        list[3].name = "Nowhere"; // names no parameter
        return list;
    }();
    return destinations;
}

/** A kernel over a handful of parameters, one of each kind the base treats apart. */
class TestKernel final : public DSPKernel
{
public:
    TestKernel()
    {
        auto list = std::make_unique<TestParameterList>();
        // Both are left out of drawRandomValues, which is why the random test expects two values
        // fewer than there are host parameters.
        list->exclusions = { ParameterIndex::RealTime, ParameterIndex::Lfo1Destination1 };

        // The stored value is a position from 0 to 3, and the ramp carries the choice at the
        // rounded position: 1.2 rounds to 1, which ramps to 0.25.
        auto choice = makeSpec (ParameterType::integer, 0, 3, storedAsTextFlag);
        choice.choices = { 0.0f, 0.25f, 0.5f, 1.0f };
        // The last argument scales milliseconds for the ramp, so 20 ramps as 0.02. Through the
        // cubic curve, 25 of 200 reads out as 0.5, since 0.5 cubed times 200 is 25.
        auto curved = makeSpec (ParameterType::milliseconds, 0, 200, noParameterFlags, 0.001f);
        curved.fromNormalised = cubicFromNormalised;
        curved.toNormalised = cubicToNormalised;
        // Lfo1SyncRate ramps between these rate values, so position 2 ramps to 0.25. positionRates
        // makes Lfo2SyncRate store the position while its reaction reports the rate: position 3
        // reports 3/16.
        const auto rates = makeSyncRateSpec ({ { 1, 1 }, { 1, 2 }, { 1, 4 }, { 3, 16 } }, false, {});
        auto positionRates = rates;
        positionRates.rateKind = SyncRateSpec::positionIsValue;

        list->addFromSpec (ParameterIndex::DryWet, "DryWet", makeSpec (ParameterType::percent, 0, 100), 100, 1);
        list->addFromSpec (ParameterIndex::RealTime, "RealTime", makeSpec (ParameterType::onOff, 0, 1, immediateFlag), 0, 0);
        list->addFromSpec (ParameterIndex::QuantizeSpeed, "QuantizeSpeed", curved, 20, 1);
        list->addFromSpec (ParameterIndex::Voice1Note, "Voice1Note", makeSpec (ParameterType::integer, 36, 84, storedAsTextFlag), 60, 1);
        list->addFromSpec (ParameterIndex::MidiFilter, "MidiFilter", makeSpec (ParameterType::frequency, 20, 20000), 1000, 1);
        list->addFromSpec (ParameterIndex::SequencerStepsPerBeat, "SequencerStepsPerBeat", choice, 1, 1);
        // With these flags the read-out shows -0.5 as it is, and the modulated flag stays set even
        // though no destination names this parameter.
        list->addFromSpec (ParameterIndex::Lfo1TimeShape, "Lfo1TimeShape", makeSpec (ParameterType::plain, -0.95f, 0.95f, unnormalisedReadOutFlag | alwaysModulatedFlag), 0, 1);
        list->addPlain (ParameterIndex::Lfo1Waveform, "Lfo1Waveform", 0, 5, 0, { immediateFlag }, 1.0f);
        list->addSyncRate (ParameterIndex::Lfo1SyncRate, "Lfo1SyncRate", rates, { 1, 2 }, 1);
        list->addSyncRate (ParameterIndex::Lfo2SyncRate, "Lfo2SyncRate", positionRates, { 1, 2 }, 1);
        list->addFromSpec (ParameterIndex::Lfo1Destination1, "Lfo1Destination1", makeDestinationSpec (testDestinations()), 0, 0);
        // Display entries get read-out slots of the given width, 8 for MidiLEDs, but setParameter
        // treats Voice1Meter as an index with no host parameter.
        list->addDisplayEntry (ParameterIndex::Voice1Meter, "Voice1Meter", 1);
        list->addDisplayEntry (ParameterIndex::MidiLEDs, "MidiLEDs", 8);

        // Only the first attach takes effect; AttachingSizesTheReadOutsToTheList shows a second
        // list being refused.
        attachParameterList (std::move (list));
    }

    // Counted so tests can see that a pending reset runs exactly once.
    void reset (int, int, int) override { ++resets; }
    // Records immediate reactions only; for ramped parameters this list must stay empty.
    void parameterChanged (int index, float value) override { changes.emplace_back (index, value); }

    std::string mapDestinationName (const std::string& name) const override
    {
        // This mapping is what lets selector value 1 ("Mix") bind the DryWet parameter.
        return name == "Mix" ? "DryWet" : name;
    }

    float randomiseParameter (const std::map<int, float>& valuesSoFar, int index, float value) override
    {
        // Records how many values were already drawn when this index is reshaped; the random test
        // expects 0, 1, 2 and so on, in order.
        drawnBefore.push_back (valuesSoFar.size());
        // Forcing 48 lets the test tell the kernel's reshaped value apart from the raw draw.
        return index == ParameterIndex::Voice1Note ? 48.0f : value;
    }

    // Dereferences the smoother's ramp, so it is only usable for parameters that have one.
    LinearRamp& rampOf (int index) { return *parameterList->getParameter (index)->smoother->ramp; }

    /** The ramp's value after it has run its course. */
    float settledTarget (int index)
    {
        // complete() jumps to the target, so the value can be read without rendering.
        rampOf (index).complete();
        return rampOf (index).getCurrentValue();
    }

    int resets = 0;
    std::vector<std::pair<int, float>> changes;
    std::vector<size_t> drawnBefore;
};

/** Renders the ramp block by block and counts the samples until it holds its end. */
uint64_t samplesToArrive (LinearRamp& ramp, float end)
{
    // The guard stops after 1000 blocks, and a ramp that never lands then returns 64000 instead of
    // looping forever.
    constexpr uint64_t block = 64;
    uint64_t rendered = 0;

    for (int guard = 0; guard < 1000; ++guard)
    {
        bool changed = false;
        const auto* samples = ramp.render (block, changed);

        // Uses exact equality; the count returned is the index of the first sample that holds end,
        // for example 881 with a ramp length of 881.
        for (uint64_t i = 0; i < block; ++i)
            if (samples[i] == end)
                return rendered + i;

        rendered += block;
    }

    return rendered;
}
} // namespace

TEST (DSPKernel, StartsWithTheDocumentedDefaults)
{
    TestKernel kernel;
    EXPECT_EQ (kernel.sampleRate, 44100.0);
    EXPECT_EQ (kernel.numChannels, 2);
    // 881 is rampLengthForSampleRate (44100), as the next test shows.
    EXPECT_EQ (kernel.rampLength.load(), 881u);
    EXPECT_EQ (kernel.tempo, 120.0);
    EXPECT_EQ (kernel.timeSignatureNumerator, 4.0);
    EXPECT_EQ (kernel.timeSignatureDenominator, 4);
    EXPECT_FALSE (kernel.reservedFlag1);
    EXPECT_FALSE (kernel.reservedFlag2);
    EXPECT_EQ (kernel.outputChannels, nullptr);
    EXPECT_FALSE (kernel.editorOpen.load());
    EXPECT_TRUE (kernel.parametersAttached);
    EXPECT_FALSE (kernel.defaultsApplied);
    EXPECT_FALSE (kernel.resetPending.load());
    EXPECT_EQ (kernel.getLatencySamples(), 0);
}

TEST (DSPKernel, RampLengthIsTheSingleFloatFiftiethOfASecondRoundedDown)
{
    // Each length is one below rate/50: 44100/50 is 882 but 881 is expected, and 22050/50 is 441
    // but 440 is expected. This fits a single-precision fiftieth that lies just under 0.02,
    // rounded down.
    const std::vector<std::pair<double, uint64_t>> cases{ { 22050.0, 440 }, { 44100.0, 881 }, { 48000.0, 959 }, { 96000.0, 1919 }, { 192000.0, 3839 } };

    for (const auto& [rate, length] : cases)
        EXPECT_EQ (DSPKernel::rampLengthForSampleRate (rate), length) << rate;
}

TEST (DSPKernel, AttachingSizesTheReadOutsToTheList)
{
    TestKernel kernel;
    // Both arrays span every index, not only the listed ones, so any ParameterIndex can be looked
    // up directly.
    ASSERT_EQ (kernel.displayValues.size(), static_cast<size_t> (numParameterIndices));
    ASSERT_EQ (kernel.modulatedFlags.size(), static_cast<size_t> (numParameterIndices));

    for (size_t i = 0; i < kernel.modulatedFlags.size(); ++i)
    {
        ASSERT_NE (kernel.modulatedFlags[i], nullptr);
        EXPECT_FALSE (kernel.modulatedFlags[i]->load());
    }

    EXPECT_NE (kernel.displayValues[ParameterIndex::DryWet], nullptr);
    // RealTime was added with 0 as its last argument and gets no read-out, while DryWet, added
    // with 1, gets one.
    EXPECT_EQ (kernel.displayValues[ParameterIndex::RealTime], nullptr);
    EXPECT_EQ (kernel.displayValues[ParameterIndex::Scale], nullptr) << "empty slots get no read-out";
    ASSERT_NE (kernel.displayValues[ParameterIndex::MidiLEDs], nullptr);

    for (int led = 0; led < 8; ++led)
        EXPECT_EQ (kernel.displayValues[ParameterIndex::MidiLEDs][led].load(), 0.0f);

    auto* list = kernel.parameterList.get();
    kernel.attachParameterList (std::make_unique<TestParameterList>());
    EXPECT_EQ (kernel.parameterList.get(), list) << "a second list is refused";
}

TEST (DSPKernel, DestinationSelectorsBindByMappedNameInHostOrder)
{
    TestKernel kernel;
    const auto selector = ParameterIndex::Lfo1Destination1;
    // "None" (0) and "Nowhere" (3) map to no parameter, and 9 lies beyond the four entries.
    EXPECT_EQ (kernel.getDestinationParameter (selector, 0), nullptr);
    ASSERT_NE (kernel.getDestinationParameter (selector, 1), nullptr);
    EXPECT_EQ (kernel.getDestinationParameter (selector, 1)->id, "DryWet");
    EXPECT_EQ (kernel.getDestinationParameter (selector, 2)->id, "Voice1Note");
    EXPECT_EQ (kernel.getDestinationParameter (selector, 3), nullptr);
    EXPECT_EQ (kernel.getDestinationParameter (selector, 9), nullptr);
    EXPECT_EQ (testDestinations()[1].parameter, nullptr) << "a shared list is never written";

    const auto& p = *kernel.parameterList->getParameter (selector);
    EXPECT_EQ (p.labels, (std::vector<std::string>{ "None", "Mix", "Voice1Note", "Nowhere" }));
    EXPECT_EQ (p.maxValue, 3.0f);
    EXPECT_EQ (p.flags, 10);
    EXPECT_TRUE (p.isImmediate());
}

TEST (DSPKernel, RampedParametersAreClampedSteppedAndScaled)
{
    struct Case
    {
        const char* name;
        int index;
        float value;
        float target;
        float userValue;
    };

    // Target is what the ramp carries and userValue is what getParameterValue reports. For
    // MidiFilter, 440 ramps as note 69 but reads back as 440; 60.6 becomes 61 in both.
    const std::vector<Case> cases{
        { "percent inside the range", ParameterIndex::DryWet, 40, 40, 40 },
        { "percent above the range", ParameterIndex::DryWet, 150, 100, 100 },
        { "percent below the range", ParameterIndex::DryWet, -5, 0, 0 },
        { "not a number takes the default", ParameterIndex::DryWet, notANumber, 100, 100 },
        { "milliseconds go to seconds", ParameterIndex::QuantizeSpeed, 20, 0.02f, 20 },
        { "integer rounds its target", ParameterIndex::Voice1Note, 60.6f, 61, 61 },
        { "integer clamps at its top", ParameterIndex::Voice1Note, 99, 84, 84 },
        { "frequency ramps in notes", ParameterIndex::MidiFilter, 440, 69, 440 },
        { "frequency clamps to its top note", ParameterIndex::MidiFilter, 50000, frequencyToNote (20000), 20000 },
    };

    for (const auto& c : cases)
    {
        // A fresh kernel for each case keeps earlier settings from leaking into the next case.
        TestKernel kernel;
        kernel.setParameter (c.index, c.value, 0);
        EXPECT_NEAR (kernel.settledTarget (c.index), c.target, 1.0e-3f) << c.name;
        // The relative part scales with the value, and the absolute part keeps a zero expectation
        // comparable.
        EXPECT_NEAR (kernel.getParameterValue (c.index), c.userValue, c.userValue * 1.0e-4f + 1.0e-5f) << c.name;
        EXPECT_TRUE (kernel.changes.empty()) << c.name << ": ramped parameters do not react";
    }
}

TEST (DSPKernel, ChoiceParametersStoreThePositionAndRampToTheChoiceValue)
{
    struct Case
    {
        float value;
        float position;
        float target;
    };

    // 2.6 stays stored as 2.6 but ramps to the choice at 3, which is 1; -1 clamps to position 0,
    // and 9 clamps to position 3.
    for (const auto& c : { Case{ 2.6f, 2.6f, 1.0f }, Case{ -1.0f, 0.0f, 0.0f }, Case{ 1.2f, 1.2f, 0.25f }, Case{ 9.0f, 3.0f, 1.0f } })
    {
        TestKernel kernel;
        kernel.setParameter (ParameterIndex::SequencerStepsPerBeat, c.value, 0);
        EXPECT_FLOAT_EQ (kernel.getParameterValue (ParameterIndex::SequencerStepsPerBeat), c.position) << c.value;
        EXPECT_FLOAT_EQ (kernel.settledTarget (ParameterIndex::SequencerStepsPerBeat), c.target) << c.value;
    }

    TestKernel kernel;
    kernel.setParameter (ParameterIndex::Lfo1SyncRate, 2.0f, 0);
    // Position 2 picks the third rate, 1/4.
    EXPECT_FLOAT_EQ (kernel.settledTarget (ParameterIndex::Lfo1SyncRate), 0.25f) << "a ramped sync rate ramps between rate values";
}

TEST (DSPKernel, RampsLastAtLeastTheKernelsRampLength)
{
    struct Case
    {
        int64_t asked;
        uint64_t kernelLength;
        uint64_t expected;
    };

    // The ramp lasts the longer of the asked length and rampLength: 10 gives 881 and 2000 gives
    // 2000, while zero and negative lengths fall back to the kernel's length.
    for (const auto& c : { Case{ 10, 881, 881 }, Case{ 0, 959, 959 }, Case{ 2000, 881, 2000 }, Case{ -5, 881, 881 } })
    {
        TestKernel kernel;
        kernel.prepare (2, 44100.0);
        // Set after prepare, so a case can use a length other than the 881 that 44100 gives.
        kernel.rampLength = c.kernelLength;
        kernel.setParameter (ParameterIndex::DryWet, 50, c.asked);
        EXPECT_EQ (samplesToArrive (kernel.rampOf (ParameterIndex::DryWet), 50.0f), c.expected) << c.asked;
    }
}

TEST (DSPKernel, ImmediateParametersReactAtOnceWithTheStoredValue)
{
    struct Case
    {
        const char* name;
        int index;
        float value;
        float stored;
        float reported;
    };

    // 2.6 steps to 3 and 40 clamps to 5 before the reaction; Lfo2SyncRate stores position 3 but
    // reacts with 3/16, and 12 clamps to position 3.
    const std::vector<Case> cases{
        { "on/off", ParameterIndex::RealTime, 1, 1, 1 },
        { "on/off above its range", ParameterIndex::RealTime, 7, 1, 1 },
        { "integer is stepped", ParameterIndex::Lfo1Waveform, 2.6f, 3, 3 },
        { "integer is clamped before its reaction", ParameterIndex::Lfo1Waveform, 40, 5, 5 },
        { "not a number takes the default", ParameterIndex::Lfo1Waveform, notANumber, 0, 0 },
        { "a sync rate reports its rate value", ParameterIndex::Lfo2SyncRate, 3, 3, 3.0f / 16.0f },
        { "a sync rate past its list reports the last rate", ParameterIndex::Lfo2SyncRate, 12, 3, 3.0f / 16.0f },
        { "a destination selector", ParameterIndex::Lfo1Destination1, 2, 2, 2 },
    };

    for (const auto& c : cases)
    {
        TestKernel kernel;
        kernel.setParameter (c.index, c.value, 0);
        // Each set brings exactly one reaction.
        ASSERT_EQ (kernel.changes.size(), 1u) << c.name;
        EXPECT_EQ (kernel.changes[0].first, c.index) << c.name;
        EXPECT_FLOAT_EQ (kernel.changes[0].second, c.reported) << c.name;
        EXPECT_FLOAT_EQ (kernel.getParameterValue (c.index), c.stored) << c.name;
    }
}

TEST (DSPKernel, IndicesOfNoHostParameterAreIgnored)
{
    TestKernel kernel;

    // Callers only pass indices taken from the list: a build with assertions stops on any
    // other, a release build ignores it.
    for (const auto index : { -1, numParameterIndices, static_cast<int> (ParameterIndex::Scale), static_cast<int> (ParameterIndex::Voice1Meter) })
    {
#if JUCE_DEBUG
        EXPECT_DEATH (kernel.setParameter (index, 1.0f, 0), "");
#else
        kernel.setParameter (index, 1.0f, 0);
#endif
        // Reading an index with no host parameter gives 0.
        EXPECT_EQ (kernel.getParameterValue (index), 0.0f);
    }

    EXPECT_TRUE (kernel.changes.empty());
}

TEST (DSPKernel, ProcessRunsAPendingResetOnceAndReaimsRampsOnBusZero)
{
    TestKernel kernel;
    kernel.prepare (2, 44100.0);
    // The list's ramp length (4), not the kernel's, governs the re-aiming inside process.
    kernel.parameterList->rampLength = 4;
    kernel.resetPending = true;
    // The pending reset runs even on bus 3, and only once over the two calls.
    kernel.process (16, 0, 3);
    kernel.process (16, 0, 3);
    EXPECT_EQ (kernel.resets, 1);
    EXPECT_FALSE (kernel.resetPending.load());

    auto& ramp = kernel.rampOf (ParameterIndex::DryWet);
    // Posting alone does not move the ramp; only a process call on bus 0 re-aims it.
    ramp.postTarget (20.0f);
    kernel.process (16, 0, 1);
    bool changed = false;
    EXPECT_EQ (ramp.render (1, changed)[0], 0.0f) << "other buses leave the ramps alone";

    kernel.process (16, 0, 0);
    // Going from 0 to 20 over 4 samples gives 0, 5, 10, 15 and 20, so samples[2] is 10 and
    // samples[4] is 20.
    const auto* samples = ramp.render (5, changed);
    EXPECT_FLOAT_EQ (samples[2], 10.0f);
    EXPECT_FLOAT_EQ (samples[4], 20.0f) << "re-aimed over the list's ramp length";
}

TEST (DSPKernel, RandomValuesSkipExclusionsAndRespectEachKind)
{
    TestKernel kernel;
    const auto values = kernel.drawRandomValues();
    EXPECT_TRUE (kernel.resetPending.load());

    const auto& hosts = kernel.parameterList->hostParameters;
    ASSERT_EQ (values.size(), hosts.size() - 2);
    std::set<int> seen;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& p = *values[i].parameter;
        const auto v = values[i].value;
        seen.insert (p.index);
        EXPECT_EQ (kernel.drawnBefore[i], i) << "each reshaping sees the values drawn before it";
        EXPECT_GE (v, p.minValue) << p.id;
        EXPECT_LE (v, p.maxValue) << p.id;

        if (p.type == ParameterType::integer)
        {
            EXPECT_EQ (v, std::round (v)) << p.id;
        }
    }

    EXPECT_EQ (seen.count (ParameterIndex::RealTime), 0u);
    EXPECT_EQ (seen.count (ParameterIndex::Lfo1Destination1), 0u);
    // With the exclusions removed, host order starts DryWet, QuantizeSpeed, Voice1Note,
    // MidiFilter, so entry 2 is Voice1Note (48) and entry 3 is MidiFilter.
    EXPECT_EQ (values[3].parameter->index, ParameterIndex::MidiFilter) << "host order";
    EXPECT_EQ (values[2].value, 48.0f) << "the kernel's reshaping is returned";

    // drawRandomValues set resetPending, so the next process call runs reset once.
    kernel.process (8, 0, 0);
    EXPECT_EQ (kernel.resets, 1);
}

TEST (DSPKernel, RandomOnOffValuesAreZeroOrOne)
{
    struct OnOffKernel final : DSPKernel
    {
        OnOffKernel()
        {
            auto list = std::make_unique<TestParameterList>();
            list->addFromSpec (ParameterIndex::ArpState, "ArpState", makeSpec (ParameterType::onOff, 0, 1, immediateFlag), 0, 0);
            attachParameterList (std::move (list));
        }

        void reset (int, int, int) override {}
        void parameterChanged (int, float) override {}
    } kernel;

    std::set<float> drawn;

    // Over 200 draws, both 0 and 1 are expected to appear, and nothing in between.
    for (int i = 0; i < 200; ++i)
        drawn.insert (kernel.drawRandomValues().at (0).value);

    EXPECT_EQ (drawn, (std::set<float>{ 0.0f, 1.0f }));
}

class DisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only these five get buffers; RealTime is in modulatedList but has none.
        buffers.allocateCopies ({ { ParameterIndex::DryWet, false },
                                  { ParameterIndex::QuantizeSpeed, false },
                                  { ParameterIndex::SequencerStepsPerBeat, false },
                                  { ParameterIndex::Lfo1TimeShape, false },
                                  { ParameterIndex::Voice1Note, true } });
        kernel.prepare (2, 44100.0);
        // Read-outs are written for an editor that is open.
        kernel.editorOpen = true;
    }

    float readOut (int index) const { return kernel.displayValues[static_cast<size_t> (index)][0].load(); }
    bool modulated (int index) const { return kernel.modulatedFlags[static_cast<size_t> (index)]->load(); }

    void render (const std::vector<std::pair<int, float>>& settings)
    {
        for (const auto& [index, value] : settings)
            kernel.setParameter (index, value, 0);

        // Completing every ramp first means the 8 rendered samples hold the values just set,
        // whatever the ramp's progress.
        for (auto* p : kernel.parameterList->hostParameters)
            if (p->smoother->ramp != nullptr)
                p->smoother->ramp->complete();

        buffers.renderRamps (*kernel.parameterList, 8);
    }

    const std::vector<ModulatedParameter> modulatedList{ { ParameterIndex::DryWet, false },
                                                         { ParameterIndex::QuantizeSpeed, false },
                                                         { ParameterIndex::SequencerStepsPerBeat, false },
                                                         { ParameterIndex::Lfo1TimeShape, false },
                                                         { ParameterIndex::Voice1Note, true },
                                                         { ParameterIndex::RealTime, false } };
    TestKernel kernel;
    ParameterBufferList buffers;
};

TEST_F (DisplayFixture, ReadOutsAreWrittenOnlyWhileTheEditorIsOpen)
{
    render ({ { ParameterIndex::DryWet, 25 } });
    kernel.editorOpen = false;
    // With the editor closed, nothing is written, so the read-out stays at its starting 0.
    kernel.publishDisplayValues (&buffers, modulatedList);
    EXPECT_EQ (readOut (ParameterIndex::DryWet), 0.0f);

    kernel.editorOpen = true;
    kernel.publishDisplayValues (&buffers, modulatedList);
    EXPECT_FLOAT_EQ (readOut (ParameterIndex::DryWet), 0.25f);
}

TEST_F (DisplayFixture, ReadOutsAreNormalisedInEachParametersOwnWay)
{
    render ({ { ParameterIndex::DryWet, 25 },
              { ParameterIndex::QuantizeSpeed, 25 },
              { ParameterIndex::SequencerStepsPerBeat, 2 },
              { ParameterIndex::Lfo1TimeShape, -0.5f },
              { ParameterIndex::Voice1Note, 72 } });

    // The shown part's copy carries modulation that the other copies do not.
    buffers.displayCopyIndex = 4;
    // 84 is the top of 36..84, so it reads as (84 − 36) / 48 = 1; copy 0's DryWet of 50 out of 100
    // reads 0.5 in place of the 25 that was set.
    buffers.getBuffer (4, ParameterIndex::Voice1Note)[0] = 84.0f;
    buffers.getBuffer (0, ParameterIndex::DryWet)[0] = 50.0f;

    kernel.publishDisplayValues (&buffers, modulatedList);
    EXPECT_FLOAT_EQ (readOut (ParameterIndex::DryWet), 0.5f) << "the modulated copy is shown";
    EXPECT_NEAR (readOut (ParameterIndex::QuantizeSpeed), 0.5f, 1.0e-5f) << "through the curve";
    EXPECT_FLOAT_EQ (readOut (ParameterIndex::SequencerStepsPerBeat), 2.0f / 3.0f) << "as a position";
    EXPECT_FLOAT_EQ (readOut (ParameterIndex::Lfo1TimeShape), -0.5f) << "unnormalised";
    EXPECT_FLOAT_EQ (readOut (ParameterIndex::Voice1Note), 1.0f) << "the current part's copy";
}

TEST_F (DisplayFixture, ModulatedFlagsFollowTheChosenDestinations)
{
    render ({ { ParameterIndex::Lfo1Destination1, 1 } });
    // Set beforehand to check that publishing clears a flag that no destination names.
    kernel.modulatedFlags[ParameterIndex::QuantizeSpeed]->store (true);
    kernel.publishDisplayValues (&buffers, modulatedList);

    EXPECT_TRUE (modulated (ParameterIndex::DryWet)) << "chosen through the mapped name";
    EXPECT_TRUE (modulated (ParameterIndex::Lfo1TimeShape)) << "always shown as modulated";
    EXPECT_FALSE (modulated (ParameterIndex::QuantizeSpeed)) << "cleared when no destination names it";
    EXPECT_FALSE (modulated (ParameterIndex::Voice1Note));

    kernel.setParameter (ParameterIndex::Lfo1Destination1, 2, 0);
    kernel.publishDisplayValues (&buffers, modulatedList);
    EXPECT_FALSE (modulated (ParameterIndex::DryWet));
    EXPECT_TRUE (modulated (ParameterIndex::Voice1Note));

    kernel.setParameter (ParameterIndex::Lfo1Destination1, 3, 0);
    kernel.publishDisplayValues (&buffers, modulatedList);
    EXPECT_FALSE (modulated (ParameterIndex::Voice1Note)) << "an unbound destination marks nothing";
}

TEST (RandomSource, DrawsZeroTo32767Repeatably)
{
    // The same seed gives the same sequence, and 100000 draws are expected to reach both 0 and
    // maxValue.
    RandomSource first (42), second (42);
    int lowest = RandomSource::maxValue;
    int highest = 0;

    for (int i = 0; i < 100000; ++i)
    {
        const auto value = first.next();
        ASSERT_EQ (value, second.next());
        lowest = std::min (lowest, value);
        highest = std::max (highest, value);
    }

    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, RandomSource::maxValue);

    // Reseeding with the same value restarts the sequence.
    first.seed (7);
    const auto again = first.next();
    first.seed (7);
    EXPECT_EQ (first.next(), again);
}

TEST (RandomSource, ThreadsDrawingTogetherEachGetDistinctSteps)
{
    // Each draw advances the one state exactly once, so two threads together walk the
    // same sequence as one thread alone, split between them.
    constexpr int drawsPerThread = 20000;
    RandomSource shared (3), alone (3);
    std::multiset<int> together;
    std::vector<int> a, b;

    std::thread first ([&]
                       { for (int i = 0; i < drawsPerThread; ++i) a.push_back (shared.next()); });
    std::thread second ([&]
                        { for (int i = 0; i < drawsPerThread; ++i) b.push_back (shared.next()); });
    first.join();
    second.join();

    together.insert (a.begin(), a.end());
    together.insert (b.begin(), b.end());
    std::multiset<int> expected;

    // Comparing multisets ignores how the two threads interleaved; only the values drawn, one per
    // step, have to match.
    for (int i = 0; i < 2 * drawsPerThread; ++i)
        expected.insert (alone.next());

    EXPECT_EQ (together, expected);
}

/*
 * Declares two test-only MIDI kernels, each holding only the parameters one group of container
 * tests binds, and wraps each one in a MidiProcessor with a stereo input, a stereo main output, a
 * preset manager over the factory archive, and no editor. Each kernel builds a TestParameterList
 * in its constructor, one entry per enum index, and hands it over with attachParameterList. Its
 * reset and parameterChanged overrides do nothing. The two fixtures run containers over their
 * processor, and on teardown they set every ranged parameter back to its default before the base's
 * teardown, so values set in one test don't carry into the next. EffectViewTest adds helpers that
 * write a kernel read-out and gather entries by index.
 */
#pragma once

#include "../../core/TestParameterList.h"
#include "ContainerTestSupport.h"

#include "core/plugin/MidiProcessor.h"
#include "presets/FactoryResources.h"

/** A MIDI kernel over the parameters the periphery controls expect and nothing else: two
    pad axes of different ranges, a hold switch, a frequency in Hz and three parameters of a
    mutable control. */
class PeripheryKernel final : public MidiKernel
{
public:
    // Each enumerator is the index its parameter is registered under, and the constructor adds
    // them in this same order: first the seven pad and mutable entries, then the effect-view
    // block, then padTrigger.
    enum Index : int
    {
        padX = 0,
        padDepth,
        padHold,
        phaserFrequency,
        mutableLevel,
        mutableScale,
        mutableSpread,
        // The effect views': two filters, a frequency pair, a step, two thresholds and a
        // waveshaper's two drag parameters.
        lowPassFrequency,
        lowPassResonance,
        lowPassOn,
        highPassFrequency,
        highPassResonance,
        highPassOn,
        bandLow,
        bandHigh,
        stepValue,
        lowerThreshold,
        upperThreshold,
        shaperDrive,
        shaperBias,
        // A continuous hold, as automation may leave one between off and on.
        padTrigger
    };

    // Defaults are in plain units inside each spec's range: for example PhaserFrequency starts at
    // 1000 within 20 to 20000, and PadDepth starts at 0 within -24 to 24.
    PeripheryKernel()
    {
        auto list = std::make_unique<TestParameterList>();
        list->addFromSpec (padX, "PadX", makeSpec (ParameterType::percent, 0.0f, 100.0f), 0.0f, 1);
        list->addFromSpec (padDepth, "PadDepth", makeSpec (ParameterType::plain, -24.0f, 24.0f), 0.0f, 1);
        // An on/off spec carrying immediateFlag that defaults to on; the filter switches further
        // down use the same setup.
        list->addFromSpec (padHold, "PadHold", makeSpec (ParameterType::onOff, 0.0f, 1.0f, immediateFlag), 1.0f, 0);
        list->addFromSpec (phaserFrequency, "PhaserFrequency", makeSpec (ParameterType::frequency, 20.0f, 20000.0f), 1000.0f, 1);
        list->addFromSpec (mutableLevel, "MutableLevel", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.5f, 1);
        list->addFromSpec (mutableScale, "MutableScale", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        list->addFromSpec (mutableSpread, "MutableSpread", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        // Fills indices lowPassFrequency through shaperBias, which sit between mutableSpread and
        // padTrigger in the enum.
        addEffectViewParameters (*list);
        // Added last because padTrigger is the last enumerator. It is a plain 0 to 1 value, not an
        // on/off spec, so a test can leave it between the two states.
        list->addFromSpec (padTrigger, "PadTrigger", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        attachParameterList (std::move (list));
    }

    // Static and takes the list as an argument, so any TestParameterList can be given these
    // thirteen effect-view entries, lowPassFrequency through shaperBias.
    static void addEffectViewParameters (TestParameterList& list)
    {
        list.addFromSpec (lowPassFrequency, "LowPassFrequency", makeSpec (ParameterType::frequency, 20.0f, 30000.0f), 1000.0f, 1);
        list.addFromSpec (lowPassResonance, "LowPassResonance", makeSpec (ParameterType::plain, -12.0f, 30.0f), 0.0f, 1);
        list.addFromSpec (lowPassOn, "LowPassOn", makeSpec (ParameterType::onOff, 0.0f, 1.0f, immediateFlag), 1.0f, 0);
        list.addFromSpec (highPassFrequency, "HighPassFrequency", makeSpec (ParameterType::frequency, 20.0f, 30000.0f), 100.0f, 1);
        list.addFromSpec (highPassResonance, "HighPassResonance", makeSpec (ParameterType::plain, -12.0f, 30.0f), 0.0f, 1);
        list.addFromSpec (highPassOn, "HighPassOn", makeSpec (ParameterType::onOff, 0.0f, 1.0f, immediateFlag), 1.0f, 0);
        list.addFromSpec (bandLow, "BandLow", makeSpec (ParameterType::frequency, 20.0f, 20000.0f), 200.0f, 0);
        list.addFromSpec (bandHigh, "BandHigh", makeSpec (ParameterType::frequency, 20.0f, 20000.0f), 2000.0f, 0);
        list.addFromSpec (stepValue, "StepValue", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 0);
        // The two thresholds share the -60 to 0 range, and the lower one defaults below the upper
        // one (-40 against -20).
        list.addFromSpec (lowerThreshold, "LowerThreshold", makeSpec (ParameterType::plain, -60.0f, 0.0f), -40.0f, 2);
        list.addFromSpec (upperThreshold, "UpperThreshold", makeSpec (ParameterType::plain, -60.0f, 0.0f), -20.0f, 0);
        list.addFromSpec (shaperDrive, "ShaperDrive", makeSpec (ParameterType::plain, -100.0f, 100.0f), 0.0f, 1);
        list.addFromSpec (shaperBias, "ShaperBias", makeSpec (ParameterType::plain, -100.0f, 100.0f), 0.0f, 1);
    }

    // No-op overrides: the tests only need the parameters, not any processing in the kernel.
    void reset (int, int, int) override {}
    void parameterChanged (int, float) override {}
};

/** A MIDI processor over the periphery kernel, with a main output only. */
class PeripheryProcessor final : public MidiProcessor
{
public:
    // The kernel is built here and handed to the base. The presets come from the factory archive's
    // data and size, and both stereo buses are enabled by default.
    PeripheryProcessor()
        : MidiProcessor (std::make_unique<PeripheryKernel>(),
                         "periphery",
                         std::make_unique<PresetManager> ("ptprs", FactoryResources::presetArchiveData(), FactoryResources::presetArchiveSize(), "Default", std::make_unique<PresetParser>()),
                         BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Main Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool hasAudioOutput() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

/** Containers over the periphery processor, in the editor stand-in. */
class PeripheryTest : public ContainerTestOn<PeripheryProcessor>
{
protected:
    /** Every parameter back at its default, then the base's reset. */
    void TearDown() override
    {
        // Only RangedAudioParameter instances have a default to return to. getDefaultValue is
        // normalised, and setValueNotifyingHost takes a normalised value, so the two match without
        // conversion.
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

        ContainerTestOn<PeripheryProcessor>::TearDown();
    }
};

/** A MIDI kernel over what the effect-view containers bind: two filters of four roles and
    a third frequency and "Res" level, a pad's depth and hold, a sample view's eight
    parameters, read-outs of 0 to 6 floats, sixteen steps and three bands' thresholds. */
class EffectViewKernel final : public MidiKernel
{
public:
    // With the entries in order, cutoff is 0, the read-outs take 20 to 24, firstStep is 25,
    // firstThreshold is 41 and entryCount is 47. The read-out names give their float counts, which
    // is why 1 and 3 are skipped.
    enum Index : int
    {
        cutoff = 0,
        cutoffRes,
        cutoffGain,
        cutoffOn,
        lowCut,
        lowCutRes,
        lowCutGain,
        lowCutOn,
        thirdFrequency,
        thirdRes,
        depth,
        holdLevel,
        sampleReverse,
        sampleGain,
        cursor1,
        cursor2,
        cursor3,
        sampleMode,
        sampleSwitch,
        sampleAmount,
        readout0,
        readout2,
        readout4,
        readout5,
        readout6,
        firstStep,
        firstThreshold = firstStep + 16,
        entryCount = firstThreshold + 6
    };

    // These two counts must stay equal to the 16 and 6 in the enum offsets above, or the loops
    // below would register entries past firstThreshold or entryCount.
    static constexpr int stepCount = 16;
    static constexpr int thresholdCount = 6;

    EffectViewKernel()
    {
        auto list = std::make_unique<TestParameterList>();
        // Shared specs, reused by every entry of that kind below.
        const auto frequency = makeSpec (ParameterType::frequency, 20.0f, 20000.0f);
        const auto level = makeSpec (ParameterType::level, -24.0f, 24.0f);
        const auto onOff = makeSpec (ParameterType::onOff, 0.0f, 1.0f, immediateFlag);
        const auto percent = makeSpec (ParameterType::percent, 0.0f, 100.0f);
        list->addFromSpec (cutoff, "Cutoff", frequency, 1000.0f, 1);
        list->addFromSpec (cutoffRes, "CutoffRes", level, 0.0f, 1);
        list->addFromSpec (cutoffGain, "CutoffGain", level, 0.0f, 1);
        list->addFromSpec (cutoffOn, "CutoffOn", onOff, 1.0f, 0);
        list->addFromSpec (lowCut, "LowCut", frequency, 100.0f, 1);
        list->addFromSpec (lowCutRes, "LowCutRes", level, 0.0f, 1);
        list->addFromSpec (lowCutGain, "LowCutGain", level, 0.0f, 1);
        list->addFromSpec (lowCutOn, "LowCutOn", onOff, 1.0f, 0);
        list->addFromSpec (thirdFrequency, "ThirdFrequency", frequency, 5000.0f, 1);
        list->addFromSpec (thirdRes, "ThirdRes", level, 0.0f, 1);
        list->addFromSpec (depth, "Depth", percent, 0.0f, 1);
        list->addFromSpec (holdLevel, "HoldLevel", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 0);
        list->addFromSpec (sampleReverse, "SampleReverse", onOff, 0.0f, 0);
        list->addFromSpec (sampleGain, "SampleGain", makeSpec (ParameterType::level, -60.0f, 12.0f), 0.0f, 0);
        list->addFromSpec (cursor1, "Cursor1", percent, 0.0f, 0);
        list->addFromSpec (cursor2, "Cursor2", percent, 50.0f, 0);
        list->addFromSpec (cursor3, "Cursor3", percent, 100.0f, 0);
        // An integer choice from 0 to 2 that defaults to the middle value, 1.
        list->addFromSpec (sampleMode, "SampleMode", makeSpec (ParameterType::integer, 0.0f, 2.0f), 1.0f, 0);
        list->addFromSpec (sampleSwitch, "SampleSwitch", onOff, 0.0f, 0);
        list->addFromSpec (sampleAmount, "SampleAmount", percent, 40.0f, 0);
        // Read-out entries: the last argument is the number of read-out floats, matching the digit
        // in each name.
        list->addDisplayEntry (readout0, "Readout0", 0);
        list->addDisplayEntry (readout2, "Readout2", 2);
        list->addDisplayEntry (readout4, "Readout4", 4);
        list->addDisplayEntry (readout5, "Readout5", 5);
        list->addDisplayEntry (readout6, "Readout6", 6);

        // Registers Step1 to Step16 at firstStep + 0 to firstStep + 15; the names are 1-based
        // while i starts at 0.
        for (int i = 0; i < stepCount; ++i)
            list->addFromSpec (firstStep + i, "Step" + std::to_string (i + 1), makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 0);

        // Defaults alternate by i: even i gets -40 and odd i gets -20, so Threshold1/Threshold2,
        // Threshold3/Threshold4 and Threshold5/Threshold6 each form a lower/upper pair.
        for (int i = 0; i < thresholdCount; ++i)
            list->addFromSpec (firstThreshold + i, "Threshold" + std::to_string (i + 1), makeSpec (ParameterType::plain, -60.0f, 0.0f), i % 2 == 0 ? -40.0f : -20.0f, 0);

        attachParameterList (std::move (list));
    }

    void reset (int, int, int) override {}
    void parameterChanged (int, float) override {}
};

/** A MIDI processor over the effect-view kernel, with a main output only. */
class EffectViewProcessor final : public MidiProcessor
{
public:
    EffectViewProcessor()
        : MidiProcessor (std::make_unique<EffectViewKernel>(),
                         "effectviews",
                         std::make_unique<PresetManager> ("etprs", FactoryResources::presetArchiveData(), FactoryResources::presetArchiveSize(), "Default", std::make_unique<PresetParser>()),
                         BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Main Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool hasAudioOutput() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

/** Effect-view containers over their processor, in the editor stand-in. */
class EffectViewTest : public ContainerTestOn<EffectViewProcessor>
{
protected:
    void TearDown() override
    {
        // The same reset to defaults as in PeripheryTest, so every test starts from the kernel's
        // defaults.
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

        ContainerTestOn<EffectViewProcessor>::TearDown();
    }

    /** The kernel's read-out k of index, for a test to write. */
    static std::atomic<float>& readOutAt (int index, size_t k) { return processor->kernel->displayValues[static_cast<size_t> (index)][k]; }

    // Returns the entries in the order the indices are given, repeating one if its index repeats.
    static std::vector<ParameterBase*> entriesAt (std::initializer_list<int> indices)
    {
        std::vector<ParameterBase*> result;

        for (auto i : indices)
            result.push_back (entryAt (i));

        return result;
    }
};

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

    PeripheryKernel()
    {
        auto list = std::make_unique<TestParameterList>();
        list->addFromSpec (padX, "PadX", makeSpec (ParameterType::percent, 0.0f, 100.0f), 0.0f, 1);
        list->addFromSpec (padDepth, "PadDepth", makeSpec (ParameterType::plain, -24.0f, 24.0f), 0.0f, 1);
        list->addFromSpec (padHold, "PadHold", makeSpec (ParameterType::onOff, 0.0f, 1.0f, immediateFlag), 1.0f, 0);
        list->addFromSpec (phaserFrequency, "PhaserFrequency", makeSpec (ParameterType::frequency, 20.0f, 20000.0f), 1000.0f, 1);
        list->addFromSpec (mutableLevel, "MutableLevel", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.5f, 1);
        list->addFromSpec (mutableScale, "MutableScale", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        list->addFromSpec (mutableSpread, "MutableSpread", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        addEffectViewParameters (*list);
        list->addFromSpec (padTrigger, "PadTrigger", makeSpec (ParameterType::plain, 0.0f, 1.0f), 0.0f, 1);
        attachParameterList (std::move (list));
    }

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
        list.addFromSpec (lowerThreshold, "LowerThreshold", makeSpec (ParameterType::plain, -60.0f, 0.0f), -40.0f, 2);
        list.addFromSpec (upperThreshold, "UpperThreshold", makeSpec (ParameterType::plain, -60.0f, 0.0f), -20.0f, 0);
        list.addFromSpec (shaperDrive, "ShaperDrive", makeSpec (ParameterType::plain, -100.0f, 100.0f), 0.0f, 1);
        list.addFromSpec (shaperBias, "ShaperBias", makeSpec (ParameterType::plain, -100.0f, 100.0f), 0.0f, 1);
    }

    void reset (int, int, int) override {}
    void parameterChanged (int, float) override {}
};

/** A MIDI processor over the periphery kernel, with a main output only. */
class PeripheryProcessor final : public MidiProcessor
{
public:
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
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

        ContainerTestOn<PeripheryProcessor>::TearDown();
    }
};

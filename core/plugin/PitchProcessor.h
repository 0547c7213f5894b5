#pragma once

#include "core/plugin/EffectProcessor.h"

/** The product: the pitch engine with its factory presets, the stereo input, the main
    output and thirteen auxiliary outputs. */
class PitchProcessor : public EffectProcessor
{
public:
    static constexpr const char* productIdentifierText = "vrnkhalvyn";
    static constexpr const char* presetExtension = "ptprs";
    static constexpr int numVoiceBuses = 4;
    static constexpr int numMidiVoiceBuses = 8;
    static constexpr int startPage = 2;

    PitchProcessor();
    ~PitchProcessor() override;

    static BusesProperties makeBusesProperties();

    bool supportsMPE() const override { return true; }
    bool hasPerformanceView() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
};

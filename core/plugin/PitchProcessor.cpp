/*
 * Builds the product processor from the pitch kernel, a preset manager over the factory archive,
 * and the bus layout, and opens its editor. The processor starts on startPage.
 */
#include "core/plugin/PitchProcessor.h"

#include "ui/editor/PitchEditor.h"

#include "engine/kernels/PitchDSPKernel.h"
#include "presets/FactoryResources.h"

namespace
{
// A helper, so the manager can be built inside the base initialiser. It uses the preset extension,
// the archive's bytes and size, the default name and a parser.
std::unique_ptr<PresetManager> makePresetManager()
{
    return std::make_unique<PresetManager> (PitchProcessor::presetExtension,
                                            FactoryResources::presetArchiveData(),
                                            FactoryResources::presetArchiveSize(),
                                            PluginProcessor::defaultPresetName,
                                            std::make_unique<PresetParser>());
}
} // namespace

PitchProcessor::PitchProcessor()
    : EffectProcessor (std::make_unique<PitchDSPKernel>(), productIdentifierText, makePresetManager(), makeBusesProperties())
{
    // Set once the base is built, since editorPage belongs to it.
    editorPage = startPage;
}

PitchProcessor::~PitchProcessor() = default;

juce::AudioProcessor::BusesProperties PitchProcessor::makeBusesProperties()
{
    const auto stereo = juce::AudioChannelSet::stereo();
    auto buses = BusesProperties()
                     .withInput ("Input", stereo, true)
                     .withOutput ("Main Output", stereo, true);

    for (int i = 1; i <= numVoiceBuses; ++i)
        buses = buses.withOutput ("Voice " + juce::String (i), stereo, true);

    for (int i = 1; i <= numMidiVoiceBuses; ++i)
        buses = buses.withOutput ("MIDI Voice " + juce::String (i), stereo, true);

    // Main output, 4 voice buses and 8 MIDI voice buses, plus this one, make 14 outputs.
    return buses.withOutput ("All MIDI Halvyn", stereo, true);
}

juce::AudioProcessorEditor* PitchProcessor::createEditor()
{
    return new PitchEditor (*this);
}

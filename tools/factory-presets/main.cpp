// Writes the factory preset files and the USER collection picture that resources/ holds.
// Each preset starts from the default state and changes only what makes it what it is;
// the files come from the product's own writer, so they read back exactly.
//
//     halvyn-factory-presets RESOURCES_FOLDER

#include "engine/parameters/PitchParameterList.h"
#include "presets/ParameterState.h"
#include "presets/PresetParser.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <utility>
#include <vector>

namespace
{
struct FactoryPreset
{
    const char* name;
    std::vector<juce::String> categories;
    std::vector<std::pair<const char*, float>> values;
};

// Positions of modulation destinations in the selectors' lists.
constexpr float toMidiFine = 3, toMidiFormant = 4, toMidiVolume = 5, toMidiFilter = 7;
constexpr float toVoice1Formant = 17, toVoice2Pitch = 23, toVoice1Pan = 22, toDryWet = 51;
// Harmony parts' correction bits (bit 0 is the MIDI-played parts).
constexpr float correctPart1 = 2, correctParts1And2 = 6, correctParts1To3 = 14, correctMidiParts = 1;

std::vector<FactoryPreset> factoryPresets()
{
    return {
        { "Hard Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 0 }, { "Scale", 0 } } },
        { "Natural Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 90 }, { "Scale", 1 } } },
        { "A Minor Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 35 }, { "Scale", 2 }, { "Key", 9 } } },
        { "Zero Latency Tune", { "tune", "utility" }, { { "RealTime", 1 }, { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 15 } } },
        { "Wide Double", { "double" }, { { "DryWet", 60 }, { "Voice1Pan", -0.7f }, { "Voice1Stereo", 40 }, { "Voice1Delay", 18 }, { "Voice1Formant", 0.3f }, { "Voice2State", 1 }, { "Voice2Pan", 0.7f }, { "Voice2Stereo", -40 }, { "Voice2Delay", 31 }, { "Voice2Formant", -0.3f } } },
        { "Tight Double", { "double" }, { { "DryWet", 50 }, { "Voice1Pan", -0.3f }, { "Voice1Delay", 9 }, { "Voice2State", 1 }, { "Voice2Pan", 0.3f }, { "Voice2Delay", 14 } } },
        { "Quad Stack", { "double" }, { { "DryWet", 50 }, { "Voice1Pan", -1 }, { "Voice1Delay", 12 }, { "Voice2State", 1 }, { "Voice2Pan", -0.4f }, { "Voice2Delay", 22 }, { "Voice3State", 1 }, { "Voice3Pan", 0.4f }, { "Voice3Delay", 17 }, { "Voice4State", 1 }, { "Voice4Pan", 1 }, { "Voice4Delay", 27 }, { "Voice4Formant", 0.5f } } },
        { "Octave up", { "harmonize" }, { { "Voice1Pitch", 12 } } },
        { "Octave Down", { "harmonize" }, { { "Voice1Pitch", -12 } } },
        { "Fifth Above", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 7 }, { "TuneCorrection", correctPart1 } } },
        { "Major Triad", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 4 }, { "Voice1Pan", -0.5f }, { "Voice2State", 1 }, { "Voice2Pitch", 7 }, { "Voice2Pan", 0.5f }, { "TuneCorrection", correctParts1And2 } } },
        { "Power Chord", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", -12 }, { "Voice2State", 1 }, { "Voice2Pitch", -5 }, { "Voice3State", 1 }, { "Voice3Pitch", 7 }, { "TuneCorrection", correctParts1To3 } } },
        { "Chipmunk", { "morph" }, { { "Voice1Pitch", 12 }, { "Voice1Formant", 12 } } },
        { "Giant", { "morph" }, { { "Voice1Pitch", -12 }, { "Voice1Formant", -8 } } },
        { "Robot Monotone", { "morph" }, { { "Voice1PitchShiftingMode", 1 }, { "Voice1Note", 48 } } },
        { "Formant Wobble", { "morph" }, { { "Lfo1State", 1 }, { "Lfo1FreeRate", 4 }, { "Lfo1Destination1", toVoice1Formant }, { "Lfo1Amount1", 60 } } },
        { "Dry Monitor", { "utility" }, { { "DryWet", 0 } } },
        { "Stereo Spread", { "utility" }, { { "Voice1Stereo", 120 }, { "DryWet", 50 } } },
        { "Auto Pan", { "utility" }, { { "Lfo1State", 1 }, { "Lfo1FreeRate", 0.5f }, { "Lfo1Destination1", toVoice1Pan }, { "Lfo1Amount1", 100 } } },
        { "Step Harmony", { "sequence", "harmonize" }, { { "DryWet", 50 }, { "Voice2State", 1 }, { "SequencerState", 1 }, { "SequencerLength", 8 }, { "SequencerStepsPerBeat", 6 }, { "SequencerDestination1", toVoice2Pitch }, { "SequencerAmount1", 100 }, { "SequencerStep01Value", 0.5f }, { "SequencerStep02Value", 0.667f }, { "SequencerStep03Value", 0.792f }, { "SequencerStep04Value", 0.667f }, { "SequencerStep05Value", 0.5f }, { "SequencerStep06Value", 0.25f }, { "SequencerStep07Value", 0.208f }, { "SequencerStep08Value", 0.25f } } },
        { "Gated Stutter", { "sequence" }, { { "SequencerState", 1 }, { "SequencerLength", 16 }, { "SequencerStepsPerBeat", 8 }, { "SequencerDestination1", toDryWet }, { "SequencerAmount1", -100 }, { "SequencerStep01Value", 0 }, { "SequencerStep02Value", 1 }, { "SequencerStep03Value", 0 }, { "SequencerStep04Value", 1 }, { "SequencerStep05Value", 0 }, { "SequencerStep06Value", 0 }, { "SequencerStep07Value", 1 }, { "SequencerStep08Value", 1 }, { "SequencerStep09Value", 0 }, { "SequencerStep10Value", 1 }, { "SequencerStep11Value", 0 }, { "SequencerStep12Value", 1 }, { "SequencerStep13Value", 0 }, { "SequencerStep14Value", 1 }, { "SequencerStep15Value", 1 }, { "SequencerStep16Value", 1 } } },
        { "MIDI Choir", { "midi" }, { { "Voice1State", 0 }, { "MidiPolyMode", 1 }, { "MidiAttack", 60 }, { "MidiRelease", 300 }, { "MidiStereo", 30 }, { "TuneCorrection", correctMidiParts } } },
        { "MIDI Arp Up", { "midi", "sequence" }, { { "ArpState", 1 }, { "ArpPlayMode", 1 }, { "ArpSyncMode", 1 }, { "ArpSyncRate", 3 }, { "ArpOctaveRange", 1 }, { "DryWet", 60 } } },
        { "Mono Glide Lead", { "midi" }, { { "Voice1State", 0 }, { "MidiPolyMode", 0 }, { "MidiGlide", 120 }, { "MidiFormant", -1 } } },
        { "MPE Pressure Swell", { "mpe", "midi" }, { { "Voice1State", 0 }, { "PressureDestination1", toMidiVolume }, { "PressureAmount1", 60 }, { "SlideDestination1", toMidiFormant }, { "SlideAmount1", 40 } } },
        { "MPE Slide Filter", { "mpe" }, { { "Voice1State", 0 }, { "SlideDestination1", toMidiFilter }, { "SlideAmount1", 80 }, { "PressureDestination1", toMidiFine }, { "PressureAmount1", 20 } } },
    };
}

bool writePresets (const juce::File& folder)
{
    const PitchParameterList parameters;
    PresetParser parser;
    folder.createDirectory();

    for (const auto& preset : factoryPresets())
    {
        auto state = ParameterState::makeDefault (parameters);

        for (const auto& [id, value] : preset.values)
        {
            if (! ParameterState::setValue (state, id, value))
            {
                std::cerr << preset.name << ": no parameter " << id << "\n";
                return false;
            }
        }

        const auto document = parser.writePreset (state, parameters, preset.categories);
        const auto file = folder.getChildFile (juce::String (preset.name) + ".ptprs");

        if (! file.replaceWithText (PresetFormat::toText (*document), false, false, nullptr))
            return false;
    }

    return true;
}

// A head and shoulders in the accent colour on the raised background.
bool writeUserPicture (const juce::File& file)
{
    constexpr int size = 480;
    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        juce::Graphics g (image);
        const auto bounds = juce::Rectangle<float> (0, 0, size, size);
        g.setColour (juce::Colour (0xff252525));
        g.fillRoundedRectangle (bounds.reduced (8), 48);
        g.setColour (juce::Colour (0xff00b8f8));
        g.fillEllipse (juce::Rectangle<float> (150, 150).withCentre ({ size * 0.5f, 175 }));
        juce::Path shoulders;
        shoulders.addRoundedRectangle (100, 275, 280, 150, 75, 75, true, true, false, false);
        g.fillPath (shoulders);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: halvyn-factory-presets RESOURCES_FOLDER\n";
        return 2;
    }

    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! writePresets (resources.getChildFile ("presets")) || ! writeUserPicture (resources.getChildFile ("UserPicture.png")))
    {
        std::cerr << "could not write the resources\n";
        return 1;
    }

    return 0;
}

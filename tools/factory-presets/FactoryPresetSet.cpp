#include "FactoryPresetSet.h"

#include "presets/ParameterState.h"
#include "presets/PresetParser.h"

namespace FactoryPresetSet
{
namespace
{
// Positions of modulation destinations in the selectors' lists; the first 52 are the same
// in every list, the LFO amounts only in the controllers' list.
constexpr float toMidiFine = 3, toMidiFormant = 4, toMidiVolume = 5, toMidiStereo = 6, toMidiFilter = 7;
constexpr float toVoice1Pitch = 14, toVoice1Fine = 16, toVoice1Formant = 17, toVoice1Filter = 20, toVoice1Pan = 22;
constexpr float toVoice2Pitch = 23, toVoice2Fine = 25, toDryWet = 51, toLfo1Amount1 = 57;
// Harmony parts' correction bits (bit 0 is the MIDI-played parts).
constexpr float correctPart1 = 2, correctParts1And2 = 6, correctParts1To3 = 14, correctParts1To4 = 30;
constexpr float correctMidiParts = 1, correctMidiPartsAndPart1 = 3;
// Positions of the scales and keys.
constexpr float chromatic = 0, major = 1, naturalMinor = 2, harmonicMinor = 3, minorPentatonic = 6;
constexpr float keyD = 2, keyE = 4, keyA = 9;
// Positions of arpeggiator patterns, rates and sequencer step lengths.
constexpr float arpUp = 1, arpTrance3 = 7, arpRandom = 13;
constexpr float arpSixteenth = 3, arpEighthTriplet = 4;
constexpr float stepEighth = 6, stepSixteenth = 8;
constexpr float flatten = 1, noteG2 = 43, noteD3 = 50;

// Every preset keeps the voice's level on a stereo and on a mono track, on lines high and low,
// speech and a line peaking at -1 dBFS, under chords held or struck on each note and a fast
// run: at most 4 dB above the voice over the whole line and its loudest quarter second, its
// peak at most 5 dB above the voice's (and under -1 dBFS from a voice at -6 dBFS), each half
// a decibel inside, and none more than 10 dB below it. Where parts stack over the voice their
// own volumes come down rather than the output gain, so that the voice itself keeps its
// level; presets made only of parts, or of one, set their output gain.
std::vector<Preset> makePresets()
{
    return {
        { "Hard Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 0 }, { "Scale", chromatic } } },
        { "Natural Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 90 }, { "Scale", major } } },
        { "A Minor Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 35 }, { "Scale", naturalMinor }, { "Key", keyA } } },
        { "Zero Latency Tune", { "tune", "utility" }, { { "RealTime", 1 }, { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 15 } } },
        // The sung line's C major pulled into other keys and scales: each moves other notes.
        { "E Major Tune", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 25 }, { "Scale", major }, { "Key", keyE } } },
        { "Harmonic Minor Snap", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 3 }, { "Scale", harmonicMinor }, { "Key", keyD } } },
        { "Pentatonic Smooth", { "tune" }, { { "TuneCorrection", correctPart1 }, { "QuantizeSpeed", 70 }, { "Scale", minorPentatonic }, { "Key", keyE } } },
        { "Wide Double", { "double" }, { { "DryWet", 60 }, { "Voice1Pan", -0.7f }, { "Voice1Stereo", 40 }, { "Voice1Delay", 18 }, { "Voice1Formant", 0.3f }, { "Voice2State", 1 }, { "Voice2Pan", 0.7f }, { "Voice2Stereo", -40 }, { "Voice2Delay", 31 }, { "Voice2Formant", -0.3f }, { "OutputGain", -3 } } },
        { "Tight Double", { "double" }, { { "DryWet", 50 }, { "Voice1Pan", -0.3f }, { "Voice1Delay", 9 }, { "Voice2State", 1 }, { "Voice2Pan", 0.3f }, { "Voice2Delay", 14 }, { "OutputGain", -1.5f }, { "Voice1Volume", -5.6f }, { "Voice2Volume", -5.6f } } },
        { "Quad Stack", { "double" }, { { "DryWet", 50 }, { "Voice1Pan", -1 }, { "Voice1Delay", 12 }, { "Voice2State", 1 }, { "Voice2Pan", -0.4f }, { "Voice2Delay", 22 }, { "Voice3State", 1 }, { "Voice3Pan", 0.4f }, { "Voice3Delay", 17 }, { "Voice4State", 1 }, { "Voice4Pan", 1 }, { "Voice4Delay", 27 }, { "Voice4Formant", 0.5f }, { "OutputGain", -4 }, { "Voice1Volume", -7.4f }, { "Voice2Volume", -7.4f }, { "Voice3Volume", -7.4f }, { "Voice4Volume", -7.4f } } },
        // Snapped doubles either side of the natural lead.
        { "Tuned Double", { "double", "tune" }, { { "DryWet", 55 }, { "TuneCorrection", correctParts1And2 }, { "QuantizeSpeed", 0 }, { "Voice1Pan", -0.8f }, { "Voice1Delay", 18 }, { "Voice2State", 1 }, { "Voice2Pan", 0.8f }, { "Voice2Delay", 33 }, { "Voice2Formant", 0.4f }, { "OutputGain", -2 }, { "Voice1Volume", -3.5f }, { "Voice2Volume", -3.5f } } },
        { "Octave Double", { "double", "harmonize" }, { { "DryWet", 50 }, { "Voice1Pan", -0.5f }, { "Voice1Delay", 11 }, { "Voice2State", 1 }, { "Voice2Pitch", -12 }, { "Voice2Pan", 0.5f }, { "Voice2Delay", 17 }, { "Voice2Volume", -10.7f }, { "OutputGain", -2 }, { "Voice1Volume", -4.7f } } },
        // Two doubles whose fine tuning drifts in opposite directions.
        { "Chorus Double", { "double" }, { { "DryWet", 50 }, { "Voice1Pan", -0.6f }, { "Voice1Delay", 8 }, { "Voice2State", 1 }, { "Voice2Pan", 0.6f }, { "Voice2Delay", 12 }, { "Lfo1State", 1 }, { "Lfo1FreeRate", 0.8f }, { "Lfo1Destination1", toVoice1Fine }, { "Lfo1Amount1", 100 }, { "Lfo1Destination2", toVoice2Fine }, { "Lfo1Amount2", -100 }, { "OutputGain", -4 }, { "Voice1Volume", -2.2f }, { "Voice2Volume", -2.2f } } },
        { "Octave Up", { "harmonize" }, { { "Voice1Pitch", 12 }, { "OutputGain", -0.5f } } },
        { "Octave Down", { "harmonize" }, { { "Voice1Pitch", -12 }, { "OutputGain", -0.6f } } },
        { "Fifth Above", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 7 }, { "TuneCorrection", correctPart1 }, { "OutputGain", -2.5f } } },
        { "Third Above", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 4 }, { "TuneCorrection", correctPart1 }, { "OutputGain", -3 } } },
        { "Major Triad", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 4 }, { "Voice1Pan", -0.5f }, { "Voice2State", 1 }, { "Voice2Pitch", 7 }, { "Voice2Pan", 0.5f }, { "TuneCorrection", correctParts1And2 }, { "OutputGain", -4.5f }, { "Voice1Volume", -1.9f }, { "Voice2Volume", -1.9f } } },
        // Parallel, unsnapped: every sung note carries its own minor chord.
        { "Minor Triad", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", 3 }, { "Voice1Pan", -0.5f }, { "Voice2State", 1 }, { "Voice2Pitch", 7 }, { "Voice2Pan", 0.5f }, { "OutputGain", -4.5f }, { "Voice1Volume", -2 }, { "Voice2Volume", -2 } } },
        { "Stacked Fourths", { "harmonize" }, { { "DryWet", 45 }, { "Voice1Pitch", 5 }, { "Voice1Pan", -0.6f }, { "Voice2State", 1 }, { "Voice2Pitch", 10 }, { "Voice2Pan", 0.6f }, { "Voice2Volume", -3 }, { "Voice3State", 1 }, { "Voice3Pitch", -7 }, { "Voice3Volume", -4 }, { "OutputGain", -5 } } },
        { "Major Seventh Stack", { "harmonize" }, { { "DryWet", 40 }, { "Voice1Pitch", 4 }, { "Voice1Pan", -0.7f }, { "Voice2State", 1 }, { "Voice2Pitch", 7 }, { "Voice2Pan", -0.2f }, { "Voice3State", 1 }, { "Voice3Pitch", 11 }, { "Voice3Pan", 0.7f }, { "Voice4State", 1 }, { "Voice4Pitch", -12 }, { "Voice4Volume", -6 }, { "TuneCorrection", correctParts1To4 }, { "OutputGain", -6 } } },
        { "Power Chord", { "harmonize" }, { { "DryWet", 50 }, { "Voice1Pitch", -12 }, { "Voice2State", 1 }, { "Voice2Pitch", -5 }, { "Voice3State", 1 }, { "Voice3Pitch", 7 }, { "TuneCorrection", correctParts1To3 }, { "OutputGain", -9 } } },
        { "Chipmunk", { "morph" }, { { "Voice1Pitch", 12 }, { "Voice1Formant", 12 } } },
        { "Giant", { "morph" }, { { "Voice1Pitch", -12 }, { "Voice1Formant", -8 } } },
        { "Dark Formant", { "morph" }, { { "Voice1Formant", -5 } } },
        { "Bright Formant", { "morph" }, { { "Voice1Formant", 5 } } },
        { "Robot Monotone", { "morph" }, { { "Voice1PitchShiftingMode", flatten }, { "Voice1Note", 48 }, { "OutputGain", -2.3f } } },
        // Two parts held on G2 and D3, sung in the line's rhythm and vowels.
        { "Drone Fifths", { "morph", "harmonize" }, { { "DryWet", 60 }, { "Voice1PitchShiftingMode", flatten }, { "Voice1Note", noteG2 }, { "Voice1Volume", -5.7f }, { "Voice1Pan", -0.4f }, { "Voice2State", 1 }, { "Voice2PitchShiftingMode", flatten }, { "Voice2Note", noteD3 }, { "Voice2Volume", -5.7f }, { "Voice2Pan", 0.4f }, { "OutputGain", -4.5f } } },
        { "Formant Wobble", { "morph" }, { { "Lfo1State", 1 }, { "Lfo1FreeRate", 4 }, { "Lfo1Destination1", toVoice1Formant }, { "Lfo1Amount1", 60 } } },
        // The louder the singing, the deeper and darker the voice.
        { "Envelope Growl", { "morph" }, { { "EnvelopeState", 1 }, { "EnvelopeGain", 6 }, { "EnvelopeAttack", 10 }, { "EnvelopeRelease", 150 }, { "EnvelopeDestination1", toVoice1Formant }, { "EnvelopeAmount1", -70 }, { "EnvelopeDestination2", toVoice1Filter }, { "EnvelopeAmount2", -30 }, { "OutputGain", 1.8f } } },
        { "Dry Monitor", { "utility" }, { { "DryWet", 0 } } },
        { "Stereo Spread", { "utility" }, { { "Voice1Stereo", 120 }, { "DryWet", 50 }, { "Voice1Volume", -2.2f } } },
        { "Auto Pan", { "utility" }, { { "Lfo1State", 1 }, { "Lfo1FreeRate", 0.5f }, { "Lfo1Destination1", toVoice1Pan }, { "Lfo1Amount1", 100 } } },
        { "Slap Echo", { "utility" }, { { "DryWet", 50 }, { "Voice1Delay", 95 }, { "Voice1Volume", -5.5f }, { "Voice1Filter", 0.68f } } },
        // Darkened echoes, the first left and the second right.
        { "Ping Pong Echo", { "utility" }, { { "DryWet", 50 }, { "Voice1Pan", -1 }, { "Voice1Delay", 110 }, { "Voice1Volume", -6.4f }, { "Voice1Filter", 0.27f }, { "Voice2State", 1 }, { "Voice2Pan", 1 }, { "Voice2Delay", 200 }, { "Voice2Volume", -10.4f }, { "Voice2Filter", 0.27f } } },
        { "Step Harmony", { "sequence", "harmonize" }, { { "DryWet", 50 }, { "Voice2State", 1 }, { "SequencerState", 1 }, { "SequencerLength", 8 }, { "SequencerStepsPerBeat", 6 }, { "SequencerDestination1", toVoice2Pitch }, { "SequencerAmount1", 100 }, { "SequencerStep01Value", 0.5f }, { "SequencerStep02Value", 0.667f }, { "SequencerStep03Value", 0.792f }, { "SequencerStep04Value", 0.667f }, { "SequencerStep05Value", 0.5f }, { "SequencerStep06Value", 0.25f }, { "SequencerStep07Value", 0.208f }, { "SequencerStep08Value", 0.25f }, { "OutputGain", -5.5f }, { "Voice1Volume", -1.5f }, { "Voice2Volume", -1.5f } } },
        { "Gated Stutter", { "sequence" }, { { "SequencerState", 1 }, { "SequencerLength", 16 }, { "SequencerStepsPerBeat", 8 }, { "SequencerDestination1", toDryWet }, { "SequencerAmount1", -100 }, { "SequencerStep01Value", 0 }, { "SequencerStep02Value", 1 }, { "SequencerStep03Value", 0 }, { "SequencerStep04Value", 1 }, { "SequencerStep05Value", 0 }, { "SequencerStep06Value", 0 }, { "SequencerStep07Value", 1 }, { "SequencerStep08Value", 1 }, { "SequencerStep09Value", 0 }, { "SequencerStep10Value", 1 }, { "SequencerStep11Value", 0 }, { "SequencerStep12Value", 1 }, { "SequencerStep13Value", 0 }, { "SequencerStep14Value", 1 }, { "SequencerStep15Value", 1 }, { "SequencerStep16Value", 1 }, { "OutputGain", -2 } } },
        // An octave up and an octave down in turn, an eighth each, beside the lead.
        { "Octave Bounce", { "sequence", "harmonize" }, { { "DryWet", 55 }, { "SequencerState", 1 }, { "SequencerLength", 4 }, { "SequencerStepsPerBeat", stepEighth }, { "SequencerDestination1", toVoice1Pitch }, { "SequencerAmount1", 100 }, { "SequencerStep01Value", 0.5f }, { "SequencerStep02Value", 1 }, { "SequencerStep03Value", 0.5f }, { "SequencerStep04Value", 0 }, { "OutputGain", -3.5f } } },
        { "Stepped Filter Sweep", { "sequence" }, { { "SequencerState", 1 }, { "SequencerLength", 8 }, { "SequencerStepsPerBeat", stepEighth }, { "SequencerDestination1", toVoice1Filter }, { "SequencerAmount1", 100 }, { "SequencerStep01Value", 0.15f }, { "SequencerStep02Value", 0.2f }, { "SequencerStep03Value", 0.25f }, { "SequencerStep04Value", 0.3f }, { "SequencerStep05Value", 0.35f }, { "SequencerStep06Value", 0.4f }, { "SequencerStep07Value", 0.45f }, { "SequencerStep08Value", 0.5f }, { "OutputGain", -2 } } },
        { "Hopping Pan", { "sequence", "utility" }, { { "SequencerState", 1 }, { "SequencerLength", 8 }, { "SequencerStepsPerBeat", stepSixteenth }, { "SequencerDestination1", toVoice1Pan }, { "SequencerAmount1", 100 }, { "SequencerStep01Value", 0 }, { "SequencerStep02Value", 1 }, { "SequencerStep03Value", 0.25f }, { "SequencerStep04Value", 0.75f }, { "SequencerStep05Value", 0 }, { "SequencerStep06Value", 1 }, { "SequencerStep07Value", 0.5f }, { "SequencerStep08Value", 1 } } },
        { "MIDI Choir", { "midi" }, { { "Voice1State", 0 }, { "MidiPolyMode", 1 }, { "MidiAttack", 60 }, { "MidiRelease", 300 }, { "MidiStereo", 30 }, { "TuneCorrection", correctMidiParts }, { "OutputGain", -8.5f } } },
        { "MIDI Arp Up", { "midi", "sequence" }, { { "ArpState", 1 }, { "ArpPlayMode", arpUp }, { "ArpSyncMode", 1 }, { "ArpSyncRate", arpSixteenth }, { "ArpOctaveRange", 1 }, { "DryWet", 60 }, { "OutputGain", -7 } } },
        { "Triplet Arp Pulse", { "sequence", "midi" }, { { "Voice1State", 0 }, { "ArpState", 1 }, { "ArpPlayMode", arpTrance3 }, { "ArpSyncMode", 1 }, { "ArpSyncRate", arpEighthTriplet }, { "ArpGate", 50 }, { "ArpOctaveRange", 1 }, { "MidiStereo", 40 }, { "OutputGain", -1.5f } } },
        { "Random Arp Sparkle", { "sequence", "midi" }, { { "Voice1State", 0 }, { "ArpState", 1 }, { "ArpPlayMode", arpRandom }, { "ArpSyncMode", 1 }, { "ArpSyncRate", arpSixteenth }, { "ArpChance", 75 }, { "ArpGate", 40 }, { "ArpOctaveRange", 2 }, { "MidiFormant", 3 }, { "MidiStereo", 90 }, { "OutputGain", -1.5f } } },
        { "Mono Glide Lead", { "midi" }, { { "Voice1State", 0 }, { "MidiPolyMode", 0 }, { "MidiGlide", 120 }, { "MidiFormant", -1 }, { "OutputGain", -0.9f } } },
        { "Soft Pad Choir", { "midi" }, { { "Voice1State", 0 }, { "MidiAttack", 400 }, { "MidiDecay", 600 }, { "MidiSustain", 0.8f }, { "MidiRelease", 800 }, { "MidiStereo", 40 }, { "MidiFilter", 0.35f }, { "MidiFormant", -1 }, { "OutputGain", -6.4f } } },
        { "Staccato Stabs", { "midi" }, { { "Voice1State", 0 }, { "MidiAttack", 5 }, { "MidiDecay", 300 }, { "MidiSustain", 0 }, { "MidiRelease", 50 }, { "OutputGain", -7.2f } } },
        // The sung lead snapped to C major with the played chord behind it.
        { "Lead And Choir", { "midi", "tune" }, { { "TuneCorrection", correctMidiPartsAndPart1 }, { "QuantizeSpeed", 15 }, { "MidiVolume", -8 }, { "MidiAttack", 80 }, { "MidiRelease", 400 }, { "MidiStereo", 60 }, { "OutputGain", -4 } } },
        // Pressure swells each note from 30 dB down to full level, which it reaches at about
        // 70% of full pressure.
        { "MPE Pressure Swell", { "mpe", "midi" }, { { "Voice1State", 0 }, { "MidiVolume", -30 }, { "PressureDestination1", toMidiVolume }, { "PressureAmount1", 60 }, { "SlideDestination1", toMidiFormant }, { "SlideAmount1", 40 }, { "OutputGain", -8.7f } } },
        { "MPE Slide Filter", { "mpe" }, { { "Voice1State", 0 }, { "SlideDestination1", toMidiFilter }, { "SlideAmount1", 55 }, { "PressureDestination1", toMidiFine }, { "PressureAmount1", 20 }, { "OutputGain", -9.9f } } },
        // Pressing harder brings in vibrato on that note alone.
        { "MPE Press Vibrato", { "mpe", "midi" }, { { "Voice1State", 0 }, { "Lfo1State", 1 }, { "Lfo1FreeRate", 5.5f }, { "Lfo1Destination1", toMidiFine }, { "PressureDestination1", toLfo1Amount1 }, { "PressureAmount1", 100 }, { "OutputGain", -9.2f } } },
        { "MPE Slide Width", { "mpe" }, { { "Voice1State", 0 }, { "SlideDestination1", toMidiStereo }, { "SlideAmount1", 100 }, { "PressureDestination1", toMidiFormant }, { "PressureAmount1", 50 }, { "OutputGain", -9.4f } } },
        // Pressure brings the lead up from 30 dB down to full level, which it reaches at about
        // two-thirds of full pressure.
        { "MPE Mono Lead", { "mpe" }, { { "Voice1State", 0 }, { "MidiPolyMode", 0 }, { "MidiGlide", 60 }, { "MidiVolume", -30 }, { "PressureDestination1", toMidiVolume }, { "PressureAmount1", 70 }, { "SlideDestination1", toMidiFilter }, { "SlideAmount1", 60 }, { "OutputGain", -2.1f } } },
    };
}
} // namespace

const std::vector<Preset>& presets()
{
    static const auto all = makePresets();
    return all;
}

juce::ValueTree makeState (const Preset& preset, const ParameterList& parameters)
{
    auto state = ParameterState::makeDefault (parameters);

    for (const auto& [id, value] : preset.values)
    {
        if (! ParameterState::setValue (state, id, value))
            return {};
    }

    return state;
}

juce::String makeText (const Preset& preset, const ParameterList& parameters)
{
    const auto state = makeState (preset, parameters);

    if (! state.isValid())
        return {};

    PresetParser parser;
    return PresetFormat::toText (*parser.writePreset (state, parameters, preset.categories));
}

juce::String fileNameOf (const Preset& preset)
{
    return juce::String (preset.name) + ".ptprs";
}
} // namespace FactoryPresetSet

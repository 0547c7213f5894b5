/*
 * Builds the table that maps each parameter index to the control the editor draws for it: a title,
 * a control kind, the other parameters the control also drives or shows, and labels. Small helpers
 * fill the repeated shapes: four voice blocks and two LFO blocks laid out at fixed strides, and
 * seven controller sources, each with a curve and two destination–amount pairs. Every entry goes
 * in with emplace, so if two entries ever named the same index, the first one would stay. The
 * table is rebuilt on each call and handed back by value.
 */
#include "core/parameters/ParameterIndex.h"
#include "ui/editor/PitchDesign.h"

namespace
{
using Labels = std::vector<std::string>;
using Links = std::vector<int>;

// Each voice's parameters follow Voice1's in the same order, in one block of eleven per voice,
// which matches the eleven entries addVoice adds. Voice 3 (v = 2) therefore starts 22 after
// Voice1State.
constexpr int voiceBlockLength = 11;
constexpr int numVoices = 4;
// Likewise there are fifteen parameters per LFO, matching addLfo's fifteen entries, so LFO 2
// starts 15 after Lfo1State.
constexpr int lfoBlockLength = 15;
constexpr int numLfos = 2;
// Sixteen steps, whose value and curve parameters interleave, so each kind has a stride of 2.
constexpr int numSequencerSteps = 16;

/** A control with no title lines and no values. */
ControlDescriptor control (std::string name, ControlKind kind, Links linked = {}, Labels labels = {})
{
    return ControlDescriptor (std::move (name), kind, std::move (linked), std::move (labels), { false, false }, {});
}

/** A modulation target's list: its title line reaches right, to its amount. */
ControlDescriptor destination (std::string name)
{
    return ControlDescriptor (std::move (name), ControlKind::DropdownList, {}, {}, { false, true }, {});
}

/** A modulation amount: its title line reaches left, to its destination. */
ControlDescriptor amount (std::string name)
{
    return ControlDescriptor (std::move (name), ControlKind::Knob, {}, {}, { true, false }, {});
}

/** The curve, two destinations and two amounts of one controller source. */
void addControllerSource (std::map<int, ControlDescriptor>& table, int curve, Links curveLinks, int firstDestination)
{
    // The curve's links are passed on unchanged. The four list-and-amount entries need four
    // consecutive indices starting at firstDestination, alternating destination and amount.
    table.emplace (curve, control ("CURVE", ControlKind::SimpleCurve, std::move (curveLinks)));
    table.emplace (firstDestination, destination ("DESTINATION"));
    table.emplace (firstDestination + 1, amount ("AMOUNT"));
    table.emplace (firstDestination + 2, destination ("DESTINATION"));
    table.emplace (firstDestination + 3, amount ("AMOUNT"));
}

// Adds one voice's eleven controls, each at Voice1's index plus offset. offset must be a multiple
// of voiceBlockLength for the block to land on a real voice.
void addVoice (std::map<int, ControlDescriptor>& table, int offset)
{
    using I = ParameterIndex;
    table.emplace (I::Voice1State + offset, control ("STATE", ControlKind::OnOff));
    table.emplace (I::Voice1Meter + offset, control ("METER", ControlKind::PeakMeter));
    table.emplace (I::Voice1PitchShiftingMode + offset, control ("MODE", ControlKind::Radio));
    table.emplace (I::Voice1Pitch + offset, control ("PITCH", ControlKind::Knob));
    table.emplace (I::Voice1Note + offset, control ("NOTE", ControlKind::Knob));
    table.emplace (I::Voice1Formant + offset, control ("FORMANT", ControlKind::Knob));
    table.emplace (I::Voice1Stereo + offset, control ("STEREO", ControlKind::Knob));
    table.emplace (I::Voice1Pan + offset, control ("PAN", ControlKind::Slider));
    table.emplace (I::Voice1Volume + offset, control ("VOLUME", ControlKind::Knob));
    table.emplace (I::Voice1Filter + offset, control ("FILTER", ControlKind::WaveformKnob, {}, { "doublefilter" }));
    table.emplace (I::Voice1Delay + offset, control ("DELAY", ControlKind::Knob));
}

// Adds one LFO's fifteen controls at Lfo1's indices plus offset, ending with its two
// destination–amount pairs.
void addLfo (std::map<int, ControlDescriptor>& table, int offset)
{
    using I = ParameterIndex;
    table.emplace (I::Lfo1State + offset, control ("STATE", ControlKind::OnOff));
    table.emplace (I::Lfo1SyncMode + offset, control ("MODE", ControlKind::Radio));
    // Both labels carry the same text, unlike the GRID toggle further down, whose two labels
    // differ.
    table.emplace (I::Lfo1NoTriplets + offset, control ("NO TRIPLETS", ControlKind::OnOff, {}, { "No Triplets", "No Triplets" }));
    table.emplace (I::Lfo1Retrigger + offset, control ("RETRIGGER", ControlKind::OnOff, {}, { "Retrigger", "Retrigger" }));
    table.emplace (I::Lfo1SyncRate + offset, control ("RATE", ControlKind::Knob));
    table.emplace (I::Lfo1TimeOffset + offset, control ("OFFSET", ControlKind::Knob));
    // SyncRate and FreeRate share the title RATE but are separate parameters with separate
    // entries.
    table.emplace (I::Lfo1FreeRate + offset, control ("RATE", ControlKind::Knob));
    // The button look draws these names as waveform figures.
    table.emplace (I::Lfo1Waveform + offset, control ("SHAPE", ControlKind::Radio, {}, { "sin", "tri", "saw", "isaw", "sqr", "rand" }));
    table.emplace (I::Lfo1TimeShape + offset, control ("TIME SHAPE", ControlKind::SimpleCurve));
    table.emplace (I::Lfo1Smooth + offset, control ("SMOOTH", ControlKind::Knob));
    table.emplace (I::Lfo1Meter + offset, control ("METER", ControlKind::PeakMeter));
    table.emplace (I::Lfo1Destination1 + offset, destination ("DESTINATION"));
    table.emplace (I::Lfo1Amount1 + offset, amount ("AMOUNT"));
    table.emplace (I::Lfo1Destination2 + offset, destination ("DESTINATION"));
    table.emplace (I::Lfo1Amount2 + offset, amount ("AMOUNT"));
}
} // namespace

// Fills the whole table section by section; the helpers take it by reference.
std::map<int, ControlDescriptor> PitchDesign::getControlDescriptors()
{
    using I = ParameterIndex;
    std::map<int, ControlDescriptor> table;

    // TUNE
    table.emplace (I::TuneCorrection, control ("CORRECT", ControlKind::BitFlagsGroup, {}, { "MIDI", "V1", "V2", "V3", "V4" }));
    table.emplace (I::Key, control ("KEY", ControlKind::DropdownList));
    table.emplace (I::Scale, control ("SCALE", ControlKind::DropdownList));
    table.emplace (I::QuantizeSpeed, control ("SPEED", ControlKind::Knob));

    // OUTPUT
    table.emplace (I::OutputGain, control ("GAIN", ControlKind::Knob));
    table.emplace (I::DryWet, control ("DRY/WET", ControlKind::Slider));
    table.emplace (I::RealTime, control ("REALTIME", ControlKind::OnOff, {}, { "REAL TIME", "REAL TIME" }));

    // v = 0 to 3 gives offsets 0, 11, 22 and 33.
    for (int v = 0; v < numVoices; ++v)
        addVoice (table, voiceBlockLength * v);

    // ARPEGGIATOR
    table.emplace (I::ArpState, control ("STATE", ControlKind::OnOff));
    table.emplace (I::ArpSyncMode, control ("SYNC MODE", ControlKind::Radio));
    table.emplace (I::ArpSyncRate, control ("RATE", ControlKind::Knob));
    table.emplace (I::ArpFreeRate, control ("RATE", ControlKind::Knob));
    table.emplace (I::ArpGroove, control ("GROOVE", ControlKind::Knob));
    table.emplace (I::ArpChance, control ("CHANCE", ControlKind::Knob));
    table.emplace (I::ArpPlayMode, control ("PLAY MODE", ControlKind::DropdownList));
    table.emplace (I::ArpReverse, control ("REVERSE", ControlKind::OnOff, {}, { "Reverse", "Reverse" }));
    table.emplace (I::ArpForwardBackward, control ("FORWARD/BACKWARD", ControlKind::OnOff, {}, { "Fw/Bw", "Fw/Bw" }));
    table.emplace (I::ArpChordMode, control ("CHORD", ControlKind::OnOff, {}, { "Chord", "Chord" }));
    table.emplace (I::ArpGate, control ("GATE", ControlKind::Knob));
    table.emplace (I::ArpOctaveRange, control ("OCTAVE", ControlKind::Knob));
    table.emplace (I::ArpRepeat, control ("REPEAT", ControlKind::Knob));

    // HALVYN: what the MIDI-played parts share
    table.emplace (I::MidiLEDs, control ("LEDs", ControlKind::LED));
    table.emplace (I::MidiMeter, control ("METER", ControlKind::PeakMeter));
    table.emplace (I::MidiPolyMode, control ("POLY", ControlKind::Radio));
    table.emplace (I::MidiFormant, control ("FORMANT", ControlKind::Knob));
    table.emplace (I::MidiStereo, control ("STEREO", ControlKind::Knob));
    table.emplace (I::MidiPan, control ("PAN", ControlKind::Slider));
    table.emplace (I::MidiVolume, control ("VOLUME", ControlKind::Knob));
    table.emplace (I::MidiFilter, control ("FILTER", ControlKind::WaveformKnob, {}, { "doublefilter" }));
    table.emplace (I::MidiDelay, control ("DELAY", ControlKind::Knob));
    table.emplace (I::MidiGlide, control ("GLIDE", ControlKind::Knob));

    // ADSR: one control for the whole envelope
    table.emplace (I::MidiAttack, control ("AMPLITUDE", ControlKind::ADSR, { I::MidiDecay, I::MidiSustain, I::MidiRelease, I::MidiVelocity }));

    // PERFORMANCE: the curve shows the source's feedback and, where it has one, follows its mode
    addControllerSource (table, I::ModWheelCurve, { I::ModWheelFeedback }, I::ModWheelDestination1);
    addControllerSource (table, I::PressureCurve, { I::PressureFeedback }, I::PressureDestination1);
    addControllerSource (table, I::SlideCurve, { I::SlideFeedback, I::SlideMode }, I::SlideDestination1);
    addControllerSource (table, I::NoteOnVelocityCurve, { I::NoteOnVelocityFeedback }, I::NoteOnVelocityDestination1);
    addControllerSource (table, I::NoteOffVelocityCurve, { I::NoteOffVelocityFeedback }, I::NoteOffVelocityDestination1);
    addControllerSource (table, I::KeyboardCurve, { I::KeyboardFeedback }, I::KeyboardDestination1);
    addControllerSource (table, I::DispatchCurve, { I::DispatchFeedback, I::DispatchMode }, I::DispatchDestination1);

    // l = 0 and 1 give offsets 0 and 15.
    for (int l = 0; l < numLfos; ++l)
        addLfo (table, lfoBlockLength * l);

    // ENVELOPE FOLLOWER
    table.emplace (I::EnvelopeState, control ("STATE", ControlKind::OnOff));
    table.emplace (I::EnvelopeMeter, control ("METER", ControlKind::PeakMeter));
    table.emplace (I::EnvelopeGain, control ("GAIN", ControlKind::Slider));
    table.emplace (I::EnvelopeAttack, control ("ATTACK", ControlKind::Knob));
    table.emplace (I::EnvelopeRelease, control ("RELEASE", ControlKind::Knob));
    // The envelope follower's two destination–amount pairs are written out here rather than passed
    // to addControllerSource, which would also add a curve entry.
    table.emplace (I::EnvelopeDestination1, destination ("DESTINATION"));
    table.emplace (I::EnvelopeAmount1, amount ("AMOUNT"));
    table.emplace (I::EnvelopeDestination2, destination ("DESTINATION"));
    table.emplace (I::EnvelopeAmount2, amount ("AMOUNT"));

    // MOTION SEQUENCER: the grid carries the values of steps 2 to 16, then every step's curve
    Links steps;

    // Starts at s = 1 because step 1's value is the grid's own index. s = 1 gives Step01Value + 2,
    // step 2's value, and s = 15 gives step 16's.
    for (int s = 1; s < numSequencerSteps; ++s)
        steps.push_back (I::SequencerStep01Value + 2 * s);

    // Curves use the same stride of 2 from Step01Curve, so s = 0 to 15 covers steps 1 to 16. The
    // list ends with 31 links, values first.
    for (int s = 0; s < numSequencerSteps; ++s)
        steps.push_back (I::SequencerStep01Curve + 2 * s);

    table.emplace (I::SequencerState, control ("STATE", ControlKind::OnOff));
    table.emplace (I::SequencerLength, control ("LENGTH", ControlKind::Knob));
    table.emplace (I::SequencerMotionMode, control ("MODE", ControlKind::Radio));
    table.emplace (I::SequencerLoopMode, control ("LOOP", ControlKind::OnOff));
    table.emplace (I::SequencerGridSnap, control ("GRID", ControlKind::OnOff, {}, { "Snap ON", "Snap OFF" }));
    table.emplace (I::SequencerReset, control ("RESET", ControlKind::SimpleButton));
    table.emplace (I::SequencerStepsPerBeat, control ("RESOLUTION", ControlKind::Knob));
    table.emplace (I::SequencerRandomness, control ("RANDOMNESS", ControlKind::Knob));
    // The grid takes the links by move; steps is not used after this.
    table.emplace (I::SequencerStep01Value, control ("", ControlKind::CurveSequencer, std::move (steps)));
    table.emplace (I::SequencerDestination1, destination ("DESTINATION 1"));
    table.emplace (I::SequencerAmount1, amount ("AMOUNT 1"));
    table.emplace (I::SequencerDestination2, destination ("DESTINATION 2"));
    table.emplace (I::SequencerAmount2, amount ("AMOUNT 2"));

    return table;
}

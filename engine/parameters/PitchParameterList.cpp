/*
 * Builds this program's parameter table once, in the constructor. It first makes one
 * modulation-destination list per kind, then a set of reusable parameter specs from those lists. A
 * builder then walks fixed sections, adding each host parameter with its spec, default and
 * read-out count, plus display-only entries. Creation order is host order and differs in places
 * from index order; indexes come from ParameterIndex ends and strides. The destination lists stay
 * in the object for lookup by kind, and two further methods return fixed index sets.
 */
#include "engine/parameters/PitchParameterList.h"

#include "core/parameters/ParameterChoiceTexts.h"
#include "core/parameters/ParameterConversions.h"
#include "core/parameters/ValueCurves.h"
#include "core/processing/DSPKernel.h"

#include <string>
#include <utility>

namespace
{
// Read-outs a host parameter keeps: a modulation destination shows its modulated value.
constexpr int noReadOut = 0;
// addDestination passes this, so each modulation destination carries one read-out.
constexpr int modulatedReadOut = 1;

// Read-out counts of the display-only entries.
constexpr int singleReadOut = 1;
// Peak meters measure each channel, left and right.
constexpr int perChannelReadOuts = 2;
constexpr int midiLedCount = 8;
constexpr int perMidiPartReadOuts = 11;
constexpr int sequencerFeedbackReadOuts = 2;

constexpr float off = 0.0f;
constexpr float on = 1.0f;

constexpr int immediate = immediateFlag;
constexpr int storedAsText = storedAsTextFlag;
// Choice parameters built by choiceSpec carry both flags.
constexpr int immediateStoredAsText = immediateFlag | storedAsTextFlag;

constexpr int numHarmonyParts = 4;
// The strides assume that every harmony part, LFO, controller source and sequencer step repeats
// the first one's layout. Block n starts at the first block's index plus stride × (n − 1); for
// example, part 3 starts at Voice1State + 2 × stride.
constexpr int harmonyPartStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;
constexpr int numLfos = 2;
constexpr int lfoStride = ParameterIndex::Lfo2State - ParameterIndex::Lfo1State;
constexpr int controllerStride = ParameterIndex::PressureDestination1 - ParameterIndex::ModWheelDestination1;
// Sixteen steps, which also sets SequencerLength's upper bound.
constexpr int numSequencerSteps = 16;
constexpr int sequencerStepStride = ParameterIndex::SequencerStep02Curve - ParameterIndex::SequencerStep01Curve;

constexpr float millisecondsToSeconds = 0.001f;
constexpr float percentToFraction = 0.01f;
// 180 × 1/180 = 1, so the stereo range's ends of ±180 degrees give ±1.
constexpr float degreesToStereoWidth = 1.0f / 180.0f;

/** The records the table's parameters are copied from; they live only while the table
    is being built. */
struct Presets
{
    explicit Presets (const std::array<std::vector<ModulationDestination>, numModulationDestinationKinds>& destinationLists);

    ParameterSpec onOff, unit, stepValue, pan, percent, velocity, amount, fraction;
    ParameterSpec tuneCorrection, scale, key, quantizeSpeed, pitchShiftingMode, semitone, note, formant;
    ParameterSpec volume, outputGain, stereo, polyMode, glide, envelopeTime, delay, curve;
    ParameterSpec slideMode, dispatchMode, arpSyncMode, arpPlayMode;
    SyncRateSpec arpSyncRate;
    ParameterSpec arpRepeat, octaveRange, arpFreeRate, arpGate, groove, lfoSyncMode;
    SyncRateSpec lfoSyncRate;
    ParameterSpec lfoFreeRate, timeShape, lfoSmooth, envelopeGain, envelopeAttack, envelopeRelease;
    ParameterSpec motionMode, stepsPerBeat, stepCurve;
    std::array<ParameterSpec, numModulationDestinationKinds> destination;
};

// Every spec starts here; curve, text, labels and choices are added by the helpers below, each
// taking the spec by value and returning the changed copy.
ParameterSpec makeSpec (float minValue, float maxValue, ParameterType type, int flags, float scale = 1.0f)
{
    ParameterSpec spec;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.type = type;
    spec.flags = flags;
    spec.scale = scale;
    return spec;
}

ParameterSpec withCurve (ParameterSpec spec, ValueCurve fromNormalised, ValueCurve toNormalised)
{
    spec.fromNormalised = fromNormalised;
    spec.toNormalised = toNormalised;
    return spec;
}

// Sets the cubic curve pair for both directions; the wide time and rate ranges below, such as
// 2..4000 ms, use it.
ParameterSpec cubic (ParameterSpec spec)
{
    return withCurve (std::move (spec), cubicFromNormalised, cubicToNormalised);
}

ParameterSpec withText (ParameterSpec spec, ValueToText valueToText)
{
    spec.valueToText = valueToText;
    return spec;
}

// An integer range from 0 to maxValue with both flags; key, for example, runs 0..11.
ParameterSpec choiceSpec (float maxValue, ValueToText valueToText)
{
    return withText (makeSpec (0.0f, maxValue, ParameterType::integer, immediateStoredAsText), valueToText);
}

ParameterSpec labelledSpec (std::vector<std::string> labels)
{
    // The range ends one below the label count, so five labels give 0..4, and an empty list gives
    // 0..-1.
    auto spec = makeSpec (0.0f, static_cast<float> (labels.size()) - 1.0f, ParameterType::integer, immediateStoredAsText);
    spec.labels = std::move (labels);
    return spec;
}

// The arpeggiator's sync rates as given, from longest to shortest; the parameter reverses
// them so that its positions run from the shortest length up.
const std::vector<SyncRate> arpSyncRates{
    { 4, 1 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 3, 8 }, { 1, 3 }, { 5, 16 }, { 1, 4 }, { 3, 16 }, { 1, 6 }, { 1, 8 }, { 1, 12 }, { 1, 16 }, { 1, 24 }, { 1, 32 }, { 1, 64 }
};

// The LFOs' sync rates, positions from the longest length down.
const std::vector<SyncRate> lfoSyncRates{
    { 128, 1 }, { 64, 1 }, { 32, 1 }, { 16, 1 }, { 8, 1 }, { 4, 1 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 3, 8 }, { 1, 3 }, { 5, 16 }, { 1, 4 }, { 3, 16 }, { 1, 6 }, { 1, 8 }, { 1, 12 }, { 1, 16 }, { 1, 24 }, { 1, 32 }, { 1, 64 }
};

// Steps per quarter note of the sequencer's divisions, in the order of syncDivisionName.
const std::vector<float> stepsPerBeatChoices{ 0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 16.0f, 32.0f };

// Range, type, flags and scale are fixed here; the builder adds only ids, indexes, defaults and
// read-outs.
Presets::Presets (const std::array<std::vector<ModulationDestination>, numModulationDestinationKinds>& destinationLists)
    : onOff (makeSpec (0.0f, 1.0f, ParameterType::onOff, immediate))
    , unit (makeSpec (0.0f, 1.0f, ParameterType::plain, noParameterFlags))
    , stepValue (makeSpec (0.0f, 1.0f, ParameterType::plain, immediate))
    , pan (makeSpec (-1.0f, 1.0f, ParameterType::plain, noParameterFlags))
    , percent (makeSpec (0.0f, 100.0f, ParameterType::percent, noParameterFlags))
    , velocity (makeSpec (0.0f, 100.0f, ParameterType::percent, immediate))
    , amount (makeSpec (-100.0f, 100.0f, ParameterType::percent, noParameterFlags))
    , fraction (makeSpec (0.0f, 100.0f, ParameterType::percent, noParameterFlags, percentToFraction))
    , tuneCorrection (makeSpec (0.0f, 31.0f, ParameterType::integer, immediate))
    , scale (choiceSpec (6.0f, scaleName))
    , key (choiceSpec (11.0f, keyName))
    , quantizeSpeed (cubic (makeSpec (0.0f, 200.0f, ParameterType::milliseconds, noParameterFlags, millisecondsToSeconds)))
    , pitchShiftingMode (choiceSpec (1.0f, pitchShiftingModeName))
    , semitone (makeSpec (-12.0f, 12.0f, ParameterType::integer, noParameterFlags))
    , note (withText (makeSpec (36.0f, 84.0f, ParameterType::integer, storedAsText), noteName))
    , formant (makeSpec (-12.0f, 12.0f, ParameterType::plain, noParameterFlags))
    , volume (withCurve (makeSpec (-60.0f, 0.0f, ParameterType::level, noParameterFlags), squareFromNormalised, squareToNormalised))
    , outputGain (makeSpec (-20.0f, 20.0f, ParameterType::level, noParameterFlags))
    , stereo (makeSpec (-180.0f, 180.0f, ParameterType::angle, noParameterFlags, degreesToStereoWidth))
    , polyMode (choiceSpec (1.0f, polyModeName))
    , glide (cubic (makeSpec (0.0f, 1000.0f, ParameterType::milliseconds, noParameterFlags)))
    , envelopeTime (cubic (makeSpec (2.0f, 4000.0f, ParameterType::milliseconds, noParameterFlags)))
    , delay (cubic (makeSpec (0.0f, 200.0f, ParameterType::milliseconds, noParameterFlags)))
    , curve (makeSpec (-0.98f, 0.98f, ParameterType::plain, immediate))
    , slideMode (choiceSpec (1.0f, slideModeName))
    , dispatchMode (choiceSpec (2.0f, divergeModeName))
    , arpSyncMode (choiceSpec (2.0f, rateModeName))
    , arpPlayMode (labelledSpec (arpPatternNames()))
    , arpSyncRate (makeSyncRateSpec (arpSyncRates, true, { storedAsText }))
    , arpRepeat (makeSpec (1.0f, 8.0f, ParameterType::integer, immediate))
    , octaveRange (makeSpec (0.0f, 5.0f, ParameterType::integer, immediate))
    , arpFreeRate (cubic (makeSpec (20.0f, 4000.0f, ParameterType::milliseconds, noParameterFlags)))
    , arpGate (makeSpec (0.0f, 400.0f, ParameterType::percent, immediate))
    , groove (makeSpec (50.0f, 75.0f, ParameterType::plain, noParameterFlags))
    , lfoSyncMode (choiceSpec (2.0f, rateModeName))
    , lfoSyncRate (makeSyncRateSpec (lfoSyncRates, false, { storedAsText }))
    , lfoFreeRate (cubic (makeSpec (0.015625f, 40.0f, ParameterType::rate, noParameterFlags)))
    , timeShape (makeSpec (-0.95f, 0.95f, ParameterType::plain, noParameterFlags))
    , lfoSmooth (makeSpec (0.0f, 500.0f, ParameterType::milliseconds, noParameterFlags))
    , envelopeGain (makeSpec (-24.0f, 24.0f, ParameterType::level, noParameterFlags))
    , envelopeAttack (makeSpec (1.0f, 1000.0f, ParameterType::milliseconds, noParameterFlags))
    , envelopeRelease (makeSpec (50.0f, 1000.0f, ParameterType::milliseconds, noParameterFlags))
    , motionMode (choiceSpec (3.0f, clockModeName))
    , stepsPerBeat (withText (makeSpec (0.0f, 12.0f, ParameterType::integer, noParameterFlags), syncDivisionName))
    , stepCurve (makeSpec (0.0f, 4.0f, ParameterType::integer, immediate))
{
    // The 13 choices line up with the integer range 0..12: position 5 gives 1 step per quarter
    // note and position 0 gives 0.
    stepsPerBeat.choices = stepsPerBeatChoices;

    // One selector spec per kind, each built from that kind's list, so different sources can offer
    // different destinations.
    for (size_t kind = 0; kind < destination.size(); ++kind)
        destination[kind] = makeDestinationSpec (destinationLists[kind]);
}

/** The position of the first destination of that name, or 0 ("None") when there is none. */
float destinationPosition (const std::vector<ModulationDestination>& destinations, const std::string& name)
{
    for (size_t position = 0; position < destinations.size(); ++position)
        if (destinations[position].name == name)
            return static_cast<float> (position);

    return 0.0f;
}

std::string numbered (const std::string& prefix, int number, const std::string& suffix)
{
    return prefix + std::to_string (number) + suffix;
}

std::string twoDigits (int number)
{
    // Single digits get a leading zero: 7 gives "07", while 12 stays "12".
    constexpr int ten = 10;
    return (number < ten ? "0" : "") + std::to_string (number);
}

/** Creates the entries in their fixed order from the presets. */
class TableBuilder final
{
public:
    // Holds references only, so the list, presets and controller list must outlive build, as they
    // do in the constructor below.
    TableBuilder (ParameterList& listToFill, const Presets& presetsToUse, const std::vector<ModulationDestination>& controllerSelectorList)
        : list (listToFill)
        , presets (presetsToUse)
        , controllerList (controllerSelectorList)
    {
    }

    // The entries in creation order: the host sees the host parameters in this order.
    void build()
    {
        // Each section adds its entries in its own order, and the host order follows that creation
        // order rather than the index values.
        addControllerModulation();
        addControllerShaping();
        addPitchCorrection();

        for (int part = 1; part <= numHarmonyParts; ++part)
            addHarmonyPart (part);

        addArpeggiator();
        addMidiParts();
        addGlobals();

        for (int lfo = 1; lfo <= numLfos; ++lfo)
            addLfo (lfo);

        addEnvelopeFollower();
        addSequencer();
    }

private:
    // Every host parameter passes through here; readOuts defaults to none.
    void add (int index, const std::string& id, const ParameterSpec& spec, float defaultValue, int readOuts = noReadOut)
    {
        list.addFromSpec (index, id, spec, defaultValue, readOuts);
    }

    void addDestination (int index, const std::string& id, const ParameterSpec& spec, float defaultValue)
    {
        add (index, id, spec, defaultValue, modulatedReadOut);
    }

    void addControllerModulation()
    {
        // The array position picks the source's block: ModWheel at ModWheelDestination1, Pressure
        // one controllerStride further, and so on up to Dispatch as the seventh.
        static const char* const sources[] = { "ModWheel", "Pressure", "Slide", "NoteOnVelocity", "NoteOffVelocity", "Keyboard", "Dispatch" };
        const auto& selector = presets.destination[controllerDestinations];

        for (int source = 0; source < static_cast<int> (std::size (sources)); ++source)
        {
            const std::string name = sources[source];
            const int base = ParameterIndex::ModWheelDestination1 + controllerStride * source;
            // Dispatch is recognised by its block's first index, so its block must start at
            // DispatchDestination1.
            const bool isDispatch = base == ParameterIndex::DispatchDestination1;

            // The dispatch source pans the MIDI-played parts unless told otherwise.
            constexpr float fullAmount = 100.0f;
            // If no destination is named "MidiPan", the position falls back to 0 while the amount
            // still starts at 100.
            const float firstDestination = isDispatch ? destinationPosition (controllerList, "MidiPan") : 0.0f;
            const float firstAmount = isDispatch ? fullAmount : 0.0f;

            // Within a block the first selector sits at base and its amount at base + 1, with the
            // second pair at base + 2 and base + 3; each amount is created before its selector.
            add (base + 1, name + "Amount1", presets.amount, firstAmount);
            add (base, name + "Destination1", selector, firstDestination);
            add (base + 3, name + "Amount2", presets.amount, 0.0f);
            add (base + 2, name + "Destination2", selector, 0.0f);
        }
    }

    void addControllerShaping()
    {
        constexpr float relative = 1.0f;

        add (ParameterIndex::ModWheelCurve, "ModWheelCurve", presets.curve, 0.0f);
        add (ParameterIndex::PressureCurve, "PressureCurve", presets.curve, 0.0f);
        add (ParameterIndex::SlideCurve, "SlideCurve", presets.curve, 0.0f);
        // SlideMode has two positions, 0 and 1, and starts at 1.
        add (ParameterIndex::SlideMode, "SlideMode", presets.slideMode, relative);
        add (ParameterIndex::NoteOnVelocityCurve, "NoteOnVelocityCurve", presets.curve, 0.0f);
        add (ParameterIndex::NoteOffVelocityCurve, "NoteOffVelocityCurve", presets.curve, 0.0f);
        add (ParameterIndex::KeyboardCurve, "KeyboardCurve", presets.curve, 0.0f);
        add (ParameterIndex::DispatchCurve, "DispatchCurve", presets.curve, 0.0f);
        add (ParameterIndex::DispatchMode, "DispatchMode", presets.dispatchMode, 0.0f);

        // Display-only entries: the modulation wheel has a single read-out, and each of the other
        // six sources has eleven.
        list.addDisplayEntry (ParameterIndex::ModWheelFeedback, "ModWheelFeedback", singleReadOut);
        list.addDisplayEntry (ParameterIndex::PressureFeedback, "PressureFeedback", perMidiPartReadOuts);
        list.addDisplayEntry (ParameterIndex::SlideFeedback, "SlideFeedback", perMidiPartReadOuts);
        list.addDisplayEntry (ParameterIndex::NoteOnVelocityFeedback, "NoteOnVelocityFeedback", perMidiPartReadOuts);
        list.addDisplayEntry (ParameterIndex::NoteOffVelocityFeedback, "NoteOffVelocityFeedback", perMidiPartReadOuts);
        list.addDisplayEntry (ParameterIndex::KeyboardFeedback, "KeyboardFeedback", perMidiPartReadOuts);
        list.addDisplayEntry (ParameterIndex::DispatchFeedback, "DispatchFeedback", perMidiPartReadOuts);
    }

    void addPitchCorrection()
    {
        constexpr float major = 1.0f;
        constexpr float cKey = 0.0f;
        constexpr float quantizeMilliseconds = 20.0f;

        add (ParameterIndex::Scale, "Scale", presets.scale, major);
        add (ParameterIndex::Key, "Key", presets.key, cKey);
        add (ParameterIndex::TuneCorrection, "TuneCorrection", presets.tuneCorrection, 0.0f);
        // QuantizeSpeed is the only modulation destination in this section, starting at 20 ms
        // within its 0..200 ms range.
        addDestination (ParameterIndex::QuantizeSpeed, "QuantizeSpeed", presets.quantizeSpeed, quantizeMilliseconds);
    }

    void addHarmonyPart (int part)
    {
        constexpr float middleC = 60.0f;
        constexpr float halfOpen = 0.5f;
        // Example: part 2 starts at Voice1State + harmonyPartStride, which is Voice2State.
        const int v = ParameterIndex::Voice1State + harmonyPartStride * (part - 1);
        const auto id = [part] (const char* suffix)
        { return numbered ("Voice", part, suffix); };

        // Only the first harmony part sounds until the user switches on more.
        add (v, id ("State"), presets.onOff, part == 1 ? on : off);
        list.addDisplayEntry (v + 1, id ("Meter"), perChannelReadOuts);
        add (v + 2, id ("PitchShiftingMode"), presets.pitchShiftingMode, 0.0f);
        addDestination (v + 3, id ("Pitch"), presets.semitone, 0.0f);
        addDestination (v + 4, id ("Note"), presets.note, middleC);
        addDestination (v + 5, id ("Formant"), presets.formant, 0.0f);
        addDestination (v + 6, id ("Stereo"), presets.stereo, 0.0f);
        // Volume at v + 8 is created before Pan at v + 7, so host order and index order differ
        // here; its default of 0 is the top of the -60..0 range.
        addDestination (v + 8, id ("Volume"), presets.volume, 0.0f);
        addDestination (v + 7, id ("Pan"), presets.pan, 0.0f);
        // Filter starts at the middle of the 0..1 unit range.
        addDestination (v + 9, id ("Filter"), presets.unit, halfOpen);
        addDestination (v + 10, id ("Delay"), presets.delay, 0.0f);
    }

    void addArpeggiator()
    {
        const SyncRate sixteenth{ 1, 16 };
        constexpr float periodMilliseconds = 250.0f;
        constexpr float straightGroove = 50.0f;
        constexpr float alwaysPlays = 100.0f;
        constexpr float fullGate = 100.0f;
        constexpr float playsEachStepOnce = 1.0f;

        add (ParameterIndex::ArpState, "ArpState", presets.onOff, off);
        add (ParameterIndex::ArpPlayMode, "ArpPlayMode", presets.arpPlayMode, 0.0f);
        add (ParameterIndex::ArpSyncMode, "ArpSyncMode", presets.arpSyncMode, 0.0f);
        add (ParameterIndex::ArpFreeRate, "ArpFreeRate", presets.arpFreeRate, periodMilliseconds);
        // The default sync rate is given as the length 1/16, not as a position.
        list.addSyncRate (ParameterIndex::ArpSyncRate, "ArpSyncRate", presets.arpSyncRate, sixteenth, noReadOut);
        add (ParameterIndex::ArpOctaveRange, "ArpOctaveRange", presets.octaveRange, 0.0f);
        add (ParameterIndex::ArpGate, "ArpGate", presets.arpGate, fullGate);
        add (ParameterIndex::ArpRepeat, "ArpRepeat", presets.arpRepeat, playsEachStepOnce);
        // The default of 50 is the low end of the 50..75 groove range.
        add (ParameterIndex::ArpGroove, "ArpGroove", presets.groove, straightGroove);
        add (ParameterIndex::ArpChance, "ArpChance", presets.percent, alwaysPlays);
        add (ParameterIndex::ArpReverse, "ArpReverse", presets.onOff, off);
        add (ParameterIndex::ArpForwardBackward, "ArpForwardBackward", presets.onOff, off);
        add (ParameterIndex::ArpChordMode, "ArpChordMode", presets.onOff, off);

        // Eight read-outs for the LEDs and two for the meter's left and right channels.
        list.addDisplayEntry (ParameterIndex::MidiLEDs, "MidiLEDs", midiLedCount);
        list.addDisplayEntry (ParameterIndex::MidiMeter, "MidiMeter", perChannelReadOuts);
    }

    void addMidiParts()
    {
        constexpr float poly = 1.0f;
        constexpr float halfOpen = 0.5f;
        constexpr float attackMilliseconds = 10.0f;
        constexpr float decayMilliseconds = 100.0f;
        constexpr float fullSustain = 1.0f;
        constexpr float releaseMilliseconds = 20.0f;

        // Every MIDI-part setting except poly mode and velocity is a modulation destination.
        // Envelope defaults of 10, 100 and 20 ms lie within the 2..4000 ms range.
        add (ParameterIndex::MidiPolyMode, "MidiPolyMode", presets.polyMode, poly);
        addDestination (ParameterIndex::MidiGlide, "MidiGlide", presets.glide, 0.0f);
        addDestination (ParameterIndex::MidiFormant, "MidiFormant", presets.formant, 0.0f);
        addDestination (ParameterIndex::MidiStereo, "MidiStereo", presets.stereo, 0.0f);
        addDestination (ParameterIndex::MidiVolume, "MidiVolume", presets.volume, 0.0f);
        addDestination (ParameterIndex::MidiPan, "MidiPan", presets.pan, 0.0f);
        addDestination (ParameterIndex::MidiFilter, "MidiFilter", presets.unit, halfOpen);
        addDestination (ParameterIndex::MidiDelay, "MidiDelay", presets.delay, 0.0f);
        addDestination (ParameterIndex::MidiAttack, "MidiAttack", presets.envelopeTime, attackMilliseconds);
        addDestination (ParameterIndex::MidiDecay, "MidiDecay", presets.envelopeTime, decayMilliseconds);
        addDestination (ParameterIndex::MidiSustain, "MidiSustain", presets.unit, fullSustain);
        addDestination (ParameterIndex::MidiRelease, "MidiRelease", presets.envelopeTime, releaseMilliseconds);
        // Velocity gets no read-out, and randomiseExclusions leaves it out of randomising.
        add (ParameterIndex::MidiVelocity, "MidiVelocity", presets.velocity, 0.0f);
    }

    void addGlobals()
    {
        constexpr float fullyWet = 100.0f;

        addDestination (ParameterIndex::OutputGain, "OutputGain", presets.outputGain, 0.0f);
        // DryWet starts at 100 percent.
        addDestination (ParameterIndex::DryWet, "DryWet", presets.percent, fullyWet);
        add (ParameterIndex::RealTime, "RealTime", presets.onOff, off);
    }

    void addLfo (int lfo)
    {
        const SyncRate halfBar{ 1, 2 };
        constexpr float oneHertz = 1.0f;
        constexpr float numWaveforms = 6.0f;
        // LFO 2's block starts one lfoStride after LFO 1's.
        const int l = ParameterIndex::Lfo1State + lfoStride * (lfo - 1);
        // Each LFO has its own selector spec, built from its own destination list.
        const auto& selector = presets.destination[lfo == 1 ? lfo1Destinations : lfo2Destinations];
        const auto id = [lfo] (const char* suffix)
        { return numbered ("Lfo", lfo, suffix); };

        add (l, id ("State"), presets.onOff, off);
        add (l + 1, id ("SyncMode"), presets.lfoSyncMode, 0.0f);
        add (l + 2, id ("NoTriplets"), presets.onOff, off);
        add (l + 3, id ("Retrigger"), presets.onOff, off);
        // Unlike the arpeggiator's rate, the LFO sync rate carries a modulated read-out; its
        // default is the length 1/2.
        list.addSyncRate (l + 4, id ("SyncRate"), presets.lfoSyncRate, halfBar, modulatedReadOut);
        addDestination (l + 5, id ("TimeOffset"), presets.fraction, 0.0f);
        addDestination (l + 6, id ("FreeRate"), presets.lfoFreeRate, oneHertz);
        addDestination (l + 8, id ("TimeShape"), presets.timeShape, 0.0f);
        addDestination (l + 9, id ("Smooth"), presets.lfoSmooth, 0.0f);
        // Waveform at l + 7 is created after l + 8 and l + 9 and has a plain 0..5 range for the
        // six waveforms.
        list.addPlain (l + 7, id ("Waveform"), 0.0f, numWaveforms - 1.0f, 0.0f, { immediate }, 1.0f);
        list.addDisplayEntry (l + 10, id ("Meter"), singleReadOut);
        // The amounts are modulation destinations with read-outs and the selectors are not; each
        // amount comes before its selector.
        addDestination (l + 12, id ("Amount1"), presets.amount, 0.0f);
        add (l + 11, id ("Destination1"), selector, 0.0f);
        addDestination (l + 14, id ("Amount2"), presets.amount, 0.0f);
        add (l + 13, id ("Destination2"), selector, 0.0f);
    }

    void addEnvelopeFollower()
    {
        constexpr float attackMilliseconds = 20.0f;
        constexpr float releaseMilliseconds = 200.0f;
        const auto& selector = presets.destination[envelopeDestinations];

        add (ParameterIndex::EnvelopeState, "EnvelopeState", presets.onOff, off);
        list.addDisplayEntry (ParameterIndex::EnvelopeMeter, "EnvelopeMeter", singleReadOut);
        // Gain, attack and release are destinations. The 20 ms attack lies within 1..1000 ms and
        // the 200 ms release within 50..1000 ms.
        addDestination (ParameterIndex::EnvelopeGain, "EnvelopeGain", presets.envelopeGain, 0.0f);
        addDestination (ParameterIndex::EnvelopeAttack, "EnvelopeAttack", presets.envelopeAttack, attackMilliseconds);
        addDestination (ParameterIndex::EnvelopeRelease, "EnvelopeRelease", presets.envelopeRelease, releaseMilliseconds);
        addDestination (ParameterIndex::EnvelopeAmount1, "EnvelopeAmount1", presets.amount, 0.0f);
        add (ParameterIndex::EnvelopeDestination1, "EnvelopeDestination1", selector, 0.0f);
        addDestination (ParameterIndex::EnvelopeAmount2, "EnvelopeAmount2", presets.amount, 0.0f);
        add (ParameterIndex::EnvelopeDestination2, "EnvelopeDestination2", selector, 0.0f);
    }

    void addSequencer()
    {
        constexpr float defaultLength = 8.0f;
        constexpr float quarterNotes = 5.0f;
        constexpr float centreValue = 0.5f;
        const auto& selector = presets.destination[sequencerDestinations];

        add (ParameterIndex::SequencerState, "SequencerState", presets.onOff, off);
        // Length runs from 1 to numSequencerSteps, starting at 8.
        list.addPlain (ParameterIndex::SequencerLength, "SequencerLength", 1.0f, static_cast<float> (numSequencerSteps), defaultLength, { immediate }, 1.0f);
        add (ParameterIndex::SequencerMotionMode, "SequencerMotionMode", presets.motionMode, 0.0f);
        add (ParameterIndex::SequencerLoopMode, "SequencerLoopMode", presets.onOff, on);
        add (ParameterIndex::SequencerGridSnap, "SequencerGridSnap", presets.onOff, off);
        list.addDisplayEntry (ParameterIndex::SequencerReset, "SequencerReset", singleReadOut);
        add (ParameterIndex::SequencerRandomness, "SequencerRandomness", presets.fraction, 0.0f);
        // Position 5 maps to 1 step per quarter note through stepsPerBeatChoices.
        add (ParameterIndex::SequencerStepsPerBeat, "SequencerStepsPerBeat", presets.stepsPerBeat, quarterNotes);
        // Unlike the LFO and envelope amounts, the sequencer's amounts are plain parameters and
        // carry no read-out.
        add (ParameterIndex::SequencerAmount1, "SequencerAmount1", presets.amount, 0.0f);
        add (ParameterIndex::SequencerDestination1, "SequencerDestination1", selector, 0.0f);
        add (ParameterIndex::SequencerAmount2, "SequencerAmount2", presets.amount, 0.0f);
        add (ParameterIndex::SequencerDestination2, "SequencerDestination2", selector, 0.0f);

        for (int step = 1; step <= numSequencerSteps; ++step)
        {
            // Example: step 10 has its curve at SequencerStep01Curve + 9 × stride and its value
            // one index above, with ids SequencerStep10Curve and SequencerStep10Value.
            const int curveIndex = ParameterIndex::SequencerStep01Curve + sequencerStepStride * (step - 1);
            const auto prefix = "SequencerStep" + twoDigits (step);
            // Each step's value is created before its curve and starts at 0.5.
            add (curveIndex + 1, prefix + "Value", presets.stepValue, centreValue);
            add (curveIndex, prefix + "Curve", presets.stepCurve, 0.0f);
        }

        list.addDisplayEntry (ParameterIndex::SequencerFeedback, "SequencerFeedback", sequencerFeedbackReadOuts);
    }

    ParameterList& list;
    const Presets& presets;
    const std::vector<ModulationDestination>& controllerList;
};
} // namespace

// Each list is built for the kind named at that place and read back by kind value, so the kinds
// must count 0 to 4 in this order.
PitchParameterList::PitchParameterList()
    : destinationLists{ buildModulationDestinations (lfo1Destinations),
                        buildModulationDestinations (lfo2Destinations),
                        buildModulationDestinations (envelopeDestinations),
                        buildModulationDestinations (sequencerDestinations),
                        buildModulationDestinations (controllerDestinations) }
{
    // destinationLists is filled by member initialisation before this body runs, so the presets
    // can be built from it.
    const Presets presets (destinationLists);
    // The builder is a temporary; the controller list lets the Dispatch default be looked up by
    // name.
    TableBuilder (*this, presets, destinationLists[controllerDestinations]).build();
}

PitchParameterList::~PitchParameterList() = default;

std::vector<int> PitchParameterList::indexGroup() const
{
    // The first harmony part's pitch, formant, stereo and pan indexes, in that order; no other
    // part's indexes are included.
    return { ParameterIndex::Voice1Pitch, ParameterIndex::Voice1Formant, ParameterIndex::Voice1Stereo, ParameterIndex::Voice1Pan };
}

std::vector<int> PitchParameterList::randomiseExclusions() const
{
    std::vector<int> exclusions{ ParameterIndex::RealTime };

    // Every controller modulation setting, from the first selector to DispatchMode.
    for (int index = ParameterIndex::ModWheelDestination1; index <= ParameterIndex::DispatchMode; ++index)
        exclusions.push_back (index);

    // A range loop takes every index between its ends, so any entry placed between Scale and
    // QuantizeSpeed is excluded as well.
    for (int index = ParameterIndex::Scale; index <= ParameterIndex::QuantizeSpeed; ++index)
        exclusions.push_back (index);

    exclusions.push_back (ParameterIndex::MidiVelocity);
    return exclusions;
}

std::vector<ModulationDestination>& PitchParameterList::getDestinations (int kind)
{
    // at checks the bound, so a kind outside 0..numModulationDestinationKinds − 1 throws
    // std::out_of_range. A negative kind becomes a huge size_t and throws too.
    return destinationLists.at (static_cast<size_t> (kind));
}

const std::vector<ModulationDestination>& PitchParameterList::getDestinations (int kind) const
{
    return destinationLists.at (static_cast<size_t> (kind));
}

/*
 * Checks the product's parameter table against expectations built here by hand. It covers slot
 * counts and read-out entries, host order, id form and index arithmetic, ranges, defaults, texts,
 * curves and flags, and which parameters ramp. It also covers the modulation destination lists,
 * how selectors bind into them, the randomise exclusions and the choice-text functions. Helpers in
 * the anonymous namespace rebuild each expected set without using PitchParameterList, and
 * parseText with inWrittenUnit turn a displayed text back into numbers for the round-trip test.
 * Two tests destroy one list or kernel while another lives on, to show that each instance's
 * destination lists and bindings belong to it alone.
 */
#include "core/parameters/ParameterChoiceTexts.h"
#include "core/parameters/ValueCurves.h"
#include "core/processing/DSPKernel.h"
#include "engine/ArpPattern.h"
#include "engine/parameters/PitchParameterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// The seven controller sources, in the order used by both the host-order list and the feedback
// read-outs; each source has two amount and destination pairs.
const char* const controllerSources[] = { "ModWheel", "Pressure", "Slide", "NoteOnVelocity", "NoteOffVelocity", "Keyboard", "Dispatch" };

// Zero-pads to two digits for sequencer step ids: 1 gives "01" and 16 stays "16".
std::string twoDigits (int n)
{
    return (n < 10 ? "0" : "") + std::to_string (n);
}

/** The host order, written out from the product's description group by group. */
std::vector<std::string> expectedHostOrder()
{
    // The groups add 28 + 9 + 4 + 40 + 13 + 13 + 3 + 28 + 8 + 11 + 32 = 189 ids, the host
    // parameter count asserted below.
    std::vector<std::string> ids;
    // Appends prefix + suffix for each suffix in the order given; an empty prefix adds the
    // suffixes as whole ids.
    const auto append = [&ids] (const std::string& prefix, std::initializer_list<const char*> suffixes)
    {
        for (const auto* suffix : suffixes)
            ids.push_back (prefix + suffix);
    };

    for (const auto* source : controllerSources)
        append (source, { "Amount1", "Destination1", "Amount2", "Destination2" });

    append ("", { "ModWheelCurve", "PressureCurve", "SlideCurve", "SlideMode", "NoteOnVelocityCurve", "NoteOffVelocityCurve", "KeyboardCurve", "DispatchCurve", "DispatchMode" });
    append ("", { "Scale", "Key", "TuneCorrection", "QuantizeSpeed" });

    for (int n = 1; n <= 4; ++n)
        append ("Voice" + std::to_string (n), { "State", "PitchShiftingMode", "Pitch", "Note", "Formant", "Stereo", "Volume", "Pan", "Filter", "Delay" });

    append ("Arp", { "State", "PlayMode", "SyncMode", "FreeRate", "SyncRate", "OctaveRange", "Gate", "Repeat", "Groove", "Chance", "Reverse", "ForwardBackward", "ChordMode" });
    append ("Midi", { "PolyMode", "Glide", "Formant", "Stereo", "Volume", "Pan", "Filter", "Delay", "Attack", "Decay", "Sustain", "Release", "Velocity" });
    append ("", { "OutputGain", "DryWet", "RealTime" });

    for (int n = 1; n <= 2; ++n)
        append ("Lfo" + std::to_string (n), { "State", "SyncMode", "NoTriplets", "Retrigger", "SyncRate", "TimeOffset", "FreeRate", "TimeShape", "Smooth", "Waveform", "Amount1", "Destination1", "Amount2", "Destination2" });

    append ("Envelope", { "State", "Gain", "Attack", "Release", "Amount1", "Destination1", "Amount2", "Destination2" });
    append ("Sequencer", { "State", "Length", "MotionMode", "LoopMode", "GridSnap", "Randomness", "StepsPerBeat", "Amount1", "Destination1", "Amount2", "Destination2" });

    for (int k = 1; k <= 16; ++k)
        append ("SequencerStep" + twoDigits (k), { "Value", "Curve" });

    return ids;
}

/** The display-only entries with their read-out counts. The meters that measure each
    channel keep one value per channel. */
const std::map<std::string, int> expectedDisplayEntries{
    { "ModWheelFeedback", 1 },
    { "PressureFeedback", 11 },
    { "SlideFeedback", 11 },
    { "NoteOnVelocityFeedback", 11 },
    { "NoteOffVelocityFeedback", 11 },
    { "KeyboardFeedback", 11 },
    { "DispatchFeedback", 11 },
    { "MidiLEDs", 8 },
    { "MidiMeter", 2 },
    { "Voice1Meter", 2 },
    { "Voice2Meter", 2 },
    { "Voice3Meter", 2 },
    { "Voice4Meter", 2 },
    { "Lfo1Meter", 1 },
    { "Lfo2Meter", 1 },
    { "EnvelopeMeter", 1 },
    { "SequencerReset", 1 },
    { "SequencerFeedback", 2 },
};

/** The modulation destinations: the parameters whose modulated value is shown. */
std::set<std::string> expectedModulationDestinations()
{
    // Three global ids, plus 11 Midi ids, 4 × 8 Voice ids, 2 × 7 Lfo ids and 5 Envelope ids, make
    // the 65 the test asserts.
    std::set<std::string> ids{ "QuantizeSpeed", "OutputGain", "DryWet" };

    for (const auto* suffix : { "Formant", "Stereo", "Pan", "Volume", "Filter", "Delay", "Glide", "Attack", "Decay", "Sustain", "Release" })
        ids.insert (std::string ("Midi") + suffix);

    for (int n = 1; n <= 4; ++n)
        for (const auto* suffix : { "Pitch", "Note", "Formant", "Stereo", "Pan", "Volume", "Filter", "Delay" })
            ids.insert ("Voice" + std::to_string (n) + suffix);

    for (int n = 1; n <= 2; ++n)
        for (const auto* suffix : { "SyncRate", "TimeOffset", "FreeRate", "TimeShape", "Smooth", "Amount1", "Amount2" })
            ids.insert ("Lfo" + std::to_string (n) + suffix);

    for (const auto* suffix : { "Gain", "Attack", "Release", "Amount1", "Amount2" })
        ids.insert (std::string ("Envelope") + suffix);

    return ids;
}

/** SequencerStep01Value to SequencerStep16Curve, not SequencerStepsPerBeat. */
bool isSequencerStep (const std::string& id)
{
    // rfind from position 0 tests for the prefix at the start only. The digit check then rejects
    // SequencerStepsPerBeat, whose next character is 's', and accepts SequencerStep01Value on '0'.
    const std::string prefix = "SequencerStep";
    return id.rfind (prefix, 0) == 0 && id.size() > prefix.size() && std::isdigit (static_cast<unsigned char> (id[prefix.size()]));
}

/** The parameters that apply at once instead of ramping. */
std::set<std::string> expectedImmediateParameters (const PitchParameterList& list)
{
    // The explicit ids are the immediate parameters no rule below catches; the loop then adds
    // every on/off switch, destination selector, curve, pitch-shifting mode and sequencer step
    // value or curve.
    std::set<std::string> ids{ "RealTime", "TuneCorrection", "Scale", "Key", "SlideMode", "DispatchMode", "ArpSyncMode", "ArpPlayMode", "ArpGate", "ArpOctaveRange", "ArpRepeat", "MidiPolyMode", "MidiVelocity", "Lfo1SyncMode", "Lfo2SyncMode", "Lfo1Waveform", "Lfo2Waveform", "SequencerLength", "SequencerMotionMode" };

    for (const auto* p : list.hostParameters)
    {
        const auto& id = p->id;
        // The size check comes first so compare never starts before the beginning of an id shorter
        // than the suffix.
        const auto endsWith = [&id] (const std::string& suffix)
        { return id.size() >= suffix.size() && id.compare (id.size() - suffix.size(), suffix.size(), suffix) == 0; };

        if (p->type == ParameterType::onOff || p->destinations != nullptr || endsWith ("Curve") || endsWith ("PitchShiftingMode") || isSequencerStep (id))
            ids.insert (id);
    }

    return ids;
}

// A linear search over host parameters only, so display entries are never found. An unknown id
// throws instead of returning a reference to nothing, and the destination-name test catches that
// with EXPECT_NO_THROW.
const Parameter& parameterWithId (const PitchParameterList& list, const std::string& id)
{
    for (const auto* p : list.hostParameters)
        if (p->id == id)
            return *p;

    throw std::invalid_argument ("no host parameter " + id);
}

bool isUpperCamelAscii (const std::string& id)
{
    // Rejects an empty id or one not starting with an uppercase letter. Every character must then
    // be an ASCII letter or digit, so spaces, underscores and bytes of 128 or more fail. The casts
    // to unsigned char keep negative chars out of the ctype functions.
    if (id.empty() || ! std::isupper (static_cast<unsigned char> (id.front())))
        return false;

    return std::all_of (id.begin(), id.end(), [] (char c)
                        { return static_cast<unsigned char> (c) < 128 && std::isalnum (static_cast<unsigned char> (c)); });
}

// On/off parameters count as integer kinds, so both get whole-number round-trip values and are
// read back by position instead of by number.
bool isIntegerKind (const Parameter& p)
{
    return p.type == ParameterType::integer || p.type == ParameterType::onOff;
}

//==============================================================================
/** How the host reads a parameter's text back: integer kinds by the position whose text
    matches, numbers by their value in the unit the text shows. */
struct ParsedText
{
    double number = 0.0;    // the number as written
    double value = 0.0;     // back in user units
    double tolerance = 0.0; // half a unit of the last written digit, in the written unit
};

// Integer kinds are read back as the position whose text matches. Any other text is split into a
// leading number and a trailing unit, and the digits between the decimal point and the unit set
// the tolerance. For "1.0s" the unit is "s" and the point sits at 1, so decimals = 4 - 1 - 1 - 1 =
// 1 and the tolerance is 0.05 plus 1e-4. "20ms" has no point and gets 0.5001.
ParsedText parseText (const Parameter& p, const std::string& text)
{
    ParsedText parsed;

    if (isIntegerKind (p))
    {
        parsed.value = p.positionOfText (text);
        parsed.number = parsed.value;
        return parsed;
    }

    char* end = nullptr;
    // strtod stops at the first character that cannot belong to the number, so end points at the
    // unit text, which is empty for a bare number.
    parsed.number = std::strtod (text.c_str(), &end);
    const std::string unit (end);
    const auto point = text.find ('.');
    const auto decimals = point == std::string::npos ? 0 : static_cast<int> (text.size() - unit.size() - point - 1);
    parsed.tolerance = 0.5 * std::pow (10.0, -decimals) + 1.0e-4;
    parsed.value = parsed.number;

    // Converts back into the parameter's own unit: milliseconds written as seconds are multiplied
    // by 1000, and a rate written as a period is inverted, so "250ms" gives 1000 / 250 = 4 and
    // "0.5s" gives 2.
    if (p.type == ParameterType::milliseconds && unit == "s")
        parsed.value = parsed.number * 1000.0;
    else if (p.type == ParameterType::rate && unit == "ms")
        parsed.value = 1000.0 / parsed.number;
    else if (p.type == ParameterType::rate && unit == "s")
        parsed.value = 1.0 / parsed.number;

    return parsed;
}

/** The value in the unit its text shows (seconds, a period...), for comparing with the
    written number. */
double inWrittenUnit (const Parameter& p, double value, const std::string& text)
{
    // Reverses parseText's conversions: a milliseconds value shown without "ms" is divided by
    // 1000, and any rate becomes its period, 1000 / value when shown in ms or 1 / value otherwise.
    // For example, rate 4 shown as "250ms" yields 250 to compare with the written 250.
    const auto endsWithMs = text.size() > 2 && text.compare (text.size() - 2, 2, "ms") == 0;

    if (p.type == ParameterType::milliseconds && ! endsWithMs)
        return value / 1000.0;
    if (p.type == ParameterType::rate && endsWithMs)
        return 1000.0 / value;
    if (p.type == ParameterType::rate)
        return 1.0 / value;

    return value;
}

// Starts with the default. Integer kinds then add every whole value from min to max, and other
// kinds add seven fractions, both ends included. The fractions go through fromNormalised where a
// curve is set and are mapped linearly otherwise, so for MidiPan (-1 to 1) the fraction 0.25 gives
// -1 + 2 × 0.25 = -0.5.
std::vector<float> roundTripValues (const Parameter& p)
{
    std::vector<float> values{ p.defaultValue };

    if (isIntegerKind (p))
    {
        for (auto v = p.minValue; v <= p.maxValue; v += 1.0f)
            values.push_back (v);

        return values;
    }

    for (const auto fraction : { 0.0f, 0.013f, 0.25f, 0.3333f, 0.5f, 0.77f, 1.0f })
    {
        float x = fraction;

        if (p.fromNormalised != nullptr)
            p.fromNormalised (p.minValue, p.maxValue, &x, 1);
        else
            x = p.minValue + (p.maxValue - p.minValue) * fraction;

        values.push_back (x);
    }

    return values;
}
} // namespace

//==============================================================================
TEST (PitchParameterList, FillsEverySlotOnceWithHostAndDisplayEntries)
{
    // The 207 slots hold 189 host parameters plus 18 display-only read-outs.
    const PitchParameterList list;
    ASSERT_EQ (list.size(), 207);
    EXPECT_EQ (list.hostParameters.size(), 189u);

    int displayEntries = 0;

    for (int index = 0; index < list.size(); ++index)
    {
        // Every slot must exist and know its own index. A ParameterUI entry is a read-out: it must
        // appear in the expected map with the same value count, and getParameter must not return
        // it. Every other entry must be a host parameter.
        const auto* entry = list.getEntry (index);
        ASSERT_NE (entry, nullptr) << index;
        EXPECT_EQ (entry->index, index) << entry->id;

        if (dynamic_cast<const ParameterUI*> (entry) != nullptr)
        {
            ++displayEntries;
            ASSERT_EQ (expectedDisplayEntries.count (entry->id), 1u) << entry->id;
            EXPECT_EQ (entry->displayValueCount, expectedDisplayEntries.at (entry->id)) << entry->id;
            EXPECT_EQ (list.getParameter (index), nullptr) << entry->id;
        }
        else
        {
            EXPECT_NE (list.getParameter (index), nullptr) << entry->id;
        }
    }

    EXPECT_EQ (displayEntries, 18);
    EXPECT_EQ (PitchParameterList::numHostParameters, 189);
    EXPECT_EQ (PitchParameterList::numDisplayEntries, 18);
}

TEST (PitchParameterList, HostSeesParametersInCreationOrder)
{
    const PitchParameterList list;
    const auto expected = expectedHostOrder();
    // The helper's own count is asserted first, so an error in the expected list shows up as such
    // and not as a run of order mismatches.
    ASSERT_EQ (expected.size(), 189u);
    ASSERT_EQ (list.hostParameters.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (list.hostParameters[i]->id, expected[i]) << "host position " << i;

    EXPECT_EQ (list.hostParameters.front()->id, "ModWheelAmount1");
    EXPECT_EQ (list.hostParameters.back()->id, "SequencerStep16Curve");

    // The harmony parts show volume before pan although pan has the lower index.
    const auto position = [&list] (const std::string& id)
    {
        // Returns the distance from the front, which equals the host count, 189, for a missing id,
        // so a missing id fails the neighbour checks below.
        const auto found = std::find_if (list.hostParameters.begin(), list.hostParameters.end(), [&id] (const Parameter* p)
                                         { return p->id == id; });
        return std::distance (list.hostParameters.begin(), found);
    };

    EXPECT_EQ (position ("Voice1Pan"), position ("Voice1Volume") + 1);
    EXPECT_GT (static_cast<int> (ParameterIndex::Voice1Volume), static_cast<int> (ParameterIndex::Voice1Pan));
    // Each amount must be directly followed by its destination, the pairing the expected host
    // order uses for every source.
    EXPECT_EQ (position ("ModWheelDestination1"), position ("ModWheelAmount1") + 1);
}

TEST (PitchParameterList, IdsAreUniqueUpperCamelAsciiAndMatchTheirIndices)
{
    const PitchParameterList list;
    std::set<std::string> seen;

    // Walks every slot in parameters, read-outs included, so display ids must also be unique and
    // well-formed.
    for (const auto& entry : list.parameters)
    {
        EXPECT_TRUE (isUpperCamelAscii (entry->id)) << entry->id;
        EXPECT_TRUE (seen.insert (entry->id).second) << "duplicate " << entry->id;
    }

    // Spot checks of the index arithmetic of the repeated groups.
    const std::pair<int, const char*> named[] = {
        { ParameterIndex::DryWet, "DryWet" },
        { ParameterIndex::ModWheelDestination1, "ModWheelDestination1" },
        { ParameterIndex::ModWheelAmount1, "ModWheelAmount1" },
        { ParameterIndex::DispatchAmount2, "DispatchAmount2" },
        { ParameterIndex::Voice1State, "Voice1State" },
        { ParameterIndex::Voice3Pan, "Voice3Pan" },
        { ParameterIndex::Voice4Delay, "Voice4Delay" },
        { ParameterIndex::Lfo1State, "Lfo1State" },
        { ParameterIndex::Lfo2Waveform, "Lfo2Waveform" },
        { ParameterIndex::Lfo2Amount2, "Lfo2Amount2" },
        { ParameterIndex::SequencerStep01Curve, "SequencerStep01Curve" },
        { ParameterIndex::SequencerStep09Value, "SequencerStep09Value" },
        { ParameterIndex::SequencerStep16Value, "SequencerStep16Value" },
        { ParameterIndex::SequencerFeedback, "SequencerFeedback" },
    };

    // Absolute indices anchor the repeated groups: adding or removing a slot anywhere before one
    // of them changes its number.
    EXPECT_EQ (ParameterIndex::DispatchAmount2, 30);
    EXPECT_EQ (ParameterIndex::Voice4Delay, 122);
    EXPECT_EQ (ParameterIndex::Lfo2Amount2, 152);

    for (const auto& [index, id] : named)
        EXPECT_EQ (list.getEntry (index)->id, id);
}

TEST (PitchParameterList, DefaultsLieInsideTheirRangesAndOnTheirSteps)
{
    const PitchParameterList list;

    for (const auto* p : list.hostParameters)
    {
        SCOPED_TRACE (p->id);
        EXPECT_LT (p->minValue, p->maxValue);
        EXPECT_GE (p->defaultValue, p->minValue);
        EXPECT_LE (p->defaultValue, p->maxValue);

        // Integer kinds must default to a whole value. Choice and label lists need one entry for
        // each position from 0 to maxValue; ArpPlayMode, with maxValue 15, therefore has 16
        // labels.
        if (isIntegerKind (*p))
        {
            EXPECT_EQ (p->defaultValue, std::round (p->defaultValue));
        }

        if (! p->choices.empty())
        {
            EXPECT_EQ (p->choices.size(), static_cast<size_t> (p->maxValue) + 1);
        }

        if (! p->labels.empty())
        {
            EXPECT_EQ (p->labels.size(), static_cast<size_t> (p->maxValue) + 1);
        }
    }
}

TEST (PitchParameterList, SingledOutDefaultsAndTheirTexts)
{
    const PitchParameterList list;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Each row gives the exact default and the text getText makes from it. DispatchDestination1's
    // default of 9 reads "MidiPan", which is position 9 of the controller destination list.
    const Case cases[] = {
        { "DispatchDestination1", 9.0f, "MidiPan" },
        { "DispatchAmount1", 100.0f, "100%" },
        { "Voice1State", 1.0f, "On" },
        { "Voice2State", 0.0f, "Off" },
        { "Voice3State", 0.0f, "Off" },
        { "Voice4State", 0.0f, "Off" },
        { "Voice1Note", 60.0f, "C4" },
        { "Voice2Note", 60.0f, "C4" },
        { "Voice3Note", 60.0f, "C4" },
        { "Voice4Note", 60.0f, "C4" },
        { "Scale", 1.0f, "Major" },
        { "Key", 0.0f, "C" },
        { "QuantizeSpeed", 20.0f, "20ms" },
        { "SequencerStepsPerBeat", 5.0f, "1/4" },
        { "SequencerLength", 8.0f, "8" },
        { "SequencerLoopMode", 1.0f, "On" },
        { "SlideMode", 1.0f, "Relative" },
        { "MidiPolyMode", 1.0f, "Poly" },
        { "ArpSyncRate", 3.0f, "1/16" },
        { "Lfo1SyncRate", 8.0f, "1/2" },
        { "Lfo2FreeRate", 1.0f, "1.0s" },
        { "ArpPlayMode", 0.0f, "Normal" },
        { "DryWet", 100.0f, "100%" },
        { "MidiAttack", 10.0f, "10ms" },
        { "EnvelopeRelease", 200.0f, "200ms" },
        { "SequencerStep07Value", 0.5f, "0.5" },
    };

    for (const auto& c : cases)
    {
        // An id missing from the table throws here, so a renamed parameter stops the test instead
        // of comparing against the wrong entry.
        const auto& p = parameterWithId (list, c.id);
        EXPECT_EQ (p.defaultValue, c.value) << c.id;
        EXPECT_EQ (p.getText (p.defaultValue), c.text) << c.id;
    }

    // The sequencer's default division ramps the engine to one step per quarter note.
    const auto& stepsPerBeat = parameterWithId (list, "SequencerStepsPerBeat");
    EXPECT_EQ (stepsPerBeat.choices.at (5), 1.0f);

    // Every other destination selector starts on "None".
    for (const auto* p : list.hostParameters)
        if (p->destinations != nullptr && p->id != "DispatchDestination1")
        {
            EXPECT_EQ (p->getText (p->defaultValue), "None") << p->id;
        }
}

TEST (PitchParameterList, SyncRatesRunInTheirOwnDirections)
{
    const PitchParameterList list;
    const auto& arp = parameterWithId (list, "ArpSyncRate");
    const auto& lfo = parameterWithId (list, "Lfo1SyncRate");

    // The arp list runs from the shortest division up, 1/64 at 0 to 4bars at 15, so its choices
    // ascend. The LFO list runs from 128bars at 0 down to 1/64 at 20, so its choices ascend only
    // when read backwards; its position 8, "1/2", holds 0.5.
    EXPECT_EQ (arp.maxValue, 15.0f);
    EXPECT_EQ (arp.getText (0.0f), "1/64");
    EXPECT_EQ (arp.getText (3.0f), "1/16");
    EXPECT_EQ (arp.getText (13.0f), "1bar");
    EXPECT_EQ (arp.getText (15.0f), "4bars");
    EXPECT_TRUE (std::is_sorted (arp.choices.begin(), arp.choices.end()));

    EXPECT_EQ (lfo.maxValue, 20.0f);
    EXPECT_EQ (lfo.getText (0.0f), "128bars");
    EXPECT_EQ (lfo.getText (8.0f), "1/2");
    EXPECT_EQ (lfo.getText (20.0f), "1/64");
    EXPECT_TRUE (std::is_sorted (lfo.choices.rbegin(), lfo.choices.rend()));
    EXPECT_EQ (lfo.choices.at (8), 0.5f);

    // All three sync rates must be SyncRateParameter objects that ramp and carry storedAsTextFlag.
    for (const auto* p : { &arp, &lfo, &parameterWithId (list, "Lfo2SyncRate") })
    {
        EXPECT_NE (dynamic_cast<const SyncRateParameter*> (p), nullptr) << p->id;
        EXPECT_FALSE (p->isImmediate()) << p->id;
        EXPECT_TRUE (p->hasFlag (storedAsTextFlag)) << p->id;
    }
}

TEST (PitchParameterList, PresetsGiveEachKindOfSettingItsRangeUnitAndCurve)
{
    const PitchParameterList list;

    // Indexes the from and to arrays below: linear expects both curve pointers to be null, and the
    // others expect the cubic or square mapping pair.
    enum Curve
    {
        linear,
        cubicCurve,
        squareCurve
    };

    struct Case
    {
        const char* id;
        float minValue, maxValue;
        ParameterType type;
        int flags;
        float scale;
        Curve curve;
    };

    const auto plain = ParameterType::plain;
    const auto integer = ParameterType::integer;
    const auto percent = ParameterType::percent;
    const auto ms = ParameterType::milliseconds;
    const auto dB = ParameterType::level;

    // In these rows the 2 bit of flags is set on exactly the ids the immediate rules pick, such as
    // RealTime at 2 and Scale at 34, and is clear on ramped ones such as ArpSyncRate at 32 and
    // SequencerStepsPerBeat at 0. Selectors carry 10. MidiStereo's scale, 0.0055555557, is 1 / 180
    // and takes -180..180 to -1..1.
    const Case cases[] = {
        { "RealTime", 0, 1, ParameterType::onOff, 2, 1, linear },
        { "MidiFilter", 0, 1, plain, 0, 1, linear },
        { "SequencerStep03Value", 0, 1, plain, 2, 1, linear },
        { "MidiPan", -1, 1, plain, 0, 1, linear },
        { "ArpChance", 0, 100, percent, 0, 1, linear },
        { "MidiVelocity", 0, 100, percent, 2, 1, linear },
        { "Lfo1Amount1", -100, 100, percent, 0, 1, linear },
        { "Lfo2TimeOffset", 0, 100, percent, 0, 0.01f, linear },
        { "SequencerRandomness", 0, 100, percent, 0, 0.01f, linear },
        { "TuneCorrection", 0, 31, integer, 2, 1, linear },
        { "Scale", 0, 6, integer, 34, 1, linear },
        { "Key", 0, 11, integer, 34, 1, linear },
        { "QuantizeSpeed", 0, 200, ms, 0, 0.001f, cubicCurve },
        { "Voice2PitchShiftingMode", 0, 1, integer, 34, 1, linear },
        { "Voice3Pitch", -12, 12, integer, 0, 1, linear },
        { "Voice4Note", 36, 84, integer, 32, 1, linear },
        { "MidiFormant", -12, 12, plain, 0, 1, linear },
        { "Voice1Volume", -60, 0, dB, 0, 1, squareCurve },
        { "OutputGain", -20, 20, dB, 0, 1, linear },
        { "MidiStereo", -180, 180, ParameterType::angle, 0, 0.0055555557f, linear },
        { "MidiPolyMode", 0, 1, integer, 34, 1, linear },
        { "MidiGlide", 0, 1000, ms, 0, 1, cubicCurve },
        { "MidiDecay", 2, 4000, ms, 0, 1, cubicCurve },
        { "Voice2Delay", 0, 200, ms, 0, 1, cubicCurve },
        { "KeyboardCurve", -0.98f, 0.98f, plain, 2, 1, linear },
        { "SlideMode", 0, 1, integer, 34, 1, linear },
        { "DispatchMode", 0, 2, integer, 34, 1, linear },
        { "ArpSyncMode", 0, 2, integer, 34, 1, linear },
        { "ArpPlayMode", 0, 15, integer, 34, 1, linear },
        { "ArpSyncRate", 0, 15, integer, 32, 1, linear },
        { "ArpRepeat", 1, 8, integer, 2, 1, linear },
        { "ArpOctaveRange", 0, 5, integer, 2, 1, linear },
        { "ArpFreeRate", 20, 4000, ms, 0, 1, cubicCurve },
        { "ArpGate", 0, 400, percent, 2, 1, linear },
        { "ArpGroove", 50, 75, plain, 0, 1, linear },
        { "Lfo2SyncMode", 0, 2, integer, 34, 1, linear },
        { "Lfo2SyncRate", 0, 20, integer, 32, 1, linear },
        { "Lfo1FreeRate", 0.015625f, 40, ParameterType::rate, 0, 1, cubicCurve },
        { "Lfo1TimeShape", -0.95f, 0.95f, plain, 0, 1, linear },
        { "Lfo2Smooth", 0, 500, ms, 0, 1, linear },
        { "Lfo1Waveform", 0, 5, integer, 2, 1, linear },
        { "EnvelopeGain", -24, 24, dB, 0, 1, linear },
        { "EnvelopeAttack", 1, 1000, ms, 0, 1, linear },
        { "EnvelopeRelease", 50, 1000, ms, 0, 1, linear },
        { "SequencerLength", 1, 16, integer, 2, 1, linear },
        { "SequencerMotionMode", 0, 3, integer, 34, 1, linear },
        { "SequencerStepsPerBeat", 0, 12, integer, 0, 1, linear },
        { "SequencerStep16Curve", 0, 4, integer, 2, 1, linear },
        { "Lfo1Destination1", 0, 51, integer, 10, 1, linear },
        { "Lfo2Destination2", 0, 58, integer, 10, 1, linear },
        { "EnvelopeDestination1", 0, 65, integer, 10, 1, linear },
        { "SequencerDestination2", 0, 70, integer, 10, 1, linear },
        { "ModWheelDestination1", 0, 72, integer, 10, 1, linear },
        { "DispatchDestination2", 0, 72, integer, 10, 1, linear },
    };

    for (const auto& c : cases)
    {
        const auto& p = parameterWithId (list, c.id);
        SCOPED_TRACE (c.id);
        EXPECT_EQ (p.minValue, c.minValue);
        EXPECT_EQ (p.maxValue, c.maxValue);
        EXPECT_EQ (p.type, c.type);
        EXPECT_EQ (p.flags, c.flags);
        EXPECT_EQ (p.scale, c.scale);

        // A null pointer in both arrays stands for a linear mapping, so comparing pointers checks
        // the curve without calling it.
        const ValueCurve from[] = { nullptr, cubicFromNormalised, squareFromNormalised };
        const ValueCurve to[] = { nullptr, cubicToNormalised, squareToNormalised };
        EXPECT_EQ (p.fromNormalised, from[c.curve]);
        EXPECT_EQ (p.toNormalised, to[c.curve]);
    }
}

TEST (PitchParameterList, ImmediateParametersHaveNoRampAndTheRestRamp)
{
    const PitchParameterList list;
    const auto expected = expectedImmediateParameters (list);
    std::set<std::string> immediate;

    // For each host parameter, a null smoother ramp must go together with isImmediate. The id
    // comparison below then runs both ways: every expected id must be immediate, and every
    // immediate id must be expected.
    for (const auto* p : list.hostParameters)
    {
        if (p->isImmediate())
            immediate.insert (p->id);

        EXPECT_EQ (p->smoother->ramp == nullptr, p->isImmediate()) << p->id;
    }

    for (const auto& id : expected)
        EXPECT_EQ (immediate.count (id), 1u) << id << " should apply at once";

    for (const auto& id : immediate)
        EXPECT_EQ (expected.count (id), 1u) << id << " should ramp";
    // Both are integer selections that still ramp, so neither the explicit list nor the rules may
    // include them.
    EXPECT_EQ (immediate.count ("SequencerStepsPerBeat"), 0u);
    EXPECT_EQ (immediate.count ("ArpSyncRate"), 0u);
}

TEST (PitchParameterList, ModulationDestinationsShowTheirModulatedValue)
{
    const PitchParameterList list;
    const auto expected = expectedModulationDestinations();
    ASSERT_EQ (expected.size(), 65u);

    // The 65 expected destinations must show exactly one modulated value each; every other host
    // parameter shows none.
    for (const auto* p : list.hostParameters)
        EXPECT_EQ (p->displayValueCount, expected.count (p->id) == 1 ? 1 : 0) << p->id;

    // Every destination name except "None" and the Fine entries names a host parameter;
    // the sequencer amounts are destinations without a read-out.
    const auto& names = list.getDestinations (controllerDestinations);
    std::set<std::string> named;

    for (const auto& d : names)
    {
        // None and the Fine entries have no host parameter of their own and are skipped. The
        // remaining names must each be a host parameter, and together they must equal the 65 shown
        // destinations plus the two sequencer amounts.
        if (d.name == "None" || d.name.find ("Fine") != std::string::npos)
            continue;

        EXPECT_NO_THROW (parameterWithId (list, d.name)) << d.name;
        named.insert (d.name);
    }

    auto withAmounts = expected;
    withAmounts.insert ({ "SequencerAmount1", "SequencerAmount2" });
    EXPECT_EQ (named, withAmounts);
}

TEST (PitchParameterList, DestinationSelectorsOfferTheirKindsList)
{
    const PitchParameterList list;

    struct Case
    {
        const char* prefix;
        int kind;
        int lastPosition;
    };

    const Case cases[] = {
        { "Lfo1", lfo1Destinations, 51 },
        { "Lfo2", lfo2Destinations, 58 },
        { "Envelope", envelopeDestinations, 65 },
        { "Sequencer", sequencerDestinations, 70 },
    };

    std::vector<const Parameter*> controllerSelectors;

    for (const auto* p : list.hostParameters)
    {
        // A non-null destinations list marks a selector. It must carry exactly immediateFlag |
        // destinationSelectorFlag, and its labels must be the list's names in the same order.
        if (p->destinations == nullptr)
            continue;

        EXPECT_EQ (p->flags, immediateFlag | destinationSelectorFlag) << p->id;
        ASSERT_EQ (p->labels.size(), p->destinations->size()) << p->id;

        for (size_t i = 0; i < p->labels.size(); ++i)
            EXPECT_EQ (p->labels[i], (*p->destinations)[i].name) << p->id;

        // Selectors are sorted by id prefix. LFO, envelope and sequencer selectors use their own
        // kind's list, whose last position is one less than its size (52, 59, 66, 71). All others
        // use the shared controller list of 73, with last position 72.
        const auto match = std::find_if (std::begin (cases), std::end (cases), [p] (const Case& c)
                                         { return p->id.rfind (c.prefix, 0) == 0; });

        if (match == std::end (cases))
        {
            controllerSelectors.push_back (p);
            EXPECT_EQ (p->destinations, &list.getDestinations (controllerDestinations)) << p->id;
            EXPECT_EQ (p->maxValue, 72.0f) << p->id;
            continue;
        }

        EXPECT_EQ (p->destinations, &list.getDestinations (match->kind)) << p->id;
        EXPECT_EQ (p->maxValue, static_cast<float> (match->lastPosition)) << p->id;
    }

    // The 14 controller selectors are the seven sources with two destinations each.
    EXPECT_EQ (controllerSelectors.size(), 14u);
}

TEST (PitchParameterList, RandomiseLeavesCorrectionControllersAndVelocityAlone)
{
    const PitchParameterList list;
    const auto exclusions = list.randomiseExclusions();
    const std::set<int> excluded (exclusions.begin(), exclusions.end());

    // 43 entries and 43 distinct values mean the list repeats no index.
    EXPECT_EQ (exclusions.size(), 43u);
    EXPECT_EQ (excluded.size(), 43u);
    EXPECT_EQ (excluded.count (ParameterIndex::MidiVelocity), 1u);
    EXPECT_EQ (excluded.count (ParameterIndex::ArpState), 0u);

    // 1 + 37 + 4 + 1 = 43 indices, matching the count above; MidiVelocity's index must be among
    // them and ArpState's must not.
    std::set<int> expected{ 2, 78 };

    for (int i = 3; i <= 39; ++i)
        expected.insert (i);

    for (int i = 47; i <= 50; ++i)
        expected.insert (i);

    EXPECT_EQ (excluded, expected);

    // Each exclusion is a host parameter; none is a read-out.
    for (const auto index : exclusions)
        EXPECT_NE (list.getParameter (index), nullptr) << index;

    // indexGroup must hold Voice1Pitch, Formant, Stereo and Pan at 82, 84, 85 and 86, skipping 83.
    const std::vector<int> group{ ParameterIndex::Voice1Pitch, ParameterIndex::Voice1Formant, ParameterIndex::Voice1Stereo, ParameterIndex::Voice1Pan };
    EXPECT_EQ (list.indexGroup(), group);
    EXPECT_EQ (group, (std::vector<int>{ 82, 84, 85, 86 }));
}

TEST (PitchParameterList, EveryHostParameterReadsItsTextBack)
{
    const PitchParameterList list;

    // For every host parameter and sample value, the text must parse back to a value that gives
    // the same text. Integer kinds must land on the rounded value's position. Numbers must match
    // within half a unit of the last written digit once converted into the written unit.
    for (const auto* p : list.hostParameters)
    {
        for (const auto value : roundTripValues (*p))
        {
            SCOPED_TRACE (p->id + " at " + std::to_string (value));
            const auto text = p->getText (value);
            ASSERT_FALSE (text.empty());

            const auto parsed = parseText (*p, text);
            EXPECT_EQ (p->getText (static_cast<float> (parsed.value)), text);

            if (isIntegerKind (*p))
            {
                EXPECT_EQ (parsed.value, std::round (value));
            }
            else
            {
                EXPECT_NEAR (parsed.number, inWrittenUnit (*p, value, text), parsed.tolerance) << text;
            }
        }
    }
}

TEST (PitchParameterList, TwoInstancesKeepTheirOwnDestinationLists)
{
    // Heap instances, so the first can be destroyed while the second stays in use.
    auto first = std::make_unique<PitchParameterList>();
    auto second = std::make_unique<PitchParameterList>();

    // Each instance must own its destination lists; shared lists would give equal addresses here.
    for (int kind = 0; kind < numModulationDestinationKinds; ++kind)
        EXPECT_NE (&first->getDestinations (kind), &second->getDestinations (kind));

    // The engine binds an instance's own lists to that instance's parameters.
    for (auto* p : first->hostParameters)
        bindModulationDestination (first->getDestinations (controllerDestinations), p);

    for (auto* p : second->hostParameters)
        bindModulationDestination (second->getDestinations (controllerDestinations), p);

    first.reset();

    // The survivor's selectors and bindings lead into the survivor alone.
    const auto& selector = *second->getParameter (ParameterIndex::DispatchDestination1);
    ASSERT_NE (selector.destinations, nullptr);
    // With the first instance gone, the second's default selector position, 9, must still lead to
    // its own MidiPan parameter. getText must still read that parameter, and the list entry must
    // keep maxValue 1.
    const auto& chosen = (*selector.destinations)[static_cast<size_t> (selector.defaultValue)];
    EXPECT_EQ (chosen.name, "MidiPan");
    ASSERT_NE (chosen.parameter, nullptr);
    EXPECT_EQ (chosen.parameter, second->getParameter (ParameterIndex::MidiPan));
    EXPECT_EQ (chosen.parameter->getText (0.5f), "0.5");
    EXPECT_EQ (chosen.maxValue, 1.0f);
}

namespace
{
/** A kernel that only holds a product parameter list. */
class TableKernel final : public DSPKernel
{
public:
    // Attaches a fresh PitchParameterList in the constructor; the overrides do nothing, so the
    // kernel only holds the list and answers destination lookups.
    TableKernel() { attachParameterList (std::make_unique<PitchParameterList>()); }

    void reset (int, int, int) override {}
    void parameterChanged (int, float) override {}
};
} // namespace

TEST (PitchParameterList, AKernelOutlivingAnotherStillFindsItsOwnDestinations)
{
    auto first = std::make_unique<TableKernel>();
    auto second = std::make_unique<TableKernel>();
    // Position 9 of the controller destination list is MidiPan.
    const auto midiPanPosition = 9;

    EXPECT_EQ (first->getDestinationParameter (ParameterIndex::DispatchDestination1, midiPanPosition),
               first->parameterList->getParameter (ParameterIndex::MidiPan));
    first.reset();

    const auto& list = *second->parameterList;
    const auto* bound = second->getDestinationParameter (ParameterIndex::DispatchDestination1, midiPanPosition);
    ASSERT_NE (bound, nullptr);
    EXPECT_EQ (bound, list.getParameter (ParameterIndex::MidiPan));
    // Positions 0 and 3 of an LFO list are None and MidiFine, which bind to no parameter.
    EXPECT_EQ (second->getDestinationParameter (ParameterIndex::Lfo1Destination1, 0), nullptr);
    EXPECT_EQ (second->getDestinationParameter (ParameterIndex::Lfo1Destination1, 3), nullptr);

    // Every named position of every selector binds to the host parameter of that name.
    for (const auto* selector : list.hostParameters)
    {
        if (selector->destinations == nullptr)
            continue;

        for (size_t position = 0; position < selector->destinations->size(); ++position)
        {
            const auto& name = (*selector->destinations)[position].name;
            const auto* p = second->getDestinationParameter (selector->index, static_cast<int> (position));
            // A position binds to a parameter exactly when its name is neither None nor a Fine
            // entry, and it then binds to the host parameter with that id.
            const bool named = name != "None" && name.find ("Fine") == std::string::npos;
            ASSERT_EQ (p != nullptr, named) << selector->id << " " << name;

            if (named)
            {
                EXPECT_EQ (p->id, name);
            }
        }
    }

    // Writing position 1 to the selector through the kernel must read back as 1.
    second->setParameter (ParameterIndex::DispatchDestination1, 1.0f, 0);
    EXPECT_EQ (second->getParameterValue (ParameterIndex::DispatchDestination1), 1.0f);
}

//==============================================================================
TEST (ModulationDestinationLists, EachKindExtendsTheOneBelow)
{
    // The sizes are indexed by kind; the controller list, built once here, is the widest at 73
    // entries.
    const int expectedSizes[] = { 52, 59, 66, 71, 73 };
    const auto widest = buildModulationDestinations (controllerDestinations);

    for (int kind = 0; kind < numModulationDestinationKinds; ++kind)
    {
        const auto list = buildModulationDestinations (kind);
        ASSERT_EQ (static_cast<int> (list.size()), expectedSizes[kind]) << kind;
        EXPECT_EQ (modulationDestinationCount (kind), expectedSizes[kind]);

        // A MIDI part serves every kind's list from the start of the widest one.
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Each smaller list must match the widest one entry for entry in name, depth,
            // polarity, part copying and range, so a position means the same destination in every
            // kind's list.
            EXPECT_EQ (list[i].name, widest[i].name) << kind << " " << i;
            EXPECT_EQ (list[i].depth, widest[i].depth) << list[i].name;
            EXPECT_EQ (list[i].bipolar, widest[i].bipolar) << list[i].name;
            EXPECT_EQ (list[i].perPart, widest[i].perPart) << list[i].name;
            EXPECT_EQ (list[i].minValue, widest[i].minValue) << list[i].name;
            EXPECT_EQ (list[i].maxValue, widest[i].maxValue) << list[i].name;
        }
    }

    // Landmarks in the widest list. An LFO1 list of 52 ends at DryWet (51), before any LFO entry,
    // and an LFO2 list of 59 ends at Lfo1Amount2 (58). The envelope list of 66 takes in Lfo2's
    // seven entries. The sequencer list of 71 ends at EnvelopeAmount2 (70), leaving the two
    // sequencer amounts to the controller list alone.
    const std::pair<size_t, const char*> positions[] = {
        { 0, "None" }, { 1, "QuantizeSpeed" }, { 3, "MidiFine" }, { 9, "MidiPan" }, { 13, "MidiRelease" }, { 14, "Voice1Pitch" }, { 16, "Voice1Fine" }, { 22, "Voice1Pan" }, { 23, "Voice2Pitch" }, { 49, "Voice4Pan" }, { 50, "OutputGain" }, { 51, "DryWet" }, { 52, "Lfo1FreeRate" }, { 58, "Lfo1Amount2" }, { 59, "Lfo2FreeRate" }, { 66, "EnvelopeGain" }, { 70, "EnvelopeAmount2" }, { 71, "SequencerAmount1" }, { 72, "SequencerAmount2" }
    };

    for (const auto& [position, name] : positions)
        EXPECT_EQ (widest[position].name, name);
}

TEST (ModulationDestinationLists, FreshEntriesCarryInitialRangeDepthAndPartCopies)
{
    const auto list = buildModulationDestinations (controllerDestinations);

    for (const auto& d : list)
    {
        SCOPED_TRACE (d.name);
        const bool fine = d.name.find ("Fine") != std::string::npos;
        const bool harmonyFine = fine && d.name.rfind ("Voice", 0) == 0;

        // Fine entries get depth 0.01 instead of 1, range -1..1 instead of 0..1, and bipolar set,
        // while None has depth 0. Only Fine entries whose names start with Voice are not per part,
        // so MidiFine still is.
        EXPECT_EQ (d.depth, d.name == "None" ? 0.0f : (fine ? 0.01f : 1.0f));
        EXPECT_EQ (d.minValue, fine ? -1.0f : 0.0f);
        EXPECT_EQ (d.maxValue, 1.0f);
        EXPECT_EQ (d.bipolar, fine);
        EXPECT_EQ (d.perPart, ! harmonyFine);

        // A freshly built list binds nothing: no parameter, no buffers, copy index 0 and no
        // curves.
        EXPECT_EQ (d.parameter, nullptr);
        EXPECT_EQ (d.bufferList, nullptr);
        EXPECT_EQ (d.directBuffer, nullptr);
        EXPECT_EQ (d.copyIndex, 0);
        EXPECT_FALSE (d.quantise);
        EXPECT_FALSE (d.noteDomain);
        EXPECT_EQ (d.fromNormalised, nullptr);
        EXPECT_EQ (d.toNormalised, nullptr);
    }
}

//==============================================================================
TEST (ParameterChoiceTexts, EachFunctionAnswersItsListAndClampsOutsideIt)
{
    struct Case
    {
        ValueToText function;
        std::vector<std::string> texts;
    };

    // syncDivisionName has 13 texts starting at "Off", so asking for 13 must clamp to "1/128".
    const Case cases[] = {
        { scaleName, { "Chromatic", "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Major Pentatonic", "Minor Pentatonic" } },
        { keyName, { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" } },
        { pitchShiftingModeName, { "Transpose", "Flatten" } },
        { polyModeName, { "Mono", "Poly" } },
        { slideModeName, { "Absolute", "Relative" } },
        { divergeModeName, { "Diverge", "Converge", "Random" } },
        { rateModeName, { "Free", "Sync", "Beat" } },
        { clockModeName, { "Sync", "Beat", "Note Jump", "Note Reset" } },
        { syncDivisionName, { "Off", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/64", "1/128" } },
    };

    for (const auto& c : cases)
    {
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ (c.function (static_cast<int> (i)), c.texts[i]);

        // Each function maps index i to the i-th text; -1 clamps to the first text, and one past
        // the end clamps to the last.
        EXPECT_EQ (c.function (-1), c.texts.front());
        EXPECT_EQ (c.function (static_cast<int> (c.texts.size())), c.texts.back());
    }
}

TEST (ParameterChoiceTexts, PlayModeLabelsAreThePatternNamesInTableOrder)
{
    const auto names = arpPatternNames();
    const auto& patterns = arpPatterns();
    // The play-mode labels must be the arp pattern names in table order, with maxValue the last
    // index; positions 2 and 15 must read "Down" and "Random Once".
    ASSERT_EQ (names.size(), patterns.size());

    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], patterns[i].name);

    const PitchParameterList list;
    const auto& playMode = *list.getParameter (ParameterIndex::ArpPlayMode);
    EXPECT_EQ (playMode.labels, names);
    EXPECT_EQ (playMode.maxValue, static_cast<float> (names.size() - 1));
    EXPECT_EQ (playMode.getText (2.0f), "Down");
    EXPECT_EQ (playMode.getText (15.0f), "Random Once");
}

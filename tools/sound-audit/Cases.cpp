/*
 * Builds the audit's list of cases and turns each case back into the plug-in's own setting texts.
 * Small builders fill an AuditCase and compose its name from the input, the intervals or mode,
 * RealTime, the wet level and the rate. auditCases runs nested loops over rates, RealTime off then
 * on, the two part sets and the inputs, so the cases always come out in the same order. settingsOf
 * gives no settings for a preset case, gives only RealTime and the extras for a played case, and
 * writes all four voices and DryWet first for the others. LowVoiceTable.cpp rebuilds figure keys
 * from these same name pieces.
 */
#include "Cases.h"

#include <algorithm>

namespace halvyn::audit
{
namespace
{
// settingsOf always writes a state for four voices, so a case with fewer intervals switches the
// rest off, and an interval past the fourth is never written.
constexpr int harmonyParts = 4;
// intervalsName turns this set into "+3+7+12-5" and partsBelow into "-12-7+4+0", the texts
// LowVoiceTable looks cases up by.
const std::vector<int> partsAbove{ 3, 7, 12, -5 };
const std::vector<int> partsBelow{ -12, -7, 4, 0 };
// Block sizes whose renders are compared with the render at the case's own block size; an empty
// list means no such comparison.
const std::vector<int> identityBlocks{ 61, 4096 };
const std::vector<int> noIdentity{};
constexpr int quietPartDb = -6;
const std::vector<InputKind> quietPartInputs{ InputKind::baritoneLine, InputKind::bassLine, InputKind::maleSpeech, InputKind::deepSpeech, InputKind::vowelG2, InputKind::whisper, InputKind::breathWhisper, InputKind::rushingWhisper };

// Signs every interval, zero included because the test is i >= 0: {3, 7, 12, -5} gives
// "+3+7+12-5". An empty vector gives an empty name.
juce::String intervalsName (const std::vector<int>& intervals)
{
    juce::String name;

    for (const auto i : intervals)
        name << (i >= 0 ? "+" : "") << i;

    return name;
}

juce::String rateName (double rate)
{
    // 44100 is the only rate given a decimal: 44100 gives "44.1k", 48000 gives "48k" and 96000
    // gives "96k". These texts must equal LowVoiceTable's rate texts.
    return juce::String (rate / 1000.0, rate == 44100.0 ? 1 : 0) + "k";
}

// Leaves the block size at the struct's 512. A stereo RealTime full-wet case comes out as e.g.
// "baritone-line +3+7+12-5 rt wet100 48k", and " mono" is added only for one channel.
AuditCase harmony (InputKind input, const std::vector<int>& intervals, bool realTime, double rate, int wet, const std::vector<int>& identity, int channels = 2)
{
    AuditCase c;
    c.kind = CaseKind::harmony;
    c.input = input;
    c.intervals = intervals;
    c.realTime = realTime;
    c.sampleRate = rate;
    c.wetPercent = wet;
    c.otherBlockSizes = identity;
    c.channels = channels;
    c.name << inputName (input) << " " << intervalsName (intervals) << (realTime ? " rt" : " off") << " wet" << wet << " " << rateName (rate)
           << (channels == 1 ? " mono" : "");
    return c;
}

// The same case with every part it plays at `db`, as a singer sets four parts to sit
// together under a voice: the mix's own level and peaks then come from how the parts add up.
// A part's own bus sounds before its level, as in the case at full level.
AuditCase withPartsAt (AuditCase c, int db)
{
    // One VoiceNVolume setting per interval, numbered from 1, so four intervals at -6 give
    // Voice1Volume=-6 up to Voice4Volume=-6.
    for (size_t part = 0; part < c.intervals.size(); ++part)
        c.extraSettings.add ("Voice" + juce::String (static_cast<int> (part) + 1) + "Volume=" + juce::String (db));

    // The suffix goes after the rate, so the name ends "48k parts-6dB", the suffix LowVoiceTable's
    // quietMix cells use.
    c.name << " parts" << db << "dB";
    c.mixAlone = true;
    return c;
}

// Leaves intervals empty, and settingsOf writes no voice settings for a played case anyway. `mode`
// only labels the name: the MIDI mode itself comes from `settings`. Every played case is checked
// at the other block sizes.
AuditCase played (InputKind input, bool realTime, double rate, const juce::String& mode, const juce::StringArray& settings)
{
    AuditCase c;
    c.kind = CaseKind::played;
    c.input = input;
    c.realTime = realTime;
    c.sampleRate = rate;
    c.extraSettings = settings;
    c.otherBlockSizes = identityBlocks;
    c.name << inputName (input) << " " << mode << (realTime ? " rt" : " off") << " " << rateName (rate);
    return c;
}

// Plays four parts at partsAbove, 100 % wet, at the struct's 48 kHz, with no block-size
// comparison. The name carries neither rate nor input.
AuditCase cost (const juce::String& what, bool realTime, InputKind input, const juce::StringArray& settings)
{
    AuditCase c;
    c.kind = CaseKind::cost;
    c.input = input;
    c.intervals = partsAbove;
    c.realTime = realTime;
    c.extraSettings = settings;
    c.name << "cost " << what << (realTime ? " rt" : " off");
    return c;
}

// Only the preset's name is stored. settingsOf returns nothing for a preset case, so the loaded
// preset alone sets the module; RealTime stays out of the name.
AuditCase preset (const FactoryPreset& p, InputKind input, int channels)
{
    AuditCase c;
    c.kind = CaseKind::preset;
    c.input = input;
    c.preset = p.name;
    c.channels = channels;
    c.name << "preset " << p.name << " " << inputName (input) << (channels == 1 ? " mono" : " stereo");
    return c;
}

// Sets nothing, so the module keeps its own MidiPolyMode; glide is Mono with an 80 ms glide added.
const juce::StringArray poly{};
const juce::StringArray mono{ "MidiPolyMode=Mono" };
const juce::StringArray glide{ "MidiPolyMode=Mono", "MidiGlide=80ms" };

// Every case here is 100 % wet, in a fixed order: rate outermost, offline before RealTime, parts
// above before parts below, then the inputs.
void addHarmony (std::vector<AuditCase>& cases, const std::vector<InputKind>& inputs, const std::vector<double>& rates, const std::vector<InputKind>& identityInputs)
{
    for (const auto rate : rates)
        for (const auto realTime : { false, true })
            for (const auto* intervals : { &partsAbove, &partsBelow })
                for (const auto input : inputs)
                {
                    // A voice below C2 has periods longer than the reading lag, where a grain's place
                    // once hung on where the host's block ended: it is held to every block size at
                    // every rate.
                    const auto listed = std::find (identityInputs.begin(), identityInputs.end(), input) != identityInputs.end();
                    // A listed input is checked at other block sizes only at 48 kHz, and bassLine
                    // at every rate. With rates {44.1k, 48k, 96k} and middleLine listed,
                    // middleLine is checked only at 48k and bassLine at all three.
                    const auto identity = (rate == 48000.0 && listed) || input == InputKind::bassLine;
                    cases.push_back (harmony (input, *intervals, realTime, rate, 100, identity ? identityBlocks : noIdentity));
                }
}
} // namespace

// Intervals {7} at 50 % wet give Voice1State=On, Voice1Pitch=7, Voice2State=Off, Voice3State=Off,
// Voice4State=Off, DryWet=50%, RealTime=..., and then the extras.
juce::StringArray settingsOf (const AuditCase& c)
{
    juce::StringArray settings;

    // A preset case gets not even RealTime, so nothing overrides the loaded preset.
    if (c.kind == CaseKind::preset)
        return settings;

    if (c.kind != CaseKind::played)
    {
        for (int part = 0; part < harmonyParts; ++part)
        {
            const auto prefix = "Voice" + juce::String (part + 1);
            const auto used = static_cast<size_t> (part) < c.intervals.size();
            settings.add (prefix + (used ? "State=On" : "State=Off"));

            if (used)
                settings.add (prefix + "Pitch=" + juce::String (c.intervals[static_cast<size_t> (part)]));
        }

        settings.add ("DryWet=" + juce::String (c.wetPercent) + "%");
    }

    settings.add (c.realTime ? "RealTime=On" : "RealTime=Off");
    // Extras go last, after the voice states and RealTime, e.g. VoiceNVolume or MidiPolyMode.
    settings.addArray (c.extraSettings);
    return settings;
}

// `presets` is read only in the full audit.
std::vector<AuditCase> auditCases (bool quick, const std::vector<FactoryPreset>& presets)
{
    std::vector<AuditCase> cases;

    if (quick)
    {
        // Four inputs, two part sets, RealTime off and on, all at 48k: 16 harmony cases. With
        // three played cases and one cost case the quick audit has 20.
        addHarmony (cases, { InputKind::middleLine, InputKind::onsets, InputKind::whisper, InputKind::speechLow }, { 48000.0 }, { InputKind::middleLine });

        for (const auto realTime : { false, true })
            cases.push_back (played (InputKind::notesUnderVowel, realTime, 48000.0, "poly", poly));

        cases.push_back (played (InputKind::chordsUnderLine, false, 48000.0, "poly", poly));
        cases.push_back (cost ("4 parts", false, InputKind::middleLine, {}));
        return cases;
    }

    const std::vector<InputKind> sung{ InputKind::lowLine, InputKind::middleLine, InputKind::highLine, InputKind::onsets, InputKind::speechLow, InputKind::speechHigh, InputKind::whisper, InputKind::plucked, InputKind::lowVowel, InputKind::baritoneLine, InputKind::bassLine, InputKind::maleSpeech, InputKind::deepSpeech, InputKind::vowelG2, InputKind::breathWhisper, InputKind::rushingWhisper };
    // Sixteen inputs, three rates, RealTime off and on, two part sets: 192 harmony cases.
    addHarmony (cases, sung, { 44100.0, 48000.0, 96000.0 }, { InputKind::middleLine, InputKind::onsets, InputKind::speechLow });

    // Four parts at -6 dB each on the low voices, a held low vowel and whispers.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto realTime : { false, true })
            for (const auto* intervals : { &partsAbove, &partsBelow })
                for (const auto input : quietPartInputs)
                    cases.push_back (withPartsAt (harmony (input, *intervals, realTime, rate, 100, noIdentity), quietPartDb));

    for (const auto realTime : { false, true })
    {
        for (const auto* intervals : { &partsAbove, &partsBelow })
            for (const auto input : { InputKind::middleLine, InputKind::onsets, InputKind::whisper })
                cases.push_back (harmony (input, *intervals, realTime, 48000.0, 50, noIdentity));

        // A single +7 part: settingsOf switches voices 2 to 4 off.
        cases.push_back (harmony (InputKind::onsets, { 7 }, realTime, 48000.0, 50, noIdentity));

        for (const auto input : { InputKind::middleLine, InputKind::onsets })
            cases.push_back (harmony (input, partsAbove, realTime, 48000.0, 100, noIdentity, 1));

        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            for (const auto input : { InputKind::notesUnderVowel, InputKind::randomNotes })
                cases.push_back (played (input, realTime, rate, "poly", poly));

        for (const auto input : { InputKind::chordsUnderLine, InputKind::runsUnderLine, InputKind::notesAcrossRange })
            cases.push_back (played (input, realTime, 48000.0, "poly", poly));
    }

    // Mono and glide are rendered offline only, at 48k.
    for (const auto input : { InputKind::runsUnderLine, InputKind::notesAcrossRange })
    {
        cases.push_back (played (input, false, 48000.0, "mono", mono));
        cases.push_back (played (input, false, 48000.0, "glide", glide));
    }

    // Each preset gives four cases, stereo then mono, each on two inputs: MIDI lines when the
    // preset plays MIDI, otherwise a sung low line and onsets.
    for (const auto& p : presets)
        for (const auto channels : { 2, 1 })
            for (const auto input : p.playsMidi ? std::vector<InputKind>{ InputKind::chordsUnderLine, InputKind::runsUnderLine } : std::vector<InputKind>{ InputKind::lowLine, InputKind::onsets })
                cases.push_back (preset (p, input, channels));

    // The two cost cases differ only in their input and label, since cost() always sets
    // partsAbove.
    for (const auto realTime : { false, true })
    {
        cases.push_back (cost ("4 parts", realTime, InputKind::middleLine, {}));
        cases.push_back (cost ("every part", realTime, InputKind::heldChord, {}));
    }

    return cases;
}
} // namespace halvyn::audit

/*
 * Describes this plugin's editor. It says which parameter controls sit in each section, how
 * sections are arranged in weighted columns and on pages, and which rules dim or swap controls by
 * other parameters' values. The constructor builds every section once. Pages hold pointers to
 * sections the design owns, so the tune and output sections can appear on two pages. Repeated
 * voice and LFO blocks are built from the first block's parameter indices plus a fixed stride.
 * Every getter hands out raw pointers that live as long as the design.
 */
#include "ui/editor/PitchDesign.h"

#include "HalvynImages.h"
#include "core/parameters/ParameterIndex.h"

namespace
{
using I = ParameterIndex;
// Passed as headerSwitch for a section whose header carries no parameter. Otherwise the section's
// state parameter goes there.
constexpr int noHeaderSwitch = -1;
// The index distance from one voice's parameters to the next: voice 3's pan is Voice1Pan + 22. Lfo
// blocks are 15 apart.
constexpr int voiceBlockLength = 11;
constexpr int lfoBlockLength = 15;

// An item with no alternate, a height of one row, no gap, and a width factor of 1.
SectionItem item (int index, float height = 1.0f, float gap = 0.0f, float widthFactor = 1.0f)
{
    return SectionItem (index, {}, height, gap, widthFactor);
}

/** A slot shared by two controls of which a switch rule shows one. */
SectionItem shared (int index, int alternate)
{
    // The rule that decides which of the two controls shows is added in the constructor.
    return SectionItem (index, { alternate }, 1.0f, 0.0f, 1.0f);
}

std::unique_ptr<Section> section (std::string name, juce::uint32 colour, int headerSwitch, std::vector<SectionColumn> columns)
{
    return std::make_unique<Section> (std::move (columns), std::move (name), colour, headerSwitch);
}

/** The curve across both columns over two destinations, their amounts beside them. */
std::unique_ptr<Section> controllerSection (std::string name, juce::uint32 colour, int curve, int firstDestination)
{
    return section (std::move (name),
                    colour,
                    noHeaderSwitch,
                    { SectionColumn ({ item (curve, 1.0f, 0.0f, 2.0f), item (firstDestination), item (firstDestination + 2) }, 1.0f),
                      SectionColumn ({ item (firstDestination + 1, 1.0f, 1.0f), item (firstDestination + 3) }, 1.0f) });
}

std::unique_ptr<Section> voiceSection (int voice, juce::uint32 colour)
{
    // Voice 1 gets offset 0 and voice 4 gets offset 33.
    const auto o = voiceBlockLength * (voice - 1);
    return section ("VOICE " + std::to_string (voice),
                    colour,
                    I::Voice1State + o,
                    { SectionColumn ({ item (I::Voice1Meter + o, 3.0f) }, 0.3f),
                      SectionColumn ({ item (I::Voice1PitchShiftingMode + o, 0.38f, 0.0f, 3.0f), shared (I::Voice1Pitch + o, I::Voice1Note + o), item (I::Voice1Stereo + o), item (I::Voice1Pan + o, 0.62f, 0.0f, 3.0f) }, 1.0f),
                      SectionColumn ({ item (I::Voice1Formant + o, 1.0f, 0.38f), item (I::Voice1Filter + o) }, 1.0f),
                      SectionColumn ({ item (I::Voice1Volume + o, 1.0f, 0.38f), item (I::Voice1Delay + o) }, 1.0f) });
}

std::unique_ptr<Section> lfoSection (int lfo, juce::uint32 colour)
{
    // Lfo 2's parameters sit 15 indices after lfo 1's.
    const auto o = lfoBlockLength * (lfo - 1);
    return section ("LFO " + std::to_string (lfo),
                    colour,
                    I::Lfo1State + o,
                    { SectionColumn ({ item (I::Lfo1Meter + o, 3.0f) }, 0.5f),
                      SectionColumn ({ item (I::Lfo1Waveform + o, 2.0f), item (I::Lfo1TimeShape + o) }, 3.0f),
                      SectionColumn ({ item (I::Lfo1SyncMode + o), item (I::Lfo1Retrigger + o, 0.5f), item (I::Lfo1NoTriplets + o, 0.5f), item (I::Lfo1TimeOffset + o) }, 3.0f),
                      SectionColumn ({ shared (I::Lfo1FreeRate + o, I::Lfo1SyncRate + o), item (I::Lfo1Destination1 + o), item (I::Lfo1Destination2 + o) }, 3.0f),
                      SectionColumn ({ item (I::Lfo1Smooth + o), item (I::Lfo1Amount1 + o), item (I::Lfo1Amount2 + o) }, 3.0f) });
}

PagePlacement place (Section& s, float widthWeight)
{
    return PagePlacement (&s, widthWeight, 0, 1.0f, 0);
}

/** A rate that is free in mode 0 and synced in modes 1 and 2. */
std::unique_ptr<SwitchRule> rateSwitch (int mode, int freeRate, int syncRate)
{
    // The mode's value picks the entry: ArpSyncMode 2 shows ArpSyncRate, and 0 shows ArpFreeRate.
    return std::make_unique<SwitchRule> (mode, std::vector<std::vector<int>>{ { freeRate }, { syncRate }, { syncRate } });
}
} // namespace

PitchDesign::PitchDesign()
    : PluginDesign (designWidth, designHeight, minimumScale, maximumScale)
{
    // The logo is parsed from embedded SVG bytes. If parsing fails, logo stays null and getLogo
    // returns null.
    logo = juce::parseXML (juce::String::fromUTF8 (HalvynImages::APP_svg, HalvynImages::APP_svgSize));

    modWheel = controllerSection ("MOD. WHEEL", violet, I::ModWheelCurve, I::ModWheelDestination1);
    keyboard = controllerSection ("KEYBOARD", blue, I::KeyboardCurve, I::KeyboardDestination1);
    noteOn = controllerSection ("NOTE ON", green, I::NoteOnVelocityCurve, I::NoteOnVelocityDestination1);
    slide = controllerSection ("SLIDE", yellow, I::SlideCurve, I::SlideDestination1);
    pressure = controllerSection ("PRESSURE", orange, I::PressureCurve, I::PressureDestination1);
    noteOff = controllerSection ("NOTE OFF", red, I::NoteOffVelocityCurve, I::NoteOffVelocityDestination1);
    dispatch = controllerSection ("DISPATCH", light, I::DispatchCurve, I::DispatchDestination1);
    // The seven controller sections share the page with equal weights.
    performancePage = std::make_unique<Page> (std::vector<PagePlacement>{ place (*modWheel, 1.0f), place (*keyboard, 1.0f), place (*noteOn, 1.0f), place (*slide, 1.0f), place (*pressure, 1.0f), place (*noteOff, 1.0f), place (*dispatch, 1.0f) }, "PERFORMANCE");

    // Tune's rows add up to 3 (1 + 0.5 + 0.5 + 1), as do output's (1 + 1.7 + 0.3).
    tune = section ("TUNE", violet, noHeaderSwitch, { SectionColumn ({ item (I::TuneCorrection), item (I::Key, 0.5f), item (I::Scale, 0.5f), item (I::QuantizeSpeed) }, 1.0f) });
    output = section ("OUTPUT", grey, noHeaderSwitch, { SectionColumn ({ item (I::OutputGain), item (I::DryWet, 1.7f), item (I::RealTime, 0.3f) }, 1.0f) });
    arpeggiator = section ("ARPEGGIATOR",
                           blue,
                           I::ArpState,
                           { SectionColumn ({ item (I::ArpPlayMode), item (I::ArpSyncMode), shared (I::ArpFreeRate, I::ArpSyncRate) }, 1.0f),
                             SectionColumn ({ item (I::ArpReverse, 0.33f), item (I::ArpForwardBackward, 0.33f), item (I::ArpChordMode, 0.34f), item (I::ArpGroove), item (I::ArpChance) }, 1.0f),
                             SectionColumn ({ item (I::ArpOctaveRange), item (I::ArpGate), item (I::ArpRepeat) }, 1.0f) });
    // Uses the voice layout, with a narrow meter column on the left and a narrow LED column on the
    // right.
    halvyn = section ("HALVYN",
                      yellow,
                      noHeaderSwitch,
                      { SectionColumn ({ item (I::MidiMeter, 3.0f) }, 0.2f),
                        SectionColumn ({ item (I::MidiPolyMode, 0.38f, 0.0f, 3.0f), item (I::MidiGlide), item (I::MidiStereo), item (I::MidiPan, 0.62f, 0.0f, 3.0f) }, 1.0f),
                        SectionColumn ({ item (I::MidiFormant, 1.0f, 0.38f), item (I::MidiFilter) }, 1.0f),
                        SectionColumn ({ item (I::MidiVolume, 1.0f, 0.38f), item (I::MidiDelay) }, 1.0f),
                        SectionColumn ({ item (I::MidiLEDs, 3.0f) }, 0.2f) });
    adsr = section ("ADSR", red, noHeaderSwitch, { SectionColumn ({ item (I::MidiAttack) }, 1.0f) });
    // The width weights add up to 14. The tune and output sections made above are shown again on
    // the voices page.
    midiPage = std::make_unique<Page> (std::vector<PagePlacement>{ place (*tune, 1.0f), place (*arpeggiator, 3.5f), place (*halvyn, 4.0f), place (*adsr, 4.5f), place (*output, 1.0f) }, "MIDI");

    voice1 = voiceSection (1, blue);
    voice2 = voiceSection (2, green);
    voice3 = voiceSection (3, orange);
    voice4 = voiceSection (4, red);
    // The same tune and output objects as on the MIDI page, not copies.
    halvynPage = std::make_unique<Page> (std::vector<PagePlacement>{ place (*tune, 1.0f), place (*voice1, 3.0f), place (*voice2, 3.0f), place (*voice3, 3.0f), place (*voice4, 3.0f), place (*output, 1.0f) }, "HALVYN");

    lfo1 = lfoSection (1, blue);
    lfo2 = lfoSection (2, green);
    envelopeFollower = section ("ENVELOPE FOLLOWER",
                                red,
                                I::EnvelopeState,
                                { SectionColumn ({ item (I::EnvelopeMeter, 3.0f) }, 0.5f),
                                  SectionColumn ({ item (I::EnvelopeGain, 3.0f) }, 2.5f),
                                  SectionColumn ({ item (I::EnvelopeAttack), item (I::EnvelopeDestination1), item (I::EnvelopeDestination2) }, 3.0f),
                                  SectionColumn ({ item (I::EnvelopeRelease), item (I::EnvelopeAmount1), item (I::EnvelopeAmount2) }, 3.0f) });
    // The two LFOs weigh 12.5 each and the envelope follower 9.
    modulationPage = std::make_unique<Page> (std::vector<PagePlacement>{ place (*lfo1, 12.5f), place (*lfo2, 12.5f), place (*envelopeFollower, 9.0f) }, "MODULATION");

    motionSequencer = section ("MOTION SEQUENCER",
                               blue,
                               I::SequencerState,
                               { SectionColumn ({ item (I::SequencerMotionMode, 3.0f) }, 1.0f),
                                 SectionColumn ({ item (I::SequencerStepsPerBeat), item (I::SequencerLoopMode), item (I::SequencerGridSnap, 0.7f), item (I::SequencerReset, 0.3f) }, 1.0f),
                                 SectionColumn ({ item (I::SequencerStep01Value, 3.0f) }, 10.0f),
                                 SectionColumn ({ item (I::SequencerLength), item (I::SequencerDestination1), item (I::SequencerDestination2) }, 1.0f),
                                 SectionColumn ({ item (I::SequencerRandomness), item (I::SequencerAmount1), item (I::SequencerAmount2) }, 1.0f) });
    sequencerPage = std::make_unique<Page> (std::vector<PagePlacement>{ place (*motionSequencer, 1.0f) }, "SEQUENCER");

    // Scale, key and speed mean nothing while correction is off.
    dimRules.push_back (std::make_unique<DimRule> (std::vector<RuleCondition>{ RuleCondition (I::TuneCorrection, {}) }, std::vector<int>{ I::Scale, I::Key, I::QuantizeSpeed }));

    // Triplets are live only on a running LFO synced to the host ("Sync" or "Beat").
    for (int l = 0; l < 2; ++l)
    {
        // The offset is 0 for lfo 1 and 15 for lfo 2, so both LFOs get the same rule.
        const auto o = lfoBlockLength * l;
        // Sync mode values 1 and 2 match the synced entries in rateSwitch.
        dimRules.push_back (std::make_unique<DimRule> (std::vector<RuleCondition>{ RuleCondition (I::Lfo1SyncMode + o, { 1, 2 }), RuleCondition (I::Lfo1State + o, {}) }, std::vector<int>{ I::Lfo1NoTriplets + o }));
    }

    // Looping is live only on a running sequencer in "Note Reset" mode.
    dimRules.push_back (std::make_unique<DimRule> (std::vector<RuleCondition>{ RuleCondition (I::SequencerState, {}), RuleCondition (I::SequencerMotionMode, { 3 }) }, std::vector<int>{ I::SequencerLoopMode }));

    // "Transpose" shows a part's interval, "Flatten" its note.
    for (int v = 0; v < 4; ++v)
    {
        // Mode 0 shows the pitch control and mode 1 the note control. These are the two controls
        // of each voice's shared slot.
        const auto o = voiceBlockLength * v;
        switchRules.push_back (std::make_unique<SwitchRule> (I::Voice1PitchShiftingMode + o, std::vector<std::vector<int>>{ { I::Voice1Pitch + o }, { I::Voice1Note + o } }));
    }

    // Each rule matches a shared slot: one in each LFO section and one in the arpeggiator.
    switchRules.push_back (rateSwitch (I::Lfo1SyncMode, I::Lfo1FreeRate, I::Lfo1SyncRate));
    switchRules.push_back (rateSwitch (I::Lfo2SyncMode, I::Lfo2FreeRate, I::Lfo2SyncRate));
    switchRules.push_back (rateSwitch (I::ArpSyncMode, I::ArpFreeRate, I::ArpSyncRate));
}

// Members go in reverse order: every page before the sections it shows.
PitchDesign::~PitchDesign() = default;

// Builds a new vector of non-owning pointers on every call. getSwitchRules does the same.
std::vector<DimRule*> PitchDesign::getDimRules()
{
    std::vector<DimRule*> rules;

    for (auto& r : dimRules)
        rules.push_back (r.get());

    return rules;
}

std::vector<SwitchRule*> PitchDesign::getSwitchRules()
{
    std::vector<SwitchRule*> rules;

    for (auto& r : switchRules)
        rules.push_back (r.get());

    return rules;
}

juce::uint32 PitchDesign::getColourForName (std::string name)
{
    // The fine tuning of each part takes its part's section colour.
    static const std::map<std::string, juce::uint32> named{
        { "MidiFine", yellow }, { "Voice1Fine", blue }, { "Voice2Fine", green }, { "Voice3Fine", orange }, { "Voice4Fine", red }, { "None", noneColour }
    };

    const auto found = named.find (name);
    // Any name not in the table gets namedColour.
    return found != named.end() ? found->second : namedColour;
}

std::vector<Page*> PitchDesign::getPages()
{
    // The order is performance, MIDI, voices, modulation, then sequencer.
    return { performancePage.get(), midiPage.get(), halvynPage.get(), modulationPage.get(), sequencerPage.get() };
}

juce::XmlElement* PitchDesign::getLogo()
{
    return logo.get();
}

std::vector<juce::String> PitchDesign::getPresetCategories()
{
    // A fixed list, not taken from any parameter or preset.
    return { "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" };
}

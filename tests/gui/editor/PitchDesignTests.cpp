/*
 * Checks PitchDesign's fixed product layout against expected tables: the control descriptor table
 * keyed by parameter index, the pages and the sections placed on them, the dim and switch rules,
 * the named colours, the preset categories and the logo. Each test builds its own PitchDesign and
 * compares what its getters return with literal values. The tests cross-check each other's pieces,
 * so every descriptor must sit in exactly one section and sections shared across pages must be the
 * same objects. Several getters are called more than once to show that each call builds a new
 * table.
 */
#include "../GuiTestSupport.h"

#include "core/parameters/ParameterIndex.h"
#include "ui/editor/PitchDesign.h"

#include <algorithm>
#include <set>

namespace
{
using I = ParameterIndex;

/** The indices that carry no control of their own. */
std::set<int> indicesWithoutControl()
{
    // Lists the indices that have no descriptor of their own. Several of them, such as SlideMode
    // and DispatchMode, are reached only as links from another control.
    std::set<int> none{ I::SlideMode, I::DispatchMode, I::MidiDecay, I::MidiSustain, I::MidiRelease, I::MidiVelocity, I::SequencerStep01Curve, I::SequencerFeedback };

    // These ranges are inclusive, so every index between the two named ends is added, whatever
    // names lie between them.
    for (int i = I::ModWheelFeedback; i <= I::DispatchFeedback; ++i)
        none.insert (i);

    for (int i = I::SequencerStep02Curve; i <= I::SequencerStep16Value; ++i)
        none.insert (i);

    return none;
}

bool isDestination (const ControlDescriptor& d)
{
    // rfind with a start position of 0 can only match at position 0, so this is a starts-with
    // test: "DESTINATION 2" matches and "SEQUENCER DESTINATION" would not.
    return d.name.rfind ("DESTINATION", 0) == 0;
}

bool isAmount (const ControlDescriptor& d)
{
    return d.name.rfind ("AMOUNT", 0) == 0;
}
} // namespace

class PitchDesignTest : public GuiTest
{
};

TEST_F (PitchDesignTest, DescriptorsCoverEveryControlledIndexWithItsKindLabelsAndLinks)
{
    PitchDesign design;
    const auto table = design.getControlDescriptors();
    ASSERT_EQ (table.size(), 162u);

    const auto none = indicesWithoutControl();
    // 8 named indices plus the two ranges make 45, so the ranges add 37 indices between them.
    EXPECT_EQ (none.size(), 45u);

    // Each index below numParameterIndices must be in the table exactly once if it is not
    // excluded, and never if it is. So the 162 descriptors and the exclusion set must split the
    // index range with no gap.
    for (int i = 0; i < numParameterIndices; ++i)
        EXPECT_EQ (table.count (i), none.count (i) == 0 ? 1u : 0u) << i;

    std::map<ControlKind, int> counts;

    for (const auto& [index, d] : table)
    {
        ++counts[d.kind];
        // Every descriptor starts with no values, the opaque black colour, no container, and a
        // title-line pattern taken only from its name prefix.
        EXPECT_TRUE (d.values.empty()) << index;
        EXPECT_EQ (d.colour, 0xff000000u) << index;
        EXPECT_EQ (d.container, nullptr) << index;
        // For example, "DESTINATION 2" must give {false, true}, "AMOUNT 1" gives {true, false},
        // and "GAIN" gives two falses.
        const auto lines = isDestination (d) ? std::vector<bool>{ false, true } : isAmount (d) ? std::vector<bool>{ true, false }
                                                                                               : std::vector<bool>{ false, false };
        EXPECT_EQ (d.titleLines, lines) << index;
    }

    // The kind counts sum to 162: 7 + 73 + 5 + 19 + 1 + 1 + 11 + 8 + 1 + 25 + 1 + 1 + 9, the same
    // as the table size checked above.
    const std::map<ControlKind, int> expectedCounts{
        { ControlKind::Slider, 7 }, { ControlKind::Knob, 73 }, { ControlKind::WaveformKnob, 5 }, { ControlKind::OnOff, 19 }, { ControlKind::BitFlagsGroup, 1 }, { ControlKind::SimpleButton, 1 }, { ControlKind::Radio, 11 }, { ControlKind::PeakMeter, 8 }, { ControlKind::LED, 1 }, { ControlKind::DropdownList, 25 }, { ControlKind::CurveSequencer, 1 }, { ControlKind::ADSR, 1 }, { ControlKind::SimpleCurve, 9 }
    };
    EXPECT_EQ (counts, expectedCounts);

    std::vector<int> steps;

    // Stepping by 2 takes every other index from Step02Value up to Step16Value, then every other
    // index from Step01Curve up to Step16Curve. The sequencer's linked list must match that order
    // exactly, values first.
    for (int s = I::SequencerStep02Value; s <= I::SequencerStep16Value; s += 2)
        steps.push_back (s);

    for (int s = I::SequencerStep01Curve; s <= I::SequencerStep16Curve; s += 2)
        steps.push_back (s);

    // One expected descriptor: index, name, kind, linked indices in order, and labels.
    struct Row
    {
        int index;
        std::string name;
        ControlKind kind;
        std::vector<int> linked;
        std::vector<std::string> labels;
    };

    // Samples one or more descriptors of each special kind. Labels can repeat, for example an
    // on/off control with the same text for both states, and a waveform knob can have a single
    // label.
    const std::vector<Row> rows{
        { I::SequencerStep01Value, "", ControlKind::CurveSequencer, steps, {} },
        { I::MidiAttack, "AMPLITUDE", ControlKind::ADSR, { 75, 76, 77, 78 }, {} },
        { I::SlideCurve, "CURVE", ControlKind::SimpleCurve, { I::SlideFeedback, I::SlideMode }, {} },
        { I::DispatchCurve, "CURVE", ControlKind::SimpleCurve, { I::DispatchFeedback, I::DispatchMode }, {} },
        { I::ModWheelCurve, "CURVE", ControlKind::SimpleCurve, { I::ModWheelFeedback }, {} },
        { I::KeyboardCurve, "CURVE", ControlKind::SimpleCurve, { I::KeyboardFeedback }, {} },
        { I::Lfo1TimeShape, "TIME SHAPE", ControlKind::SimpleCurve, {}, {} },
        { I::Lfo2TimeShape, "TIME SHAPE", ControlKind::SimpleCurve, {}, {} },
        { I::RealTime, "REALTIME", ControlKind::OnOff, {}, { "REAL TIME", "REAL TIME" } },
        { I::MidiLEDs, "LEDs", ControlKind::LED, {}, {} },
        { I::SequencerGridSnap, "GRID", ControlKind::OnOff, {}, { "Snap ON", "Snap OFF" } },
        { I::TuneCorrection, "CORRECT", ControlKind::BitFlagsGroup, {}, { "MIDI", "V1", "V2", "V3", "V4" } },
        { I::Voice3Filter, "FILTER", ControlKind::WaveformKnob, {}, { "doublefilter" } },
        { I::Voice4Delay, "DELAY", ControlKind::Knob, {}, {} },
        { I::Lfo2Waveform, "SHAPE", ControlKind::Radio, {}, { "sin", "tri", "saw", "isaw", "sqr", "rand" } },
        { I::Lfo2NoTriplets, "NO TRIPLETS", ControlKind::OnOff, {}, { "No Triplets", "No Triplets" } },
        { I::ArpSyncRate, "RATE", ControlKind::Knob, {}, {} },
        { I::ArpFreeRate, "RATE", ControlKind::Knob, {}, {} },
        { I::ArpForwardBackward, "FORWARD/BACKWARD", ControlKind::OnOff, {}, { "Fw/Bw", "Fw/Bw" } },
        { I::SequencerReset, "RESET", ControlKind::SimpleButton, {}, {} },
        { I::SequencerDestination2, "DESTINATION 2", ControlKind::DropdownList, {}, {} },
        { I::SequencerAmount1, "AMOUNT 1", ControlKind::Knob, {}, {} },
        { I::EnvelopeGain, "GAIN", ControlKind::Slider, {}, {} },
    };

    for (const auto& r : rows)
    {
        // at() throws if an expected index has no descriptor, which fails the test at that row.
        const auto& d = table.at (r.index);
        EXPECT_EQ (d.name, r.name) << r.index;
        EXPECT_EQ (d.kind, r.kind) << r.index;
        EXPECT_EQ (d.linked, r.linked) << r.index;
        EXPECT_EQ (d.labels, r.labels) << r.index;
    }
}

// Each call must return an equal table that owns its own data, so a caller can edit one table
// without changing the design or any other table.
TEST_F (PitchDesignTest, EveryCallBuildsAnEqualIndependentTable)
{
    PitchDesign design;
    auto first = design.getControlDescriptors();
    const auto second = design.getControlDescriptors();
    ASSERT_EQ (first.size(), second.size());

    for (const auto& [index, d] : first)
    {
        const auto& e = second.at (index);
        // Compares field by field instead of the whole descriptor, covering name, kind, links,
        // labels and title lines.
        EXPECT_TRUE (d.name == e.name && d.kind == e.kind && d.linked == e.linked && d.labels == e.labels && d.titleLines == e.titleLines) << index;
    }

    // Edits the first table only. The second table and a third one built afterwards must still
    // hold MidiAttack's four links and OutputGain's name "GAIN".
    first.at (I::MidiAttack).linked.clear();
    first.at (I::OutputGain).name = "changed";
    const auto third = design.getControlDescriptors();
    EXPECT_EQ (second.at (I::MidiAttack).linked.size(), 4u);
    EXPECT_EQ (third.at (I::MidiAttack).linked.size(), 4u);
    EXPECT_EQ (third.at (I::OutputGain).name, "GAIN");
}

TEST_F (PitchDesignTest, PagesSectionsColoursAndHeaderSwitchesAreTheProducts)
{
    PitchDesign design;
    // The design's base size is 1500 by 590, scaled between 0.5 and 1.2.
    EXPECT_EQ (design.width, 1500);
    EXPECT_EQ (design.height, 590);
    EXPECT_FLOAT_EQ (design.minScale, 0.5f);
    EXPECT_FLOAT_EQ (design.maxScale, 1.2f);
    EXPECT_EQ (design.getRefreshRate(), 60);
    EXPECT_FALSE (design.getHeaderFlag());

    struct PageRow
    {
        std::string name;
        std::vector<std::pair<std::string, float>> sections;
    };

    // Pages and their sections in display order, each with its width weight. Every placement must
    // also sit in row 0 with height weight 1.
    const std::vector<PageRow> pageRows{
        { "PERFORMANCE", { { "MOD. WHEEL", 1.0f }, { "KEYBOARD", 1.0f }, { "NOTE ON", 1.0f }, { "SLIDE", 1.0f }, { "PRESSURE", 1.0f }, { "NOTE OFF", 1.0f }, { "DISPATCH", 1.0f } } },
        { "MIDI", { { "TUNE", 1.0f }, { "ARPEGGIATOR", 3.5f }, { "HALVYN", 4.0f }, { "ADSR", 4.5f }, { "OUTPUT", 1.0f } } },
        { "HALVYN", { { "TUNE", 1.0f }, { "VOICE 1", 3.0f }, { "VOICE 2", 3.0f }, { "VOICE 3", 3.0f }, { "VOICE 4", 3.0f }, { "OUTPUT", 1.0f } } },
        { "MODULATION", { { "LFO 1", 12.5f }, { "LFO 2", 12.5f }, { "ENVELOPE FOLLOWER", 9.0f } } },
        { "SEQUENCER", { { "MOTION SEQUENCER", 1.0f } } },
    };

    const auto pages = design.getPages();
    ASSERT_EQ (pages.size(), pageRows.size());
    // Collects the sections by pointer, so a section placed on two pages counts once.
    std::set<Section*> sections;

    for (size_t p = 0; p < pages.size(); ++p)
    {
        EXPECT_EQ (pages[p]->name, pageRows[p].name);
        ASSERT_EQ (pages[p]->placements.size(), pageRows[p].sections.size()) << pages[p]->name;

        for (size_t s = 0; s < pages[p]->placements.size(); ++s)
        {
            const auto& placement = pages[p]->placements[s];
            EXPECT_EQ (placement.section->name, pageRows[p].sections[s].first);
            EXPECT_FLOAT_EQ (placement.widthWeight, pageRows[p].sections[s].second);
            EXPECT_EQ (placement.row, 0);
            EXPECT_FLOAT_EQ (placement.heightWeight, 1.0f);
            sections.insert (placement.section);
        }
    }

    // 7 + 5 + 6 + 3 + 1 = 22 placements but only 20 distinct sections, because the MIDI and HALVYN
    // pages share their first section, TUNE, and their last, OUTPUT, as the next two checks show.
    EXPECT_EQ (sections.size(), 20u);
    EXPECT_EQ (pages[1]->placements.front().section, pages[2]->placements.front().section);
    EXPECT_EQ (pages[1]->placements.back().section, pages[2]->placements.back().section);

    // Each section's name maps to its colour and its header switch index, where -1 means no
    // switch. Shared sections appear once, since lookup is by name.
    const std::map<std::string, std::pair<juce::uint32, int>> colourAndSwitch{
        { "MOD. WHEEL", { 0xff977be4, -1 } }, { "KEYBOARD", { 0xff00b8f8, -1 } }, { "NOTE ON", { 0xff54bd61, -1 } }, { "SLIDE", { 0xffffcc00, -1 } }, { "PRESSURE", { 0xffffa600, -1 } }, { "NOTE OFF", { 0xffff6759, -1 } }, { "DISPATCH", { 0xffeee2df, -1 } }, { "TUNE", { 0xff977be4, -1 } }, { "OUTPUT", { 0xff808080, -1 } }, { "ARPEGGIATOR", { 0xff00b8f8, I::ArpState } }, { "HALVYN", { 0xffffcc00, -1 } }, { "ADSR", { 0xffff6759, -1 } }, { "VOICE 1", { 0xff00b8f8, I::Voice1State } }, { "VOICE 2", { 0xff54bd61, I::Voice2State } }, { "VOICE 3", { 0xffffa600, I::Voice3State } }, { "VOICE 4", { 0xffff6759, I::Voice4State } }, { "LFO 1", { 0xff00b8f8, I::Lfo1State } }, { "LFO 2", { 0xff54bd61, I::Lfo2State } }, { "ENVELOPE FOLLOWER", { 0xffff6759, I::EnvelopeState } }, { "MOTION SEQUENCER", { 0xff00b8f8, I::SequencerState } }
    };

    // Every control but the curve sequencer's linked steps sits in exactly one section.
    const auto table = design.getControlDescriptors();
    // Counts how many sections claim each parameter index.
    std::map<int, int> placed;

    for (auto* s : sections)
    {
        const auto& expected = colourAndSwitch.at (s->name);
        EXPECT_EQ (s->colour, expected.first) << s->name;
        EXPECT_EQ (s->headerSwitchIndex, expected.second) << s->name;
        // A header rule must be present exactly when the section has a header switch index.
        EXPECT_EQ (s->headerRule != nullptr, expected.second >= 0) << s->name;

        for (const auto index : s->getParameterIndices())
            ++placed[index];
    }

    // This size check must come before the loop below, because operator[] adds a zero entry for
    // any missing index. It also fails if a section claims an index that has no descriptor.
    EXPECT_EQ (placed.size(), table.size());

    for (const auto& [index, d] : table)
        EXPECT_EQ (placed[index], 1) << index;

    // Categories are compared in order, not as a set.
    EXPECT_EQ (design.getPresetCategories(), (std::vector<juce::String>{ "Tune", "Double", "Harmonize", "Morph", "Utility", "Sequence", "MIDI", "MPE" }));

    auto* logo = design.getLogo();
    ASSERT_NE (logo, nullptr);
    EXPECT_TRUE (logo->hasTagName ("svg"));
    EXPECT_EQ (logo->getStringAttribute ("viewBox"), "0 0 400 400");
    // Besides the tag and viewBox checks, the logo must parse into a drawable.
    EXPECT_NE (juce::Drawable::createFromSVG (*logo), nullptr);
}

TEST_F (PitchDesignTest, RulesAndNamedColoursAreTheProducts)
{
    PitchDesign design;
    const auto dims = design.getDimRules();
    ASSERT_EQ (dims.size(), 4u);

    // Turns each rule's conditions into (index, accepted values) pairs so that whole rules can be
    // compared with literals. An empty accepted list is kept as it is.
    const auto conditionsOf = [] (const DimRule& r)
    {
        std::vector<std::pair<int, std::vector<int>>> c;

        for (const auto& condition : r.conditions)
            c.emplace_back (condition.parameterIndex, condition.acceptedValues);

        return c;
    };

    using Conditions = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ (conditionsOf (*dims[0]), (Conditions{ { I::TuneCorrection, {} } }));
    EXPECT_EQ (dims[0]->targets, (std::vector<int>{ I::Scale, I::Key, I::QuantizeSpeed }));
    // The LFO rules list the sync selector, accepting 1 or 2, before the LFO's state. The
    // sequencer rule lists its state first, so condition order is part of the check.
    EXPECT_EQ (conditionsOf (*dims[1]), (Conditions{ { I::Lfo1SyncMode, { 1, 2 } }, { I::Lfo1State, {} } }));
    EXPECT_EQ (dims[1]->targets, (std::vector<int>{ I::Lfo1NoTriplets }));
    EXPECT_EQ (conditionsOf (*dims[2]), (Conditions{ { I::Lfo2SyncMode, { 1, 2 } }, { I::Lfo2State, {} } }));
    EXPECT_EQ (dims[2]->targets, (std::vector<int>{ I::Lfo2NoTriplets }));
    EXPECT_EQ (conditionsOf (*dims[3]), (Conditions{ { I::SequencerState, {} }, { I::SequencerMotionMode, { 3 } } }));
    EXPECT_EQ (dims[3]->targets, (std::vector<int>{ I::SequencerLoopMode }));

    // Every dim rule starts with both anyMode and changed false.
    for (auto* r : dims)
        EXPECT_FALSE (r->anyMode || r->changed);

    using Groups = std::vector<std::vector<int>>;
    // Each selector maps to its groups in order. The sync selectors have three groups, the second
    // and third both naming the sync rate, while the pitch-shifting selectors have two.
    const std::vector<std::pair<int, Groups>> switches{
        { I::Voice1PitchShiftingMode, { { I::Voice1Pitch }, { I::Voice1Note } } },
        { I::Voice2PitchShiftingMode, { { I::Voice2Pitch }, { I::Voice2Note } } },
        { I::Voice3PitchShiftingMode, { { I::Voice3Pitch }, { I::Voice3Note } } },
        { I::Voice4PitchShiftingMode, { { I::Voice4Pitch }, { I::Voice4Note } } },
        { I::Lfo1SyncMode, { { I::Lfo1FreeRate }, { I::Lfo1SyncRate }, { I::Lfo1SyncRate } } },
        { I::Lfo2SyncMode, { { I::Lfo2FreeRate }, { I::Lfo2SyncRate }, { I::Lfo2SyncRate } } },
        { I::ArpSyncMode, { { I::ArpFreeRate }, { I::ArpSyncRate }, { I::ArpSyncRate } } },
    };
    const auto rules = design.getSwitchRules();
    ASSERT_EQ (rules.size(), switches.size());

    // Rules are compared by position, so the design must return them in exactly this order.
    for (size_t r = 0; r < rules.size(); ++r)
    {
        EXPECT_EQ (rules[r]->selectorIndex, switches[r].first);
        EXPECT_EQ (rules[r]->groups, switches[r].second);
    }

    // Name lookup is case-sensitive: "None" has its own colour, while "none", the empty name and
    // "voice2fine" all fall back to the same colour as unmatched names.
    const std::vector<std::pair<std::string, juce::uint32>> colours{
        { "None", 0xff1d1d1d }, { "none", 0xffeee2df }, { "", 0xffeee2df }, { "Voice2Fine", 0xff54bd61 }, { "MidiFine", 0xffffcc00 }, { "Voice1Fine", 0xff00b8f8 }, { "Voice3Fine", 0xffffa600 }, { "Voice4Fine", 0xffff6759 }, { "voice2fine", 0xffeee2df }
    };

    for (const auto& [name, colour] : colours)
        EXPECT_EQ (design.getColourForName (name), colour) << name;
}

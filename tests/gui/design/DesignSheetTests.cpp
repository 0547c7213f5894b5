/*
 * Builds every control a sample design describes through ContainerBuilder and files each into the
 * sections whose indices include it. It then colours the sections and lays the page out in the
 * test editor. Each container is refreshed once, items within a section are checked not to
 * overlap, and the result is written as design-page.png to be looked at by eye. The fixture's
 * TearDown puts back the parameter and display values the test raises, so later tests start from
 * zero.
 */
#include "../containers/ContainerTestSupport.h"

#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/design/ContainerBuilder.h"
#include "ui/framework/design/PageSection.h"

namespace
{
/** A design with one control of every kind this product places, on one page of two
    sections; the second has a separate header switch. */
class SheetDesign final : public PluginDesign
{
public:
    // Members initialise in declaration order, so both sections exist before the page takes their
    // addresses. The second section has ArpState as its header switch, which is not one of its
    // items.
    SheetDesign()
        : PluginDesign (0.5f, 1.2f)
        , controlSection ({ column ({ item (ParameterIndex::OutputGain, 1.0f) }, 0.8f),
                            column ({ item (ParameterIndex::DryWet, 1.0f), item (ParameterIndex::Lfo1Waveform, 1.0f) }, 1.0f),
                            column ({ item (ParameterIndex::RealTime, 0.6f), item (ParameterIndex::ArpSyncMode, 1.0f), item (ParameterIndex::SequencerReset, 0.4f) }, 1.0f),
                            column ({ item (ParameterIndex::TuneCorrection, 2.0f) }, 1.4f),
                            column ({ item (ParameterIndex::Scale, 0.6f), item (ParameterIndex::SlideCurve, 1.4f) }, 1.6f),
                            column ({ item (ParameterIndex::MidiMeter, 2.0f) }, 0.4f),
                            column ({ item (ParameterIndex::MidiLEDs, 2.0f) }, 0.4f) },
                          "Controls",
                          0xff00b8f8,
                          -1)
        , sequences ({ column ({ item (ParameterIndex::MidiAttack, 1.0f) }, 1.6f), column ({ item (ParameterIndex::SequencerStep01Value, 1.0f) }, 1.6f) }, "Sequences", 0xff54bd61, ParameterIndex::ArpState)
        , page ({ PagePlacement (&controlSection, 6.6f, 0, 1.0f, 0), PagePlacement (&sequences, 5.0f, 0, 1.0f, 0) }, "Main")
    {
    }

    std::vector<Page*> getPages() override { return { &page }; }

    std::map<int, ControlDescriptor> getControlDescriptors() override
    {
        // The 31 links: step values 2 to 16, then all 16 curves.
        std::vector<int> steps;

        for (int i = 1; i < 16; ++i)
            steps.push_back (ParameterIndex::SequencerStep01Value + 2 * i);

        for (int i = 0; i < 16; ++i)
            steps.push_back (ParameterIndex::SequencerStep01Curve + 2 * i);

        // Only DryWet sets title lines; the rest pass empty lists and keep the container's own
        // defaults.
        return {
            { ParameterIndex::OutputGain, ControlDescriptor ("Gain", ControlKind::Slider, {}, {}, {}, {}) },
            { ParameterIndex::DryWet, ControlDescriptor ("Dry/Wet", ControlKind::Knob, { ParameterIndex::EnvelopeMeter }, {}, { true, true }, {}) },
            { ParameterIndex::Lfo1Waveform, ControlDescriptor ("Wave", ControlKind::WaveformKnob, {}, { "waveform" }, {}, {}) },
            { ParameterIndex::RealTime, ControlDescriptor ("Real Time", ControlKind::OnOff, {}, {}, {}, {}) },
            { ParameterIndex::TuneCorrection, ControlDescriptor ("Correction", ControlKind::BitFlagsGroup, {}, { "MIDI", "V1", "V2", "V3", "V4" }, {}, {}) },
            { ParameterIndex::SequencerReset, ControlDescriptor ("Reset", ControlKind::SimpleButton, {}, {}, {}, {}) },
            { ParameterIndex::ArpSyncMode, ControlDescriptor ("Sync", ControlKind::Radio, {}, {}, {}, {}) },
            { ParameterIndex::MidiMeter, ControlDescriptor ("Meter", ControlKind::PeakMeter, {}, {}, {}, {}) },
            { ParameterIndex::MidiLEDs, ControlDescriptor ("", ControlKind::LED, {}, {}, {}, {}) },
            { ParameterIndex::Scale, ControlDescriptor ("Scale", ControlKind::DropdownList, {}, {}, {}, {}) },
            { ParameterIndex::SequencerStep01Value, ControlDescriptor ("Sequencer", ControlKind::CurveSequencer, steps, {}, {}, {}) },
            { ParameterIndex::MidiAttack, ControlDescriptor ("Amplitude", ControlKind::ADSR, { ParameterIndex::MidiDecay, ParameterIndex::MidiSustain, ParameterIndex::MidiRelease, ParameterIndex::MidiVelocity }, {}, {}, {}) },
            { ParameterIndex::SlideCurve, ControlDescriptor ("Curve", ControlKind::SimpleCurve, { ParameterIndex::SlideFeedback, ParameterIndex::SlideMode }, {}, {}, {}) },
            { ParameterIndex::ArpState, ControlDescriptor ("Arp", ControlKind::OnOff, {}, {}, {}, {}) },
        };
    }

    static SectionItem item (int index, float height) { return SectionItem (index, {}, height, 0.0f, 1.0f); }
    static SectionColumn column (std::vector<SectionItem> items, float weight) { return SectionColumn (std::move (items), weight); }

    Section controlSection, sequences;
    Page page;
};
} // namespace

class DesignSheetTest : public ContainerTest
{
protected:
    // Resets what WritesAPageOfTwoSections changes: three parameters, eight LED display slots and
    // two meter slots.
    void TearDown() override
    {
        setValue ("TuneCorrection", 0.0f);
        setValue ("ArpState", 0.0f);
        setValue ("RealTime", 0.0f);

        for (int i = 0; i < 8; ++i)
            processor->kernel->displayValues[ParameterIndex::MidiLEDs][i].store (0.0f);

        for (int i = 0; i < 2; ++i)
            processor->kernel->displayValues[ParameterIndex::MidiMeter][i].store (0.0f);

        ContainerTest::TearDown();
    }
};

// The builder's containers placed in sections as the editor places them, for a look by
// eye: every kind of this product, titles fitting, colours by section, nothing overlapping.
TEST_F (DesignSheetTest, WritesAPageOfTwoSections)
{
    // Nonzero values, so the picture shows switches on and flags set.
    setValue ("TuneCorrection", 21.0f);
    setValue ("ArpState", 1.0f);
    setValue ("RealTime", 1.0f);

    // Lights LEDs 0, 3 and 6.
    for (int i = 0; i < 8; ++i)
        processor->kernel->displayValues[ParameterIndex::MidiLEDs][i].store (i % 3 == 0 ? 1.0f : 0.0f);

    processor->kernel->displayValues[ParameterIndex::MidiMeter][0].store (20.0f);
    processor->kernel->displayValues[ParameterIndex::MidiMeter][1].store (60.0f);

    SheetDesign design;
    // The base design starts with no controls or pages, so the test copies them from the getters.
    design.controls = design.getControlDescriptors();
    design.pages = design.getPages();
    ContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> made;
    const std::vector<Section*> sections{ &design.controlSection, &design.sequences };

    for (auto& [index, descriptor] : design.controls)
    {
        auto* container = buildEntry (builder, index, descriptor);
        ASSERT_NE (container, nullptr) << index;
        // made owns every container; the sections hold only raw pointers.
        made.emplace_back (container);
        // Copies at most two title flags; an empty list leaves both as the container made them.
        for (size_t side = 0; side < 2 && side < descriptor.titleLines.size(); ++side)
            container->titleLines[side] = descriptor.titleLines[side];

        // LED containers get their LEDs allocated before they attach to the tree.
        if (auto* leds = dynamic_cast<LEDContainer*> (container))
            leds->allocateLeds();

        container->attach (tree());

        // A container goes to every section that lists its index. ArpState lands in sequences,
        // where it becomes the header switch.
        for (auto* s : sections)
        {
            const auto indices = s->getParameterIndices();

            if (std::find (indices.begin(), indices.end(), index) != indices.end())
                s->addContainer (index, container);
        }
    }

    // Colouring runs after all filing, so every filed container and the header switch take their
    // section's colour.
    for (auto* s : sections)
        s->applyColour();

    auto& page = *design.pages.front();
    editor.addAndMakeVisible (page);
    // Setting the bounds lays out the page and, through it, both sections.
    page.setBounds (0, 0, editor.getWidth(), 420);

    for (auto& c : made)
    {
        // A container without a parent was filed in no section.
        EXPECT_NE (c->getParentComponent(), nullptr) << c->name;
        // A forced refresh makes each display read the values set above before the render.
        c->needsRefresh = true;
        tick (*c);
    }

    // The ArpState toggle must have become the header switch. In the overlap check below,
    // reduced(1) ignores a shared one-pixel border, since items are sized one pixel past their
    // slot.
    EXPECT_NE (design.sequences.headerSwitch, nullptr);

    // Items of a section never overlap.
    for (auto* s : sections)
        for (auto a = s->containers.begin(); a != s->containers.end(); ++a)
            for (auto b = std::next (a); b != s->containers.end(); ++b)
                EXPECT_FALSE (a->second->getBounds().reduced (1).intersects (b->second->getBounds().reduced (1))) << a->first << " and " << b->first;

    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, editor.getWidth(), 420 });
    ASSERT_TRUE (writePng (image, "design-page.png"));
    // At least one pixel must be exactly the sequences section's colour.
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int, int)
                            { return c == juce::Colour (0xff54bd61); }),
               0);

    // The page belongs to design, which is destroyed at the end of this scope, so it leaves the
    // editor first; clearing made then destroys the containers.
    editor.removeChildComponent (&page);
    made.clear();
}

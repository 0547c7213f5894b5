/*
 * Exercises the periphery containers. For the mutable container it covers weighted rows,
 * host-driven text and dimming, radio writes and right-click entries. For the phaser display it
 * covers the note-based grid, its bars and drag-to-tune with gesture counts. It also checks the
 * container builder, per kind with and without its linked parameters and as a whole page in a
 * section. Most tests place a container, set parameters, call tick, and then read back widget
 * state, parameter values or rendered pixels.
 */
#include "PeripheryTestSupport.h"

#include "ui/framework/containers/MutableContainer.h"
#include "ui/framework/containers/PhaserViewContainer.h"
#include "ui/framework/containers/XYControlContainers.h"
#include "ui/framework/design/ContainerBuilder.h"
#include "ui/framework/design/PageSection.h"

#include <cmath>
#include <functional>
#include <thread>

class MutableTest : public PeripheryTest
{
protected:
    // Links level, scale and spread in that order; the radio test writes scale, and the
    // right-click test expects level and scale as the first two rows.
    MutableContainer& placeMutable (int width = 200, int height = 100)
    {
        return place (std::make_unique<MutableContainer> (std::vector<ParameterBase*>{ entryAt (PeripheryKernel::mutableLevel), entryAt (PeripheryKernel::mutableScale), entryAt (PeripheryKernel::mutableSpread) }, "Mutable"),
                      width,
                      height);
    }

    // One mode named Volume with two rows: Level, shown from 0 to 10 in dB and naming row 1 as the
    // row to dim, and Scale with default settings.
    static MutableConfiguration makeConfiguration()
    {
        MutableRowRecord level;
        level.name = "Level";
        level.minimum = 0.0f;
        level.maximum = 10.0f;
        level.unit = "dB";
        level.dimmedRow = 1;
        MutableRowRecord scale;
        scale.name = "Scale";
        return { { "Volume", { level, scale } } };
    }
};

// Rows share the height by weight, each across the full width.
TEST_F (MutableTest, RowsShareTheHeightByWeight)
{
    auto& m = placeMutable();
    // Weights 1 and 3 split the 100-pixel height into 25 and 75, each row taking the full 200
    // width. Widgets left out of rows are hidden, and the on/off switch gets no parent.
    m.rows = { { m.sliders[0].get(), 1.0f }, { m.knobs[1].get(), 3.0f } };
    m.resized();

    EXPECT_EQ (m.sliders[0]->getBounds(), juce::Rectangle<int> (0, 0, 200, 25));
    EXPECT_EQ (m.knobs[1]->getBounds(), juce::Rectangle<int> (0, 25, 200, 75));
    EXPECT_TRUE (m.knobs[1]->isVisible());
    EXPECT_FALSE (m.knobs[0]->isVisible());
    EXPECT_EQ (m.onOffSwitch->getParentComponent(), nullptr);
    EXPECT_EQ (m.children.size(), 7u);
}

// A host change shows as the row's text in its units and dims the row it names while the
// parameter is 0; changes that arrive while there are no rows are dropped.
TEST_F (MutableTest, HostChangesSetTheRowsTextAndDimming)
{
    auto& m = placeMutable();
    const auto configuration = makeConfiguration();
    m.configuration = &configuration;

    // This change arrives while rows is empty, so it is dropped; after rows are set and ticked,
    // the slider's text is still empty.
    setValue ("MutableLevel", 0.8f);
    tick (m);
    m.rows = { { m.sliders[0].get(), 1.0f }, { m.knobs[1].get(), 1.0f } };
    tick (m);
    EXPECT_TRUE (m.sliders[0]->lookAndFeel.fixedText.isEmpty());

    // Written from another thread, 0.25 on Level's 0 to 10 range shows as 2.5dB after the tick. A
    // nonzero value leaves row 1 undimmed.
    std::thread host ([]
                      { setValue ("MutableLevel", 0.25f); });
    host.join();
    tick (m);
    EXPECT_EQ (m.sliders[0]->lookAndFeel.fixedText, "2.5dB");
    EXPECT_FALSE (m.knobs[1]->dimmed);

    // At 0 the text reads 0.0dB and the row Level names, the knob in row 1, is dimmed.
    setValue ("MutableLevel", 0.0f);
    tick (m);
    EXPECT_EQ (m.sliders[0]->lookAndFeel.fixedText, "0.0dB");
    EXPECT_TRUE (m.knobs[1]->dimmed);

    // Not linked: nothing changes.
    m.parameterChanged ("PadX", 1.0f);
    tick (m);
    EXPECT_EQ (m.sliders[0]->lookAndFeel.fixedText, "0.0dB");

    // A last value before the container is resized and drawn to an image for a look by eye.
    setValue ("MutableLevel", 0.62f);
    tick (m);
    m.setSize (140, 360);
    ASSERT_TRUE (writeSurfacePng (m, "container-mutable.png", juce::Colour (0xff1d1d1d)));
}

// The radio writes its choices as 0, 0.5 and 1.
TEST_F (MutableTest, TheRadioWritesNormalisedChoices)
{
    auto& m = placeMutable();
    ASSERT_EQ (m.radio->buttons.size(), 3u);

    // Buttons 2, 1 and 0 write 1.0, 0.5 and 0, so choice i of three is written as i / 2.
    for (const auto i : { 2, 1, 0 })
    {
        m.radio->buttons[static_cast<size_t> (i)]->triggerClick();
        deliverPendingMessages();
        EXPECT_FLOAT_EQ (valueOf ("MutableScale"), 0.5f * static_cast<float> (i)) << i;
    }
}

// A right click offers the row under the mouse with the mode's display settings, and
// nothing without a configuration.
TEST_F (MutableTest, ARightClickOffersTheRowUnderTheMouse)
{
    auto& m = placeMutable();
    RecordingDelegate delegate;
    m.delegate = &delegate;
    m.rows = { { m.sliders[0].get(), 1.0f }, { m.sliders[1].get(), 3.0f } };
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Without a configuration, a right click calls no delegate.
    m.mouseDown (mouseAt (m, { 10.0f, 10.0f }, right));
    EXPECT_EQ (delegate.calls, 0);

    const auto configuration = makeConfiguration();
    m.configuration = &configuration;
    // y 10 falls in the first row (0 to 25 of the 1:3 split of 100), so the entry is Level with
    // its custom range and unit. y 60 falls in the second row, Scale.
    m.mouseDown (mouseAt (m, { 10.0f, 10.0f }, right));
    ASSERT_EQ (delegate.calls, 1);
    ASSERT_EQ (delegate.last.size(), 1u);
    EXPECT_EQ (delegate.last[0].displayName, "Level");
    EXPECT_EQ (delegate.last[0].parameter, parameterAt (PeripheryKernel::mutableLevel));
    EXPECT_TRUE (delegate.last[0].useCustomRange);
    EXPECT_EQ (delegate.last[0].rangeEnd, 10.0f);
    EXPECT_EQ (delegate.last[0].unit, "dB");

    m.mouseDown (mouseAt (m, { 10.0f, 60.0f }, right));
    ASSERT_EQ (delegate.calls, 2);
    EXPECT_EQ (delegate.last[0].displayName, "Scale");
    EXPECT_EQ (delegate.last[0].parameter, parameterAt (PeripheryKernel::mutableScale));
}

//==============================================================================
class PhaserTest : public PeripheryTest
{
protected:
    // Always builds on the phaser frequency entry; linked is the parameter the display drives.
    PhaserViewContainer& placePhaser (Parameter* linked, int width = 400, int height = 180)
    {
        return place (std::make_unique<PhaserViewContainer> (entryAt (PeripheryKernel::phaserFrequency), linked, "Phaser"), width, height);
    }
};

// The grid is logarithmic: notes 13 to 138 across the width.
TEST_F (PhaserTest, GridLinesSitAtTheirFrequencies)
{
    // frequencyToX maps a frequency to its note, 69 + 12·log2(f / 440), then to (note − 13) / 125
    // of the width. 1 kHz is note 83.2, giving 0.562; 100 Hz is note 43.4, giving 0.243; 20 Hz is
    // note 15.5, giving 0.020.
    auto& p = placePhaser (parameterAt (PeripheryKernel::phaserFrequency));

    for (const auto& [hz, at] : std::vector<std::pair<float, float>>{ { 100.0f, 0.243f }, { 1000.0f, 0.562f }, { 10000.0f, 0.881f }, { 20.0f, 0.020f }, { 20000.0f, 0.977f } })
        EXPECT_NEAR (p.frequencyToX (hz, 1.0f), at, 1.0e-3f) << hz;

    // The brighter 1 kHz line shows in the drawing, half way up.
    const auto image = render (p);
    // The pixel column for 1 kHz at the display's width, 10 pixels below the middle, must be
    // drawn, while 8 pixels to its right must stay empty.
    const auto x = juce::roundToInt (p.frequencyToX (1000.0f, static_cast<float> (p.getWidth())) - 0.5f);
    const auto y = p.getHeight() / 2 + 10;
    EXPECT_GT (image.getPixelAt (x, y).getAlpha(), 60);
    EXPECT_EQ (image.getPixelAt (x + 8, y).getAlpha(), 0);
}

// Each row's single stage marks its centre note; notes off the display draw no bar.
TEST_F (PhaserTest, BarsMarkTheRowsCentreNotes)
{
    auto& p = placePhaser (parameterAt (PeripheryKernel::phaserFrequency));
    const float levels[]{ 24.0f, 30.0f };
    const float notes[]{ 60.0f, 100.0f };
    // With no levels or centre notes there is nothing to draw.
    EXPECT_TRUE (p.makeBars (400, 180).isEmpty());

    // Both pointers refer to these local arrays and are set back to null at the end, before the
    // arrays go out of scope.
    p.levels = levels;
    p.centreNotes = notes;
    const auto bars = p.makeBars (400, 180);
    // half is half a bar's width at width 400: 4 × 0.5 × 400 × 0.0022 = 1.76. Note 60 sits at 400
    // × 47 / 125 = 150.4, so the bars start at 148.64. Note 100 sits at 278.4, so they end at
    // 280.16, and they take the full height.
    const auto half = 4.0f * 0.5f * 400.0f * 0.0022f;
    const auto top = bars.getBounds();
    EXPECT_NEAR (top.getX(), 400.0f * (60.0f - 13.0f) / 125.0f - half, 1.0e-3f);
    EXPECT_NEAR (top.getRight(), 400.0f * (100.0f - 13.0f) / 125.0f + half, 1.0e-3f);
    EXPECT_EQ (top.getY(), 0.0f);
    EXPECT_EQ (top.getBottom(), 180.0f);

    p.repaint();
    ASSERT_TRUE (writeSurfacePng (p, "container-phaser.png", juce::Colour (0xff1d1d1d)));

    // 12.5 and 138.5 lie just outside notes 13 to 138, so neither draws a bar.
    const float outside[]{ 12.5f, 138.5f };
    p.centreNotes = outside;
    EXPECT_TRUE (p.makeBars (400, 180).isEmpty());
    p.centreNotes = nullptr;
    p.levels = nullptr;
}

// A drag across half the width raises the frequency by 63.5 semitones.
TEST_F (PhaserTest, ADragMovesTheFrequencyBySemitones)
{
    // From 100 Hz, a drag across 200 of the 400 pixels multiplies the frequency by 2^(63.5/12),
    // about 39.2.
    setValue ("PhaserFrequency", 100.0f);
    auto& p = placePhaser (parameterAt (PeripheryKernel::phaserFrequency));
    p.mouseDown (mouseAt (p, { 40.0f, 50.0f }));
    p.mouseDrag (mouseAt (p, { 240.0f, 50.0f }));

    const auto expected = 100.0f * std::pow (2.0f, 63.5f / 12.0f);
    EXPECT_NEAR (valueOf ("PhaserFrequency") / expected, 1.0f, 1.0e-3f);

    // Dragging back to the press point returns to 100 Hz, so the value follows the offset from the
    // press rather than a sum of steps.
    p.mouseDrag (mouseAt (p, { 40.0f, 50.0f }));
    EXPECT_NEAR (valueOf ("PhaserFrequency"), 100.0f, 0.05f);
    p.mouseUp (mouseAt (p, { 40.0f, 50.0f }));

    // The whole drag is one touch for the host.
    WriteCounter counter (hostParameter ("PhaserFrequency"));
    // The host parameter counts two writes, one per drag, inside a single gesture begun at the
    // press and ended at release.
    p.mouseDown (mouseAt (p, { 40.0f, 50.0f }));
    p.mouseDrag (mouseAt (p, { 140.0f, 50.0f }));
    p.mouseDrag (mouseAt (p, { 240.0f, 50.0f }));
    p.mouseUp (mouseAt (p, { 240.0f, 50.0f }));
    EXPECT_EQ (counter.writes.load(), 2);
    EXPECT_EQ (counter.gestureStarts.load(), 1);
    EXPECT_EQ (counter.gestureEnds.load(), 1);
}

// Without its host parameter, or without area, the display changes nothing.
TEST_F (PhaserTest, WithoutItsHostParameterADragChangesNothing)
{
    // A parameter made here, outside the host's set, leaves the display with no linked host
    // parameter. The second display is 0 × 0, so it has no area to map a drag onto.
    Parameter missing (PeripheryKernel::phaserFrequency, "PhaserMissing", makeSpec (ParameterType::frequency, 20.0f, 20000.0f), 1000.0f, 0);
    auto& lost = placePhaser (&missing);
    auto& flat = placePhaser (parameterAt (PeripheryKernel::phaserFrequency), 0, 0);
    EXPECT_EQ (lost.linkedHostParameter, nullptr);
    WriteCounter writes (hostParameter ("PhaserFrequency"));

    for (auto* p : { &lost, &flat })
    {
        p->mouseDown (mouseAt (*p, { 10.0f, 10.0f }));
        p->mouseDrag (mouseAt (*p, { 200.0f, 10.0f }));
    }

    EXPECT_EQ (writes.writes.load(), 0);
}

//==============================================================================
class PeripheryBuilderTest : public PeripheryTest
{
};

// Each kind with what it needs, and without.
TEST_F (PeripheryBuilderTest, BuildsEachKindOnlyWithItsLinkedParameters)
{
    using Check = std::function<bool (UIContainer*)>;

    // what names the case and the gtest message, parameter is the control's own index, linked
    // holds the indices passed as linked parameters, and made checks the built container.
    struct Case
    {
        const char* what;
        ControlKind kind;
        int parameter;
        std::vector<int> linked;
        Check made;
    };

    const auto none = [] (UIContainer* c)
    { return c == nullptr; };
    const auto isPad = [] (UIContainer* c)
    { return dynamic_cast<XYControlContainer<XYControlView>*> (c) != nullptr; };
    const auto midiWithHold = [] (UIContainer* c)
    {
        auto* m = dynamic_cast<XYMidiContainer*> (c);
        return m != nullptr && m->holdSwitch != nullptr;
    };
    const auto midiWithoutHold = [] (UIContainer* c)
    {
        auto* m = dynamic_cast<XYMidiContainer*> (c);
        return m != nullptr && m->holdSwitch == nullptr && m->needsRefresh;
    };
    const auto isPhaser = [] (UIContainer* c)
    {
        auto* p = dynamic_cast<PhaserViewContainer*> (c);
        return p != nullptr && p->linkedParameter != nullptr && p->linkedParameter->id == "PhaserFrequency";
    };
    const auto isMutable = [] (UIContainer* c)
    {
        auto* m = dynamic_cast<MutableContainer*> (c);
        return m != nullptr && m->linkedParameters[2] != nullptr && m->linkedParameters[2]->id == "MutableSpread";
    };

    using K = PeripheryKernel;
    // A pad needs a y. The MIDI pad gets a hold switch only when a second linked entry is given.
    // The phaser takes its frequency from the linked entry. The mutable container needs two linked
    // entries besides its own. With fewer, build returns null.
    const std::vector<Case> cases{
        { "pad", ControlKind::XYControl, K::padX, { K::padDepth }, isPad },
        { "pad without y", ControlKind::XYControl, K::padX, {}, none },
        { "MIDI pad", ControlKind::XYMidi, K::padX, { K::padDepth, K::padHold }, midiWithHold },
        { "MIDI pad without hold", ControlKind::XYMidi, K::padX, { K::padDepth }, midiWithoutHold },
        { "MIDI pad without y", ControlKind::XYMidi, K::padX, {}, none },
        { "phaser", ControlKind::PhaserView, K::padX, { K::phaserFrequency }, isPhaser },
        { "phaser without frequency", ControlKind::PhaserView, K::padX, {}, none },
        { "mutable", ControlKind::Mutable, K::mutableLevel, { K::mutableScale, K::mutableSpread }, isMutable },
        { "mutable of two", ControlKind::Mutable, K::mutableLevel, { K::mutableScale }, none },
    };

    ContainerBuilder builder;

    for (const auto& c : cases)
    {
        std::vector<ParameterBase*> linked;

        for (const auto l : c.linked)
            linked.push_back (entryAt (l));

        // The unique_ptr takes whatever build returns, null included, so each case's container is
        // freed before the next.
        std::unique_ptr<UIContainer> container (builder.build (entryAt (c.parameter), c.what, c.kind, linked, {}, {}));
        EXPECT_TRUE (c.made (container.get())) << c.what;
    }
}

namespace
{
/** One page of one section holding one entry of each periphery kind. */
class PeripheryDesign final : public PluginDesign
{
public:
    // One section of four single-item columns weighted 1, 1, 1.4 and 0.8, and one page placing
    // that section.
    PeripheryDesign()
        : PluginDesign (0.5f, 1.2f)
        , section ({ SectionColumn ({ item (PeripheryKernel::padX) }, 1.0f),
                     SectionColumn ({ item (PeripheryKernel::padDepth) }, 1.0f),
                     SectionColumn ({ item (PeripheryKernel::phaserFrequency) }, 1.4f),
                     SectionColumn ({ item (PeripheryKernel::mutableLevel) }, 0.8f) },
                   "Periphery",
                   0xffffa600,
                   -1)
        , page ({ PagePlacement (&section, 6.0f, 0, 1.0f, 0) }, "Main")
    {
    }

    std::vector<Page*> getPages() override { return { &page }; }

    // Each entry names its kind and linked indices in the shapes the builder test accepts: a pad
    // with depth as y, a MIDI pad with x and hold, the phaser linked to its own frequency, and
    // mutable with scale and spread.
    std::map<int, ControlDescriptor> getControlDescriptors() override
    {
        using K = PeripheryKernel;
        return {
            { K::padX, ControlDescriptor ("Pad", ControlKind::XYControl, { K::padDepth }, {}, {}, {}) },
            { K::padDepth, ControlDescriptor ("Touch", ControlKind::XYMidi, { K::padX, K::padHold }, {}, {}, {}) },
            { K::phaserFrequency, ControlDescriptor ("Phaser", ControlKind::PhaserView, { K::phaserFrequency }, {}, {}, {}) },
            { K::mutableLevel, ControlDescriptor ("Mutable", ControlKind::Mutable, { K::mutableScale, K::mutableSpread }, {}, {}, {}) },
        };
    }

    static SectionItem item (int index) { return SectionItem (index, {}, 1.0f, 0.0f, 1.0f); }

    Section section;
    Page page;
};
} // namespace

// The builder's containers placed in a section as the editor places them, for a look by
// eye: titles fitting, the section's colour, nothing overlapping.
TEST_F (PeripheryBuilderTest, WritesAPageOfEachKind)
{
    PeripheryDesign design;
    // controls and pages are filled from the overrides by hand before anything is built.
    design.controls = design.getControlDescriptors();
    design.pages = design.getPages();
    ContainerBuilder builder;
    std::vector<std::unique_ptr<UIContainer>> made;

    for (auto& [index, descriptor] : design.controls)
    {
        // Each built container is kept in made, attached to the tree, and then handed to the
        // section under its index.
        auto* container = buildEntry (builder, index, descriptor);
        ASSERT_NE (container, nullptr) << index;
        made.emplace_back (container);
        container->attach (tree());
        design.section.addContainer (index, container);
    }

    // Gives every container the section's accent, which the loop below checks against the colour
    // the section was built with.
    design.section.applyColour();
    auto& page = *design.pages.front();
    editor.addAndMakeVisible (page);
    page.setBounds (0, 0, editor.getWidth(), 300);

    for (auto& c : made)
    {
        EXPECT_NE (c->getParentComponent(), nullptr) << c->name;
        EXPECT_EQ (c->accentColour, 0xffffa600u) << c->name;
        tick (*c);
    }

    // reduced(1) lets neighbouring containers share an edge pixel without counting as overlap.
    for (auto a = made.begin(); a != made.end(); ++a)
        for (auto b = std::next (a); b != made.end(); ++b)
            EXPECT_FALSE ((*a)->getBounds().reduced (1).intersects ((*b)->getBounds().reduced (1))) << (*a)->name << " and " << (*b)->name;

    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, editor.getWidth(), 300 });
    ASSERT_TRUE (writePng (image, "periphery-page.png"));

    // The page lives in the local design, so it is taken off the editor, which outlives this test.
    editor.removeChildComponent (&page);
    made.clear();
}

/*
 * Tests the plain records a design is made of and the two layout components built from them. The
 * records are checked for their starting values and constructor argument order, and PluginDesign
 * for its defaults through a minimal subclass. Page tests size sections by weight across a row and
 * place later rows under an anchor. Section tests lay out weighted columns inside an inset content
 * area below a title, and place a header switch either beside the title or among the items. They
 * also check that every container is coloured and that a fading background is painted. The fixture
 * owns the sections and BoxContainers and adds the sections to its editor.
 */
#include "../containers/ContainerTestSupport.h"

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/CurveSequencerContainer.h"
#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/design/ContainerBuilder.h"
#include "ui/framework/design/PageSection.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
/** The least of a product design: pages and descriptors given from outside. */
class TestDesign final : public PluginDesign
{
public:
    // The two numbers become minScale and maxScale, as the defaults test reads them back.
    TestDesign()
        : PluginDesign (0.5f, 1.2f)
    {
    }

    std::vector<Page*> getPages() override { return testPages; }
    std::map<int, ControlDescriptor> getControlDescriptors() override { return descriptors; }

    std::vector<Page*> testPages;
    std::map<int, ControlDescriptor> descriptors;
};

/** A container that binds nothing, to stand in for controls in layout tests. */
class BoxContainer final : public UIContainer
{
public:
    BoxContainer()
        : UIContainer ("")
    {
    }
    // Binds to no tree, so a box can be filed into a section without a parameter.
    void attach (juce::AudioProcessorValueTreeState&) override {}
};

// Column weight defaults to 1, so a lone column takes the full content width.
SectionColumn column (std::vector<SectionItem> items, float weight = 1.0f)
{
    return SectionColumn (std::move (items), weight);
}
} // namespace

class DesignTest : public ContainerTest
{
protected:
    // Sections are children of the fixture's editor. Removing them before the base teardown leaves
    // the editor with no children that the sections vector is about to destroy.
    void TearDown() override
    {
        for (auto& s : sections)
            editor.removeChildComponent (s.get());

        ContainerTest::TearDown();
    }

    // Every test section has the same name and accent colour; headerSwitch is a parameter index,
    // or -1 for none. The reference stays valid as the vector grows because the vector holds only
    // pointers.
    Section& section (std::vector<SectionColumn> columns, int headerSwitch, int width = 300, int height = 240)
    {
        auto& s = *sections.emplace_back (std::make_unique<Section> (std::move (columns), "Section", 0xffff6759, headerSwitch));
        editor.addAndMakeVisible (s);
        s.setSize (width, height);
        return s;
    }

    BoxContainer& box()
    {
        // The static_cast matches the object just made; boxes keeps ownership while a section
        // holds only a raw pointer.
        return static_cast<BoxContainer&> (*boxes.emplace_back (std::make_unique<BoxContainer>()));
    }

    std::vector<std::unique_ptr<Section>> sections;
    std::vector<std::unique_ptr<UIContainer>> boxes;
};

TEST_F (DesignTest, TheRecordsStartAsTheDesignExpects)
{
    // A default descriptor is no control: two unset title lines, colour 0xff000000 and no
    // container. The builder makes nothing from it.
    const ControlDescriptor none;
    EXPECT_EQ (none.kind, ControlKind::NoControl);
    EXPECT_EQ (none.titleLines, (std::vector<bool>{ false, false }));
    EXPECT_EQ (none.colour, 0xff000000u);
    EXPECT_EQ (none.container, nullptr);
    ContainerBuilder builder;
    EXPECT_EQ (builder.build (entryAt (ParameterIndex::OutputGain), none.name, none.kind, {}, none.labels, none.values), nullptr);

    const ControlDescriptor knob ("Gain", ControlKind::Knob, { 154 }, { "a" }, { true, false }, { 1.0f });
    const auto copy = knob;
    EXPECT_EQ (copy.kind, ControlKind::Knob);
    EXPECT_EQ (copy.linked, (std::vector<int>{ 154 }));
    EXPECT_EQ (copy.titleLines, (std::vector<bool>{ true, false }));

    // An empty accepted-value list holds for any nonzero value, here 1 and -1, and fails at 0;
    // holds(true) rejects the -1 that holds() accepts.
    RuleCondition on (ParameterIndex::ArpState, {});
    on.currentValue = 1;
    EXPECT_TRUE (on.holds());
    on.currentValue = -1;
    EXPECT_TRUE (on.holds());
    EXPECT_FALSE (on.holds (true));
    on.currentValue = 0;
    EXPECT_FALSE (on.holds());

    RuleCondition picked (ParameterIndex::ArpSyncMode, { 0, 2 });
    picked.currentValue = 2;
    EXPECT_TRUE (picked.holds());
    // With on now at 0 and picked holding, the rule fails with anyMode false and passes with it
    // true. So false demands every condition, and true demands any one.
    DimRule rule ({ on, picked }, { 1, 2 });
    EXPECT_FALSE (rule.anyMode);
    EXPECT_FALSE (rule.isSatisfied());
    rule.anyMode = true;
    EXPECT_TRUE (rule.isSatisfied());

    // A switch rule starts at value 0 and unchanged, whatever its value groups.
    const SwitchRule switching (ParameterIndex::ArpSyncMode, { { 1 }, { 2, 3 } });
    EXPECT_EQ (switching.currentValue, 0);
    EXPECT_FALSE (switching.changed);

    // Arguments are section, width, row, height and anchor.
    const PagePlacement anchored (nullptr, 2.0f, 1, 3.0f, 4);
    EXPECT_EQ (anchored.row, 1);
    EXPECT_EQ (anchored.anchor, 4);

    // Arguments are parameter index, alternates, height weight, gap before and width factor.
    const SectionItem item (5, { 6, 7 }, 2.0f, 0.5f, 0.75f);
    EXPECT_EQ (item.parameterIndex, 5);
    EXPECT_FLOAT_EQ (item.heightWeight, 2.0f);
    EXPECT_FLOAT_EQ (item.gapBefore, 0.5f);
    EXPECT_FLOAT_EQ (item.widthFactor, 0.75f);
    EXPECT_EQ (item.alternates, (std::vector<int>{ 6, 7 }));
}

TEST_F (DesignTest, TheDesignBaseAnswersItsDefaults)
{
    TestDesign design;
    // The base design is 1500 by 590 and has no pages, controls or rules until they are filled in.
    EXPECT_EQ (design.width, 1500);
    EXPECT_EQ (design.height, 590);
    EXPECT_FLOAT_EQ (design.minScale, 0.5f);
    EXPECT_FLOAT_EQ (design.maxScale, 1.2f);
    EXPECT_TRUE (design.pages.empty() && design.controls.empty());
    EXPECT_TRUE (design.getDimRules().empty());
    EXPECT_TRUE (design.getSwitchRules().empty());
    EXPECT_EQ (design.getRefreshRate(), 60);
    // 60 refreshes per second give a 16 ms period by integer division.
    EXPECT_EQ (1000 / design.getRefreshRate(), 16);
    EXPECT_TRUE (design.getHeaderImage1().isNull());
    EXPECT_TRUE (design.getHeaderImage2().isNull());
    EXPECT_EQ (design.getLogo(), nullptr);
    EXPECT_TRUE (design.getPresetCategories().empty());
    EXPECT_FALSE (design.getHeaderFlag());

    struct Case
    {
        const char* name;
        juce::uint32 colour;
    };

    // Only the exact string "None" gets 0xff1d1d1d. Lower case, a trailing space, the empty string
    // and any other name all get the default.
    for (const auto& c : { Case{ "None", 0xff1d1d1d }, Case{ "none", 0xffeee2df }, Case{ "None ", 0xffeee2df }, Case{ "", 0xffeee2df }, Case{ "Voice 1", 0xffeee2df } })
        EXPECT_EQ (design.getColourForName (c.name), c.colour) << '"' << c.name << '"';
}

TEST_F (DesignTest, APageSharesItsWidthAndMeasuresRowsByTheirSmallestHeight)
{
    auto& a = section ({}, -1);
    auto& b = section ({}, -1);
    auto& c = section ({}, -1);
    // Widths sum to 1 + 2 + 1 = 4, and totalHeight is the smallest of the heights 2, 1 and 3 in
    // the row.
    Page page ({ PagePlacement (&a, 1.0f, 0, 2.0f, 0), PagePlacement (&b, 2.0f, 0, 1.0f, 0), PagePlacement (&c, 1.0f, 0, 3.0f, 0) }, "Main");
    EXPECT_FLOAT_EQ (page.totalWidth, 4.0f);
    EXPECT_FLOAT_EQ (page.totalHeight, 1.0f);
    EXPECT_EQ (a.getParentComponent(), &page);

    // At 400 by 100, a width unit is 400 / 4 = 100 px and a height unit is 100 / 1 = 100 px. So a
    // is 1 by 2 units, b is 2 by 1 and c is 1 by 3, side by side.
    page.setSize (400, 100);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 100, 200));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (100, 0, 200, 100));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (300, 0, 100, 300));
}

TEST_F (DesignTest, ARowStartsUnderItsAnchorOrAtTheTopLeftWhenTheAnchorIsNotEarlier)
{
    auto& a = section ({}, -1);
    auto& b = section ({}, -1);
    auto& c = section ({}, -1);
    auto& d = section ({}, -1);
    // c in row 1 anchors to placement 1, b, so it starts at b's x under row 0. d's anchor 7 is not
    // an earlier placement, so d falls back to the top-left.
    Page page ({ PagePlacement (&a, 1.0f, 0, 1.0f, 0), PagePlacement (&b, 1.0f, 0, 1.0f, 0), PagePlacement (&c, 1.0f, 1, 1.0f, 1), PagePlacement (&d, 1.0f, 2, 1.0f, 7) }, "Rows");
    // Row 0 gives the width 1 + 1 = 2, and the three rows of height 1 sum to 3.
    EXPECT_FLOAT_EQ (page.totalWidth, 2.0f);
    EXPECT_FLOAT_EQ (page.totalHeight, 3.0f);
    page.setSize (200, 300);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (100, 100, 100, 100));
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));

    // Weights that sum to nothing lay out nothing.
    auto& e = section ({}, -1);
    Page empty ({ PagePlacement (&e, 0.0f, 0, 0.0f, 0) }, "Empty");
    empty.setSize (200, 300);
    EXPECT_TRUE (e.getBounds().isEmpty());
}

TEST_F (DesignTest, ASectionLaysOutItsColumnsByWeight)
{
    // Column weights 2 and 1 make a width unit a third of the content width. Column 1 stacks
    // heights 1 and 2 with a gap of 1 before item 2, four units in all. Item 2 has alternate 3 and
    // takes half the column width.
    auto& s = section ({ column ({ SectionItem (1, {}, 1.0f, 0.0f, 1.0f), SectionItem (2, { 3 }, 2.0f, 1.0f, 0.5f) }, 2.0f), column ({ SectionItem (4, {}, 1.0f, 0.0f, 1.0f) }, 1.0f) }, -1);

    for (const auto index : s.getParameterIndices())
        s.addContainer (index, &box());

    // Indices list items column by column, each alternate right after its item.
    EXPECT_EQ (s.getParameterIndices(), (std::vector<int>{ 1, 2, 3, 4 }));
    EXPECT_EQ (s.headerRule, nullptr);
    EXPECT_EQ (s.name, "SECTION");
    s.resized();

    const auto inset = getUIMetrics (s).scaled (getUIMetrics (s).inset);
    const auto content = s.contentBounds;
    // The content is inset by twice the metric on the left and right and by once the metric on top
    // and bottom.
    EXPECT_EQ (content, juce::Rectangle<int> (static_cast<int> (2 * inset), static_cast<int> (inset), 300 - 2 * static_cast<int> (2 * inset), 240 - 2 * static_cast<int> (inset)));
    // Without a header switch the title spans the content width.
    EXPECT_EQ (s.titleLabel.getBounds(), juce::Rectangle<int> (content.getX(), content.getY(), content.getWidth(), static_cast<int> (s.titleHeight)));

    const auto unitX = static_cast<float> (content.getWidth()) / 3.0f;
    // Height units divide what is left under the title by column 1's total of 4.
    const auto unitY = (static_cast<float> (content.getHeight()) - s.titleHeight) / 4.0f;
    const auto top = static_cast<float> (content.getY()) + s.titleHeight;
    const auto& second = *s.containers.at (2);
    // Item 2 starts 2 units down, after item 1 and its gap. Its width is 0.5 of 2 units, and both
    // its width and its height carry one extra pixel.
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (content.getX(), static_cast<int> (2.0f * unitY + top), static_cast<int> (0.5f * 2.0f * unitX + 1.0f), static_cast<int> (2.0f * unitY + 1.0f)));
    // The alternate shares the slot; the last item of the tallest column ends at the bottom.
    EXPECT_EQ (s.containers.at (3)->getBounds(), second.getBounds());
    EXPECT_NEAR (second.getBottom(), content.getBottom(), 1);
    EXPECT_EQ (s.containers.at (4)->getX(), static_cast<int> (static_cast<float> (content.getX()) + 2.0f * unitX));

    // Colouring gives every container the section colour; it shows item 2 and hides its alternate
    // 3.
    s.applyColour();
    EXPECT_EQ (s.containers.at (1)->accentColour, 0xffff6759u);
    EXPECT_EQ (s.containers.at (3)->accentColour, 0xffff6759u);
    EXPECT_FALSE (s.containers.at (3)->isVisible());
    EXPECT_TRUE (s.containers.at (2)->isVisible());
}

TEST_F (DesignTest, AOneColumnSectionEndsAtTheContentBottom)
{
    for (const auto height : { 180, 241, 397 })
    {
        // Heights 1 and 1.7 with gaps 0.3 and 0.2 sum to 3.2 units, which do not divide these
        // heights evenly. Even so, rounding must land the last item within one pixel of the
        // content bottom.
        auto& s = section ({ column ({ SectionItem (1, {}, 1.0f, 0.3f, 1.0f), SectionItem (2, {}, 1.7f, 0.2f, 1.0f) }) }, -1, 200, height);
        s.addContainer (1, &box());
        s.addContainer (2, &box());
        s.resized();
        const auto bottom = s.containers.at (2)->getBottom();
        EXPECT_GE (bottom, s.contentBounds.getBottom()) << height;
        EXPECT_LE (bottom, s.contentBounds.getBottom() + 1) << height;
    }
}

TEST_F (DesignTest, ASeparateHeaderSwitchIsAPowerSquareLeftOfTheTitle)
{
    // ArpState is the header switch but not an item, so it is separate and listed first among the
    // indices, and its dim rule targets only ArpGate. The empty accepted list makes the rule hold
    // whenever ArpState is nonzero.
    auto& s = section ({ column ({ SectionItem (ParameterIndex::ArpGate, {}, 1.0f, 0.0f, 1.0f) }) }, ParameterIndex::ArpState);
    EXPECT_TRUE (s.headerSwitchSeparate);
    EXPECT_EQ (s.getParameterIndices(), (std::vector<int>{ ParameterIndex::ArpState, ParameterIndex::ArpGate }));
    ASSERT_NE (s.headerRule, nullptr);
    ASSERT_EQ (s.headerRule->conditions.size(), 1u);
    EXPECT_EQ (s.headerRule->conditions[0].parameterIndex, ParameterIndex::ArpState);
    EXPECT_TRUE (s.headerRule->conditions[0].acceptedValues.empty());
    EXPECT_EQ (s.headerRule->targets, (std::vector<int>{ ParameterIndex::ArpGate }));

    // An OnOffContainer is used because the later test shows that a non-toggle is filed as an item
    // rather than taken as header switch.
    auto& toggle = place (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Arp", std::vector<std::string>{}), 50, 50);
    s.addContainer (ParameterIndex::ArpState, &toggle);
    s.addContainer (ParameterIndex::ArpGate, &box());
    s.resized();

    EXPECT_EQ (s.headerSwitch, &toggle);
    EXPECT_EQ (s.containers.count (ParameterIndex::ArpState), 0u);
    EXPECT_FALSE (toggle.showTitle);
    EXPECT_TRUE (toggle.lookAndFeel.drawIcon && toggle.lookAndFeel.powerIcon);
    EXPECT_TRUE (toggle.lookAndFeel.onText.isEmpty() && toggle.lookAndFeel.offText.isEmpty());
    const auto side = static_cast<int> (s.titleHeight);
    // The switch is a square of title height at x 0, left of the inset content and level with the
    // title.
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (0, s.contentBounds.getY(), side, side));

    s.applyColour();
    EXPECT_EQ (toggle.accentColour, 0xffff6759u);
}

TEST_F (DesignTest, AHeaderSwitchAmongTheItemsIsLaidOutAndDimmedWithThem)
{
    auto& s = section ({ column ({ SectionItem (ParameterIndex::ArpState, {}, 1.0f, 0.0f, 1.0f), SectionItem (ParameterIndex::ArpGate, { ParameterIndex::ArpChance }, 1.0f, 0.0f, 1.0f) }) }, ParameterIndex::ArpState);
    EXPECT_FALSE (s.headerSwitchSeparate);
    EXPECT_EQ (s.getParameterIndices(), (std::vector<int>{ ParameterIndex::ArpState, ParameterIndex::ArpGate, ParameterIndex::ArpChance }));
    // When the switch is an item, the dim rule targets every index, the switch included.
    EXPECT_EQ (s.headerRule->targets, s.getParameterIndices());

    auto& toggle = place (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Arp", std::vector<std::string>{}), 50, 50);
    s.addContainer (ParameterIndex::ArpState, &toggle);
    s.resized();
    EXPECT_EQ (s.headerSwitch, nullptr);
    EXPECT_EQ (s.containers.at (ParameterIndex::ArpState), &toggle);
    EXPECT_TRUE (toggle.showTitle);
    // It keeps its title and sits under the section title like any other item.
    EXPECT_EQ (toggle.getY(), static_cast<int> (static_cast<float> (s.contentBounds.getY()) + s.titleHeight));

    // Missing containers are skipped by the layout and the colouring.
    s.applyColour();
    EXPECT_EQ (toggle.accentColour, 0xffff6759u);
}

TEST_F (DesignTest, ASeparateHeaderSwitchThatIsNoToggleIsFiledAsAnItem)
{
    // DryWet is given as the header switch, but the box filed for it is not an OnOffContainer.
    auto& s = section ({ column ({ SectionItem (ParameterIndex::ArpGate, {}, 1.0f, 0.0f, 1.0f) }) }, ParameterIndex::DryWet);
    auto& other = box();
    s.addContainer (ParameterIndex::DryWet, &other);
    s.resized();
    EXPECT_EQ (s.headerSwitch, nullptr);
    EXPECT_EQ (s.containers.at (ParameterIndex::DryWet), &other);
    EXPECT_EQ (other.getParentComponent(), &s);
}

TEST_F (DesignTest, ASectionNarrowerThanFourInsetsHasNoContentWidth)
{
    // At 4 by 2 px the insets leave no room. The content clamps to zero rather than going
    // negative, and containers keep a nonnegative width.
    auto& s = section ({ column ({ SectionItem (1, {}, 1.0f, 0.0f, 1.0f) }) }, -1, 4, 2);
    s.addContainer (1, &box());
    s.resized();
    EXPECT_EQ (s.contentBounds.getWidth(), 0);
    EXPECT_EQ (s.contentBounds.getHeight(), 0);
    EXPECT_GE (s.containers.at (1)->getWidth(), 0);
}

TEST_F (DesignTest, TheBackgroundFadesFromAlpha54To3)
{
    auto& s = section ({}, -1, 100, 200);
    const auto gradient = s.createGradient();
    // The fill runs from alpha 54 at y 1 to alpha 3 at y 198 of a 200 px section, one pixel in
    // from each edge.
    EXPECT_EQ (gradient.getColourAtPosition (0.0), juce::Colour (0xffff6759).withAlpha (static_cast<juce::uint8> (54)));
    EXPECT_EQ (gradient.getColourAtPosition (1.0), juce::Colour (0xffff6759).withAlpha (static_cast<juce::uint8> (3)));
    EXPECT_FLOAT_EQ (gradient.point1.y, 1.0f);
    EXPECT_FLOAT_EQ (gradient.point2.y, 198.0f);

    const auto image = render (s);
    // When rendered, the outer row and column stay transparent, and the two ends match the
    // gradient within one step of rounding.
    EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 0);
    EXPECT_NEAR (image.getPixelAt (50, 1).getAlpha(), 54, 1);
    EXPECT_NEAR (image.getPixelAt (50, 198).getAlpha(), 3, 1);
    EXPECT_EQ (image.getPixelAt (0, 100).getAlpha(), 0);
}

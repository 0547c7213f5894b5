/*
 * Checks how the editor builds, sizes and lays out its pages, keeps metrics per instance, and
 * applies dim and show rules as parameters change. Most tests open the product's design on a
 * PitchProcessor. SmallDesign is a one-page design with three knobs, a fourth descriptor that has
 * no control, and two dim rules, one in all-mode and one in any-mode, so that rounding against
 * truncation and negative values can be traced on a few parameters. Tests set values through the
 * processor or call parameterChanged directly, then run timerCallback so the rules are applied
 * before the dimmed and visible flags are read. Bounds checks are skipped on displays too narrow
 * for the design.
 */
#include "EditorTestSupport.h"

#include "core/parameters/ParameterIndex.h"
#include "ui/framework/containers/DropdownListContainer.h"

#include <thread>

namespace
{
using I = ParameterIndex;

/** One page, one section of three controls, with rules over a continuous parameter, at a
    size of its own. */
class SmallDesign final : public PluginDesign
{
public:
    // allOf targets OutputGain on DryWet at 3 together with RealTime, and anyOf targets
    // Voice1Pitch on DryWet at 7 or Voice1State; the automation test shows which values count as
    // met.
    SmallDesign (int w, int h)
        : PluginDesign (w, h, 0.5f, 2.0f)
        , section ({ SectionColumn ({ SectionItem (I::DryWet, {}, 1.0f, 0.0f, 1.0f), SectionItem (I::OutputGain, {}, 1.0f, 0.0f, 1.0f), SectionItem (I::Voice1Pitch, {}, 1.0f, 0.0f, 1.0f) }, 1.0f) }, "SMALL", 0xff54bd61, -1)
        , page ({ PagePlacement (&section, 1.0f, 0, 1.0f, 0) }, "ONLY")
        , allOf ({ RuleCondition (I::DryWet, { 3 }), RuleCondition (I::RealTime, {}) }, { I::OutputGain })
        , anyOf ({ RuleCondition (I::DryWet, { 7 }), RuleCondition (I::Voice1State, {}) }, { I::Voice1Pitch })
    {
        // Only anyOf is switched to any-mode; allOf keeps its default mode.
        anyOf.anyMode = true;
    }

    std::vector<Page*> getPages() override { return { &page }; }
    std::vector<DimRule*> getDimRules() override { return { &allOf, &anyOf }; }

    // Voice1Note has a NoControl descriptor and no place in the section, so the editor builds no
    // container for it, as the automation test checks.
    std::map<int, ControlDescriptor> getControlDescriptors() override
    {
        return { { I::DryWet, ControlDescriptor ("DRY/WET", ControlKind::Knob, {}, {}, { false, false }, {}) },
                 { I::OutputGain, ControlDescriptor ("GAIN", ControlKind::Knob, {}, {}, { false, false }, {}) },
                 { I::Voice1Pitch, ControlDescriptor ("PITCH", ControlKind::Knob, {}, {}, { false, false }, {}) },
                 { I::Voice1Note, ControlDescriptor ("UNPLACED", ControlKind::NoControl, {}, {}, { false, false }, {}) } };
    }

    // getPages and getDimRules hand out pointers to these members, so they are valid only as long
    // as the design object.
    Section section;
    Page page;
    DimRule allOf, anyOf;
};
} // namespace

class EditorTest : public GuiTest
{
protected:
    // Handles the messages left by editors destroyed at the end of a test body.
    void TearDown() override { deliverPendingMessages(); }

    // ASSERT_NE in a void helper returns only from the helper, so an unknown id records a failure
    // while the caller carries on.
    static void setValue (PluginProcessor& p, const std::string& id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Scans every placement of every page and returns the first section that lists the index, or
    // nullptr when none does.
    static Section* sectionOf (Editor& editor, int index)
    {
        for (auto* page : editor.design->pages)
            for (auto& placement : page->placements)
            {
                const auto indices = placement.section->getParameterIndices();

                if (std::find (indices.begin(), indices.end(), index) != indices.end())
                    return placement.section;
            }

        return nullptr;
    }

    TemporaryHome home;
    PitchProcessor processor;
};

TEST_F (EditorTest, PlacesEveryControlInItsSectionAndOpensOnHalvynAtTheDesignSize)
{
    // Cleared first, so the check below shows that opening the editor sets the flag, and the end
    // of the test shows that destroying the editor clears it.
    processor.kernel->editorOpen.store (false);
    auto editor = openPitchEditor (processor);
    EXPECT_TRUE (processor.kernel->editorOpen.load());
    // The product design builds 162 containers; each must sit in the section that lists its index,
    // report to this editor and take the section's colour.
    ASSERT_EQ (editor->containers.size(), 162u);

    for (const auto& [index, container] : editor->containers)
    {
        auto* section = sectionOf (*editor, index);
        ASSERT_NE (section, nullptr) << index;
        EXPECT_EQ (container->getParentComponent(), section) << index;
        EXPECT_EQ (container->delegate, editor.get()) << index;
        EXPECT_EQ (editor->design->controls.at (index).colour, section->colour) << index;
    }

    // The envelope's linked parameters take its section's colour too.
    EXPECT_EQ (editor->design->controls[I::MidiDecay].colour, 0xffff6759u);
    EXPECT_EQ (editor->containers.at (I::Lfo1Amount1)->titleLines, (std::array<bool, 2>{ true, false }));

    ASSERT_EQ (processor.editorPage, PitchProcessor::startPage);
    const auto& pages = editor->design->pages;

    // Only page 2, the start page, is visible, and its tab is the third of five buttons.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ (pages[i]->isVisible(), i == 2) << pages[i]->name;

    auto& design = dynamic_cast<PitchDesign&> (*editor->design);
    EXPECT_EQ (design.tune->getParentComponent(), design.halvynPage.get());
    EXPECT_TRUE (editor->pageSelector->isVisible());
    ASSERT_EQ (editor->pageSelector->getButtons().size(), 5u);
    EXPECT_TRUE (editor->pageSelector->getButtons()[2]->getToggleState());

    if (! displayFitsTheDesign())
        GTEST_SKIP() << "the main display is narrower than 1875 pixels";

    // At the design size of 1500×590 the header is 57 high, the selector fills 57 to 97, and every
    // page starts at 98 and is 409 high, ending at 507.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1500, 590));
    EXPECT_EQ (editor->pageSelector->getBounds(), juce::Rectangle<int> (0, 57, 1500, 40));

    for (auto* page : pages)
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 98, 1500, 409)) << page->name;

    EXPECT_FLOAT_EQ (editor->uiMetrics.initialHeight, 590.0f);
    // The header height scales 35 units of a 360 height to the design height: 35 × 590 / 360 ≈
    // 57.4, matching the 57-pixel header.
    EXPECT_FLOAT_EQ (editor->uiMetrics.headerHeight, 35.0f * 590.0f / 360.0f);
    EXPECT_TRUE (processor.savedEditorSize.valid);
    EXPECT_FLOAT_EQ (processor.savedEditorSize.width, 1500.0f);
    EXPECT_FLOAT_EQ (processor.savedEditorSize.height, 590.0f);

    editor.reset();
    EXPECT_FALSE (processor.kernel->editorOpen.load());
}

TEST_F (EditorTest, ANewWindowTakesAtMostFourFifthsOfTheDisplayWithinItsLimitsAndAspect)
{
    struct Row
    {
        std::optional<float> display;
        int width, height;
    };

    // 1920 × 0.8 = 1536 keeps 1500×590; 1280 × 0.8 = 1024 gives width 1024 and height 1024 × 590 /
    // 1500 ≈ 402.7, truncated to 402; with no display, or 2560, the size stays at the design's
    // 1500×590.
    for (const auto& r : { Row{ 1920.0f, 1500, 590 }, Row{ 1280.0f, 1024, 402 }, Row{ std::nullopt, 1500, 590 }, Row{ 2560.0f, 1500, 590 } })
    {
        const auto size = Editor::initialSize (1500, 590, r.display);
        EXPECT_EQ (static_cast<int> (size.x), r.width);
        EXPECT_EQ (static_cast<int> (size.y), r.height);
        EXPECT_NEAR (size.x / size.y, 1500.0f / 590.0f, 1.0e-4f);
    }

    auto editor = openPitchEditor (processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are half and 1.2 times the design size, 750×295 to 1800×708, all at the design's
    // ratio.
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMinimumHeight(), 295);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1800);
    EXPECT_EQ (constrainer->getMaximumHeight(), 708);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1500.0 / 590.0, 1.0e-3);
    EXPECT_TRUE (editor->isResizable());

    // Dragging the corner keeps the ratio.
    juce::Rectangle<int> bounds (0, 0, 1000, 300);
    juce::Rectangle<int> previous = editor->getBounds();
    constrainer->checkBounds (bounds, previous, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea, false, false, true, true);
    EXPECT_NEAR (static_cast<double> (bounds.getWidth()) / bounds.getHeight(), 1500.0 / 590.0, 0.01);
}

TEST_F (EditorTest, AReopenedWindowKeepsItsSizePageAndMetrics)
{
    auto editor = openPitchEditor (processor);
    const auto initial = editor->uiMetrics;
    // 1200×472 keeps the ratio, and page 4 is stored in the processor; the reopened editor must
    // take both back.
    editor->setSize (1200, 472);
    editor->pageSelected (4);
    EXPECT_EQ (processor.editorPage, 4);
    EXPECT_FLOAT_EQ (editor->uiMetrics.currentHeight, 472.0f);
    editor.reset();

    editor = openPitchEditor (processor);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 472);
    EXPECT_TRUE (editor->design->pages[4]->isVisible());
    EXPECT_FALSE (editor->design->pages[2]->isVisible());
    EXPECT_TRUE (editor->pageSelector->getButtons()[4]->getToggleState());
    // initialHeight and textHeight stay as first built, while currentHeight follows the restored
    // size.
    EXPECT_FLOAT_EQ (editor->uiMetrics.initialHeight, initial.initialHeight);
    EXPECT_FLOAT_EQ (editor->uiMetrics.textHeight, initial.textHeight);
    EXPECT_FLOAT_EQ (editor->uiMetrics.currentHeight, 472.0f);
}

TEST_F (EditorTest, EditorsOfTwoInstancesKeepTheirOwnMetrics)
{
    PitchProcessor other;
    auto big = openPitchEditor (processor);
    // The second processor's editor uses SmallDesign at 400×200, so it opens at its own size, and
    // no metrics may be shared with the big editor.
    auto small = std::make_unique<Editor> (other, std::make_unique<SmallDesign> (400, 200), std::make_unique<ContainerBuilder>());

    EXPECT_EQ (big->getHeight(), static_cast<int> (big->uiMetrics.initialHeight));
    EXPECT_FLOAT_EQ (small->uiMetrics.initialHeight, 200.0f);
    EXPECT_EQ (small->getBounds(), juce::Rectangle<int> (0, 0, 400, 200));

    // One page: no selector, and the page starts right below the header.
    EXPECT_FALSE (small->pageSelector->isVisible());
    EXPECT_FLOAT_EQ (small->uiMetrics.pageSelectorHeight, 0.0f);
    // With no selector height, the page's top is the header height alone: 35 × 200 / 360 ≈ 19.4,
    // truncated to 19.
    EXPECT_EQ (small->design->pages[0]->getY(), static_cast<int> (35.0f * 200.0f / 360.0f));

    // getUIMetrics on a container must resolve, by address, to its own editor's metrics.
    const auto& bigMetrics = getUIMetrics (*big->containers.at (I::OutputGain));
    const auto& smallMetrics = getUIMetrics (*small->containers.at (I::OutputGain));
    EXPECT_EQ (&bigMetrics, &big->uiMetrics);
    EXPECT_EQ (&smallMetrics, &small->uiMetrics);

    const auto bigText = bigMetrics.fontHeight();
    // Resizing the small editor must leave the big editor's font height alone.
    small->setSize (200, 100);
    EXPECT_FLOAT_EQ (bigMetrics.fontHeight(), bigText);
    EXPECT_FLOAT_EQ (smallMetrics.currentHeight, 100.0f);

    small.reset();
    // A new editor on the same processor reopens at the last size, 100 high, while initialHeight
    // stays at the design's 200.
    auto again = std::make_unique<Editor> (other, std::make_unique<SmallDesign> (400, 200), std::make_unique<ContainerBuilder>());
    EXPECT_FLOAT_EQ (again->uiMetrics.initialHeight, 200.0f);
    EXPECT_EQ (again->getHeight(), 100);
}

TEST_F (EditorTest, WithoutAPerformanceStripThePagesReachTheBottomEdge)
{
    StripChoiceProcessor stripless (false);
    auto editor = openPitchEditor (stripless);
    EXPECT_FLOAT_EQ (editor->uiMetrics.performanceHeight, 0.0f);

    // Top and height are each truncated, so the bottom may fall a pixel short.
    for (auto* page : editor->design->pages)
        EXPECT_NEAR (page->getBottom(), editor->getHeight(), 1) << page->name;
}

TEST_F (EditorTest, DestinationListsColourTheirItemsBySection)
{
    auto editor = openPitchEditor (processor);
    auto* list = dynamic_cast<DropdownListContainer*> (editor->containers.at (I::ModWheelDestination1).get());
    ASSERT_NE (list, nullptr);
    // Item colours are indexed in the order of the parameter's destination list, so their sizes
    // must agree.
    const auto* destinations = processor.kernel->parameterList->getParameter (I::ModWheelDestination1)->destinations;
    ASSERT_NE (destinations, nullptr);
    ASSERT_EQ (list->itemColours.size(), destinations->size());

    const auto colourOf = [&] (const std::string& name) -> juce::uint32
    {
        for (size_t i = 0; i < destinations->size(); ++i)
            if ((*destinations)[i].name == name)
                return list->itemColours[i];

        ADD_FAILURE() << name << " is no destination";
        return 0;
    };

    // Each destination takes the colour of the section it belongs to, and None has a colour of its
    // own.
    EXPECT_EQ (colourOf ("None"), 0xff1d1d1du);
    EXPECT_EQ (colourOf ("Voice2Fine"), 0xff54bd61u);
    EXPECT_EQ (colourOf ("Voice3Pitch"), 0xffffa600u);
    EXPECT_EQ (colourOf ("MidiGlide"), 0xffffcc00u);

    // A later accent colour leaves the items' own colours alone.
    list->setAccentColour (0xff123456);
    EXPECT_EQ (colourOf ("Voice2Fine"), 0xff54bd61u);
    // Walks the combo box's root menu and counts the items whose colour is not the accent; every
    // destination must have kept its own.
    juce::PopupMenu::MenuItemIterator items (*list->comboBox.getRootMenu());
    int coloured = 0;

    while (items.next())
        coloured += items.getItem().colour != juce::Colour (0xff123456) ? 1 : 0;

    EXPECT_EQ (coloured, static_cast<int> (destinations->size()));
}

TEST_F (EditorTest, RulesDimAndSwitchControlsAsTheParametersChange)
{
    auto editor = openPitchEditor (processor);
    const auto dimmed = [&] (int index)
    { return editor->containers.at (index)->dimmed; };
    const auto shown = [&] (int index)
    { return editor->containers.at (index)->isVisible(); };

    struct Row
    {
        std::vector<std::pair<std::string, float>> settings;
        std::vector<int> dimmedTargets, liveTargets, shownTargets, hiddenTargets;
    };

    // Rows apply in order and build on each other: the fourth row changes only Lfo1SyncMode while
    // Lfo1State stays 1 from the row before, and the fifth turns the LFO off to dim both of its
    // targets.
    const std::vector<Row> rows{
        { { { "TuneCorrection", 0.0f } }, { I::Scale, I::Key, I::QuantizeSpeed }, {}, {}, {} },
        { { { "TuneCorrection", 4.0f } }, {}, { I::Scale, I::Key, I::QuantizeSpeed }, {}, {} },
        { { { "Lfo1State", 1.0f }, { "Lfo1SyncMode", 0.0f } }, { I::Lfo1NoTriplets }, { I::Lfo1FreeRate }, { I::Lfo1FreeRate }, { I::Lfo1SyncRate } },
        { { { "Lfo1SyncMode", 2.0f } }, {}, { I::Lfo1NoTriplets }, { I::Lfo1SyncRate }, { I::Lfo1FreeRate } },
        { { { "Lfo1State", 0.0f } }, { I::Lfo1NoTriplets, I::Lfo1Smooth }, {}, {}, {} },
        { { { "Voice1PitchShiftingMode", 1.0f } }, {}, {}, { I::Voice1Note }, { I::Voice1Pitch } },
        { { { "Voice1PitchShiftingMode", 0.0f } }, {}, {}, { I::Voice1Pitch }, { I::Voice1Note } },
        { { { "SequencerState", 1.0f }, { "SequencerMotionMode", 3.0f } }, {}, { I::SequencerLoopMode }, {}, {} },
        { { { "SequencerMotionMode", 1.0f } }, { I::SequencerLoopMode }, {}, {}, {} },
        { { { "ArpSyncMode", 1.0f } }, {}, {}, { I::ArpSyncRate }, { I::ArpFreeRate } },
    };

    for (size_t r = 0; r < rows.size(); ++r)
    {
        // Values go through the processor; the timer tick that follows applies the rules before
        // the flags are read.
        for (const auto& [id, value] : rows[r].settings)
            setValue (processor, id, value);

        editor->timerCallback();

        for (const auto t : rows[r].dimmedTargets)
            EXPECT_TRUE (dimmed (t)) << "row " << r << ", index " << t;
        for (const auto t : rows[r].liveTargets)
            EXPECT_FALSE (dimmed (t)) << "row " << r << ", index " << t;
        for (const auto t : rows[r].shownTargets)
            EXPECT_TRUE (shown (t)) << "row " << r << ", index " << t;
        for (const auto t : rows[r].hiddenTargets)
            EXPECT_FALSE (shown (t)) << "row " << r << ", index " << t;
    }

    // A value past the last group hides every control of the rule.
    editor->parameterChanged ("Voice2PitchShiftingMode", 5.0f);
    editor->timerCallback();
    EXPECT_FALSE (shown (I::Voice2Pitch) || shown (I::Voice2Note));
}

TEST_F (EditorTest, AutomationTruncatesWhereConstructionRounds)
{
    // Set before the editor exists, so construction reads these values when it builds the rules.
    setValue (processor, "DryWet", 2.7f);
    setValue (processor, "RealTime", 1.0f);
    setValue (processor, "Voice1State", 0.0f);
    auto editor = std::make_unique<Editor> (processor, std::make_unique<SmallDesign> (400, 200), std::make_unique<ContainerBuilder>());
    auto& design = dynamic_cast<SmallDesign&> (*editor->design);

    // Built: 2.7 rounds to 3, which the all-mode rule accepts; the any-mode rule has no
    // condition met and dims.
    EXPECT_EQ (design.allOf.conditions[0].currentValue, 3);
    EXPECT_FALSE (editor->containers.at (I::OutputGain)->dimmed);
    EXPECT_TRUE (editor->containers.at (I::Voice1Pitch)->dimmed);
    EXPECT_EQ (editor->containers.count (I::Voice1Note), 0u);

    // Automated: 2.7 truncates to 2; one unmet condition dims an all-mode rule.
    editor->parameterChanged ("DryWet", 2.7f);
    editor->timerCallback();
    EXPECT_EQ (design.allOf.conditions[0].currentValue, 2);
    EXPECT_TRUE (editor->containers.at (I::OutputGain)->dimmed);

    // In all-mode a negative value is on; in any-mode it is not.
    editor->parameterChanged ("DryWet", 3.0f);
    editor->parameterChanged ("RealTime", -1.0f);
    editor->parameterChanged ("Voice1State", -1.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->containers.at (I::OutputGain)->dimmed);
    EXPECT_TRUE (editor->containers.at (I::Voice1Pitch)->dimmed);

    editor->parameterChanged ("DryWet", 7.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->containers.at (I::Voice1Pitch)->dimmed);
}

TEST_F (EditorTest, AThreadAutomatingRuleParametersShowsItsLastValueWithinATick)
{
    auto editor = openPitchEditor (processor);
    std::atomic<bool> done{ false };

    // Flips both rule parameters 2000 times from a worker thread while the message thread keeps
    // pumping, then sets correction 0 and mode 1, which must be the values the editor ends up
    // showing.
    std::thread automation ([&]
                            {
                                auto* correction = processor.parameters.getParameter ("TuneCorrection");
                                auto* mode = processor.parameters.getParameter ("Voice1PitchShiftingMode");

                                for (int i = 0; i < 2000; ++i)
                                {
                                    correction->setValueNotifyingHost (correction->convertTo0to1 (static_cast<float> (i % 2)));
                                    mode->setValueNotifyingHost (mode->convertTo0to1 (static_cast<float> ((i + 1) % 2)));
                                }

                                correction->setValueNotifyingHost (correction->convertTo0to1 (0.0f));
                                mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
                                done = true; });

    // Pumps in 5 ms slices, so the editor's timer keeps running while the thread is busy.
    while (! done)
        pumpMessages (5);

    automation.join();
    // Three timer intervals after the thread ends, time for the editor to read the last values.
    pumpMessages (3 * PluginProcessor::timerIntervalMs);
    // Correction 0 dims Scale, as in the first row of the rule table, and mode 1 shows Voice1Note
    // while hiding Voice1Pitch.
    EXPECT_TRUE (editor->containers.at (I::Scale)->dimmed);
    EXPECT_TRUE (editor->containers.at (I::Voice1Note)->isVisible());
    EXPECT_FALSE (editor->containers.at (I::Voice1Pitch)->isVisible());
}

TEST_F (EditorTest, WritesEveryPage)
{
    // Set before opening, so the pages are drawn with these modules switched on.
    setValue (processor, "TuneCorrection", 1.0f);
    setValue (processor, "Voice1State", 1.0f);
    setValue (processor, "Voice2State", 1.0f);
    setValue (processor, "Lfo1State", 1.0f);
    setValue (processor, "ArpState", 1.0f);
    setValue (processor, "SequencerState", 1.0f);
    auto editor = openPitchEditor (processor);

    for (size_t i = 0; i < editor->design->pages.size(); ++i)
    {
        // As the user picks it: the tab turns on and the page shows.
        editor->pageSelector->getButtons()[i]->triggerClick();
        deliverPendingMessages();
        EXPECT_EQ (processor.editorPage, static_cast<int> (i));
        EXPECT_TRUE (editor->pageSelector->getButtons()[i]->getToggleState());
        editor->timerCallback();
        // Taken at scale 1, so pixel positions in the image match component bounds.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        auto* page = editor->design->pages[i];
        ASSERT_TRUE (writePng (image, "editor-page-" + juce::String (page->name).replace (" ", "-").toLowerCase() + ".png"));

        // Every section of the page is drawn in its colour.
        for (auto& placement : page->placements)
        {
            // Section bounds are relative to the page, so they are shifted by the page's y into
            // editor coordinates; the page's x is 0, as the layout test shows.
            const auto bounds = placement.section->getBoundsInParent().translated (0, page->getY());
            const auto colour = juce::Colour (placement.section->colour);
            EXPECT_GT (countPixels (image.getClippedImage (bounds), [colour] (juce::Colour c, int, int)
                                    { return c == colour; }),
                       0)
                << placement.section->name;
        }

        // Items of a section never overlap.
        for (auto& placement : page->placements)
        {
            std::vector<UIContainer*> shownItems;

            for (auto& [index, c] : placement.section->containers)
                if (c->isVisible())
                    shownItems.push_back (c);

            // Bounds are shrunk by a pixel on each side, so items that only share an edge do not
            // count as overlapping.
            for (size_t a = 0; a < shownItems.size(); ++a)
                for (size_t b = a + 1; b < shownItems.size(); ++b)
                    EXPECT_FALSE (shownItems[a]->getBounds().reduced (1).intersects (shownItems[b]->getBounds().reduced (1)))
                        << placement.section->name << ": " << shownItems[a]->name << " and " << shownItems[b]->name;
        }
    }
}

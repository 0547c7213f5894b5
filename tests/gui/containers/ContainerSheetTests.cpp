/*
 * Renders every container type of the family into one sheet image for a check by eye. The
 * fixture's next helper places each container, moves it to the running x and y, and wraps to a new
 * row when it would pass the right margin. Before rendering, the test sets values, a read-out and
 * a modulation flag so knobs and toggles show non-default states. It then ticks every owned
 * container, clips the editor's render to the rows used and writes it as a PNG; TearDown restores
 * those values and flags.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/containers/SliderContainer.h"

namespace
{
// Width of the sheet image; next wraps any container whose right edge would pass sheetWidth − gap.
constexpr int sheetWidth = 1180;
constexpr int gap = 10;
} // namespace

class ContainerSheetTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        setValue ("ArpState", 0.0f);
        setValue ("ArpReverse", 0.0f);
        setValue ("ArpSyncMode", 0.0f);
        readOut (ParameterIndex::OutputGain).store (0.0f);
        readOut (ParameterIndex::EnvelopeMeter).store (0.0f);
        processor->kernel->modulatedFlags[ParameterIndex::OutputGain]->store (false);
        ContainerTest::TearDown();
    }

    /** Puts the container at the next place of the row, wrapping to a new row. */
    template <typename ContainerType>
    ContainerType& next (std::unique_ptr<ContainerType> container, int width, int height)
    {
        // With x at 1100, a 110-wide container would end at 1210, past 1170, so it starts a new
        // row at x 10, lowered by the tallest height so far plus the gap.
        if (x + width > sheetWidth - gap)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }

        auto& c = place (std::move (container), width, height);
        c.setTopLeftPosition (x, y);
        x += width + gap;
        rowHeight = std::max (rowHeight, height);
        return c;
    }

    // The cursor for the next container, and the tallest height in the current row, which sets how
    // far the next row drops.
    int x = gap, y = gap, rowHeight = 0;
};

// Every container of this family, as the editor shows them, in one picture for a look by
// eye: titles fit, nothing overlaps, colours follow the section's accent and dimming.
TEST_F (ContainerSheetTest, WritesTheContainerSheet)
{
    // Arp on, sync mode 1, a gain read-out of 0.8 and a modulated flag give the containers states
    // other than their defaults.
    setValue ("ArpState", 1.0f);
    setValue ("ArpSyncMode", 1.0f);
    readOut (ParameterIndex::OutputGain).store (0.8f);
    processor->kernel->modulatedFlags[ParameterIndex::OutputGain]->store (true);

    auto& gain = next (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::OutputGain), "Output Gain", std::vector<std::string>{}), 110, 130);
    gain.titleLines = { true, true };
    gain.refresh();

    auto lit = std::make_unique<KnobContainer> (parameterAt (ParameterIndex::DryWet), "", std::vector<std::string>{});
    // The knob takes its activity from the envelope meter's entry, whose read-out is set to 1 so
    // the knob is drawn lit.
    lit->activitySource = dynamic_cast<ParameterUI*> (entryAt (ParameterIndex::EnvelopeMeter));
    readOut (ParameterIndex::EnvelopeMeter).store (1.0f);
    auto& litKnob = next (std::move (lit), 110, 130);
    litKnob.setAccentColour (0xffff6759);

    next (std::make_unique<WaveformKnobContainer> (parameterAt (ParameterIndex::Lfo1Waveform), "Wave", std::vector<std::string>{ "waveform" }), 110, 130).setAccentColour (0xff54bd61);
    next (std::make_unique<KnobContainer> (parameterAt (ParameterIndex::ArpGate), "Gate", std::vector<std::string>{}), 110, 130).setDimmed (true);
    next (std::make_unique<SliderContainer> (parameterAt (ParameterIndex::DryWet), "Dry/Wet", std::vector<std::string>{}), 80, 200);

    auto narrow = std::make_unique<SliderContainer> (parameterAt (ParameterIndex::ArpChance), "Chance", std::vector<std::string>{});
    narrow->narrow = true;
    next (std::move (narrow), 80, 200).setAccentColour (0xffffcc00);

    auto& vertical = next (std::make_unique<RadioContainer> (parameterAt (ParameterIndex::ArpSyncMode), "Rate Mode", std::vector<std::string>{}), 100, 200);
    vertical.setAccentColour (0xff54bd61);

    auto& simple = next (std::make_unique<SimpleButtonContainer> (nullptr, "Reset Steps"), 140, 50);
    simple.setAccentColour (0xffffcc00);

    // Second row: toggles, a horizontal radio, drop-downs.
    x = gap;
    // Starts the second row by hand, taking the same step next takes when it wraps.
    y += rowHeight + gap;
    rowHeight = 0;

    next (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Arp", std::vector<std::string>{}), 100, 80);
    next (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpReverse), "Reverse", std::vector<std::string>{}), 100, 80);
    next (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Hold", std::vector<std::string>{ "HOLD" }), 100, 80).setAccentColour (0xffff6759);
    next (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpReverse), "Dimmed", std::vector<std::string>{ "HOLD" }), 100, 80).setDimmed (true);

    auto horizontal = std::make_unique<RadioContainer> (parameterAt (ParameterIndex::ArpSyncMode), "Sync", std::vector<std::string>{ "FREE", "SYNC", "BEAT" });
    horizontal->horizontal = true;
    next (std::move (horizontal), 260, 80);

    auto& scale = next (std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::Scale), "Scale", std::vector<std::string>{}, std::vector<float>{}), 220, 80);
    // Scale is given value 5 and refreshed so the list shows a chosen entry rather than its first.
    scale.parameterChanged ("Scale", 5.0f);
    scale.refresh();

    auto hidden = std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::Key), "Key", std::vector<std::string>{}, std::vector<float>{});
    hidden->showArrows = false;
    next (std::move (hidden), 150, 80).setAccentColour (0xffffcc00);

    // A third row, so the dimmed list is not drawn next to the others.
    x = gap;
    y += rowHeight + gap;
    rowHeight = 0;
    auto& dimmedList = next (std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::ArpPlayMode), "Play Mode", parameterAt (ParameterIndex::ArpPlayMode)->labels, std::vector<float>{}), 220, 80);
    dimmedList.setAccentColour (0xff54bd61);
    dimmedList.setDimmed (true);

    // Ticks every container so the value changes made above reach what is drawn.
    for (auto& c : owned)
        tick (*c);

    // The editor keeps its height, so everything is drawn at its own scale.
    const auto image = renderOnBackground (editor).getClippedImage ({ 0, 0, sheetWidth, y + rowHeight + gap });
    ASSERT_TRUE (writePng (image, "containers-sheet.png"));
    // At least one pixel must have exactly this colour, so an empty or wrongly coloured sheet
    // fails.
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int, int)
                            { return c == juce::Colour (0xff00b8f8); }),
               0);
}

/*
 * Lays out an editor page as rows of weighted sections, and each section as a titled, tinted panel
 * whose columns of weighted slots hold the editor's containers. The page constructor sums the
 * placements into totalWidth and totalHeight once. Page::resized turns each weight into pixels
 * against those sums and chains rows together through anchors. A section's constructor builds its
 * header dim rule and its title. The editor then adds containers with addContainer and calls
 * applyColour, and Section::resized places every container and alternate in its slot, finding each
 * by parameter index.
 */
#include "ui/framework/design/PageSection.h"

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float titleFontScale = 1.5f;
constexpr float titleHeightPerFontHeight = 1.1f;

/** A size that cannot go below nothing, as whole pixels. */
int nonNegative (float v)
{
    // Truncates toward zero before clamping, so -0.7 becomes 0 and 2.9 becomes 2.
    return std::max (static_cast<int> (v), 0);
}
} // namespace

Page::Page (std::vector<PagePlacement> pagePlacements, std::string pageName)
    : placements (std::move (pagePlacements))
    , name (std::move (pageName))
{
    // Placements of one row may lie apart in the list; the map groups them by row number and
    // visits rows in ascending order.
    std::map<int, std::pair<float, float>> rows; // row: sum of widths, smallest height

    for (auto& p : placements)
    {
        if (p.section != nullptr)
            addAndMakeVisible (*p.section);

        auto found = rows.find (p.row);

        if (found == rows.end())
            rows.emplace (p.row, std::make_pair (p.widthWeight, p.heightWeight));
        else
        {
            found->second.first += p.widthWeight;
            // A row is only as tall as its smallest height weight: sections of heights 1 and 0.5
            // in row 0 give that row 0.5.
            found->second.second = std::min (found->second.second, p.heightWeight);
        }
    }

    for (const auto& [row, sums] : rows)
    {
        // Widths are shared against the widest row, so a narrower row leaves space on its right.
        // Rows summing to 3 and 2 give totalWidth 3, and the second row fills two thirds of the
        // page.
        totalWidth = std::max (totalWidth, sums.first);
        totalHeight += sums.second;
    }
}

Page::~Page() = default;

void Page::resized()
{
    std::vector<float> leftEdges, bottomEdges;
    float x = 0.0f, y = 0.0f;
    // Starting at the first placement's row lets the first placement begin at 0, 0 without an
    // anchor check.
    int currentRow = placements.empty() ? 0 : placements.front().row;
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    for (size_t i = 0; i < placements.size(); ++i)
    {
        const auto& p = placements[i];

        if (p.row != currentRow)
        {
            // A row anchored nowhere earlier starts at the page's top left.
            const auto anchored = p.anchor >= 0 && static_cast<size_t> (p.anchor) < i;
            // leftEdges and bottomEdges hold one entry per earlier placement, by index, which is
            // why the anchor must be below i.
            x = anchored ? leftEdges[static_cast<size_t> (p.anchor)] : 0.0f;
            y = anchored ? bottomEdges[static_cast<size_t> (p.anchor)] : 0.0f;
            currentRow = p.row;
        }

        // Zero weight sums leave nothing to share out.
        const auto w = totalWidth > 0.0f ? width * p.widthWeight / totalWidth : 0.0f;
        const auto h = totalHeight > 0.0f ? height * p.heightWeight / totalHeight : 0.0f;

        if (p.section != nullptr)
            p.section->setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (w), static_cast<int> (h));

        // Each placement records its start and its lower edge, even without a section, so that
        // later rows can anchor to it by index.
        leftEdges.push_back (x);
        bottomEdges.push_back (y + h);
        // Sections of a row sit side by side. With width 900, totalWidth 3 and widthWeight 1, the
        // next placement starts 300 to the right.
        x += w;
    }
}

Section::Section (std::vector<SectionColumn> sectionColumns, std::string sectionName, juce::uint32 sectionColour, int headerSwitch)
    : colour (sectionColour)
    , name (std::move (sectionName))
    , columns (std::move (sectionColumns))
    , headerSwitchIndex (headerSwitch)
{
    // The header rule tests the switch with no accepted values, so its targets stay undimmed while
    // the switch value is non-zero.
    if (headerSwitchIndex >= 0)
    {
        std::vector<int> targets;
        bool isItem = false;

        for (const auto& column : columns)
            for (const auto& item : column.items)
            {
                // The switch counts as an item only if some item slot names it; alternates are not
                // checked for it.
                isItem = isItem || item.parameterIndex == headerSwitchIndex;
                // The targets are every item and its alternates, the switch itself included when
                // it is an item.
                targets.push_back (item.parameterIndex);
                targets.insert (targets.end(), item.alternates.begin(), item.alternates.end());
            }

        headerSwitchSeparate = ! isItem;
        headerRule = std::make_unique<DimRule> (std::vector<RuleCondition>{ RuleCondition (headerSwitchIndex, {}) }, std::move (targets));
    }

    // Converts through a UTF-8 juce String, so multi-byte characters are upper-cased as characters
    // rather than as bytes.
    name = juce::String::fromUTF8 (name.c_str()).toUpperCase().toStdString();
    titleLabel.setText (juce::String::fromUTF8 (name.c_str()), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (colour));
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);
}

Section::~Section() = default;

std::vector<int> Section::getParameterIndices() const
{
    std::vector<int> indices;

    if (headerSwitchIndex >= 0 && headerSwitchSeparate)
        indices.push_back (headerSwitchIndex);

    for (const auto& column : columns)
        for (const auto& item : column.items)
        {
            indices.push_back (item.parameterIndex);
            indices.insert (indices.end(), item.alternates.begin(), item.alternates.end());
        }

    return indices;
}

void Section::addContainer (int parameterIndex, UIContainer* container)
{
    // A kind without a container arrives as null; nothing is added or stored for it.
    if (container == nullptr)
        return;

    addAndMakeVisible (*container);

    auto* toggle = dynamic_cast<OnOffContainer*> (container);

    // Only a toggle can be drawn as the power symbol; anything else is filed as an item.
    if (parameterIndex == headerSwitchIndex && headerSwitchSeparate && toggle != nullptr)
    {
        // The header switch is kept out of the containers map, so resized places it in the title
        // row and never in an item slot.
        headerSwitch = toggle;
        toggle->hideTitle();
        toggle->resized();
        toggle->lookAndFeel.drawIcon = true;
        toggle->lookAndFeel.powerIcon = true;
        toggle->lookAndFeel.onText = {};
        toggle->lookAndFeel.offText = {};
        // Laying out again puts the switch in the title row at once.
        resized();
        return;
    }

    // An item or an alternate. A second container for the same index replaces the first in the
    // map, while both remain children.
    containers[parameterIndex] = container;
}

UIContainer* Section::containerOf (int parameterIndex) const
{
    const auto found = containers.find (parameterIndex);
    return found != containers.end() ? found->second : nullptr;
}

void Section::applyColour()
{
    if (headerSwitch != nullptr)
        headerSwitch->setAccentColour (colour);

    for (const auto& column : columns)
        for (const auto& item : column.items)
        {
            if (auto* c = containerOf (item.parameterIndex))
                c->setAccentColour (colour);

            for (const auto alternate : item.alternates)
                if (auto* c = containerOf (alternate))
                {
                    // Alternates start hidden; a switch rule later makes one of them visible.
                    c->setVisible (false);
                    c->setAccentColour (colour);
                }
        }
}

void Section::resized()
{
    const auto& metrics = getUIMetrics (*this);
    const auto inset = metrics.scaled (metrics.inset);
    // The side inset is twice the top and bottom inset: a scaled inset of 4 leaves 8 pixels left
    // and right and 4 above and below.
    const auto horizontal = static_cast<int> (2.0f * inset);
    const auto vertical = static_cast<int> (inset);
    // Width and height are clamped at zero, so a section smaller than its insets gets empty
    // content bounds.
    contentBounds = { horizontal, vertical, std::max (getWidth() - 2 * horizontal, 0), std::max (getHeight() - 2 * vertical, 0) };

    const auto font = getUIFont (*this);
    const auto titleFont = font.withHeight (font.getHeight() * titleFontScale);
    titleLabel.setFont (titleFont);
    // The title row is 1.5 × 1.1 = 1.65 font heights tall: a 12-pixel font gives a title height of
    // 19.8.
    titleHeight = titleFont.getHeight() * titleHeightPerFontHeight;
    titleLabel.setBounds (contentBounds.getX(), contentBounds.getY(), contentBounds.getWidth(), static_cast<int> (titleHeight));

    if (headerSwitch != nullptr)
        headerSwitch->setBounds (0, contentBounds.getY(), static_cast<int> (titleHeight), static_cast<int> (titleHeight));

    // The tallest column, gaps included, sets the vertical unit, so every column fits below the
    // title.
    float widthSum = 0.0f, tallest = 0.0f;

    for (const auto& column : columns)
    {
        widthSum += column.widthWeight;
        float columnHeight = 0.0f;

        for (const auto& item : column.items)
            columnHeight += item.heightWeight + item.gapBefore;

        tallest = std::max (tallest, columnHeight);
    }

    // Zero weight sums leave nothing to share out.
    if (widthSum <= 0.0f || tallest <= 0.0f)
        return;

    const auto unitX = static_cast<float> (contentBounds.getWidth()) / widthSum;
    // Example: a content height of 220, a title height of 20 and a tallest column of 4 weights
    // give 50 pixels per weight.
    const auto unitY = (static_cast<float> (contentBounds.getHeight()) - titleHeight) / tallest;
    float before = 0.0f;

    for (const auto& column : columns)
    {
        const auto left = static_cast<float> (contentBounds.getX()) + unitX * before;
        float y = 0.0f;

        for (const auto& item : column.items)
        {
            y += item.gapBefore;
            // Width is the item's share of its column. A content width of 300, a width sum of 3, a
            // column weight of 1 and a widthFactor of 0.5 give 0.5 × 1 × 100 + 1 = 51. The pixel
            // added before truncation lets each slot reach at least the truncated start of the
            // next.
            const juce::Rectangle<int> bounds (static_cast<int> (left),
                                               static_cast<int> (y * unitY + static_cast<float> (contentBounds.getY()) + titleHeight),
                                               nonNegative (item.widthFactor * column.widthWeight * unitX + 1.0f),
                                               nonNegative (item.heightWeight * unitY + 1.0f));

            if (auto* c = containerOf (item.parameterIndex))
                c->setBounds (bounds);

            // Alternates share their item's slot exactly.
            for (const auto alternate : item.alternates)
                if (auto* c = containerOf (alternate))
                    c->setBounds (bounds);

            // Gaps and heights advance y in weight units; they become pixels only when the bounds
            // are made.
            y += item.heightWeight;
        }

        before += column.widthWeight;
    }
}

juce::ColourGradient Section::createGradient() const
{
    const auto c = juce::Colour (colour);
    // The gradient runs from y 1 to height - 2, matching the area paint fills inside a one-pixel
    // border.
    return juce::ColourGradient (c.withAlpha (gradientTopAlpha), 0.0f, 1.0f, c.withAlpha (gradientBottomAlpha), 0.0f, static_cast<float> (getHeight() - 2), false);
}

void Section::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> area (1, 1, std::max (getWidth() - 2, 0), std::max (getHeight() - 2, 0));

    // A section two pixels or less across or high has nothing to fill.
    if (area.isEmpty())
        return;

    g.setGradientFill (createGradient());
    g.fillRect (area);
}

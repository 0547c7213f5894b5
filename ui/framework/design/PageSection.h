#pragma once

#include "ui/framework/design/DesignModel.h"

#include <map>
#include <memory>

class OnOffContainer;

/** One page of the editor: its sections in weighted rows. [message thread] */
class Page final : public juce::Component
{
public:
    Page (std::vector<PagePlacement> pagePlacements, std::string pageName);
    ~Page() override;

    /** Each row runs left to right from the left edge and bottom of the placement its
        first section is anchored to. */
    void resized() override;

    std::vector<PagePlacement> placements;
    std::string name;
    /** The largest sum of width weights of a row. */
    float totalWidth = 0.0f;
    /** The sum over rows of each row's smallest height weight. */
    float totalHeight = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

/** A titled, tinted panel that lays out the containers of its controls in weighted
    columns, colours them and, with a header switch, dims them while the switch is off.
    The containers belong to the editor. [message thread] */
class Section final : public juce::Component
{
public:
    /** headerSwitch: the parameter index of the on/off control in the title, or -1. */
    Section (std::vector<SectionColumn> sectionColumns, std::string sectionName, juce::uint32 sectionColour, int headerSwitch);
    ~Section() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A separate header switch first, then every item followed by its alternates. */
    std::vector<int> getParameterIndices() const;
    /** Shows the container in its role: the header switch, or the control of an item. */
    void addContainer (int parameterIndex, UIContainer* container);
    /** Gives every container the section colour and hides the alternates. */
    void applyColour();

    /** The filled rectangle's gradient: alpha 54 at the top, 3 at the bottom. */
    juce::ColourGradient createGradient() const;

    juce::uint32 colour;
    /** Dims every item while the header switch is off; null without a header switch. */
    std::unique_ptr<DimRule> headerRule;
    std::string name;
    std::vector<SectionColumn> columns;
    juce::Label titleLabel;
    juce::Rectangle<int> contentBounds;
    float titleHeight = 0.0f;
    /** Not owned. */
    std::map<int, UIContainer*> containers;
    int headerSwitchIndex;
    /** Not owned; null until added. */
    OnOffContainer* headerSwitch = nullptr;
    /** The header switch is not one of the items. */
    bool headerSwitchSeparate = false;

    static constexpr juce::uint8 gradientTopAlpha = 54;
    static constexpr juce::uint8 gradientBottomAlpha = 3;

private:
    UIContainer* containerOf (int parameterIndex) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Section)
};

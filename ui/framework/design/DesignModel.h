#pragma once

#include "ui/framework/design/ControlKind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class Page;
class PluginHeader;
class Section;
class UIContainer;

/** One control of a design: the value of the design's map keyed by parameter index. */
struct ControlDescriptor
{
    ControlDescriptor() = default;
    ControlDescriptor (std::string controlName,
                       ControlKind controlKind,
                       std::vector<int> linkedIndices,
                       std::vector<std::string> controlLabels,
                       std::vector<bool> controlTitleLines,
                       std::vector<float> controlValues);

    /** The title; the container upper-cases it. */
    std::string name;
    ControlKind kind = ControlKind::NoControl;
    /** Further parameters the control shows, in the order its container expects. */
    std::vector<int> linked;
    /** Button texts, radio labels, list entries or a face style name, by kind. */
    std::vector<std::string> labels;
    /** Short lines left and right of the title. */
    std::vector<bool> titleLines{ false, false };
    /** Numbers some kinds take (the list's item colours). */
    std::vector<float> values;
    /** The colour of the section the control sits in, ARGB; written by the editor. */
    juce::uint32 colour = 0xff000000;
    /** A ready-made container used instead of the builder; not owned. */
    UIContainer* container = nullptr;
};

/** One test of a rule: whether a parameter's rounded value is one of the accepted ones,
    or, with none accepted, whether it is on. */
struct RuleCondition
{
    RuleCondition (int index, std::vector<int> accepted);

    /** Whether currentValue satisfies the test. Without accepted values an all-mode rule
        asks for any value but 0, an any-mode rule for a positive one. */
    bool holds (bool anyMode = false) const noexcept;

    int parameterIndex;
    std::vector<int> acceptedValues;
    /** The parameter's value rounded, kept up to date by the editor. */
    int currentValue = 0;
};

/** Dims its targets while its conditions fail: all of them, or any in anyMode. */
struct DimRule
{
    DimRule (std::vector<RuleCondition> ruleConditions, std::vector<int> ruleTargets);

    /** Whether the targets are shown undimmed. */
    bool isSatisfied() const noexcept;

    std::vector<RuleCondition> conditions;
    std::vector<int> targets;
    bool anyMode = false;
    /** A tested value changed; the editor evaluates the rule on its next tick. */
    bool changed = false;
};

/** Shows the group of controls that a selector's value picks and hides the others. */
struct SwitchRule
{
    SwitchRule (int selector, std::vector<std::vector<int>> ruleGroups);

    int selectorIndex;
    std::vector<std::vector<int>> groups;
    bool changed = false;
    int currentValue = 0;
};

/** One control slot in a column of a section; sizes in weight units. */
struct SectionItem
{
    SectionItem (int index, std::vector<int> itemAlternates, float height, float gap, float widthShare);

    int parameterIndex;
    float heightWeight;
    float gapBefore;
    /** Share of the column width; 1 is the whole column. */
    float widthFactor;
    /** Controls that share the slot; they start hidden and a switch rule shows one. */
    std::vector<int> alternates;
};

struct SectionColumn
{
    SectionColumn (std::vector<SectionItem> columnItems, float weight);

    /** Top to bottom. */
    std::vector<SectionItem> items;
    /** Share of the section width. */
    float widthWeight;
};

/** Where a section sits on a page. */
struct PagePlacement
{
    PagePlacement (Section* placedSection, float width, int placementRow, float height, int anchorPlacement);

    /** Not owned. */
    Section* section;
    float widthWeight;
    int row;
    float heightWeight;
    /** For the first placement of a new row: the placement under which the row starts. */
    int anchor;
};

/** The description an editor is built from: size and scale limits, pages, one control per
    parameter index, rules, colours and header assets. A product's design derives from it
    and owns its pages, sections and rules. */
class PluginDesign
{
public:
    PluginDesign (float minimumScale, float maximumScale);
    PluginDesign (int designWidth, int designHeight, float minimumScale, float maximumScale);
    virtual ~PluginDesign();

    /** Fills pages and controls from getPages and getControlDescriptors and makes the
        header, once per editor window. */
    void initialise (const std::string& productIdentifier);

    virtual std::vector<DimRule*> getDimRules();
    virtual std::vector<SwitchRule*> getSwitchRules();
    /** The colour of a list entry that names no parameter: 0xff1d1d1d for exactly "None",
        else 0xffeee2df. */
    virtual juce::uint32 getColourForName (std::string name);
    /** Editor ticks a second; the timer period is 1000 / rate ms, whole. */
    virtual int getRefreshRate();
    virtual std::vector<Page*> getPages() = 0;
    virtual std::map<int, ControlDescriptor> getControlDescriptors() = 0;
    /** The header's logo picture, shown only without a logo SVG; null by default. */
    virtual juce::Image getHeaderImage1();
    /** The about overlay's logo picture, shown only without a logo SVG; null by default. */
    virtual juce::Image getHeaderImage2();
    /** An SVG document, or null; owned by the caller. */
    virtual juce::XmlElement* getLogo();
    virtual std::vector<juce::String> getPresetCategories();
    virtual bool getHeaderFlag();

    /** The pages in selector order; not owned. */
    std::vector<Page*> pages;
    std::map<int, ControlDescriptor> controls;
    /** Made by initialise; its overlays are children of the editor. */
    std::unique_ptr<PluginHeader> header;
    /** Size at scale 1. */
    int width = 1500;
    int height = 590;
    float minScale;
    float maxScale;

    static constexpr juce::uint32 noneColour = 0xff1d1d1d;
    static constexpr juce::uint32 namedColour = 0xffeee2df;

private:
    JUCE_DECLARE_NON_COPYABLE (PluginDesign)
};

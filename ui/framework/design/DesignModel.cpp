/*
 * Builds the plain data of a design (control descriptors, rule conditions, dim and switch rules,
 * section items, columns and page placements) and gives PluginDesign its default hooks. A derived
 * design supplies pages and control descriptors, which initialise copies into the shared fields
 * before it makes the header. RuleCondition::holds and DimRule::isSatisfied decide from the cached
 * currentValue alone, so the editor must write those values before it evaluates a rule.
 */
#include "ui/framework/design/DesignModel.h"

#include "ui/editor/PluginHeader.h"

#include <algorithm>

ControlDescriptor::ControlDescriptor (std::string controlName,
                                      ControlKind controlKind,
                                      std::vector<int> linkedIndices,
                                      std::vector<std::string> controlLabels,
                                      std::vector<bool> controlTitleLines,
                                      std::vector<float> controlValues)
    : name (std::move (controlName))
    , kind (controlKind)
    , linked (std::move (linkedIndices))
    , labels (std::move (controlLabels))
    , titleLines (std::move (controlTitleLines))
    , values (std::move (controlValues))
{
}

RuleCondition::RuleCondition (int index, std::vector<int> accepted)
    : parameterIndex (index)
    , acceptedValues (std::move (accepted))
{
}

bool RuleCondition::holds (bool anyMode) const noexcept
{
    // With nothing accepted, the test is a switch check. A value of -1 holds in all mode, being
    // non-zero, but fails in any mode, not being positive.
    if (acceptedValues.empty())
        return anyMode ? currentValue > 0 : currentValue != 0;

    // Otherwise only an exact match of the rounded value counts, and duplicates in the list change
    // nothing.
    return std::find (acceptedValues.begin(), acceptedValues.end(), currentValue) != acceptedValues.end();
}

DimRule::DimRule (std::vector<RuleCondition> ruleConditions, std::vector<int> ruleTargets)
    : conditions (std::move (ruleConditions))
    , targets (std::move (ruleTargets))
{
}

bool DimRule::isSatisfied() const noexcept
{
    const auto holds = [this] (const RuleCondition& c)
    { return c.holds (anyMode); };
    // Each condition is tested in the rule's own mode. With no conditions at all, an all-mode rule
    // is satisfied and an any-mode rule is not, since all_of returns true and any_of false on an
    // empty range.
    return anyMode ? std::any_of (conditions.begin(), conditions.end(), holds) : std::all_of (conditions.begin(), conditions.end(), holds);
}

SwitchRule::SwitchRule (int selector, std::vector<std::vector<int>> ruleGroups)
    : selectorIndex (selector)
    , groups (std::move (ruleGroups))
{
}

SectionItem::SectionItem (int index, std::vector<int> itemAlternates, float height, float gap, float widthShare)
    : parameterIndex (index)
    , heightWeight (height)
    , gapBefore (gap)
    , widthFactor (widthShare)
    , alternates (std::move (itemAlternates))
{
}

SectionColumn::SectionColumn (std::vector<SectionItem> columnItems, float weight)
    : items (std::move (columnItems))
    , widthWeight (weight)
{
}

PagePlacement::PagePlacement (Section* placedSection, float width, int placementRow, float height, int anchorPlacement)
    : section (placedSection)
    , widthWeight (width)
    , row (placementRow)
    , heightWeight (height)
    , anchor (anchorPlacement)
{
}

// Leaves width and height at their defaults of 1500 by 590.
PluginDesign::PluginDesign (float minimumScale, float maximumScale)
    : minScale (minimumScale)
    , maxScale (maximumScale)
{
}

PluginDesign::PluginDesign (int designWidth, int designHeight, float minimumScale, float maximumScale)
    : width (designWidth)
    , height (designHeight)
    , minScale (minimumScale)
    , maxScale (maximumScale)
{
}

PluginDesign::~PluginDesign() = default;

void PluginDesign::initialise (const std::string& productIdentifier)
{
    // A second call fetches pages and controls afresh and replaces the earlier header with a new
    // one.
    pages = getPages();
    controls = getControlDescriptors();

    const auto flag = getHeaderFlag();
    auto categories = getPresetCategories();
    const auto aboutImage = getHeaderImage2();
    const auto headerImage = getHeaderImage1();
    const auto* logo = getLogo();
    header = std::make_unique<PluginHeader> (logo, headerImage, aboutImage, std::move (categories), flag, productIdentifier);
}

std::vector<DimRule*> PluginDesign::getDimRules()
{
    return {};
}

std::vector<SwitchRule*> PluginDesign::getSwitchRules()
{
    return {};
}

juce::uint32 PluginDesign::getColourForName (std::string name)
{
    // Only the exact string None, case included, gets the dark colour; every other name, the empty
    // one too, gets the named colour.
    return name == "None" ? noneColour : namedColour;
}

int PluginDesign::getRefreshRate()
{
    // At 60 the editor's timer period is 1000 / 60 = 16 ms.
    return 60;
}

juce::Image PluginDesign::getHeaderImage1()
{
    return {};
}

juce::Image PluginDesign::getHeaderImage2()
{
    return {};
}

juce::XmlElement* PluginDesign::getLogo()
{
    return nullptr;
}

std::vector<juce::String> PluginDesign::getPresetCategories()
{
    return {};
}

bool PluginDesign::getHeaderFlag()
{
    return false;
}

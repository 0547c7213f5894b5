/*
 * Groups on/off toggles and lays them out in a grid. A BitFlagsContainer is one toggle standing
 * for one bit of an integer-valued parameter. OnOffGroupContainer holds one OnOffContainer per
 * parameter, and BitFlagsGroupContainer holds one BitFlagsContainer per low bit of a single shared
 * parameter. OnOffGroupContainerBase owns the children and an optional extra container and places
 * them in rows of at most maxColumns. It passes attach and refresh to the children, and colour and
 * dimming to both the children and the extra container.
 */
#include "ui/framework/containers/GroupContainers.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>
#include <limits>

BitFlagsContainer::BitFlagsContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels, int mask)
    : OnOffContainer (parameterToShow, title, labels)
    , bitMask (mask)
{
}

BitFlagsContainer::~BitFlagsContainer() = default;

bool BitFlagsContainer::isBitSet (float value, int mask) noexcept
{
    // A bit set holds at most 31 bits: anything else has none of them.
    const auto rounded = std::round (static_cast<double> (value));

    // The negated test also rejects NaN, because every comparison with NaN is false. Example:
    // value 5 with mask 4 gives 5 & 4 = 4, so the bit is set; with mask 2 it is not.
    if (! (rounded >= 0.0 && rounded <= static_cast<double> (std::numeric_limits<int>::max())))
        return false;

    return (static_cast<int> (rounded) & mask) != 0;
}

void BitFlagsContainer::parameterChanged (const juce::String&, float newValue)
{
    // Each change of the whole value is reduced to this toggle's single bit before it is stored
    // with the pending flag.
    ContainerBinding::publish (isOn, pending, isBitSet (newValue, bitMask));
}

void BitFlagsContainer::toggle()
{
    // The undo step is opened before the parameter write below, so the flip becomes one undoable
    // step.
    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    // The local state flips even when no host parameter is bound.
    const bool wasOn = isOn.load (std::memory_order_relaxed);
    isOn.store (! wasOn, std::memory_order_relaxed);

    if (hostParameter == nullptr)
        return;

    auto v = static_cast<int> (ContainerBinding::plainValueOf (*hostParameter));
    // Whether the bit is cleared or set follows the shown state, not the bit in the current value.
    // Example: value 5 and mask 2, shown off, gives 5 | 2 = 7; shown on with value 7 gives 7 & ~2
    // = 5.
    v = wasOn ? (v & ~bitMask) : (v | bitMask);
    ContainerBinding::writePlainValue (*hostParameter, static_cast<float> (v));
}

//==============================================================================
OnOffGroupContainerBase::OnOffGroupContainerBase (const std::vector<ParameterBase*>& parameters, const std::string& title, const std::vector<std::string>&)
    : UIContainer (parameters.empty() ? nullptr : parameters.front(), title)
{
    needsRefresh = true;
}

OnOffGroupContainerBase::~OnOffGroupContainerBase()
{
    // The children go first, then the extra container, whose delegate is cleared before it is
    // destroyed.
    children.clear();
    dropExtraContainer();
}

void OnOffGroupContainerBase::dropExtraContainer()
{
    if (extraContainer == nullptr)
        return;

    // It must not report to an owner that may already be going.
    extraContainer->delegate = nullptr;
    extraContainer.reset();
}

UIContainer& OnOffGroupContainerBase::addChild (std::unique_ptr<UIContainer> child)
{
    // The reference is taken before the unique_ptr moves into children; it stays valid, so the
    // caller can keep preparing the child.
    auto& c = *child;
    addAndMakeVisible (c);
    children.push_back (std::move (child));
    return c;
}

void OnOffGroupContainerBase::setExtraContainer (std::unique_ptr<UIContainer> container)
{
    // Any previous extra container is dropped the same way as on destruction.
    dropExtraContainer();
    extraContainer = std::move (container);

    if (extraContainer != nullptr)
        addAndMakeVisible (*extraContainer);
}

void OnOffGroupContainerBase::resized()
{
    UIContainer::resized();

    std::vector<UIContainer*> items;

    for (auto& c : children)
        items.push_back (c.get());

    // The extra container always comes after the children in the grid.
    if (extraContainer != nullptr)
        items.push_back (extraContainer.get());

    // A visibleCount of zero or below means all items; items past count are hidden below.
    const auto count = visibleCount > 0 ? visibleCount : static_cast<int> (items.size());

    // Nothing to count, or no column to put it in: there is no grid.
    if (count == 0 || maxColumns < 1)
        return;

    const auto c = std::min (maxColumns, count);
    // Rows round up: 5 items in 3 columns give 2 rows.
    const auto rows = (count + c - 1) / c;
    const auto& metrics = getUIMetrics (*this);
    // g is the scaled inset, used as the gap between cells; each cell starts half a gap in and is
    // a whole gap smaller.
    const auto g = metrics.scaled (metrics.inset);
    const auto half = g * 0.5f;
    const auto title = getTitleHeight();
    const auto left = half + getLeftInset();
    const auto top = getTopInset() + title + half;
    const auto columnWidth = (static_cast<float> (getWidth()) - getLeftInset() - getRightInset()) / static_cast<float> (c);
    // The row height divides what remains below the title evenly among the rows.
    const auto rowHeight = (static_cast<float> (getHeight()) - getTopInset() - getBottomInset() - title) / static_cast<float> (rows);

    for (int i = 0; i < static_cast<int> (items.size()); ++i)
    {
        auto& item = *items[static_cast<size_t> (i)];

        if (i >= count)
        {
            item.setVisible (false);
            continue;
        }

        // Example: with 5 items in 3 columns, item 4 sits in column 1 of row 1 and spans min(5 % 3
        // + 1, 3 − 1) = 2 columns.
        const auto column = static_cast<float> (i % c);
        const auto row = static_cast<float> (i / c);
        // The last counted item takes the rest of its row (never more than the row has).
        const auto span = i == count - 1 ? static_cast<float> (std::min (count % c + 1, c - i % c)) : 1.0f;

        item.setBounds (static_cast<int> (column * columnWidth + left),
                        static_cast<int> (row * rowHeight + top),
                        static_cast<int> (span * columnWidth - g),
                        static_cast<int> (rowHeight - g));
        item.setVisible (true);
    }
}

void OnOffGroupContainerBase::attach (juce::AudioProcessorValueTreeState& tree)
{
    // Only the children are attached and refreshed here; the extra container is not.
    for (auto& c : children)
        c->attach (tree);
}

void OnOffGroupContainerBase::refresh()
{
    for (auto& c : children)
        c->refresh();
}

void OnOffGroupContainerBase::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);

    for (auto& c : children)
        c->setAccentColour (argb);

    if (extraContainer != nullptr)
        extraContainer->setAccentColour (argb);
}

void OnOffGroupContainerBase::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);

    for (auto& c : children)
        c->setDimmed (shouldBeDimmed);

    if (extraContainer != nullptr)
        extraContainer->setDimmed (shouldBeDimmed);
}

namespace
{
/** A toggle of a group: no title and no insets, the group's grid spaces them. */
void prepareGroupChild (UIContainer& child)
{
    // It calls resized at once, so the child's layout already reflects having no title and no
    // insets.
    child.hideTitle();
    child.insetLeft = child.insetRight = child.insetTop = child.insetBottom = false;
    child.resized();
}

std::vector<ParameterBase*> asEntries (const std::vector<Parameter*>& parameters)
{
    // Converts each Parameter* to ParameterBase* for the base constructor.
    return { parameters.begin(), parameters.end() };
}

// The cap keeps masks at 1 << 29 or below, inside a positive int.
constexpr int maxBits = 30;
} // namespace

OnOffGroupContainer::OnOffGroupContainer (const std::vector<Parameter*>& parameters, const std::string& title, const std::vector<std::string>& labels)
    : OnOffGroupContainerBase (asEntries (parameters), title, labels)
{
    for (size_t k = 0; k < parameters.size(); ++k)
    {
        // Child k gets label k when there is one and no label otherwise; children have no title.
        const auto childLabels = k < labels.size() ? std::vector<std::string>{ labels[k] } : std::vector<std::string>{};
        prepareGroupChild (addChild (std::make_unique<OnOffContainer> (parameters[k], std::string(), childLabels)));
    }

    needsRefresh = true;
}

OnOffGroupContainer::~OnOffGroupContainer() = default;

int BitFlagsGroupContainer::bitCountFor (float maxValue) noexcept
{
    // A negative or NaN maximum gives no bits.
    if (! (maxValue >= 0.0f))
        return 0;

    // Example: a maximum of 7 gives log2 8 = 3 bits; a maximum of 10 gives log2 11 ≈ 3.46, floored
    // to 3.
    const auto bits = std::floor (std::log2 (static_cast<double> (maxValue) + 1.0));
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (maxBits), bits));
}

BitFlagsGroupContainer::BitFlagsGroupContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : OnOffGroupContainerBase ({ parameterToShow }, title, labels)
{
    const auto bits = parameterToShow != nullptr ? bitCountFor (parameterToShow->maxValue) : 0;
    // There is one button per bit, but never more buttons than labels.
    const auto buttons = std::min (bits, static_cast<int> (labels.size()));

    // Button k toggles mask 1 << k on the shared parameter.
    for (int k = 0; k < buttons; ++k)
        prepareGroupChild (addChild (std::make_unique<BitFlagsContainer> (parameterToShow, std::string(), std::vector<std::string>{ labels[static_cast<size_t> (k)] }, 1 << k)));

    needsRefresh = true;
}

BitFlagsGroupContainer::~BitFlagsGroupContainer() = default;

void BitFlagsGroupContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    OnOffGroupContainerBase::attach (tree);
    // The group keeps its own host parameter for the all-or-nothing click.
    hostParameter = ContainerBinding::hostParameterOf (tree, parameter);
}

void BitFlagsGroupContainer::buttonClicked (SimpleButtonContainer*)
{
    if (hostParameter == nullptr)
        return;

    // Sets every bit at once or none: at the range's end the value goes to 0, otherwise to the
    // end. Example with end 7: 7 becomes 0 and 5 becomes 7.
    const auto end = hostParameter->getNormalisableRange().end;
    ContainerBinding::writePlainValue (*hostParameter, ContainerBinding::plainValueOf (*hostParameter) == end ? 0.0f : end);
}

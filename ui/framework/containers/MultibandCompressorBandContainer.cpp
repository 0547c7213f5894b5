/*
 * Shows one band's two thresholds and its live marker and meter read-outs through a view that the
 * container owns and sizes to its content area. After attach, host changes of either threshold
 * reach parameterChanged on any thread and only raise repaintPending. The editor's periodic
 * refresh then repaints for those changes and for any change in the two read-outs. Attach must
 * come before a threshold change can be heard, and bandLiveValues is read only while non-null.
 */
#include "ui/framework/containers/MultibandCompressorBandContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"

namespace
{
// Indexes past the end give null, so a list shorter than two leaves the missing thresholds null.
ParameterBase* linkedAt (const std::vector<ParameterBase*>& linked, size_t i)
{
    return i < linked.size() ? linked[i] : nullptr;
}
} // namespace

// The view gets pointers to the three display flags, not copies, so later changes to them reach it
// on its next paint.
MultibandCompressorBandContainer::MultibandCompressorBandContainer (const std::vector<ParameterBase*>& linked, const std::string& title)
    : UIContainer (linkedAt (linked, 0), title)
    , view (std::make_unique<MultibandCompressorBandView> (&meterInactive, &thresholdsVisible, &regionsFaint))
    , lowerId (linkedAt (linked, 0))
    , upperId (linkedAt (linked, 1))
{
    needsRefresh = true;
    addAndMakeVisible (*view);
}

MultibandCompressorBandContainer::~MultibandCompressorBandContainer()
{
    ContainerBinding::stopListening (view->state, lowerId, *this);
    ContainerBinding::stopListening (view->state, upperId, *this);
}

void MultibandCompressorBandContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

void MultibandCompressorBandContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // A second attach would add each listener again; the set state marks this container as already
    // bound.
    if (view->state != nullptr)
        return;

    view->state = &tree;
    view->lowerParameter = ContainerBinding::hostParameterOf (tree, lowerId);
    view->upperParameter = ContainerBinding::hostParameterOf (tree, upperId);

    // Only thresholds that the tree holds get a listener, matching what the destructor stops.
    for (auto* id : { lowerId, upperId })
        if (ContainerBinding::hostParameterOf (tree, id) != nullptr)
            tree.addParameterListener (juce::String (id->id), this);
}

void MultibandCompressorBandContainer::parameterChanged (const juce::String&, float)
{
    repaintPending = true;
}

// Element 0 is the marker and element 1 the meter; the view repaints only when one of them differs
// from what it last drew.
void MultibandCompressorBandContainer::refresh()
{
    if (bandLiveValues != nullptr)
    {
        const auto marker = bandLiveValues[0].load (std::memory_order_relaxed);
        const auto meter = bandLiveValues[1].load (std::memory_order_relaxed);

        if (marker != view->markerValue || meter != view->meterValue)
        {
            view->markerValue = marker;
            view->meterValue = meter;
            view->repaint();
        }
    }

    if (ContainerBinding::take (repaintPending))
        view->repaint();
}

void MultibandCompressorBandContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    view->colour = juce::Colour (argb);
    view->repaint();
}

void MultibandCompressorBandContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    view->dimmed = shouldBeDimmed;
    view->repaint();
}

void MultibandCompressorBandContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr)
        return;

    std::vector<ControlEditorEntry> entries;

    // Missing thresholds are left out, so the editor may get one entry or none; the cast gives
    // null for an entry that is not a Parameter.
    for (auto* id : { lowerId, upperId })
        if (id != nullptr)
            entries.emplace_back (juce::String::fromUTF8 (toDisplayName (id->id).c_str()), dynamic_cast<Parameter*> (id));

    delegate->showControlEditor (entries);
}

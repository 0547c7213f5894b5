/*
 * Shows one step-sequencer column bound to a host parameter that `attach` looks up in the tree. It
 * binds only once. `parameterChanged` may run on any thread, so it only raises an atomic flag;
 * `refresh`, on the editor's ticks, turns that flag into a repaint and fades a running flash.
 * `paint` draws the value as a bar from the bottom, the frame and the flash. A press opens an undo
 * step and records whether the step was on. A drag past the threshold writes the value from the
 * pointer's height. A release without a drag switches the step between its range's ends.
 */
#include "ui/framework/views/StepSequencerStep.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr juce::uint8 barAlpha = 0x66;
} // namespace

StepSequencerStep::StepSequencerStep (Parameter* stepParameter, const std::string& title)
    : UIContainer (stepParameter, title)
{
    // Flashes and tree changes show on the editor's ticks.
    needsRefresh = true;
    hideTitle();
}

StepSequencerStep::~StepSequencerStep()
{
    // Both pointers are set together by a successful `attach`, so a step that never bound has no
    // listener to remove.
    if (parameters != nullptr && hostParameter != nullptr)
        parameters->removeParameterListener (hostParameter->paramID, this);
}

void StepSequencerStep::attach (juce::AudioProcessorValueTreeState& tree)
{
    // Later calls are ignored once a tree is bound, and a step without a parameter has nothing to
    // look up.
    if (parameters != nullptr || parameter == nullptr)
        return;

    parameters = &tree;
    hostParameter = ContainerBinding::hostParameterOf (tree, parameter);

    if (hostParameter != nullptr)
        tree.addParameterListener (hostParameter->paramID, this);
}

void StepSequencerStep::parameterChanged (const juce::String&, float)
{
    repaintPending = true;
}

void StepSequencerStep::refresh()
{
    if (ContainerBinding::take (repaintPending))
        repaint();

    if (! flashing)
        return;

    // The fade is linear over `flashLength` ticks: with length 10, count 0 gives alpha 0.8, count
    // 5 gives 0.4 and count 10 gives 0. At count 11, `left` is -1, which ends the flash and resets
    // the count.
    const auto left = flashLength - static_cast<float> (flashCount);
    flashAlpha = juce::jlimit (0.0f, flashStart, left * flashStart / flashLength);

    if (left < 0.0f)
    {
        flashAlpha = 0.0f;
        flashing = false;
        flashCount = 0;
    }
    else
    {
        ++flashCount;
    }

    repaint();
}

void StepSequencerStep::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto c = juce::Colour (static_cast<juce::uint32> (stepColour));

    if (hostParameter != nullptr)
    {
        const auto& range = hostParameter->getNormalisableRange();
        // Snapping first keeps the bar on a legal value; v = 0.25 in a 100-pixel view fills y 75
        // to 100.
        const auto v = range.convertTo0to1 (range.snapToLegalValue (ContainerBinding::plainValueOf (*hostParameter)));
        g.setColour (c.withAlpha (barAlpha));
        g.fillRect (0.0f, (1.0f - v) * h, w, v * h);
    }

    g.setColour (c);
    g.drawRect (getLocalBounds().toFloat(), scaledSmallMargin (*this));

    if (flashAlpha > 0.0f)
        g.fillAll (juce::Colours::white.withAlpha (flashAlpha));
}

void StepSequencerStep::mouseDown (const juce::MouseEvent& event)
{
    UIContainer::mouseDown (event);

    // Within this file `hostParameter` is set only in `attach`, after `parameters`, so passing
    // `canEdit` also makes `*parameters` valid.
    if (event.mods.isRightButtonDown() || ! canEdit())
        return;

    ContainerBinding::beginUndoStep (*parameters);
    dragged = false;
    // Any value above the range's start counts as on; `mouseUp` switches from this state.
    wasOn = ContainerBinding::plainValueOf (*hostParameter) > hostParameter->getNormalisableRange().start;
}

void StepSequencerStep::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || ! canEdit())
        return;

    const auto h = static_cast<float> (getHeight());

    // The threshold is a share of the height: in a 200-pixel view, a move of more than one pixel
    // starts the drag, and every later event writes.
    if (std::abs (static_cast<float> (event.getDistanceFromDragStartY()) / h) > dragThreshold)
    {
        dragged = true;
        // The top edge gives 1 and the bottom edge gives 0, clamped when the pointer leaves the
        // view.
        const auto n = juce::jlimit (0.0f, 1.0f, 1.0f - event.position.y / h);
        ContainerBinding::writePlainValue (*hostParameter, hostParameter->convertFrom0to1 (n));
    }
}

void StepSequencerStep::mouseUp (const juce::MouseEvent& event)
{
    // A drag already wrote the value, so only a plain click switches the step.
    if (event.mods.isRightButtonDown() || ! canEdit() || dragged)
        return;

    const auto& range = hostParameter->getNormalisableRange();
    ContainerBinding::writePlainValue (*hostParameter, wasOn ? range.start : range.end);
}

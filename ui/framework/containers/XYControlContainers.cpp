/*
 * Adds two pad variants to the generic two-axis container. The MIDI pad has an optional HOLD
 * switch child, whose tree parameter it hears alongside both axes. The other pad also hears a
 * third, held parameter named by the view's holdRange. Each attach returns early once the view has
 * a tree, so binding happens only once. Each destructor removes only the listeners attach added,
 * keyed on the host parameters it found. A hold change from the tree applies at once on the
 * message thread; from any other thread it is published into the view's pending fields.
 */
#include "ui/framework/containers/XYControlContainers.h"

#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
bool isOn (float value) noexcept
{
    // A value counts as on once it rounds away from zero: 0.4 is off, while 0.5 and 1 are on.
    return std::round (value) != 0.0f;
}
} // namespace

XYMidiContainer::XYMidiContainer (Parameter* xParameter, Parameter* yParameter, Parameter* holdParameter, const std::string& title)
    : XYControlContainer<XYMidiView> (xParameter, yParameter, title)
{
    // Without a hold parameter there is no switch, and the pad always holds.
    if (holdParameter == nullptr)
        return;

    holdSwitch = std::make_unique<OnOffContainer> (holdParameter, title, std::vector<std::string>{ "HOLD", "HOLD" });
    // With no title, the switch fills the whole small area that resized gives it.
    holdSwitch->hideTitle();
    addAndMakeVisible (*holdSwitch);
}

XYMidiContainer::~XYMidiContainer()
{
    // Mirrors attach: a listener exists only if attach found the hold in the tree and the view has
    // a tree.
    if (holdSwitch != nullptr && holdHostParameter != nullptr && view->tree != nullptr)
        view->tree->removeParameterListener (juce::String (holdSwitch->parameter->id), this);
}

void XYMidiContainer::resized()
{
    XYControlContainer<XYMidiView>::resized();

    if (holdSwitch == nullptr)
        return;

    // The switch is placed by fractions of the content area, offset by the insets and title. In a
    // 200 × 100 pad with a left inset of 8, it starts at x = 8 + 180 = 188 and is 20 wide.
    const auto pad = getContentBounds().toFloat();
    setBoundsTruncated (*holdSwitch,
                        getLeftInset() + switchLeft * pad.getWidth(),
                        titleHeight + getTopInset() + switchTop * pad.getHeight(),
                        switchWidth * pad.getWidth(),
                        switchHeight * pad.getHeight());
}

void XYMidiContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // This guard keeps a second attach from registering every listener twice.
    if (view->tree != nullptr)
        return;

    XYControlContainer<XYMidiView>::attach (tree);

    if (holdSwitch == nullptr)
        return;

    holdSwitch->attach (tree);
    // Looked up after the switch is attached, so it names the switch's own tree parameter.
    holdHostParameter = ContainerBinding::hostParameterOf (tree, holdSwitch->parameter);

    // A hold the tree lacks is neither heard nor read: the pad keeps holding.
    if (holdHostParameter == nullptr)
        return;

    tree.addParameterListener (juce::String (holdSwitch->parameter->id), this);
    // Starts the pad in the tree's current hold state instead of waiting for the first change.
    view->setHold (isOn (holdHostParameter->getValue()));
}

void XYMidiContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Compares the switch's std::string ID with the tree's juce::String through c_str.
    if (holdSwitch != nullptr && parameterID == holdSwitch->parameter->id.c_str())
    {
        // setHold writes both axes, which only the message thread may do.
        if (juce::MessageManager::existsAndIsCurrentThread())
            view->setHold (isOn (newValue));
        else
            ContainerBinding::publish (view->pendingHold, view->holdPending, isOn (newValue));
    }

    // Every change, hold included, also goes to the base, which hands it to the view and marks a
    // repaint.
    XYControlContainer<XYMidiView>::parameterChanged (parameterID, newValue);
}

void XYMidiContainer::refresh()
{
    // Replaces the base refresh so the switch also shows its pending value.
    view->refresh();

    if (holdSwitch != nullptr)
        holdSwitch->refresh();
}

void XYMidiContainer::setAccentColour (juce::uint32 argb)
{
    XYControlContainer<XYMidiView>::setAccentColour (argb);

    if (holdSwitch != nullptr)
        holdSwitch->setAccentColour (argb);
}

void XYMidiContainer::setDimmed (bool shouldBeDimmed)
{
    XYControlContainer<XYMidiView>::setDimmed (shouldBeDimmed);

    if (holdSwitch != nullptr)
        holdSwitch->setDimmed (shouldBeDimmed);
}

//==============================================================================
KestrumXYControlContainer::~KestrumXYControlContainer()
{
    // Removes only the hold listener. The base destructor runs afterwards and removes the axis
    // listeners.
    stopListening (view->holdParameter, view->holdRange);
}

void KestrumXYControlContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (view->tree != nullptr)
        return;

    XYControlContainer<KestrumXYControlView>::attach (tree);
    // The owner filled holdRange before attach. A hold the tree lacks gives null, and then no
    // listener is added.
    view->holdParameter = hostParameterOf (tree, view->holdRange);

    if (view->holdParameter != nullptr)
        tree.addParameterListener (juce::String (view->holdRange.id), this);
}

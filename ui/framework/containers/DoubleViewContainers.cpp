/*
 * Three containers show paired parameters or a level read-out. DoubleSliderContainer and
 * DoubleFilterContainer register as tree listeners in attach. Their parameterChanged calls may
 * arrive on any thread and only update view state, which refresh repaints on the message thread.
 * DoubleFilterContainer binds up to two sets of slots in one view, listens to each bound slot the
 * tree holds and unregisters that same set on destruction. DoubleCompressorViewContainer hands its
 * window a level read-out and repaints on every tick. The slider and filter containers bind only
 * once.
 */
#include "ui/framework/containers/DoubleViewContainers.h"

#include "ui/framework/containers/ContainerBinding.h"

namespace
{
// A binding with an empty id never matches, so an empty incoming id is never taken for an unnamed
// axis.
bool hasId (const juce::String& parameterID, const AxisBinding* binding)
{
    return binding != nullptr && ! binding->id.empty() && parameterID == binding->id.c_str();
}
} // namespace

//==============================================================================
DoubleSliderContainer::DoubleSliderContainer (Parameter* firstParameter, Parameter* secondParameter, const std::string& title, const std::vector<float>& values)
    : UIContainer (firstParameter, title)
    , view (std::make_unique<DoubleSliderView>())
{
    addAndMakeVisible (*view);
    needsRefresh = true;
    view->firstParameter = firstParameter;
    view->secondParameter = secondParameter;
    // Each thumb's range comes from its own parameter; a null one leaves that thumb unmatched in
    // parameterChanged.
    view->lowRange = AxisBinding::from (firstParameter);
    view->highRange = AxisBinding::from (secondParameter);
    view->values = values;
}

DoubleSliderContainer::~DoubleSliderContainer()
{
    ContainerBinding::stopListening (view->parameters, view->firstParameter, *this);
    ContainerBinding::stopListening (view->parameters, view->secondParameter, *this);
}

void DoubleSliderContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

void DoubleSliderContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (view->parameters != nullptr)
        return;

    view->parameters = &tree;

    // listen registers only a parameter the tree holds and feeds it its present value.
    view->lowParameter = view->firstParameter != nullptr ? ContainerBinding::listen (tree, *view->firstParameter, *this) : nullptr;
    view->highParameter = view->secondParameter != nullptr ? ContainerBinding::listen (tree, *view->secondParameter, *this) : nullptr;
}

void DoubleSliderContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    auto proportion = 0.0f;

    // The new value is mapped through the matching thumb's range to a 0..1 position and only
    // stored; an id that matches neither thumb still flags a repaint.
    if (hasId (parameterID, view->lowRange.get()))
    {
        DoubleSliderView::frequencyToProportion (newValue, &proportion, *view->lowRange);
        view->lowPosition.store (proportion);
    }
    else if (hasId (parameterID, view->highRange.get()))
    {
        DoubleSliderView::frequencyToProportion (newValue, &proportion, *view->highRange);
        view->highPosition.store (proportion);
    }

    view->needsRepaint.store (true);
}

void DoubleSliderContainer::refresh()
{
    // exchange clears the flag as it reads it, so many changes between ticks cost one repaint.
    if (view->needsRepaint.exchange (false))
        view->repaint();
}

void DoubleSliderContainer::mouseDown (const juce::MouseEvent& event)
{
    ContainerBinding::offerToEditor (*this, event, { view->firstParameter, view->secondParameter });
}

//==============================================================================
DoubleFilterContainer::DoubleFilterContainer (const DoubleFilterView::Group& first, const DoubleFilterView::Group& second, const std::string& title)
    : UIContainer (first[DoubleFilterView::frequencyRole], title)
    , view (std::make_unique<DoubleFilterView> (first, second))
{
    addAndMakeVisible (*view);
    needsRefresh = true;
    // Sets the view's colour and both handle shades from the start.
    setAccentColour (accentColour);
}

DoubleFilterContainer::~DoubleFilterContainer()
{
    if (view->parameterTree == nullptr)
        return;

    // Mirrors the second loop of attach: only slots that are bound and found in the tree were
    // registered.
    for (size_t slot = 0; slot < view->parameters.size(); ++slot)
        if (isBound (slot) && view->hostParameters[slot] != nullptr)
            view->parameterTree->removeParameterListener (juce::String (view->ranges[slot]->id), this);
}

juce::Colour DoubleFilterContainer::darkShadeOf (juce::Colour c) noexcept
{
    // Scales each channel by shadeFactor and keeps alpha: 240 becomes 200.
    const auto shade = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (static_cast<float> (channel) * shadeFactor); };
    return juce::Colour (shade (c.getRed()), shade (c.getGreen()), shade (c.getBlue()), c.getAlpha());
}

juce::Colour DoubleFilterContainer::lightShadeOf (juce::Colour c) noexcept
{
    // Scales each channel's distance from 255 by shadeFactor: 60 becomes 255 − 195 × 0.8333 ≈ 92,
    // a sixth of the way towards white.
    const auto shade = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (channel)) * shadeFactor); };
    return juce::Colour (shade (c.getRed()), shade (c.getGreen()), shade (c.getBlue()), c.getAlpha());
}

bool DoubleFilterContainer::isBound (size_t slot) const noexcept
{
    if (view->parameters[slot] == nullptr || view->ranges[slot] == nullptr)
        return false;

    // A second set's gain or switch counts only when the first set has one too.
    const auto role = slot % DoubleFilterView::rolesPerFilter;

    // For a slot in the second set, slot modulo rolesPerFilter is the matching slot of the first
    // set, and that slot's presence decides.
    if (role == DoubleFilterView::gainRole || role == DoubleFilterView::onRole)
        return view->parameters[role] != nullptr;

    return true;
}

void DoubleFilterContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}

void DoubleFilterContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    if (view->parameterTree != nullptr)
        return;

    // Host parameters are resolved for every bound slot first; a slot missing from the tree keeps
    // a null host and gets no listener below.
    for (size_t slot = 0; slot < view->parameters.size(); ++slot)
        if (isBound (slot))
            view->hostParameters[slot] = ContainerBinding::hostParameterOf (tree, view->parameters[slot]);

    for (size_t slot = 0; slot < view->parameters.size(); ++slot)
    {
        if (isBound (slot) && view->hostParameters[slot] != nullptr)
        {
            // listenerCount counts these registrations, the same ones the destructor removes.
            tree.addParameterListener (juce::String (view->ranges[slot]->id), this);
            ++listenerCount;
        }
    }

    for (auto* toggle : { view->toggle1.get(), view->toggle2.get() })
        if (toggle != nullptr)
            toggle->attach (tree);

    // Set only after the toggles attach; it is both the bind-once guard and the destructor's sign
    // that listeners exist.
    view->parameterTree = &tree;

    constexpr auto firstOn = static_cast<size_t> (DoubleFilterView::onRole);
    constexpr auto secondOn = firstOn + DoubleFilterView::rolesPerFilter;
    const auto isOn = [] (const juce::RangedAudioParameter* host)
    { return host != nullptr && ContainerBinding::plainValueOf (*host) >= 0.5f; };

    // Switch states are read only when the first set has a switch, matching isBound; a plain value
    // of at least 0.5 counts as on, and a missing second host reads as off.
    if (view->hostParameters[firstOn] != nullptr)
    {
        view->on1 = isOn (view->hostParameters[firstOn]);
        view->on2 = isOn (view->hostParameters[secondOn]);
    }

    auto* processor = ContainerBinding::processorOf (tree);
    // Six modulation sources come from slots 0 to 2 and 4 to 6, so slots 3 and 7 have none; an
    // unbound slot gets a null source and its parameter is never dereferenced.
    const std::array<size_t, DoubleFilterView::modulationCount> sourceSlots{ 0, 1, 2, 4, 5, 6 };

    for (size_t i = 0; i < sourceSlots.size(); ++i)
    {
        auto* p = view->parameters[sourceSlots[i]];
        view->modulationSources[i] = isBound (sourceSlots[i]) ? ContainerBinding::displayValueOf (processor, p->index) : nullptr;
    }
}

void DoubleFilterContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    const auto accent = juce::Colour (argb);
    view->colour = accent;
    // The first toggle takes the light shade and the second the dark one, matching their handles.
    view->handleColour1 = lightShadeOf (accent);
    view->handleColour2 = darkShadeOf (accent);

    if (view->toggle1 != nullptr)
        view->toggle1->setAccentColour (view->handleColour1.getARGB());

    if (view->toggle2 != nullptr)
        view->toggle2->setAccentColour (view->handleColour2.getARGB());

    view->repaint();
}

void DoubleFilterContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Handed straight to the view, still on the calling thread.
    view->parameterValueChanged (parameterID, newValue);
}

void DoubleFilterContainer::refresh()
{
    view->refreshFromModulation();
}

void DoubleFilterContainer::mouseDown (const juce::MouseEvent& event)
{
    // Offers the second set's frequency parameter first, then the first set's.
    ContainerBinding::offerToEditor (*this, event, { view->parameters[DoubleFilterView::rolesPerFilter + DoubleFilterView::frequencyRole], view->parameters[DoubleFilterView::frequencyRole] });
}

//==============================================================================
DoubleCompressorViewContainer::DoubleCompressorViewContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (parameterToShow, title)
{
    // The window keeps a pointer to levelShown, so later changes to that member reach it without a
    // call.
    window = std::make_unique<DoubleCompressorWindow> (&levelShown);
    addAndMakeVisible (*window);
    needsRefresh = true;
}

void DoubleCompressorViewContainer::resized()
{
    UIContainer::resized();
    window->setBounds (getContentBounds());
}

void DoubleCompressorViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    state = &tree;
    auto count = 0;
    levelReadout = ContainerBinding::readOutsOf (tree, parameter, count);

    // A read-out with no floats is dropped and window->levelSource is left as it was.
    if (levelReadout != nullptr && count >= 1)
        window->levelSource = levelReadout;
    else
        levelReadout = nullptr;
}

void DoubleCompressorViewContainer::refresh()
{
    // The container repaints on every tick; the window repaints only when takeTargets reports
    // true.
    repaint();

    if (window->takeTargets())
        window->repaint();
}

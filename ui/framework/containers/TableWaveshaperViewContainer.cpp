/*
 * Assembles a waveshaper's table view with a vertical and a horizontal slider container, an
 * asymmetry switch and a 2D/3D toggle. attach passes the tree to each child and gives the view the
 * two parameters' host parameters and read-outs; refresh updates the view, then ticks each child.
 * A toggle click sets the view's threeD and raises a redraw flag, and a click on the container
 * itself offers both parameters to the editor.
 */
#include "ui/framework/containers/TableWaveshaperViewContainer.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
// The child is laid out again at once, so its layout follows the hidden title.
void hideChildTitle (UIContainer& child)
{
    child.hideTitle();
    child.resized();
}
} // namespace

TableWaveshaperViewContainer::TableWaveshaperViewContainer (Parameter* first, Parameter* second, Parameter* switchParameter, const std::string& title)
    : UIContainer (first, title)
    , toggleLook (std::make_unique<ButtonLookAndFeel>())
    , toggle (std::make_unique<juce::ToggleButton>())
    , view (std::make_unique<TableWaveshaperWindow>())
    , sliderA (std::make_unique<SliderContainer> (first, title, std::vector<std::string>{}))
    , sliderB (std::make_unique<SliderContainer> (second, title, std::vector<std::string>{}))
    , asymmetry (std::make_unique<OnOffContainer> (switchParameter, "jouj", std::vector<std::string>{ "Asym", "Sym" }))
    , firstParameter (first)
    , secondParameter (second)
{
    needsRefresh = true;
    // The view starts at the top inset, where a title would lie over it.
    hideTitle();

    // sliderB loses its text box and shows only a blank fixed text.
    sliderA->slider.setSliderStyle (juce::Slider::LinearVertical);
    sliderB->slider.setSliderStyle (juce::Slider::LinearHorizontal);
    sliderB->slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // A blank fixed text keeps the value off the thin slider.
    sliderB->lookAndFeel.fixedText = " ";

    // Each child's title is hidden as well, since the container places them edge to edge.
    for (auto* child : std::initializer_list<UIContainer*>{ sliderA.get(), sliderB.get(), asymmetry.get() })
        hideChildTitle (*child);

    toggleLook->onText = "3D";
    toggleLook->offText = "2D";
    toggleLook->accentColour = juce::Colour (accentColour);
    toggle->setLookAndFeel (toggleLook.get());
    toggle->setToggleState (false, juce::dontSendNotification);
    toggle->onClick = [this]
    { toggleClicked(); };

    // The view's own redraw request, unless an embedding gives it one.
    view->redrawRequested = &redrawPending;

    addAndMakeVisible (*view);
    addAndMakeVisible (*sliderA);
    addAndMakeVisible (*sliderB);
    addAndMakeVisible (*toggle);
    addAndMakeVisible (*asymmetry);
}

// The toggle still points at toggleLook, so its look-and-feel is cleared before toggleLook is
// destroyed.
TableWaveshaperViewContainer::~TableWaveshaperViewContainer()
{
    asymmetry.reset();
    sliderB.reset();
    sliderA.reset();
    view.reset();
    toggle->setLookAndFeel (nullptr);
    toggleLook.reset();
    toggle.reset();
}

void TableWaveshaperViewContainer::resized()
{
    UIContainer::resized();
    const auto l = getLeftInset();
    const auto t = getTopInset();
    const auto w = static_cast<float> (getWidth()) - (l + getRightInset());
    const auto h = static_cast<float> (getHeight()) - (t + getBottomInset());
    // Both strips scale with the content width: for 500x300 content m is 30 and n 25, giving a
    // 470x275 view, a 30-wide vertical slider to its right and a 25-high horizontal slider below.
    const auto m = sliderWidth * w;
    const auto n = sliderHeight * w;

    // The lower row sits the left inset below the view, as the sliders' own layout expects.
    setBoundsTruncated (*view, l, t, w - m, h - n);
    setBoundsTruncated (*sliderA, w + l - m, t, m, h - n);
    setBoundsTruncated (*sliderB, l, h + t - n + l, w - m, n);
    setBoundsTruncated (*toggle, 0.5f * l + w + l - m, h + t - n + l, m - l, n);
    // The switch's left edge scales with the height, and its corner is not offset by the insets:
    // for 500x300 content it sits at 12,15 and is 40x36.
    setBoundsTruncated (*asymmetry, switchLeft * h, switchTop * h, switchWidth * w, switchHeight * h);
}

void TableWaveshaperViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // Host parameters stay null where the tree lacks them, read-outs where there is no processor
    // or parameter.
    view->state = &tree;
    sliderA->attach (tree);
    sliderB->attach (tree);
    asymmetry->attach (tree);
    view->verticalParameter = ContainerBinding::hostParameterOf (tree, firstParameter);
    view->horizontalParameter = ContainerBinding::hostParameterOf (tree, secondParameter);

    auto* processor = ContainerBinding::processorOf (tree);
    view->verticalValue = firstParameter != nullptr ? ContainerBinding::displayValueOf (processor, firstParameter->index) : nullptr;
    view->horizontalValue = secondParameter != nullptr ? ContainerBinding::displayValueOf (processor, secondParameter->index) : nullptr;
}

void TableWaveshaperViewContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    asymmetry->setAccentColour (argb);
    view->colour = juce::Colour (argb);
    view->repaint();
    sliderA->setAccentColour (argb);
    sliderB->setAccentColour (argb);
    toggleLook->accentColour = juce::Colour (argb);
    // Setting null first makes the second call a real change, so the toggle picks up the new
    // colour.
    toggle->setLookAndFeel (nullptr);
    toggle->setLookAndFeel (toggleLook.get());
}

void TableWaveshaperViewContainer::toggleClicked()
{
    const auto on = toggle->getToggleState();

    if (external3D != nullptr)
        *external3D = on;

    view->threeD = on;

    // A table owner's flag is preferred; the redraw request, by default redrawPending, is used
    // only without one.
    if (view->tablesChanged != nullptr)
        view->tablesChanged->store (true);
    else if (view->redrawRequested != nullptr)
        view->redrawRequested->store (true);
}

void TableWaveshaperViewContainer::refresh()
{
    // The view is updated before the children tick.
    view->update();
    sliderA->refresh();
    sliderB->refresh();
    asymmetry->refresh();
}

void TableWaveshaperViewContainer::mouseDown (const juce::MouseEvent& event)
{
    ContainerBinding::offerToEditor (*this, event, { firstParameter, secondParameter });
}

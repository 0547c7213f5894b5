/*
 * Lays out an envelope editor as equal columns, one slider per parameter. The first four sliders
 * lose their titles, sit below the shared title line, and redraw the shape spread over their four
 * columns whenever they move. Any further slider starts at the top inset, is indented within its
 * column, and is titled VELOCITY when its parameter id contains that word. Attaching binds every
 * slider to the tree and then syncs the shape. A right click picks a parameter by equal shares of
 * the whole width.
 */
#include "ui/framework/containers/ADSRContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
/** A titled slider beside the shape stands this share of a column in from its left. */
constexpr float titledSliderIndentShare = 0.075f;
} // namespace

ADSRContainer::ADSRContainer (Parameter* parameterToShow, std::vector<Parameter*> linked, const std::string& title)
    : UIContainer (parameterToShow, title)
    , shape (std::make_unique<ADSRShape>())
{
    // The editor shows the title again where the envelope needs one.
    showTitle = false;
    titleLabel.setVisible (false);

    // Column order is the container's own parameter followed by the linked ones, so sliders[i]
    // always shows parameters[i].
    parameters.push_back (parameterToShow);
    parameters.insert (parameters.end(), linked.begin(), linked.end());

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        auto& slider = *sliders.emplace_back (std::make_unique<SliderContainer> (p, std::string(), std::vector<std::string>{}));
        // Insets are switched off before the first layout so each column's slider fills its cell.
        slider.insetLeft = slider.insetRight = slider.insetTop = slider.insetBottom = false;
        slider.resized();

        // Only the four shaped sliders redraw the shape when they move.
        if (i < shapedSliders)
        {
            slider.hideTitle();
            slider.slider.onValueChange = [this]
            { updateShape(); };
        }
        else if (p != nullptr && p->id.find ("Velocity") != std::string::npos)
        {
            slider.setTitle ("VELOCITY");
        }

        addAndMakeVisible (slider);
    }

    addAndMakeVisible (*shape);
}

ADSRContainer::~ADSRContainer()
{
    // The sliders' actions reach the shape; they go first.
    sliders.clear();
    shape.reset();
}

void ADSRContainer::updateShape()
{
    // Shape stages without a slider stay at 0.
    float values[shapedSliders] = {};

    for (size_t k = 0; k < shapedSliders && k < sliders.size(); ++k)
    {
        auto& s = sliders[k]->slider;
        // Uses the slider's position along its track (0 to 1, after any skew) rather than the raw
        // value.
        values[k] = static_cast<float> (s.valueToProportionOfLength (s.getValue()));
    }

    shape->attack = values[0];
    shape->decay = values[1];
    shape->sustain = values[2];
    shape->release = values[3];
    shape->repaint();
}

void ADSRContainer::resized()
{
    UIContainer::resized();

    const auto width = static_cast<float> (getWidth());
    const auto left = getLeftInset();
    const auto topInset = getTopInset();
    const auto top = showTitle ? topInset + getTitleHeight() : topInset;
    const auto bottom = static_cast<float> (getHeight()) - getBottomInset();
    // Taking at least 1 keeps the divisions below finite when there are no sliders.
    const auto n = static_cast<float> (std::max<size_t> (sliders.size(), 1));
    const auto cw = width - left - getRightInset();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto titled = i >= shapedSliders;
        // The indent is a share of the full width over n, not of the inset column. Example: width
        // 600, no insets, six sliders give columns of 100, so slider 4 sits at x 407 with width
        // 92.
        const auto indent = titled ? titledSliderIndentShare * width / n : 0.0f;
        const auto x = left + static_cast<float> (i) * cw / n + indent;
        const auto y = titled ? topInset : top;
        sliders[i]->setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (cw / n - indent), static_cast<int> (bottom - y));
    }

    const auto& metrics = getUIMetrics (*this);
    const auto shapeTop = top + metrics.scaled (metrics.smallMargin);
    // The shape spans the four shaped columns, 400 wide in the example above, starting a small
    // margin below their top.
    shape->setBounds (static_cast<int> (left), static_cast<int> (shapeTop), static_cast<int> (static_cast<float> (shapedSliders) * cw / n), static_cast<int> (bottom - shapeTop));
}

void ADSRContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // A refresh is flagged only when the processor keeps a display value for this container's
    // parameter.
    if (parameter != nullptr && ContainerBinding::displayValueOf (ContainerBinding::processorOf (tree), parameter->index) != nullptr)
        needsRefresh = true;

    for (auto& s : sliders)
        s->attach (tree);

    // Brings the shape in line with the values the sliders took on attaching.
    updateShape();
}

void ADSRContainer::refresh()
{
    for (auto& s : sliders)
        s->refresh();
}

void ADSRContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);

    for (auto& s : sliders)
        s->setAccentColour (argb);
}

void ADSRContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || parameters.empty())
        return;

    const auto x = event.getEventRelativeTo (this).position.x;
    const auto n = parameters.size();
    auto column = n - 1;

    // The last column catches any x at or beyond the right edge. Example: width 600, six
    // parameters, x 250 is first below 300, giving column 2.
    for (size_t i = 1; i <= n; ++i)
        if (x < static_cast<float> (getWidth()) * static_cast<float> (i) / static_cast<float> (n))
        {
            column = i - 1;
            break;
        }

    // A column whose parameter is null opens nothing.
    if (auto* p = parameters[column])
        delegate->showControlEditor ({ ControlEditorEntry (juce::String (p->id), p) });
}

/*
 * Lays sixteen curve sequencer steps over a shared grid and keeps them in step with the engine and
 * with each other. The constructor splits the parameters into step values and, when exactly 32 are
 * given, step curves; attach binds each step and hands the tree to the grid. Each refresh first
 * moves the play-position marker from the kernel's read-outs. It then repaints every step whose
 * update flag is set and passes that step's start value to the step before it, wrapping from the
 * first step to the last usable one. resized shows only the first stepCount steps, and
 * colourStepsByBeat alternates two colours by beat group.
 */
#include "ui/framework/containers/CurveSequencerContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/ContainerBinding.h"

#include <cmath>

namespace
{
constexpr float stepHeightWithCurves = 0.88f;
/** Each channel of the second beat colour, of the accent's. */
constexpr float darkerBeatShare = 0.7692308f;
constexpr int playPositionValues = 2;

// Alpha is kept, and R, G and B are each scaled by darkerBeatShare and truncated, so a channel of
// 255 becomes 196.
juce::uint32 darkerBeatColour (juce::uint32 argb) noexcept
{
    const auto scale = [argb] (int shift)
    { return static_cast<juce::uint32> (static_cast<float> ((argb >> shift) & 0xffu) * darkerBeatShare) << shift; };
    return (argb & 0xff000000u) | scale (16) | scale (8) | scale (0);
}
} // namespace

CurveSequencerContainer::CurveSequencerContainer (Parameter* parameterToShow, std::vector<Parameter*> linked, const std::string& title)
    : UIContainer (parameterToShow, title)
    , grid (std::make_unique<CurveSequencerGrid>())
{
    needsRefresh = true;

    std::vector<Parameter*> params{ parameterToShow };
    params.insert (params.end(), linked.begin(), linked.end());
    // Only exactly 32 entries turn on curves. With any other count, step i gets entry i, or null
    // when there are fewer than i + 1 entries.
    const auto withCurves = params.size() == 2 * maxSteps;
    stepHeight = withCurves ? stepHeightWithCurves : 1.0f;
    // Padding with null, or cutting, keeps the indexing below inside the vector for any count.
    params.resize (2 * maxSteps, nullptr);

    for (int i = 0; i < maxSteps; ++i)
    {
        auto* curve = withCurves ? params[static_cast<size_t> (i + maxSteps)] : nullptr;
        auto& step = *steps.emplace_back (std::make_unique<CurveSequencerStep> (i, params[static_cast<size_t> (i)], curve));
        step.delegate = this;
        step.curveFraction = stepHeight;
        grid->steps.push_back (&step);
        addAndMakeVisible (step);
    }

    grid->curveFraction = stepHeight;
    addAndMakeVisible (*grid);
}

CurveSequencerContainer::~CurveSequencerContainer()
{
    // The grid holds raw pointers into steps, so it drops them before the steps are destroyed.
    grid->steps.clear();
    steps.clear();
    grid.reset();
}

int CurveSequencerContainer::getUsableStepCount() const noexcept
{
    // stepCount 0 gives 1 and 20 gives 16, so the result can divide widths and index steps.
    return juce::jlimit (1, maxSteps, stepCount);
}

void CurveSequencerContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    grid->parameters = &tree;

    // Steps that are already bound are left alone, so a second attach does not bind them twice.
    for (auto& step : steps)
        if (step->parameters == nullptr)
            step->bind (tree);
}

void CurveSequencerContainer::bindPlayPosition (juce::AudioProcessorValueTreeState& tree, const ParameterBase& entry)
{
    auto* values = ContainerBinding::displayValueOf (ContainerBinding::processorOf (tree), entry.index);
    // With fewer than two read-outs, playPosition stays null and no marker is shown.
    playPosition = values != nullptr && entry.displayValueCount >= playPositionValues ? values : nullptr;
}

void CurveSequencerContainer::showPlayPosition()
{
    // A dimmed container, or one without read-outs, leaves the marker where it was.
    if (dimmed || playPosition == nullptr)
        return;

    const auto position = playPosition[0].load (std::memory_order_relaxed);
    const auto level = playPosition[1].load (std::memory_order_relaxed);

    if (! std::isfinite (position))
        return;

    // Position 5.25 marks step 5 at 0.25 inside it; NaN, or a position outside 0..16, changes
    // nothing.
    const auto whole = std::floor (position);

    if (whole < 0.0f || whole >= static_cast<float> (maxSteps))
        return;

    auto& step = *steps[static_cast<size_t> (whole)];

    if (lastPlayingStep != nullptr && lastPlayingStep != &step)
    {
        // The previous step's marker is cleared with -1 and its update flag is set, so only one
        // step shows the marker.
        lastPlayingStep->playPosition = -1.0f;
        lastPlayingStep->needsUpdate.store (true, std::memory_order_release);
    }

    const auto inside = position - whole;

    // The flag is set only on a change, so a play head that stands still causes no repaints.
    if (step.playPosition != inside || step.playValue != level)
    {
        step.playPosition = inside;
        step.playValue = level;
        step.needsUpdate.store (true, std::memory_order_release);
    }

    lastPlayingStep = &step;
}

void CurveSequencerContainer::refresh()
{
    showPlayPosition();

    for (auto& step : steps)
        if (step->takeUpdate())
        {
            step->repaint();
            step->footer.repaint();
            stepStartChanged (step->index, step->startValue.load (std::memory_order_relaxed));
        }
}

void CurveSequencerContainer::stepStartChanged (int index, float value)
{
    if (index < 0 || index >= maxSteps)
        return;

    // Index 0 wraps to the last usable step: with stepCount 8, step 0's start becomes step 7's
    // end, not step 15's.
    const auto before = index == 0 ? getUsableStepCount() - 1 : index - 1;
    auto& previous = *steps[static_cast<size_t> (before)];
    // When the changed step's curve type is 3, the previous step's end is 1.0 whatever the start
    // value.
    previous.endValue = steps[static_cast<size_t> (index)]->curveType.load (std::memory_order_relaxed) == 3 ? 1.0f : value;
    previous.repaint();
}

void CurveSequencerContainer::resized()
{
    UIContainer::resized();
    const auto content = getContentBounds();
    grid->setBounds (content);

    const auto count = getUsableStepCount();
    // Only usable steps share the width: 100 pixels over 3 steps gives s = 33.33, x at 0, 33 and
    // 66, and widths of 34, so neighbours overlap by a pixel rather than leave a gap.
    const auto s = static_cast<float> (content.getWidth()) / static_cast<float> (count);

    for (int k = 0; k < maxSteps; ++k)
    {
        auto& step = *steps[static_cast<size_t> (k)];
        step.setBounds (content.getX() + static_cast<int> (std::floor (s * static_cast<float> (k))), content.getY(), static_cast<int> (std::ceil (s)), content.getHeight());
        // Steps past the count keep their bounds but are hidden.
        step.setVisible (k < count);
    }
}

void CurveSequencerContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || grid->getWidth() <= 0)
        return;

    const auto e = event.getEventRelativeTo (grid.get());
    const auto count = grid->getUsableStepCount();
    // The column is the click's share of the grid width: x 50 on a 320-pixel grid of 16 steps
    // gives 2.5, so step 2. jlimit keeps clicks at the edges within 0..count - 1.
    const auto k = juce::jlimit (0, count - 1, static_cast<int> (std::floor (e.position.x / static_cast<float> (grid->getWidth()) * static_cast<float> (count))));
    auto& step = *steps[static_cast<size_t> (k)];
    // With height 100 and stepHeight 0.88, a y past 88 lies in the footer and picks the step's
    // curve entry.
    const auto inFooter = e.position.y > static_cast<float> (grid->getHeight()) * stepHeight;
    auto* entry = dynamic_cast<Parameter*> (inFooter ? step.curveEntry : step.valueEntry);

    // The row is named by the raw ID, and a step without the picked entry opens nothing.
    if (entry != nullptr)
        delegate->showControlEditor ({ ControlEditorEntry (juce::String (entry->id), entry) });
}

void CurveSequencerContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);

    for (auto& step : steps)
    {
        step->colour = juce::Colour (argb);
        step->footer.colour = juce::Colour (argb);
        step->footer.repaint();
    }

    // The plain accent set above is then replaced group by group.
    colourStepsByBeat();
}

void CurveSequencerContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);

    for (auto& step : steps)
    {
        step->dimmed = shouldBeDimmed;
        step->footer.dimmed = shouldBeDimmed;
        step->repaint();
        step->footer.repaint();
    }

    grid->dimmed = shouldBeDimmed;
    grid->repaint();
}

void CurveSequencerContainer::setGridLines (std::vector<GridLine> lines)
{
    grid->setGridLines (std::move (lines));
}

void CurveSequencerContainer::setCentreValues (float gridValue, float stepValue)
{
    grid->centreValue = gridValue;

    for (auto& step : steps)
    {
        step->baseline = stepValue;
        step->repaint();
    }
}

int CurveSequencerContainer::beatGroupSize (float stepsPerBeat) noexcept
{
    // Tries 1, 4 and 16 times the steps per beat until one floors into 1..16: 0.5 gives 0 and then
    // 2, so groups of 2. 0.01 fails all three factors and gives 16.
    for (const auto factor : { 1.0f, 4.0f, 16.0f })
    {
        const auto g = std::floor (factor * stepsPerBeat);

        // Also guards against a non-finite or oversized value.
        if (g >= 1.0f && g <= static_cast<float> (maxSteps))
            return static_cast<int> (g);

        // A value already past 16 gives 16 without trying larger factors.
        if (g > static_cast<float> (maxSteps))
            return maxSteps;
    }

    return maxSteps;
}

void CurveSequencerContainer::colourStepsByBeat()
{
    const auto group = beatGroupSize (stepsPerBeat);
    const juce::Colour colours[] = { juce::Colour (accentColour), juce::Colour (darkerBeatColour (accentColour)) };

    for (int i = 0; i < maxSteps; ++i)
    {
        // With group 4, steps 0-3 take the accent, 4-7 the darker colour and 8-11 the accent
        // again; all sixteen steps are coloured, hidden ones too.
        const auto& c = colours[(i / group) % 2];
        auto& step = *steps[static_cast<size_t> (i)];
        step.colour = c;
        step.footer.colour = c;
        step.repaint();
        step.footer.repaint();
    }
}

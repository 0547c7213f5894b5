/*
 * Draws the horizontal level lines with their labels, the step separators and the frame over the
 * sequencer steps, and turns every left-button gesture into writes on the steps and their
 * parameters. mouseDown opens an undo transaction, records whether the press fell below the curve
 * area (the footer) and which step it hit, then hands over to handleDrag, which mouseDrag keeps
 * calling. In the curve area each event sets the level of the step under the pointer; in the
 * footer, dragging copies the pressed step's curve type onto other steps, and releasing on the
 * pressed step cycles its type. pressedStep and pressedInFooter carry the gesture between these
 * calls, and labels[i] always belongs to gridLines[i].
 */
#include "ui/framework/views/CurveSequencerGrid.h"

#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
// Used as the step limit only while no steps are given.
constexpr int defaultStepLimit = 16;
constexpr int highestCurveType = 4;
constexpr float defaultLineAlpha = 0.4f;
constexpr float fontShareOfHeight = 0.06f;
constexpr float lineThickness = 0.5f;
constexpr float lineAlphaScale = 0.8f;
constexpr juce::uint8 dimmedLineAlpha = 0x1a;
constexpr juce::uint8 dimmedFrameAlpha = 0x66;
constexpr float separatorInSmallMargins = 0.5f;
constexpr float labelAboveInFontHeights = 1.5f;
constexpr float labelHeightInFontHeights = 2.0f;

// Ordered from the top of the curve area (1) to the bottom (0), all with one alpha.
std::vector<GridLine> defaultLines()
{
    return { { 1.0f, "1", defaultLineAlpha },
             { 0.75f, "3/4", defaultLineAlpha },
             { 0.6666667f, "2/3", defaultLineAlpha },
             { 0.5f, "1/2", defaultLineAlpha },
             { 0.33333334f, "1/3", defaultLineAlpha },
             { 0.25f, "1/4", defaultLineAlpha },
             { 0.0f, "0", defaultLineAlpha } };
}

// Takes a value in the parameter's own range and sends it to the host as 0 to 1; a null parameter
// is skipped.
void setParameterValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

CurveSequencerGrid::CurveSequencerGrid()
    : gridLines (defaultLines())
{
    // One label per line, in the lines' order, so paint can pair them by index.
    for (const auto& line : gridLines)
        addLabel().setText (line.label, juce::dontSendNotification);
}

CurveSequencerGrid::~CurveSequencerGrid() = default;

juce::Label& CurveSequencerGrid::addLabel()
{
    auto& label = *labels.emplace_back (std::make_unique<juce::Label>());
    label.setFont (font);
    label.setJustificationType (juce::Justification::right);
    // The label lets presses through to the grid's own mouse handlers.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    return label;
}

int CurveSequencerGrid::getUsableStepCount() const noexcept
{
    // For example, no steps and stepCount 20 gives 16; eight steps and stepCount 0 gives 1.
    const int limit = steps.empty() ? defaultStepLimit : static_cast<int> (steps.size());
    return juce::jlimit (1, limit, stepCount);
}

int CurveSequencerGrid::stepIndexAt (int x) const noexcept
{
    const int count = getUsableStepCount();

    // Guards the division by the width below.
    if (getWidth() <= 0)
        return 0;

    // Clamped before the conversion: a far-off pointer must not overflow the int.
    const auto position = std::floor (static_cast<float> (x) / static_cast<float> (getWidth()) * static_cast<float> (count));
    // For example, width 400 with 16 steps: x 130 gives 5.2, floored to 5; x -10 gives -1, clamped
    // to 0.
    return static_cast<int> (juce::jlimit (0.0f, static_cast<float> (count - 1), position));
}

CurveSequencerStep* CurveSequencerGrid::stepAt (int i) const noexcept
{
    // Gives null for -1 (no press) and for any index past the steps.
    return i >= 0 && i < static_cast<int> (steps.size()) ? steps[static_cast<size_t> (i)] : nullptr;
}

float CurveSequencerGrid::levelAt (float y) const noexcept
{
    const auto a = curveAreaHeight();
    // y runs down from the top: height 100, curveFraction 0.88 gives a 88, and y 22 gives (88 -
    // 22) / 88 = 0.75; a y in the footer goes negative and clamps to 0.
    return a > 0.0f ? juce::jlimit (0.0f, 1.0f, (a - y) / a) : 0.0f;
}

float CurveSequencerGrid::snapToNearestLine (float v) const noexcept
{
    // A line wins only when strictly nearer, so the first of equal lines is kept; with the default
    // lines, v 0.7 snaps to 2/3 (0.033 away) over 3/4 (0.05 away).
    auto best = 1.0f;
    auto bestDistance = 1.0f;

    for (const auto& line : gridLines)
    {
        const auto distance = std::abs (line.position - v);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = line.position;
        }
    }

    return best;
}

void CurveSequencerGrid::setGridLines (std::vector<GridLine> lines)
{
    gridLines = std::move (lines);

    // Blanks every label first, so labels left over from a longer set show no text.
    for (auto& label : labels)
        label->setText ({}, juce::dontSendNotification);

    while (labels.size() < gridLines.size())
        addLabel();

    // An empty set gives true without calling the lambda, so front() is never reached on it.
    uniformAlpha = std::all_of (gridLines.begin(), gridLines.end(), [this] (const GridLine& line)
                                { return line.alpha == gridLines.front().alpha; });

    for (size_t i = 0; i < gridLines.size(); ++i)
        labels[i]->setText (gridLines[i].label, juce::dontSendNotification);

    repaint();
}

void CurveSequencerGrid::resized()
{
    // The font follows the height: a height of 200 gives 12; labels are only reset and repainted
    // when their font differs.
    font = getUITypeface().withHeight (fontShareOfHeight * static_cast<float> (getHeight()));

    for (auto& label : labels)
        if (label->getFont() != font)
        {
            label->setFont (font);
            label->repaint();
        }
}

void CurveSequencerGrid::paint (juce::Graphics& g)
{
    const auto a = curveAreaHeight();
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto fontHeight = font.getHeight();
    const juce::PathStrokeType lineStroke (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    const auto lineColour = [this] (float alpha)
    {
        // A dimmed grid draws every line at one faint alpha, whatever each line's own.
        if (dimmed)
            return juce::Colours::white.withAlpha (dimmedLineAlpha);

        // Alpha 0.4 draws at 0.32.
        return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, lineAlphaScale * alpha));
    };

    juce::Path uniformPath;

    for (size_t i = 0; i < gridLines.size(); ++i)
    {
        const auto& line = gridLines[i];
        // Position 0.75 with a at 88 gives y 22; a position below 0 lands under the curve area and
        // is skipped with its label hidden.
        const auto y = (1.0f - line.position) * a;
        auto& label = *labels[i];

        if (y > a)
        {
            label.setVisible (false);
            continue;
        }

        label.setVisible (true);
        // A label above the line starts 1.5 font heights higher and is 2 font heights tall, across
        // the full width.
        const auto labelY = line.labelBelow ? y : y - labelAboveInFontHeights * fontHeight;
        label.setBounds (0, static_cast<int> (labelY), getWidth(), static_cast<int> (labelHeightInFontHeights * fontHeight));

        juce::Path path;
        path.startNewSubPath (0.0f, y);
        path.lineTo (width, y);

        // With one alpha, all lines go into one path and are stroked once.
        if (uniformAlpha)
        {
            uniformPath.addPath (path);
        }
        else
        {
            g.setColour (lineColour (line.alpha));
            g.strokePath (path, lineStroke);
        }
    }

    if (uniformAlpha && ! gridLines.empty())
    {
        g.setColour (lineColour (gridLines.front().alpha));
        g.strokePath (uniformPath, lineStroke);
    }

    const int count = getUsableStepCount();
    juce::Path separators;

    // Separators start at the left edge, one every width / count (25 for width 400 and 16 steps);
    // the right edge comes from the frame.
    for (int i = 0; i < count; ++i)
    {
        const auto x = static_cast<float> (i) * width / static_cast<float> (count);
        separators.startNewSubPath (x, 0.0f);
        separators.lineTo (x, height);
    }

    // The line between the curve area and the footer.
    separators.startNewSubPath (0.0f, a);
    separators.lineTo (width, a);

    const auto thickness = separatorInSmallMargins * scaledSmallMargin (*this);
    g.setColour (dimmed ? juce::Colours::white.withAlpha (dimmedFrameAlpha) : juce::Colours::white);
    g.strokePath (separators, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.drawRect (getLocalBounds().toFloat(), thickness);
}

void CurveSequencerGrid::mouseDown (const juce::MouseEvent& e)
{
    // Right-button presses belong to the container's control editor; a grid without size
    // has no area to edit.
    if (e.mods.isRightButtonDown() || getWidth() <= 0 || curveAreaHeight() <= 0.0f || steps.empty())
        return;

    // One transaction per press, so a whole drag undoes as one step.
    if (parameters != nullptr && parameters->undoManager != nullptr)
        parameters->undoManager->beginNewTransaction();

    const auto a = curveAreaHeight();
    // True exactly when the press is below the curve area: a 88 and y 95 give a negative level.
    pressedInFooter = (a - e.position.y) / a < 0.0f;
    // Must be set before handleDrag, which starts from the pressed step.
    pressedStep = stepIndexAt (e.getPosition().x);
    // The press itself writes, so a click without movement sets the level under it.
    handleDrag (e);
}

void CurveSequencerGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        handleDrag (e);
}

void CurveSequencerGrid::handleDrag (const juce::MouseEvent& e)
{
    // Without a press on this grid (pressedStep -1) there is no gesture to follow.
    auto* pressed = stepAt (pressedStep);

    if (pressed == nullptr || getWidth() <= 0 || curveAreaHeight() <= 0.0f)
        return;

    // Only the step under the current position is written on each event, so a drag sweeps levels
    // across the steps it passes.
    const int i = stepIndexAt (e.getPosition().x);
    auto* step = stepAt (i);

    if (step == nullptr)
        return;

    if (pressedInFooter)
    {
        if (i != pressedStep)
        {
            // The pressed step's own type is left alone here; mouseUp cycles it.
            const auto type = pressed->curveType.load (std::memory_order_relaxed);
            step->curveType.store (type, std::memory_order_relaxed);
            setParameterValue (step->curveParameter, static_cast<float> (type));
        }

        return;
    }

    auto v = levelAt (e.position.y);

    if (snapToLines)
        v = snapToNearestLine (v);

    // The step gets the 0 to 1 level and the parameter gets it mapped into the step's range:
    // rangeMin -12, rangeMax 12 and v 0.75 give 6.
    step->startValue.store (v, std::memory_order_relaxed);
    setParameterValue (step->valueParameter, step->rangeMin + (step->rangeMax - step->rangeMin) * v);
}

void CurveSequencerGrid::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! pressedInFooter)
        return;

    // A footer click counts only when released on the step it pressed.
    if (auto* step = stepAt (pressedStep); step != nullptr && stepIndexAt (e.getPosition().x) == pressedStep)
    {
        const auto type = step->curveType.load (std::memory_order_relaxed);
        // A type outside 0 to 4 starts the cycle again.
        const auto next = type >= 0 && type < highestCurveType ? type + 1 : 0;
        step->curveType.store (next, std::memory_order_relaxed);
        setParameterValue (step->curveParameter, static_cast<float> (next));
    }

    pressedInFooter = false;
}

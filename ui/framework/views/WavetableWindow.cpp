/*
 * Draws a wavetable's frames and turns a left press and drag into writes of two parameters. A
 * press opens an undo step and starts a host gesture on both parameters; the gesture stays open
 * until `mouseUp` or destruction, so a whole drag is one touch. In 3D, `paint` builds the stack of
 * frames once, builds the current frame from `position` and caches both until `resized` clears
 * them. `addFrameOutline` blends neighbouring frames and places the outline by its depth.
 */
#include "ui/framework/views/WavetableWindow.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float verticalSpan = 100.0f;
constexpr float horizontalSpan = 200.0f;
constexpr float horizontalLowest = -100.0f;
constexpr float singleFrameDepth = 0.5f;
constexpr float stackedScale = 0.38f;
constexpr float flatScale = 0.45f;
constexpr float flatCentre = 0.5f;
constexpr float currentThickness = 1.5f;
constexpr float frameThickness = 0.5f;

void setPlainValue (juce::RangedAudioParameter* parameter, float value)
{
    // The plain value is converted to the normalised range before the host is notified.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

WavetableWindow::~WavetableWindow()
{
    // A view destroyed mid-drag still ends the host gesture it began.
    if (touching)
        setGestures (false);
}

void WavetableWindow::resized()
{
    framesPath.clear();
    currentPath.clear();
}

void WavetableWindow::setGestures (bool starting)
{
    // The flag is set first, so `mouseUp` and the destructor can tell whether a gesture is open.
    touching = starting;
    ContainerBinding::setGestures ({ verticalParameter, horizontalParameter }, starting);
}

void WavetableWindow::mouseDown (const juce::MouseEvent& event)
{
    // A window without area has no position to take.
    if (event.mods.isRightButtonDown() || getWidth() <= 0 || getHeight() <= 0)
        return;

    if (state != nullptr)
        ContainerBinding::beginUndoStep (*state);

    // The whole drag reaches the host as one touch of each parameter.
    if (! touching)
        setGestures (true);

    setFromMouse (event);
}

void WavetableWindow::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        setFromMouse (event);
}

void WavetableWindow::mouseUp (const juce::MouseEvent&)
{
    if (touching)
        setGestures (false);
}

void WavetableWindow::setFromMouse (const juce::MouseEvent& event)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto position = event.getPosition().toFloat();
    // Top gives 100 and bottom gives 0; left gives −100 and right gives 100.
    setPlainValue (verticalParameter, (1.0f - position.y / h) * verticalSpan);
    setPlainValue (horizontalParameter, position.x * horizontalSpan / w + horizontalLowest);
}

void WavetableWindow::addFrameOutline (juce::Path& path, float s) const
{
    if (tableData == nullptr || frameCount < 1 || frameLength < 1)
        return;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto n = frameCount;
    const auto last = static_cast<float> (n - 1);
    // A read-out beyond the table's ends shows the end frame.
    const auto p = last * juce::jlimit (0.0f, 1.0f, s);
    const auto a = std::min (static_cast<int64_t> (std::floor (p)), n - 1);
    const auto b = std::min (static_cast<int64_t> (std::ceil (p)), n - 1);
    const auto t = p - static_cast<float> (a);
    const auto* frameA = tableData + a * frameLength;
    const auto* frameB = tableData + b * frameLength;

    // The first frame sits deepest. With 2 drawn frames, depth 1 centres at 3/4 of the height and
    // depth 0 at 1/4, each scaled by 0.19.
    const auto depth = n == 1 ? singleFrameDepth : 1.0f - p / last;
    const auto d = static_cast<float> (std::max<int64_t> (drawnFrames, 1));
    const auto centre = threeD ? (d * depth + 1.0f) / (d + 2.0f) : flatCentre;
    const auto scale = threeD ? stackedScale / d : flatScale;

    const auto pointAt = [&] (int64_t i)
    {
        const auto v = (1.0f - t) * frameA[i] + t * frameB[i];
        return juce::Point<float> (static_cast<float> (i) / static_cast<float> (frameLength) * w, (centre - v * scale) * h);
    };

    path.startNewSubPath (pointAt (0));

    for (int64_t i = 1; i < frameLength; ++i)
        path.lineTo (pointAt (i));
}

void WavetableWindow::paint (juce::Graphics& g)
{
    const auto margin = scaledSmallMargin (*this);

    if (threeD)
    {
        if (framesPath.isEmpty())
        {
            // At least one frame, or the stack would never end; never more than the table
            // holds, which would draw the same frame again.
            const auto stacked = std::max<int64_t> (std::min (drawnFrames, frameCount), 1);

            for (int64_t i = 0; i < stacked; ++i)
                addFrameOutline (framesPath, stacked == 1 ? 0.0f : static_cast<float> (i) / static_cast<float> (stacked - 1));
        }

        g.setColour (colour);
        g.strokePath (framesPath, juce::PathStrokeType (margin));
    }

    if (currentPath.isEmpty())
        addFrameOutline (currentPath, position);

    g.setColour (juce::Colours::white);
    g.strokePath (currentPath, juce::PathStrokeType (currentThickness * margin));
    // The border is drawn at half the scaled small margin.
    g.drawRect (getLocalBounds().toFloat(), frameThickness * margin);
}

/*
 * Lays out the strip's two wheels and keyboard side by side, and routes the processor's note and
 * wheel reports to them. The audio-thread calls only post a state to a key or wheel; the editor's
 * timer does the drawing.
 */
#include "ui/editor/PerformanceView.h"

namespace
{
constexpr float wheelShareOfWidth = 0.02f;
}

PerformanceView::PerformanceView (KeyboardKeyDelegate* keyDelegate, WheelViewDelegate* wheelDelegate)
    : keyboard (std::make_unique<KeyboardView> (keyDelegate))
    , pitchWheel (std::make_unique<WheelView> (wheelDelegate, WheelView::pitchWheel))
    , modWheel (std::make_unique<WheelView> (wheelDelegate, WheelView::modulationWheel))
{
    addAndMakeVisible (*keyboard);
    addAndMakeVisible (*pitchWheel);
    addAndMakeVisible (*modWheel);
}

PerformanceView::~PerformanceView() = default;

void PerformanceView::resized()
{
    const auto m = margin;
    const auto w = getWidth();
    const auto h = getHeight();
    // Each wheel column is 2% of the width. With w = 1000 and m = 2, each wheel is 16 wide at x =
    // 2 and x = 22, and the keyboard spans x = 42 to 998. All three start at 2 m and stop m above
    // the bottom.
    wheelWidth = static_cast<int> (static_cast<float> (w) * wheelShareOfWidth);
    pitchWheel->setBounds (m, 2 * m, wheelWidth - 2 * m, h - 3 * m);
    modWheel->setBounds (m + wheelWidth, 2 * m, wheelWidth - 2 * m, h - 3 * m);
    keyboard->setBounds (m + 2 * wheelWidth, 2 * m, w - 2 * (m + wheelWidth), h - 3 * m);
}

void PerformanceView::postNote (int note, bool fromEngine, bool on) noexcept
{
    // Notes outside the keyboard's key count are dropped before they can index past keys.
    if (note < 0 || note >= static_cast<int> (keyboard->keys.size()))
        return;

    auto& key = *keyboard->keys[static_cast<size_t> (note)];

    // Notes the processor sends out go to the key's output state. Notes it receives go to the
    // key's pressed state.
    if (fromEngine)
        key.postOutputNote (on);
    else
        key.postPressed (on);
}

void PerformanceView::noteOnReceived (int note, bool fromEngine)
{
    postNote (note, fromEngine, true);
}

void PerformanceView::noteOffReceived (int note, bool fromEngine)
{
    postNote (note, fromEngine, false);
}

void PerformanceView::pitchWheelReceived (float position)
{
    pitchWheel->postValue (position);
}

void PerformanceView::modWheelReceived (float position)
{
    modWheel->postValue (position);
}

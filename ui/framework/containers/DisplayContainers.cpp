/*
 * Display-only containers that copy values from shared atomic read-outs or tree parameters into
 * their views once per refresh tick, repainting only when something shown changed.
 * PeakMeterContainer and LEDContainer read float arrays bound in attach. SimpleCurveContainer
 * listens to its curve parameter and an optional mode-switch parameter; their callbacks may come
 * on any thread and only set atomic flags, which refresh consumes on the message thread. Until
 * attach runs there is nothing to read, and SimpleCurveContainer binds only once.
 */
#include "ui/framework/containers/DisplayContainers.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/ContainerBinding.h"

#include <cmath>

namespace
{
constexpr float switchWidthShare = 0.2f;
constexpr float switchButtonHeightShare = 0.25f;
constexpr int ledsOfAllocation = 8;

// std::round rounds halves away from zero, so 0.4 reads as off while 0.5 and -0.6 read as on.
bool roundsToOn (float value) noexcept
{
    return std::round (value) != 0.0f;
}
} // namespace

void PeakMeterContainer::refresh()
{
    auto& v = *view;
    bool changed = false;

    if (v.stereo != v.lastStereo)
    {
        v.lastStereo = v.stereo;
        changed = true;
    }

    if (v.source != nullptr)
    {
        // Mono reads one slot and stereo two, never past sourceCount: with sourceCount 1 a stereo
        // meter still reads only slot 0.
        const auto count = std::min (v.stereo ? 2 : 1, sourceCount);

        for (int i = 0; i < count; ++i)
        {
            const auto live = v.source[i].load (std::memory_order_relaxed);

            // A NaN never equals itself, so it counts as a change, like any new value.
            if (! (v.values[i] == live))
            {
                v.values[i] = live;
                changed = true;
            }
        }
    }

    // A pulsing view repaints on every tick even when no value changed; frameCount counts these
    // repaints.
    if (changed || v.pulsing)
    {
        v.repaint();
        ++v.frameCount;
    }
}

void LEDContainer::allocateLeds()
{
    view->setLedCount (ledsOfAllocation);
    view->repaint();
}

// Takes more from low levels than from high ones and clamps at zero: a full LED goes 1, 0.88,
// about 0.52, then 0, since at 0.52 the step of about 0.68 exceeds the level.
float LEDContainer::decayed (float level) noexcept
{
    const auto squared = level * level;
    return std::max (level - (1.2f - squared * squared) * 0.6f, 0.0f);
}

void LEDContainer::refresh()
{
    auto& v = *view;
    // The view's LED count and the read-out length both bound the loop; nothing happens before
    // attach supplies a source.
    const auto count = std::min (v.getLedCount(), sourceCount);

    if (count <= 0 || v.source == nullptr)
        return;

    bool changed = false;

    for (int i = 0; i < count; ++i)
    {
        auto& source = v.source[i];
        auto live = source.load (std::memory_order_relaxed);
        const auto level = v.getLevel (i);

        // Direct mode mirrors the read-out and repaints only if some level differed.
        if (! v.decaying)
        {
            changed = changed || level != live;
            v.setLevel (i, live);
            continue;
        }

        // A dark LED with no pending trigger needs neither a write nor a repaint.
        if (level <= 0.0f && live <= 0.0f)
            continue;

        // The trigger is consumed; one the engine wrote meanwhile stays for the next tick.
        if (live > 0.0f && source.compare_exchange_strong (live, 0.0f, std::memory_order_relaxed))
            v.setLevel (i, live);
        else
            v.setLevel (i, decayed (level));

        // Every lit or freshly triggered LED forces a repaint, so the fade keeps going tick after
        // tick until all levels reach zero.
        changed = true;
    }

    if (changed)
        v.repaint();
}

SimpleCurveContainer::SimpleCurveContainer (Parameter* curve, const std::string& title, ParameterUI* secondary, Parameter* switchParameterToShow)
    : UIContainer (curve, title)
    , view (std::make_unique<SimpleCurveView>())
    , secondarySource (secondary)
    , switchParameter (switchParameterToShow)
{
    view->colour = juce::Colour (accentColour);
    view->markerCount = 1;
    // The first refresh draws the curve even before any change arrives.
    view->needsRepaint = true;
    needsRefresh = true;
    addAndMakeVisible (*view);

    if (switchParameter != nullptr)
    {
        // The switch gets no labels of its own and a hidden title, and its text is cut to
        // switchTextLength characters.
        modeSwitch = std::make_unique<RadioContainer> (switchParameter, title, std::vector<std::string>{});
        modeSwitch->lookAndFeel.maxTextLength = switchTextLength;
        modeSwitch->hideTitle();
        modeSwitch->resized();
        addAndMakeVisible (*modeSwitch);
    }
}

SimpleCurveContainer::~SimpleCurveContainer()
{
    // Both listener registrations end before the switch and the view are released.
    ContainerBinding::stopListening (state, parameter, *this);
    ContainerBinding::stopListening (state, switchParameter, *this);
    modeSwitch.reset();
    view.reset();
}

void SimpleCurveContainer::resized()
{
    UIContainer::resized();
    const auto content = getContentBounds();
    view->setBounds (content);

    if (modeSwitch == nullptr)
        return;

    const auto x = static_cast<float> (content.getX());
    const auto y = static_cast<float> (content.getY());
    const auto w = static_cast<float> (content.getWidth());
    const auto h = static_cast<float> (content.getHeight());
    const auto n = static_cast<float> (modeSwitch->buttons.size());
    // The switch takes a fifth of the content width and a quarter of its height per button,
    // anchored bottom right: content of 200 by 100 with two buttons gives 40 by 50 at x + 160, y +
    // 50.
    const auto sw = switchWidthShare * w;
    const auto sh = n * switchButtonHeightShare * h;
    modeSwitch->setBounds (static_cast<int> (x + w - sw), static_cast<int> (y + h - sh), static_cast<int> (sw), static_cast<int> (sh));
}

void SimpleCurveContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // state is set at the end of attach and doubles as the bind-once guard.
    if (state != nullptr)
        return;

    auto& v = *view;
    v.parameters = &tree;

    if (parameter != nullptr)
    {
        auto* host = ContainerBinding::listen (tree, *parameter, *this);
        v.parameter = host;

        if (host != nullptr)
        {
            // The host's default is normalised, so it is clamped to 0..1, turned back into a plain
            // value and snapped, giving the view a value its range allows.
            const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, host->getDefaultValue());
            v.defaultValue = host->getNormalisableRange().snapToLegalValue (host->convertFrom0to1 (normalisedDefault));
        }

        int liveCount = 0;
        v.liveSource = ContainerBinding::readOutsOf (tree, parameter, liveCount);
    }

    if (secondarySource != nullptr)
        v.markerSource = ContainerBinding::readOutsOf (tree, secondarySource, markerSourceCount);

    state = &tree;

    if (modeSwitch == nullptr)
        return;

    modeSwitch->attach (tree);

    // Only a switch the tree holds is listened to; its present value sets the initial bipolar
    // state unless fixedBipolar is set.
    if (auto* host = ContainerBinding::hostParameterOf (tree, switchParameter))
    {
        tree.addParameterListener (juce::String (switchParameter->id), this);

        if (! fixedBipolar)
        {
            v.bipolar = roundsToOn (host->getValue());
            v.needsRepaint = true;
        }
    }
}

void SimpleCurveContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameter != nullptr && parameterID == juce::StringRef (parameter->id.c_str()))
        curveChanged.store (true, std::memory_order_release);
    else if (switchParameter != nullptr && parameterID == juce::StringRef (switchParameter->id.c_str()))
        ContainerBinding::publish (pendingBipolar, bipolarChanged, roundsToOn (newValue));
}

void SimpleCurveContainer::refresh()
{
    auto& v = *view;

    if (ContainerBinding::take (curveChanged))
        v.needsRepaint = true;

    // With fixedBipolar the flag is still taken, so it does not linger, but the bipolar state
    // stays as it is.
    if (ContainerBinding::take (bipolarChanged) && ! fixedBipolar)
    {
        v.bipolar = pendingBipolar.load (std::memory_order_acquire);
        v.needsRepaint = true;
    }

    if (v.markerSource != nullptr)
    {
        // As with the meter, a NaN marker never equals the stored one and counts as a change on
        // every tick.
        const auto count = std::min (v.getUsableMarkerCount(), markerSourceCount);

        for (int i = 0; i < count; ++i)
        {
            const auto marker = v.markerSource[i].load (std::memory_order_relaxed);

            if (! (v.markers[i] == marker))
            {
                v.markers[i] = marker;
                v.needsRepaint = true;
            }
        }
    }

    if (v.liveSource != nullptr)
    {
        const auto live = v.liveSource[0].load (std::memory_order_relaxed);

        // Compares the raw read-out; a non-finite value updates lastLiveRaw and repaints but keeps
        // the previous liveValue.
        if (! (live == v.lastLiveRaw))
        {
            v.lastLiveRaw = live;

            if (v.parameter != nullptr && std::isfinite (live))
                v.liveValue = v.parameter->getNormalisableRange().snapToLegalValue (v.parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, live)));

            v.needsRepaint = true;
        }
    }

    if (v.needsRepaint)
    {
        v.repaint();
        v.needsRepaint = false;
    }

    if (modeSwitch != nullptr)
        modeSwitch->refresh();
}

void SimpleCurveContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    view->colour = juce::Colour (argb);
    view->repaint();

    if (modeSwitch != nullptr)
        modeSwitch->setAccentColour (argb);
}

void SimpleCurveContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    view->dimmed = shouldBeDimmed;
    view->repaint();

    if (modeSwitch != nullptr)
        modeSwitch->setDimmed (shouldBeDimmed);
}

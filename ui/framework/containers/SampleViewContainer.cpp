/*
 * Binds a sample's display to eight tree parameters and keeps the two in step from both sides.
 * attach runs once: it listens to each linked parameter the tree has, makes one PendingChange per
 * slot, caches the three cursor host parameters and applies every current value straight away.
 * parameterChanged, on any thread, converts a new value with storedValue and publishes it into its
 * slot. refresh, on the message thread, applies each taken slot through apply, then carries out
 * the zoom reset, waveform repaints and row layout the view has flagged.
 */
#include "ui/framework/containers/SampleViewContainer.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
// Cursor positions and the amount arrive in percent while the view works in 0..1; writeCursor
// multiplies back.
constexpr float percent = 100.0f;
// Decibels to a linear factor as 10^(dB * 0.05): -20 dB gives 0.1.
constexpr float decibelsToExponent = 0.05f;
/** The mode under which the third cursor has no region. */
constexpr int modeWithoutRegion = 2;
/** The mode under which the region shows the amount. */
constexpr int modeWithAmount = 0;
} // namespace

SampleViewContainer::SampleViewContainer (ParameterBase* parameterToShow, const std::vector<Parameter*>& linkedParameters, const std::string& title)
    : UIContainer (parameterToShow, title)
    , view (std::make_unique<SampleView> (this))
    , chooserFolder (juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
{
    fileChooser = std::make_unique<juce::FileChooser> ("Open audio file...", chooserFolder, view->getAudioFileWildcard());

    // Bounded by both sizes: extra entries are ignored and missing ones leave their slots null.
    for (size_t k = 0; k < linked.size() && k < linkedParameters.size(); ++k)
        linked[k] = linkedParameters[k];

    // The view fills the container, where a title would lie over it.
    hideTitle();
    needsRefresh = true;
    addAndMakeVisible (*view);
}

SampleViewContainer::~SampleViewContainer()
{
    // Runs for every slot, null ones included and also when attach never ran, so stopListening
    // gets whatever state and p hold.
    for (auto* p : linked)
        ContainerBinding::stopListening (state, p, *this);
}

// Gain goes from dB to a linear factor, cursors and amount from percent to a fraction, and
// direction, mode and switch are rounded: amount 25 gives 0.25, mode 1.6 gives 2.
float SampleViewContainer::storedValue (size_t k, float v) noexcept
{
    switch (k)
    {
        case gainLink:
            return std::pow (10.0f, v * decibelsToExponent);
        case firstCursorLink:
        case secondCursorLink:
        case thirdCursorLink:
        case amountLink:
            return v / percent;
        default:
            return std::round (v);
    }
}

void SampleViewContainer::resized()
{
    UIContainer::resized();
    setBoundsTruncated (*view, getLeftInset(), getTopInset(), static_cast<float> (getWidth()) - getLeftInset() - getRightInset(), static_cast<float> (getHeight()) - getTopInset() - getBottomInset());
}

void SampleViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // Only the first tree is used; a second call returns here, so listeners and pendingChanges are
    // never doubled.
    if (state != nullptr)
        return;

    state = &tree;

    // Every slot, null included, gets a PendingChange, so index k means the same slot in linked
    // and pendingChanges.
    for (auto* p : linked)
    {
        if (p != nullptr && ContainerBinding::hostParameterOf (tree, p) != nullptr)
            tree.addParameterListener (juce::String (p->id), this);

        // Held by pointer because a struct with atomic members can be neither copied nor moved
        // into the vector.
        auto change = std::make_unique<PendingChange>();
        change->parameterIndex = p != nullptr ? p->index : -1;
        pendingChanges.push_back (std::move (change));
    }

    // Cursor c reads linked slot firstCursorLink + c; a cursor the tree lacks stays null and
    // writeCursor skips it.
    for (size_t c = 0; c < cursorParameters.size(); ++c)
        cursorParameters[c] = ContainerBinding::hostParameterOf (tree, linked[firstCursorLink + c]);

    // Current values are applied directly, not through the pending slots, so the view is right
    // before the first refresh.
    for (size_t k = 0; k < linked.size(); ++k)
        if (auto* host = ContainerBinding::hostParameterOf (tree, linked[k]))
            apply (k, storedValue (k, ContainerBinding::plainValueOf (*host)));

    // Also covers mode, switch and amount when none of them has a host parameter, since apply then
    // never ran for them.
    updateModeDisplay();
}

void SampleViewContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Before attach pendingChanges is empty and nothing matches; otherwise the first slot with
    // this ID wins.
    for (size_t k = 0; k < linked.size() && k < pendingChanges.size(); ++k)
    {
        if (linked[k] != nullptr && parameterID == linked[k]->id.c_str())
        {
            // A later change overwrites the stored value, so refresh applies only the newest one.
            ContainerBinding::publish (pendingChanges[k]->value, pendingChanges[k]->pending, storedValue (k, newValue));
            return;
        }
    }
}

void SampleViewContainer::refresh()
{
    for (size_t k = 0; k < pendingChanges.size(); ++k)
        if (ContainerBinding::take (pendingChanges[k]->pending))
            apply (k, pendingChanges[k]->value.load (std::memory_order_acquire));

    // The reset puts the origin at 0,0 and both zooms at 1, then clamps, before clearing the flag.
    if (view->resetZoomPending)
    {
        view->contentLeft = 0.0f;
        view->contentTop = 0.0f;
        view->contentZoom = 1.0f;
        view->contentZoomY = 1.0f;
        view->clampVisibleRange();
        view->resetZoomPending = false;
    }

    auto& window = *view->window;

    for (auto& waveform : window.waveforms)
    {
        if (waveform->repaintPending)
        {
            waveform->repaint();
            waveform->repaintPending = false;
        }
    }

    // Waveforms at or beyond rows are hidden: with four waveforms and rows 2, only indices 0 and 1
    // stay visible.
    if (window.layoutPending)
    {
        for (size_t i = 0; i < window.waveforms.size(); ++i)
            window.waveforms[i]->setVisible (static_cast<int64_t> (i) < window.rows);

        window.resized();
        window.layoutPending = false;
    }
}

void SampleViewContainer::apply (size_t k, float value)
{
    switch (k)
    {
        case directionLink:
            view->applyLinkedValue0 (value != 0.0f);
            break;
        case gainLink:
            // The repaint is only flagged; from refresh the loop below runs it on the same tick,
            // from attach it waits for the next refresh.
            for (auto& waveform : view->window->waveforms)
            {
                waveform->gain = value;
                waveform->repaintPending = true;
            }
            break;
        case firstCursorLink:
            view->applyLinkedValue2 (value);
            break;
        case secondCursorLink:
            view->applyLinkedValue3 (value);
            break;
        case thirdCursorLink:
            view->applyLinkedValue4 (value);
            break;
        // Mode, switch and amount all feed the region, so a change to any of them redraws it.
        case modeLink:
            mode = static_cast<int> (value);
            updateModeDisplay();
            break;
        case switchLink:
            thirdCursorSwitch = static_cast<int> (value);
            updateModeDisplay();
            break;
        case amountLink:
            amount = value;
            updateModeDisplay();
            break;
        default:
            break;
    }
}

void SampleViewContainer::updateModeDisplay()
{
    auto& controlView = *view->window->controlView;
    // Switch 1 with mode 0 shows the region tapered by amount, with mode 1 shows it untapered, and
    // mode 2 hides it and the third cursor whatever the switch.
    const auto active = thirdCursorSwitch != 0 && mode != modeWithoutRegion;
    controlView.regionShown = active;

    if (controlView.cursors.size() > 2)
        controlView.cursors[2]->setVisible (active);

    controlView.regionTaper = mode == modeWithAmount ? amount : 0.0f;
    controlView.repaint();
}

void SampleViewContainer::writeCursor (size_t cursor, float position)
{
    // Position 0.42 is written as 42.
    if (auto* host = cursorParameters[cursor])
        ContainerBinding::writePlainValue (*host, position * percent);
}

// Cursors 1 to 3 map to cursor slots 0 to 2.
void SampleViewContainer::cursorMoved1 (float position)
{
    writeCursor (0, position);
}

void SampleViewContainer::cursorMoved2 (float position)
{
    writeCursor (1, position);
}

void SampleViewContainer::cursorMoved3 (float position)
{
    writeCursor (2, position);
}

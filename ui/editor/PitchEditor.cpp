/*
 * Finishes the editor's generic containers for this product and drives the curve sequencer from
 * four of its parameters. The base class builds every container from the design; the constructor
 * keeps the sequencer's container and then adjusts the titles, layouts and looks of specific
 * containers by parameter index. Parameter changes can arrive on any thread, so parameterChanged
 * only stores the value and a flag in the matching watched record. The timer, on the message
 * thread, clears each flag and applies the value to the sequencer. finishContainers seeds every
 * record with the current value, so the first timer tick lays the sequencer out before any change
 * arrives.
 */
#include "ui/editor/PitchEditor.h"

#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterList.h"
#include "ui/editor/PitchDesign.h"
#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/containers/GroupContainers.h"
#include "ui/framework/containers/SliderContainer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
using I = ParameterIndex;

// Calls action on each listed index whose container exists and is a ContainerType. Missing indices
// and other types are passed over silently, so a wrong index does nothing.
template <typename ContainerType, typename Action>
void forEach (const std::map<int, std::unique_ptr<UIContainer>>& containers, std::initializer_list<int> indices, Action action)
{
    for (const auto index : indices)
        if (const auto found = containers.find (index); found != containers.end())
            if (auto* container = dynamic_cast<ContainerType*> (found->second.get()))
                action (*container);
}

// resized follows so the layout reclaims the title's space at once.
void hideTitleOf (UIContainer& c)
{
    c.hideTitle();
    c.resized();
}

/** The look-and-feel of a container made of buttons, or null. */
ButtonLookAndFeel* buttonLookOf (UIContainer& c)
{
    if (auto* radio = dynamic_cast<RadioContainer*> (&c))
        return &radio->lookAndFeel;

    if (auto* onOff = dynamic_cast<OnOffContainer*> (&c))
        return &onOff->lookAndFeel;

    if (auto* button = dynamic_cast<SimpleButtonContainer*> (&c))
        return &button->lookAndFeel;

    return nullptr;
}

// Rounds to the nearest whole number and clamps; NaN and infinities give low. With a range of 1 to
// 16, 3.6 gives 4, -2 gives 1 and 40 gives 16.
int roundedIn (float value, int low, int high)
{
    if (! std::isfinite (value))
        return low;

    return static_cast<int> (std::clamp (std::round (value), static_cast<float> (low), static_cast<float> (high)));
}
} // namespace

PitchEditor::PitchEditor (PluginProcessor& p)
    : MidiEditor (p, std::make_unique<PitchDesign>(), std::make_unique<ContainerBuilder>())
    , watched{ { WatchedParameter (I::SequencerLength), WatchedParameter (I::SequencerStepsPerBeat), WatchedParameter (I::SequencerRandomness), WatchedParameter (I::SequencerGridSnap) } }
{
    // Looked up before finishContainers, which reads curveSequencer. It stays null when the design
    // has no such container or the container has another type.
    if (const auto found = containers.find (I::SequencerStep01Value); found != containers.end())
        curveSequencer = dynamic_cast<CurveSequencerContainer*> (found->second.get());

    finishContainers();
}

PitchEditor::~PitchEditor()
{
    // Stopping first keeps a late tick from reaching the watched records or the sequencer while
    // members are being destroyed.
    stopTimer();
}

void PitchEditor::finishContainers()
{
    const auto& c = containers;

    // The radio containers in a later list pass through hideTitleOf again after they switch to
    // horizontal.
    forEach<UIContainer> (c, { 2, 31, 33, 35, 36, 32, 37, 38, 80, 91, 102, 113, 58, 59, 60, 64, 65, 133, 130, 124, 126, 125, 148, 145, 139, 141, 140, 154, 171 }, hideTitleOf);

    // One marker per part the MIDI plays; the modulation-wheel curve keeps one.
    forEach<SimpleCurveContainer> (c, { 33, 35, 36, 32, 37, 38 }, [] (auto& curve)
                                   { curve.view->markerCount = 11; });

    // Arrows are turned off both by flag and by hiding the two buttons, and then the list is laid
    // out again without them.
    forEach<DropdownListContainer> (c, { 47, 48, 3, 5, 23, 25, 11, 13, 7, 9, 27, 29, 15, 17, 19, 21, 134, 136, 149, 151, 158, 160, 202, 204, 57 }, [] (auto& list)
                                    {
                                        list.showArrows = false;
                                        list.previous.setVisible (false);
                                        list.next.setVisible (false);
                                        list.resized(); });

    forEach<RadioContainer> (c, { 81, 92, 103, 114, 66 }, [] (auto& radio)
                             {
                                 radio.horizontal = true;
                                 radio.resized();
                                 hideTitleOf (radio); });

    forEach<SliderContainer> (c, { 86, 97, 108, 119, 69 }, [] (auto& pan)
                              {
                                  pan.slider.setSliderStyle (juce::Slider::LinearHorizontal);
                                  pan.lookAndFeel.bipolar = true;
                                  pan.resized(); });

    forEach<SliderContainer> (c, { 155, 0 }, [] (auto& slider)
                              {
                                  slider.narrow = true;
                                  slider.resized(); });

    forEach<SimpleCurveContainer> (c, { 38, 37 }, [] (auto& curve)
                                   {
                                       curve.fixedBipolar = true;
                                       curve.view->needsRepaint = true;
                                       curve.view->bipolar = true; });

    forEach<BitFlagsGroupContainer> (c, { I::TuneCorrection }, [] (auto& group)
                                     {
                                         // Adds the ALL button only once; a second pass finds
                                         // extraContainer set and leaves the group as it is.
                                         if (group.extraContainer != nullptr)
                                             return;

                                         auto all = std::make_unique<SimpleButtonContainer> (nullptr, "ALL");
                                         all->insetLeft = all->insetRight = all->insetTop = all->insetBottom = false;
                                         all->resized();
                                         all->setAccentColour (group.accentColour);
                                         // The group, not the editor, handles the ALL click.
                                         all->buttonDelegate = &group;
                                         group.setExtraContainer (std::move (all));
                                         group.resized(); });

    forEach<RadioContainer> (c, { 130, 145 }, [] (auto& radio)
                             { radio.lookAndFeel.drawIcon = true; });

    // Order matters here. All eight meters go mono, unscaled and inverted, then the next call
    // turns the first five back to stereo with a level scale, so only 133, 148 and 154 stay mono.
    forEach<PeakMeterContainer> (c, { 80, 91, 102, 113, 65, 133, 148, 154 }, [] (auto& meter)
                                 {
                                     meter.view->stereo = false;
                                     meter.view->levelScale = false;
                                     meter.view->inverted = true; });

    forEach<PeakMeterContainer> (c, { 80, 91, 102, 113, 65 }, [] (auto& meter)
                                 {
                                     meter.view->stereo = true;
                                     meter.view->levelScale = true; });

    forEach<PeakMeterContainer> (c, { 133, 148 }, [] (auto& meter)
                                 { meter.view->bipolar = true; });

    forEach<UIContainer> (c, { 74 }, [] (auto& envelope)
                          {
                              envelope.showTitle = true;
                              envelope.titleLabel.setVisible (true);
                              envelope.resized(); });

    forEach<UIContainer> (c, { I::SequencerLoopMode }, [] (auto& loop)
                          {
                              // Only button containers have a look to change; any other type is
                              // left as it is.
                              if (auto* look = buttonLookOf (loop))
                                  look->squareShape = true; });

    forEach<UIContainer> (c, { I::SequencerGridSnap }, [] (auto& snap)
                          {
                              // No bottom inset, unlike RESET below, which is inset on all four
                              // sides.
                              snap.insetLeft = snap.insetRight = snap.insetTop = true;
                              snap.insetBottom = false;
                              snap.resized(); });

    forEach<UIContainer> (c, { I::SequencerReset }, [] (auto& reset)
                          {
                              reset.insetLeft = reset.insetRight = reset.insetTop = reset.insetBottom = true;
                              reset.resized(); });

    // Needs curveSequencer from the constructor's lookup, and does nothing when it is null.
    setUpCurveSequencer();

    for (auto& record : watched)
    {
        // Seeds each record with the current value and raises its flag, so the first timer tick
        // applies all four in array order even if no parameter ever changes.
        record.value.store (currentValueOf (record.parameterIndex), std::memory_order_relaxed);
        record.changed.store (true, std::memory_order_release);
    }

    forEach<LEDContainer> (c, { 64 }, [] (auto& leds)
                           { leds.allocateLeds(); });
}

float PitchEditor::currentValueOf (int parameterIndex) const
{
    // The tree's copy of a value trails the parameter until the tree's next flush.
    if (const auto* entry = processor.kernel->parameterList->getEntry (parameterIndex))
        if (const auto* value = processor.parameters.getRawParameterValue (entry->id))
            return value->load();

    // This fallback is used when the list has no entry for the index or the tree has no value
    // under its id.
    return processor.getParameterValue (parameterIndex);
}

void PitchEditor::setUpCurveSequencer()
{
    if (curveSequencer == nullptr)
        return;

    std::vector<GridLine> lines;

    for (int i = 0; i < gridLineCount; ++i)
        lines.emplace_back (static_cast<float> (i) / static_cast<float> (gridLineCount - 1), juce::String(), gridLineAlpha);

    curveSequencer->setGridLines (std::move (lines));
    curveSequencer->setCentreValues (centreValue, centreValue);

    // RESET clicks come back to buttonClicked on this editor.
    if (const auto found = containers.find (I::SequencerReset); found != containers.end())
        if (auto* reset = dynamic_cast<SimpleButtonContainer*> (found->second.get()))
            reset->buttonDelegate = this;

    // Without a feedback entry, no play position is bound.
    if (const auto* feedback = processor.kernel->parameterList->getEntry (I::SequencerFeedback))
        curveSequencer->bindPlayPosition (processor.parameters, *feedback);
}

void PitchEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The base class runs first, so the editor's rules see every change, watched or not.
    Editor::parameterChanged (parameterID, newValue);

    // Only the latest value survives: a second change before the tick overwrites the first. The
    // release store of the flag publishes the value stored before it to the timer's acquire
    // exchange.
    for (auto& record : watched)
        if (processor.isParameterAtIndex (parameterID, record.parameterIndex))
        {
            record.value.store (newValue, std::memory_order_relaxed);
            record.changed.store (true, std::memory_order_release);
            break;
        }
}

void PitchEditor::timerCallback()
{
    // The base timer work runs before the watched records are applied.
    MidiEditor::timerCallback();

    for (auto& record : watched)
        if (record.changed.exchange (false, std::memory_order_acquire))
            applyWatched (record, record.value.load (std::memory_order_relaxed));
}

void PitchEditor::applyWatched (const WatchedParameter& record, float value)
{
    // Nothing is applied without a sequencer. The flag has already been cleared, so the value is
    // dropped.
    if (curveSequencer == nullptr)
        return;

    auto& sequencer = *curveSequencer;

    switch (record.parameterIndex)
    {
        case I::SequencerLength:
            applyLength (roundedIn (value, 1, CurveSequencerContainer::maxSteps));
            break;

        case I::SequencerStepsPerBeat:
            // The value picks an entry of stepDivisions: 5.4 rounds to index 5, one step per beat.
            // Values past the end clamp to index 12, which is 32 steps per beat.
            sequencer.stepsPerBeat = stepDivisions[static_cast<size_t> (roundedIn (value, 0, static_cast<int> (stepDivisions.size()) - 1))];
            sequencer.colourStepsByBeat();
            sequencer.repaint();
            break;

        case I::SequencerRandomness:
        {
            // Converts percent to a fraction, so 25 gives 0.25 and a non-finite value gives 0.
            // Every step then shows the same range as the sequencer.
            const auto r = std::isfinite (value) ? value / 100.0f : 0.0f;
            sequencer.randomness = r;

            for (auto& step : sequencer.steps)
            {
                step->randomRange = r;
                step->repaint();
            }

            break;
        }

        case I::SequencerGridSnap:
            // The value is rounded, so 0.4 turns snapping off and 0.6 turns it on; NaN turns it
            // off.
            sequencer.grid->snapToLines = std::isfinite (value) && std::round (value) != 0.0f;
            break;

        default:
            break;
    }
}

// length comes from roundedIn as 1 to maxSteps. steps must hold at least that many entries,
// because they are indexed directly.
void PitchEditor::applyLength (int length)
{
    auto& sequencer = *curveSequencer;
    sequencer.stepCount = length;
    sequencer.grid->stepCount = length;
    sequencer.grid->repaint();

    // Each visible step ends where the next visible one starts; the last joins step 0.
    for (int j = 0; j < length; ++j)
    {
        // With length 4, j = 0 sets step 3's end to step 0's start, and j = 3 sets step 2's end to
        // step 3's start. Steps past length are not touched.
        const auto& step = *sequencer.steps[static_cast<size_t> (j)];
        auto& before = *sequencer.steps[static_cast<size_t> (j == 0 ? length - 1 : j - 1)];
        // When the next step's curve type is 3, the end is 1 rather than that step's start value.
        before.endValue = step.curveType.load() == 3 ? 1.0f : step.startValue.load();
        before.repaint();
    }

    // The layout runs last, after the counts and ends are set.
    sequencer.resized();
}

void PitchEditor::buttonClicked (SimpleButtonContainer*)
{
    if (curveSequencer == nullptr)
        return;

    // Every step, visible or not, goes to the grid's centre level.
    const auto level = curveSequencer->grid->centreValue;

    for (auto& step : curveSequencer->steps)
    {
        // startValue is set directly, so the display changes without waiting for the parameter's
        // callback.
        step->startValue.store (level);

        // The level maps into the step's range before conversion: with a range of −1 to 1 and a
        // level of 0.5, the value is 0.
        if (auto* parameter = step->valueParameter)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (step->rangeMin + (step->rangeMax - step->rangeMin) * level));
    }
}

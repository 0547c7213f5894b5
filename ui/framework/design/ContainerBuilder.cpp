/*
 * Turns a control kind, with its parameter, linked parameters, labels and values, into a newly
 * allocated container. The container is returned as a raw pointer that the caller takes over.
 * Kinds that need linked entries return null when too few are given; so does a waveform knob
 * without a style label, and so does NoControl. Entries are cast per kind: to Parameter for
 * editing controls, to ParameterUI for read-only displays, or passed on as ParameterBase. A failed
 * cast yields null, which is handed to the container as it is. For the double filter,
 * sortFilterRoles first splits the parameters into two role tables.
 */
#include "ui/framework/design/ContainerBuilder.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/ADSRContainer.h"
#include "ui/framework/containers/CurveSequencerContainer.h"
#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/containers/DoubleViewContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/containers/EffectViewContainers.h"
#include "ui/framework/containers/GroupContainers.h"
#include "ui/framework/containers/MutableContainer.h"
#include "ui/framework/containers/PhaserViewContainer.h"
#include "ui/framework/containers/SampleViewContainer.h"
#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/containers/TableWaveshaperViewContainer.h"
#include "ui/framework/containers/XYControlContainers.h"

namespace
{
Parameter* asParameter (ParameterBase* entry)
{
    // Gives null for display-only entries and for a null entry.
    return dynamic_cast<Parameter*> (entry);
}

ParameterUI* asDisplayEntry (ParameterBase* entry)
{
    return dynamic_cast<ParameterUI*> (entry);
}

// A null result keeps its place, so positions still match the order of the linked list.
std::vector<Parameter*> asParameters (const std::vector<ParameterBase*>& entries)
{
    std::vector<Parameter*> result;

    for (auto* e : entries)
        result.push_back (asParameter (e));

    return result;
}

// An index past the end gives null, so optional trailing links may be left out.
ParameterBase* linkedAt (const std::vector<ParameterBase*>& linked, size_t i)
{
    return i < linked.size() ? linked[i] : nullptr;
}

Parameter* linkedParameterAt (const std::vector<ParameterBase*>& linked, size_t i)
{
    return asParameter (linkedAt (linked, i));
}
} // namespace

std::pair<ContainerBuilder::FilterRoles, ContainerBuilder::FilterRoles> ContainerBuilder::sortFilterRoles (ParameterBase* parameter, const std::vector<ParameterBase*>& linked)
{
    // Value-initialised, so every role starts null in both tables.
    FilterRoles first{}, second{};
    // The main parameter goes first, so it claims the first filter's slot for its role.
    std::vector<ParameterBase*> entries{ parameter };
    entries.insert (entries.end(), linked.begin(), linked.end());

    for (auto* entry : entries)
    {
        auto* p = asParameter (entry);

        if (p == nullptr)
            continue;

        // -1 marks a parameter with no filter role; such parameters are skipped.
        auto role = -1;

        if (p->type == ParameterType::frequency)
            role = DoubleFilterView::frequencyRole;
        else if (p->type == ParameterType::level)
            role = p->id.find (resonanceMark) != std::string::npos ? DoubleFilterView::resonanceRole : DoubleFilterView::gainRole;
        else if (p->type == ParameterType::onOff)
            role = DoubleFilterView::onRole;

        if (role < 0)
            continue;

        // The first of a role takes the first filter; every later one the second.
        const auto r = static_cast<size_t> (role);

        // Two frequency parameters A and B give first = A and second = B. A third, C, would
        // overwrite B in second.
        if (first[r] == nullptr)
            first[r] = p;
        else
            second[r] = p;
    }

    return { first, second };
}

UIContainer* ContainerBuilder::build (ParameterBase* parameter,
                                      std::string name,
                                      ControlKind kind,
                                      std::vector<ParameterBase*> linked,
                                      std::vector<std::string> labels,
                                      std::vector<float> values)
{
    switch (kind)
    {
        case ControlKind::Slider:
            return new SliderContainer (asParameter (parameter), name, labels);

        case ControlKind::Knob:
        {
            auto* knob = new KnobContainer (asParameter (parameter), name, labels);

            // The first link, cast to a display entry, drives the knob's activity; a link that is
            // not a ParameterUI leaves it null.
            if (! linked.empty())
                knob->activitySource = asDisplayEntry (linked.front());

            return knob;
        }

        case ControlKind::WaveformKnob:
        {
            // The first label names the face style. The knob itself gets no labels, so any further
            // labels are dropped.
            if (labels.empty())
                return nullptr;

            auto* knob = new WaveformKnobContainer (asParameter (parameter), name, {});
            knob->lookAndFeel.faceStyle = labels.front();
            knob->lookAndFeel.drawFace = true;
            knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            return knob;
        }

        case ControlKind::OnOff:
            return new OnOffContainer (asParameter (parameter), name, labels);

        case ControlKind::OnOffGroup:
        {
            std::vector<Parameter*> parameters{ asParameter (parameter) };

            for (auto* p : asParameters (linked))
                parameters.push_back (p);

            return new OnOffGroupContainer (parameters, name, labels);
        }

        case ControlKind::BitFlagsGroup:
        {
            auto* p = asParameter (parameter);
            // A null parameter needs 0 bits, so any label list is accepted.
            const auto bits = p != nullptr ? BitFlagsGroupContainer::bitCountFor (p->maxValue) : 0;

            // Every bit needs a label; one too few rejects the control.
            if (labels.size() < static_cast<size_t> (bits))
                return nullptr;

            return new BitFlagsGroupContainer (p, name, labels);
        }

        case ControlKind::SimpleButton:
            return new SimpleButtonContainer (asParameter (parameter), name);

        case ControlKind::Radio:
            return new RadioContainer (asParameter (parameter), name, labels);

        case ControlKind::PeakMeter:
            return new PeakMeterContainer (asDisplayEntry (parameter), name);

        case ControlKind::LED:
            return new LEDContainer (asDisplayEntry (parameter), name);

        case ControlKind::DropdownList:
            return new DropdownListContainer (parameter, name, labels, values);

        case ControlKind::CurveSequencer:
            // The sequencer's own links must all be present; a shorter list builds nothing.
            if (linked.size() < minSequencerLinks)
                return nullptr;

            return new CurveSequencerContainer (asParameter (parameter), asParameters (linked), name);

        case ControlKind::ADSR:
            if (linked.size() < minEnvelopeLinks)
                return nullptr;

            return new ADSRContainer (asParameter (parameter), asParameters (linked), name);

        case ControlKind::SimpleCurve:
            // Both links are optional, and a missing one reaches the container as null.
            return new SimpleCurveContainer (asParameter (parameter), name, asDisplayEntry (linkedAt (linked, 0)), asParameter (linkedAt (linked, 1)));

        case ControlKind::XYControl:
            if (linked.empty())
                return nullptr;

            // The main parameter is the first axis and the first link is the second.
            return new XYControlContainer<XYControlView> (asParameter (parameter), asParameter (linked[0]), name);

        case ControlKind::XYMidi:
        {
            if (linked.empty())
                return nullptr;

            // The hold link is optional; without it the pad has no HOLD switch.
            auto* pad = new XYMidiContainer (asParameter (parameter), asParameter (linked[0]), asParameter (linkedAt (linked, 1)), name);
            pad->needsRefresh = true;
            return pad;
        }

        case ControlKind::PhaserView:
            if (linked.empty())
                return nullptr;

            return new PhaserViewContainer (parameter, asParameter (linked[0]), name);

        case ControlKind::Mutable:
        {
            std::vector<ParameterBase*> parameters{ parameter };
            // The main parameter and its links count together towards numLinked.
            parameters.insert (parameters.end(), linked.begin(), linked.end());

            if (parameters.size() < MutableContainer::numLinked)
                return nullptr;

            return new MutableContainer (parameters, name);
        }

        case ControlKind::DoubleSlider:
            if (linked.empty())
                return nullptr;

            return new DoubleSliderContainer (asParameter (parameter), asParameter (linked[0]), name, values);

        case ControlKind::KestrumXYControl:
        {
            if (linked.size() < 2)
                return nullptr;

            auto* pad = new KestrumXYControlContainer (asParameter (parameter), asParameter (linked[0]), name);

            // The hold range is copied only when the second link is a Parameter; otherwise
            // holdRange stays as the view set it.
            if (auto* hold = asParameter (linked[1]))
            {
                pad->view->holdRange.minValue = hold->minValue;
                pad->view->holdRange.maxValue = hold->maxValue;
                pad->view->holdRange.id = hold->id;
            }

            return pad;
        }

        case ControlKind::Filter:
            if (linked.empty())
                return nullptr;

            return new FilterContainer (asParameter (parameter), asParameter (linked[0]), name);

        case ControlKind::DoubleFilter:
        {
            // The main parameter and the links are sorted by role into the two filters.
            const auto [first, second] = sortFilterRoles (parameter, linked);
            return new DoubleFilterContainer (first, second, name);
        }

        case ControlKind::MultiOscilloscope:
            return new MultiOscilloscopeContainer (parameter, name);

        case ControlKind::SpallatorView:
            return new SpallatorViewContainer (parameter, name);

        case ControlKind::StepSequencer:
            // The row lays out its full count of steps.
            if (linked.size() + 1 < StepSequencerContainer::defaultVisibleSteps)
                return nullptr;

            return new StepSequencerContainer (asParameter (parameter), asParameters (linked), name);

        case ControlKind::WaveshaperView:
            // Exactly one link is rejected. With none, both extra parameters are null; with two or
            // more, the first two are used.
            if (linked.size() == 1)
                return nullptr;

            return new WaveshaperViewContainer (asParameter (parameter), linkedParameterAt (linked, 0), linkedParameterAt (linked, 1), name);

        case ControlKind::LumivexView:
            return new LumivexViewContainer (parameter, name);

        case ControlKind::WavetableView:
            if (linked.empty())
                return nullptr;

            return new WavetableViewContainer (asParameter (parameter), asParameter (linked[0]), name);

        case ControlKind::TableWaveshaperView:
            if (linked.size() < 2)
                return nullptr;

            return new TableWaveshaperViewContainer (asParameter (parameter), asParameter (linked[0]), asParameter (linked[1]), name);

        case ControlKind::CompressorView:
            if (linked.size() < 2)
                return nullptr;

            return new CompressorViewContainer (parameter, asParameter (linked[0]), asParameter (linked[1]), name);

        case ControlKind::MultibandCompressor:
            // Each band takes two links.
            if (linked.size() < 2 * MultibandCompressorContainer::bandCount)
                return nullptr;

            return new MultibandCompressorContainer (parameter, asParameters (linked), name);

        case ControlKind::DoubleCompressorView:
            return new DoubleCompressorViewContainer (parameter, name);

        case ControlKind::SampleView:
            if (linked.size() < SampleViewContainer::linkedCount)
                return nullptr;

            return new SampleViewContainer (parameter, asParameters (linked), name);

        // Falls through to the null return below: this kind builds no container.
        case ControlKind::NoControl:
            break;
    }

    return nullptr;
}

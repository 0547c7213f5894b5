#include "ui/framework/design/ContainerBuilder.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/ADSRContainer.h"
#include "ui/framework/containers/CurveSequencerContainer.h"
#include "ui/framework/containers/DisplayContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"
#include "ui/framework/containers/GroupContainers.h"
#include "ui/framework/containers/MutableContainer.h"
#include "ui/framework/containers/PhaserViewContainer.h"
#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/containers/XYControlContainers.h"

namespace
{
Parameter* asParameter (ParameterBase* entry)
{
    return dynamic_cast<Parameter*> (entry);
}

ParameterUI* asDisplayEntry (ParameterBase* entry)
{
    return dynamic_cast<ParameterUI*> (entry);
}

std::vector<Parameter*> asParameters (const std::vector<ParameterBase*>& entries)
{
    std::vector<Parameter*> result;

    for (auto* e : entries)
        result.push_back (asParameter (e));

    return result;
}

ParameterBase* linkedAt (const std::vector<ParameterBase*>& linked, size_t i)
{
    return i < linked.size() ? linked[i] : nullptr;
}
} // namespace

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

            if (! linked.empty())
                knob->activitySource = asDisplayEntry (linked.front());

            return knob;
        }

        case ControlKind::WaveformKnob:
        {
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
            const auto bits = p != nullptr ? BitFlagsGroupContainer::bitCountFor (p->maxValue) : 0;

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
            if (linked.size() < minSequencerLinks)
                return nullptr;

            return new CurveSequencerContainer (asParameter (parameter), asParameters (linked), name);

        case ControlKind::ADSR:
            if (linked.size() < minEnvelopeLinks)
                return nullptr;

            return new ADSRContainer (asParameter (parameter), asParameters (linked), name);

        case ControlKind::SimpleCurve:
            return new SimpleCurveContainer (asParameter (parameter), name, asDisplayEntry (linkedAt (linked, 0)), asParameter (linkedAt (linked, 1)));

        case ControlKind::XYControl:
            if (linked.empty())
                return nullptr;

            return new XYControlContainer<XYControlView> (asParameter (parameter), asParameter (linked[0]), name);

        case ControlKind::XYMidi:
        {
            if (linked.empty())
                return nullptr;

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
            parameters.insert (parameters.end(), linked.begin(), linked.end());

            if (parameters.size() < MutableContainer::numLinked)
                return nullptr;

            return new MutableContainer (parameters, name);
        }

        // The effect views' kinds come with their containers.
        case ControlKind::NoControl:
        case ControlKind::DoubleSlider:
        case ControlKind::KestrumXYControl:
        case ControlKind::Filter:
        case ControlKind::DoubleFilter:
        case ControlKind::MultiOscilloscope:
        case ControlKind::SpallatorView:
        case ControlKind::StepSequencer:
        case ControlKind::WaveshaperView:
        case ControlKind::LumivexView:
        case ControlKind::WavetableView:
        case ControlKind::TableWaveshaperView:
        case ControlKind::CompressorView:
        case ControlKind::MultibandCompressor:
        case ControlKind::DoubleCompressorView:
        case ControlKind::SampleView:
            break;
    }

    return nullptr;
}

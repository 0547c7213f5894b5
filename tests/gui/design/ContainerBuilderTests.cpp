/*
 * Tests ContainerBuilder, which turns one parameter entry, a control kind and optional linked
 * entries, labels and values into a UIContainer subclass, or into nothing. One test walks every
 * kind from -1 to 33 and checks the exact dynamic class made and the upper-cased name. The others
 * check settings the builder fills in itself, which linked entries a curve accepts in which slot,
 * and the least number of links or labels each demanding kind needs before it builds anything. The
 * fixture wraps each built container in a unique_ptr, so the test owns it.
 */
#include "../containers/ContainerTestSupport.h"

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
#include "ui/framework/design/ContainerBuilder.h"

#include <typeinfo>

namespace
{
// Five labels, one per bit of the correction flags; four labels make no BitFlagsGroupContainer,
// and six still build only five children.
const std::vector<std::string> correctionLabels{ "MIDI", "V1", "V2", "V3", "V4" };
} // namespace

class ContainerBuilderTest : public ContainerTest
{
protected:
    // Looks up each index in turn, so the result keeps the caller's order; position matters to the
    // builder, as the curve test shows when two links are swapped.
    static std::vector<ParameterBase*> entries (std::initializer_list<int> indices)
    {
        std::vector<ParameterBase*> result;

        for (const auto i : indices)
            result.push_back (entryAt (i));

        return result;
    }

    /** The sequencer's other 31 step entries, as the design links them; count limits them. */
    static std::vector<ParameterBase*> sequencerLinks (size_t count = 31)
    {
        std::vector<ParameterBase*> result;

        // Values come first: steps 2 to 16 at the value base plus 2, 4, ..., 30, then all 16
        // curves at the curve base plus 0 to 30. Count 15 keeps only the fifteen values, and count
        // 14 drops the last of them.
        for (int i = 1; i < 16; ++i)
            result.push_back (entryAt (ParameterIndex::SequencerStep01Value + 2 * i));

        for (int i = 0; i < 16; ++i)
            result.push_back (entryAt (ParameterIndex::SequencerStep01Curve + 2 * i));

        // The min keeps a count above 31 from growing the vector with null entries.
        result.resize (std::min (count, result.size()));
        return result;
    }

    // Every control is named "Control", and the int kind is cast without a range check, so
    // out-of-range kinds such as -1 and 33 reach the builder. Values default to empty because no
    // test here passes any.
    std::unique_ptr<UIContainer> build (int parameterIndex, int kind, std::vector<ParameterBase*> linked = {}, std::vector<std::string> labels = {}, std::vector<float> values = {})
    {
        // The builder's result is null when it makes nothing; the unique_ptr takes ownership of
        // whatever it returns.
        return std::unique_ptr<UIContainer> (builder.build (entryAt (parameterIndex), "Control", static_cast<ControlKind> (kind), std::move (linked), std::move (labels), std::move (values)));
    }

    ContainerBuilder builder;
};

TEST_F (ContainerBuilderTest, EveryKindMakesItsClassOrNothing)
{
    struct Case
    {
        int kind;
        int index;
        std::vector<ParameterBase*> linked;
        std::vector<std::string> labels;
        const std::type_info* made; // null: no container
    };

    // Four envelope links: decay, sustain, release and velocity. The minimum test shows that three
    // already suffice.
    const auto envelopeLinks = entries ({ ParameterIndex::MidiDecay, ParameterIndex::MidiSustain, ParameterIndex::MidiRelease, ParameterIndex::MidiVelocity });
    // Every kind from 0 to 32 has a case here, so only -1 and 33 fall to the default and must
    // build nothing.
    const std::vector<Case> cases{
        { 0, ParameterIndex::OutputGain, {}, {}, &typeid (SliderContainer) },
        { 2, ParameterIndex::DryWet, {}, {}, &typeid (KnobContainer) },
        { 3, ParameterIndex::Lfo1Waveform, {}, { "waveform" }, &typeid (WaveformKnobContainer) },
        { 4, ParameterIndex::ArpState, {}, {}, &typeid (OnOffContainer) },
        { 5, ParameterIndex::ArpState, entries ({ ParameterIndex::ArpReverse }), {}, &typeid (OnOffGroupContainer) },
        { 6, ParameterIndex::TuneCorrection, {}, correctionLabels, &typeid (BitFlagsGroupContainer) },
        { 7, ParameterIndex::ArpState, {}, {}, &typeid (SimpleButtonContainer) },
        { 8, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet }), {}, &typeid (XYControlContainer<XYControlView>) },
        { 10, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet, ParameterIndex::ArpState }), {}, &typeid (XYMidiContainer) },
        { 13, ParameterIndex::ArpSyncMode, {}, {}, &typeid (RadioContainer) },
        { 14, ParameterIndex::MidiMeter, {}, {}, &typeid (PeakMeterContainer) },
        { 15, ParameterIndex::MidiLEDs, {}, {}, &typeid (LEDContainer) },
        { 16, ParameterIndex::Scale, {}, {}, &typeid (DropdownListContainer) },
        { 20, ParameterIndex::SequencerStep01Value, sequencerLinks(), {}, &typeid (CurveSequencerContainer) },
        { 22, ParameterIndex::OutputGain, entries ({ ParameterIndex::MidiFilter }), {}, &typeid (PhaserViewContainer) },
        { 23, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet, ParameterIndex::MidiFilter }), {}, &typeid (MutableContainer) },
        { 24, ParameterIndex::MidiAttack, envelopeLinks, {}, &typeid (ADSRContainer) },
        { 28, ParameterIndex::SlideCurve, {}, {}, &typeid (SimpleCurveContainer) },
        { 1, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet }), {}, &typeid (DoubleSliderContainer) },
        { 9, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet, ParameterIndex::ArpState }), {}, &typeid (KestrumXYControlContainer) },
        { 11, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet }), {}, &typeid (FilterContainer) },
        { 12, ParameterIndex::OutputGain, {}, {}, &typeid (DoubleFilterContainer) },
        { 17, ParameterIndex::MidiMeter, {}, {}, &typeid (MultiOscilloscopeContainer) },
        { 18, ParameterIndex::MidiMeter, {}, {}, &typeid (SpallatorViewContainer) },
        { 19, ParameterIndex::SequencerStep01Value, sequencerLinks (15), {}, &typeid (StepSequencerContainer) },
        { 21, ParameterIndex::OutputGain, {}, {}, &typeid (WaveshaperViewContainer) },
        { 25, ParameterIndex::MidiMeter, {}, {}, &typeid (LumivexViewContainer) },
        { 26, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet }), {}, &typeid (WavetableViewContainer) },
        { 27, ParameterIndex::OutputGain, entries ({ ParameterIndex::DryWet, ParameterIndex::ArpState }), {}, &typeid (TableWaveshaperViewContainer) },
        { 29, ParameterIndex::MidiMeter, entries ({ ParameterIndex::OutputGain, ParameterIndex::DryWet }), {}, &typeid (CompressorViewContainer) },
        { 30, ParameterIndex::MidiMeter, sequencerLinks (6), {}, &typeid (MultibandCompressorContainer) },
        { 31, ParameterIndex::MidiMeter, {}, {}, &typeid (DoubleCompressorViewContainer) },
        { 32, ParameterIndex::MidiMeter, sequencerLinks (8), {}, &typeid (SampleViewContainer) },
    };

    // Starts one below the first kind and ends one above the last, so both edges of the range are
    // shown to build nothing.
    for (int kind = -1; kind <= 33; ++kind)
    {
        const auto found = std::find_if (cases.begin(), cases.end(), [kind] (const Case& c)
                                         { return c.kind == kind; });
        // Kinds without a container get everything a container could want, so only the kind
        // decides.
        const auto c = found != cases.end() ? *found : Case{ kind, ParameterIndex::OutputGain, sequencerLinks(), correctionLabels, nullptr };
        const auto container = build (c.index, c.kind, c.linked, c.labels);

        if (c.made == nullptr)
        {
            EXPECT_EQ (container, nullptr) << "kind " << kind;
            continue;
        }

        ASSERT_NE (container, nullptr) << "kind " << kind;
        // typeid on the dereferenced polymorphic container gives its dynamic type, so a subclass
        // of the expected class also fails. The message prints the class actually made.
        EXPECT_TRUE (typeid (*container) == *c.made) << "kind " << kind << " made " << typeid (*container).name();
        // The name passed as "Control" is expected back upper-cased.
        EXPECT_EQ (container->name, "CONTROL") << "kind " << kind;
    }
}

TEST_F (ContainerBuilderTest, TheBuilderMakesItsOwnSettings)
{
    // The EnvelopeMeter link becomes the knob's activity source. A dynamic_cast to a reference
    // throws if the class is wrong, which fails the test.
    auto knob = build (ParameterIndex::DryWet, 2, entries ({ ParameterIndex::EnvelopeMeter }));
    EXPECT_EQ (dynamic_cast<KnobContainer&> (*knob).activitySource, entryAt (ParameterIndex::EnvelopeMeter));
    // A host parameter is no activity source.
    auto plainKnob = build (ParameterIndex::DryWet, 2, entries ({ ParameterIndex::OutputGain }));
    EXPECT_EQ (dynamic_cast<KnobContainer&> (*plainKnob).activitySource, nullptr);

    // The first label names the face style; the knob also draws its face and turns by rotary
    // horizontal-vertical drag.
    auto wave = build (ParameterIndex::Lfo1Waveform, 3, {}, { "waveform" });
    auto& w = dynamic_cast<WaveformKnobContainer&> (*wave);
    EXPECT_EQ (w.lookAndFeel.faceStyle, "waveform");
    EXPECT_TRUE (w.lookAndFeel.drawFace);
    EXPECT_EQ (w.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // Meters are marked for refresh, keep their entry as their parameter, and hold their view as a
    // child component.
    auto meter = build (ParameterIndex::MidiMeter, 14);
    EXPECT_TRUE (meter->needsRefresh);
    EXPECT_EQ (meter->parameter, entryAt (ParameterIndex::MidiMeter));
    EXPECT_EQ (dynamic_cast<PeakMeterContainer&> (*meter).view->getParentComponent(), meter.get());

    // A host parameter where a display-only entry belongs builds a meter without one.
    auto hostMeter = build (ParameterIndex::OutputGain, 14);
    ASSERT_NE (hostMeter, nullptr);
    EXPECT_EQ (hostMeter->parameter, nullptr);

    // A new LED container reports a count of one before any allocateLeds call.
    auto led = build (ParameterIndex::MidiLEDs, 15);
    EXPECT_TRUE (led->needsRefresh);
    EXPECT_EQ (dynamic_cast<LEDContainer&> (*led).view->getLedCount(), 1);
}

TEST_F (ContainerBuilderTest, ACurvePassesNullForTheLinksItIsNotGiven)
{
    struct Case
    {
        std::vector<ParameterBase*> linked;
        bool secondary;
        bool modeSwitch;
    };

    // Traced case by case: no links give neither source, and SlideFeedback alone fills the
    // secondary source. Adding SlideMode second also fills the mode switch. The reversed pair
    // fills neither, so each slot takes its link by position and rejects an entry of the wrong
    // sort.
    for (const auto& c : { Case{ {}, false, false }, Case{ entries ({ ParameterIndex::SlideFeedback }), true, false }, Case{ entries ({ ParameterIndex::SlideFeedback, ParameterIndex::SlideMode }), true, true },
                           // A host parameter is not a read-out entry, and a read-out entry is no mode.
                           Case{ entries ({ ParameterIndex::SlideMode, ParameterIndex::SlideFeedback }), false, false } })
    {
        auto container = build (ParameterIndex::SlideCurve, 28, c.linked);
        auto& curve = dynamic_cast<SimpleCurveContainer&> (*container);
        EXPECT_EQ (curve.secondarySource != nullptr, c.secondary) << c.linked.size();
        EXPECT_EQ (curve.modeSwitch != nullptr, c.modeSwitch) << c.linked.size();
    }
}

TEST_F (ContainerBuilderTest, ABrokenMinimumMakesNothing)
{
    // Three links, one fewer than the full envelope, are the least an ADSRContainer accepts.
    const auto envelopeLinks = entries ({ ParameterIndex::MidiDecay, ParameterIndex::MidiSustain, ParameterIndex::MidiRelease });

    struct Case
    {
        const char* what;
        int kind;
        int index;
        std::vector<ParameterBase*> linked;
        std::vector<std::string> labels;
        bool made;
    };

    // Each pair brackets a threshold: a waveform knob needs a label, bit flags need at least five
    // labels, a curve sequencer needs at least fifteen links and an ADSR at least three.
    const std::vector<Case> cases{
        { "face without label", 3, ParameterIndex::Lfo1Waveform, {}, {}, false },
        { "four labels for five bits", 6, ParameterIndex::TuneCorrection, {}, { "MIDI", "V1", "V2", "V3" }, false },
        { "six labels for five bits", 6, ParameterIndex::TuneCorrection, {}, { "MIDI", "V1", "V2", "V3", "V4", "V5" }, true },
        { "14 linked steps", 20, ParameterIndex::SequencerStep01Value, sequencerLinks (14), {}, false },
        { "15 linked steps", 20, ParameterIndex::SequencerStep01Value, sequencerLinks (15), {}, true },
        { "two linked envelope stages", 24, ParameterIndex::MidiAttack, { envelopeLinks[0], envelopeLinks[1] }, {}, false },
        { "three linked envelope stages", 24, ParameterIndex::MidiAttack, envelopeLinks, {}, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (build (c.index, c.kind, c.linked, c.labels) != nullptr, c.made) << c.what;

    // Fifteen linked values make steps without curves.
    auto values = build (ParameterIndex::SequencerStep01Value, 20, sequencerLinks (15));
    // The fifteen-link minimum holds only step values, and the container still builds, with a step
    // height of 1.0.
    EXPECT_FLOAT_EQ (dynamic_cast<CurveSequencerContainer&> (*values).stepHeight, 1.0f);
    auto bits = build (ParameterIndex::TuneCorrection, 6, {}, { "MIDI", "V1", "V2", "V3", "V4", "V5" });
    // The sixth label is ignored: five children, one per bit.
    EXPECT_EQ (dynamic_cast<BitFlagsGroupContainer&> (*bits).children.size(), 5u);
}

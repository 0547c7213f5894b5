#include "PeripheryTestSupport.h"

#include "ui/framework/containers/DoubleViewContainers.h"
#include "ui/framework/containers/EffectViewContainers.h"
#include "ui/framework/containers/SampleViewContainer.h"
#include "ui/framework/containers/TableWaveshaperViewContainer.h"
#include "ui/framework/containers/XYControlContainers.h"
#include "ui/framework/design/ContainerBuilder.h"

#include <cmath>
#include <functional>
#include <thread>

using K = EffectViewKernel;

namespace
{
std::vector<int> range (int first, int count)
{
    std::vector<int> result;

    for (int i = 0; i < count; ++i)
        result.push_back (first + i);

    return result;
}

/** One design entry of each effect kind, with the fewest linked parameters it takes and a
    check that the container made is the right one. */
struct KindCase
{
    ControlKind kind;
    int index;
    std::vector<int> linked;
    size_t minimum;
    std::function<bool (UIContainer*)> isRightType;
};

template <typename T>
std::function<bool (UIContainer*)> isA()
{
    return [] (UIContainer* c)
    { return dynamic_cast<T*> (c) != nullptr; };
}

std::vector<KindCase> effectKinds()
{
    return {
        { ControlKind::DoubleSlider, K::cutoff, { K::lowCut }, 1, isA<DoubleSliderContainer>() },
        { ControlKind::KestrumXYControl, K::depth, { K::cutoffRes, K::holdLevel }, 2, isA<KestrumXYControlContainer>() },
        { ControlKind::Filter, K::cutoff, { K::cutoffRes }, 1, isA<FilterContainer>() },
        { ControlKind::DoubleFilter, K::cutoff, { K::cutoffRes, K::cutoffOn, K::lowCut, K::lowCutRes, K::lowCutOn }, 0, isA<DoubleFilterContainer>() },
        { ControlKind::MultiOscilloscope, K::readout2, {}, 0, isA<MultiOscilloscopeContainer>() },
        { ControlKind::SpallatorView, K::readout2, {}, 0, isA<SpallatorViewContainer>() },
        { ControlKind::StepSequencer, K::firstStep, range (K::firstStep + 1, K::stepCount - 1), 15, isA<StepSequencerContainer>() },
        { ControlKind::WaveshaperView, K::depth, { K::cutoffRes, K::lowCutRes }, 2, isA<WaveshaperViewContainer>() },
        { ControlKind::LumivexView, K::readout4, {}, 0, isA<LumivexViewContainer>() },
        { ControlKind::WavetableView, K::depth, { K::cutoffRes }, 1, isA<WavetableViewContainer>() },
        { ControlKind::TableWaveshaperView, K::depth, { K::cutoffRes, K::sampleSwitch }, 2, isA<TableWaveshaperViewContainer>() },
        { ControlKind::CompressorView, K::readout5, { K::depth, K::cutoffRes }, 2, isA<CompressorViewContainer>() },
        { ControlKind::MultibandCompressor, K::readout6, range (K::firstThreshold, K::thresholdCount), 6, isA<MultibandCompressorContainer>() },
        { ControlKind::DoubleCompressorView, K::readout2, {}, 0, isA<DoubleCompressorViewContainer>() },
        { ControlKind::SampleView, K::readout2, range (K::sampleReverse, 8), 8, isA<SampleViewContainer>() },
    };
}

ControlDescriptor descriptorFor (const KindCase& c, size_t linkedCount)
{
    const std::vector<int> linked (c.linked.begin(), c.linked.begin() + static_cast<std::ptrdiff_t> (linkedCount));
    return ControlDescriptor ("Effect", c.kind, linked, {}, {}, {});
}
} // namespace

//==============================================================================
class EffectBuilderTest : public EffectViewTest
{
};

// Each kind is made, as its own container, from its fewest linked parameters; one fewer
// makes none, where its container would read past the list.
TEST_F (EffectBuilderTest, BuildsEachEffectKindFromItsMinimum)
{
    ContainerBuilder builder;

    for (const auto& c : effectKinds())
    {
        std::unique_ptr<UIContainer> made (buildEntry (builder, c.index, descriptorFor (c, c.minimum)));
        ASSERT_NE (made, nullptr) << static_cast<int> (c.kind);
        EXPECT_TRUE (c.isRightType (made.get())) << static_cast<int> (c.kind);
        made->setSize (200, 120);
        made->attach (tree());
        tick (*made);

        if (c.minimum > 0)
        {
            EXPECT_EQ (std::unique_ptr<UIContainer> (buildEntry (builder, c.index, descriptorFor (c, c.minimum - 1))), nullptr) << static_cast<int> (c.kind);
        }
    }
}

// A waveshaper takes none or at least two linked parameters; one alone is a design error.
TEST_F (EffectBuilderTest, WaveshaperTakesNoneOrTwoLinked)
{
    ContainerBuilder builder;
    const std::vector<std::pair<std::vector<int>, bool>> cases{ { {}, true }, { { K::cutoffRes }, false }, { { K::cutoffRes, K::lowCutRes }, true } };

    for (const auto& [linked, made] : cases)
    {
        std::unique_ptr<UIContainer> c (buildEntry (builder, K::depth, ControlDescriptor ("Shaper", ControlKind::WaveshaperView, linked, {}, {}, {})));
        EXPECT_EQ (c != nullptr, made) << linked.size();
    }
}

// The double filter's roles come from the parameters' types: the first of each fills the
// first filter, later ones the second, the last of them winning; other entries are skipped.
TEST_F (EffectBuilderTest, DoubleFilterSortsItsParametersByRole)
{
    auto [first, second] = ContainerBuilder::sortFilterRoles (entryAt (K::cutoff), entriesAt ({ K::readout2, K::cutoffRes, K::depth, K::cutoffGain, K::cutoffOn, K::lowCut, K::lowCutRes, K::lowCutGain, K::lowCutOn }));
    EXPECT_EQ (first, (ContainerBuilder::FilterRoles{ parameterAt (K::cutoff), parameterAt (K::cutoffRes), parameterAt (K::cutoffGain), parameterAt (K::cutoffOn) }));
    EXPECT_EQ (second, (ContainerBuilder::FilterRoles{ parameterAt (K::lowCut), parameterAt (K::lowCutRes), parameterAt (K::lowCutGain), parameterAt (K::lowCutOn) }));

    std::tie (first, second) = ContainerBuilder::sortFilterRoles (entryAt (K::cutoff), entriesAt ({ K::cutoffRes, K::lowCut, K::lowCutRes, K::thirdFrequency, K::thirdRes }));
    EXPECT_EQ (first[0], parameterAt (K::cutoff));
    EXPECT_EQ (second[0], parameterAt (K::thirdFrequency));
    EXPECT_EQ (second[1], parameterAt (K::thirdRes));
    EXPECT_EQ (second[2], nullptr);
    EXPECT_EQ (first[3], nullptr);
}

// The builder gives the Kestrum pad its third parameter, which only marks a repaint.
TEST_F (EffectBuilderTest, KestrumThirdParameterOnlyMarksARepaint)
{
    ContainerBuilder builder;
    auto* built = buildEntry (builder, K::depth, ControlDescriptor ("Kestrum", ControlKind::KestrumXYControl, { K::cutoffRes, K::holdLevel }, {}, {}, {}));
    auto& pad = place (std::unique_ptr<KestrumXYControlContainer> (dynamic_cast<KestrumXYControlContainer*> (built)), 160, 160);
    EXPECT_EQ (pad.view->holdRange.id, "HoldLevel");
    EXPECT_EQ (pad.view->holdParameter, &hostParameter ("HoldLevel"));

    const auto x = pad.view->x;
    const auto y = pad.view->y;
    pad.view->needsRepaint = false;
    std::thread host ([]
                      { setValue ("HoldLevel", 0.7f); });
    host.join();
    EXPECT_TRUE (pad.view->needsRepaint);
    EXPECT_EQ (pad.view->x, x);
    EXPECT_EQ (pad.view->y, y);
}

//==============================================================================
class DoubleContainerTest : public EffectViewTest
{
protected:
    using Roles = DoubleFilterView::Group;

    DoubleFilterContainer& placeFilter (const Roles& first, const Roles& second)
    {
        return place (std::make_unique<DoubleFilterContainer> (first, second, "Filters"), 240, 140);
    }
};

// The first filter's handle and switch take the lighter shade, the second's the darker.
TEST_F (DoubleContainerTest, AccentGivesDarkAndLightShades)
{
    auto& f = placeFilter ({ parameterAt (K::cutoff), parameterAt (K::cutoffRes), nullptr, parameterAt (K::cutoffOn) },
                           { parameterAt (K::lowCut), parameterAt (K::lowCutRes), nullptr, parameterAt (K::lowCutOn) });
    f.setAccentColour (0xffffa600);
    f.setAccentColour (0xff00b8f8);
    EXPECT_EQ (f.view->handleColour2, juce::Colour (0xff0099ce));
    EXPECT_EQ (f.view->handleColour1, juce::Colour (0xff2ac3f9));
    EXPECT_EQ (f.view->toggle1->accentColour, 0xff2ac3f9u);
    EXPECT_EQ (f.view->toggle2->accentColour, 0xff0099ceu);
    EXPECT_EQ (f.view->colour, juce::Colour (0xff00b8f8));
}

// Without gains a filter pair hears six parameters and keeps four read-outs; a single
// switch attaches without reaching for the absent one.
TEST_F (DoubleContainerTest, BindsOnlyThePresentParameters)
{
    struct Case
    {
        Roles first, second;
        int listeners;
        bool secondSwitch;
    };
    const std::vector<Case> cases{
        { { parameterAt (K::cutoff), parameterAt (K::cutoffRes), nullptr, parameterAt (K::cutoffOn) }, { parameterAt (K::lowCut), parameterAt (K::lowCutRes), nullptr, parameterAt (K::lowCutOn) }, 6, true },
        { { parameterAt (K::cutoff), parameterAt (K::cutoffRes), nullptr, parameterAt (K::cutoffOn) }, { parameterAt (K::lowCut), parameterAt (K::lowCutRes), nullptr, nullptr }, 5, false },
    };

    for (const auto& c : cases)
    {
        auto& f = placeFilter (c.first, c.second);
        EXPECT_EQ (f.listenerCount, c.listeners);
        EXPECT_EQ (std::count_if (f.view->modulationSources.begin(), f.view->modulationSources.end(), [] (auto* p)
                                  { return p != nullptr; }),
                   4);
        EXPECT_EQ (f.view->modulationSources[2], nullptr);
        EXPECT_EQ (f.view->modulationSources[5], nullptr);
        EXPECT_TRUE (f.view->on1);
        EXPECT_EQ (f.view->on2, c.secondSwitch);
        EXPECT_EQ (f.view->toggle2 != nullptr, c.secondSwitch);
    }
}

// A right click offers the second filter's frequency first, then the first's.
TEST_F (DoubleContainerTest, RightClickOffersBothFrequencies)
{
    auto& f = placeFilter ({ parameterAt (K::cutoff), parameterAt (K::cutoffRes), nullptr, nullptr }, { parameterAt (K::lowCut), parameterAt (K::lowCutRes), nullptr, nullptr });
    RecordingDelegate delegate;
    f.delegate = &delegate;
    f.mouseDown (mouseAt (f, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (delegate.last.size(), 2u);
    EXPECT_EQ (delegate.last[0].displayName, "LOW CUT");
    EXPECT_EQ (delegate.last[1].parameter, parameterAt (K::cutoff));
}

// A thumb at its parameter's minimum sits at the scale's start; host changes from another
// thread move the thumbs at the next refresh.
TEST_F (DoubleContainerTest, SliderThumbsFollowTheHost)
{
    setValue ("Cutoff", 20.0f);
    auto& s = place (std::make_unique<DoubleSliderContainer> (parameterAt (K::cutoff), parameterAt (K::lowCut), "Band", std::vector<float>{ 1.0f }), 240, 80);
    EXPECT_EQ (s.view->lowPosition.load(), 0.0f);
    EXPECT_EQ (s.view->values, std::vector<float>{ 1.0f });

    std::thread host ([]
                      { setValue ("LowCut", 20000.0f); });
    host.join();
    EXPECT_NEAR (s.view->highPosition.load(), 1.0f, 1.0e-4f);
    EXPECT_TRUE (s.view->needsRepaint.load());
    tick (s);
    EXPECT_FALSE (s.view->needsRepaint.load());
}

// The double compressor shows its index's level read-out; its level band follows the
// container's third flag.
TEST_F (DoubleContainerTest, CompressorTakesTheLevelReadOut)
{
    ContainerBuilder builder;
    auto* built = buildEntry (builder, K::readout2, ControlDescriptor ("Double", ControlKind::DoubleCompressorView, {}, {}, {}, {}));
    auto& c = place (std::unique_ptr<DoubleCompressorViewContainer> (dynamic_cast<DoubleCompressorViewContainer*> (built)), 160, 160);
    EXPECT_TRUE (c.firstFlag);
    EXPECT_FALSE (c.secondFlag);
    EXPECT_EQ (c.window->showLevel, &c.levelShown);
    EXPECT_EQ (c.window->levelSource, &readOutAt (K::readout2, 0));

    readOutAt (K::readout2, 0) = -12.0f;
    tick (c);
    EXPECT_EQ (c.window->level, -12.0f);
    readOutAt (K::readout2, 0) = 0.0f;
}

//==============================================================================
class PadContainerTest : public EffectViewTest
{
};

// The filter pad writes its cutoff pitch-linearly, as its view maps it: the centre is the
// geometric mean of the range, not the arithmetic one.
TEST_F (PadContainerTest, FilterPadWritesThroughItsViewsMapping)
{
    auto& pad = place (std::make_unique<FilterContainer> (parameterAt (K::cutoff), parameterAt (K::cutoffRes), "Filter"), 200, 200);
    auto& view = *pad.view;
    view.mouseDown (mouseAt (view, { view.getWidth() * 0.5f, view.getHeight() * 0.5f }));
    view.mouseUp (mouseAt (view, { view.getWidth() * 0.5f, view.getHeight() * 0.5f }));
    EXPECT_NEAR (valueOf ("Cutoff"), std::sqrt (20.0f * 20000.0f), 15.0f);
    EXPECT_NEAR (valueOf ("CutoffRes"), 0.0f, 1.0f);
}

//==============================================================================
class SampleContainerTest : public EffectViewTest
{
protected:
    SampleViewContainer& placeSample()
    {
        std::vector<Parameter*> linked;

        for (int i = 0; i < 8; ++i)
            linked.push_back (parameterAt (K::sampleReverse + i));

        return place (std::make_unique<SampleViewContainer> (entryAt (K::readout2), linked, "Sample"), 300, 120);
    }
};

// A display gain in dB reaches every waveform as a factor at the next tick; of two changes
// between ticks the later applies.
TEST_F (SampleContainerTest, GainReachesEveryWaveformAtTheNextTick)
{
    auto& s = placeSample();
    EXPECT_EQ (s.chooserFolder, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));

    std::thread host ([]
                      { setValue ("SampleGain", -6.0f); });
    host.join();

    for (auto& w : s.view->window->waveforms)
        EXPECT_EQ (w->gain, 1.0f);

    tick (s);

    for (auto& w : s.view->window->waveforms)
        EXPECT_NEAR (w->gain, 0.5011872f, 1.0e-6f);

    setValue ("SampleGain", -12.0f);
    setValue ("SampleGain", -20.0f);
    tick (s);

    for (auto& w : s.view->window->waveforms)
        EXPECT_NEAR (w->gain, 0.1f, 1.0e-6f);
}

// The third cursor and its region show only with the switch on and mode not 2; the region
// takes the amount in mode 0 only.
TEST_F (SampleContainerTest, ModeAndSwitchDecideTheThirdCursor)
{
    auto& s = placeSample();
    auto& control = *s.view->window->controlView;
    setValue ("SampleAmount", 40.0f);

    struct Case
    {
        float mode, on;
        bool shown;
        float taper;
    };

    for (const auto& c : { Case{ 2.0f, 1.0f, false, 0.0f }, Case{ 0.0f, 1.0f, true, 0.4f }, Case{ 1.0f, 1.0f, true, 0.0f }, Case{ 0.0f, 0.0f, false, 0.4f } })
    {
        setValue ("SampleMode", c.mode);
        setValue ("SampleSwitch", c.on);
        tick (s);
        EXPECT_EQ (control.regionShown, c.shown) << c.mode << " " << c.on;
        EXPECT_EQ (control.cursors[2]->isVisible(), c.shown) << c.mode << " " << c.on;
        EXPECT_NEAR (control.regionTaper, c.taper, 1.0e-6f) << c.mode << " " << c.on;
    }
}

// Dragging a cursor writes its parameter in percent.
TEST_F (SampleContainerTest, CursorDragWritesItsParameter)
{
    auto& s = placeSample();
    s.view->window->controlView->cursorMoved (1, 0.25f);
    EXPECT_NEAR (valueOf ("Cursor2"), 25.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("Cursor1"), 0.0f, 1.0e-3f);
    tick (s);
}

//==============================================================================
class EffectContainerTest : public EffectViewTest
{
};

// The tuner names the nearest note with its deviation and the frequency; no frequency,
// a vanishing one or a non-finite one gives the lowest name without fault.
TEST_F (EffectContainerTest, TunerReadsNoteDeviationAndFrequency)
{
    EXPECT_EQ (LumivexViewContainer::readoutText (445.0f), "A4\n+0.20\n445.0Hz");
    EXPECT_EQ (LumivexViewContainer::readoutText (0.0f), "C-126\n0.00\n0.0Hz");
    EXPECT_EQ (LumivexViewContainer::readoutText (std::nanf ("")), "C-126\n0.00\n0.0Hz");
    EXPECT_EQ (LumivexViewContainer::readoutText (1.0e-30f), "E-103\n-0.27\n0.0Hz");
    EXPECT_EQ (LumivexViewContainer::readoutText (439.99f), "A4\n0.00\n440.0Hz");
    EXPECT_EQ (LumivexViewContainer::noteName (60), "C4");
    EXPECT_EQ (LumivexViewContainer::noteName (0), "C-1");
    EXPECT_EQ (LumivexViewContainer::noteName (-241), "B-21");

    auto& t = place (std::make_unique<LumivexViewContainer> (entryAt (K::readout4), "Tuner"), 320, 160);
    readOutAt (K::readout4, 0) = 0.25f;
    readOutAt (K::readout4, 1) = 0.75f;
    readOutAt (K::readout4, 2) = 445.0f;
    readOutAt (K::readout4, 3) = 0.0f;
    tick (t);
    EXPECT_EQ (t.labels[0].getText(), "A4\n+0.20\n445.0Hz");
    EXPECT_EQ (t.labels[1].getText(), "C-126\n0.00\n0.0Hz");
    EXPECT_EQ (t.wings[0]->phase, 0.25f);
    EXPECT_EQ (t.wings[1]->phase, 0.25f);
    EXPECT_EQ (t.wings[2]->phase, 0.75f);
    EXPECT_EQ (t.wings[3]->phase, 0.75f);
    EXPECT_EQ (t.wings[1]->getBounds(), juce::Rectangle<int> (160, 0, 60, 160));

    // Four read-outs are what it needs; fewer feed nothing.
    auto& none = place (std::make_unique<LumivexViewContainer> (entryAt (K::readout2), "Tuner"), 320, 160);
    EXPECT_EQ (none.readouts, nullptr);
    for (size_t k = 0; k < 4; ++k)
        readOutAt (K::readout4, k) = 0.0f;
}

// Clicking the wavetable's toggle off shows "2D" and a flat window.
TEST_F (EffectContainerTest, WavetableToggleSwitchesTo2D)
{
    auto& w = place (std::make_unique<WavetableViewContainer> (parameterAt (K::depth), parameterAt (K::cutoffRes), "Table"), 300, 200);
    EXPECT_TRUE (w.window->threeD);
    EXPECT_TRUE (w.toggle.getToggleState());
    w.toggle.triggerClick();
    deliverPendingMessages();
    tick (w);
    EXPECT_FALSE (w.toggle.getToggleState());
    EXPECT_FALSE (w.window->threeD);
    EXPECT_EQ (w.toggleLook.offText, "2D");
    EXPECT_EQ (w.window->verticalParameter, &hostParameter ("Depth"));
    EXPECT_TRUE (writeSurfacePng (w, "WavetableViewContainer2D.png"));
}

// A compressor with fewer than five read-outs feeds its window nothing, and a full one
// feeds all five.
TEST_F (EffectContainerTest, CompressorTakesFiveReadOutsOrNone)
{
    auto& without = place (std::make_unique<CompressorViewContainer> (entryAt (K::readout4), parameterAt (K::depth), parameterAt (K::cutoffRes), "Comp"), 160, 160);
    readOutAt (K::readout4, 0) = -30.0f;
    tick (without);
    EXPECT_EQ (without.window->liveValues[0], nullptr);
    EXPECT_EQ (without.window->threshold, 0.0f);
    readOutAt (K::readout4, 0) = 0.0f;

    auto& with = place (std::make_unique<CompressorViewContainer> (entryAt (K::readout5), parameterAt (K::depth), parameterAt (K::cutoffRes), "Comp"), 160, 160);
    readOutAt (K::readout5, 0) = -30.0f;
    readOutAt (K::readout5, 4) = 3.0f;
    tick (with);
    EXPECT_EQ (with.window->threshold, -30.0f);
    EXPECT_EQ (with.window->makeupGain, 3.0f);
    EXPECT_EQ (with.window->secondParameter, &hostParameter ("CutoffRes"));
    readOutAt (K::readout5, 0) = 0.0f;
    readOutAt (K::readout5, 4) = 0.0f;
}

// The three bands share the whole container; each takes two of six read-outs, a shorter
// read-out feeds none.
TEST_F (EffectContainerTest, BandsShareTheWholeContainer)
{
    std::vector<Parameter*> thresholds;

    for (int i = 0; i < K::thresholdCount; ++i)
        thresholds.push_back (parameterAt (K::firstThreshold + i));

    auto& m = place (std::make_unique<MultibandCompressorContainer> (entryAt (K::readout6), thresholds, "Bands"), 301, 150);

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (m.bands[k]->getBounds(), juce::Rectangle<int> (static_cast<int> (k * 301 / 3), 0, 100, 150)) << k;
        EXPECT_EQ (m.bands[k]->bandLiveValues, &readOutAt (K::readout6, 2 * k)) << k;
        EXPECT_EQ (m.bands[k]->upperId, thresholds[2 * k + 1]) << k;
    }

    EXPECT_EQ (m.bands[2]->name, "HIGH");

    auto& short5 = place (std::make_unique<MultibandCompressorContainer> (entryAt (K::readout5), thresholds, "Bands"), 300, 150);
    EXPECT_EQ (short5.bands[0]->bandLiveValues, nullptr);
}

// Sixteen steps share the content width; steps beyond them stay hidden.
TEST_F (EffectContainerTest, StepsShareTheContentWidth)
{
    std::vector<Parameter*> linked;

    for (int i = 1; i < K::stepCount; ++i)
        linked.push_back (parameterAt (K::firstStep + i));

    linked.push_back (parameterAt (K::firstStep));
    auto& s = place (std::make_unique<StepSequencerContainer> (parameterAt (K::firstStep), linked, "Steps"), 340, 100);
    const auto l = s.getLeftInset();
    const auto top = s.titleHeight + s.getTopInset();
    const juce::Rectangle<int> content (static_cast<int> (l), static_cast<int> (top), static_cast<int> (340.0f - l - s.getRightInset()), static_cast<int> (100.0f - top - s.getBottomInset()));
    const auto width = static_cast<float> (content.getWidth()) / 16.0f;

    ASSERT_EQ (s.steps.size(), 17u);

    for (int i = 0; i < 16; ++i)
    {
        const auto& step = *s.steps[static_cast<size_t> (i)];
        EXPECT_TRUE (step.isVisible());
        EXPECT_EQ (step.getX(), static_cast<int> (static_cast<float> (content.getX()) + static_cast<float> (i) * width)) << i;
        EXPECT_EQ (step.getY(), content.getY());
        EXPECT_EQ (step.getHeight(), content.getHeight());
    }

    EXPECT_FALSE (s.steps[16]->isVisible());
    EXPECT_EQ (s.steps[3]->name, "STEP4");
    EXPECT_FALSE (s.showTitle && s.steps[0]->showTitle);
}

// The oscilloscope has no title strip and is narrowed by its left and top insets.
TEST_F (EffectContainerTest, OscilloscopeFillsTheUntitledArea)
{
    auto& o = place (std::make_unique<MultiOscilloscopeContainer> (entryAt (K::readout2), "Scope"), 200, 100);
    const auto l = o.getLeftInset();
    const auto t = o.getTopInset();
    EXPECT_EQ (o.view->getBounds(), juce::Rectangle<int> (static_cast<int> (l), static_cast<int> (t), static_cast<int> (200.0f - t - l), static_cast<int> (100.0f - t - o.getBottomInset())));
    o.repaintRequested = true;
    tick (o);
    EXPECT_FALSE (o.repaintRequested);
}

//==============================================================================
class TableWaveshaperContainerTest : public EffectViewTest
{
protected:
    TableWaveshaperViewContainer& placeTable()
    {
        return place (std::make_unique<TableWaveshaperViewContainer> (parameterAt (K::depth), parameterAt (K::cutoffRes), parameterAt (K::sampleSwitch), "Table"), 320, 220);
    }
};

// Without an external flag the toggle still switches the view, and a refresh with no
// table counts keeps the view's limits.
TEST_F (TableWaveshaperContainerTest, ToggleWorksWithoutAnExternalFlag)
{
    auto& t = placeTable();
    EXPECT_FALSE (t.view->threeD);
    t.toggle->triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (t.view->threeD);
    EXPECT_TRUE (t.toggle->getToggleState());
    tick (t);
    EXPECT_EQ (t.view->rowLength, 400);
    EXPECT_EQ (t.view->curveLimit, 5);
    EXPECT_EQ (t.view->curveCount, 2);
    EXPECT_FALSE (t.asymmetry->showTitle);
}

// A right click offers the two slider parameters, never the switch's.
TEST_F (TableWaveshaperContainerTest, RightClickOffersTheFirstTwoParameters)
{
    auto& t = placeTable();
    RecordingDelegate delegate;
    t.delegate = &delegate;
    t.mouseDown (mouseAt (t, { 2.0f, 2.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (delegate.last.size(), 2u);
    EXPECT_EQ (delegate.last[0].parameter, parameterAt (K::depth));
    EXPECT_EQ (delegate.last[1].displayName, "CUTOFF RES");
    t.mouseDown (mouseAt (t, { 2.0f, 2.0f }));
    EXPECT_EQ (delegate.calls, 1);
}

//==============================================================================
// Every effect kind the builder makes, in a section colour, written for a look by eye.
TEST_F (EffectBuilderTest, WritesEachContainerAsAPicture)
{
    ContainerBuilder builder;
    readOutAt (K::readout4, 0) = 0.4f;
    readOutAt (K::readout4, 1) = 0.6f;
    readOutAt (K::readout4, 2) = 445.0f;
    readOutAt (K::readout4, 3) = 220.0f;

    for (const auto& c : effectKinds())
    {
        auto* built = buildEntry (builder, c.index, ControlDescriptor ("Effect", c.kind, c.linked, {}, {}, {}));
        ASSERT_NE (built, nullptr);
        auto& container = place (std::unique_ptr<UIContainer> (built), 320, 200);
        container.setAccentColour (0xffffa600);
        tick (container);
        const auto file = juce::String ("effect-kind-") + juce::String (static_cast<int> (c.kind)) + ".png";
        EXPECT_TRUE (writeSurfacePng (container, file, juce::Colour (0xff1d1d1d))) << file;
    }

    for (size_t k = 0; k < 4; ++k)
        readOutAt (K::readout4, k) = 0.0f;
}

/*
 * Builds the effect-view containers, each wrapping one or more drawing components and binding them
 * to the parameter tree. Each constructor creates and shows the children. resized lays them out
 * inside the container's insets. attach looks up host parameters and the kernel's read-out arrays
 * through ContainerBinding and hands them to the children. refresh then polls those read-outs and
 * repaints only what changed. Colour and dimming calls are passed down to the children that draw
 * with them. Until attach runs, the read-out pointers stay null and the refresh steps that need
 * them are skipped.
 */
#include "ui/framework/containers/EffectViewContainers.h"

#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
/** The grains' palette, in the order of their colour indices. */
const std::array<juce::uint32, 4> grainColours{ 0xffff6759, 0xff54bd61, 0xffffcc00, 0xff00b8f8 };

// Text colours of the two tuner read-outs: the left line and the right one.
const juce::Colour leftTunerColour{ 0xff54bd61 };
const juce::Colour rightTunerColour{ 0xff00b8f8 };

/** The tuner's read-out lines: their share of the height, and the font's share of them. */
constexpr float tunerLabelShare = 0.18f;
constexpr float tunerFontShare = 0.3f;

/** Note number of a frequency: 12 per octave, A4 = 440 Hz at 69. */
constexpr float notesPerLogUnit = 17.31234f;
// With these two, 440 Hz gives 17.31234 × ln 53.82 ≈ 69.0, shown as A4, and 445 Hz gives about
// 69.20, shown as A4 with +0.20.
constexpr float frequencyScale = 0.1223122f;
/** The note shown for no frequency. */
constexpr float noNote = -1500.0f;
/** Shifts a note far enough up that its modulo is that of a non-negative number. */
constexpr int noteNameOffset = 240;
constexpr int notesPerOctave = 12;

// Returns a band's lower and upper thresholds, entries 2·band and 2·band + 1 of linked, with null
// for any index past its end; band 2 of a four-entry list gets two nulls.
std::vector<ParameterBase*> bandThresholds (const std::vector<Parameter*>& linked, size_t band)
{
    const auto at = [&linked] (size_t i) -> ParameterBase*
    { return i < linked.size() ? linked[i] : nullptr; };
    return { at (2 * band), at (2 * band + 1) };
}
} // namespace

// Subtracts all four insets from the container's size but never the title height, for views that
// hide their title and fill the space it would have taken.
juce::Rectangle<float> untitledContentArea (const UIContainer& container) noexcept
{
    const auto l = container.getLeftInset();
    const auto t = container.getTopInset();
    return { l, t, static_cast<float> (container.getWidth()) - l - container.getRightInset(), static_cast<float> (container.getHeight()) - t - container.getBottomInset() };
}

//==============================================================================
SpallatorViewContainer::SpallatorViewContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (parameterToShow, title)
    , background (std::make_unique<SpallatorViewBackground>())
    , grains (std::make_unique<GrainsComponent>())
{
    // Not opaque, so the background, which shares its bounds, shows through around the grains.
    grains->setOpaque (false);
    grains->setFramesPerSecond (framesPerSecond);

    // The palette is filled in array order, so a grain's colour index i maps to grainColours[i].
    for (auto c : grainColours)
        grains->palette.push_back (juce::Colour (c));

    // Added before the grains so that it lies beneath them.
    addAndMakeVisible (*background);
    addAndMakeVisible (*grains);
}

// Draws nothing itself and does not call UIContainer::paint; the two children cover the content
// area.
void SpallatorViewContainer::paint (juce::Graphics&)
{
}

void SpallatorViewContainer::resized()
{
    UIContainer::resized();
    // Background and grains get the same rectangle, with the grains drawn on top.
    const auto area = getContentBounds();
    background->setBounds (area);
    grains->setBounds (area);
}

// Empty because the animation reads no parameter and no read-out from the tree.
void SpallatorViewContainer::attach (juce::AudioProcessorValueTreeState&)
{
}

//==============================================================================
CompressorViewContainer::CompressorViewContainer (ParameterBase* parameterToShow, Parameter* first, Parameter* second, const std::string& title)
    : UIContainer (parameterToShow, title)
    , window (std::make_unique<CompressorWindow>())
    , firstParameter (first)
    , secondParameter (second)
{
    addAndMakeVisible (*window);
    needsRefresh = true;
}

void CompressorViewContainer::resized()
{
    UIContainer::resized();
    window->setBounds (getContentBounds());
}

void CompressorViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // The window keeps the tree itself, for the drags that set the two parameters.
    window->state = &tree;
    auto count = 0;
    // count receives how many read-outs the kernel keeps for this container's parameter; values
    // points at the first of them, or is null.
    auto* values = ContainerBinding::readOutsOf (tree, parameter, count);

    // A shorter read-out than the curve needs feeds nothing.
    if (values != nullptr && count >= CompressorWindow::liveValueCount)
        for (size_t i = 0; i < window->liveValues.size(); ++i)
            window->liveValues[i] = values + i;

    // These are the two parameters the window's drags write, looked up as host parameters of the
    // tree.
    window->firstParameter = ContainerBinding::hostParameterOf (tree, firstParameter);
    window->secondParameter = ContainerBinding::hostParameterOf (tree, secondParameter);
}

void CompressorViewContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    window->colour = juce::Colour (argb);
    window->repaint();
}

void CompressorViewContainer::refresh()
{
    // The container repaints on every call. The window repaints only when takeLiveValues reports a
    // change, and only once attach has set its first live pointer.
    repaint();

    if (window->liveValues[0] != nullptr && window->takeLiveValues())
        window->repaint();
}

//==============================================================================
MultiOscilloscopeContainer::MultiOscilloscopeContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (parameterToShow, title)
    , view (std::make_unique<MultiCurvesComponent>())
{
    addAndMakeVisible (*view);
    needsRefresh = true;
}

void MultiOscilloscopeContainer::resized()
{
    // No title strip; the width leaves out the top inset where the right one would be.
    const auto l = getLeftInset();
    const auto t = getTopInset();
    setBoundsTruncated (*view, l, t, static_cast<float> (getWidth()) - t - l, static_cast<float> (getHeight()) - t - getBottomInset());
}

void MultiOscilloscopeContainer::attach (juce::AudioProcessorValueTreeState&)
{
}

void MultiOscilloscopeContainer::refresh()
{
    // Each request set from outside gives exactly one repaint and is then cleared, so a refresh
    // without a new request costs nothing.
    if (! repaintRequested)
        return;

    repaint();
    repaintRequested = false;
}

//==============================================================================
WavetableViewContainer::WavetableViewContainer (Parameter* parameterToShow, Parameter* second, const std::string& title)
    : UIContainer (parameterToShow, title)
    , window (std::make_unique<WavetableWindow>())
    , sliderA (std::make_unique<SliderContainer> (parameterToShow, title, std::vector<std::string>{}))
    , sliderB (std::make_unique<SliderContainer> (second, title, std::vector<std::string>{}))
    , secondParameter (second)
{
    toggleLook.onText = "3D";
    toggleLook.offText = "2D";
    // The toggle draws with its own look, which starts from the container's current accent and
    // dimming; setAccentColour and setDimmed keep it in step afterwards.
    toggleLook.accentColour = juce::Colour (accentColour);
    toggleLook.dimmed = dimmed;
    toggle.setLookAndFeel (&toggleLook);
    // The window starts in 3D to match the toggle, whose state is set to on below without a
    // notification.
    window->threeD = true;

    sliderA->slider.setSliderStyle (juce::Slider::LinearVertical);
    // sliderA keeps only its left inset as the gap to the window; sliderB drops all four insets
    // and sits flush under the window.
    sliderA->insetRight = sliderA->insetTop = sliderA->insetBottom = false;
    sliderB->slider.setSliderStyle (juce::Slider::LinearHorizontal);
    sliderB->insetLeft = sliderB->insetRight = sliderB->insetTop = sliderB->insetBottom = false;
    // The container and both sliders hide their titles, so untitledContentArea gives the whole
    // inset area to the window and the sliders.
    hideTitle();
    sliderA->hideTitle();
    sliderB->hideTitle();

    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick = [this]
    { toggleClicked(); };

    addAndMakeVisible (*window);
    addAndMakeVisible (*sliderA);
    addAndMakeVisible (*sliderB);
    addAndMakeVisible (toggle);
    needsRefresh = true;
}

WavetableViewContainer::~WavetableViewContainer()
{
    // Clears the toggle's pointer to toggleLook before the members are destroyed, so the button is
    // never left pointing at a destroyed look-and-feel.
    toggle.setLookAndFeel (nullptr);
}

void WavetableViewContainer::resized()
{
    UIContainer::resized();
    const auto area = untitledContentArea (*this);
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Both the column width a and the row height b are shares of the width. Example: w = 200 gives
    // a = 22 and b = 18, leaving the window 178 px wide and h − 18 high.
    const auto a = sliderWidth * w;
    const auto b = sliderHeight * w;
    const auto l = getLeftInset();

    // The window takes the top-left, sliderA the column to its right, and sliderB the row below
    // it, pushed down by the left inset as a gap. The toggle fills the bottom-right corner under
    // sliderA, narrowed by the left inset and centred by half of it.
    setBoundsTruncated (*window, x, y, w - a, h - b);
    setBoundsTruncated (*sliderA, x + w - a, y, a, h - b);
    setBoundsTruncated (*sliderB, x, y + h - b + l, w - a, b);
    setBoundsTruncated (toggle, l / 2.0f + x + w - a, y + h - b + l, a - l, b);
}

void WavetableViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    window->state = &tree;
    sliderA->attach (tree);
    sliderB->attach (tree);
    // The window takes the shown parameter as its vertical axis and secondParameter as its
    // horizontal one, matching the vertical and horizontal sliders.
    window->verticalParameter = ContainerBinding::hostParameterOf (tree, parameter);
    window->horizontalParameter = ContainerBinding::hostParameterOf (tree, secondParameter);

    auto* processor = ContainerBinding::processorOf (tree);
    // These are the atomics that refresh polls; a null parameter leaves its source null, and
    // refresh then skips that check.
    window->positionSource = parameter != nullptr ? ContainerBinding::displayValueOf (processor, parameter->index) : nullptr;
    window->secondSource = secondParameter != nullptr ? ContainerBinding::displayValueOf (processor, secondParameter->index) : nullptr;
}

void WavetableViewContainer::toggleClicked()
{
    // A toggle button has already flipped its state when onClick runs, so on is the new mode.
    const auto on = toggle.getToggleState();

    if (external3D != nullptr)
        *external3D = on;

    window->threeD = on;

    // Without a table owner's flag the container redraws the frames itself.
    if (window->tableChanged != nullptr)
        *window->tableChanged = true;
    else
        redrawPending = true;
}

void WavetableViewContainer::refresh()
{
    auto& w = *window;
    auto changed = false;

    // A table change rebuilds everything. Both paths are cleared and the frame count is read
    // again, kept at no less than 1, so a source reading 0 still gives frameCount 1. At most
    // maxDrawnFrames of the frames are drawn.
    if (w.tableChanged != nullptr && *w.tableChanged)
    {
        w.framesPath.clear();
        w.currentPath.clear();
        w.frameCount = std::max<int64_t> (1, w.frameCountSource != nullptr ? *w.frameCountSource : w.frameCount);
        w.drawnFrames = std::min (w.frameCount, w.maxDrawnFrames);
        *w.tableChanged = false;
        changed = true;
    }

    // A mode switch without a table owner only clears the cached paths; the frame count is kept.
    if (redrawPending)
    {
        w.framesPath.clear();
        w.currentPath.clear();
        redrawPending = false;
        changed = true;
    }

    // A new position invalidates only the current frame's path; the other frames stay cached.
    if (w.positionSource != nullptr && w.positionSource->load (std::memory_order_relaxed) != w.position)
    {
        w.currentPath.clear();
        w.position = w.positionSource->load (std::memory_order_relaxed);
        changed = true;
    }

    // The second value changes every frame's shape, so both paths are cleared.
    if (w.secondSource != nullptr && w.secondSource->load (std::memory_order_relaxed) != w.secondValue)
    {
        w.framesPath.clear();
        w.currentPath.clear();
        w.secondValue = w.secondSource->load (std::memory_order_relaxed);
        changed = true;
    }

    // At most one repaint, however many of the four causes fired.
    if (changed)
        w.repaint();

    // The sliders poll their own parameters on every call, whether or not the window changed.
    sliderA->refresh();
    sliderB->refresh();
}

void WavetableViewContainer::mouseDown (const juce::MouseEvent& event)
{
    // A click on the container itself is offered to the editor together with both parameters the
    // view shows.
    ContainerBinding::offerToEditor (*this, event, { parameter, secondParameter });
}

void WavetableViewContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    toggleLook.accentColour = juce::Colour (argb);
    toggle.repaint();
    window->colour = juce::Colour (argb);
    window->repaint();
    sliderA->setAccentColour (argb);
    sliderB->setAccentColour (argb);
}

void WavetableViewContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    toggleLook.dimmed = shouldBeDimmed;
    toggle.repaint();
    window->repaint();
    sliderA->setDimmed (shouldBeDimmed);
    sliderB->setDimmed (shouldBeDimmed);
}

//==============================================================================
StepSequencerContainer::StepSequencerContainer (Parameter* parameterToShow, const std::vector<Parameter*>& linked, const std::string& title)
    : UIContainer (parameterToShow, title)
{
    // The shown parameter comes first, then linked in order; a null entry still gets a step,
    // titled with an empty id.
    std::vector<Parameter*> all{ parameterToShow };
    all.insert (all.end(), linked.begin(), linked.end());

    for (auto* p : all)
    {
        auto step = std::make_unique<StepSequencerStep> (p, p != nullptr ? p->id : std::string());
        step->hideTitle();
        addAndMakeVisible (*step);
        steps.push_back (std::move (step));
    }

    // The container itself takes no clicks and only its children do, so each step handles its own.
    setInterceptsMouseClicks (false, true);
    needsRefresh = true;
}

void StepSequencerContainer::resized()
{
    UIContainer::resized();

    // Every step is hidden first, so that steps past the visible count do not keep an old
    // position.
    for (auto& step : steps)
        step->setVisible (false);

    const auto n = std::min (visibleSteps, static_cast<int> (steps.size()));

    // A visibleSteps of zero or below, or having no steps, leaves all of them hidden.
    if (n <= 0)
        return;

    const auto area = getContentBounds().toFloat();
    // The width is split by visibleSteps, not by the number of steps: 8 steps with visibleSteps 16
    // in 320 px are 20 px each and fill only the left half.
    const auto s = area.getWidth() / static_cast<float> (visibleSteps);

    for (int i = 0; i < n; ++i)
    {
        auto& step = *steps[static_cast<size_t> (i)];
        setBoundsTruncated (step, area.getX() + static_cast<float> (i) * s, area.getY(), s, area.getHeight());
        step.setVisible (true);
    }
}

void StepSequencerContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    for (auto& step : steps)
    {
        step->attach (tree);
        // The delegate is copied when attach runs; a delegate set on the container later does not
        // reach the steps.
        step->delegate = delegate;
    }
}

void StepSequencerContainer::refresh()
{
    repaint();

    for (auto& step : steps)
        step->refresh();
}

// Empty because clicks already go straight to the steps.
void StepSequencerContainer::mouseDown (const juce::MouseEvent&)
{
}

//==============================================================================
MultibandCompressorContainer::MultibandCompressorContainer (ParameterBase* parameterToShow, const std::vector<Parameter*>& linked, const std::string& title)
    : UIContainer (parameterToShow, title)
{
    // Names are in band order, so bands[0] is the lowest band.
    const std::array<const char*, bandCount> names{ "LOW", "MID", "HIGH" };

    for (size_t k = 0; k < bandCount; ++k)
    {
        // Band k gets linked entries 2k and 2k + 1 as its lower and upper thresholds.
        bands[k] = std::make_unique<MultibandCompressorBandContainer> (bandThresholds (linked, k), names[k]);
        addAndMakeVisible (*bands[k]);
    }

    // The bands cover the whole container with their own names.
    hideTitle();
    needsRefresh = true;
}

void MultibandCompressorContainer::resized()
{
    UIContainer::resized();
    const auto n = static_cast<float> (bandCount);
    // The bands split the full width evenly with no inset or title: 300 px gives three 100 px
    // bands at x = 0, 100 and 200.
    const auto w = static_cast<float> (getWidth());

    for (size_t k = 0; k < bandCount; ++k)
        setBoundsTruncated (*bands[k], static_cast<float> (k) * w / n, 0.0f, w / n, static_cast<float> (getHeight()));
}

void MultibandCompressorContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    auto count = 0;
    auto* values = ContainerBinding::readOutsOf (tree, parameter, count);
    // The bands get all six read-outs or none: with fewer than bandCount × readoutsPerBand values,
    // every band gets null rather than a partial set.
    const auto enough = values != nullptr && count >= static_cast<int> (bandCount) * readoutsPerBand;

    for (size_t k = 0; k < bandCount; ++k)
    {
        // Band k reads values 2k and 2k + 1.
        bands[k]->bandLiveValues = enough ? values + readoutsPerBand * k : nullptr;
        bands[k]->attach (tree);
        // As with the steps, the delegate is copied when attach runs.
        bands[k]->delegate = delegate;
    }
}

void MultibandCompressorContainer::refresh()
{
    for (auto& band : bands)
        band->refresh();
}

void MultibandCompressorContainer::setAccentColour (juce::uint32 argb)
{
    for (auto& band : bands)
        band->setAccentColour (argb);
}

void MultibandCompressorContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);

    for (auto& band : bands)
        band->setDimmed (shouldBeDimmed);
}

//==============================================================================
LumivexViewContainer::LumivexViewContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (parameterToShow, title)
    , font (getUITypeface())
{
    // The left line is left-aligned and the right line right-aligned, so each sits against its
    // outer edge.
    labels[0].setColour (juce::Label::textColourId, leftTunerColour);
    labels[0].setJustificationType (juce::Justification::left);
    labels[1].setColour (juce::Label::textColourId, rightTunerColour);
    labels[1].setJustificationType (juce::Justification::right);

    for (auto& label : labels)
    {
        label.setBorderSize ({});
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    // There are four wings, with indices 0 to 3; placeWings pairs 0 with 1 and 2 with 3 as the
    // front and back of one side.
    for (size_t i = 0; i < wings.size(); ++i)
    {
        wings[i] = std::make_unique<LumivexWing>();
        wings[i]->index = static_cast<int> (i);
        wings[i]->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*wings[i]);
    }

    needsRefresh = true;
}

juce::String LumivexViewContainer::noteName (int note)
{
    static const std::array<const char*, notesPerOctave> names{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Notes below -240 would index before C with a plain modulo.
    const auto index = ((note + noteNameOffset) % notesPerOctave + notesPerOctave) % notesPerOctave;
    // The octave comes from truncating division minus one. Example 69: (69 + 240) % 12 = 9 gives
    // "A", and 69 / 12 − 1 = 4, so the result is "A4".
    return juce::String (names[static_cast<size_t> (index)]) + juce::String (note / notesPerOctave - 1);
}

juce::String LumivexViewContainer::readoutText (float frequency)
{
    // A non-finite or non-positive frequency takes noNote and shows 0.0Hz. noNote gives name index
    // (−1500 + 240) % 12 = 0, "C", and octave −1500 / 12 − 1 = −126.
    const auto known = std::isfinite (frequency) && frequency > 0.0f;
    const auto n = known ? notesPerLogUnit * std::log (frequencyScale * frequency) : noNote;
    const auto r = std::round (n);
    // Rounded first, so that a deviation just below zero reads 0.00, not -0.00.
    const auto deviation = std::round ((n - r) * 100.0f) / 100.0f;
    const auto shownFrequency = known ? frequency : 0.0f;
    // The three lines are the note name, the deviation in semitones to two decimals with a + only
    // when positive, and the frequency to one decimal.
    return noteName (static_cast<int> (r)) + "\n" + (deviation > 0.0f ? "+" : "") + juce::String (deviation == 0.0f ? 0.0f : deviation, 2) + "\n" + juce::String (shownFrequency, 1) + "Hz";
}

void LumivexViewContainer::resized()
{
    UIContainer::resized();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto* parent = getParentComponent();
    // The line height follows the parent's height when there is a parent, so the text size does
    // not depend on this container's own height.
    const auto c = tunerLabelShare * (parent != nullptr ? static_cast<float> (parent->getHeight()) : h);

    // The labels sit along the bottom edge, in the outer quarters of the width.
    setBoundsTruncated (labels[0], 0.0f, h - c, w / 4.0f, c);
    setBoundsTruncated (labels[1], 3.0f * w / 4.0f, h - c, w / 4.0f, c);
    font.setHeight (tunerFontShare * c);

    for (auto& label : labels)
        label.setFont (font);

    // The wings depend on width and height, so they are placed again after every resize.
    placeWings();
}

void LumivexViewContainer::placeWings()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // A wing spans between x1 and x2 in either order and takes the full height.
    const auto place = [w, h] (juce::Component& wing, float x1, float x2)
    { setBoundsTruncated (wing, std::min (x1, x2), 0.0f, std::abs (x2 - x1), h); };

    for (size_t side = 0; side < wingValues.size(); ++side)
    {
        // v sets the spans. Front runs from just left of centre to w/4 + v·w/4, and back runs from
        // centre to w/2 + (1 − v)·w/4. Example: w = 400 and v = 0.5 give front 150 to 199 and back
        // 200 to 250; at v = 1 both shrink to 1 px or less.
        const auto v = wingValues[side];
        auto& front = *wings[2 * side];
        auto& back = *wings[2 * side + 1];
        front.phase = back.phase = v;
        front.lit = back.lit = lit;
        place (front, w / 2.0f - 1.0f, w / 4.0f + v * w / 4.0f);
        place (back, w / 2.0f + (1.0f - v) * w / 4.0f, w / 2.0f);
        front.repaint();
        back.repaint();
    }
}

void LumivexViewContainer::paint (juce::Graphics& g)
{
    // Only the base drawing is done here; the labels and wings paint themselves.
    UIContainer::paint (g);
}

void LumivexViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    auto count = 0;
    auto* values = ContainerBinding::readOutsOf (tree, parameter, count);
    // Fewer than four read-outs leave readouts null, and refresh then returns at once.
    readouts = values != nullptr && count >= readoutCount ? values : nullptr;
}

void LumivexViewContainer::refresh()
{
    if (readouts == nullptr)
        return;

    for (size_t i = 0; i < labels.size(); ++i)
    {
        // The frequencies are read-outs 2 and 3, so label i shows readouts[2 + i].
        const auto f = readouts[2 + i].load (std::memory_order_relaxed);

        // A non-finite value rewrites the text on every call, even when it is unchanged.
        // shownFrequencies starts at −1, so the first positive read-out always sets the text.
        if (f != shownFrequencies[i] || ! std::isfinite (f))
        {
            shownFrequencies[i] = f;
            labels[i].setText (readoutText (f), juce::dontSendNotification);
        }
    }

    const std::array<float, 2> values{ readouts[0].load (std::memory_order_relaxed), readouts[1].load (std::memory_order_relaxed) };

    // The wings move only when a wing value or lit has changed since the last placement.
    if (values != wingValues || lit != shownLit)
    {
        wingValues = values;
        shownLit = lit;
        placeWings();
        repaint();
    }
}

//==============================================================================
WaveshaperViewContainer::WaveshaperViewContainer (Parameter* parameterToShow, Parameter* firstLinked, Parameter* secondLinked, const std::string& title)
    : UIContainer (parameterToShow, title)
    , window (std::make_unique<WaveshaperWindow>())
{
    // The linked parameters are stored on the window; attach binds them only when both are
    // non-null.
    window->linkedParameters = { firstLinked, secondLinked };
    // The curve fills the container, where a title would lie over it.
    hideTitle();
    addAndMakeVisible (*window);
}

void WaveshaperViewContainer::resized()
{
    UIContainer::resized();
    const auto area = untitledContentArea (*this);
    setBoundsTruncated (*window, area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

void WaveshaperViewContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    window->state = &tree;

    // With either one missing, neither axis is bound.
    if (window->linkedParameters[0] != nullptr && window->linkedParameters[1] != nullptr)
    {
        window->verticalParameter = ContainerBinding::hostParameterOf (tree, window->linkedParameters[0]);
        window->horizontalParameter = ContainerBinding::hostParameterOf (tree, window->linkedParameters[1]);
    }
}

void WaveshaperViewContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    window->curveColour = juce::Colour (argb);
    window->repaint();
}

void WaveshaperViewContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    window->dimmed = shouldBeDimmed;
    window->repaint();
}

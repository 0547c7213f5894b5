/*
 * Three containers: a linear slider, a rotary knob and a knob with a drawn face. SliderContainer
 * binds the slider to its host parameter with a SliderParameterAttachment and fetches the
 * processor's read-out and modulation flag for the parameter; each refresh compares the read-out's
 * bits with the last shown and, on a change, passes the new value to the look-and-feel, clears its
 * cached paths and repaints. KnobContainer turns the slider rotary, which drops the insets in
 * layout, and adds a dot driven by a second read-out that is consumed when set and faded every
 * tick. WaveformKnobContainer only switches the face on.
 */
#include "ui/framework/containers/SliderContainer.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterUI.h"
#include "ui/framework/containers/ContainerBinding.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>
#include <cstring>

namespace
{
// A narrow slider gives up the title's height less this many pixels of the content width.
constexpr float narrowSliderAllowance = 6.0f;

// Alpha is 0.4 + 0.6 * level, clamped: level 0.5 gives 0.7.
constexpr float idleDotAlpha = 0.4f;
constexpr float dotAlphaPerLevel = 0.6f;
// Dot diameter as a share of the knob radius.
constexpr float dotDiameterPerRadius = 0.24f;
// The fade: 0.04 a tick at full brightness, faster as the dot dims.
constexpr float fadeBase = 1.2f;
// A tick's step is (1.2 - level^4) * 0.2: level 0.5 loses about 0.23.
constexpr float fadeRate = 0.2f;

// resized uses this to give knobs the full bounds.
bool isKnob (const juce::Slider& slider)
{
    return slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag;
}
} // namespace

SliderContainer::SliderContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : UIContainer (parameterToShow, title)
    , slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    lookAndFeel.accentColour = juce::Colour (accentColour);
    slider.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (slider);

    // Labels given here win; the parameter's own labels are used only when none are given.
    lookAndFeel.choiceNames = labels;

    if (labels.empty() && parameterToShow != nullptr)
        lookAndFeel.choiceNames = parameterToShow->labels;

    lookAndFeel.parameter = parameterToShow;
}

SliderContainer::~SliderContainer()
{
    // The attachment talks to the slider until it goes.
    attachment.reset();
    slider.setLookAndFeel (nullptr);
}

void SliderContainer::setParameter (ParameterBase* newParameter)
{
    UIContainer::setParameter (newParameter);
    // The look gets null when the new parameter is not a Parameter.
    lookAndFeel.parameter = dynamic_cast<Parameter*> (newParameter);
}

void SliderContainer::setAccentColour (juce::uint32 argb)
{
    UIContainer::setAccentColour (argb);
    lookAndFeel.accentColour = juce::Colour (argb);
    repaint();
}

void SliderContainer::setDimmed (bool shouldBeDimmed)
{
    UIContainer::setDimmed (shouldBeDimmed);
    lookAndFeel.dimmed = shouldBeDimmed;
    repaint();
}

void SliderContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    // The old attachment goes first, so a second attach leaves one binding; without a host
    // parameter the slider stays unbound.
    attachment.reset();

    if (auto* host = ContainerBinding::hostParameterOf (tree, parameter))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*host, slider, tree.undoManager);

    processor = ContainerBinding::processorOf (tree);

    if (parameter != nullptr)
    {
        displayValue = ContainerBinding::displayValueOf (processor, parameter->index);
        modulated = ContainerBinding::modulatedFlagOf (processor, parameter->index);
    }

    // needsRefresh is set only when there is a read-out to poll and left as it was otherwise.
    if (displayValue != nullptr)
        needsRefresh = true;
}

bool SliderContainer::refreshModulation()
{
    if (parameter == nullptr)
        return false;

    // Looked up again on every tick, so a read-out that appears after attach is found.
    displayValue = ContainerBinding::displayValueOf (processor, parameter->index);
    modulated = ContainerBinding::modulatedFlagOf (processor, parameter->index);

    if (displayValue == nullptr || modulated == nullptr)
        return false;

    const auto v = displayValue->load (std::memory_order_relaxed);

    // Any difference counts, a NaN on either side included: compare the bits.
    if (std::memcmp (&v, &lastDisplayValue, sizeof (float)) == 0)
        return false;

    // lastDisplayValue starts at 0, so a first read-out of exactly +0.0 counts as unchanged, while
    // -0.0 differs in bits.
    lastDisplayValue = v;
    lookAndFeel.modulated = modulated->load (std::memory_order_relaxed);
    lookAndFeel.modulatedValue = v;
    lookAndFeel.fillPath.clear();
    lookAndFeel.facePath.clear();
    lookAndFeel.modulationPath.clear();
    repaint();
    return true;
}

void SliderContainer::refresh()
{
    refreshModulation();
}

void SliderContainer::resized()
{
    UIContainer::resized();

    // Knobs ignore the insets; linear sliders keep them.
    const bool insetsApply = ! isKnob (slider);
    const auto left = insetsApply ? getLeftInset() : 0.0f;
    const auto right = insetsApply ? getRightInset() : 0.0f;
    const auto top = insetsApply ? getTopInset() : 0.0f;
    const auto bottom = insetsApply ? getBottomInset() : 0.0f;

    auto w = static_cast<int> (static_cast<float> (getWidth()) - (left + right));

    // A narrow slider loses titleHeight - 6 pixels: width 80 with titleHeight 20 becomes 66.
    if (narrow)
        w = static_cast<int> (static_cast<float> (w) - titleHeight + narrowSliderAllowance);

    // The inset-free height is truncated before the title is taken off; the slider sits below the
    // title, centred across the width.
    const auto h = static_cast<int> (static_cast<float> (static_cast<int> (static_cast<float> (getHeight()) - (top + bottom))) - titleHeight);
    slider.setBounds ((getWidth() - w) / 2, static_cast<int> (titleHeight + top), w, h);
}

//==============================================================================
KnobContainer::KnobContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : SliderContainer (parameterToShow, title, labels)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

KnobContainer::~KnobContainer() = default;

void KnobContainer::attach (juce::AudioProcessorValueTreeState& tree)
{
    SliderContainer::attach (tree);

    // Unlike the modulation read-out, this one is fetched only here.
    if (activitySource != nullptr)
        activityValue = ContainerBinding::displayValueOf (processor, activitySource->index);

    // A dot lit only by its trigger needs the ticks even when the knob has no read-out.
    if (activityValue != nullptr)
        needsRefresh = true;
}

void KnobContainer::refresh()
{
    SliderContainer::refresh();

    if (activityValue == nullptr)
        return;

    const auto a = activityValue->load (std::memory_order_relaxed);
    auto level = activityLevel;

    // A read-out above zero sets the level: a trigger of 0.8 lights the dot at 0.8 and zeroes the
    // read-out.
    if (a > 0.0f)
    {
        // Consume the trigger; one written meanwhile counts as well.
        level = std::max (a, activityValue->exchange (0.0f, std::memory_order_relaxed));
    }
    else if (level > 0.0f)
    {
        level -= (fadeBase - std::pow (level, 4.0f)) * fadeRate;
        // With a at 0, a step below zero stops at 0: level 0.03 loses 0.24 and lands on 0.
        level = std::max (level, a);
    }
    else
    {
        // Dark and untriggered: no repaint.
        return;
    }

    activityLevel = level;
    repaint();
}

float KnobContainer::activityAlpha (float level) noexcept
{
    return juce::jlimit (0.0f, 1.0f, level * dotAlphaPerLevel + idleDotAlpha);
}

void KnobContainer::paint (juce::Graphics& g)
{
    SliderContainer::paint (g);

    if (activityValue == nullptr)
        return;

    // With a 100x80 slider and a scaled inset of 4, r is 40 - 8 = 32 and the dot 7.68 across, its
    // box touching the top and right of the knob's square.
    const auto& metrics = getUIMetrics (*this);
    const auto i = metrics.scaled (metrics.inset);
    const auto hw = slider.getWidth() / 2;
    const auto hh = slider.getHeight() / 2;
    const auto r = static_cast<float> (std::min (hh, hw)) - 2.0f * i;
    const auto d = dotDiameterPerRadius * r;

    g.setColour (juce::Colour (accentColour).withAlpha (activityAlpha (activityLevel)));
    g.fillEllipse (static_cast<float> (slider.getX() + hw) + r - d, static_cast<float> (slider.getY() + hh) - r, d, d);
}

//==============================================================================
WaveformKnobContainer::WaveformKnobContainer (Parameter* parameterToShow, const std::string& title, const std::vector<std::string>& labels)
    : KnobContainer (parameterToShow, title, labels)
{
    // The labels also reach the base as choice names.
    lookAndFeel.drawFace = true;

    if (! labels.empty())
        lookAndFeel.faceStyle = labels.front();
}

WaveformKnobContainer::~WaveformKnobContainer() = default;

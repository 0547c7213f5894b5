#pragma once

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/MultibandCompressorBandContainer.h"
#include "ui/framework/containers/SliderContainer.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/views/CompressorViews.h"
#include "ui/framework/views/LumivexWing.h"
#include "ui/framework/views/MultiCurvesComponent.h"
#include "ui/framework/views/SpallatorViews.h"
#include "ui/framework/views/StepSequencerStep.h"
#include "ui/framework/views/WaveshaperViews.h"
#include "ui/framework/views/WavetableWindow.h"

#include <array>
#include <memory>
#include <vector>

/** The grain animation over its perspective floor; it takes nothing from the engine.
    [message thread] */
class SpallatorViewContainer final : public UIContainer
{
public:
    SpallatorViewContainer (ParameterBase* parameterToShow, const std::string& title);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;

    static constexpr int framesPerSecond = 30;

    std::unique_ptr<SpallatorViewBackground> background;
    std::unique_ptr<GrainsComponent> grains;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpallatorViewContainer)
};

/** A compressor's transfer curve from the kernel's five read-outs of its index, and the
    two parameters a drag on it sets. [message thread] */
class CompressorViewContainer final : public UIContainer
{
public:
    CompressorViewContainer (ParameterBase* parameterToShow, Parameter* firstParameter, Parameter* secondParameter, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    /** Repaints the container, and the window when a read-out moved. */
    void refresh() override;

    std::unique_ptr<CompressorWindow> window;
    Parameter* firstParameter = nullptr;
    Parameter* secondParameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorViewContainer)
};

/** Travelling curves without a title strip. [message thread] */
class MultiOscilloscopeContainer final : public UIContainer
{
public:
    MultiOscilloscopeContainer (ParameterBase* parameterToShow, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;

    std::unique_ptr<MultiCurvesComponent> view;
    bool repaintRequested = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiOscilloscopeContainer)
};

/** A wavetable's frames with a vertical slider for the position, a horizontal one for the
    second parameter and a 3D/2D toggle. [message thread] */
class WavetableViewContainer final : public UIContainer
{
public:
    WavetableViewContainer (Parameter* parameterToShow, Parameter* secondParameter, const std::string& title);
    ~WavetableViewContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;

    /** The window's and the sliders' shares of the width. */
    static constexpr float sliderWidth = 0.11f;
    static constexpr float sliderHeight = 0.09f;

    ButtonLookAndFeel toggleLook;
    juce::ToggleButton toggle;
    std::unique_ptr<WavetableWindow> window;
    std::unique_ptr<SliderContainer> sliderA;
    std::unique_ptr<SliderContainer> sliderB;
    /** Where an embedding keeps the 3D state; not owned, none in this system. */
    bool* external3D = nullptr;
    Parameter* secondParameter = nullptr;

private:
    void toggleClicked();
    /** The toggle changed the window's mode and no table owner takes the request. */
    bool redrawPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableViewContainer)
};

/** A row of steps, one per parameter, each handling its own clicks. [message thread] */
class StepSequencerContainer final : public UIContainer
{
public:
    StepSequencerContainer (Parameter* parameterToShow, const std::vector<Parameter*>& linked, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr int defaultVisibleSteps = 16;

    std::vector<std::unique_ptr<StepSequencerStep>> steps;
    int visibleSteps = defaultVisibleSteps;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerContainer)
};

/** Three compressor bands side by side over the whole container, each fed two of the
    kernel's six read-outs of the container's index. [message thread] */
class MultibandCompressorContainer final : public UIContainer
{
public:
    static constexpr size_t bandCount = 3;
    static constexpr int readoutsPerBand = 2;

    /** linked holds a lower and an upper threshold per band. */
    MultibandCompressorContainer (ParameterBase* parameterToShow, const std::vector<Parameter*>& linked, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;

    std::array<std::unique_ptr<MultibandCompressorBandContainer>, bandCount> bands;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandCompressorContainer)
};

/** A two-sided tuner: note, deviation and frequency of two read-outs, and four wings
    that open with two more. [message thread] */
class LumivexViewContainer final : public UIContainer
{
public:
    static constexpr int readoutCount = 4;

    LumivexViewContainer (ParameterBase* parameterToShow, const std::string& title);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;

    /** "C4" for note 60, "C-1" for note 0. */
    static juce::String noteName (int note);
    /** The three lines shown for frequency f in Hz. */
    static juce::String readoutText (float frequency);

    std::array<juce::Label, 2> labels;
    std::array<std::unique_ptr<LumivexWing>, 4> wings;
    juce::Font font;
    bool lit = false;
    /** The kernel's read-outs: two wing values, then two frequencies; null when the index
        keeps fewer. */
    std::atomic<float>* readouts = nullptr;

private:
    void placeWings();

    std::array<float, 2> shownFrequencies{ { -1.0f, -1.0f } };
    std::array<float, 2> wingValues{};
    bool shownLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumivexViewContainer)
};

/** A waveshaper's curve, dragged to set its two linked parameters. [message thread] */
class WaveshaperViewContainer final : public UIContainer
{
public:
    WaveshaperViewContainer (Parameter* parameterToShow, Parameter* firstLinked, Parameter* secondLinked, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    void setDimmed (bool shouldBeDimmed) override;

    std::unique_ptr<WaveshaperWindow> window;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshaperViewContainer)
};

/** The area inside the insets, ignoring the title. */
juce::Rectangle<float> untitledContentArea (const UIContainer& container) noexcept;

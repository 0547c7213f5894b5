#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

#include <array>
#include <string>
#include <vector>

/** Draws the sliders and knobs of the slider and knob containers: a linear slider is a
    gradient-filled bar in a thin white outline with its value beside the thumb; a knob
    is an accent ring, open at the pointer, with the value or a face drawing in the
    middle. While the parameter is modulated, a darker bar or arc spans the distance from
    the set value to the modulated one.

    The drawn paths are kept until the value or the bounds change, or the owner clears
    them after a change of the modulation state. [message thread] */
class SliderLookAndFeel : public CommonLookAndFeel
{
public:
    SliderLookAndFeel() = default;
    ~SliderLookAndFeel() override;

    /** When not empty, shown instead of the value. */
    juce::String fixedText;
    /** Names of a stepped parameter's values, indexed by the value. */
    std::vector<std::string> choiceNames;
    /** Knobs draw the face named by faceStyle instead of the value text. */
    bool drawFace = false;
    /** Linear sliders fill from the centre and show a thumb mark instead of the value. */
    bool bipolar = false;
    /** Knob face: "doublefilter", "shape", "warmth" or a text beginning with "waveform". */
    std::string faceStyle;
    /** The slider value the paths were built for. */
    float cachedValue = 0.0f;
    /** The parameter is currently modulated. */
    bool modulated = false;
    /** The modulated value as a proportion 0..1 of the slider's travel. */
    float modulatedValue = 0.0f;
    /** x, y, width and height the paths were built for. */
    std::array<int, 4> cachedBounds{};
    /** The linear fill, or the knob ring with its pointer circle. */
    juce::Path fillPath;
    /** The knob face. */
    juce::Path facePath;
    /** The modulation bar or arc. */
    juce::Path modulationPath;

    void drawLinearSlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    /** fixedText when set; else the choice name at the value's integer part (clamped to
        the list); else the parameter's text of the value; else nothing. */
    std::string getValueText (const juce::Slider& slider) const;

    /** The wave kinds a waveform face can morph through. */
    enum class WaveKind
    {
        cosine,
        sine,
        triangle,
        saw,
        square
    };

private:
    /** Clears the paths when the value or the bounds differ from those they were built for. */
    void updateCache (const juce::Slider& slider, int x, int y, int width, int height);
    juce::Colour getTextColour() const noexcept;

    void drawKnobFace (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider);
    void buildWaveformFace (int width, int height, const juce::Slider& slider, const std::vector<WaveKind>& waves, bool dutyMode);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};

/** The slider of the slider and knob containers: right-button presses are left to the
    container, which opens the control editor, so they never change the value. */
class CustomSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseDown (const juce::MouseEvent& event) override;
};

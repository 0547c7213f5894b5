/*
 * Tests the slider look-and-feel by drawing a slider inside a 720 px editor and reading pixels,
 * cached paths and value texts. The fixture's draw sets style, size and value, then clears the
 * look's fill, face and modulation paths so each image is built fresh. isWhite and isAccent sort
 * pixels into text or outline and fill, and whiteColumnsInside finds where text lies along a
 * horizontal slider. The tests cover text beside the thumb, bipolar fill, dimming against
 * modulation, value text sources, right presses, knob faces and faces whose formulas fail.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <cmath>

namespace
{
/** A slider drawn by its own look-and-feel inside an editor built at 720 px. */
class SliderLookTest : public GuiTest
{
protected:
    SliderLookTest()
    {
        slider.setLookAndFeel (&look);
        // A 0 to 1 range makes the value the fraction of travel, so on a 300 px slider the thumb
        // sits at value x 300.
        slider.setRange (0.0, 1.0);
        editor.addAndMakeVisible (slider);
    }

    // Detached here so the slider holds no pointer to look while the members are destroyed.
    ~SliderLookTest() override { slider.setLookAndFeel (nullptr); }

    juce::Image draw (juce::Slider::SliderStyle style, int width, int height, double value)
    {
        slider.setSliderStyle (style);
        slider.setSize (width, height);
        slider.setValue (value, juce::dontSendNotification);
        // The owner clears the paths whenever it changes what they show.
        look.fillPath.clear();
        look.facePath.clear();
        look.modulationPath.clear();
        return render (slider);
    }

    MetricsEditor editor{ 720.0f };
    SliderLookAndFeel look;
    CustomSlider slider{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
};

bool isWhite (juce::Colour c) noexcept
{
    // Text and outline pixels: any visible pixel with red above 128.
    return c.getAlpha() > 0 && c.getRed() > 128;
}
bool isAccent (juce::Colour c) noexcept
{
    // Fill pixels: low red with blue above 64, which a white pixel never meets.
    return c.getAlpha() > 0 && c.getRed() < 64 && c.getBlue() > 64;
}

/** Columns of white (text) pixels inside the outline of a horizontal slider. */
juce::Range<int> whiteColumnsInside (const juce::Image& image)
{
    // first starts past the last column and last before the first, so with no white pixel the
    // range built below comes out empty, which callers check.
    int first = image.getWidth(), last = -1;
    // Skips the outline's 3 px rim so only what is drawn inside it counts.
    constexpr int border = 3;

    for (int y = border; y < image.getHeight() - border; ++y)
        for (int x = border; x < image.getWidth() - border; ++x)
            if (isWhite (image.getPixelAt (x, y)))
            {
                first = std::min (first, x);
                last = std::max (last, x);
            }

    // The end is exclusive: white in columns 40 to 55 gives the range 40 to 56.
    return { first, last + 1 };
}

juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    // Builds an event with the given buttons held, so a right press can be tried against a left
    // one.
    return mouseAt (component, position, mods);
}
} // namespace

TEST_F (SliderLookTest, TheValueTextIsLeftOfTheThumbUntilItNearsTheLeftEnd)
{
    look.fixedText = "88";
    const auto twiceFont = 2.0f * getUIFont (slider).getHeight(); // 55.6 px at this size

    struct Case
    {
        double value;
        bool textRightOfThumb;
    };

    // 300 px of travel: the thumb at 30, 54, 57 and 150 px.
    for (const auto& c : { Case{ 0.1, true }, Case{ 0.18, true }, Case{ 0.19, false }, Case{ 0.5, false } })
    {
        SCOPED_TRACE (c.value);
        const auto p = static_cast<float> (c.value * 300.0);
        // Text goes right of the thumb while the thumb is nearer the left end than twice the font
        // height: 0.18 puts it at 54 px, under 55.6, and 0.19 at 57 px, over it.
        ASSERT_EQ (c.textRightOfThumb, twiceFont > p);

        const auto columns = whiteColumnsInside (draw (juce::Slider::LinearHorizontal, 300, 40, c.value));
        ASSERT_FALSE (columns.isEmpty());

        // To the right, the first white column is at or past the thumb; to the left, the last
        // white column ends by the thumb plus one pixel.
        if (c.textRightOfThumb)
            EXPECT_GE (columns.getStart(), static_cast<int> (p));
        else
            EXPECT_LE (columns.getEnd(), static_cast<int> (p) + 1);
    }
}

TEST_F (SliderLookTest, ABipolarSliderFillsFromTheCentreAndShowsAThumbMark)
{
    look.bipolar = true;
    look.fixedText = "88";

    const auto centre = draw (juce::Slider::LinearHorizontal, 300, 40, 0.5);
    // At the centre a bipolar slider has nothing to fill.
    EXPECT_EQ (countPixels (centre, [] (juce::Colour c, int, int)
                            { return isAccent (c); }),
               0);
    // Outline and thumb mark only: no value text beside the thumb.
    EXPECT_TRUE (isWhite (centre.getPixelAt (150, 20)));
    const auto mark = whiteColumnsInside (centre);
    // The thumb mark must lie within 4 px of the centre column 150.
    EXPECT_GE (mark.getStart(), 146);
    EXPECT_LE (mark.getEnd(), 154);

    for (const auto value : { 0.25, 0.75 })
    {
        SCOPED_TRACE (value);
        const auto image = draw (juce::Slider::LinearHorizontal, 300, 40, value);
        const auto thumb = static_cast<int> (value * 300.0);
        const auto lo = std::min (thumb, 150), hi = std::max (thumb, 150);
        EXPECT_GT (countPixels (image, [] (juce::Colour c, int, int)
                                { return isAccent (c); }),
                   0);
        // Fill lies only between thumb and centre, with a pixel of slack each side: at 0.25 the
        // thumb is at 75, so accent may fall in columns 74 to 151.
        EXPECT_EQ (countPixels (image, [lo, hi] (juce::Colour c, int x, int)
                                { return isAccent (c) && (x < lo - 1 || x > hi + 1); }),
                   0);
    }

    // Vertical: fill and outline, no mark and no text.
    const auto vertical = draw (juce::Slider::LinearVertical, 40, 300, 0.5);
    // Accent at y 200, below the middle, where the horizontal slider at 0.5 showed none: the
    // vertical fill does not start from the centre.
    EXPECT_TRUE (isAccent (vertical.getPixelAt (20, 200)));
    // Counting stops 3 px short of each edge so the outline is left out.
    EXPECT_EQ (countPixels (vertical, [] (juce::Colour c, int x, int y)
                            { return isWhite (c) && x > 2 && x < 37 && y > 2 && y < 297; }),
               0);
}

TEST_F (SliderLookTest, ADimmedControlNeverShowsModulation)
{
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        int width, height;
    };

    for (const auto& c : { Case{ "horizontal", juce::Slider::LinearHorizontal, 300, 40 },
                           Case{ "vertical", juce::Slider::LinearVertical, 40, 300 },
                           Case{ "knob", juce::Slider::RotaryHorizontalVerticalDrag, 120, 120 } })
    {
        SCOPED_TRACE (c.name);

        for (const auto dimmed : { false, true })
        {
            look.dimmed = dimmed;
            look.modulated = false;
            // The same value 0.3 both times; only modulation switches on, at 0.9.
            const auto still = draw (c.style, c.width, c.height, 0.3);
            look.modulated = true;
            look.modulatedValue = 0.9f;
            const auto modulated = draw (c.style, c.width, c.height, 0.3);
            // Undimmed, modulation changes the picture; dimmed, the two images must match in every
            // style.
            EXPECT_EQ (sameImage (still, modulated), dimmed);
        }
    }
}

TEST_F (SliderLookTest, ValueTextsComeFromTheFixedTextChoiceNamesOrParameter)
{
    ParameterSpec percentSpec;
    percentSpec.minValue = 0.0f;
    percentSpec.maxValue = 100.0f;
    percentSpec.type = ParameterType::percent;
    Parameter percent (0, "DryWet", percentSpec, 50.0f, 1);
    // Widened so the negative and large values below are held rather than clamped to 0 and 1.
    slider.setRange (-5.0, 50.0);

    struct Case
    {
        const char* name;
        juce::String fixedText;
        std::vector<std::string> choices;
        Parameter* parameter;
        double value;
        std::string expected;
    };

    const std::vector<std::string> abc{ "A", "B", "C" };
    // Choices use the integer part of the value, kept within the list: 1.7 picks index 1, B; 2.9
    // and 40 give C; -3 and -0.5 give A. Fixed text comes before choices and parameter, and the
    // parameter's text before nothing.
    const Case cases[] = {
        { "choice at the integer part", {}, abc, nullptr, 1.7, "B" },
        { "last choice", {}, abc, nullptr, 2.9, "C" },
        { "past the list", {}, abc, nullptr, 40.0, "C" },
        { "below the list", {}, abc, nullptr, -3.0, "A" },
        { "just below zero", {}, abc, nullptr, -0.5, "A" },
        { "fixed text wins", "SYNC", abc, &percent, 1.0, "SYNC" },
        { "parameter text", {}, {}, &percent, 40.0, percent.getText (40.0f) },
        { "nothing to show", {}, {}, nullptr, 1.0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        look.fixedText = c.fixedText;
        look.choiceNames = c.choices;
        look.parameter = c.parameter;
        slider.setValue (c.value, juce::dontSendNotification);
        // getValueText is read directly, so these cases need no drawing.
        EXPECT_EQ (look.getValueText (slider), c.expected);
    }

    // Drawn past the list's end, the last name shows.
    look.fixedText = {};
    look.parameter = nullptr;
    look.choiceNames = abc;
    const auto past = draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 45.0);
    look.choiceNames = { "C" };
    // A one-name list at the same value draws identically, so the drawing past the list's end
    // shows that last name, C.
    EXPECT_TRUE (sameImage (past, draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 45.0)));
}

TEST_F (SliderLookTest, ARightPressKeepsTheValue)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setSize (300, 40);
    slider.setValue (0.2, juce::dontSendNotification);

    const juce::Point<float> farRight{ 290.0f, 20.0f };
    // A right press at the far end, with drag and release, must leave the value where it was.
    const auto right = pressAt (slider, farRight, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    slider.mouseDown (right);
    slider.mouseDrag (right);
    slider.mouseUp (right);
    EXPECT_EQ (slider.getValue(), 0.2);

    const auto left = pressAt (slider, farRight, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    slider.mouseDown (left);
    slider.mouseUp (left);
    // A left press at 290 px moves the value to about 290 / 300, 0.967.
    EXPECT_NEAR (slider.getValue(), 290.0 / 300.0, 0.01);
}

TEST_F (SliderLookTest, KnobsShowTheValueOrAFace)
{
    look.fixedText = "88";
    const auto valueText = draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 0.5);
    EXPECT_GT (countPixels (valueText, [] (juce::Colour c, int, int)
                            { return isWhite (c); }),
               0);

    // Without drawFace the style is never drawn.
    look.faceStyle = "waveform";
    // Setting faceStyle alone leaves the image identical to the plain value text.
    EXPECT_TRUE (sameImage (draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 0.5), valueText));

    look.drawFace = true;
    const auto ringOnly = [this]
    {
        look.faceStyle = "no such face";
        return draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 0.5);
    }();
    // With drawFace on and a style it does not know, nothing white is drawn: neither a face nor
    // the value text.
    EXPECT_EQ (countPixels (ringOnly, [] (juce::Colour c, int, int)
                            { return isWhite (c); }),
               0);

    // Each named style, and a waveform with its own list of kinds, draws something white.
    for (const auto* style : { "doublefilter", "shape", "warmth", "waveform", "waveform|sin|sqr|duty" })
    {
        SCOPED_TRACE (style);
        look.faceStyle = style;
        const auto face = draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, 0.5);
        EXPECT_GT (countPixels (face, [] (juce::Colour c, int, int)
                                { return isWhite (c); }),
                   0);
    }
}

TEST_F (SliderLookTest, FacesWhoseFormulaBreaksDownDrawNothing)
{
    look.drawFace = true;
    // A -100 to 100 range lets the values below be read as percentages.
    slider.setRange (-100.0, 100.0);

    struct Case
    {
        const char* style;
        double value;
    };

    // "shape" divides by zero at -20 %, "warmth" where its drive is exactly zero (at the
    // float nearest -0.2 % that makes it so), and a list that names no wave has nothing
    // to morph through.
    for (const auto& c : { Case{ "shape", -20.0 }, Case{ "warmth", -0.19999998807907104 }, Case{ "waveform|duty", 0.5 }, Case{ "waveform|noise", 0.5 } })
    {
        SCOPED_TRACE (c.style);
        look.faceStyle = c.style;
        const auto image = draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, c.value);
        // An empty facePath shows that the failing formula leaves no path at all rather than a
        // broken one.
        EXPECT_TRUE (look.facePath.isEmpty());
        EXPECT_EQ (countPixels (image, [] (juce::Colour c, int, int)
                                { return isWhite (c); }),
                   0);
    }

    // Near the breaking point the faces stay finite and drawn.
    for (const auto& c : { Case{ "shape", -19.0 }, Case{ "warmth", -0.2 }, Case{ "warmth", 5.0 } })
    {
        SCOPED_TRACE (c.style);
        look.faceStyle = c.style;
        draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, c.value);
        EXPECT_FALSE (look.facePath.isEmpty());
        // A finite width shows no NaN or infinity reached the path's points.
        EXPECT_TRUE (std::isfinite (look.facePath.getBounds().getWidth()));
    }
}

TEST_F (SliderLookTest, AOneKindWaveformDrawsThatKindAtFullWeight)
{
    look.drawFace = true;

    // Returns a copy of facePath, read after draw has rebuilt it.
    const auto faceOf = [this] (const char* style, double value)
    {
        look.faceStyle = style;
        draw (juce::Slider::RotaryHorizontalVerticalDrag, 120, 120, value);
        return look.facePath;
    };

    // At the ends of its travel a list morphs into its first and its last kind alone.
    const auto pureSine = faceOf ("waveform", 0.0);
    const auto pureSaw = faceOf ("waveform|tri|saw", 1.0);
    EXPECT_FALSE (pureSine.isEmpty());
    // Sine and saw faces differ, so the equalities below really tell the kinds apart.
    EXPECT_NE (pureSine, pureSaw);

    for (const auto value : { 0.0, 0.4, 1.0 })
    {
        SCOPED_TRACE (value);
        // With one kind listed there is nothing to morph between, so every value gives that kind
        // at full weight.
        EXPECT_EQ (faceOf ("waveform|sin", value), pureSine);
        EXPECT_EQ (faceOf ("waveform|saw", value), pureSaw);
        // A full-weight sine spans the face's whole height.
        EXPECT_NEAR (faceOf ("waveform|sin", value).getBounds().getHeight(), 0.32f * 120.0f, 0.01f);
    }
}

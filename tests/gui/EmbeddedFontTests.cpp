#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/ComboBoxLookAndFeel.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/framework/look/SliderLookAndFeel.h"

namespace
{
class EmbeddedFontTest : public GuiTest
{
};

const juce::String degreeAndEllipsis = juce::String::fromUTF8 ("\xc2\xb0\xe2\x80\xa6");

/** The glyphs the font gives each character of the text (a missing character would come
    back as another glyph, or none). */
juce::Array<int> glyphsOf (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, glyphs, offsets);
    return glyphs;
}

/** The typeface's name with its style: JUCE on Windows reads the font's full name
    ("Oswald Light") and no style, elsewhere the family and the style apart. */
juce::String fullNameOf (const juce::Typeface& typeface)
{
    return (typeface.getName() + " " + typeface.getStyle()).trim();
}

/** True when the font has its own glyph for every character of the text. */
bool hasGlyphsFor (const juce::Font& font, const juce::String& text)
{
    const auto glyphs = glyphsOf (font, text);
#if JUCE_WINDOWS
    // Windows gives the font's own glyph numbers and marks a character it lacks.
    constexpr int missingGlyph = 0xffff;
    return glyphs.size() == text.length() && ! glyphs.contains (missingGlyph) && ! glyphs.contains (0);
#else
    // Elsewhere a glyph is its character, and a character the font lacks comes back as
    // another glyph, or none.
    juce::Array<int> characters;
    for (const auto c : text)
        characters.add (static_cast<int> (c));
    return glyphs == characters;
#endif
}

int inkOf (const juce::Font& font, const juce::String& text)
{
    return countVisiblePixels (renderWith (60, 60, [&] (juce::Graphics& g)
                                           {
                                               g.setColour (juce::Colours::white);
                                               g.setFont (font.withHeight (40.0f));
                                               g.drawText (text, 0, 0, 60, 60, juce::Justification::centred, false); }));
}
} // namespace

TEST_F (EmbeddedFontTest, LightAndBoldLoadFromTheCompiledInData)
{
    const juce::SharedResourcePointer<EmbeddedFonts> fonts;

    struct Weight
    {
        const char* name;
        juce::Font font;
        const char* style;
    };

    const Weight weights[] = { { "light", fonts->getLight(), "Light" },
                               { "bold", fonts->getBold(), "Bold" },
                               { "UI typeface", getUITypeface(), "Light" } };

    for (const auto& w : weights)
    {
        SCOPED_TRACE (w.name);
        const auto typeface = w.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (fullNameOf (*typeface), juce::String ("Oswald ") + w.style);

        EXPECT_TRUE (hasGlyphsFor (w.font, degreeAndEllipsis));
        EXPECT_GT (inkOf (w.font, degreeAndEllipsis.substring (0, 1)), 0);
        EXPECT_GT (inkOf (w.font, degreeAndEllipsis.substring (1)), 0);
    }

    EXPECT_NE (fonts->getLight().getTypefacePtr(), fonts->getBold().getTypefacePtr());
}

TEST_F (EmbeddedFontTest, EveryHolderSharesOneLightTypeface)
{
    ComboBoxLookAndFeel comboBoxLook;
    PresetButtonLookAndFeel presetLook;
    juce::Component view;

    const auto typeface = getUITypeface().getTypefacePtr();
    EXPECT_EQ (comboBoxLook.getUITypeface().getTypefacePtr(), typeface);
    EXPECT_EQ (presetLook.getUITypeface().getTypefacePtr(), typeface);
    EXPECT_EQ (getUIFont (view).getTypefacePtr(), typeface);
}

// Run in a child process by the test below: editors come and go, JUCE shuts down, and the
// process ends with nothing of the fonts left over.
TEST (EmbeddedFontShutdown, DISABLED_EditorsComeAndGoThenJuceShutsDown)
{
    {
        const juce::ScopedJuceInitialiser_GUI juceGui;

        for (const auto height : { 720.0f, 360.0f })
        {
            MetricsEditor editor (height);
            ButtonLookAndFeel buttonLook;
            SliderLookAndFeel sliderLook;
            PresetButtonLookAndFeel presetLook;

            juce::ToggleButton toggle (juce::String::fromUTF8 ("\xc2\xb0"));
            CustomSlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            juce::TextButton preset ("...");
            toggle.setLookAndFeel (&buttonLook);
            knob.setLookAndFeel (&sliderLook);
            preset.setLookAndFeel (&presetLook);

            for (auto* c : std::initializer_list<juce::Component*>{ &toggle, &knob, &preset })
            {
                editor.addAndMakeVisible (c);
                c->setBounds (0, 0, 120, 60);
                EXPECT_GT (countVisiblePixels (render (*c)), 0);
            }

            toggle.setLookAndFeel (nullptr);
            knob.setLookAndFeel (nullptr);
            preset.setLookAndFeel (nullptr);
        }
    }

    std::cout << "child finished" << std::endl;
}

TEST_F (EmbeddedFontTest, AProcessThatClosedItsEditorsShutsDownCleanly)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray{ self.getFullPathName(),
                                                 "--gtest_also_run_disabled_tests",
                                                 "--gtest_filter=EmbeddedFontShutdown.*" },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));

    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("child finished")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    // A debug build reports leaked JUCE objects and failed assertions on the output.
    EXPECT_FALSE (output.contains ("Leaked objects")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
}

/*
 * Exercises the control editor overlay that the editor opens for a list of parameter entries. Each
 * row shows a value in its unit, takes typed text and writes the parsed number to the host
 * parameter; text it cannot use is refused and the overlay stays open. The fixture opens a visible
 * editor in its constructor. Helpers convert between plain values and the host's normalised
 * positions, so expectations use the value the host can actually hold. Tests cover applying by OK,
 * Return and default, closing by an outside click, layout for one or two rows, painting and the
 * number parser.
 */
#include "../editor/EditorTestSupport.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterList.h"

#include <cmath>
#include <optional>

namespace
{
using I = ParameterIndex;
} // namespace

class ControlEditorTest : public GuiTest
{
protected:
    ControlEditorTest()
    {
        // The editor is opened and made visible in the constructor; TearDown destroys it before
        // draining messages.
        editor = openPitchEditor (processor);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        editor.reset();
        deliverPendingMessages();
    }

    Parameter* parameterAt (int index) const { return dynamic_cast<Parameter*> (processor.kernel->parameterList->getEntry (index)); }
    // Dereferences both lookups without a check, so every index used here must name a parameter
    // that has a host counterpart.
    juce::RangedAudioParameter& host (int index) const { return *processor.parameters.getParameter (parameterAt (index)->id); }
    float plain (int index) const { return host (index).convertFrom0to1 (host (index).getValue()); }
    /** The value the host holds when asked for v. */
    float held (int index, float v) const { return host (index).convertFrom0to1 (host (index).convertTo0to1 (v)); }
    void setPlain (int index, float v) const { host (index).setValueNotifyingHost (host (index).convertTo0to1 (v)); }

    ControlEditorOverlay& overlay() const { return *editor->controlEditorOverlay; }
    // rows[i] stays in the list even when fewer entries are shown; unused rows are only hidden.
    ControlEditorParameter& row (size_t i) const { return *overlay().rows[i]; }

    void open (std::vector<int> indices)
    {
        std::vector<ControlEditorEntry> entries;

        for (auto i : indices)
            entries.emplace_back (juce::String (parameterAt (i)->id), parameterAt (i));

        editor->showControlEditor (entries);
    }

    TemporaryHome home;
    PitchProcessor processor;
    std::unique_ptr<Editor> editor;
};

TEST_F (ControlEditorTest, ShowsValuesInTheirUnitsAndSetsWhatIsTyped)
{
    struct Row
    {
        const char* name;
        int index;
        float start;
        // A null shown means the expected text is computed from the held rate as a period, 1000 /
        // Hz in ms.
        const char* shown;
        const char* unit;
        const char* typed;
        float result;
    };

    // The host holds 1001 positions of a parameter, so a rate sits at the position
    // nearest 4 Hz (a period of about 249.4 ms) and typing 500 ms sets the one nearest
    // 2 Hz: the rows expect the value the host can hold.
    const Row rows[]{
        { "rate as a period", I::Lfo1FreeRate, 4.0f, nullptr, "ms", "500", 2.0f },
        { "gain with its unit typed", I::OutputGain, 0.0f, "0", "dB", "12dB", 12.0f },
        { "gain above its range", I::OutputGain, 3.0f, "3", "dB", "40", 20.0f },
        { "gain below its range", I::OutputGain, 3.0f, "3", "dB", "-99", -20.0f },
        { "a decimal comma", I::OutputGain, 3.0f, "3", "dB", "2,5", 2.5f },
        { "choice as its number", I::Scale, 2.0f, "2", "", "4", 4.0f },
        { "rate period clamped", I::Lfo1FreeRate, 4.0f, nullptr, "ms", "1", 40.0f },
    };

    // The rows cover the parse rules: a unit suffix is ignored, values beyond the range clamp to
    // 20 or -20 dB, a comma is a decimal point, a choice takes its number, and 1 ms (1000 Hz)
    // clamps to 40 Hz.
    for (const auto& r : rows)
    {
        setPlain (r.index, r.start);
        open ({ r.index });
        ASSERT_TRUE (overlay().isVisible()) << r.name;
        // The period text is derived from the held frequency rather than written out, since the
        // held value is not exactly 4 Hz.
        const auto shown = r.shown != nullptr ? juce::String (r.shown) : juce::String (1000.0f / plain (r.index));
        EXPECT_EQ (row (0).valueEditor.getText(), shown) << r.name;

        if (r.shown == nullptr)
            EXPECT_NEAR (row (0).valueEditor.getText().getFloatValue(), 250.0f, 1.0f) << r.name;

        EXPECT_EQ (row (0).unitLabel.getText(), r.unit) << r.name;
        EXPECT_EQ (row (0).nameLabel.getText(), juce::String (parameterAt (r.index)->id)) << r.name;

        row (0).valueEditor.setText (r.typed);
        row (0).okButton.triggerClick();
        deliverPendingMessages();
        // The tolerance is relative for large values: 1e-5 times the magnitude but never below
        // 1e-5, e.g. 2e-4 for 20 dB.
        EXPECT_NEAR (plain (r.index), held (r.index, r.result), 1.0e-5f * std::max (1.0f, std::abs (r.result))) << r.name;
        EXPECT_FALSE (overlay().isVisible()) << r.name;
    }
}

TEST_F (ControlEditorTest, RefusesNonFiniteValuesAndStaysOpen)
{
    // Non-finite text, and a zero period, which as 1000 / 0 would be an infinite rate, must all be
    // refused.
    for (const auto& [index, typed] : std::vector<std::pair<int, const char*>>{ { I::Lfo1FreeRate, "nan" }, { I::Lfo1FreeRate, "inf" }, { I::Lfo1FreeRate, "0" }, { I::OutputGain, "inf" }, { I::OutputGain, "-nan" } })
    {
        setPlain (index, index == I::OutputGain ? 5.0f : 4.0f);
        const auto before = host (index).getValue();
        open ({ index });
        row (0).valueEditor.setText (typed);
        // applyTypedValue is called directly without the OK button, so only the parse-and-apply
        // step runs.
        row (0).applyTypedValue();
        EXPECT_EQ (host (index).getValue(), before) << typed;
        EXPECT_TRUE (overlay().isVisible()) << typed;
        EXPECT_EQ (row (0).nameLabel.getText(), ControlEditorParameter::refusedText) << typed;

        // The note goes with the next edit.
        row (0).valueEditor.setText ("3", true);
        deliverPendingMessages();
        EXPECT_EQ (row (0).nameLabel.getText(), juce::String (parameterAt (index)->id)) << typed;
    }
}

TEST_F (ControlEditorTest, ReturnAppliesAndDefaultResets)
{
    setPlain (I::OutputGain, 0.0f);
    open ({ I::OutputGain });
    row (0).valueEditor.setText ("7");
    // Return in the value field applies the value like OK and closes the overlay.
    row (0).valueEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();
    EXPECT_NEAR (plain (I::OutputGain), 7.0f, 1.0e-3f);
    EXPECT_FALSE (overlay().isVisible());

    open ({ I::OutputGain });
    // The default button restores the parameter's declared defaultValue and closes.
    row (0).defaultButton.triggerClick();
    deliverPendingMessages();
    EXPECT_NEAR (plain (I::OutputGain), parameterAt (I::OutputGain)->defaultValue, 1.0e-4f);
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_EQ (row (0).defaultButton.getButtonText(), "Set to default value");
}

TEST_F (ControlEditorTest, ClicksInsideThePanelKeepItAndOutsideCloseWithoutApplying)
{
    setPlain (I::OutputGain, 1.0f);
    open ({ I::OutputGain });
    row (0).valueEditor.setText ("9");
    const auto panel = overlay().contentBounds;

    // A click inside contentBounds keeps the overlay open; one at (2, 2), outside the panel,
    // closes it and discards the typed 9, so the value stays 1.
    overlay().mouseDown (mouseAt (overlay(), panel.getCentre().toFloat()));
    EXPECT_TRUE (overlay().isVisible());
    overlay().mouseDown (mouseAt (overlay(), { 2.0f, 2.0f }));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_NEAR (plain (I::OutputGain), 1.0f, 1.0e-3f);
}

TEST_F (ControlEditorTest, SharesThePanelBetweenOneOrTwoRows)
{
    // With a 1000x400 overlay, one row gives a 200x120 panel centred at ((1000 - 200) / 2, (400 -
    // 120) / 2) = (400, 140).
    overlay().setBounds (0, 0, 1000, 400);

    open ({ I::OutputGain });
    EXPECT_EQ (overlay().contentBounds, juce::Rectangle<int> (400, 140, 200, 120));
    EXPECT_EQ (row (0).getBounds(), juce::Rectangle<int> (400, 140, 200, 120));
    EXPECT_FALSE (row (1).isVisible());
    // Child bounds are relative to the row; the 4 px margins leave a 192-wide default button
    // inside 200.
    EXPECT_EQ (row (0).valueEditor.getBounds(), juce::Rectangle<int> (4, 44, 96, 32));
    EXPECT_EQ (row (0).unitLabel.getBounds(), juce::Rectangle<int> (104, 44, 29, 32));
    EXPECT_EQ (row (0).okButton.getBounds(), juce::Rectangle<int> (137, 44, 58, 32));
    EXPECT_EQ (row (0).defaultButton.getBounds(), juce::Rectangle<int> (4, 84, 192, 32));

    // Three entries, one without a host parameter: the first two with one are shown.
    std::vector<ControlEditorEntry> entries{ ControlEditorEntry ("NONE", nullptr), ControlEditorEntry ("GAIN", parameterAt (I::OutputGain)), ControlEditorEntry ("RATE", parameterAt (I::Lfo1FreeRate)), ControlEditorEntry ("DRY", parameterAt (I::DryWet)) };
    editor->showControlEditor (entries);
    EXPECT_EQ (overlay().entries.size(), 2u);
    // Two rows widen the panel to 600, split 300 each, and it is recentred at x = (1000 - 600) / 2
    // = 200.
    EXPECT_EQ (overlay().contentBounds, juce::Rectangle<int> (200, 140, 600, 120));
    EXPECT_EQ (row (0).getBounds(), juce::Rectangle<int> (200, 140, 300, 120));
    EXPECT_EQ (row (1).getBounds(), juce::Rectangle<int> (500, 140, 300, 120));
    EXPECT_EQ (row (0).nameLabel.getText(), "GAIN");
    EXPECT_EQ (row (1).nameLabel.getText(), "RATE");
    EXPECT_TRUE (row (1).isVisible());

    overlay().setVisible (false);
    // A list with no usable entry leaves the overlay hidden.
    editor->showControlEditor ({ ControlEditorEntry ("NONE", nullptr) });
    EXPECT_FALSE (overlay().isVisible());
}

TEST_F (ControlEditorTest, PaintsTheDimmedAccentPanelAndWritesTwoRowsAsPng)
{
    setPlain (I::Lfo1FreeRate, 4.0f);
    open ({ I::OutputGain, I::Lfo1FreeRate });
    ASSERT_TRUE (overlay().isVisible());

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_TRUE (writePng (image, "control-editor-two-rows.png"));

    // contentBounds is relative to the overlay, so the overlay's position is added to reach
    // coordinates in the editor snapshot.
    const auto panel = overlay().contentBounds + overlay().getPosition();
    // Samples a pixel 2 px inside the panel's left edge and 30 px above its bottom, so it lands on
    // the panel fill.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (panel.getX() + 2, panel.getBottom() - 30), juce::Colour (0xff003d52)));
    // Dry/wet is shown in percent.
    EXPECT_EQ (ControlEditorParameter::unitFor (*parameterAt (I::DryWet)), "%");
}

TEST_F (ControlEditorTest, ADecimalCommaIsADecimalPointAndAnEmptyFieldChangesNothing)
{
    const struct
    {
        const char* typed;
        /** The value set; nothing for a field that must change nothing. */
        std::optional<float> result;
        // staysOpen is true only for text that is refused; empty or blank text closes the overlay
        // without a change.
        bool staysOpen;
    } cases[] = {
        { "2,5", 2.5f, false },
        { "2.5", 2.5f, false },
        { " 2.5 ", 2.5f, false },
        { " 2,5 dB", 2.5f, false },
        { "-2,5", -2.5f, false },
        { "", std::nullopt, false },
        { "   ", std::nullopt, false },
        { "abc", std::nullopt, true },
        { ",", std::nullopt, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\"");
        // Each case starts from 3 dB so that an unchanged host value can be told apart from an
        // applied one.
        setPlain (I::OutputGain, 3.0f);
        const auto before = host (I::OutputGain).getValue();
        open ({ I::OutputGain });
        row (0).valueEditor.setText (c.typed);
        row (0).valueEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliverPendingMessages();

        if (c.result.has_value())
            EXPECT_NEAR (plain (I::OutputGain), held (I::OutputGain, *c.result), 1.0e-5f);
        else
            EXPECT_EQ (host (I::OutputGain).getValue(), before);

        EXPECT_EQ (overlay().isVisible(), c.staysOpen);
        EXPECT_EQ (row (0).nameLabel.getText(), c.staysOpen ? juce::String (ControlEditorParameter::refusedText) : juce::String (parameterAt (I::OutputGain)->id));
        // Hidden by hand so that the next case opens from a closed overlay even when this one
        // stayed open.
        overlay().setVisible (false);
    }
}

TEST (ControlEditorParsing, ReadsTheLeadingNumberWithAPointOrAComma)
{
    const std::vector<std::pair<const char*, std::optional<float>>> cases{
        { "2,5", 2.5f },
        { "2.5", 2.5f },
        { " 2.5 ", 2.5f },
        { "+7", 7.0f },
        { "-0,25", -0.25f },
        { ",5", 0.5f },
        { "5,", 5.0f },
        { "12dB", 12.0f },
        { "1e3", 1000.0f },
        { "2,5e-1 s", 0.25f },
        { "2e", 2.0f },
        { "1,000", 1.0f },
        { "", std::nullopt },
        { "  ", std::nullopt },
        { "abc", std::nullopt },
        { "-", std::nullopt },
        { ".", std::nullopt },
        { "e5", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
    };

    for (const auto& [text, expected] : cases)
    {
        // parseTypedNumber reads the longest leading number and takes a comma as the decimal
        // point, so "1,000" is 1.0 and "2e" keeps 2 because its exponent has no digits. A lone
        // sign, point or exponent gives nothing, and so do nan and inf.
        const auto parsed = ControlEditorParameter::parseTypedNumber (text);
        ASSERT_EQ (parsed.has_value(), expected.has_value()) << text;

        if (expected.has_value())
            EXPECT_FLOAT_EQ (*parsed, *expected) << text;
    }
}

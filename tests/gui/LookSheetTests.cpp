/*
 * Builds one reference picture of the custom looks, with each button, toggle, icon, slider, knob,
 * menu, arrow and preset button shown in several states, and writes it as look-sheet.png beside
 * the test program. Nearly every component goes through the fixture's add, which gives it a look,
 * makes it a child of a real editor window and keeps ownership, so it lives until the fixture is
 * destroyed. Sheet then draws each component's snapshot in rows. It wraps when the next snapshot
 * would pass the right margin and starts a new row for every caption. The test checks only that
 * the file was written.
 */
#include "GuiTestSupport.h"
#include "MetricsEditor.h"

#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/ComboBoxLookAndFeel.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/framework/look/SliderLookAndFeel.h"

namespace
{
constexpr int sheetWidth = 1240;
constexpr int sheetHeight = 1000;
constexpr int margin = 10;
// Caption strips are 18 high, with 2 more pixels before the first component of their row.
constexpr int captionHeight = 18;

/** Draws components one after another in rows on a sheet in the editor's background. */
class Sheet
{
public:
    // The image starts transparent; filling it here gives every snapshot a background to be drawn
    // over.
    Sheet()
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1d1d1d));
    }

    void caption (const juce::String& text)
    {
        // Finishing the current row first puts the caption below everything already drawn.
        newRow();
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff808080));
        g.setFont (getUITypeface().withHeight (15.0f));
        g.drawText (text, margin, y, sheetWidth - 2 * margin, captionHeight, juce::Justification::centredLeft);
        y += captionHeight + 2;
    }

    // A component that would cross sheetWidth - margin moves to a new row. Buttons 48 wide are
    // placed every 58 pixels from x = 10, so the 21st starts at 1170 and ends at 1218, within
    // 1230, and a row of 21 icons just fits.
    void place (juce::Component& component)
    {
        if (x + component.getWidth() > sheetWidth - margin)
            newRow();

        juce::Graphics g (image);
        g.drawImageAt (render (component), x, y);
        x += component.getWidth() + margin;
        // A row is as high as its tallest component, so 80-high knobs and 150-high vertical
        // sliders don't overlap the row below.
        rowHeight = std::max (rowHeight, component.getHeight());
    }

    void newRow()
    {
        // An empty row adds no height, so a caption straight after newRow, or two newRow calls in
        // a row, leave no gap.
        if (rowHeight > 0)
            y += rowHeight + margin;

        x = margin;
        rowHeight = 0;
    }

    juce::Image image{ juce::Image::ARGB, sheetWidth, sheetHeight, true };

private:
    // The drawing cursor: x and y are the top left of the next snapshot, and rowHeight is the
    // tallest one so far in the current row.
    int x = margin, y = margin, rowHeight = 0;
};

class LookSheetTest : public GuiTest
{
protected:
    // Gives the component its look, makes it a visible child of the editor so it is measured
    // inside a real window, sizes it and hands ownership to owned. The returned reference stays
    // valid after the move because only the pointer moves.
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::LookAndFeel& look, int width, int height)
    {
        auto& c = *component;
        c.setLookAndFeel (&look);
        editor.addAndMakeVisible (c);
        c.setSize (width, height);
        owned.emplace_back (std::move (component));
        return c;
    }

    // Each call makes a new look because looks carry per-button settings such as dimmed or the
    // icon flags. Every button that shares a look gets the same settings.
    ButtonLookAndFeel& buttonLook()
    {
        buttonLooks.push_back (std::make_unique<ButtonLookAndFeel>());
        return *buttonLooks.back();
    }

    SliderLookAndFeel& sliderLook()
    {
        sliderLooks.push_back (std::make_unique<SliderLookAndFeel>());
        return *sliderLooks.back();
    }

    // Clears each component's look before the fixture's looks are destroyed, so no component is
    // left pointing at a deleted look.
    void TearDown() override
    {
        for (auto& c : owned)
            c->setLookAndFeel (nullptr);
    }

    // A real editor window 720 high and 1440 wide, which every component made by add joins as a
    // child.
    MetricsEditor editor{ 720.0f };
    std::vector<std::unique_ptr<ButtonLookAndFeel>> buttonLooks;
    std::vector<std::unique_ptr<SliderLookAndFeel>> sliderLooks;
    ComboBoxLookAndFeel comboBoxLook;
    PresetButtonLookAndFeel presetLook;
    // Declared last, so its components are destroyed before the looks and the editor declared
    // above.
    std::vector<std::unique_ptr<juce::Component>> owned;
};
} // namespace

TEST_F (LookSheetTest, WritesASheetOfEveryLook)
{
    Sheet sheet;

    sheet.caption ("Push buttons: plain, highlighted, pressed, dimmed; toggles on and off, custom colours, shaded, square, cut to 3");
    // Three new looks, one per button; the state is forced with setState rather than with a mouse.
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        auto& b = add (std::make_unique<juce::TextButton> ("RANDOMISE"), buttonLook(), 110, 30);
        b.setState (state);
        sheet.place (b);
    }
    {
        auto& look = buttonLook();
        // dimmed is set on a look of its own so the other buttons stay undimmed.
        look.dimmed = true;
        sheet.place (add (std::make_unique<juce::TextButton> ("DIMMED"), look, 110, 30));
    }
    for (const auto on : { true, false })
    {
        auto& t = add (std::make_unique<juce::ToggleButton>(), buttonLook(), 70, 30);
        t.setToggleState (on, juce::dontSendNotification);
        sheet.place (t);
    }
    {
        auto& look = buttonLook();
        look.useCustomColours = true;
        look.onColour = juce::Colour (0xff54bd61);
        look.offColour = juce::Colour (0xffffa600);
        look.offTextColour = juce::Colour (0xffffa600);
        // The two HOLD toggles share this look since they differ only in toggle state.
        look.shadeWhenOff = true;
        for (const auto on : { true, false })
        {
            auto& t = add (std::make_unique<juce::ToggleButton> ("HOLD"), look, 70, 30);
            t.setToggleState (on, juce::dontSendNotification);
            sheet.place (t);
        }
    }
    {
        auto& look = buttonLook();
        look.squareShape = true;
        // A cap of 3 on a seven-letter label shows how the text is cut.
        look.maxTextLength = 3;
        sheet.place (add (std::make_unique<juce::ToggleButton> ("SEVENTH"), look, 70, 40));
    }

    sheet.caption ("Icons, off and on; power and record symbols off and on");
    // Each pass makes one look that all 21 buttons share; the passes differ only in toggle state,
    // and newRow keeps the off set and the on set on separate rows.
    for (const auto on : { false, true })
    {
        auto& look = buttonLook();
        look.drawIcon = true;

        for (const auto* name : { "sin", "tri", "saw", "isaw", "sqr", "rand", "lowpass", "hipass", "bandpass", "notch", "lowshelf", "stop", "rampUpAndDown", "rampDown", "rampUp", "serial", "parallel2", "parallel4", "forward", "forward/forward", "forward/backward" })
        {
            auto& t = add (std::make_unique<juce::ToggleButton> (name), look, 48, 34);
            t.setToggleState (on, juce::dontSendNotification);
            sheet.place (t);
        }

        sheet.newRow();
    }
    for (const auto record : { false, true })
    {
        auto& look = buttonLook();
        look.drawIcon = true;
        (record ? look.recordIcon : look.powerIcon) = true;

        for (const auto on : { false, true })
        {
            auto& t = add (std::make_unique<juce::ToggleButton>(), look, 48, 48);
            t.setToggleState (on, juce::dontSendNotification);
            sheet.place (t);
        }
    }

    sheet.caption ("Sliders: value text far and near the left end, modulated, bipolar, dimmed; vertical");
    // The tuple fields are, in order, value, bipolar, modulated and dimmed. The text is fixed, so
    // the first two cases differ only in value, 0.6 against 0.1.
    for (const auto& [value, bipolar, modulated, dimmed] : { std::tuple{ 0.6, false, false, false }, std::tuple{ 0.1, false, false, false }, std::tuple{ 0.4, false, true, false }, std::tuple{ 0.7, true, false, false }, std::tuple{ 0.4, false, true, true } })
    {
        auto& look = sliderLook();
        look.fixedText = "64 %";
        look.bipolar = bipolar;
        look.modulated = modulated;
        // modulatedValue is set on every look; only the modulated flag differs between the cases.
        look.modulatedValue = 0.8f;
        look.dimmed = dimmed;
        auto& s = add (std::make_unique<CustomSlider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), look, 220, 34);
        s.setRange (0.0, 1.0);
        s.setValue (value, juce::dontSendNotification);
        sheet.place (s);
    }
    for (const auto modulated : { false, true })
    {
        auto& look = sliderLook();
        look.fixedText = "-6 dB";
        look.modulated = modulated;
        look.modulatedValue = 0.9f;
        auto& s = add (std::make_unique<CustomSlider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox), look, 50, 150);
        s.setRange (0.0, 1.0);
        s.setValue (0.4, juce::dontSendNotification);
        sheet.place (s);
    }

    sheet.caption ("Knobs: value, modulated, dimmed; faces doublefilter, shape, warmth, waveform (default list, duty, one kind)");
    struct Knob
    {
        const char* text;
        const char* face;
        double min, max, value;
        bool modulated, dimmed;
    };
    // The fields follow Knob: text, face, range, value, modulated and dimmed. The shape and warmth
    // faces use a 0 to 100 range; shape is shown at 0 and 100, warmth at 10 and 100.
    for (const auto& k : { Knob{ "1/16", "", 0, 1, 0.3, false, false },
                           Knob{ "440 Hz", "", 0, 1, 0.3, true, false },
                           Knob{ "OFF", "", 0, 1, 0.3, true, true },
                           Knob{ "", "doublefilter", 0, 1, 0.2, false, false },
                           Knob{ "", "doublefilter", 0, 1, 0.8, false, false },
                           Knob{ "", "shape", 0, 100, 0, false, false },
                           Knob{ "", "shape", 0, 100, 100, false, false },
                           Knob{ "", "warmth", 0, 100, 10, false, false },
                           Knob{ "", "warmth", 0, 100, 100, false, false },
                           Knob{ "", "waveform", 0, 1, 0, false, false },
                           Knob{ "", "waveform", 0, 1, 0.5, false, false },
                           Knob{ "", "waveform", 0, 1, 1, false, false },
                           Knob{ "", "waveform|sin|sqr|duty", 0, 1, 0.95, false, false },
                           Knob{ "", "waveform|tri", 0, 1, 0.5, false, false } })
    {
        auto& look = sliderLook();
        look.fixedText = k.text;
        look.faceStyle = k.face;
        // drawFace is set only when a face name is given; the first three knobs have none and
        // carry text instead.
        look.drawFace = *k.face != 0;
        look.modulated = k.modulated;
        look.modulatedValue = 0.75f;
        look.dimmed = k.dimmed;
        auto& s = add (std::make_unique<CustomSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), look, 80, 80);
        s.setRange (k.min, k.max);
        s.setValue (k.value, juce::dontSendNotification);
        sheet.place (s);
    }

    sheet.caption ("Drop-down menu: background, ticked, highlighted and plain items; arrows; preset buttons and toggles");
    {
        // The menu is drawn straight through the look's popup-menu methods into an image, with no
        // popup window opened.
        comboBoxLook.menuColour = juce::Colour (0xff00b8f8);
        auto menu = renderWith (160, 110, [this] (juce::Graphics& g)
                                {
                                    comboBoxLook.drawPopupMenuBackground (g, 160, 110);
                                    // A 26-high header at the top, then three 26-high items at y =
                                    // 28, 55 and 82; the last ends at 108, inside the 110-high
                                    // image.
                                    comboBoxLook.drawPopupMenuSectionHeader (g, { 4, 0, 156, 26 }, "SCALES");
                                    const char* names[] = { "MAJOR", "MINOR", "DORIAN" };
                                    for (int i = 0; i < 3; ++i)
                                    {
                                        // The saved state restores the origin after each item, so
                                        // the offsets 28 + 27 i don't add up from one item to the
                                        // next.
                                        juce::Graphics::ScopedSaveState state (g);
                                        g.setOrigin (0, 28 + 27 * i);
                                        // In JUCE's argument order: not a separator, active,
                                        // highlighted for item 1 (MINOR), ticked for item 0
                                        // (MAJOR), no submenu.
                                        comboBoxLook.drawPopupMenuItem (g, { 0, 0, 160, 26 }, false, true, i == 1, i == 0, false, names[i], {}, nullptr, nullptr);
                                    } });
        // An ImageComponent carries the menu picture through place, which takes only components;
        // the fixture owns it, but it is never added to the editor.
        auto holder = std::make_unique<juce::ImageComponent>();
        holder->setImage (menu);
        holder->setSize (160, 110);
        sheet.place (*holder);
        owned.emplace_back (std::move (holder));
    }
    for (const auto direction : { 0.5f, 0.0f })
    {
        // The arrows are built and added directly, without add, since they are given no look here.
        auto arrow = std::make_unique<CustomArrowButton> ("arrow", direction, juce::Colour (0xffeee2df));
        arrow->setSize (30, 30);
        editor.addAndMakeVisible (*arrow);
        sheet.place (*arrow);
        owned.emplace_back (std::move (arrow));
    }
    {
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            // Each preset button gets the same colour ids set on it, and all of them share one
            // look.
            auto& b = add (std::make_unique<juce::TextButton> ("SAVE"), presetLook, 90, 30);
            b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff252525));
            b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00b8f8));
            b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffeee2df));
            b.setState (state);
            sheet.place (b);
        }
        // DELETE is disabled to show how the preset look draws a disabled button.
        auto& disabled = add (std::make_unique<juce::TextButton> ("DELETE"), presetLook, 90, 30);
        disabled.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff252525));
        disabled.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffeee2df));
        disabled.setEnabled (false);
        sheet.place (disabled);

        for (const auto on : { true, false })
        {
            auto& t = add (std::make_unique<juce::ToggleButton> ("vocal"), presetLook, 90, 30);
            t.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff252525));
            t.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00b8f8));
            t.setToggleState (on, juce::dontSendNotification);
            sheet.place (t);
        }
    }

    // Written here rather than with writePng so that each step fails the test through its own
    // ASSERT.
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("look-sheet.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet.image, stream));
    }
    EXPECT_TRUE (file.existsAsFile());
}

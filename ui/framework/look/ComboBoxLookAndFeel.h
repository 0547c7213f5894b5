#pragma once

#include "ui/framework/look/CommonLookAndFeel.h"

/** The look of the drop-down list container's combo box: the box itself draws nothing
    (the container paints its label and arrows), and its popup menu is dark with a wash
    of the control's colour, rows tinted in it and white centred texts at the editor's
    scale, one more column for every twenty choices. [message thread] */
class ComboBoxLookAndFeel : public CommonLookAndFeel
{
public:
    ComboBoxLookAndFeel() = default;
    ~ComboBoxLookAndFeel() override;

    /** Colour of the popup's wash and rows; the container sets it to its accent colour. */
    juce::Colour menuColour{ 0xff00b8f8 };
    /** The scale the editor is drawn at; the container keeps it current, so that its menu's
        texts, rows and width follow the editor's. */
    float menuScale = 1.0f;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    /** The UI typeface at the font class's default height; callers set their own height. */
    const juce::Font& getUITypeface();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxLookAndFeel)
};

/** The drop-down's "previous" and "next" arrow: a triangle sized from the button's width
    with a five-pixel margin, over a soft shadow; nudged one pixel while pressed. */
class CustomArrowButton : public juce::ArrowButton
{
public:
    /** direction in turns: 0.0 points right, 0.5 left. */
    CustomArrowButton (const juce::String& name, float direction, juce::Colour colour);
    ~CustomArrowButton() override;

    /** Fill colour of the triangle; the owner may change it and repaint. */
    juce::Colour arrowColour;
    /** The unit triangle, turned to the button's direction. */
    juce::Path arrowPath;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomArrowButton)
};

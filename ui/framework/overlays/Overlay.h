#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the full-area overlays (preset browser, about, control editor): a translucent
    rounded box behind the children; a click outside the box hides the overlay.
    [message thread] */
class Overlay : public juce::Component
{
public:
    Overlay() = default;
    ~Overlay() override = default;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The fill of the box: the background at opacity. */
    juce::Colour getBoxColour() const noexcept;

    /** The painted box; clicks inside it keep the overlay open. Subclasses may shrink it. */
    juce::Rectangle<int> contentBounds;
    /** Alpha of the box fill. */
    float opacity = 0.85f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** Gives the keyboard to a part that an overlay or a dialog opens for keys: a text field,
    a dialog's default button, a drop-down's menu, so that what is typed from the moment
    it shows goes there. The window that holds the overlays implements it where the
    framework's own grab may not be enough (hosts that keep the X input focus to
    themselves, or hand it on late). [message thread] */
class TextFieldKeyboard
{
public:
    virtual ~TextFieldKeyboard() = default;

    /** The part holds the keyboard until it hides or goes, or the user is done with it. */
    virtual void giveKeyboardTo (juce::Component& part) = 0;

    /** Through the nearest parent of owner that implements this (owner is the part itself
        unless the part is a window of its own, as a menu is); without one the part grabs
        the keyboard itself if it takes keys. */
    static void giveTo (juce::Component& part, juce::Component& owner);
    static void giveTo (juce::Component& part) { giveTo (part, part); }
};

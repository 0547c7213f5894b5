/*
 * Implements the base control container. It upper-cases its title and shows it in a label strip at
 * the top, lays out a content area below it from per-side insets, and can paint short accent lines
 * beside that area. Right presses on the container arrive at mouseDown directly. Presses on its
 * children arrive there through the forwarder registered in the constructor. mouseDown then gives
 * the delegate one control-editor entry for the shown parameter. getContentBounds reads
 * titleHeight, which only resized and hideTitle set, so its result matches the layout only after a
 * resize.
 */
#include "ui/framework/containers/UIContainer.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
// The title strip's height as a multiple of the UI font height: a 15 px font gives an 18 px strip.
constexpr float titleHeightPerFontHeight = 1.2f;
// The label font's height as a share of the strip: an 18 px strip gets a 14.4 px font.
constexpr float titleFontPerTitleHeight = 0.8f;
// Each accent line's length as a share of the scaled inset.
constexpr float titleLineLengthPerInset = 0.8f;
// The accent stroke's thickness as a multiple of the scaled small margin.
constexpr float titleLineThicknessPerMargin = 1.5f;

// The C library's mapping is undefined for bytes above 0x7f (UTF-8 continuations among
// them), so only ASCII letters change.
char toUpperAscii (char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char> (c - 'a' + 'A') : c;
}

// Only A to Z count, so digits and non-ASCII bytes never start a new word in toDisplayName.
bool isUpperAscii (char c) noexcept
{
    return c >= 'A' && c <= 'Z';
}

// Maps every byte, so UTF-8 multi-byte sequences pass through unchanged.
std::string toUpperAscii (std::string text)
{
    for (auto& c : text)
        c = toUpperAscii (c);

    return text;
}
} // namespace

ControlEditorEntry::ControlEditorEntry (juce::String name, Parameter* parameterToEdit)
    : displayName (std::move (name))
    , parameter (parameterToEdit)
{
}

std::string toDisplayName (const std::string& id)
{
    std::string result;
    // There is at most one blank per byte after the first, so twice the length is always enough
    // and the loop never reallocates.
    result.reserve (id.size() * 2);

    for (size_t i = 0; i < id.size(); ++i)
    {
        // Each capital after index 0 gets its own blank, so runs of capitals split up: "LFORate"
        // becomes "L F O Rate".
        if (i > 0 && isUpperAscii (id[i]))
            result += ' ';

        result += id[i];
    }

    // Upper-casing comes last, after capitals have marked the word breaks: "outputGain" becomes
    // "output Gain", then "OUTPUT GAIN".
    return toUpperAscii (std::move (result));
}

//==============================================================================
UIContainer::UIContainer (const std::string& title)
    : name (toUpperAscii (title))
{
    // fromUTF8 because non-ASCII bytes of the title are kept as they are.
    titleLabel.setText (juce::String::fromUTF8 (name.c_str()), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    // With no border, the text has the full strip height that resized sizes the font to.
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);

    // A right click anywhere on the control, its widget included, opens the control
    // editor. The container hears its own presses directly, so the forwarder takes only
    // those of its children: each press arrives once.
    addMouseListener (&childPresses, true);
}

// The delegated constructor builds the title strip and registers the forwarder; only the parameter
// is added here.
UIContainer::UIContainer (ParameterBase* parameterToShow, const std::string& title)
    : UIContainer (title)
{
    parameter = parameterToShow;
}

UIContainer::~UIContainer()
{
    // The forwarder is a member and holds a reference to this container, so it leaves the listener
    // list before it is destroyed.
    removeMouseListener (&childPresses);
}

void UIContainer::ChildPressForwarder::mouseDown (const juce::MouseEvent& event)
{
    // The container's own presses already reach mouseDown directly, so only those from descendants
    // are passed on, converted to the owner's coordinates. The call is virtual, so a subclass's
    // mouseDown receives them too.
    if (event.originalComponent != &owner)
        owner.mouseDown (event.getEventRelativeTo (&owner));
}

void UIContainer::mouseDown (const juce::MouseEvent& event)
{
    // Only a right press opens the editor, and only when there is a delegate to ask and a
    // parameter to offer.
    if (! event.mods.isRightButtonDown() || delegate == nullptr || parameter == nullptr)
        return;

    // An empty title falls back to a name built from the parameter's ID.
    const auto displayName = name.empty() ? toDisplayName (parameter->id) : name;
    // The cast gives null for a parameter that is not a Parameter.
    std::vector<ControlEditorEntry> entries{ ControlEditorEntry (juce::String::fromUTF8 (displayName.c_str()), dynamic_cast<Parameter*> (parameter)) };
    delegate->showControlEditor (entries);
}

void UIContainer::paint (juce::Graphics& g)
{
    // With neither line enabled there is nothing to draw, so the metrics are not looked up.
    if (! titleLines[0] && ! titleLines[1])
        return;

    const auto& metrics = getUIMetrics (*this);
    const auto width = static_cast<float> (getWidth());
    // The lines sit at the vertical middle of the area below the title: height 100 and title 18
    // give y = 18 + 41 = 59.
    const auto y = titleHeight + (static_cast<float> (getHeight()) - titleHeight) * 0.5f;
    const auto length = titleLineLengthPerInset * metrics.scaled (metrics.inset);

    juce::Path lines;

    // The left line runs inward from x = 0, and the right line from the right edge, each of the
    // same length.
    if (titleLines[0])
    {
        lines.startNewSubPath (0.0f, y);
        lines.lineTo (length, y);
    }

    if (titleLines[1])
    {
        lines.startNewSubPath (width, y);
        lines.lineTo (width - length, y);
    }

    g.setColour (juce::Colour (accentColour));
    g.strokePath (lines, juce::PathStrokeType (titleLineThicknessPerMargin * metrics.scaled (metrics.smallMargin), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void UIContainer::resized()
{
    // Without a title, titleHeight stays at the 0 that hideTitle set, and the hidden label is left
    // alone.
    if (! showTitle)
        return;

    // Recomputed on each resize, so a change of UI font or scale moves the title strip and the
    // content area with it.
    titleHeight = getTitleHeight();
    titleLabel.setBounds (0, 0, getWidth(), static_cast<int> (titleHeight));
    titleLabel.setFont (getUIFont (*this).withHeight (titleFontPerTitleHeight * titleHeight));
}

void UIContainer::setParameter (ParameterBase* newParameter)
{
    parameter = newParameter;
}

void UIContainer::setAccentColour (juce::uint32 argb)
{
    accentColour = argb;
}

void UIContainer::setDimmed (bool shouldBeDimmed)
{
    dimmed = shouldBeDimmed;
    const auto white = juce::Colour (0xffffffff);
    // Only the title text dims here; subclasses get the dimmed accent through
    // getShownAccentColour.
    titleLabel.setColour (juce::Label::textColourId, dimmed ? white.withAlpha (dimmedAlpha) : white);
    repaint();
}

void UIContainer::refresh()
{
    repaint();
}

float UIContainer::getLeftInset() const noexcept
{
    const auto& m = getUIMetrics (*this);
    return insetLeft ? m.scaled (m.inset) : 0.0f;
}

float UIContainer::getRightInset() const noexcept
{
    const auto& m = getUIMetrics (*this);
    return insetRight ? m.scaled (m.inset) : 0.0f;
}

float UIContainer::getTopInset() const noexcept
{
    // Top and bottom use twice the inset, while left and right use it once.
    return insetTop ? scaledDoubleInset (*this) : 0.0f;
}

float UIContainer::getBottomInset() const noexcept
{
    return insetBottom ? scaledDoubleInset (*this) : 0.0f;
}

float UIContainer::getTitleHeight() const
{
    return showTitle ? titleHeightPerFontHeight * getUIFont (*this).getHeight() : 0.0f;
}

void UIContainer::setTitle (const std::string& newTitle)
{
    name = toUpperAscii (newTitle);
    titleLabel.setText (juce::String::fromUTF8 (name.c_str()), juce::dontSendNotification);
}

void UIContainer::hideTitle()
{
    showTitle = false;
    // Zeroed here because resized returns early once showTitle is false and would leave the old
    // height.
    titleHeight = 0.0f;
    titleLabel.setVisible (false);
    // resized is virtual, so subclasses lay out again with their content now starting at the top
    // inset.
    resized();
}

juce::Rectangle<int> UIContainer::getContentBounds() const
{
    const auto left = getLeftInset();
    const auto right = getRightInset();
    const auto top = getTopInset();
    const auto bottom = getBottomInset();
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // Each edge is truncated to whole pixels. For example, width 200 with insets of 8 gives width
    // 184; height 100, title 18, top and bottom 16 each give y 34 and height 50.
    return { static_cast<int> (left),
             static_cast<int> (titleHeight + top),
             static_cast<int> (width - left - right),
             static_cast<int> (height - titleHeight - top - bottom) };
}

juce::Colour UIContainer::getShownAccentColour() const noexcept
{
    const auto colour = juce::Colour (accentColour);
    return dimmed ? colour.withAlpha (dimmedAlpha) : colour;
}

/*
 * Builds the right-click panel that edits a control's parameters by typed value. Each
 * ControlEditorParameter row parses typed text with parseTypedNumber, converts it from what the
 * row shows (a period, a custom range's value or the plain value) to the parameter's 0 to 1 value,
 * and sets it on the host parameter. When a row is done it calls its delegate, the overlay, which
 * hides itself. The overlay owns rowCount rows created hidden, lays out as many of them as it has
 * entries in a centred panel, and paints that panel's dimmed rounded background.
 */
#include "ui/editor/ControlEditorOverlay.h"

#include "core/parameters/Parameter.h"
#include "ui/framework/look/UIMetrics.h"

#include <cmath>

namespace
{
constexpr juce::uint32 background = 0xff1d1d1d;
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 accent = 0xff00b8f8;
constexpr juce::uint32 grey = 0xff808080;
constexpr juce::uint32 red = 0xffff6759;

/** The panel leaves this share of the height free above and below it. */
constexpr float heightMarginShare = -0.35f;
/** With n rows the panel leaves 0.4 / n of the width free on each side. */
constexpr float widthMarginShare = -0.4f;
constexpr float cornerShareOfHeight = 0.015f;
constexpr float panelDimming = 1.0f / 3.0f;
constexpr float panelOpacity = 0.95f;

constexpr int gap = 4;
constexpr int columns = 6;
constexpr int lines = 3;
constexpr float nameFontShare = 0.25f;
constexpr float fieldFontShare = 0.2f;

constexpr float millisecondsPerSecond = 1000.0f;

const juce::String degreeSign = juce::String::fromUTF8 ("\xc2\xb0");

// Converts count values in place between a range's value and 0 to 1; to normalised with start 20
// and end 200, 110 becomes 0.5, and back again 0.5 becomes 110. A range whose ends are equal
// normalises everything to 0.
void linear (float start, float end, float* values, int count, bool toNormalised)
{
    for (int k = 0; k < count; ++k)
        values[k] = toNormalised ? (end != start ? (values[k] - start) / (end - start) : 0.0f) : start + values[k] * (end - start);
}
} // namespace

ControlEditorParameter::ControlEditorParameter()
{
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (white));
    nameLabel.setJustificationType (juce::Justification::centred);
    unitLabel.setColour (juce::Label::textColourId, juce::Colour (white));
    unitLabel.setJustificationType (juce::Justification::centredLeft);
    okButton.setButtonText (okText);
    defaultButton.setButtonText (defaultText);

    // The buttons share the row's lookAndFeel member, which is detached again in the destructor.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &nameLabel, &valueEditor, &unitLabel, &okButton, &defaultButton })
        addAndMakeVisible (c);

    valueEditor.setLookAndFeel (&lookAndFeel);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (background));
    valueEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (white));
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (accent));
    valueEditor.setSelectAllWhenFocused (true);

    for (auto* b : { &okButton, &defaultButton })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (background));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (accent));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));
    }

    // Set after the loop so the default button's text is grey rather than the accent the loop gave
    // it.
    defaultButton.setColour (juce::TextButton::textColourOnId, juce::Colour (grey));

    // OK and Return go the same way, so both refuse and accept alike.
    okButton.onClick = [this]
    { applyTypedValue(); };
    valueEditor.onReturnKey = [this]
    { applyTypedValue(); };
    // Escape leaves the value as it was and closes, as a click outside the box does.
    valueEditor.onEscapeKey = [this]
    {
        if (delegate != nullptr)
            delegate->editingFinished();
    };
    defaultButton.onClick = [this]
    { setToDefault(); };
    // A refused entry's note goes as soon as the text changes again.
    valueEditor.onTextChange = [this]
    {
        if (entry.has_value())
            nameLabel.setText (entry->displayName, juce::dontSendNotification);

        nameLabel.setColour (juce::Label::textColourId, juce::Colour (white));
    };
}

ControlEditorParameter::~ControlEditorParameter()
{
    // lookAndFeel is declared after these components and so is destroyed before them; detaching
    // first leaves no component pointing at it.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &valueEditor, &okButton, &defaultButton })
        c->setLookAndFeel (nullptr);
}

juce::String ControlEditorParameter::unitFor (const Parameter& p)
{
    // Chooses the unit by the integer value of the parameter's type; any value without a case gets
    // an empty unit.
    switch (static_cast<int> (p.type))
    {
        case 3:
            return "%";
        case 4:
            return "s";
        case 5:
            return "ms";
        case 6:
        case 11:
            return degreeSign;
        case 7:
            // Here the unit depends on showsHertzFlag: Hz with the flag, ms without it.
            return p.hasFlag (showsHertzFlag) ? "Hz" : "ms";
        case 8:
            return "Hz";
        case 9:
            return "st";
        case 10:
            return "dB";
        default:
            return {};
    }
}

bool ControlEditorParameter::showsPeriod() const noexcept
{
    // A period is shown only for a rate parameter without showsHertzFlag that is not under a
    // custom range; a 4 Hz rate then reads 250.
    return parameter != nullptr && parameter->type == ParameterType::rate && ! parameter->hasFlag (showsHertzFlag) && ! (entry.has_value() && entry->useCustomRange);
}

float ControlEditorParameter::shownValue() const
{
    // Needs entry to be set; only setParameter calls this, after assigning it. A custom range maps
    // the host's 0 to 1 value through the entry's own curve, or linearly when it has none, so 0.3
    // over 0 to 10 shows 3.
    if (entry->useCustomRange)
    {
        auto v = hostParameter->getValue();

        if (entry->fromNormalised != nullptr)
            entry->fromNormalised (entry->rangeStart, entry->rangeEnd, &v, 1);
        else
            linear (entry->rangeStart, entry->rangeEnd, &v, 1, false);

        return v;
    }

    const auto v = hostParameter->convertFrom0to1 (hostParameter->getValue());
    return showsPeriod() ? millisecondsPerSecond / v : v;
}

void ControlEditorParameter::setParameter (const Entry& e)
{
    hostParameter = e.first;
    entry = e.second;
    parameter = entry->parameter;

    // hostParameter and entry must be assigned before this, as shownValue reads both.
    valueEditor.setText (juce::String (shownValue()), false);
    nameLabel.setText (entry->displayName, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (white));
    unitLabel.setText (entry->useCustomRange ? entry->unit : unitFor (*parameter), juce::dontSendNotification);

    // Focus and selection are taken only when the row is on screen, so typing replaces the old
    // value at once.
    if (isShowing())
    {
        valueEditor.toFront (true);
        valueEditor.selectAll();
    }
}

bool ControlEditorParameter::setShownValue (float value)
{
    if (hostParameter == nullptr || ! entry.has_value())
        return false;

    // Neither what was typed nor the rate a period stands for may be infinite or NaN.
    if (! std::isfinite (value))
        return false;

    // The typed period goes back to a rate; a typed 0 becomes infinite here, and the second check
    // refuses it.
    if (showsPeriod())
        value = millisecondsPerSecond / value;

    if (! std::isfinite (value))
        return false;

    auto normalised = value;

    if (entry->useCustomRange)
    {
        if (entry->toNormalised != nullptr)
            entry->toNormalised (entry->rangeStart, entry->rangeEnd, &normalised, 1);
        else
            linear (entry->rangeStart, entry->rangeEnd, &normalised, 1, true);

        // A custom curve may return NaN or infinity for values outside its range, so its result is
        // checked too.
        if (! std::isfinite (normalised))
            return false;
    }
    else
    {
        // The plain value is clipped to the parameter's range before normalising, so a value
        // beyond it sets the nearest end.
        normalised = hostParameter->convertTo0to1 (hostParameter->getNormalisableRange().getRange().clipValue (value));
    }

    // A custom range is not clipped before this, so 12 over 0 to 10 becomes 1.2 and is clamped to
    // 1.
    normalised = juce::jlimit (0.0f, 1.0f, normalised);

    // The host is told only of a real change, so retyping the current value sends nothing.
    if (normalised != hostParameter->getValue())
        hostParameter->setValueNotifyingHost (normalised);

    return true;
}

std::optional<float> ControlEditorParameter::parseTypedNumber (const juce::String& text)
{
    // Builds a clean copy of just the leading number and leaves the rest unread; " -2,5 ms" gives
    // "-2.5", and "1.5e-3s" gives "1.5e-3".
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    juce::String number;

    const auto isDigit = [] (juce::juce_wchar c)
    { return c >= '0' && c <= '9'; };
    const auto takeDigits = [&]
    {
        int count = 0;

        for (; isDigit (*p); ++p, ++count)
            number << juce::String::charToString (*p);

        return count;
    };

    if (*p == '-' || *p == '+')
        number << juce::String::charToString (*p++);

    auto digits = takeDigits();

    // Much of the world writes a decimal comma: both mean the decimal point here.
    if (*p == '.' || *p == ',')
    {
        ++p;
        number << ".";
        digits += takeDigits();
    }

    // Text with no digit before or after the decimal mark, such as "-" or "abc", is no number.
    if (digits == 0)
        return std::nullopt;

    // An exponent only when digits follow it, so "2e" or "5 eighths" keep their number.
    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;

        if (*q == '-' || *q == '+')
            ++q;

        if (isDigit (*q))
        {
            number << "e";
            ++p;

            if (*p == '-' || *p == '+')
                number << juce::String::charToString (*p++);

            // The exponent's digits were checked to exist above, so the count is not needed.
            takeDigits();
        }
    }

    return static_cast<float> (number.getDoubleValue());
}

void ControlEditorParameter::applyTypedValue()
{
    // An empty field is no value at all: nothing is set, as if the panel were closed.
    if (valueEditor.getText().trim().isEmpty())
    {
        if (delegate != nullptr)
            delegate->editingFinished();

        return;
    }

    const auto typed = parseTypedNumber (valueEditor.getText());

    // A refusal covers text that is not a number and values setShownValue turns down, such as a
    // period of 0.
    if (! typed.has_value() || ! setShownValue (*typed))
    {
        // Left open with what was typed, so the user can put it right.
        nameLabel.setText (refusedText, juce::dontSendNotification);
        // Red with refusedText until onTextChange puts the name and white back.
        nameLabel.setColour (juce::Label::textColourId, juce::Colour (red));
        return;
    }

    if (delegate != nullptr)
        delegate->editingFinished();
}

void ControlEditorParameter::setToDefault()
{
    if (hostParameter == nullptr || parameter == nullptr || ! entry.has_value())
        return;

    // A custom default is already normalised; otherwise the parameter's plain default is
    // converted. The row finishes even though the value may not have changed.
    const auto normalised = entry->useCustomRange ? entry->customDefault : hostParameter->convertTo0to1 (parameter->defaultValue);
    hostParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));

    if (delegate != nullptr)
        delegate->editingFinished();
}

void ControlEditorParameter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Three lines: the name, then the value, unit and OK across six columns (3, 1 and 2), then the
    // default button at full width. At 300 by 90, line is 30 and the editor is 146 wide at x 4,
    // the unit 46 wide at x 154, and OK 92 wide at x 204.
    const auto line = h / lines;

    nameLabel.setBounds (0, 0, w, line);
    valueEditor.setBounds (gap, line + gap, 3 * w / columns - gap, line - 2 * gap);
    unitLabel.setBounds (3 * w / columns + gap, line + gap, w / columns - gap, line - 2 * gap);
    okButton.setBounds (4 * w / columns + gap, line + gap, 2 * w / columns - 2 * gap, line - 2 * gap);
    defaultButton.setBounds (gap, 2 * h / lines + gap, w - 2 * gap, line - 2 * gap);

    const auto typeface = getUITypeface();
    const auto hf = static_cast<float> (h);
    // Fonts follow the row's whole height: at 90 the name is 22.5 and the fields 18.
    nameLabel.setFont (typeface.withHeight (nameFontShare * hf));
    unitLabel.setFont (typeface.withHeight (fieldFontShare * hf));
    valueEditor.setFont (typeface.withHeight (fieldFontShare * hf));
    // setFont alone affects only text added later, so the text already in the field is restyled as
    // well.
    valueEditor.applyFontToAllText (typeface.withHeight (fieldFontShare * hf));
}

ControlEditorOverlay::ControlEditorOverlay()
{
    opacity = panelOpacity;

    for (int i = 0; i < rowCount; ++i)
    {
        // Rows start hidden and each reports to this overlay when it has finished.
        auto row = std::make_unique<ControlEditorParameter>();
        row->delegate = this;
        addChildComponent (*row);
        rows.push_back (std::move (row));
    }
}

ControlEditorOverlay::~ControlEditorOverlay() = default;

void ControlEditorOverlay::paint (juce::Graphics& g)
{
    const auto a = juce::Colour (accent);
    // Each colour channel of the accent is cut to a third, with alpha kept; a channel of 150
    // becomes 50.
    const auto panel = juce::Colour (static_cast<juce::uint8> (static_cast<float> (a.getRed()) * panelDimming),
                                     static_cast<juce::uint8> (static_cast<float> (a.getGreen()) * panelDimming),
                                     static_cast<juce::uint8> (static_cast<float> (a.getBlue()) * panelDimming),
                                     a.getAlpha());
    g.setColour (panel);
    // The corner radius follows the panel's height, 1.5 % of it.
    g.fillRoundedRectangle (contentBounds.toFloat(), cornerShareOfHeight * static_cast<float> (contentBounds.getHeight()));
}

void ControlEditorOverlay::resized()
{
    // Only rows with an entry are laid out; with none, contentBounds keeps its last value.
    const auto n = static_cast<int> (std::min (entries.size(), rows.size()));

    if (n == 0)
        return;

    const auto dy = static_cast<int> (static_cast<float> (getHeight()) * heightMarginShare);
    const auto dx = static_cast<int> (widthMarginShare / static_cast<float> (n) * static_cast<float> (getWidth()));
    // Both margin shares are negative, so negating them gives the inset: at 800 by 400 with 2
    // rows, dy is -140 and dx is -160, so the panel is 480 by 120 at (160, 140), and each row is
    // 240 wide.
    contentBounds = { -dx, -dy, std::max (0, getWidth() + 2 * dx), std::max (0, getHeight() + 2 * dy) };

    for (int i = n - 1; i >= 0; --i)
        rows[static_cast<size_t> (i)]->setBounds (contentBounds.getX() + i * contentBounds.getWidth() / n, contentBounds.getY(), contentBounds.getWidth() / n, contentBounds.getHeight());
}

void ControlEditorOverlay::editingFinished()
{
    // Every way a row finishes closes the whole panel, including Escape, an empty field and the
    // default button.
    setVisible (false);
}

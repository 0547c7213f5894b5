/*
 * Builds a 128-key piano keyboard out of KeyboardKey children and lays it out. Each key paints its
 * own state and reports mouse presses to the shared delegate. The view creates keys in note order,
 * counts the white ones, and adds the black keys last so they draw on top. Note state from the
 * audio thread reaches a key through atomic posts that raise needsRepaint, while mouse state is
 * set and repainted directly on the message thread.
 */
#include "ui/framework/views/KeyboardView.h"

namespace
{
constexpr int noteCount = 128;
constexpr int notesPerOctave = 12;
constexpr float blackKeyHeightShare = 0.65f;
constexpr float cornerShareOfWidth = 0.05f;
const juce::Colour whiteKeyColour (0xffeee2df);
const juce::Colour hoveredWhiteKeyColour (0xffaaa19f);
const juce::Colour blackKeyColour (0xff000000);
const juce::Colour hoveredBlackKeyColour (0xff484848);
const juce::Colour outputNoteColour (0xffffa600);
const juce::Colour pressedColour (0xff00b8f8);
} // namespace

KeyboardKey::KeyboardKey (int keyNote, KeyboardKeyDelegate* keyDelegate)
    : delegate (keyDelegate)
    , note (keyNote)
    , isBlack (isBlackNote (keyNote))
{
}

bool KeyboardKey::isBlackNote (int n) noexcept
{
    // Folds any note, negative ones too, into 0..11: -1 gives ((-1 % 12) + 12) % 12 = 11, a white
    // key, and 61 gives 1, a black one.
    switch (((n % notesPerOctave) + notesPerOctave) % notesPerOctave)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

juce::Colour KeyboardKey::getKeyColour() const noexcept
{
    // An outgoing note outranks a press, and both outrank hover, so a key the mouse holds while
    // the plug-in plays it shows the output colour.
    if (outputNote.load (std::memory_order_relaxed))
        return outputNoteColour;

    if (pressed.load (std::memory_order_relaxed))
        return pressedColour;

    if (isBlack)
        return hovered ? hoveredBlackKeyColour : blackKeyColour;

    return hovered ? hoveredWhiteKeyColour : whiteKeyColour;
}

void KeyboardKey::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto r = w * cornerShareOfWidth;
    g.setColour (getKeyColour());
    // Insets the fill by r at each side and at the bottom so neighbouring keys show a gap: width
    // 20 gives r = 1, an 18-wide fill with corner radius 2.
    g.fillRoundedRectangle (r, 0.0f, w - 2.0f * r, h - r, 2.0f * r);
}

void KeyboardKey::postPressed (bool on) noexcept
{
    pressed.store (on, std::memory_order_relaxed);
    // The release store after the relaxed one pairs with the acquire in takeRepaint, so the timer
    // that sees the flag also sees the new pressed value.
    needsRepaint.store (true, std::memory_order_release);
}

void KeyboardKey::postOutputNote (bool on) noexcept
{
    outputNote.store (on, std::memory_order_relaxed);
    needsRepaint.store (true, std::memory_order_release);
}

void KeyboardKey::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void KeyboardKey::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void KeyboardKey::mouseDown (const juce::MouseEvent&)
{
    pressed.store (true, std::memory_order_relaxed);
    repaint();

    if (delegate != nullptr)
        delegate->keyDown (note);
}

void KeyboardKey::mouseUp (const juce::MouseEvent&)
{
    pressed.store (false, std::memory_order_relaxed);
    repaint();

    if (delegate != nullptr)
        delegate->keyUp (note);
}

KeyboardView::KeyboardView (KeyboardKeyDelegate* delegate)
{
    keys.reserve (noteCount);

    for (int i = 0; i < noteCount; ++i)
    {
        auto& key = *keys.emplace_back (std::make_unique<KeyboardKey> (i, delegate));

        if (! key.isBlack)
            whiteKeyCount += 1.0f;
    }

    // White keys first, so that the black ones lie on top.
    for (auto& key : keys)
        if (! key->isBlack)
            addAndMakeVisible (*key);

    for (auto& key : keys)
        if (key->isBlack)
            addAndMakeVisible (*key);
}

KeyboardView::~KeyboardView() = default;

void KeyboardView::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto keyWidth = static_cast<int> (w / whiteKeyCount);
    auto position = 0.0f;

    for (auto& key : keys)
    {
        if (key->isBlack)
        {
            // position counts the white keys placed so far, so a black key starts half a white key
            // before the next one. At width 750, keyWidth is 10 and note 1 spans 5..15, across the
            // boundary at 10.
            key->setBounds (static_cast<int> ((position - 0.5f) / whiteKeyCount * w), 0, keyWidth, static_cast<int> (h * blackKeyHeightShare));
        }
        else
        {
            key->setBounds (static_cast<int> (position / whiteKeyCount * w), 0, keyWidth, static_cast<int> (h));
            position += 1.0f;
        }
    }
}

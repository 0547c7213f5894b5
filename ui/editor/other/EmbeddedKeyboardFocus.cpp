#include "ui/editor/EmbeddedKeyboardFocus.h"

// Without X a text field that takes the keyboard has it: the framework's handling is all.

class EmbeddedKeyboardFocus::Watcher
{
};

EmbeddedKeyboardFocus::EmbeddedKeyboardFocus (juce::Component&)
{
}

EmbeddedKeyboardFocus::~EmbeddedKeyboardFocus() = default;

void EmbeddedKeyboardFocus::grab (juce::Component& part)
{
    if (part.getWantsKeyboardFocus())
        part.grabKeyboardFocus();
}

void EmbeddedKeyboardFocus::focusMoved()
{
}

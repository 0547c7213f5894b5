#pragma once

#include "GuiTestSupport.h"

/** Clicks a button the way the user does, through the message queue. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliverPendingMessages();
}

/** Types text into field key by key, delivering what each key posts before the next, as
    a user's typing would. */
inline void typeInto (juce::TextEditor& field, const juce::String& text)
{
    for (auto c : text)
    {
        field.keyPressed (juce::KeyPress (static_cast<int> (c), {}, c));
        deliverPendingMessages();
    }
}

/** Presses one key (return, backspace) in field. */
inline void pressKey (juce::TextEditor& field, int keyCode)
{
    field.keyPressed (juce::KeyPress (keyCode));
    deliverPendingMessages();
}

/** A left-button press at (x, y) of component, delivered to its mouseDown directly. */
inline juce::MouseEvent pressAt (juce::Component& component, int x, int y)
{
    return mouseAt (component, { static_cast<float> (x), static_cast<float> (y) });
}

/** Writes the component, drawn over backdrop, as name in the build folder (beside the test
    executable) for a look by eye. */
inline bool writeSurfacePng (juce::Component& component, const juce::String& name, juce::Colour backdrop = juce::Colour (0xff404040))
{
    const auto image = renderWith (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g)
                                   {
                                 g.fillAll (backdrop);
                                 g.drawImageAt (render (component), 0, 0); });
    return writePng (image, name);
}

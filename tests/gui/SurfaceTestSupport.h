#pragma once

#include "GuiTestSupport.h"

namespace juce
{
// The message loop's single step; the tests run no dispatch loop of their own.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers every message posted so far (asynchronous clicks, text-change messages). */
inline void deliverPendingMessages()
{
    constexpr int maxRounds = 1000;

    for (int round = 0; round < maxRounds; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

/** Clicks a button the way the user does, through the message queue. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliverPendingMessages();
}

/** A left-button press at (x, y) of component, delivered to its mouseDown directly. */
inline juce::MouseEvent pressAt (juce::Component& component, int x, int y)
{
    const juce::Point<float> position (static_cast<float> (x), static_cast<float> (y));
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             juce::Time::getCurrentTime(),
             position,
             juce::Time::getCurrentTime(),
             1,
             false };
}

/** Writes the component, drawn over backdrop, as name in the build folder (beside the test
    executable) for a look by eye. */
inline bool writeSurfacePng (juce::Component& component, const juce::String& name, juce::Colour backdrop = juce::Colour (0xff404040))
{
    auto image = renderWith (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g)
                             {
                                 g.fillAll (backdrop);
                                 g.drawImageAt (render (component), 0, 0); });
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

#pragma once

#include "ui/framework/look/UIMetrics.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

/** A fixture base that keeps JUCE's GUI side running for the suite's tests. */
class GuiTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceGui.reset(); }

private:
    inline static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
};

namespace juce
{
// JUCE's own dispatch step on Linux; the tests run without modal loops, so they pump the
// message queue with it to deliver timers and asynchronous updates.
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

/** Delivers the messages that arrive within milliseconds. */
inline void pumpMessages (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Writes image as name in the folder of the test program (the build folder). */
inline bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

/** A mouse event at position on component with the given buttons. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             position,
                             now,
                             clicks,
                             false);
}

/** The component drawn by itself at scale 1 on a transparent image. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** A w x h transparent image with whatever draw puts on it. */
inline juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** How many pixels of the image satisfy the test. */
inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour, int x, int y)>& test)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y), x, y))
                ++count;

    return count;
}

inline int countVisiblePixels (const juce::Image& image)
{
    return countPixels (image, [] (juce::Colour c, int, int)
                        { return c.getAlpha() > 0; });
}

/** Colours compared channel by channel within a tolerance (unpremultiplying a translucent
    pixel may be a step off). */
inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    const auto near = [tolerance] (int a, int b)
    { return std::abs (a - b) <= tolerance; };

    if (actual.getAlpha() == expected.getAlpha() && near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " where "
                                         << expected.toDisplayString (true) << " was expected";
}

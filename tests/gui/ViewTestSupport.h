#pragma once

#include "GuiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own dispatch step on Linux; the tests run without modal loops, so they pump the
// message queue with it to deliver timers and asynchronous updates.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

/** The component drawn over the editor's background colour, as it appears in the editor. */
inline juce::Image renderOnBackground (juce::Component& component)
{
    return renderWith (component.getWidth(), component.getHeight(), [&component] (juce::Graphics& g)
                       {
                           g.fillAll (juce::Colour (0xff1d1d1d));
                           g.drawImageAt (render (component), 0, 0); });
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

/** A processor that only holds a parameter tree with an undo manager, as the plug-in's
    processor does, for views that edit host parameters. */
class ParameterTreeHolder final : public juce::AudioProcessor
{
public:
    explicit ParameterTreeHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, &undoManager, "Parameters", std::move (layout))
    {
    }

    const juce::String getName() const override { return "tree"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The value of the parameter with that ID in its own range. */
    float valueOf (const juce::String& id) const
    {
        auto* p = tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    /** Lets the tree's timer run until its state holds the parameter's present value, which
        is when the change reaches the undo manager; false when it does not within seconds. */
    bool waitForTreeToTake (const juce::String& id, int seconds = 5)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

        while (std::chrono::steady_clock::now() < end)
        {
            const auto held = tree.state.getChildWithProperty ("id", id).getProperty ("value");

            if (! held.isVoid() && juce::approximatelyEqual (static_cast<float> (held), valueOf (id)))
                return true;

            pumpMessages (10);
        }

        return false;
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
};

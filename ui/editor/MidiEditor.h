#pragma once

#include "ui/editor/Editor.h"
#include "ui/editor/PerformanceView.h"

#include <bitset>
#include <memory>

class MidiKernel;
class MidiProcessor;

/** The editor of a processor that plays MIDI: the design's editor with the performance
    strip below its pages. Keys and wheels played with the mouse are posted to the kernel,
    whose audio thread takes them at its next block; what the processor receives and sends
    is shown on the strip on the timer. [message thread] */
class MidiEditor : public Editor, public KeyboardKeyDelegate, public WheelViewDelegate
{
public:
    MidiEditor (PluginProcessor& processor, std::unique_ptr<PluginDesign> design, std::unique_ptr<ContainerBuilder> builder);
    /** Releases the keys still held, stops the processor's calls to the strip (waiting
        for one under way), then deletes the strip. */
    ~MidiEditor() override;

    void resized() override;
    void timerCallback() override;

    void keyDown (int note) override;
    void keyUp (int note) override;
    void wheelMoved (int wheelIndex, float value) override;

    /** The high-resolution clock in tenths of a millisecond. */
    static double now();

    PluginProcessor* midiProcessor = nullptr;
    std::unique_ptr<PerformanceView> performanceView;
    double startTime = 0.0;

protected:
    /** Hands a three-byte message to the kernel's queue for the audio thread. */
    virtual void post (const uint8_t* message, int64_t timeStamp);

private:
    MidiKernel* midiKernel = nullptr;
    MidiProcessor* delegateOwner = nullptr;
    /** Notes the strip has turned on and not yet off. */
    std::bitset<128> heldNotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEditor)
};

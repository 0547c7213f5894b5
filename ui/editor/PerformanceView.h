#pragma once

#include "core/plugin/MidiProcessorDelegate.h"
#include "ui/framework/views/KeyboardView.h"
#include "ui/framework/views/WheelView.h"

#include <memory>

/** The performance delegate of an instrument's processor. */
class InstrumentProcessorDelegate : public MidiProcessorDelegate
{
};

/** The strip along the bottom of a MIDI editor: pitch wheel, modulation wheel and a
    128-key keyboard. The mouse plays it on the message thread; the processor shows the
    notes and wheel moves it receives and sends through the delegate calls, which come from
    the audio thread and only post to the keys and wheels (atomics) for the editor's timer. */
class PerformanceView final : public juce::Component, public InstrumentProcessorDelegate
{
public:
    PerformanceView (KeyboardKeyDelegate* keyDelegate, WheelViewDelegate* wheelDelegate);
    ~PerformanceView() override;

    void resized() override;

    /** [audio thread] */
    void noteOnReceived (int note, bool fromEngine) override;
    /** [audio thread] */
    void noteOffReceived (int note, bool fromEngine) override;
    /** [audio thread] */
    void pitchWheelReceived (float position) override;
    /** [audio thread] */
    void modWheelReceived (float position) override;

    std::unique_ptr<KeyboardView> keyboard;
    std::unique_ptr<WheelView> pitchWheel;
    std::unique_ptr<WheelView> modWheel;
    int margin = 2;
    int wheelWidth = 24;

private:
    void postNote (int note, bool fromEngine, bool on) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceView)
};

#pragma once

/** What the editor's performance strip hears of the MIDI going in and out of the engine.
    The calls come from the audio thread: an implementation only stores what it is told
    and shows it on its own timer. */
class MidiProcessorDelegate
{
public:
    virtual ~MidiProcessorDelegate() = default;

    virtual void noteOnReceived (int note, bool fromEngine) = 0;
    virtual void noteOffReceived (int note, bool fromEngine) = 0;
    /** Position 0 to 1. */
    virtual void pitchWheelReceived (float position) = 0;
    /** Position 0 to 1. */
    virtual void modWheelReceived (float position) = 0;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

/** The owner of the on-screen keys: told of notes the mouse presses and releases. */
class KeyboardKeyDelegate
{
public:
    virtual ~KeyboardKeyDelegate() = default;

    /** [message thread] */
    virtual void keyDown (int note) = 0;
    /** [message thread] */
    virtual void keyUp (int note) = 0;
};

/** One key of the on-screen keyboard. The mouse plays it on the message thread; the
    performance strip shows incoming and outgoing notes on it from the audio thread through
    postPressed and postOutputNote, which store the state and then raise needsRepaint
    (release); the editor's timer takes the flag with takeRepaint (acquire) and repaints. */
class KeyboardKey final : public juce::Component
{
public:
    KeyboardKey (int note, KeyboardKeyDelegate* delegate);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Whether a note sits on a black key. */
    static bool isBlackNote (int note) noexcept;

    /** The fill colour for the present state. */
    juce::Colour getKeyColour() const noexcept;

    /** An incoming note turned the key on or off. [audio thread] */
    void postPressed (bool on) noexcept;
    /** An outgoing note turned the key on or off. [audio thread] */
    void postOutputNote (bool on) noexcept;
    /** Takes the repaint flag; true when the key must be repainted. [message thread] */
    bool takeRepaint() noexcept { return needsRepaint.exchange (false, std::memory_order_acquire); }

    KeyboardKeyDelegate* delegate;
    const int note;
    const bool isBlack;
    bool hovered = false;
    /** Held by the mouse, or on through an incoming note. [any thread] */
    std::atomic<bool> pressed{ false };
    /** On through a note the plug-in sends out. [any thread] */
    std::atomic<bool> outputNote{ false };
    /** Set with pressed or outputNote from the audio thread. [any thread] */
    std::atomic<bool> needsRepaint{ false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardKey)
};

/** A piano keyboard of all 128 MIDI notes, black keys in front of the white ones.
    [message thread] */
class KeyboardView final : public juce::Component
{
public:
    explicit KeyboardView (KeyboardKeyDelegate* delegate);
    ~KeyboardView() override;

    void resized() override;

    /** Key i plays note i; owned. */
    std::vector<std::unique_ptr<KeyboardKey>> keys;
    float keyCount = 128.0f;
    /** Counted while the keys are made: 75. */
    float whiteKeyCount = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardView)
};

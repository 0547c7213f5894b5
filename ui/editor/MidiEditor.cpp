/*
 * Turns mouse play on the performance strip into three-byte MIDI messages for the kernel, and on
 * the timer repaints what the audio thread has flagged on the strip. The constructor makes the
 * strip the processor's MIDI delegate when the processor is a MidiProcessor. The destructor first
 * sends a note-off for every note still held, then clears that delegate, and only then deletes the
 * strip. Note timestamps count from startTime, which is set at the end of construction.
 */
#include "ui/editor/MidiEditor.h"

#include "core/plugin/MidiProcessor.h"
#include "engine/kernels/MidiKernel.h"

#include <cmath>

namespace
{
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t pitchBendStatus = 0xe0;
constexpr uint8_t controllerStatus = 0xb0;
constexpr uint8_t modWheelController = 0x01;
constexpr uint8_t keyVelocity = 100;
constexpr float pitchBendMaximum = 16383.0f;
constexpr float controllerMaximum = 127.0f;
constexpr double tenthsPerMillisecond = 10.0;
} // namespace

MidiEditor::MidiEditor (PluginProcessor& p, std::unique_ptr<PluginDesign> d, std::unique_ptr<ContainerBuilder> b)
    : Editor (p, std::move (d), std::move (b))
    , midiProcessor (&p)
    , performanceView (std::make_unique<PerformanceView> (this, this))
    , midiKernel (dynamic_cast<MidiKernel*> (p.kernel.get()))
    , delegateOwner (dynamic_cast<MidiProcessor*> (&p))
{
    // Both dynamic casts give null for a processor or kernel of another kind. Then no delegate is
    // set and post drops every message.
    if (delegateOwner != nullptr)
        delegateOwner->midiDelegate.store (performanceView.get());

    addAndMakeVisible (*performanceView);
    // resized returns early while performanceView is still null, so this call places the strip
    // once it exists.
    resized();
    startTime = now();
}

MidiEditor::~MidiEditor()
{
    // Stopping the timer first keeps timerCallback from touching the strip while it is torn down.
    stopTimer();

    // Every note sent as on gets its off here, so the kernel is not left with a hanging note.
    for (int note = 0; note < static_cast<int> (heldNotes.size()); ++note)
        if (heldNotes[static_cast<size_t> (note)])
            keyUp (note);

    if (delegateOwner != nullptr)
        delegateOwner->clearMidiDelegate();

    performanceView.reset();
}

double MidiEditor::now()
{
    // A counter reading of 1.5 ms gives 15.
    return tenthsPerMillisecond * juce::Time::getMillisecondCounterHiRes();
}

void MidiEditor::resized()
{
    Editor::resized();

    if (performanceView == nullptr)
        return;

    const auto h = static_cast<float> (getHeight());
    // The strip keeps its share of the editor's height. With currentHeight 600, initialHeight 400
    // and performanceHeight 60, it is 90 pixels tall at the bottom.
    const auto s = uiMetrics.currentHeight / uiMetrics.initialHeight;
    const auto stripHeight = s * uiMetrics.performanceHeight;
    performanceView->setBounds (0, static_cast<int> (h - stripHeight), getWidth(), static_cast<int> (stripHeight));
}

void MidiEditor::timerCallback()
{
    Editor::timerCallback();

    // Only keys whose takeRepaint returns true are repainted.
    for (auto& key : performanceView->keyboard->keys)
        if (key->takeRepaint())
            key->repaint();

    // Shown without notification: a move from outside is not sent back to the kernel.
    performanceView->pitchWheel->applyPendingValue();
    performanceView->modWheel->applyPendingValue();
}

void MidiEditor::post (const uint8_t* message, int64_t timeStamp)
{
    // A full queue drops the message: the message thread never waits on the audio thread.
    if (midiKernel != nullptr)
        midiKernel->postMessageFromEditor (message, 3, timeStamp);
}

void MidiEditor::keyDown (int note)
{
    // Masking keeps the note a 0–127 data byte and a valid index into heldNotes. A note of 130
    // becomes 2.
    const uint8_t message[] = { noteOnStatus, static_cast<uint8_t> (note & 0x7f), keyVelocity };
    heldNotes.set (static_cast<size_t> (note & 0x7f));
    post (message, static_cast<int64_t> (now() - startTime));
}

void MidiEditor::keyUp (int note)
{
    const uint8_t message[] = { noteOffStatus, static_cast<uint8_t> (note & 0x7f), 0 };
    heldNotes.reset (static_cast<size_t> (note & 0x7f));
    post (message, static_cast<int64_t> (now() - startTime));
}

void MidiEditor::wheelMoved (int wheelIndex, float value)
{
    if (wheelIndex == WheelView::pitchWheel)
    {
        // The position scales to 0–16383 and is split into its low and high seven bits. A value of
        // 0.5 gives 8192, sent as 0x00 then 0x40.
        const auto v = static_cast<int> (std::round (value * pitchBendMaximum));
        const uint8_t message[] = { pitchBendStatus, static_cast<uint8_t> (v & 0x7f), static_cast<uint8_t> ((v >> 7) & 0x7f) };
        // Wheel messages carry timestamp 0, unlike key messages.
        post (message, 0);
    }
    else if (wheelIndex == WheelView::modulationWheel)
    {
        // A value of 1.0 sends 127, and 0.5 rounds to 64. A wheel index that is neither wheel
        // posts nothing.
        const uint8_t message[] = { controllerStatus, modWheelController, static_cast<uint8_t> (static_cast<int> (std::round (value * controllerMaximum)) & 0x7f) };
        post (message, 0);
    }
}

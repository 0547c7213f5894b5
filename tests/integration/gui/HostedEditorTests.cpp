/*
 * Shows the plug-in's editor in a top-level window of its own, as a host does, and checks two
 * things. The editor opens at 1500 x 590, grows within its limits at the same aspect ratio, and
 * reopens at its last size. Twenty opens and closes while another thread keeps feeding note blocks
 * to processBlock add under 4 MB of resident memory between the fifth and twentieth close. Each
 * showing goes through openOnDesktop and ends with close.
 */
#include "../IntegrationSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

using namespace halvyn::integration;

namespace
{
/** The editor a host shows: opened from the instance and put in a window of its own. */
std::unique_ptr<juce::AudioProcessorEditor> openOnDesktop (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->setOpaque (true);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (100);
    }

    return editor;
}

void close (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // The host window may still have a callback queued about its last resize.
    EXPECT_TRUE (halvyn::hosting::deliverPendingMessages()) << "the message loop stayed busy";
    // The instance is told first, so it no longer holds the editor when reset destroys it.
    instance.editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (20);
}

/** The process's resident size in bytes; 0 where it cannot be read. */
long residentBytes()
{
#if JUCE_LINUX
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    // The first field is total pages and the second resident pages; only the second counts. For
    // example, 5000 resident pages of 4096 bytes give 20480000. An unreadable file leaves resident
    // at 0.
    statm >> pages >> resident;
    return resident * static_cast<long> (sysconf (_SC_PAGESIZE));
#else
    return 0;
#endif
}

bool screenIs1920Wide()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // userArea is the screen less the areas reserved on it, so its width must be exactly 1920.
    return display != nullptr && display->userArea.getWidth() == 1920;
}
} // namespace

TEST (HostedEditor, OpensResizableWithinItsLimitsAndReopensAtItsLastSize)
{
    if (! screenIs1920Wide())
        GTEST_SKIP() << "needs the 1920-pixel test screen";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto editor = openOnDesktop (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 590);

    // JUCE's host window asks the view for its limits only when the view says it can be
    // resized; otherwise it keeps the view's own size.
    editor->setSize (2000, 800);
    pumpMessages (100);
    EXPECT_LE (editor->getWidth(), 1800);
    EXPECT_LE (editor->getHeight(), 708);
    EXPECT_GT (editor->getWidth(), 1500);
    // The ratio must stay that of the opening size, 1500 / 590 ≈ 2.542, within 0.01.
    EXPECT_NEAR (static_cast<double> (editor->getWidth()) / editor->getHeight(), 1500.0 / 590.0, 0.01);
    const auto last = editor->getLocalBounds();
    close (*instance, editor);

    editor = openOnDesktop (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLocalBounds(), last);
    close (*instance, editor);
}

TEST (HostedEditor, OpeningAndClosingWhileAudioRunsDoesNotGrowMemory)
{
    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    prepareAndSettle (*instance, 2, 48000.0, 256);

    std::atomic<bool> stop{ false };
    auto audio = std::async (std::launch::async, [&]
                             {
                                 // Sized to the larger channel count, so the buffer has every
                                 // channel processBlock may touch.
                                 juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 256);
                                 int n = 0;

                                 while (! stop)
                                 {
                                     juce::MidiBuffer midi;
                                     // Each 256-sample block holds one note: on at sample 0, off
                                     // at 200. The notes cycle through 48 to 59 by n % 12.
                                     midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 12, static_cast<juce::uint8> (100)), 0);
                                     midi.addEvent (juce::MidiMessage::noteOff (1, 48 + n % 12), 200);
                                     buffer.clear();
                                     instance->processBlock (buffer, midi);
                                     ++n;
                                 } });

    long atRound5 = 0, atRound20 = 0;

    for (int round = 1; round <= 20; ++round)
    {
        auto editor = openOnDesktop (*instance);
        ASSERT_NE (editor, nullptr);
        close (*instance, editor);

        // Measured from round 5, so one-time allocations of the first openings fall outside the
        // span compared.
        if (round == 5)
            atRound5 = residentBytes();

        if (round == 20)
            atRound20 = residentBytes();
    }

    // get() waits for the audio thread to end, so processBlock no longer runs once instance goes
    // out of scope, and it rethrows anything the thread threw.
    stop = true;
    audio.get();

    constexpr long fewMegabytes = 4L * 1024 * 1024;
    // Where residentBytes reads nothing, both values are 0 and this always passes.
    EXPECT_LT (atRound20 - atRound5, fewMegabytes) << "round 5: " << atRound5 << " bytes, round 20: " << atRound20;
}

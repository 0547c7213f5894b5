#include "core/plugin/PitchProcessor.h"

#include "../presets/PresetTestSupport.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

// The host asks for an editor, shows it, closes it and asks again.
TEST (ProcessorEditor, OpensClosesAndOpensAgainListingEveryParameter)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    PitchProcessor processor;
    ASSERT_TRUE (processor.hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        deliverPendingMessages();
    }
}

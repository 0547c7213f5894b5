/*
 * Opens, resizes and closes the plug-in's editor three times under a temporary home folder,
 * checking each new editor is a resizable PitchEditor that returns at the size the previous one
 * was given.
 */
#include "core/plugin/PitchProcessor.h"
#include "ui/editor/PitchEditor.h"

#include "../presets/PresetTestSupport.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

// The host asks for an editor, shows it, closes it and asks again.
TEST (ProcessorEditor, OpensTheProductsEditorAgainAndAgainAtItsLastSize)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    PitchProcessor processor;
    ASSERT_TRUE (processor.hasEditor());
    juce::Rectangle<int> last;

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<PitchEditor*> (editor.get()), nullptr);
        EXPECT_TRUE (editor->isResizable());

        if (round > 0)
            EXPECT_EQ (editor->getLocalBounds(), last);

        editor->setSize (1200, 472);
        last = editor->getLocalBounds();
        // The processor is told first, then the editor is freed and queued messages run, as a host
        // would before asking again.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        deliverPendingMessages();
    }
}

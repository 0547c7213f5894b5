#include "core/plugin/PassThroughProcessor.h"

#include <gtest/gtest.h>

// Hosts and validators reject a module whose only program has no name.
TEST (PassThroughProcessor, TheOneProgramHasAName)
{
    PassThroughProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.getProgramName (0).isNotEmpty());
}

TEST (PassThroughProcessor, StateRestoresOnlyFromItsOwnKindOfBlock)
{
    PassThroughProcessor first;
    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    PassThroughProcessor second;
    second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock restored;
    second.getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    const juce::XmlElement foreign ("SomethingElse");
    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (foreign, foreignBlock);
    second.setStateInformation (foreignBlock.getData(), static_cast<int> (foreignBlock.getSize()));
    juce::MemoryBlock after;
    second.getStateInformation (after);
    EXPECT_EQ (after, saved);
}

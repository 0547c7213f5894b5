#include "core/plugin/PassThroughProcessor.h"

#include <gtest/gtest.h>

// Hosts and validators reject a module whose only program has no name.
TEST (PassThroughProcessor, TheOneProgramHasAName)
{
    PassThroughProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.getProgramName (0).isNotEmpty());
}

namespace
{
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> savedXml (PassThroughProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
}

void restore (PassThroughProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

TEST (PassThroughProcessor, StateRestoresOnlyFromItsOwnKindOfBlock)
{
    // A session saved with a preset other than the default, and modified.
    juce::XmlElement session (PassThroughProcessor::stateType);
    session.setAttribute (PassThroughProcessor::presetNameProperty, "Soft Choir");
    session.setAttribute (PassThroughProcessor::modifiedProperty, true);

    PassThroughProcessor first;
    restore (first, blockOf (session));
    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    PassThroughProcessor second;
    restore (second, saved);
    const auto restored = savedXml (second);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute (PassThroughProcessor::presetNameProperty), "Soft Choir");
    EXPECT_TRUE (restored->getBoolAttribute (PassThroughProcessor::modifiedProperty));

    // Blocks of another kind, or no XML at all, leave the state as it was.
    restore (second, blockOf (juce::XmlElement ("SomethingElse")));
    restore (second, juce::MemoryBlock ("not a state block", 17));
    const auto after = savedXml (second);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (restored.get(), false));
}

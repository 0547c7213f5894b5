#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's hosting needs a message manager on the thread that creates instances.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "../TestEnvironment.h"

#include <cstdlib>

namespace
{
/** A fresh home folder for the whole process, removed at exit: every instance writes its
    settings file and user-preset folder under HOME, and the suite must neither read a
    user's own nor leave files behind. Windows finds those folders through the shell
    instead; its test runs keep them in a Wine prefix of their own. */
class TemporaryHome final
{
public:
    TemporaryHome()
    {
#if ! JUCE_WINDOWS
        folder.createDirectory();
        TestEnvironment::set ("HOME", folder.getFullPathName().toRawUTF8());
#endif
    }

    ~TemporaryHome()
    {
        folder.deleteRecursively();
    }

private:
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("halvyn-integration-home-" + juce::Uuid().toString());
};
} // namespace

// JUCE's hosting needs a message manager on the thread that creates instances.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporaryHome home;
    // No instance of the suite asks the network for updates.
    TestEnvironment::set ("HALVYN_DISABLE_UPDATE_CHECK", "1");
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

/*
 * Checks on Windows that a move or preset save waits out a brief hold on its file and fails
 * cleanly under a hold that lasts, never replacing an existing target. HeldFile opens the file
 * with no sharing on a thread of its own; its constructor returns only once that open has been
 * tried. release() ends the hold and joins the thread. In the save tests the hook locates the
 * save's temporary file with temporaryBeside and holds it right before placement.
 */
#include "../PresetTestSupport.h"

#include "presets/MoveWithoutReplacing.h"

#include <optional>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
/** Holds a file open without sharing from a thread of its own, as a virus scanner does,
    for a time or until released. */
class HeldFile
{
public:
    // The thread starts only after opened, holding and released exist, because members are
    // initialised in declaration order. An empty forMs becomes -1, a wait with no timeout.
    HeldFile (const juce::File& file, std::optional<int> forMs)
        : thread ([this, path = file.getFullPathName(), forMs]
                  { hold (path, forMs.value_or (-1)); })
    {
        holding.wait();
    }

    // Joins even when an assertion leaves early; destroying a joinable std::thread would terminate
    // the process.
    ~HeldFile() { release(); }

    HeldFile (const HeldFile&) = delete;
    HeldFile& operator= (const HeldFile&) = delete;

    void release()
    {
        // The signal wakes the holding thread's wait first. A second call only signals again,
        // since the thread is no longer joinable.
        released.signal();

        if (thread.joinable())
            thread.join();
    }

    // Written before holding is signalled and read only after the constructor's wait.
    bool opened = false;

private:
    void hold (const juce::String& path, int forMs)
    {
        // Share mode 0 makes other opens, renames and deletes of the file fail while the handle is
        // open.
        const auto handle = CreateFileW (path.toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        opened = handle != INVALID_HANDLE_VALUE;
        holding.signal();
        // Returns on release() or after forMs; with 200 the hold ends on its own.
        released.wait (forMs);

        if (opened)
            CloseHandle (handle);
    }

    juce::WaitableEvent holding, released;
    std::thread thread;
};

/** The names of the files in the folder, hidden ones too. */
juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());

    return names;
}

/** The save's temporary file, written and not yet in place. */
juce::File temporaryBeside (const juce::File& target)
{
    // Returns the first match in the target's folder, or an empty File when there is none.
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, ".saving*.tmp", juce::File::findFiles))
        return entry.getFile();

    return {};
}
} // namespace

TEST (PresetManager, ASaveRidesOverAMomentsHoldOnItsFileAndFailsClearlyUnderALastingOne)
{
    TemporaryHome home;
    const auto file = home.presetsFolder().getChildFile ("Race.ptprs");

    const struct
    {
        const char* what;
        std::optional<int> holdMs;
        bool saved;
    } cases[] = {
        { "held for 200 ms", 200, true },
        { "held for good", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.deleteFile();

        ManagedPresets presets;
        auto& manager = *presets.manager;
        std::unique_ptr<HeldFile> held;
        manager.beforeFileIsPlaced = [&] (const juce::File& target)
        {
            held = std::make_unique<HeldFile> (temporaryBeside (target), c.holdMs);
        };

        ParameterState::setValue (presets.delegate.state, "DryWet", 77);
        const auto saved = manager.savePreset ("Race", {}, PresetManager::ExistingFile::keep);
        // A non-null holder proves the hook ran before placement.
        ASSERT_NE (held, nullptr);
        EXPECT_TRUE (held->opened);
        // Released before the checks, so the file held for good is free again for the retry below.
        held->release();

        if (c.saved)
        {
            ASSERT_TRUE (saved) << manager.lastError;
            EXPECT_EQ (fileNames (home.presetsFolder()), juce::StringArray ("Race.ptprs"));
            continue;
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (manager.lastError, "The preset could not be written to " + file.getFullPathName() + ".");
        EXPECT_FALSE (file.exists());

        // Once the hold ends, the next save goes through and no temporary file is left.
        manager.beforeFileIsPlaced = nullptr;
        // With the hook cleared, a second save leaving only Race.ptprs shows the failed save's
        // temporary file was cleaned up.
        ASSERT_TRUE (manager.savePreset ("Race", {}, PresetManager::ExistingFile::keep)) << manager.lastError;
        EXPECT_EQ (fileNames (home.presetsFolder()), juce::StringArray ("Race.ptprs"));
    }
}

TEST (MoveWithoutReplacing, WaitsOutAMomentsHoldOnTheSourceAndNeverReplacesTheTarget)
{
    TemporaryHome home;
    const auto source = home.folder.getChildFile (".saving.tmp");
    const auto target = home.folder.getChildFile ("Lead.ptprs");

    const struct
    {
        const char* what;
        std::optional<int> holdMs;
        bool targetThere;
        MoveResult result;
    } cases[] = {
        { "held for 200 ms", 200, false, MoveResult::moved },
        { "held for 200 ms, onto a file", 200, true, MoveResult::targetExists },
        { "held for good", std::nullopt, false, MoveResult::failed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target.deleteFile();
        ASSERT_TRUE (source.replaceWithText ("ours"));

        if (c.targetThere)
        {
            ASSERT_TRUE (target.replaceWithText ("theirs"));
        }

        HeldFile held (source, c.holdMs);
        EXPECT_TRUE (held.opened);
        EXPECT_EQ (moveWithoutReplacing (source, target), c.result);
        held.release();

        // The source stays unless moved; the target exists unless the move failed.
        EXPECT_EQ (source.existsAsFile(), c.result != MoveResult::moved);
        EXPECT_EQ (target.existsAsFile(), c.result != MoveResult::failed);

        if (target.existsAsFile())
        {
            EXPECT_EQ (target.loadFileAsString(), c.result == MoveResult::moved ? "ours" : "theirs");
        }

        // Removes the source left by the targetExists and failed cases before the next pass.
        source.deleteFile();
    }
}

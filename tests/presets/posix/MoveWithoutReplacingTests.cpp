/*
 * Tests moving a file into place without ever replacing one already there, on POSIX, with the
 * rename and link calls swapped for functions that fail with a chosen errno. Each case picks a
 * pair of calls and checks both the result and the exact files and bytes left in the folder. A
 * moved file must leave only the target holding the source's bytes, and any other result must
 * leave every file as it was. The last test drives a whole preset save through the same refused
 * calls, with a file of the same name written in just before the final step.
 */
#include "../PresetTestSupport.h"

#include "presets/MoveWithoutReplacing.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace
{
/** A system call that the file system refuses with error. */
template <int error>
int refuse (const char*, const char*)
{
    // Setting errno and returning -1 is how a POSIX call reports failure, so the code under test
    // sees exactly the chosen error. Each template instantiation is a distinct plain function,
    // usable wherever a function pointer is expected.
    errno = error;
    return -1;
}

int systemRename (const char* from, const char* to)
{
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of overwriting. AT_FDCWD resolves
    // both paths as ordinary paths.
    return renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemLink (const char* from, const char* to)
{
    // link also fails with EEXIST when the target name is taken, so it never replaces a file
    // either.
    return ::link (from, to);
}

/** Every file in the folder (hidden ones too), with its bytes. */
std::map<juce::String, juce::MemoryBlock> filesWithBytes (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    // Keyed by name, so the comparison does not depend on directory order. operator[] makes an
    // empty block that loadFileAsData then fills; the dot-named temporary source is listed too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getFileName()]);

    return files;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The size comes from getNumBytesAsUTF8, which leaves out the terminating null.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

TEST (MoveWithoutReplacing, MovesOnFileSystemsWithoutTheRenameOrHardLinksAndNeverReplacesAFile)
{
    TemporaryHome home;
    const auto folder = home.folder.getChildFile ("mount");
    const auto source = folder.getChildFile (".saving.tmp");
    const auto target = folder.getChildFile ("Lead.ptprs");

    const struct
    {
        const char* what;
        LinkingCalls calls;
        bool targetThere;
        // targetThere means a file holding "theirs" sits at the target before the move; result is
        // the outcome the case expects.
        MoveResult result;
    } cases[] = {
        { "the system's own calls", { systemRename, systemLink }, false, MoveResult::moved },
        { "the system's own calls, onto a file", { systemRename, systemLink }, true, MoveResult::targetExists },
        { "no rename: a hard link", { refuse<EINVAL>, systemLink }, false, MoveResult::moved },
        { "no rename: a hard link, onto a file", { refuse<ENOSYS>, systemLink }, true, MoveResult::targetExists },
        { "no rename, no hard links (EPERM): a copy", { refuse<EINVAL>, refuse<EPERM> }, false, MoveResult::moved },
        { "no rename, no hard links (EOPNOTSUPP): a copy", { refuse<ENOTSUP>, refuse<EOPNOTSUPP> }, false, MoveResult::moved },
        { "no rename, no hard links, onto a file", { refuse<EINVAL>, refuse<EPERM> }, true, MoveResult::targetExists },
        { "a rename that fails for another reason", { refuse<EIO>, systemLink }, false, MoveResult::failed },
        { "a link that fails for another reason", { refuse<EINVAL>, refuse<EACCES> }, false, MoveResult::failed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts each case from an empty folder, so a link or copy left by one case can't change
        // the next.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (source.replaceWithText ("ours"));

        if (c.targetThere)
        {
            ASSERT_TRUE (target.replaceWithText ("theirs"));
        }

        // Taken before the move, so a failed or refused move can be checked against the exact
        // prior contents.
        const auto before = filesWithBytes (folder);
        const ScopedLinkingCalls calls (c.calls);
        EXPECT_EQ (moveWithoutReplacing (source, target), c.result);

        // Moved: the folder holds the target with the source's bytes, and nothing else.
        // Otherwise: every file as it was.
        const auto expected = c.result == MoveResult::moved ? std::map<juce::String, juce::MemoryBlock>{ { target.getFileName(), bytesOf ("ours") } } : before;
        // For a moved case the expected map is just "Lead.ptprs" holding "ours", so a leftover
        // ".saving.tmp" or second link makes the test fail.
        EXPECT_EQ (filesWithBytes (folder), expected);
    }
}

TEST (MoveWithoutReplacing, ACopyThatFailsLeavesNoTarget)
{
    TemporaryHome home;
    // A folder opens for reading but can't be read: the copy fails after the target was made.
    const auto unreadable = home.folder.getChildFile ("unreadable");
    const auto target = home.folder.getChildFile ("Lead.ptprs");
    ASSERT_TRUE (unreadable.createDirectory());

    const ScopedLinkingCalls calls ({ refuse<EINVAL>, refuse<EPERM> });
    // The source is a directory: with rename and link refused only a copy is left, and reading the
    // directory fails after the target was created. The target must then be gone and the source
    // unchanged.
    EXPECT_EQ (moveWithoutReplacing (unreadable, target), MoveResult::failed);
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (unreadable.isDirectory());
}

TEST (PresetManager, SavesOnAFileSystemWithoutTheRenameOrHardLinksAndNeverReplacesAFileThatAppeared)
{
    TemporaryHome home;
    const auto file = home.presetsFolder().getChildFile ("Race.ptprs");
    // Holds DryWet 20, unlike the 77 being saved, so an overwritten file would not match.
    const auto theirs = bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>DryWet</key><real>20</real></dict></plist>");
    const ScopedLinkingCalls calls ({ refuse<EINVAL>, refuse<EPERM> });

    // The false pass saves under a fresh name; the true pass has the hook write "theirs" at the
    // target just before placement.
    for (const auto appears : { false, true })
    {
        SCOPED_TRACE (appears ? "a file of that name appears before the last step" : "a new name");
        file.deleteFile();

        ManagedPresets presets;
        auto& manager = *presets.manager;
        manager.beforeFileIsPlaced = [&] (const juce::File& target)
        {
            if (appears)
                target.replaceWithData (theirs.getData(), theirs.getSize());
        };

        ParameterState::setValue (presets.delegate.state, "DryWet", 77);
        const auto saved = manager.savePreset ("Race", {}, PresetManager::ExistingFile::keep);
        const auto after = filesWithBytes (home.presetsFolder());

        if (appears)
        {
            EXPECT_FALSE (saved);
            EXPECT_EQ (manager.lastError, "A preset named RACE was saved by someone else meanwhile and is left as it is: save again to replace it.");
            // The other file is byte-identical, and no temporary file is left.
            EXPECT_EQ (after, (std::map<juce::String, juce::MemoryBlock>{ { "Race.ptprs", theirs } }));
            continue;
        }

        ASSERT_TRUE (saved) << manager.lastError;
        EXPECT_EQ (manager.lastSavedPath, file.getFullPathName());
        // A single file means the temporary file was removed as well.
        ASSERT_EQ (after.size(), 1u);
        EXPECT_EQ (after.begin()->first, "Race.ptprs");

        // A fresh manager reads the file back, proving the copied bytes carry the saved value.
        ManagedPresets reader;
        ASSERT_TRUE (reader.manager->loadPreset (reader.find ("RACE")));
        EXPECT_DOUBLE_EQ (ParameterState::getValue (reader.delegate.state, "DryWet"), 77);
    }
}

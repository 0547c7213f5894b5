#include "presets/MoveWithoutReplacing.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

#if JUCE_WINDOWS
MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), MOVEFILE_WRITE_THROUGH) != 0)
        return MoveResult::moved;

    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::targetExists : MoveResult::failed;
}
#else
MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return MoveResult::moved;

    if (errno == EEXIST)
        return MoveResult::targetExists;

    // File systems without that rename: a second name for the file, which fails when the
    // target exists, then the first name dropped.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return MoveResult::failed;

    if (link (from, to) != 0)
        return errno == EEXIST ? MoveResult::targetExists : MoveResult::failed;

    unlink (from);
    return MoveResult::moved;
}
#endif

#include "presets/MoveWithoutReplacing.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

#if JUCE_WINDOWS
namespace
{
// A virus scanner or an indexer opens a freshly written file for a moment; the move is
// tried again over about half a second, as the framework does when it replaces a file.
constexpr int moveTries = 5;
constexpr int pauseBetweenTriesMs = 100;

bool heldOpenElsewhere (DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}
} // namespace

MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    for (int attempt = 1;; ++attempt)
    {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
        if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), MOVEFILE_WRITE_THROUGH) != 0)
            return MoveResult::moved;

        const auto error = GetLastError();

        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return MoveResult::targetExists;

        if (attempt == moveTries || ! heldOpenElsewhere (error))
            return MoveResult::failed;

        juce::Thread::sleep (pauseBetweenTriesMs);
    }
}
#else
namespace
{
int renameWithoutReplacing (const char* from, const char* to)
{
    return renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

LinkingCalls& linkingCalls()
{
    static LinkingCalls calls{ renameWithoutReplacing, ::link };
    return calls;
}

// FUSE mounts (cloud drives and the like) and shared folders of virtual machines.
bool lacksTheRename (int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

bool lacksHardLinks (int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

/** An open file, closed when the object goes unless closed before. */
class OpenFile
{
public:
    explicit OpenFile (int descriptorOrMinusOne)
        : descriptor (descriptorOrMinusOne)
    {
    }
    ~OpenFile() { close(); }

    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    int get() const { return descriptor; }

    /** False when closing reports an error, which may be a write that did not land. */
    bool close()
    {
        const auto closed = descriptor < 0 || ::close (descriptor) == 0;
        descriptor = -1;
        return closed;
    }

private:
    int descriptor;
};

bool writeAll (int descriptor, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, static_cast<size_t> (size));

        if (written < 0 && errno != EINTR)
            return false;

        if (written > 0)
        {
            data += written;
            size -= written;
        }
    }

    return true;
}

bool copyAll (int from, int to)
{
    std::array<char, 16384> buffer;

    for (;;)
    {
        const auto got = ::read (from, buffer.data(), buffer.size());

        if (got == 0)
            return true;

        if (got < 0 && errno != EINTR)
            return false;

        if (got > 0 && ! writeAll (to, buffer.data(), got))
            return false;
    }
}

// Where the file system has neither the rename nor hard links: the target is created only
// when no file has that name, which such file systems do in one step, and the content is
// copied into it. A check that the name is free followed by a plain rename would be
// simpler, but a file that appeared between the two would be replaced and lost; here the
// worst anyone can meet is this file half-written for a moment.
MoveResult copyIntoNewFile (const char* from, const char* to)
{
    OpenFile source (::open (from, O_RDONLY | O_CLOEXEC));

    if (! source.isOpen())
        return MoveResult::failed;

    OpenFile created (::open (to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));

    if (! created.isOpen())
        return errno == EEXIST ? MoveResult::targetExists : MoveResult::failed;

    if (! (copyAll (source.get(), created.get()) && created.close()))
    {
        // The file is the one made just above, so removing it takes nothing from anyone.
        ::unlink (to);
        return MoveResult::failed;
    }

    ::unlink (from);
    return MoveResult::moved;
}
} // namespace

ScopedLinkingCalls::ScopedLinkingCalls (LinkingCalls replacement)
    : previous (linkingCalls())
{
    linkingCalls() = replacement;
}

ScopedLinkingCalls::~ScopedLinkingCalls()
{
    linkingCalls() = previous;
}

MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();
    const auto& calls = linkingCalls();

    if (calls.renameWithoutReplacing (from, to) == 0)
        return MoveResult::moved;

    if (errno == EEXIST)
        return MoveResult::targetExists;

    if (! lacksTheRename (errno))
        return MoveResult::failed;

    // File systems without that rename: a second name for the file, which fails when the
    // target exists, then the first name dropped.
    if (calls.link (from, to) == 0)
    {
        ::unlink (from);
        return MoveResult::moved;
    }

    if (errno == EEXIST)
        return MoveResult::targetExists;

    return lacksHardLinks (errno) ? copyIntoNewFile (from, to) : MoveResult::failed;
}
#endif

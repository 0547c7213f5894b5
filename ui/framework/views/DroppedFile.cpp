/*
 * Opens a dropped file for reading, but only after the platform's status call shows it is a
 * regular file of at most maxBytes; otherwise Outcome tells why. On Windows the path is checked
 * and then opened as a juce::FileInputStream. Elsewhere the path is checked and opened without
 * blocking. The opened descriptor is then checked again for the same device and inode, so a file
 * swapped in between is refused. The descriptor goes to DescriptorInputStream, which owns it and
 * closes it.
 */
#include "ui/framework/views/DroppedFile.h"

#if JUCE_WINDOWS
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace DroppedFile
{
namespace
{
// Builds a refusal whose stream stays null.
Opening refused (Outcome outcome)
{
    Opening o;
    o.outcome = outcome;
    return o;
}

#if ! JUCE_WINDOWS
/** Reads a descriptor that was checked after it was opened, so that what is read is the
    file that was checked, even when the path changed in between. */
class DescriptorInputStream final : public juce::InputStream
{
public:
    // The stream owns fd from here on and closes it in its destructor. The length is fixed by the
    // caller's fstat, so bytes added to the file later are never read.
    DescriptorInputStream (int fd, juce::int64 length)
        : descriptor (fd)
        , totalLength (length)
    {
    }

    ~DescriptorInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    // Out-of-range positions are clamped to the file's ends, and the call always reports success.
    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, totalLength, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0 || position >= totalLength)
            return 0;

        // Reads no more than what remains. Example: with a total of 100, a position of 90 and
        // maxBytes 64, only 10 are asked for.
        const auto wanted = static_cast<size_t> (std::min<juce::int64> (maxBytes, totalLength - position));
        // pread takes the offset from position and leaves the descriptor's own offset alone.
        const auto got = ::pread (descriptor, destination, wanted, static_cast<off_t> (position));

        // On an error or an early end, 0 is returned and position is kept.
        if (got <= 0)
            return 0;

        position += got;
        return static_cast<int> (got);
    }

private:
    int descriptor;
    juce::int64 totalLength;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptorInputStream)
};
#endif
} // namespace

Opening open (const juce::File& file, juce::int64 maxBytes)
{
#if JUCE_WINDOWS
    struct _stat64 status = {};

    if (_wstat64 (file.getFullPathName().toWideCharPointer(), &status) != 0)
        return refused (Outcome::unopenable);

    if ((status.st_mode & _S_IFMT) != _S_IFREG)
        return refused (Outcome::notRegular);

    // A file exactly maxBytes long is accepted.
    if (status.st_size > maxBytes)
        return refused (Outcome::tooLarge);

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return refused (Outcome::unopenable);

    Opening o;
    o.outcome = Outcome::opened;
    o.stream = std::move (stream);
    return o;
#else
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat before = {};

    if (::stat (path, &before) != 0)
        return refused (Outcome::unopenable);

    if (! S_ISREG (before.st_mode))
        return refused (Outcome::notRegular);

    if (before.st_size > maxBytes)
        return refused (Outcome::tooLarge);

    // Not blocking: should a pipe have taken the file's place since the check, opening it
    // returns at once and the second check refuses it.
    const auto fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return refused (Outcome::unopenable);

    struct stat after = {};

    // Any of these failures counts as notRegular: no status, no longer a regular file, or a
    // different file on another device or inode.
    if (::fstat (fd, &after) != 0 || ! S_ISREG (after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
    {
        ::close (fd);
        return refused (Outcome::notRegular);
    }

    // The size is checked again, because the file may have grown since the first stat.
    if (after.st_size > maxBytes)
    {
        ::close (fd);
        return refused (Outcome::tooLarge);
    }

    Opening o;
    o.outcome = Outcome::opened;
    o.stream = std::make_unique<DescriptorInputStream> (fd, static_cast<juce::int64> (after.st_size));
    return o;
#endif
}
} // namespace DroppedFile

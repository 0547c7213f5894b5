#pragma once

#include <juce_core/juce_core.h>

/** What became of a move that may not replace its target. */
enum class MoveResult
{
    moved,
    /** Something already stands at the target, which is left as it was. */
    targetExists,
    failed
};

/** Moves a file within its file system to target in one step that never replaces what is
    there, even when it appears after any check made before: on Linux a rename that refuses
    an existing name, where the file system lacks that rename a hard link and an unlink,
    and where it lacks hard links too a copy into a target created only if it is absent;
    on Windows a move without leave to replace, tried again for a moment while another
    program holds the source open. The source stays where it was unless the answer is
    moved. */
MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target);

#if ! JUCE_WINDOWS
/** The two system calls the move tries before it copies. Each answers as the call does:
    0, or -1 with errno set. */
struct LinkingCalls
{
    /** renameat2 with RENAME_NOREPLACE. */
    int (*renameWithoutReplacing) (const char* from, const char* to);
    int (*link) (const char* from, const char* to);
};

/** Puts other calls in the place of the system's for the life of the object, so that tests
    can act out file systems that refuse them. */
class ScopedLinkingCalls
{
public:
    explicit ScopedLinkingCalls (LinkingCalls replacement);
    ~ScopedLinkingCalls();

    ScopedLinkingCalls (const ScopedLinkingCalls&) = delete;
    ScopedLinkingCalls& operator= (const ScopedLinkingCalls&) = delete;

private:
    const LinkingCalls previous;
};
#endif

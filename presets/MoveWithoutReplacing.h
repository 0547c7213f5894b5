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
    an existing name (or a hard link and an unlink where the file system lacks that
    rename), on Windows a move without leave to replace. The source stays where it was
    unless the answer is moved. */
MoveResult moveWithoutReplacing (const juce::File& source, const juce::File& target);
